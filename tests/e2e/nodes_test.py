#!/usr/bin/python3
"""Eight nodes of one BBS running morvane at once in the same directory, each with its own
caller (pyte on a handed-over socket) and drop files, all writing the one application file:
whichever way their reports overlap, the file ends holding one whole report, the newest."""

import subprocess
import unittest

from apply_local_test import FIELDS, report_bytes
from bbs_files import BbsTest
from caller import Caller, wait_exit
from sysop_terminal import DOOR, no_console

CLOCK = "2026-03-14T21:30:00"
NODES = range(1, 9)
CLOSING = "ZOT bRiNGS yOU tHiS eXCELLENT aPPLY dOOR!!.."


def answers(node):
    """Node n's answers: its number, then more the earlier the node (as far as each field
    takes), so that a report written over a longer one leaves the longer one's end behind
    unless the file is cut."""
    text = "node %d %s" % (node, "x" * 3 * (9 - node))
    return [text[:width] for _, _, width in FIELDS]


def report_of(data):
    """The node whose whole report the file holds; None when it holds no whole report."""
    for node in NODES:
        if data == report_bytes("KELDORAN", answers(node)):
            return node
    return None


class EightNodesOnOneBbs(BbsTest):
    def assert_report_of(self, nodes, what):
        data = self.read("APPLY.TXT")
        self.assertIn(report_of(data), nodes, "%s the file holds:\n%s"
                      % (what, data.decode("cp437")[1000:2200]))

    def start_nodes(self):
        """A door and its caller on each node, every one of them at its form."""
        callers = {}
        for node in NODES:
            self.drop_files(node=node, local=False, portType=0, screenLines=25)
            caller, theirs = Caller.socket_pair()
            door = subprocess.Popen(
                [DOOR, "-N%d" % node], cwd=self.bbs, pass_fds=[theirs.fileno()],
                env=no_console(DELKOR_CLOCK=CLOCK, DELKOR_COM1="fd:%d" % theirs.fileno()),
                stdin=subprocess.DEVNULL)
            theirs.close()
            self.addCleanup(self.stop, door)
            self.addCleanup(caller.hang_up)
            callers[node] = (caller, door)
        return callers

    @staticmethod
    def stop(door):
        if door.poll() is None:
            door.kill()
            door.wait()

    @staticmethod
    def fill_all_but_the_last_enter(callers):
        """Every caller answers every field, in step with the others, and leaves the last
        answer typed but not yet ended."""
        for index, (column, row, _) in enumerate(FIELDS):
            for node, (caller, _) in callers.items():
                caller.wait_cursor(column, row)
                caller.press(list(answers(node)[index]))
                if index < len(FIELDS) - 1:
                    caller.press(["Enter"])

    @staticmethod
    def finish(caller, door):
        caller.wait_text(CLOSING)
        return wait_exit(door)

    def test_nodes_finishing_one_after_another_leave_the_last_report(self):
        callers = self.start_nodes()
        self.fill_all_but_the_last_enter(callers)
        for node, (caller, door) in callers.items():
            caller.press(["Enter"])
            self.assertEqual(self.finish(caller, door), 0)
            self.assert_report_of([node], "after node %d" % node)

    def test_nodes_finishing_at_once_leave_one_whole_report(self):
        callers = self.start_nodes()
        self.fill_all_but_the_last_enter(callers)
        for caller, _ in callers.values():
            caller.send(b"\r")
        for caller, door in callers.values():
            self.assertEqual(self.finish(caller, door), 0)
        self.assert_report_of(NODES, "after all at once")


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/python3
"""delkor-launch running morvane as today's BBS hosts start a door: a DOOR32.SYS with the
caller's socket on line 2, a door on stdin/stdout of a pty the host made (forkpty), a DOOR.SYS
or DORINFO1.DEF in the host's node temp directory, a line reached over TCP; two nodes at once
into one archive; the caller's record made from the drop file; a bad drop file refused."""

import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import unittest

from apply_local_test import FIELDS, report_bytes
from bbs_files import BbsTest
from caller import Caller, wait_exit
from sysop_terminal import BIN, DOOR, no_console

LAUNCH = os.path.join(BIN, "delkor-launch")
DROP = os.path.join(BIN, "delkor-drop")
CLOCK = "2026-03-14T21:30:00"
CLOSING = "ZOT bRiNGS yOU tHiS eXCELLENT aPPLY dOOR!!.."
HEADER = re.compile(rb"=== \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  node (\d+)  (.*) ===\r\n")
LONG_NAME = "Maximilian Alexander von Hohenzollern-Sigmaringen"


def door32(comm_type=2, handle=0, name="JOE CALLER", node=1, lines=11):
    """A DOOR32.SYS as a host writes it, its first `lines` lines."""
    text = ["%d" % comm_type, "%d" % handle, "115200", "Example BBS 1.0", "1", name, "JOE",
            "100", "42", "1", "%d" % node][:lines]
    return "".join(line + "\r\n" for line in text).encode("utf-8")


def door_sys(node):
    """A 52-line DOOR.SYS of a telnet caller (hosts write COM1: for one)."""
    text = ["0"] * 52
    text[0], text[1], text[3], text[9], text[14], text[18], text[19], text[20], text[34] = (
        "COM1:", "38400", "%d" % node, "JOE CALLER", "100", "42", "GR", "25", "THE SYSOP")
    return "".join(line + "\r\n" for line in text).encode("cp437")


def dorinfo():
    text = ["TEST BBS", "THE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOE", "CALLER",
            "Springfield", "1", "100", "42", "-1"]
    return "".join(line + "\r\n" for line in text).encode("cp437")


def answers(node):
    text = "node %d" % node
    return [text[:width] for _, _, width in FIELDS]


class Launched(BbsTest):
    """self.bbs is the door's directory; the host's files are in self.host."""

    def setUp(self):
        super().setUp()
        self.host = os.path.join(os.path.dirname(self.bbs), "host")
        os.mkdir(self.host)
        self.archive = os.path.join(self.host, "reports.txt")

    def host_file(self, name, data):
        path = os.path.join(self.host, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def launch_argv(self, drop_file, *options, door=(DOOR,)):
        return [LAUNCH, "--door-dir", self.bbs, "--archive", self.archive, *options, drop_file,
                "--", *door]

    def start_on_socket(self, node, name):
        """A caller on a socket the launcher inherits, its handle on DOOR32.SYS line 2."""
        caller, theirs = Caller.socket_pair()
        drop = self.host_file("node%d/DOOR32.SYS" % node,
                              door32(handle=theirs.fileno(), name=name, node=node))
        door = subprocess.Popen(self.launch_argv(drop), cwd=self.host, pass_fds=[theirs.fileno()],
                                env=no_console(DELKOR_CLOCK=CLOCK), stdin=subprocess.DEVNULL)
        theirs.close()
        self.addCleanup(self.stop, door)
        self.addCleanup(caller.hang_up)
        return caller, door

    @staticmethod
    def stop(door):
        if isinstance(door, int):
            try:
                os.kill(door, 9)
                os.waitpid(door, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        elif door.poll() is None:
            door.kill()
            door.wait()

    @staticmethod
    def fill_form(caller, node, last_enter=True):
        caller.wait_until("the form", lambda: caller.rows()[21].startswith("RLX:"))
        for index, (column, row, _) in enumerate(FIELDS):
            caller.wait_cursor(column, row)
            caller.press(list(answers(node)[index]))
            if last_enter or index < len(FIELDS) - 1:
                caller.press(["Enter"])

    def node_dir(self, node):
        return os.path.join(self.bbs, "nodes", str(node))

    def user_record(self, node):
        return json.loads(subprocess.run(
            [DROP, "show", os.path.join(self.node_dir(node), "PCEDOOR.DA0")],
            check=True, capture_output=True, text=True).stdout)

    def archived(self):
        """The archive's entries: (node, caller's name as stored, report)."""
        with open(self.archive, "rb") as f:
            data = f.read()
        parts = HEADER.split(data)
        self.assertEqual(parts[0], b"", "the archive starts with a header")
        return [(int(parts[i]), parts[i + 1].decode("cp437"), parts[i + 2])
                for i in range(1, len(parts), 3)]


class TwoNodesAtOnce(Launched):
    """The socket on DOOR32.SYS line 2: Synchronet and Mystic with socket I/O, Maximus's
    xtern_door32, Talisman."""

    def test_nodes_12_and_13_each_keep_their_report_and_both_land_in_the_archive(self):
        names = {12: "Jürgen Müller", 13: LONG_NAME}
        calls = {node: self.start_on_socket(node, name) for node, name in names.items()}
        for node, (caller, _) in calls.items():
            self.fill_form(caller, node, last_enter=False)
        for caller, _ in calls.values():  # both end at once
            caller.press(["Enter"])
        for node, (caller, door) in calls.items():
            caller.wait_text(CLOSING)
            self.assertEqual(wait_exit(door), 0, "node %d" % node)

        for node in names:
            with open(os.path.join(self.node_dir(node), "APPLY.TXT"), "rb") as f:
                self.assertEqual(f.read(), report_bytes("KELDORAN", answers(node)))
        self.assertFalse(os.path.exists(self.path("APPLY.TXT")), "the door directory's report")
        stored = {12: "Jürgen Müller", 13: LONG_NAME[:30]}
        self.assertEqual(sorted(self.archived()),
                         [(node, stored[node], report_bytes("KELDORAN", answers(node)))
                          for node in (12, 13)])
        for node in names:
            user = self.user_record(node)
            self.assertEqual((user["userName"], user["userNode"], user["minutesLeft"] <= 42,
                              user["securityLevel"], user["userAnsi"], user["userLocal"]),
                             (stored[node], node, True, 100, True, False))

        # The next caller on node 12 hangs up at the form: the door empties its report, and
        # nothing more is archived.
        caller, door = self.start_on_socket(12, "SOMEONE ELSE")
        caller.wait_until("the form", lambda: caller.rows()[21].startswith("RLX:"))
        caller.hang_up()
        self.assertEqual(wait_exit(door), 99)
        self.assertEqual(len(self.archived()), 2)


class TheHostEndsTheCall(Launched):
    def test_a_hangup_signal_to_the_launcher_reaches_the_door(self):
        caller, door = self.start_on_socket(2, "JOE CALLER")
        caller.wait_until("the form", lambda: caller.rows()[21].startswith("RLX:"))
        door.send_signal(signal.SIGHUP)
        self.assertEqual(wait_exit(door), 99)  # the door's lost carrier
        self.assertFalse(os.path.exists(self.archive))


class HostLaunchStyles(Launched):
    """Stdio on a pty the host made (Synchronet and ENiGMA with stdio, Maximus's xtern_run,
    WWIV's DOOR.SYS in the node's temp directory); a line the host serves (ENiGMA's socket)."""

    def run_call(self, drop_file, options, node):
        """The door through the launcher on a pty the host made, the caller its master."""
        caller, pid = Caller.fork_door(self.launch_argv(drop_file, *options), self.host,
                                       no_console(DELKOR_CLOCK=CLOCK))
        self.addCleanup(self.stop, pid)
        self.fill_form(caller, node)
        caller.wait_text(CLOSING)
        self.assertEqual(wait_exit(pid), 0)
        self.assertEqual(self.archived()[-1][::2],
                         (node, report_bytes("KELDORAN", answers(node))))

    def test_a_door_on_the_stdio_of_a_pty_the_host_made(self):
        # DOOR32.SYS (whose line 2 means nothing then), DOOR.SYS and DORINFO1.DEF in the
        # host's node temp directory.
        for node, name, data in ((3, "DOOR32.SYS", door32(node=3, handle=-1)),
                                 (5, "DOOR.SYS", door_sys(5)),
                                 (1, "DORINFO1.DEF", dorinfo())):
            with self.subTest(drop_file=name):
                drop = self.host_file(os.path.join("temp%d" % node, name), data)
                self.run_call(drop, ["--stdio"], node)

    def test_a_drop_file_that_says_local_is_still_a_call_on_the_named_line(self):
        # Synchronet's Standard I/O writes comm type 0 and socket -1: the caller is on the
        # stdio pty the host made, which is also the door's controlling terminal. The door must
        # not take it for the sysop's console, so ESC j is the caller's key, not Alt-J.
        log = os.path.join(self.host, "door.log")
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("DELKOR_")}
        env.update(DELKOR_CLOCK=CLOCK, DELKOR_LOG=log)
        drop = self.host_file("node3/DOOR32.SYS", door32(comm_type=0, handle=-1, node=3))
        caller, pid = Caller.fork_door(self.launch_argv(drop, "--stdio"), self.host, env)
        self.addCleanup(self.stop, pid)
        caller.wait_until("the form", lambda: caller.rows()[21].startswith("RLX:"))
        column, row, _ = FIELDS[0]
        caller.wait_cursor(column, row)
        caller.send(b"\x1bj")
        caller.wait_until("the j typed", lambda: caller.rows()[row][column - 1:column] == "j")
        self.assertNotIn(b"SysOp has left the building", caller.received)
        caller.hang_up()
        self.assertEqual(wait_exit(pid), 99)
        with open(log) as f:
            self.assertIn("line=stdio", f.readline())

    def test_a_door_that_connects_to_the_line_the_host_serves(self):
        with socket.socket() as server:
            server.bind(("127.0.0.1", 0))
            server.listen(1)
            drop = self.host_file("node7/DOOR32.SYS", door32(node=7, handle=-1))
            door = subprocess.Popen(
                self.launch_argv(drop, "--tcp", "127.0.0.1:%d" % server.getsockname()[1]),
                cwd=self.host, env=no_console(DELKOR_CLOCK=CLOCK), stdin=subprocess.DEVNULL)
            self.addCleanup(self.stop, door)
            server.settimeout(20)
            line, _ = server.accept()
        line.setblocking(False)
        caller = Caller(line.detach())
        self.addCleanup(caller.hang_up)
        self.fill_form(caller, 7)
        caller.wait_text(CLOSING)
        self.assertEqual(wait_exit(door), 0)
        self.assertEqual(self.archived()[-1][0], 7)


class TheLineAndTheNodeDirectory(Launched):
    """The launcher running a shell in place of a door, to see what a door is given."""

    def given(self, data, *options, name="DOOR32.SYS"):
        drop = self.host_file(name, data)
        result = subprocess.run(
            self.launch_argv(drop, *options,
                             door=("sh", "-c", 'echo "$PWD|$PCEXPRESS|${DELKOR_COM1-unset}"')),
            cwd=self.host, env=dict(os.environ, DELKOR_COM1="stdio"), capture_output=True,
            text=True, timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip().split("|")

    def test_the_line_comes_from_the_drop_file_and_the_options(self):
        cases = [
            (door32(handle=9), [], "fd:9,telnet"),
            (door32(comm_type=0), ["--local"], "unset"),
            (door32(comm_type=0), ["--stdio"], "stdio"),
            (door32(comm_type=0), ["--tcp", "127.0.0.1:23"], "tcp:127.0.0.1:23"),
            (door32(comm_type=1), ["--serial-device", "/dev/ttyS1"], "tty:/dev/ttyS1"),
            (door32(handle=9), ["--stdio"], "stdio"),
            (door32(handle=9), ["--charset", "utf8"], "fd:9,telnet,utf8"),
            (door32(handle=9), ["--stdio", "--charset", "auto"], "stdio,auto"),
            (door32(handle=9), ["--charset", "cp437"], "fd:9,telnet"),
        ]
        for data, options, line in cases:
            with self.subTest(options=options, line=line):
                self.assertEqual(self.given(data, *options)[2], line)

    def test_the_door_runs_in_its_node_directory_with_its_files_there(self):
        cwd, home, _ = self.given(door32(node=4))
        self.assertEqual((cwd, home), (self.node_dir(4), self.node_dir(4) + "/"))
        self.assertEqual(os.readlink(os.path.join(cwd, "MORVANE.CFG")), self.path("MORVANE.CFG"))
        self.assertEqual(os.path.getsize(os.path.join(cwd, "PCEDOOR.DA0")), 1704)
        self.assertEqual(os.path.getsize(os.path.join(cwd, "EXPRESS.CF0")), 15211)
        cwd, _, _ = self.given(door32(node=4), "--node-dir", os.path.join(self.host, "n4"),
                               "--node", "40")
        self.assertEqual(cwd, os.path.join(self.host, "n4"))
        self.assertEqual(self.user_record_at(cwd)["userNode"], 40)

    def user_record_at(self, directory):
        return json.loads(subprocess.run([DROP, "show", os.path.join(directory, "PCEDOOR.DA0")],
                                         check=True, capture_output=True, text=True).stdout)


class Refusals(Launched):
    def launch(self, *argv):
        return subprocess.run([LAUNCH, *argv], cwd=self.host, capture_output=True, text=True,
                              timeout=20, stdin=subprocess.DEVNULL)

    def test_a_drop_file_with_a_missing_line_is_refused_with_exit_2(self):
        drop = self.host_file("DOOR32.SYS", door32(lines=10))
        result = self.launch("--door-dir", self.bbs, drop, "--", DOOR)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, "delkor-launch: %s: line 11: missing (the file has 10 "
                                        "lines; this form has 11)\n" % drop)
        self.assertFalse(os.path.exists(os.path.join(self.bbs, "nodes")))

    def test_the_command_line(self):
        drop = self.host_file("DOOR32.SYS", door32())
        local = self.host_file("local/DOOR32.SYS", door32(comm_type=0))
        cases = [
            ([drop], 2, "delkor-launch: the door to run is needed after --\n"),
            (["--format", "chain", drop, "--", DOOR], 2,
             "delkor-launch: unknown format 'chain' (door32, doorsys or dorinfo)\n"),
            ([self.host_file("CHAIN.TXT", b""), "--", DOOR], 2,
             "delkor-launch: cannot tell the form of '%s' from its name; give --format\n"
             % os.path.join(self.host, "CHAIN.TXT")),
            ([self.host_file("DOOR.SYS", door_sys(2)), "--", DOOR], 2,
             "delkor-launch: %s: the call is on a serial line; give its device with "
             "--serial-device\n" % os.path.join(self.host, "DOOR.SYS")),
            ([local, "--", DOOR], 2,
             "delkor-launch: %s: the drop file says the call is local, and no line is named: "
             "give the caller's line with --stdio, --tcp HOST:PORT or --serial-device PATH "
             "(--local only for a call at this keyboard)\n" % local),
            (["--stdio", "--local", drop, "--", DOOR], 2,
             "delkor-launch: --stdio, --tcp, --serial-device and --local are different lines; "
             "give one\n"),
            (["--door-dir", self.bbs, drop, "--", "/nonexistent/door"], 1,
             "delkor-launch: cannot run /nonexistent/door: No such file or directory\n"),
        ]
        for argv, code, first_line in cases:
            with self.subTest(argv=argv):
                result = self.launch(*argv)
                self.assertEqual(result.returncode, code)
                self.assertEqual(result.stderr.splitlines(True)[0], first_line)
        for option in ("--help", "--version"):
            result = self.launch(option)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertTrue(result.stdout.startswith(
                "usage: delkor-launch" if option == "--help" else "delkor-launch 2.67"))


if __name__ == "__main__":
    unittest.main()

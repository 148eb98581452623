#!/usr/bin/python3
"""The sysop's console of a door the BBS starts with no terminal, served on a Unix socket
(DELKOR_CONSOLE=socket:PATH) and reached with delkor-console on a real terminal (tmux): the
picture at once, the sysop's keys at the door while a caller (pyte) is on the line, detaching
and attaching again in the middle of the call, one sysop at a time, the sockets listed; the
sysop's jump to DOS on his attached terminal, and the shell hung up when he leaves it; a
socket left by a crashed door, one another door serves, and one that cannot be made."""

import os
import re
import shlex
import socket
import stat
import subprocess
import tempfile
import unittest

from apply_local_test import FIELDS, FORM_ROWS, report_bytes
from caller import Caller, wait_exit
from com_device_test import dos_path
from remote_call_test import CLOSING, STATUS_ROWS, RemoteBbs
from sysop_terminal import BIN, SysopTerminal, cp437

CONSOLE = os.path.join(BIN, "delkor-console")
COMSPEC = dos_path(os.path.join(BIN, "COMMAND.COM"))
DETACH = "C-]"
CREDIT = "DELKOR door kit v2.67"
SHELL_PROMPT = r"^C:\\.*>"  # over the door's picture, which the shell finds standing


def words(term):
    """The window's text as one line of words, as wrapped lines read."""
    return " ".join(term.text().split())


class HeadlessDoor(RemoteBbs):
    """A door with its caller on a socket pair and its console on a socket in a directory of
    its own; the door has no terminal."""

    def setUp(self):
        super().setUp()
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.sockets = tmp.name
        self.console = os.path.join(self.sockets, "node0.sock")

    def start_door(self, console=None, **wiring):
        """The door, its caller and the file its standard error goes to; its standard output
        goes to the file self.output. `wiring` adds variables to its environment."""
        caller, theirs = Caller.socket_pair()
        env = self.env(DELKOR_COM1="fd:%d" % theirs.fileno(), **wiring)
        env["DELKOR_CONSOLE"] = "socket:" + (console or self.console)
        errors = tempfile.NamedTemporaryFile(dir=self.sockets, delete=False)
        output = tempfile.NamedTemporaryFile(dir=self.sockets, delete=False)
        self.output = output.name
        door = subprocess.Popen([os.path.join(BIN, "morvane")], cwd=self.bbs, env=env,
                                pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                                stdout=output, stderr=errors, start_new_session=True)
        theirs.close()
        self.addCleanup(self.stop, door)
        self.addCleanup(caller.hang_up)
        return caller, door, errors.name

    def attach(self, term=None, name="sysop"):
        """delkor-console on a fresh tmux window; its exit status lands on the screen."""
        term = term or SysopTerminal(self, name)
        term.start("%s %s; echo rc=$?; sleep 60" % (CONSOLE, shlex.quote(self.console)),
                   env=["TERM=xterm"])
        return term

    def listing(self):
        out = subprocess.run([CONSOLE, "--list", self.sockets], capture_output=True, text=True,
                             check=True, timeout=20).stdout
        return [re.split(" {2,}", line) for line in out.splitlines()]

    def wait_sysop_form(self, sysop, caller):
        """The sysop's window shows the status bar and the caller's form below it."""
        sysop.wait_text(CREDIT)
        sysop.wait_until("the form on the sysop's window",
                         lambda: sysop.cursor() == (FIELDS[0][0], FIELDS[0][1] + STATUS_ROWS))
        local = sysop.screen()
        for row in FORM_ROWS:
            self.assertEqual(local[row + STATUS_ROWS], caller.rows()[row], "row %d" % row)


class AttachToAHeadlessDoor(HeadlessDoor):
    def test_the_sysop_attaches_types_detaches_and_comes_back_during_the_call(self):
        caller, door, errors = self.start_door()
        self.wait_form(caller)
        self.assertEqual(stat.S_IMODE(os.stat(self.console).st_mode), 0o600)
        self.assertEqual(self.listing()[1:], [["node0.sock", "0", "JOE CALLER", "-"]])

        sysop = self.attach()
        self.wait_sysop_form(sysop, caller)
        # The sysop's keys are the door's local keyboard: the line editor takes them, and
        # the caller sees the answer typed.
        sysop.press(list("Nigth") + ["BSpace", "BSpace"] + list("ht0wl") + ["Enter"])
        caller.wait_cursor(*FIELDS[1][:2])
        self.assertIn("Night0wl", caller.rows()[FIELDS[0][1]])
        self.assertEqual(self.listing()[1][3], "attached")

        # A second sysop is refused while the first one is there.
        other = self.attach(name="other")
        other.wait_text("rc=1")
        self.assertIn("another delkor-console is attached to node 0", words(other))

        sysop.keys(DETACH)
        sysop.wait_text("rc=0")
        self.assertIn("detached from node 0; the call goes on", words(sysop))
        # The call goes on without a sysop: the caller answers the next field.
        caller.press(list("Jon Smith") + ["Enter"])
        caller.wait_cursor(*FIELDS[2][:2])
        self.assertEqual(self.listing()[1][3], "-")

        # Attached again: the picture as it stands now, at once.
        sysop = self.attach(name="again")
        sysop.wait_text("Jon Smith")
        sysop.wait_until("the cursor in the third field",
                         lambda: sysop.cursor() == (FIELDS[2][0], FIELDS[2][1] + STATUS_ROWS))
        self.assertIn("Night0wl", sysop.screen()[FIELDS[0][1] + STATUS_ROWS])
        sysop.press(list("12 Main St") + ["Home", "3", "End", ".", "Enter"])
        answers = ["Night0wl", "Jon Smith", "32 Main St."] + ["x"] * (len(FIELDS) - 3)
        for column, row, _ in FIELDS[3:]:
            caller.wait_cursor(column, row)
            caller.press(["x", "Enter"])
        caller.wait_text(CLOSING)
        self.assertEqual(wait_exit(door), 0)
        # The door's end ends the attach; the last picture stays on the sysop's terminal.
        sysop.wait_text("rc=0")
        text = sysop.text()
        self.assertIn(cp437(CLOSING), text)
        self.assertIn("the call on node 0 has ended", words(sysop))
        self.assertFalse(os.path.exists(self.console), "the door removes its socket")
        self.assertEqual(self.read("APPLY.TXT"), report_bytes("KELDORAN", answers))
        with open(errors) as f:
            self.assertEqual(f.read(), "")

    def test_the_sysops_hot_keys_work_through_an_attached_console(self):
        self.write("CHATSTART", "[chat]\r\n")
        caller, door, errors = self.start_door()
        self.wait_form(caller)
        sysop = self.attach()
        self.wait_sysop_form(sysop, caller)
        # A status page, and the time limit changed while it shows.
        sysop.keys("F2")
        sysop.wait_text("LvL [")
        sysop.wait_text("Min [ 30]")
        sysop.keys("S-Up")
        sysop.wait_text("Min [ 31]")
        # A chat: the sysop's words reach the caller; Escape ends it.
        sysop.keys("M-c")
        caller.wait_until("the chat", lambda: b"[chat]" in caller.received)
        sysop.literal("hello")
        caller.wait_until("the sysop's words", lambda: b"hello" in caller.received)
        sysop.press(["Escape"])
        # Alt-H hangs the caller up; the door ends and so does the attach.
        sysop.keys("M-h")
        caller.wait_closed()
        self.assertEqual(wait_exit(door), 0)
        sysop.wait_text("rc=0")

    def test_alt_j_runs_the_shell_on_the_attached_terminal_and_hangs_it_up_when_he_leaves(self):
        # The door's own standard input and output are the BBS's (/dev/null and a file): the
        # shell's are the console, a pty carried to and from the sysop's terminal.
        caller, door, errors = self.start_door(COMSPEC=COMSPEC)
        self.wait_form(caller)
        sysop = self.attach()
        self.wait_sysop_form(sysop, caller)
        sysop.keys("M-j")
        caller.wait_text("SysOp has left the building...")
        sysop.wait_text("Type EXIT to return.")  # the interpreter's banner
        sysop.wait_text('Type "EXIT" to return to DELKOR Version 2.67')
        sysop.wait_for(SHELL_PROMPT)
        sysop.literal("echo from the shell")
        sysop.keys("Enter")
        sysop.wait_for(r"^from the shell")  # its output, not the command line echoed
        sysop.literal("exit")
        sysop.keys("Enter")
        caller.wait_text("Thnx for waiting.")
        sysop.wait_text("Thnx for waiting.")  # the door's picture again
        sysop.wait_until("the door's picture", lambda: sysop.screen()[FIELDS[0][1] + STATUS_ROWS]
                         == caller.rows()[FIELDS[0][1]])
        caller.press(list("Zed") + ["Enter"])  # the door reads the caller again
        caller.wait_cursor(*FIELDS[1][:2])

        # The sysop leaves in the shell: it loses its terminal and ends, the call goes on.
        sysop.keys("M-j")
        sysop.wait_for(SHELL_PROMPT)
        sysop.keys(DETACH)
        sysop.wait_text("rc=0")
        caller.wait_until("the second shell's end",
                          lambda: caller.received.count(b"Thnx for waiting.") == 2)
        caller.press(list("Jon Smith") + ["Enter"])
        caller.wait_cursor(*FIELDS[2][:2])
        caller.hang_up()
        self.assertEqual(wait_exit(door), 99)
        for name in (errors, self.output):
            with open(name) as f:
                self.assertEqual(f.read(), "", name)

    def test_the_picture_follows_the_size_of_the_sysops_terminal(self):
        caller, door, errors = self.start_door()
        self.wait_form(caller)
        sysop = self.attach()
        self.wait_sysop_form(sysop, caller)
        # Fewer rows than the screen: the view follows the cursor, in the first field.
        rows = 12
        sysop.tmux("resize-window", "-x", "80", "-y", str(rows))
        column, row, _ = FIELDS[0]
        sysop.wait_until("the view around the cursor", lambda: sysop.cursor() == (column, rows))
        # Its last row is the cursor's, the caller's row `row`.
        view = caller.rows()[row - rows + 1:row + 1]
        sysop.wait_until("the rows of the view", lambda: sysop.screen()[1:rows + 1] == view)
        sysop.literal("abc")
        caller.wait_until("the sysop's keys", lambda: "abc" in caller.rows()[row])

    def test_a_stale_socket_is_replaced_and_a_live_one_left_to_its_door(self):
        # A crashed door's socket: nobody listens there any more.
        stale = socket.socket(socket.AF_UNIX)
        stale.bind(self.console)
        stale.close()
        self.assertEqual(self.listing()[1:], [["node0.sock", "-", "-", "(the door has ended)"]])
        first, door, errors = self.start_door()
        self.wait_form(first)
        self.assertEqual(self.listing()[1][:3], ["node0.sock", "0", "JOE CALLER"])

        # A second door given the same path serves its caller without a console.
        second, other, other_errors = self.start_door()
        self.wait_form(second)
        second.hang_up()
        self.assertEqual(wait_exit(other), 99)
        with open(other_errors) as f:
            lines = f.read().splitlines()
        # With its console off, the door's last words go to standard error too.
        self.assertEqual(len(lines), 2, lines)
        self.assertIn("DELKOR_CONSOLE=socket:%s: another door serves its console there"
                      % self.console, lines[0])
        self.assertEqual(lines[1], "morvane: No carrier..., Exiting with error level 99.")
        # It has left the first door's socket alone.
        sysop = self.attach()
        self.wait_sysop_form(sysop, first)
        first.hang_up()
        self.assertEqual(wait_exit(door), 99)
        sysop.wait_text("rc=0")
        with open(errors) as f:
            self.assertEqual(f.read(), "")

    def test_a_door_whose_socket_cannot_be_made_serves_its_caller_without_a_console(self):
        a_file = os.path.join(self.sockets, "plain")
        with open(a_file, "w"):
            pass
        cases = [("the directory is missing", os.path.join(self.sockets, "gone", "n.sock")),
                 ("a file stands in the way", os.path.join(a_file, "n.sock")),
                 ("something else is at the path", a_file),
                 ("the path is too long", os.path.join(self.sockets, "n" * 120))]
        if os.geteuid() != 0:  # root writes everywhere
            shut = os.path.join(self.sockets, "shut")
            os.mkdir(shut, 0o500)
            cases.append(("the directory is not writable", os.path.join(shut, "n.sock")))
        for what, path in cases:
            with self.subTest(what):
                self.drop_files()
                caller, door, errors = self.start_door(path)
                self.fill_form(caller, [(["x"], "x")] * len(FIELDS))
                caller.wait_text(CLOSING)
                self.assertEqual(wait_exit(door), 0)
                with open(errors) as f:
                    lines = f.read().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertIn("DELKOR_CONSOLE=socket:" + path, lines[0])
                self.assertTrue(os.path.isfile(a_file), "what was there is left alone")


class TheTool(unittest.TestCase):
    def run_tool(self, *args):
        return subprocess.run([CONSOLE, *args], capture_output=True, text=True, timeout=20,
                              stdin=subprocess.DEVNULL)

    def test_help_version_and_usage_errors(self):
        for args in (["--help"], ["--version"]):
            result = self.run_tool(*args)
            self.assertEqual((result.returncode, result.stderr), (0, ""), args)
        self.assertIn("Ctrl-]", self.run_tool("--help").stdout)
        self.assertRegex(self.run_tool("--version").stdout, r"^delkor-console \d+\.\d+\n$")
        for args in ([], ["a", "b"], ["--list"], ["--bogus", "a"], ["--list", "/tmp", "a"]):
            result = self.run_tool(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertTrue(result.stderr.startswith("delkor-console: "), result.stderr)
            self.assertIn("usage:", result.stderr)

    def test_failures_are_one_line_and_exit_1(self):
        with tempfile.TemporaryDirectory() as tmp:
            cases = [["--list", os.path.join(tmp, "missing")],
                     [os.path.join(tmp, "missing.sock")]]
            for args in cases:
                result = self.run_tool(*args)
                self.assertEqual(result.returncode, 1, args)
                self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
                self.assertTrue(result.stderr.startswith("delkor-console: "), result.stderr)
                self.assertIn(args[-1], result.stderr)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/python3
"""What the sysop learns when no screen shows the door: each start-up failure and the door's
last words on standard error and in the DELKOR_LOG file, nothing of it on the caller's
line; a wired line without drop files named before the call runs locally; --help and
--version answered without starting the door."""

import os
import re
import subprocess
import unittest

from bbs_files import BbsTest
from caller import Caller, wait_exit
from remote_call_test import CLOCK, RemoteBbs
from sysop_terminal import BIN, DOOR, dumped_env

DIVIDE_DOOR = os.path.join(BIN, "divide_door")
STAMP = re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
FIELD = re.compile(r'(\w+)=("(?:[^"\\]|\\.)*"|\S*)')


def logfmt(line):
    """The fields of a logfmt line, quoted values unquoted."""
    fields = {}
    for name, value in FIELD.findall(line):
        if value.startswith('"'):
            value = re.sub(r"\\(.)", r"\1", value[1:-1])
        fields[name] = value
    return fields


class Diagnostics(RemoteBbs):
    def run_door(self, args=(), line=None, program=DOOR, hang_up=False, **wiring):
        """The door without a console; its exit code, the lines of its standard error and of
        its log once it has ended. The caller is on an inherited socket when `line` is "fd",
        and has hung up before the door starts when told."""
        env = dumped_env(self.bbs, DELKOR_CLOCK=CLOCK, DELKOR_LOG=self.path("door.log"),
                         **wiring)
        caller, fds = None, []
        if line == "fd":
            caller, theirs = Caller.socket_pair()
            self.addCleanup(caller.hang_up)
            if hang_up:
                caller.hang_up()
            env["DELKOR_COM1"] = "fd:%d" % theirs.fileno()
            fds = [theirs.fileno()]
        door = subprocess.Popen([program, *args], cwd=self.bbs, env=env, pass_fds=fds,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE, text=True)
        if caller:
            theirs.close()
        _, errors = door.communicate(timeout=60)
        log = []
        if os.path.exists(self.path("door.log")):
            with open(self.path("door.log"), encoding="utf-8") as f:
                log = [logfmt(entry) for entry in f.read().splitlines()]
        for entry in log:
            self.assertRegex(entry["time"], STAMP)
            del entry["time"]
        return door.returncode, errors.splitlines(), log

    def test_each_start_up_failure_on_standard_error_and_in_the_log(self):
        # (what, how, exit code, standard error's one line, whether the call had started)
        abnormal = "morvane: DELKOR 2.67: Abnormal termination. ERROR #"
        cases = [
            ("a bad wiring value", dict(wiring={"DELKOR_COM1": "serial:1"}), 1,
             "DELKOR_COM1='serial:1': expected listen:[HOST:]PORT, tcp:HOST:PORT, unix:PATH, "
             "fd:N, stdio, tty:PATH or pty[:LINK], optionally followed by ,telnet, ,pace, "
             ",rawkeys and ,utf8 or ,auto", False),
            ("a line that cannot be opened", dict(wiring={"DELKOR_COM1": "fd:77"}), 1,
             "DELKOR_COM1: descriptor 77: Bad file descriptor", False),
            ("a Unix socket nobody listens on",
             dict(wiring={"DELKOR_COM1": "unix:/nonexistent/door.sock"}), 1,
             "DELKOR_COM1: cannot connect to /nonexistent/door.sock: No such file or directory",
             False),
            ("no configuration", dict(remove="MORVANE.CFG"), 104,
             "morvane: \\MORVANE.CFG not found", False),
            ("a parameter that is no switch", dict(args=["x"]), 1,
             abnormal + "1 Unknown or incorrect argument on command line.", False),
            ("a node switch too long", dict(args=["-N:5"]), 2,
             abnormal + '2 Invalid or missing value in -N:x. "x" should be 0..9', False),
            ("FOSSIL asked for, none resident", dict(line="fd", portType=3), 134,
             "morvane: Failed to open port... Error code: 134", True),
            ("no carrier at open", dict(line="fd", hang_up=True), 99,
             "morvane: No carrier... Error code: 99", True),
        ]
        for what, how, code, said, started in cases:
            with self.subTest(what):
                self.setUp()
                if "remove" in how:
                    os.remove(self.path(how["remove"]))
                self.drop_files(portType=how.get("portType", 0))
                result, errors, log = self.run_door(how.get("args", ()), how.get("line"),
                                                    hang_up=how.get("hang_up", False),
                                                    **how.get("wiring", {}))
                self.assertEqual((result, errors), (code, [said]))
                message = said.removeprefix("morvane: ")
                node = {"node": "0"} if started else {}
                expected = [dict(node, event="error", msg=message),
                            dict(node, event="end", exit=str(code), reason=message)]
                if started:
                    start = dict(node, event="start", user="JOE CALLER", line=log[0].get("line"))
                    self.assertRegex(log[0]["line"], r"^fd:\d+$")
                    expected.insert(0, start)
                self.assertEqual(log, expected)

    def test_a_whole_call_and_a_trapped_error_in_the_log(self):
        code, errors, log = self.run_door(line="fd", program=DIVIDE_DOOR)
        self.assertEqual(code, 0)
        self.assertEqual(len(errors), 1, errors)
        self.assertRegex(errors[0], "^divide_door: DELKOR has trapped a runtime error: "
                         "FATAL ERROR: Division by zero at [0-9A-F]{4}:[0-9A-F]{4}$")
        message = errors[0].removeprefix("divide_door: ")
        self.assertEqual([entry["event"] for entry in log], ["start", "error", "end"])
        self.assertEqual(log[1:], [dict(node="0", event="error", msg=message),
                                   dict(node="0", event="end", exit="0", reason=message)])

    def test_a_wired_line_without_drop_files_says_the_call_runs_locally(self):
        os.remove(self.path("EXPRESS.CF0"))
        os.chmod(self.path("PCEDOOR.DA0"), 0o444)
        code, errors, log = self.run_door(line="fd", program=DIVIDE_DOOR)
        self.assertEqual(code, 0)
        self.assertEqual(errors[0], "divide_door: no drop files for node 0 (EXPRESS.CF0 not "
                         "found, PCEDOOR.DA0 not readable and writable): the call runs locally")
        self.assertEqual(log[0], dict(node="0", event="start", user="", line="local"))
        os.remove(self.path("PCEDOOR.DA0"))
        code, errors, log = self.run_door(line="fd", program=DIVIDE_DOOR)
        self.assertEqual(errors[0], "divide_door: no drop files for node 0 (PCEDOOR.DA0 and "
                         "EXPRESS.CF0 not found): the call runs locally")


class NoCopiesOnTheCallersLine(RemoteBbs):
    def test_standard_error_on_the_callers_pty_gets_no_copy(self):
        self.drop_files(portType=3)
        env = dumped_env(self.bbs, DELKOR_CLOCK=CLOCK, DELKOR_COM1="stdio")
        caller, pid = Caller.fork_door([DOOR], self.bbs, env)
        self.addCleanup(caller.hang_up)
        self.assertEqual(wait_exit(pid), 134)
        caller.wait_closed()
        self.assertNotIn(b"Failed to open port", caller.received)


class UsageOptions(BbsTest):
    def test_help_and_version_leave_the_report_and_the_screen_alone(self):
        self.write("APPLY.TXT", "the last caller's report\r\n")
        for option, first in (("--help", "Usage: morvane "), ("--version", "morvane 1.o3")):
            with self.subTest(option):
                result = subprocess.run([DOOR, option], cwd=self.bbs, capture_output=True,
                                        text=True, timeout=30, stdin=subprocess.DEVNULL,
                                        env=dumped_env(self.bbs))
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertTrue(result.stdout.startswith(first), result.stdout)
                self.assertEqual(self.read("APPLY.TXT"), b"the last caller's report\r\n")
                self.assertFalse(os.path.exists(self.path("screen.txt")), "the kit started")


if __name__ == "__main__":
    unittest.main()

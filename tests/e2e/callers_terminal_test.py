#!/usr/bin/python3
"""The caller's terminal is never the sysop's console: a door whose line is the terminal it
runs on (stdin/stdout on the pty a BBS made, or that pty named as a serial device) keeps its
console off even when DELKOR_CONSOLE=tty asks for the terminal, so the caller's ESC j is a key
of the call and never the sysop's Alt-J."""

import os
import pty
import unittest

from apply_local_test import FIELDS
from caller import Caller, wait_exit
from remote_call_test import RemoteBbs
from sysop_terminal import DOOR

WARNING = b"console off: DELKOR_CONSOLE=tty: the terminal is the caller's line"


class CallersTerminal(RemoteBbs):
    def start_on_its_terminal(self, com1):
        """The door on a pty it has for its controlling terminal, COM1 wired as `com1` (a
        function of the pty's name); the caller is the pty's master."""
        pid, fd = pty.fork()
        if pid == 0:
            try:
                env = self.env(DELKOR_COM1=com1(os.ttyname(0)))
                env["DELKOR_CONSOLE"] = "tty"
                os.chdir(self.bbs)
                os.execve(DOOR, [DOOR], env)
            finally:
                os._exit(127)
        os.set_blocking(fd, False)
        caller = Caller(fd)
        self.addCleanup(self.stop, pid)
        self.addCleanup(caller.hang_up)
        return caller, pid

    def test_the_caller_on_the_doors_own_terminal_gets_no_sysop_keys(self):
        for kind, com1 in (("stdio", lambda name: "stdio"),
                           ("tty: naming the terminal", lambda name: "tty:" + name)):
            with self.subTest(line=kind):
                caller, pid = self.start_on_its_terminal(com1)
                self.wait_form(caller)
                column, row, _ = FIELDS[0]
                caller.wait_cursor(column, row)
                caller.send(b"\x1bj")
                caller.wait_until("the j typed",
                                  lambda: caller.rows()[row][column - 1:column] == "j")
                self.assertNotIn(b"SysOp has left the building", caller.received)
                self.assertIn(WARNING, caller.received)
                caller.hang_up()
                self.assertEqual(wait_exit(pid), 99)


if __name__ == "__main__":
    unittest.main()

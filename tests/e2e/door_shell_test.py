#!/usr/bin/python3
"""The kit's shell call on real lines: the sysop's Alt-J on his terminal (tmux), or on one
attached to the door's console socket, opens the command interpreter there with the kit's
prompt while the caller waits, and the door carries on after EXIT; a file sent to the caller
with sz on COM1 in the command the door runs arrives whole at rz on the caller's side of a
telnet socket."""

import os
import shutil
import subprocess
import time
import unittest

from bbs_files import BbsTest
from caller import Caller, connect, free_port
from com_device_test import bridge, dos_path
from sysop_terminal import BIN, SysopTerminal, dumped_env, dumped_screen

SHELL_DOOR = os.path.join(BIN, "shell_door")
COMSPEC = dos_path(os.path.join(BIN, "COMMAND.COM"))
CONSOLE = os.path.join(BIN, "delkor-console")


class DoorShellTest(BbsTest):
    def setUp(self):
        super().setUp()
        self.drop_files(local=False, portType=0)
        self.port = free_port()
        self.line = "listen:127.0.0.1:%d,telnet" % self.port

    def jump_to_dos(self, term, caller):
        """The sysop's Alt-J, a command in the interpreter and EXIT, the caller's key after."""
        caller.wait_text("Alt-J for DOS")
        term.wait_text("Alt-J for DOS")
        term.keys("M-j")
        caller.wait_text("SysOp has left the building...")
        term.wait_text('Type "EXIT" to return to DELKOR Version 2.67')
        term.wait_for(r"^C:\\.*>$")
        caller.send(b"typed meanwhile")  # dropped: the caller's keys are not the sysop's
        term.literal("echo from the shell")
        term.keys("Enter")
        term.wait_for(r"^from the shell$")  # its output, not the command line
        self.assertNotIn("Thnx for waiting.", "\n".join(caller.rows()))

        term.literal("exit")
        term.keys("Enter")
        caller.wait_text("Thnx for waiting.")
        term.wait_text("Thnx for waiting.")
        door_screen = ["Alt-J for DOS, any other key to end.",
                       "SysOp has left the building...Thnx for waiting.", ""]
        self.assertEqual(term.screen()[1:4], door_screen)  # the door's own picture again
        self.assertEqual(caller.rows()[1:4], door_screen)
        caller.send(b"q")  # the door reads the caller again
        caller.wait_text("Ended by q")

    def test_alt_j_opens_the_interpreter_on_the_sysops_terminal(self):
        term = SysopTerminal(self, "shell")
        term.run(self.bbs, "env", ["COMSPEC=" + COMSPEC, "DELKOR_COM1=" + self.line, SHELL_DOOR])
        caller = Caller.connect(self.port)
        self.addCleanup(caller.hang_up)
        self.jump_to_dos(term, caller)
        self.assertEqual(term.exit_code(), 0)

    def test_alt_j_gives_the_interpreter_to_the_terminal_attached_at_the_console_socket(self):
        # The caller on the door's standard input and output, as a BBS without a terminal
        # starts it: those handles are CON, and CON is the sysop's console.
        console = self.path("node0.sock")
        caller, theirs = Caller.socket_pair()
        door = subprocess.Popen(
            [SHELL_DOOR], cwd=self.bbs, stdin=theirs, stdout=theirs, stderr=subprocess.DEVNULL,
            env=dict(os.environ, COMSPEC=COMSPEC, DELKOR_CONSOLE="socket:" + console,
                     DELKOR_COM1="stdio"),
            start_new_session=True)  # no terminal of its own
        theirs.close()
        self.addCleanup(lambda: door.poll() is None and door.kill())
        self.addCleanup(caller.hang_up)
        deadline = time.monotonic() + 30
        while not os.path.exists(console):  # the door serves its console once it is up
            self.assertLess(time.monotonic(), deadline, "the door made no console socket")
            time.sleep(0.02)
        term = SysopTerminal(self, "console")
        term.start("%s %s; sleep 60" % (CONSOLE, console), env=["TERM=xterm"])
        self.jump_to_dos(term, caller)
        self.assertEqual(door.wait(30), 0)


@unittest.skipUnless(shutil.which("sz") and shutil.which("rz"), "lrzsz is not installed")
class DoorShellTransferTest(BbsTest):
    def test_a_file_sent_with_sz_on_com1_arrives_whole(self):
        # The caller's line on standard input from the door, or from the interpreter's own
        # redirection (the kit binds only the redirections from the later operator on).
        cases = [("sz -q -b SEND.BIN >COM1", {"SHELL_DOOR_STDIN": "COM1"}),
                 ("sz -q -b SEND.BIN <COM1 >COM1", {}),
                 ("sz -q -b SEND.BIN >COM1 <COM1", {})]
        self.drop_files(local=False, portType=0)
        # Every byte value, telnet's IAC and CR among them, and enough for many packets.
        payload = bytes(range(256)) * 256 + os.urandom(60_000)
        self.write("SEND.BIN", payload)
        for n, (command, extra) in enumerate(cases):
            with self.subTest(command=command):
                received = self.path("received%d" % n)
                os.mkdir(received)
                port = free_port()
                door = subprocess.Popen(
                    [SHELL_DOOR], cwd=self.bbs, stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL,
                    env=dumped_env(self.bbs, COMSPEC=COMSPEC, SHELL_DOOR_COMMAND=command,
                                   DELKOR_COM1="listen:127.0.0.1:%d,telnet" % port, **extra))
                self.addCleanup(lambda d=door: d.poll() is None and d.kill())
                sock = connect(port)
                self.assertEqual(bridge(sock, ["rz", "-q", "-b", "-y"], received), 0)
                self.assertEqual(door.wait(30), 0)
                self.assertIn("Shell ended 0000", dumped_screen(self.bbs))
                with open(os.path.join(received, "SEND.BIN"), "rb") as f:
                    self.assertEqual(f.read(), payload)

if __name__ == "__main__":
    unittest.main()

#!/usr/bin/python3
"""The door's children end with it: a DOS child still running (command.com and the program it
runs) when the door ends on a signal, or when the caller hangs up, is hung up and, when it
does not go, killed; nothing of it is left holding the caller's line."""

import os
import signal
import subprocess
import unittest

from bbs_files import BbsTest
from caller import Caller, free_port, wait_exit
from com_device_test import dos_path
from sysop_terminal import BIN, dumped_env

SHELL_DOOR = os.path.join(BIN, "shell_door")
DOS_CHILD = os.path.join(BIN, "dos_child")
COMSPEC = dos_path(os.path.join(BIN, "COMMAND.COM"))


def running(pid):
    """Whether the process is there and not only waiting to be reaped."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class ChildEnd(BbsTest):
    def setUp(self):
        super().setUp()
        self.drop_files(local=False, portType=0)

    def start_child(self, *actions):
        """shell_door running command.com with dos_child doing `actions` and then holding on
        until a signal ends it; the door, its caller and the child's pid once it runs."""
        port = free_port()
        command = " ".join([DOS_CHILD, "pid", "CHILD.PID", *actions, "hold"])
        door = subprocess.Popen(
            [SHELL_DOOR], cwd=self.bbs, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=dumped_env(self.bbs, COMSPEC=COMSPEC, SHELL_DOOR_COMMAND=command,
                           DELKOR_COM1="listen:127.0.0.1:%d,telnet" % port))
        self.addCleanup(lambda: door.poll() is None and door.kill())
        caller = Caller.connect(port)
        self.addCleanup(caller.hang_up)
        caller.wait_until("the child", lambda: os.path.exists(self.path("CHILD.PID"))
                          and self.read("CHILD.PID").endswith(b"\n"))
        pid = int(self.read("CHILD.PID"))
        self.addCleanup(lambda: running(pid) and os.kill(pid, signal.SIGKILL))
        return door, caller, pid

    def test_a_child_ends_with_the_door(self):
        # (how the door is ended, its exit code: None for either of two)
        endings = [("SIGTERM", 143), ("SIGINT", 130), ("SIGHUP", 99), ("the caller hangs up", 99),
                   ("the caller hangs up, then SIGTERM", None)]
        for actions in ((), ("deaf",)):  # a deaf child ignores the hang-up and is killed
            for how, code in endings:
                with self.subTest(how=how, child=" ".join(actions) or "plain"):
                    if os.path.exists(self.path("CHILD.PID")):
                        os.remove(self.path("CHILD.PID"))
                    door, caller, pid = self.start_child(*actions)
                    if how.startswith("the caller"):
                        caller.hang_up()
                    if "SIG" in how:
                        door.send_signal(getattr(signal, how.split()[-1]))
                    ended = wait_exit(door, timeout=30)
                    if code is None:  # the signal comes before or after the call's end
                        self.assertIn(ended, (99, 143))
                    else:
                        self.assertEqual(ended, code)
                    self.assertFalse(running(pid), "the child outlived the door")
                    if not caller.closed:
                        caller.wait_closed()  # nothing holds the caller's line any more


if __name__ == "__main__":
    unittest.main()

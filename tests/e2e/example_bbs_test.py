#!/usr/bin/python3
"""The example BBS as shipped: its drop files make the README's listen: line a remote call,
and the -L switch that ./run-door passes keeps the same files a local run."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from caller import Caller, free_port, wait_exit
from remote_call_test import CLOCK, RemoteBbs
from sysop_terminal import DOOR, EXAMPLE_BBS, no_console


class TheExampleBbs(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.bbs = os.path.join(tmp.name, "bbs")
        shutil.copytree(EXAMPLE_BBS, self.bbs)
        self.log = os.path.join(tmp.name, "door.log")

    def start(self, args=(), **wiring):
        door = subprocess.Popen([DOOR, *args], cwd=self.bbs, stdin=subprocess.DEVNULL,
                                env=no_console(DELKOR_CLOCK=CLOCK, DELKOR_LOG=self.log,
                                               **wiring))
        self.addCleanup(lambda: door.poll() is None and (door.kill(), door.wait()))
        return door

    def started(self, timeout=20):
        """The start line of the log, once it is there."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.log):
                with open(self.log) as f:
                    lines = [line for line in f if "event=start" in line]
                if lines:
                    return lines[0]
            time.sleep(0.02)
        raise AssertionError("the door logs no start")

    def test_the_readmes_listen_line_is_a_remote_call(self):
        port = free_port()
        door = self.start(DELKOR_COM1="listen:127.0.0.1:%d,telnet" % port)
        caller = Caller.connect(port)
        self.addCleanup(caller.hang_up)
        RemoteBbs.wait_form(caller)
        self.assertIn('user="SAMPLE CALLER" line=listen:127.0.0.1:%d,telnet\n' % port,
                      self.started())
        caller.hang_up()
        self.assertEqual(wait_exit(door), 99)

    def test_the_local_switch_keeps_it_a_local_run(self):
        door = self.start(["-L"])
        self.assertIn('user="SAMPLE CALLER" line=local\n', self.started())
        door.send_signal(signal.SIGTERM)
        self.assertEqual(wait_exit(door), 143)


if __name__ == "__main__":
    unittest.main()

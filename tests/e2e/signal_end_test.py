#!/usr/bin/python3
"""morvane ended by the host's signals: a termination signal while output is queued for a caller
who has stopped reading ends the door at once with the signal's exit code and its drop files
written back; one while the door still waits for its caller (listen:, pty) ends that wait. A
pty's caller hanging up ends the call as the hangup signal does."""

import os
import signal
import subprocess
import time
import unittest

from caller import Caller, free_port, listening, wait_exit, wait_for
from remote_call_test import LONG_AGO, RemoteBbs
from sysop_terminal import DOOR

# A fast clock: clock ticks are due at nearly every look, so a signal is often first noticed
# inside the timer's interrupt, where the program must not end.
FAST_CLOCK = "2026-03-14T21:30:00,x100"
ROUNDS = 6
SIGNALS = ((signal.SIGTERM, 143), (signal.SIGINT, 130))


class SignalEnd(RemoteBbs):
    def test_a_signal_with_output_queued_for_a_caller_who_stopped_reading(self):
        # The DEMO screen is far more than the line and the host hold between door and caller.
        self.write("DEMO.ASC", b"".join(b"%06d of a long demo screen\r\n" % n
                                        for n in range(40000)))
        for signo, code in SIGNALS:
            for round_ in range(ROUNDS):
                with self.subTest(signal=signo.name, round=round_):
                    self.drop_files(ansi=False, screenLines=0)
                    caller, theirs = Caller.socket_pair()
                    door = subprocess.Popen(
                        [DOOR], cwd=self.bbs, pass_fds=[theirs.fileno()], stdin=subprocess.DEVNULL,
                        env=dict(self.env(DELKOR_COM1="fd:%d" % theirs.fileno()),
                                 DELKOR_CLOCK=FAST_CLOCK))
                    theirs.close()
                    self.addCleanup(self.stop, door)
                    self.addCleanup(caller.hang_up)
                    caller.wait_until("the demo screen", lambda: b"000010 of" in caller.received)
                    time.sleep(0.3)  # the caller reads no more; the door's output backs up
                    door.send_signal(signo)
                    self.assertEqual(wait_exit(door, timeout=10), code)
                    for name in ("PCEDOOR.DA0", "EXPRESS.CF0"):
                        self.assertGreater(os.stat(self.path(name)).st_mtime, LONG_AGO, name)
                    caller.hang_up()

    def test_a_signal_while_the_door_waits_for_its_caller(self):
        for kind, (signo, code) in zip(("listen", "pty"), SIGNALS):
            with self.subTest(kind=kind):
                link, port = self.path("ttyDOOR"), free_port()
                com1 = "listen:127.0.0.1:%d" % port if kind == "listen" else "pty:" + link
                door = subprocess.Popen([DOOR], cwd=self.bbs, env=self.env(DELKOR_COM1=com1),
                                        stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.addCleanup(self.stop, door)
                # Nobody calls: the door waits once its line is there.
                wait_for("the door's line", lambda: door.poll() is not None or (
                    listening(port) if kind == "listen" else os.path.exists(link)))
                self.assertIsNone(door.poll(), "the door did not wait for its caller")
                door.send_signal(signo)
                self.assertEqual(wait_exit(door, timeout=10), code)

    def test_a_pty_callers_hang_up_ends_the_call_without_carrier_checks(self):
        # Closing the pty is the terminal hanging up, which ends the call as the hangup signal
        # does, even where the door was told to ignore the carrier (-C).
        link = self.path("ttyDOOR")
        door = subprocess.Popen([DOOR, "-C"], cwd=self.bbs, env=self.env(DELKOR_COM1="pty:" + link),
                                stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, door)
        caller = Caller.open_pty(link)
        caller.wait_until("the title", lambda: len(caller.received) > 0)
        caller.hang_up()
        self.assertEqual(wait_exit(door, timeout=10), 99)
        for name in ("PCEDOOR.DA0", "EXPRESS.CF0"):
            self.assertGreater(os.stat(self.path(name)).st_mtime, LONG_AGO, name)


if __name__ == "__main__":
    unittest.main()

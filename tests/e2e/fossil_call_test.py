#!/usr/bin/python3
"""morvane serving a remote caller through a resident FOSSIL driver (port type 3 in the user
drop file, DELKOR_FOSSIL=1): the form and the DEMO screen reach a pyte caller as over the UART,
the door ends leaving the call up for the BBS, a caller who hangs up ends it with 99, and an
inactive caller is hung up by the door."""

import subprocess
import unittest

from apply_local_test import FIELDS, report_bytes
from caller import Caller, wait_exit
from remote_call_test import CLOSING, CLOCK, NO_CARRIER, RemoteBbs
from sysop_terminal import DOOR


class FossilCall(RemoteBbs):
    def drop_files(self, **settings):
        super().drop_files(**{"portType": 3, **settings})

    def start_on_fossil(self, clock=CLOCK):
        """The door with COM1 on a socket the BBS hands over and keeps a copy of, as BBS
        software does; the caller, the door and the BBS's copy."""
        caller, theirs = Caller.socket_pair()
        door = subprocess.Popen([DOOR], cwd=self.bbs, pass_fds=[theirs.fileno()],
                                env=self.env_at(clock, DELKOR_COM1="fd:%d" % theirs.fileno(),
                                                DELKOR_FOSSIL="1"),
                                stdin=subprocess.DEVNULL)
        self.addCleanup(self.stop, door)
        self.addCleanup(caller.hang_up)
        self.addCleanup(theirs.close)
        return caller, door, theirs

    def env_at(self, clock, **wiring):
        env = self.env(**wiring)
        env["DELKOR_CLOCK"] = clock
        return env

    def test_the_whole_call_goes_through_the_fossil_and_the_call_stays_up(self):
        self.write("DEMO.ANS", "\x1b[1;33mthe FOSSIL's DEMO screen\r\n")
        caller, door, bbs_copy = self.start_on_fossil()
        self.fill_form(caller, [(list("fz"), "fz")] * len(FIELDS))
        caller.wait_text(CLOSING)
        self.assertEqual(wait_exit(door), 0)
        self.assertIn(b"\x1b[1;33mthe FOSSIL's DEMO screen", caller.received)
        self.assertEqual(self.read("APPLY.TXT"), report_bytes("KELDORAN", ["fz"] * len(FIELDS)))
        self.assertIn(CLOSING, self.local_screen())
        self.assert_drop_files_written_back()
        # DTR stayed up: the line is still the BBS's, and the caller still on it.
        bbs_copy.send(b"back at the BBS")
        caller.wait_until("the BBS's text", lambda: b"back at the BBS" in caller.received)
        self.assertFalse(caller.closed)

    def test_a_caller_who_hangs_up_ends_the_door_with_99(self):
        caller, door, _ = self.start_on_fossil()
        self.fill_form(caller, [(list("ab"), "ab")] * 2)
        caller.wait_cursor(*FIELDS[2][:2])
        caller.hang_up()
        self.assertEqual(wait_exit(door), 99)
        self.assertIn(NO_CARRIER, self.local_screen())
        self.assert_drop_files_written_back()

    def test_an_inactive_caller_is_hung_up_by_the_door(self):
        # 180 s without a key, on a clock twenty times as fast.
        caller, door, _ = self.start_on_fossil(CLOCK + ",x20")
        self.wait_form(caller)
        caller.wait_text("Inactivity occured", timeout=30)
        # The BBS still holds the socket: only dropping DTR ends the connection.
        caller.wait_closed()
        self.assertEqual(wait_exit(door), 0)
        self.assertEqual(self.minutes_left(), 27)  # the three minutes it sat there


if __name__ == "__main__":
    unittest.main()

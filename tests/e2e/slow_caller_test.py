#!/usr/bin/python3
"""A caller who stops reading cannot hold the node: a long file sent to a caller who reads
nothing ends on the time limit, or as a lost carrier once nothing has left for the inactivity
time. And the closing texts of the kit's own ends (time limit, inactivity) reach a caller who
reads, on the caller's screen, before the line is dropped. Time runs on the virtual clock."""

import re
import unittest

from caller import wait_exit
from remote_call_test import NO_CARRIER, SHOW_FILE_DOOR, RemoteBbs
from sysop_terminal import dumped_env

CLOCK = "2026-03-14T21:30:00,x60"
EXPIRED = "Your time limit has expired, please call back tomorrow."


class SlowCaller(RemoteBbs):
    def env(self, **wiring):
        return dumped_env(self.bbs, DELKOR_CLOCK=CLOCK, **wiring)

    def test_a_caller_who_reads_nothing_is_ended_by_the_watchdog(self):
        self.write("LONG.ASC", b"".join(b"%06d of a long file\r\n" % n for n in range(40000)))
        # (minutes at start, exit code, minutes written back, text on the local screen). The
        # 180 s without progress count from the moment the output backed up, at once on a line
        # that holds a few KiB or a few seconds of the fast clock after the start on a loaded
        # machine; the kit counts them in ticks (179.6 s) and the minutes left by the clock's
        # minute, seconds ignored. So the end falls from 21:32:59.6 on: 28, 27 or 26 left.
        cases = [(1, 0, [0], EXPIRED), (30, 99, [26, 27, 28], NO_CARRIER)]
        for minutes, code, left, local in cases:
            with self.subTest(minutes=minutes):
                self.drop_files(minutes=minutes, screenLines=0)
                caller, door = self.start("fd", SHOW_FILE_DOOR, ["LONG"])
                # The caller never reads: the door's output backs up into its wait for room.
                self.assertEqual(wait_exit(door, timeout=20), code)
                self.assertIn(self.minutes_left(), left)
                self.assertIn(local, self.local_screen())

    def test_the_closing_texts_reach_the_caller_before_the_line_drops(self):
        self.write("TIMEOUT.ASC", "Nobody home? Call again.\r\n")
        # (minutes at start, what the caller's screen shows at the end)
        inactivity = r"DELKOR: Inactivity occured at 21:3\d:\d\d on Saturday March 14, 2026\."
        cases = [(1, [re.escape(EXPIRED)]),
                 (30, [re.escape("Nobody home? Call again."), inactivity])]
        for kind in ("fd", "telnet"):
            for minutes, texts in cases:
                with self.subTest(kind=kind, minutes=minutes):
                    self.drop_files(minutes=minutes)
                    caller, door = self.start(kind)
                    caller.wait_closed()
                    self.assertEqual(wait_exit(door), 0)
                    screen = "\n".join(caller.rows())
                    for text in texts:
                        self.assertRegex(screen, text)


if __name__ == "__main__":
    unittest.main()

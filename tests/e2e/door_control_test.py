#!/usr/bin/python3
"""The kit's start-up, watchdog and exit procedure on the real binaries: a local caller who
idles at the first field of morvane (warning, then the end after 180 s, drop files written
back), the time-limit warning and expiry, the switch help and the start-up errors, a remote
call with no port wired, and a test door that divides by zero. Time runs on the virtual
clock; the sysop's screen is a real terminal (tmux) or the screen dump."""

import os
import shutil
import unittest

from bbs_files import BbsTest
from sysop_terminal import BIN, DOOR, SysopTerminal, run_dumped

DIVIDE_DOOR = os.path.join(BIN, "divide_door")

STATUS_ROWS = 2  # the status bar above the caller's screen
FIRST_FIELD = (10, 12 + STATUS_ROWS)  # handle, on the local screen
RULE = "\u2500"  # CP437 C4h as the terminal shows it


class DoorControl(BbsTest):
    def terminal(self, program, args=(), clock=None):
        """A program on the sysop's terminal, in the BBS directory."""
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        terminal = SysopTerminal(self, "control")
        terminal.run(self.bbs, program, args, clock)
        return terminal

    def dumped(self, program, args=(), clock=None):
        """Runs a program without a console; its exit code and its last screen's rows."""
        wiring = {"DELKOR_CLOCK": clock} if clock else {}
        result, rows = run_dumped(program, args, cwd=self.bbs, **wiring)
        return result.returncode, rows

    # ---- The watchdog ----

    def test_an_idle_caller_is_warned_at_120_s_and_ended_at_180_s(self):
        self.drop_files(minutes=30)
        terminal = self.terminal(DOOR, clock="2026-03-14T21:30:20,x20")
        terminal.wait_until("the first field", lambda: terminal.cursor() == FIRST_FIELD)
        column, row = FIRST_FIELD
        warning = "Warning: Inactivity timeout in 60 sec."
        terminal.wait_text(warning)
        # One line above the field, from the cursor's column; the cursor back at the field.
        terminal.wait_until("the cursor back at the field",
                            lambda: terminal.cursor() == FIRST_FIELD)
        screen = terminal.screen()
        self.assertEqual(screen[row - 1][column - 1:], warning)
        self.assertFalse(any("Inactivity occured" in r for r in screen))

        self.assertEqual(terminal.exit_code(), 0)
        screen = terminal.screen()
        ended = [r for r in screen if r.startswith("DELKOR: Inactivity occured at ")]
        self.assertEqual(len(ended), 1, "\n".join(screen))
        # 180 s (of clock ticks) after the wait began, shortly after the clock started.
        self.assertRegex(ended[0], r"^DELKOR: Inactivity occured at 21:33:(19|[2-5]\d) "
                                   r"on Saturday March 14, 2026\.")
        self.assertEqual(self.minutes_left(), 27)

    def test_time_limit_warning_then_expiry(self):
        self.drop_files(minutes=2)
        terminal = self.terminal(DOOR, clock="2026-03-14T21:30:01,x20")
        column, row = FIRST_FIELD
        warning = "Warning: Less then 2 minutes remaining for this call."
        terminal.wait_text(warning)
        self.assertEqual(terminal.screen()[row - 1][column - 1:], warning)
        self.assertEqual(terminal.exit_code(), 0)
        screen = terminal.screen()
        expired = "Your time limit has expired, please call back tomorrow."
        self.assertEqual(len([r for r in screen if r.startswith(expired)]), 1)
        self.assertFalse(any("Inactivity" in r for r in screen if "Warning" not in r))
        self.assertEqual(self.minutes_left(), 0)

    # ---- Start-up ----

    def test_switch_help_stays_on_the_screen_after_the_end(self):
        terminal = self.terminal(DOOR, ["-?"])
        self.assertEqual(terminal.exit_code(), 0)
        screen = terminal.screen()
        first = screen.index(
            " Valid command line switches for all doors written with DELKOR Version 2.67")
        self.assertEqual(screen[first + 2:first + 11], [
            " -A  Force no ANSI color switch",
            " -C  Force no carrier checking switch",
            " -D  Force no direct screen writes switch",
            " -L  Force local mode switch",
            " -I  Force internal ansi emulation switch",
            " -N  Node number switch",
            " -T  Time limit override switch",
            " -Q  Local quiet mode switch",
            " -?  This help screen switch",
        ])
        rule = screen[first + 12]
        self.assertEqual(len(rule), 79)
        self.assertTrue(rule.startswith(" " + RULE) and rule.endswith(RULE), rule)
        self.assertIn("[ DELKOR", rule)

    def test_startup_errors(self):
        cases = [
            (["X"], 1, "ERROR #1 Unknown or incorrect argument on command line."),
            (["-N:5"], 2, 'ERROR #2 Invalid or missing value in -N:x. "x" should be 0..9'),
        ]
        for args, code, line in cases:
            with self.subTest(args=args):
                rc, screen = self.dumped(DOOR, args)
                self.assertEqual(rc, code)
                at = screen.index("DELKOR 2.67: Abnormal termination.")
                self.assertEqual(screen[at + 1:at + 4],
                                 [line, "", "Use /? or -? for help with command line switches..."])

    def test_a_remote_call_without_a_port_ends_with_the_open_failure(self):
        self.drop_files(minutes=30, local=False)
        rc, screen = self.dumped(DOOR, clock="2026-03-14T21:30:20,x20")
        self.assertEqual(rc, 202)  # nothing wired at COM1: no UART there (8906)
        at = screen.index("Failed to open port...")
        self.assertEqual(screen[at + 1], "Error code: 202")
        self.assertEqual(self.minutes_left(), 30)  # written back

    # ---- The exit procedure ----

    def test_a_division_by_zero_is_reported_and_ends_with_exit_code_0(self):
        self.drop_files(minutes=30)
        rc, screen = self.dumped(DIVIDE_DOOR, clock="2026-03-14T21:30:20,x20")
        self.assertEqual(rc, 0)
        at = screen.index("  * DELKOR has trapped a runtime error.")
        self.assertEqual(screen[1:at], ["", "", ""])  # the screen was cleared first
        self.assertEqual(screen[at + 6], "  " + RULE * 7 + "[ ERROR INFORMATION ]" + RULE * 37)
        self.assertRegex(screen[at + 7],
                         r"^  FATAL ERROR: Division by zero at [0-9A-F]{4}:[0-9A-F]{4}$")
        self.assertEqual(screen[at + 8], "  " + RULE * 65)
        self.assertEqual(self.minutes_left(), 30)

    def test_without_the_report_the_error_number_is_the_exit_code(self):
        rc, screen = self.dumped(DIVIDE_DOOR, ["-r"])
        self.assertEqual(rc, 200)
        self.assertNotIn("  * DELKOR has trapped a runtime error.", screen)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/python3
"""Callers on today's terminals: a UTF-8 terminal on a line set to utf8, or found out by auto,
sees the door's CP437 screens as their glyphs and types UTF-8 that the report stores as CP437;
with auto, a CP437 terminal and one that does not answer stay on CP437. An xterm-like screen,
which does not home the cursor on a clear, shows the form where a BBS terminal does."""

import unittest

from apply_local_test import FIELDS, FORM_ROWS, report_bytes
from caller import wait_exit
from remote_call_test import CLOCK, CLOSING, RemoteBbs
from sysop_terminal import cp437, dumped_env

# A piece of the title's block letters, in CP437.
TITLE_BLOCKS = "\xdb\xdb\xdc\xdb\xdb"
# What the caller types in the first two fields, and what the report stores (CP437).
TYPED = ["Jürgen", "café"]
STORED = ["J\x81rgen", "caf\x82"] + ["x"] * (len(FIELDS) - 2)


class Utf8Callers(RemoteBbs):
    def call(self, kind, option, clock=CLOCK, **terminal):
        """A call on a line of `kind` with `option` added to its wiring, the caller's terminal
        as `terminal` says from the door's first byte."""
        def env(DELKOR_COM1):
            line = DELKOR_COM1 + ("," + option if option else "")
            return dumped_env(self.bbs, DELKOR_CLOCK=clock, DELKOR_COM1=line)

        self.env = env
        caller, door = self.start(kind)
        caller.use_terminal(**terminal)
        return caller, door

    def assert_form_shown(self, caller):
        self.wait_form(caller)
        rows = caller.rows()
        for row, text in FORM_ROWS.items():
            self.assertEqual(rows[row], cp437(text).rstrip(), "caller's row %d" % row)

    def answer(self, caller, door):
        """TYPED in the first two fields, the last character of the second one byte at a time
        in separate reads, x in the rest; the report then holds STORED."""
        charset = "utf-8" if caller.utf8 else "cp437"
        caller.press(list(TYPED[0]) + ["Enter"])
        caller.wait_cursor(*FIELDS[1][:2])
        caller.press(list(TYPED[1][:-1]))
        for byte in TYPED[1][-1].encode(charset):
            caller.send(bytes([byte]))
            caller.pump(0.05)
        caller.press(["Enter"])
        for column, row, _ in FIELDS[2:]:
            caller.wait_cursor(column, row)
            caller.press(["x", "Enter"])
        caller.wait_text(CLOSING)
        self.assertEqual(wait_exit(door), 0)
        self.assertEqual(self.read("APPLY.TXT"), report_bytes("KELDORAN", STORED))

    def test_the_callers_charset_both_ways(self):
        # (line, option, the terminal, whether the door speaks UTF-8 to it). A terminal that
        # does not answer is waited for on the virtual clock.
        cases = [("fd", "utf8", dict(utf8=True, vt=True), True),
                 ("telnet", "auto", dict(utf8=True, vt=True, reports=True), True),
                 ("telnet", "auto", dict(reports=True), False),
                 ("fd", "auto", dict(), False)]
        for kind, option, terminal, utf8 in cases:
            with self.subTest(option=option, terminal=terminal):
                self.drop_files()
                caller, door = self.call(kind, option, CLOCK + ",x20", **terminal)
                self.assert_form_shown(caller)
                self.assertIn(cp437(TITLE_BLOCKS), "\n".join(caller.rows()))
                blocks = (cp437(TITLE_BLOCKS).encode("utf-8") if utf8
                          else TITLE_BLOCKS.encode("latin-1"))
                self.assertTrue(blocks in caller.received,
                                "the title's blocks go out in %s" % ("UTF-8" if utf8 else "CP437"))
                self.answer(caller, door)

    def test_the_form_stands_where_it_should_on_an_xterm_like_screen(self):
        caller, door = self.call("fd", None, vt=True)
        self.assert_form_shown(caller)
        caller.hang_up()
        self.assertEqual(wait_exit(door), 99)


if __name__ == "__main__":
    unittest.main()

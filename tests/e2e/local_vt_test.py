#!/usr/bin/python3
"""DELKOR_LOCAL_ANSI=vt: the sysop's screen (tmux) shows today's ANSI art as the caller's
terminal (pyte) shows it, cell by cell, characters and colours, each reduced to the 16 PC
colours; and a picture full of BELs reaches a caller without a console at once."""

import collections
import shutil
import subprocess
import time
import unittest

import pyte
from pyte.graphics import FG_BG_256

from bbs_files import BbsTest
from caller import BbsScreen, Caller, Cp437Stream, free_port, wait_exit
from remote_call_test import CLOCK, SHOW_FILE_DOOR
from sysop_terminal import SysopTerminal, no_console

ESC = "\x1b"
# The PC's palette, and the ANSI colour numbers in PC order.
PALETTE = [(0, 0, 0), (0, 0, 0xAA), (0, 0xAA, 0), (0, 0xAA, 0xAA), (0xAA, 0, 0), (0xAA, 0, 0xAA),
           (0xAA, 0x55, 0), (0xAA, 0xAA, 0xAA), (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF),
           (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF), (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF),
           (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
PC_OF_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


Cell = collections.namedtuple("Cell", pyte.screens.Char._fields + ("blink",))


class IceScreen(BbsScreen):
    """A screen as a BBS terminal of today keeps it: 90-97 and 100-107 are the bright colours
    (not bold), blink is kept for the bright background of iCE colours, ESC [s and ESC [u save
    and restore the cursor's position only."""

    blinking = False
    saved = (0, 0)

    @property
    def default_char(self):
        return Cell(*super().default_char, blink=False)

    def select_graphic_rendition(self, *attrs):
        attrs = list(attrs) or [0]
        colours, others = {}, []
        while attrs:
            code = attrs.pop(0)
            key = "bg" if code in (48, 49) or 40 <= code <= 47 or 100 <= code <= 107 else "fg"
            if code in (38, 48) and attrs and attrs[0] == 5 and len(attrs) > 1:
                n = attrs[1]
                colours[key] = "ansi%d" % n if n < 16 else FG_BG_256[n]
                del attrs[:2]
            elif code in (38, 48) and attrs and attrs[0] == 2 and len(attrs) > 3:
                colours[key] = "%02x%02x%02x" % tuple(attrs[1:4])
                del attrs[:4]
            elif 30 <= code <= 37 or 40 <= code <= 47:
                colours[key] = "ansi%d" % (code % 10)
            elif 90 <= code <= 97 or 100 <= code <= 107:
                colours[key] = "ansi%d" % (8 + code % 10)
            elif code in (39, 49):
                colours[key] = "default"
            else:
                if code in (0, 25):
                    self.blinking = False
                elif code in (5, 6):
                    self.blinking = True
                if code == 0:
                    colours = {"fg": "default", "bg": "default"}
                others.append(code)
        self.cursor.attrs = self.with_blink(self.cursor.attrs, False)
        if others:
            super().select_graphic_rendition(*others)
        self.cursor.attrs = self.with_blink(self.cursor.attrs._replace(**colours), self.blinking)

    @staticmethod
    def with_blink(char, blink):
        return Cell(*char[:len(pyte.screens.Char._fields)], blink=blink)

    def save_cursor_csi(self, *params):
        self.saved = (self.cursor.y + 1, self.cursor.x + 1)

    def restore_cursor_csi(self, *params):
        self.cursor_position(*self.saved)


def rendered(data, stream_class=Cp437Stream):
    """The cells of a screen of 80 x 25 that has read `data`."""
    screen = IceScreen(80, 25)
    stream_class(screen).feed(data)
    return [[cell_of(screen.buffer[y][x]) for x in range(80)] for y in range(25)]


class Utf8Stream(pyte.ByteStream):
    csi = Cp437Stream.csi


def nearest(hex_colour):
    rgb = [int(hex_colour[i:i + 2], 16) for i in (0, 2, 4)]
    return min(range(16), key=lambda n: sum((a - b) ** 2 for a, b in zip(rgb, PALETTE[n])))


def pc_colour(colour, default):
    """A colour of the screen as a PC colour; whether bold or blink brightens it."""
    if colour == "default":
        return default, True
    if colour.startswith("ansi"):
        n = int(colour[4:])
        return PC_OF_ANSI[n % 8] | (n & 8), n < 8
    return nearest(colour), False


def cell_of(char):
    """A pyte cell as the PC shows it: glyph, foreground, background."""
    fg, fg_basic = pc_colour(char.fg, 7)
    bg, _ = pc_colour(char.bg, 0)
    if char.bold and fg_basic:
        fg |= 8
    if getattr(char, "blink", False):
        bg |= 8
    if char.reverse:
        fg, bg = bg, fg
    return char.data, fg, bg


def sgr(*codes):
    return "%s[%sm" % (ESC, ";".join(str(code) for code in codes))


def line(text):
    return text + "\r\n"


def palette_of_256():
    """Rows of exactly 80 columns in the colours of the table of 256, ending in CR LF."""
    rows = [sgr(0) + ESC + "[2J"]
    for row in range(12):
        cells = "".join(sgr(38, 5, 16 + (row * 80 + col) % 240, 48, 5, 232 + (row + col) % 24)
                        + "\xdb\xb1\xb0\xdc"[col % 4] for col in range(80))
        rows.append(line(cells))
    return "".join(rows) + sgr(0)


def true_colour():
    """A 24-bit gradient of half blocks, 80 columns to the line."""
    rows = [ESC + "[2J"]
    for row in range(10):
        cells = "".join(sgr(38, 2, col * 3, 255 - row * 20, 128, 48, 2, 255 - col * 3, row * 25,
                            col * 2) + "\xdf" for col in range(80))
        rows.append(line(cells))
    return "".join(rows) + sgr(0)


def hyperlinks():
    """OSC 8 links ended by BEL and by ST, a palette change and a title among the text."""
    return (ESC + "[2J" + ESC + "]0;Today's BBS\x07" + ESC + "]4;1;rgb:ff/80/00\x07"
            + line(sgr(1, 36) + "Links:" + sgr(0))
            + line("  " + ESC + "]8;;https://example.org/files\x07" + sgr(4, 33) + "Files"
                   + sgr(24, 39) + ESC + "]8;;\x07 and " + ESC + "]8;id=2;telnet://bbs.example"
                   + ESC + "\\" + sgr(92) + "the board" + sgr(0) + ESC + "]8;;" + ESC + "\\.")
            + line(sgr(38, 5, 208) + "\xc9" + "\xcd" * 78 + "\xbb"))


def ice_colours():
    """Bright backgrounds by blink and by 100-107, bold, reverse and their ends."""
    rows = [ESC + "[2J"]
    for bg in range(8):
        rows.append(line(sgr(0, 5, 40 + bg) + " blink %d " % bg + sgr(25) + " steady "
                         + sgr(100 + bg, 1, 30 + (7 - bg)) + " bright %d " % bg
                         + sgr(7) + " reversed " + sgr(27, 22) + " plain " + sgr(0)))
    return "".join(rows)


def long_runs():
    """SGR runs of many parameters, defaults, cursor moves and saving, erasing to the end."""
    return (ESC + "[2J"
            + line(sgr(0, 1, 2, 3, 4, 5, 7, 9, 22, 23, 24, 25, 27, 29, 31, 42, 38, 5, 226,
                       48, 2, 10, 20, 200) + "twenty-four codes" + sgr(39, 49) + " defaults")
            + line(sgr() + "no parameter" + sgr(1, 35, 45) + ESC + "[K")
            + ESC + "[s" + ESC + "[10;30H" + sgr(0, 93, 44) + "moved" + ESC + "[u"
            + line("back" + ESC + "[3Cthree on" + ESC + "[2Dtwo back")
            + line(sgr(0) + "x" * 40 + ESC + "[1;31m" + ESC + "[40G" + ESC + "[1K")
            + "\xb0" * 80 + "\xb2" * 80 + sgr(0) + line(""))


PICTURES = {"256": palette_of_256, "TRUE": true_colour, "LINKS": hyperlinks, "ICE": ice_colours,
            "RUNS": long_runs}


class TheSysopSeesWhatTheCallerSees(BbsTest):
    def setUp(self):
        super().setUp()
        self.drop_files(local=False, portType=0, screenLines=25)

    def sysop_cells(self, sysop):
        """The sysop's screen as tmux holds it, read back by pyte: rows of cells."""
        text = sysop.tmux("capture-pane", "-p", "-e", "-N")
        return rendered(text.rstrip("\n").replace("\n", "\r\n").encode(), Utf8Stream)

    @staticmethod
    def difference(local, theirs, rows):
        """Where the sysop's screen first differs from the caller's in its first `rows`."""
        for y in range(rows):
            for x in range(80):
                if local[y][x] != theirs[y][x]:
                    return "column %d, row %d: sysop %r, caller %r" % (
                        x + 1, y + 1, local[y][x], theirs[y][x])
        return None

    def test_every_picture_agrees_cell_by_cell(self):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        for name, picture in PICTURES.items():
            with self.subTest(picture=name):
                self.write(name + ".ANS", picture().encode("latin-1"))
                port = free_port()
                sysop = SysopTerminal(self, "vt")
                sysop.run(self.bbs, "env", ["DELKOR_COM1=listen:127.0.0.1:%d,telnet" % port,
                                            "DELKOR_LOCAL_ANSI=vt", SHOW_FILE_DOOR, name],
                          clock=CLOCK)
                caller = Caller.connect(port)
                caller.wait_text("[shown]")
                theirs = rendered(caller.received)
                rows = caller.rows().index(next(r for r in caller.rows() if "[shown]" in r))
                # The console paints at its own pace: the screens agree once it has caught up.
                deadline = time.monotonic() + 20
                while True:
                    difference = self.difference(self.sysop_cells(sysop), theirs, rows)
                    if difference is None or time.monotonic() > deadline:
                        break
                    time.sleep(0.05)
                self.assertIsNone(difference, name)
                caller.press(["q"])
                caller.hang_up()
                sysop.stop()


class BellsWithoutAConsole(BbsTest):
    def test_three_hundred_bells_reach_the_caller_at_once(self):
        self.drop_files(local=False, portType=0, screenLines=25)
        self.write("BELLS.ANS", ("".join(sgr(31 + n % 7) + "*\x07" for n in range(300))
                                 + sgr(0) + "\r\n").encode("latin-1"))
        caller, theirs = Caller.socket_pair()
        # The machine's clock runs at the host's pace: 300 heard beeps would take 75 s of it.
        door = subprocess.Popen([SHOW_FILE_DOOR, "BELLS"], cwd=self.bbs, pass_fds=[theirs.fileno()],
                                env=no_console(DELKOR_COM1="fd:%d" % theirs.fileno(),
                                               DELKOR_LOCAL_ANSI="vt", DELKOR_CLOCK=CLOCK),
                                stdin=subprocess.DEVNULL)
        theirs.close()
        self.addCleanup(caller.hang_up)
        caller.wait_text("[shown]")
        self.assertEqual(caller.received.count(b"\x07"), 300)
        caller.press(["q"])
        self.assertEqual(wait_exit(door), 0)


if __name__ == "__main__":
    unittest.main()

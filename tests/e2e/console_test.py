#!/usr/bin/python3
"""The sysop's console on a real terminal (tmux): the picture and its colours, the keys of
the terminal as BIOS keystrokes, and the terminal handed back in cooked mode with the last
picture still standing."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest

import pyte

from sysop_terminal import BIN, DOOR, EXAMPLE_BBS, SysopTerminal

SCREENTEST = os.path.join(BIN, "screentest")

# PC colour number -> (pyte colour name, bright)
PC_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "brown", "white"]


def coloured(term):
    """The pane as a pyte screen, so each cell's colours can be read."""
    screen = pyte.Screen(80, 25)
    stream = pyte.Stream(screen)
    rows = term.tmux("capture-pane", "-p", "-e", "-N").split("\n")[:25]
    stream.feed("\r\n".join(rows))  # no line feed after the last row: it would scroll
    return screen


class ConsoleTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="delkor-console-")
        self.term = SysopTerminal(self, "console")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def start_screentest(self):
        """Runs screentest in the pane; afterwards the shell records the terminal settings."""
        command = ("env DELKOR_CONSOLE=tty DELKOR_SCREEN_DUMP=%s %s 2>%s; "
                   "stty -a >%s; echo AFTER; sleep 60"
                   % (self.path("dump.txt"), SCREENTEST, self.path("stderr.txt"),
                      self.path("stty.txt")))
        self.term.start(command)
        self.term.wait_for(r"^Press keys; ESC ends\.")

    def end_screentest(self):
        self.term.keys("Escape")
        return self.term.wait_for(r"^AFTER")

    def assert_cooked(self):
        with open(self.path("stty.txt")) as f:
            settings = f.read().split()
        for flag in ("icanon", "echo", "isig", "icrnl", "ixon", "opost"):
            self.assertIn(flag, settings, "the terminal was not handed back in cooked mode")

    def test_picture_glyphs_and_colours(self):
        self.start_screentest()
        rows = self.term.text().split("\n")
        self.assertEqual(rows[0].rstrip(), " SCREENTEST  status row")
        self.assertEqual(rows[2].rstrip(), "0 1 2 3 4 5 6 7 8 9 A B C D E F        BLINK")
        self.assertEqual(rows[5].rstrip(), "╔════════╗")
        self.assertEqual(rows[6].rstrip(), "║░▒▓█▄▀■♥║   ── single │ line ──")
        self.assertEqual(rows[7].rstrip(), "╚════════╝")

        screen = coloured(self.term)
        status = screen.buffer[0]
        self.assertEqual((status[1].fg, status[1].bg), ("black", "white"))
        self.assertEqual((status[14].fg, status[14].bg), ("red", "white"))
        self.assertEqual(status[79].bg, "white", "the status row is cleared to its end")
        for c in range(16):
            cell = screen.buffer[2][2 * c]
            self.assertEqual((cell.fg, cell.bold), (PC_COLOURS[c & 7], c >= 8), "colour %X" % c)
        for b in range(8):
            cell = screen.buffer[3][4 * b + 1]
            self.assertEqual((cell.bg, cell.fg, cell.bold), (PC_COLOURS[b], "white", True))
        blink = screen.buffer[2][39]
        self.assertEqual((blink.fg, blink.bold), ("brown", True))
        # pyte keeps no blink; tmux's own rendering of the row shows it.
        raw = self.term.tmux("capture-pane", "-p", "-e").split("\n")[2]
        self.assertRegex(raw, r"\x1b\[5m(\x1b\[[0-9;]*m)*BLINK")
        box = screen.buffer[6][3]
        self.assertEqual((box.fg, box.bg), ("white", "blue"))
        self.end_screentest()

    def test_keys_become_bios_keystrokes(self):
        # tmux key name -> "character/scan code/shift flags" as int 16h and 0040:0017 give it
        table = [
            ("Up", "00/48/00"), ("Down", "00/50/00"), ("Left", "00/4B/00"),
            ("Right", "00/4D/00"), ("Home", "00/47/00"), ("End", "00/4F/00"),
            ("PPage", "00/49/00"), ("NPage", "00/51/00"), ("IC", "00/52/00"),
            ("DC", "00/53/00"),
            ("F1", "00/3B/00"), ("F4", "00/3E/00"), ("F5", "00/3F/00"), ("F10", "00/44/00"),
            ("F11", "00/85/00"), ("F12", "00/86/00"), ("S-F1", "00/54/02"),
            ("C-F2", "00/5F/04"), ("M-F3", "00/6A/08"), ("S-F12", "00/88/02"),
            ("S-Up", "00/48/02"), ("S-End", "00/4F/02"), ("C-Left", "00/73/04"),
            ("C-Right", "00/74/04"), ("C-Home", "00/77/04"), ("M-Up", "00/98/08"),
            ("S-DC", "00/53/02"),
            ("M-a", "00/1E/08"), ("M-z", "00/2C/08"), ("M-1", "00/78/08"),
            ("BTab", "00/0F/02"), ("BSpace", "08/0E/00"), ("Tab", "09/0F/00"),
            ("Enter", "0D/1C/00"), ("C-a", "01/1E/04"), ("C-c", "03/2E/04"),
            ("a", "61/1E/00"), ("A", "41/1E/02"), ("5", "35/06/00"), ("Space", "20/39/00"),
        ]
        self.start_screentest()
        for n, (name, code) in enumerate(table, 1):
            self.term.keys(name)
            self.assertEqual(self.key_line(n), code, "key %s" % name)
        # Typed text in UTF-8 comes as CP437.
        n = len(table)
        self.term.literal("é░")
        self.assertEqual([self.key_line(n + 1), self.key_line(n + 2)], ["82/00/00", "B0/00/00"])
        # A burst far longer than the BIOS buffer loses nothing and keeps its order.
        n += 2
        burst = "abcdefghijklmnopqrstuvwxyz0123456789"
        self.term.literal(burst)
        self.assertEqual(self.key_line(n + len(burst)), "39/0A/00")
        for i in range(len(burst) - 10, len(burst)):
            self.assertEqual(int(self.key_line(n + i + 1)[:2], 16), ord(burst[i]))
        self.end_screentest()

    def key_line(self, n):
        """What screentest showed for the n-th key."""
        text = self.term.wait_for(r"^KEY %04d " % n)
        return re.search(r"^KEY %04d (\S+)" % n, text, re.M).group(1)

    def test_terminal_back_in_cooked_mode_with_the_picture_standing(self):
        self.start_screentest()
        self.term.keys("x")
        self.term.wait_for(r"^KEY 0001 78/2D/00")
        text = self.end_screentest()
        rows = text.split("\n")
        self.assertEqual(rows[0].rstrip(), " SCREENTEST  status row")
        self.assertEqual(rows[10].rstrip(), "screentest ended")
        self.assertEqual(rows[11].rstrip(), "KEY 0001 78/2D/00")
        self.assertEqual(rows[12].rstrip(), "KEY 0002 1B/01/00")
        self.assertEqual(rows[13].rstrip(), "AFTER", "the shell goes on below the picture")
        self.assert_cooked()
        with open(self.path("stderr.txt")) as f:
            self.assertEqual(f.read(), "")
        with open(self.path("dump.txt"), encoding="utf-8") as f:
            dump = f.read().split("\n")
        self.assertEqual(len(dump), 26)  # 25 rows, each ended by a line feed
        self.assertEqual(dump[6], "║░▒▓█▄▀■♥║   ── single │ line ──")
        self.assertEqual(dump[12], "KEY 0002 1B/01/00")
        self.assertFalse(any(l.endswith(" ") for l in dump))

    def test_terminal_restored_after_signals(self):
        # SIGTERM ends the program through its exit chain; the fatal ones restore and go on.
        for signo in (signal.SIGTERM, signal.SIGABRT, signal.SIGSEGV):
            with self.subTest(signal=signo.name):
                self.term = SysopTerminal(self, "console")
                if os.path.exists(self.path("stty.txt")):
                    os.remove(self.path("stty.txt"))
                self.start_screentest()
                shell = self.term.shell_pid()
                with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                    children = f.read().split()
                self.assertEqual(len(children), 1, "the shell runs screentest")
                os.kill(int(children[0]), signo)
                text = self.term.wait_for(r"^AFTER")
                self.assertIn("Press keys; ESC ends.", text)
                self.assert_cooked()

    def test_door_help_stays_readable_in_the_shell(self):
        # The door reads its configuration before the switches.
        shutil.copy(os.path.join(EXAMPLE_BBS, "MORVANE.CFG"), self.dir)
        command = ("env DELKOR_CONSOLE=tty %s '-?'; stty -a >%s; echo AFTER; sleep 60"
                   % (DOOR, self.path("stty.txt")))
        self.term.start(command, cwd=self.dir)
        rows = self.term.wait_for(r"^AFTER").split("\n")
        after = next(i for i, row in enumerate(rows) if row.startswith("AFTER"))
        self.assertTrue(any("-?" in row for row in rows[:after]), "\n".join(rows))
        self.assertNotEqual(rows[after - 1].strip(), "", "the shell goes on right below the help")
        self.assert_cooked()

    def test_without_a_terminal_one_warning_and_the_program_runs(self):
        env = dict(os.environ, DELKOR_CONSOLE="tty", DELKOR_SCREEN_DUMP=self.path("dump.txt"))
        result = subprocess.run(["setsid", "-w", SCREENTEST, "-n"], env=env,
                                stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        warnings = result.stderr.splitlines()
        self.assertEqual(len(warnings), 1, result.stderr)
        self.assertIn("console off", warnings[0])
        with open(self.path("dump.txt"), encoding="utf-8") as f:
            self.assertIn("╔════════╗", f.read())


if __name__ == "__main__":
    unittest.main()

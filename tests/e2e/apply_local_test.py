#!/usr/bin/python3
"""morvane on the sysop's console: a local caller types the seventeen answers on a real
terminal (tmux) with the editing keys; the form, the report file byte for byte, the closing
screen and the exit code are checked. Also the configuration failures: no MORVANE.CFG, and
short or odd configuration files."""

import os
import shutil
import tempfile
import unittest

from bbs_files import BbsTest
from sysop_terminal import DOOR, SysopTerminal, cp437, run_dumped

CLOCK = "2026-03-14T21:30:00"

# The sysop's status bar takes the two top rows of the local screen: caller row r is local
# row r + 2.
STATUS_ROWS = 2
DOT = "\xfa"  # CP437 middle dot, the field filler


# ---- The form as the door must draw it (rows 12-21 of the caller's screen). ----

def frame(dots):
    return "[" + DOT * dots + "]"


FORM_ROWS = {
    12: "hANDLE: " + frame(28) + " rEALNAME: " + frame(29),
    13: "aDDRESS: " + frame(27) + " ziPCODE: " + frame(4) + " " + "hOMEPHONE: " + frame(12),
    14: "wHAT aRE yOU aPPLYiNG fOR:" + " " + frame(51),
    15: "wHY dO yOU wANNA bECOME a mEMBER?: " + frame(43),
    16: "nAME sOME rEFERENCES: " + frame(56),
    17: "yEARS mODEMiNG: " + frame(2) + " " + " aGE: " + frame(2) + " " * 49,
    18: "nAME sOME bOARDS yOU viSiT: " + frame(50),
    19: "sAY wHAT tHiS eXPRESiONS sTAND fOR:" + " " * 45,
    20: "THG: " + frame(17) + " " + " D0D: " + frame(17) + " " + " FOOD: " + frame(17) + " "
    + "  ",
    21: "RLX: " + frame(17) + " " + " RZR: " + frame(17) + " " + " ZOT:  " + frame(17) + " ",
}

# (column, row, maximum length) of the seventeen fields, in form order.
FIELDS = [(10, 12, 28), (51, 12, 29), (11, 13, 27), (50, 13, 4), (68, 13, 12), (29, 14, 51),
          (37, 15, 43), (24, 16, 56), (18, 17, 2), (29, 17, 2), (30, 18, 50), (7, 20, 17),
          (33, 20, 17), (60, 20, 17), (7, 21, 17), (33, 21, 17), (60, 21, 17)]

# What the caller types (tmux key names) and the answer the line editor must give for it.
TYPED = [
    (list("Nigth") + ["BSpace", "BSpace"] + list("ht0wl"), "Night0wl"),
    (list("Jon Smitx") + ["Left", "h"], "Jon Smith"),
    (list("12 Main St") + ["Home", "DC", "3"], "3 Main St"),
    (list("12345"), "1235"),                      # a full field: the last character replaced
    (list("555-0100"), "555-0100"),
    (list("junk") + ["Escape"], ""),              # ESC: the answer as it was on entry
    (list("|04red"), "|04red"),                   # a colour code: text, stored as typed
    (list("Sysop of Foo BBS"), "Sysop of Foo BBS"),
    (list("12"), "12"),
    (list("9") + ["BSpace"] + list("42"), "42"),
    (list("Acid Rain") + ["Home", "Right", "Right", "End"] + list(", Blue Moon"),
     "Acid Rain, Blue Moon"),
    (list("The Hacker Group"), "The Hacker Group"),
    (["Escape"], ""),
    (list("Food"), "Food"),
    (list("Relax") + ["Left", "Left", "Left", "DC"], "Reax"),
    (list("Razor 1911"), "Razor 1911"),
    (list("Zone Of Terror"), "Zone Of Terror"),
]

# ---- The report as the door must write it. ----

# The block letters of the title, one column left of the screen, 76 characters each.
ART = [
    "   \xdb\xdb   \xdb\xdb  \xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb       \xdb\xdb\xdb\xdb\xdb\xdb"
    "\xdc  \xdc\xdb\xdb\xdb\xdb\xdb\xdc  \xdb\xdb\xdb\xdb\xdb\xdb\xdc  \xdc\xdb\xdb\xdb\xdb\xdb"
    "\xdc  \xdb\xdb\xdc  \xdb\xdb",
    "   \xdb\xdb  \xdb\xdb   \xdb\xdb       \xdb\xdb       \xdb\xdb   \xdb\xdb  \xdb\xdb   \xdb"
    "\xdb  \xdb\xdb   \xdb\xdb  \xdb\xdb   \xdb\xdb  \xdb\xdb\xdb\xdc \xdb\xdb",
    "   \xdb\xdb\xdc\xdb\xdb    \xdb\xdb\xdc\xdc\xdc    \xdb\xdb       \xdb\xdb   \xdb\xdb  \xdb"
    "\xdb   \xdb\xdb  \xdb\xdb\xdb\xdb\xdb\xdb\xdf  \xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb \xdb\xdb"
    "\xdb\xdb",
    "   \xdb\xdb\xdb\xdb\xdb    \xdb\xdb\xdf\xdf\xdf    \xdb\xdb       \xdb\xdb   \xdb\xdb  \xdb"
    "\xdb   \xdb\xdb  \xdb\xdb\xdf\xdb\xdb    \xdb\xdb   \xdb\xdb  \xdb\xdb  \xdb\xdb\xdb",
    "   \xdb\xdb  \xdb\xdb   \xdb\xdb       \xdb\xdb       \xdb\xdb   \xdb\xdb  \xdb\xdb   \xdb"
    "\xdb  \xdb\xdb  \xdb\xdb   \xdb\xdb   \xdb\xdb  \xdb\xdb   \xdb\xdb",
    "   \xdb\xdb   \xdb\xdb  \xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb\xdb\xdb\xdb\xdb\xdb  \xdb\xdb\xdb"
    "\xdb\xdb\xdb\xdf  \xdf\xdb\xdb\xdb\xdb\xdb\xdf  \xdb\xdb   \xdb\xdb  \xdb\xdb   \xdb\xdb  \xdb"
    "\xdb   \xdb\xdb",
    "    " + "  ".join(["\xb0" * 7] * 8),
]
ART = [line.ljust(76) for line in ART] + [(" " * 55 + "MORVANE v1.o3").ljust(76)]

CREDIT = [
    " " * 14 + "cODED bY zOT oF KELDORAN - a dOOR eVERY gROUP sHOULD rUN!",
    " " * 14 + "fOUND aN eRROR? rEPORT iT tO tHE KELDORAN bOARDS, tHANKS.",
]
BOX_CREDIT = "cODE: zOT oF KELDORAN  -  gRAPHiCS & lAYOUT: zOT oF KELDORAN"


def report_bytes(group, answers):
    """The application file: two one-space lines, then the report table line by line."""
    a = answers
    lines = [" ", " "]
    lines += [" " * 33 + "KELDORAN pRESENTS!", ""]
    lines += ART
    lines += ["", ""]
    lines += [" " * 22 + '"THE APPLY PROGRAM FOR EVERY GROUP"', "", ""]
    lines += CREDIT
    lines += ["", "", ""]
    lines += ["[HERE iS ANOTHER FOOL APPLYiNG FOR " + group + "]", ""]
    lines += ["hANDLE   : " + a[0], "rEAL nAME: " + a[1], "aDDRESS  : " + a[2],
              "ziP cODE : " + a[3], "hOMEPHONE: " + a[4], ""]
    lines += ["wHAT aRE yOU aPPLYiNG fOR:", "# " + a[5], ""]
    lines += ["wHY dO yA wANNA bECOME a mEMBER?:", "# " + a[6], ""]
    lines += ["nAME sOME rEFERENCES:", "# " + a[7], ""]
    lines += ["yEARS mODEMiNG: " + a[8], "yOUR aGE      : " + a[9], ""]
    lines += ["nAME sOME bOARDS yOU viSiT:", "#: " + a[10], "", ""]
    lines += ["wHAT dO tHESE eXPRESiONS sTAND fOR:", ""]
    for label, answer in zip(["THG  : ", "D0D  : ", "FOOD : ", "RLX  : ", "RZR  : ", "ZOT  : "],
                             a[11:]):
        lines.append(label + answer)
    lines += ["", "", "", ""]
    lines.append("." + "-" * 76 + ".")
    lines.append("|" + centre(BOX_CREDIT, 76) + "|")
    lines.append("`" + "-" * 76 + "\xef")
    assert len(lines) == 2 + 59
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def centre(text, width):
    before = (width - len(text)) // 2
    return " " * before + text + " " * (width - len(text) - before)


def config_bytes(lines, end="\r\n"):
    return "".join(line + end for line in lines).encode("latin-1")


class ApplyDoorOnTheConsole(BbsTest):
    def setUp(self):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        super().setUp()

    def start_door(self):
        """morvane on the sysop's terminal, in the BBS directory."""
        terminal = SysopTerminal(self, "apply")
        terminal.run(self.bbs, DOOR, clock=CLOCK)
        return terminal

    def wait_field(self, terminal, column, row):
        """Waits for the cursor at a field given in caller coordinates."""
        terminal.wait_until("the cursor at %d,%d" % (column, row),
                            lambda: terminal.cursor() == (column, row + STATUS_ROWS))

    def answer_all(self, terminal, typed):
        """Types every field's keys, each once the cursor stands at its field; returns the
        screen as it is when the cursor reaches the last field, every other answer redrawn
        over its field."""
        for index, (column, row, _) in enumerate(FIELDS):
            self.wait_field(terminal, column, row)
            if index == len(FIELDS) - 1:
                before_last = terminal.screen()
            keys, _ = typed[index]
            terminal.press(keys)
            if keys[-1] != "Escape":
                terminal.press(["Enter"])
        return before_last

    def test_a_caller_fills_in_the_form_and_the_report_is_written(self):
        self.write("APPLY.TXT", b"the previous run's report\r\n")
        terminal = self.start_door()
        self.wait_field(terminal, *FIELDS[0][:2])
        screen = terminal.screen()
        self.assertEqual(screen[10 + STATUS_ROWS], "        the apply for KELDORAN")
        for row, text in FORM_ROWS.items():
            self.assertEqual(screen[row + STATUS_ROWS], cp437(text).rstrip(), "row %d" % row)

        screen = self.answer_all(terminal, TYPED)
        self.assertEqual(terminal.exit_code(), 0)

        answers = [answer for _, answer in TYPED]
        self.assertEqual(self.read("APPLY.TXT"), report_bytes("KELDORAN", answers))

        # Each answer was redrawn over its field as typed: the colour code is text.
        self.assertEqual(screen[12 + STATUS_ROWS][9:37], "Night0wl".ljust(28))
        self.assertEqual(screen[14 + STATUS_ROWS][28:79], " " * 51)
        self.assertEqual(screen[15 + STATUS_ROWS][36:43], "|04red ")
        self.assertEqual(screen[17 + STATUS_ROWS][:31],
                         "yEARS mODEMiNG: [12]  aGE: [42]")
        self.assertEqual(screen[21 + STATUS_ROWS][:25], "RLX: [Reax             ] ")

        closing = terminal.screen()
        self.assertIn("ZOT bRiNGS yOU tHiS eXCELLENT aPPLY dOOR!!..", "\n".join(closing))
        self.assertIn("cODED bY zOT oF KELDORAN", "\n".join(closing))

    def test_escape_in_every_field_with_a_short_configuration(self):
        # Eight lines, the last without a line end: no group name.
        self.write("MORVANE.CFG", config_bytes(["", "", "", "", "", "SHORT.TXT", "", ""])[:-2])
        terminal = self.start_door()
        self.wait_field(terminal, *FIELDS[0][:2])
        self.assertEqual(terminal.screen()[10 + STATUS_ROWS], "        the apply for")
        self.answer_all(terminal, [(["Escape"], "")] * len(FIELDS))
        self.assertEqual(terminal.exit_code(), 0)
        self.assertEqual(self.read("SHORT.TXT"), report_bytes("", [""] * len(FIELDS)))

    def test_odd_configuration_lines_are_read_without_harm(self):
        # A line too long for its room, binary bytes, more than eleven lines, no final
        # line end: line 6 and line 9 still count.
        lines = ["x" * 300, "\x00\x01\xff\x1b[2J", "", "", "", "ODD.TXT", "", "", "Group\xfe9",
                 "", "", "twelfth", "thirteenth"]
        self.write("MORVANE.CFG", config_bytes(lines)[:-2])
        terminal = self.start_door()
        self.wait_field(terminal, *FIELDS[0][:2])
        self.assertEqual(terminal.screen()[10 + STATUS_ROWS],
                         "        the apply for " + cp437("Group\xfe9"))
        self.answer_all(terminal, [(["Escape"], "")] * len(FIELDS))
        self.assertEqual(terminal.exit_code(), 0)
        self.assertEqual(self.read("ODD.TXT"), report_bytes("Group\xfe9", [""] * len(FIELDS)))


class MissingConfiguration(unittest.TestCase):
    def test_no_configuration_ends_with_104_before_anything_else(self):
        with tempfile.TemporaryDirectory() as bbs:
            result, rows = run_dumped(DOOR, cwd=bbs, DELKOR_CLOCK=CLOCK)
            self.assertEqual(result.returncode, 104, result.stderr)
            screen = "\n".join(rows)
            self.assertIn("\\MORVANE.CFG not found", screen)
            self.assertNotIn("DELKOR", screen)  # the kit never started: no status bar
            self.assertEqual(sorted(os.listdir(bbs)), ["screen.txt"])


if __name__ == "__main__":
    unittest.main()

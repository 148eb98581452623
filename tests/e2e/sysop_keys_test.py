#!/usr/bin/python3
"""The sysop's side of a call on the real binaries: the status bar's pages with a caller's
values, the hot keys typed on a real terminal (tmux) while a caller (pyte) is on a socket the
BBS handed to the door and still holds after it: time and level, chat, the caller thrown out,
hung up and locked out, and a door that turns the sysop keys off."""

import os
import re
import shlex
import shutil
import socket
import unittest

import pyte

from bbs_files import BbsTest
from caller import Caller
from sysop_terminal import AFTER_PROGRAM, BIN, DOOR, SysopTerminal, cp437

KEYS_OFF_DOOR = os.path.join(BIN, "keys_off_door")
CLOCK = "2026-03-14T21:30:00"
FIRST_FIELD = (10, 14)  # the form's first field on the sysop's screen, below the bar
# The glyphs the console shows for the control codes on the pages.
GLYPHS = {"\x04": "\u2666", "\x18": "\u2191", "\x19": "\u2193", "\x1a": "\u2192", "\x1b": "\u2190"}
DIAMOND = GLYPHS["\x04"]


def on_terminal(text):
    """CP437 text as the sysop's terminal shows it."""
    return "".join(GLYPHS.get(c, c) for c in cp437(text))

# A caller whose every value differs from the others, so one out of place shows.
CALLER = {
    "userName": "JOE CALLER", "userLocation": "SPRINGFIELD, IL", "userComment": "Knows the sysop",
    "securityLevel": 110, "uploads": 12, "uploadTotal": 34567890, "messagesPosted": 56,
    "totalCalls": 789, "downloads": 23, "downloadTotal": 45678901, "messagesReceived": 67,
    "uploadWeek": 1111, "uploadMonth": 22222, "byteCredit": 333333, "downloadWeek": 4444,
    "downloadMonth": 55555, "fileCredit": -66, "baudRate": 14400, "topUploadCps": 1600,
    "lockedRate": 38400, "topDownloadCps": 1700, "lastDate": "03-13-26", "firstDate": "01-02-25",
    "lastTime": "21:15", "birthDate": "07-04-70", "vipUser": 1, "chatRequest": 1, "killUser": 1,
}

PAGES = {
    "F1": (" User [JOE CALLER                    ][SPRINGFIELD, IL               ]  Vip [\x04]",
           " Comment [Knows the sysop                              ]  Help F5-F8   Chat [\x04]"),
    "F2": (" LvL [110] UL(#/Mb) [   12/   34] Posted  [   56] Calls [  789]",
           " Min [ 45] DL(#/Mb) [   23/   45] Recived [   67] Kill User [\x04]"),
    "F3": (" UL Week [       1111]      UL Month [      22222]      Byte Cred [     333333]",
           " DL Week [       4444]      DL Month [      55555]      File Cred [        -66]"),
    "F4": (" Baud rate  [14400] Top UL CPS [1600] Lastdate [03-13-26] First date [01-02-25]",
           " Lock rate [ 38400] Top DL CPS [1700] Lasttime [21:15] Birthdate  [07-04-70]"),
    "F5": (" Alt: [C]hat    Send [G]arbage    [H]ang Up    [Q]uit Door    Clean [S]creen",
           "      [T]ype File    [Z]end File  [J]ump 2 Dos [L]ockout"),
    "F6": (" Shift: [\x18] Inc Time 1 Min    [\x1A] Inc Time 5 Min    To Inc Acx 5 [Page Up]",
           "        [\x19] Dec Time 1 Min    [\x1B] Dec Time 5 Min    To Dec Acx 5 [Page Down]"),
    "F7": (" Shift: [Insert] Toggle Vip  User    [Home] Will Send Bell To Wpke User Up ;)",
           "        [Delete] Toggle Kill User    [End]  Toggle 25/43/50 Screen Lines Mode"),
    "F8": (" [F1]..[F4] Information  [F5] Help: Alt Keys  [F6] Help: Arrow/PgUp/PgDn Keys",
           " [F7] Help: Ins/Home/Del/End Keys  [F9] About Door  [F10] Removes The Bar"),
}


def plain(data):
    """What the caller was sent, without its colour sequences."""
    return re.sub(rb"\x1b\[[0-9;]*m", b"", bytes(data))


def coloured(sysop):
    """The sysop's pane as a pyte screen, so each cell's colours can be read."""
    screen = pyte.Screen(80, 25)
    rows = sysop.tmux("capture-pane", "-p", "-e", "-N").split("\n")[:25]
    pyte.Stream(screen).feed("\r\n".join(rows))
    return screen


class SysopKeys(BbsTest):
    def start(self, program=DOOR, local=False, config=(), **fields):
        """`program` on the sysop's terminal for a call whose caller is on a socket that the
        BBS (the shell around the door) hands over as fd 3 and keeps; `fields` and `config`
        set the caller's record and the host configuration. The sysop and the caller (None in
        local mode)."""
        if shutil.which("tmux") is None or shutil.which("bash") is None:
            self.skipTest("tmux and bash are needed")
        fields = {"minutes": 45, **CALLER, **fields}
        self.drop_files(local=local, portType=0, screenLines=25, **fields)
        if config:
            self.drop("set", "EXPRESS.CF0", *config)
        if os.path.exists(self.path("rc")):
            os.remove(self.path("rc"))
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(20)
        dial = "" if local else "exec 3<>/dev/tcp/127.0.0.1/%d; " % listener.getsockname()[1]
        sysop = SysopTerminal(self, "keys")
        sysop.rc = self.path("rc")
        command = "%s%s; %s" % (dial, shlex.quote(program), AFTER_PROGRAM)
        # No line in local mode: a descriptor 3 the door does not have would be whatever it
        # opens first.
        line = [] if local else ["DELKOR_COM1=fd:3"]
        sysop.start("bash -c %s" % shlex.quote(command), cwd=self.bbs,
                    env=["DELKOR_CONSOLE=tty", "TERM=xterm", "DELKOR_CLOCK=" + CLOCK, *line])
        caller = None
        if not local:
            connection, _ = listener.accept()
            connection.setblocking(False)
            caller = Caller(connection.detach())
            self.addCleanup(caller.hang_up)
        return sysop, caller

    def at_first_field(self, sysop):
        sysop.wait_until("the form", lambda: sysop.cursor() == FIRST_FIELD)

    def bar(self, sysop):
        return tuple(sysop.screen()[1:3])

    def wait_bar(self, sysop, rows, whole=True):
        """Waits until the bar shows `rows` (with whole=False: rows that begin with them)."""
        want = tuple(on_terminal(row).rstrip() for row in rows)

        def shown():
            have = self.bar(sysop)
            if whole:
                return have == want
            return all(h.startswith(w) for h, w in zip(have, want))

        sysop.wait_until("the bar %r" % (want,), shown)

    def hang_up(self, sysop):
        """Ends the call with Alt-H, so the door is gone before the BBS directory is."""
        sysop.keys("M-h")
        self.assertEqual(sysop.exit_code(), 0)

    def written_back(self, field):
        return int(self.drop("show", "PCEDOOR.DA0").split('"%s": ' % field)[1].split(",")[0])

    def test_the_pages_show_the_callers_values_and_marks(self):
        sysop, caller = self.start()
        self.at_first_field(sysop)
        for key, rows in PAGES.items():
            with self.subTest(key=key):
                sysop.keys(key)
                self.wait_bar(sysop, rows)
        sysop.keys("F1")
        self.wait_bar(sysop, PAGES["F1"])
        screen = coloured(sysop)
        vip, chat = screen.buffer[0][77], screen.buffer[1][77]
        self.assertEqual((vip.data, vip.fg, vip.bold, vip.bg), (DIAMOND, "green", True, "white"))
        self.assertEqual((chat.data, chat.fg, chat.bold), (DIAMOND, "red", True))
        self.assertEqual((screen.buffer[0][7].fg, screen.buffer[0][6].fg), ("red", "black"))
        # Page 9 is the door's title; F10 removes the bar, Alt-T brings the page last shown.
        sysop.keys("F9")
        sysop.wait_until("page 9", lambda: "MORVANE" in self.bar(sysop)[0])
        sysop.keys("F2")
        self.wait_bar(sysop, PAGES["F2"])
        sysop.keys("F10")
        self.wait_bar(sysop, ("", ""))
        self.at_first_field(sysop)
        sysop.keys("M-t")
        sysop.wait_text("Enter path + filename to display or Esc to quit")
        sysop.press(["Escape"])
        self.wait_bar(sysop, PAGES["F2"])
        self.assertNotIn(b"Enter path", caller.received)  # the bar is the sysop's alone
        self.assertNotIn(b"Knows the sysop", caller.received)
        self.hang_up(sysop)

    def test_shift_keys_change_time_and_level_within_their_limits(self):
        sysop, caller = self.start(minutes=998, securityLevel=253)
        self.at_first_field(sysop)
        sysop.keys("F2")
        self.wait_bar(sysop, (" LvL [253]", " Min [998]"), whole=False)
        # Shift held: the figures follow while page 2 is shown, and stop at their limits.
        sysop.press(["S-Up", "S-Up", "S-PPage"])
        self.wait_bar(sysop, (" LvL [255]", " Min [999]"), whole=False)
        # Page 1 shown: the level changes but is not drawn until page 2 comes back.
        sysop.keys("F1")
        self.wait_bar(sysop, PAGES["F1"])
        sysop.press(["S-NPage", "S-NPage", "S-Left"])
        sysop.keys("F2")
        self.wait_bar(sysop, (" LvL [245]", " Min [994]"), whole=False)
        # Without Shift the keys reach the line editor: it overwrites after Left.
        sysop.literal("ab")
        sysop.press(["Left"])
        sysop.literal("X")
        caller.wait_until("the edit", lambda: caller.rows()[12][9:11] == "aX")
        sysop.keys("M-h")
        self.assertEqual(sysop.exit_code(), 0)
        self.assertEqual(self.minutes_left(), 994)
        self.assertEqual(self.written_back("securityLevel"), 245)

    def test_the_tall_screen_clears_and_keeps_the_bar(self):
        sysop, caller = self.start()
        self.at_first_field(sysop)
        sysop.keys("F5")
        self.wait_bar(sysop, PAGES["F5"])
        for _ in range(2):  # 50 rows, shown through the terminal's 25, then 25 again
            sysop.press(["S-End"])
            sysop.wait_until("the cleared screen", lambda: not any(
                "hANDLE" in row for row in sysop.screen()))
            self.wait_bar(sysop, PAGES["F5"])
            sysop.wait_until("the cursor below the bar", lambda: sysop.cursor() == (1, 3))
            sysop.literal("x")  # a key reaches the field's editor in the new window
            caller.wait_until("the key", lambda: b"x" in caller.received)
            caller.received.clear()
        self.assertNotIn("\n".join(PAGES["F5"]), "\n".join(caller.rows()))
        self.hang_up(sysop)

    def test_chat_carries_both_sides_in_their_colours_until_either_presses_esc(self):
        self.write("CHATSTART", "[chat]\r\n")
        self.write("CHATEND", "[over]\r\n")
        sysop, caller = self.start(config=["sysopChatColour=\x1b[0;1;33m",
                                           "callerChatColour=\x1b[0;1;36m"])
        self.at_first_field(sysop)
        for ender in ("caller", "sysop"):
            with self.subTest(ender=ender):
                before = len(caller.received)
                sysop.keys("M-c")
                caller.wait_until("the chat", lambda: b"[chat]" in caller.received[before:])
                sysop.literal("hi")
                caller.wait_until("the sysop's words",
                                  lambda: b"hi" in plain(caller.received[before:]))
                caller.press(["y", "o", "u", "BSpace", "Enter"])
                # The chat's start ends with a CR; the Enter is a new line, then itself.
                caller.wait_until("the caller's words",
                                  lambda: caller.received.count(b"\r", before) >= 3)
                x, y = caller.cursor()
                typed = caller.rows()[y - 1]
                self.assertEqual(typed[:5], "hiyo ")  # the chat writes over the form
                line = caller.screen.buffer[y - 2]
                for column, (fg, what) in enumerate([("brown", "h"), ("brown", "i"),
                                                     ("cyan", "y"), ("cyan", "o")]):
                    cell = line[column]
                    self.assertEqual((cell.data, cell.fg, cell.bold), (what, fg, True))
                sysop.wait_text("hiyo")
                if ender == "caller":
                    caller.press(["Escape"])
                else:
                    sysop.press(["Escape"])
                caller.wait_until("the chat's end", lambda: b"[over]" in caller.received[before:])
                sysop.wait_text("[over]")
        self.hang_up(sysop)

    def test_the_example_bbs_opens_and_closes_a_chat_with_its_banners(self):
        # Its CHATSTART.ANS and CHATEND.ANS: the apply door always speaks ANSI.
        sysop, caller = self.start()
        self.at_first_field(sysop)
        sysop.keys("M-c")
        start = self.read("CHATSTART.ANS")
        caller.wait_until("the opening banner", lambda: start in caller.received)
        sysop.wait_text("THE SYSOP BREAKS IN")
        sysop.press(["Escape"])
        end = self.read("CHATEND.ANS")
        caller.wait_until("the closing banner", lambda: end in caller.received)
        self.hang_up(sysop)

    def test_thrown_out_the_caller_stays_on_the_line_for_the_bbs(self):
        sysop, caller = self.start()
        self.at_first_field(sysop)
        sysop.keys("M-q")
        caller.wait_text("Poff!")
        self.assertEqual(sysop.exit_code(), 1)
        rows = caller.rows()
        self.assertEqual(rows[2:4], ["The Sysop is throwing you out of the door!",
                                     "Standby as control returns to TEST BBS"])
        self.assertEqual(rows[4], "5 4 3 2 1 Poff!")
        for _ in range(10):  # the door has ended; the line is still up
            self.assertTrue(caller.pump(0.05), "the door hung the caller up")

    def test_hang_up_and_lock_out_drop_the_line(self):
        self.write("LOCKOUT", "You are locked out.\r\n")
        for key in ("M-h", "M-l"):
            with self.subTest(key=key):
                sysop, caller = self.start()
                self.at_first_field(sysop)
                sysop.keys(key)
                caller.wait_closed()
                self.assertEqual(sysop.exit_code(), 0)
                locked = b"You are locked out." in caller.received
                self.assertEqual(locked, key == "M-l")
                self.assertEqual(self.written_back("securityLevel"), 0 if locked else 110)

    def test_lock_out_in_local_mode_writes_level_0_back(self):
        sysop, _ = self.start(local=True)
        self.at_first_field(sysop)
        sysop.keys("M-l")
        self.assertEqual(sysop.exit_code(), 0)
        self.assertEqual(self.written_back("securityLevel"), 0)

    def test_with_the_sysop_keys_off_every_key_reaches_the_door(self):
        sysop, caller = self.start(KEYS_OFF_DOOR)
        caller.wait_text("Keys off.")
        sysop.press(["F10", "M-h", "S-PPage"])
        caller.wait_text("[C4][A3][C9]")
        self.assertEqual(sysop.exit_code(), 0)


if __name__ == "__main__":
    unittest.main()

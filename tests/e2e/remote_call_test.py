#!/usr/bin/python3
"""morvane serving a remote caller on a real line: the caller is a terminal emulator (pyte)
on a telnet socket, a socket handed to the door, stdin/stdout (a socket, or a pty the BBS made
with forkpty) or a pty the door made; the sysop watches on a real terminal (tmux). The form,
the report, the drop files written back, the exit codes; a caller who hangs up, a hangup
signal from the BBS, the port-open failures; the DEMO screen's file resolution and paging."""

import os
import shutil
import signal
import subprocess
import unittest

from apply_local_test import FIELDS, FORM_ROWS, report_bytes
from bbs_files import BbsTest
from caller import KEYS, Caller, free_port, wait_exit
from sysop_terminal import BIN, DOOR, SysopTerminal, cp437, dumped_env, dumped_screen

SHOW_FILE_DOOR = os.path.join(BIN, "show_file_door")
CLOCK = "2026-03-14T21:30:00"
STATUS_ROWS = 2  # the sysop's status bar above the caller's screen
NO_CARRIER = "No carrier..., Exiting with error level 99."
CLOSING = "ZOT bRiNGS yOU tHiS eXCELLENT aPPLY dOOR!!.."
LONG_AGO = 946684800  # 2000-01-01: the drop files' time before the door runs

# What the caller types and the answer it must give: cursor keys and backspace edit in place
# (the line editor overwrites).
TYPED = [
    (list("Nigth") + ["BSpace", "BSpace"] + list("ht0wl"), "Night0wl"),
    (list("Jon Smitx") + ["Left", "h"], "Jon Smith"),
    (list("12 Main St") + ["Home", "3", "End", "."], "32 Main St."),
    (list("12345"), "1235"),  # a full field: the last character replaced
    (list("555-0100"), "555-0100"),
    (list("membership"), "membership"),
    (list("fun") + ["Home", "Right", "Right", "Right"] + list("!"), "fun!"),
    (list("Sysop of Foo BBS"), "Sysop of Foo BBS"),
    (list("12"), "12"),
    (list("9") + ["BSpace"] + list("42"), "42"),
    (list("Acid Rain") + ["Home", "End"] + list(", Blue Moon"), "Acid Rain, Blue Moon"),
    (list("The Hacker Group"), "The Hacker Group"),
    (list("dead"), "dead"),
    (list("Food"), "Food"),
    (list("Relaz") + ["Left", "x"], "Relax"),
    (list("Razor 1911"), "Razor 1911"),
    (list("Zone Of Terror"), "Zone Of Terror"),
]

# The same edits with the keys as today's terminals spell them, and their Delete key: the line
# rewrites them into the spellings above, so the answers come out the same.
TODAYS_KEYS = dict(KEYS, BSpace=b"\x7f", Delete=b"\x1b[3~")
SPELLINGS = {
    "xterm": dict(TODAYS_KEYS, Home=b"\x1b[H", End=b"\x1b[F"),
    "xterm, application cursor keys": dict(
        TODAYS_KEYS, Up=b"\x1bOA", Down=b"\x1bOB", Right=b"\x1bOC", Left=b"\x1bOD",
        Home=b"\x1bOH", End=b"\x1bOF"),
    "PuTTY, Linux console": dict(TODAYS_KEYS, Home=b"\x1b[1~", End=b"\x1b[4~"),
    "rxvt": dict(TODAYS_KEYS, Home=b"\x1b[7~", End=b"\x1b[8~"),
}
TYPED_WITH_DELETE = TYPED[:14] + [(list("Relaxx") + ["Left", "Delete"], "Relax")] + TYPED[15:]


class RemoteBbs(BbsTest):
    """A temporary BBS directory with the drop files of a remote call on COM1, node 0."""

    def setUp(self):
        super().setUp()
        self.drop_files()

    def drop_files(self, **settings):
        """A remote call's drop files (a 25-line screen, port type 0 unless `settings` says
        otherwise), dated long ago so that their writing back shows."""
        super().drop_files(**{"local": False, "portType": 0, "screenLines": 25, **settings})
        for name in ("PCEDOOR.DA0", "EXPRESS.CF0"):
            os.utime(self.path(name), (LONG_AGO, LONG_AGO))

    def assert_drop_files_written_back(self):
        for name in ("PCEDOOR.DA0", "EXPRESS.CF0"):
            self.assertGreater(os.stat(self.path(name)).st_mtime, LONG_AGO, name)
        self.assertEqual(self.minutes_left(), 30)

    def env(self, **wiring):
        return dumped_env(self.bbs, DELKOR_CLOCK=CLOCK, **wiring)

    def local_screen(self):
        return "\n".join(dumped_screen(self.bbs))

    def local_words(self):
        """The local screen's text as words: a message that started where the door's output
        stopped, in the middle of a row, may run on into the next."""
        return " ".join(self.local_screen().split())

    def start(self, kind, program=DOOR, args=(), hung_up=False):
        """The door with COM1 wired as `kind`, no console; the caller and the door's process
        (or pid, for forkpty). On "fd" the caller may have hung up before the door starts."""
        argv = [program, *args]
        if kind == "fd":
            caller, theirs = Caller.socket_pair()
            if hung_up:
                caller.hang_up()
            door = subprocess.Popen(argv, cwd=self.bbs, pass_fds=[theirs.fileno()],
                                    env=self.env(DELKOR_COM1="fd:%d" % theirs.fileno()),
                                    stdin=subprocess.DEVNULL)
            theirs.close()
        elif kind == "stdio-socket":
            caller, theirs = Caller.socket_pair()
            door = subprocess.Popen(argv, cwd=self.bbs, env=self.env(DELKOR_COM1="stdio"),
                                    stdin=theirs, stdout=theirs)
            theirs.close()
        elif kind == "stdio-forkpty":
            caller, door = Caller.fork_door(argv, self.bbs, self.env(DELKOR_COM1="stdio"))
        elif kind == "pty":
            link = self.path("ttyDOOR")
            door = subprocess.Popen(argv, cwd=self.bbs, env=self.env(DELKOR_COM1="pty:" + link),
                                    stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            caller = Caller.open_pty(link)
        elif kind == "telnet":
            port = free_port()
            door = subprocess.Popen(argv, cwd=self.bbs, stdin=subprocess.DEVNULL,
                                    env=self.env(DELKOR_COM1="listen:127.0.0.1:%d,telnet" % port))
            caller = Caller.connect(port)
        else:
            raise ValueError(kind)
        self.addCleanup(self.stop, door)
        self.addCleanup(caller.hang_up)
        return caller, door

    @staticmethod
    def stop(door):
        try:
            if isinstance(door, subprocess.Popen):
                if door.poll() is None:
                    door.kill()
                    door.wait()
            else:
                os.kill(door, signal.SIGKILL)
                os.waitpid(door, 0)
        except (ProcessLookupError, ChildProcessError):
            pass

    @staticmethod
    def wait_form(caller):
        caller.wait_until("the form", lambda: caller.rows()[21].startswith("RLX:")
                          and caller.cursor() == FIELDS[0][:2])

    def fill_form(self, caller, typed, spelling=KEYS):
        self.wait_form(caller)
        for (column, row, _), (keys, _) in zip(FIELDS, typed):
            caller.wait_cursor(column, row)
            caller.press(keys + ["Enter"], spelling)


class TheFormOverTheLine(RemoteBbs):
    def test_a_telnet_caller_fills_in_the_form_while_the_sysop_watches(self):
        if shutil.which("tmux") is None:
            self.skipTest("tmux is not installed")
        port = free_port()
        sysop = SysopTerminal(self, "remote")
        sysop.run(self.bbs, "env", ["DELKOR_COM1=listen:127.0.0.1:%d,telnet" % port, DOOR],
                  clock=CLOCK)
        caller = Caller.connect(port)
        self.addCleanup(caller.hang_up)
        self.wait_form(caller)
        rows = caller.rows()
        self.assertEqual(rows[10], "        the apply for KELDORAN")
        for row, text in FORM_ROWS.items():
            self.assertEqual(rows[row], cp437(text).rstrip(), "caller's row %d" % row)
        sysop.wait_until("the form on the sysop's screen",
                         lambda: sysop.cursor() == (FIELDS[0][0], FIELDS[0][1] + STATUS_ROWS))
        local = sysop.screen()
        for row in FORM_ROWS:
            self.assertEqual(local[row + STATUS_ROWS], rows[row], "sysop's row %d" % row)

        self.fill_form(caller, TYPED)
        caller.wait_text(CLOSING)
        caller.wait_closed()
        self.assertEqual(sysop.exit_code(), 0)
        self.assertEqual(self.read("APPLY.TXT"), report_bytes("KELDORAN", [answer for _, answer in TYPED]))
        self.assertIn(CLOSING, "\n".join(sysop.screen()))
        self.assert_drop_files_written_back()

    def test_every_kind_of_line_carries_the_whole_call(self):
        for kind in ("fd", "stdio-socket", "stdio-forkpty", "pty"):
            with self.subTest(kind=kind):
                self.drop_files()
                caller, door = self.start(kind)
                self.fill_form(caller, [(list("x"), "x")] * len(FIELDS))
                caller.wait_text(CLOSING)
                self.assertEqual(wait_exit(door), 0)
                self.assertEqual(self.read("APPLY.TXT"), report_bytes("KELDORAN", ["x"] * len(FIELDS)))
                self.assertIn(CLOSING, self.local_screen())
                self.assert_drop_files_written_back()


    def test_todays_terminals_keys_edit_the_form_as_a_bbs_terminals_do(self):
        answers = [answer for _, answer in TYPED]
        for terminal, spelling in SPELLINGS.items():
            with self.subTest(terminal=terminal):
                self.drop_files()
                caller, door = self.start("telnet")
                self.fill_form(caller, TYPED_WITH_DELETE, spelling)
                caller.wait_text(CLOSING)
                self.assertEqual(wait_exit(door), 0)
                self.assertEqual(self.read("APPLY.TXT"), report_bytes("KELDORAN", answers))


class TheCallEnds(RemoteBbs):
    def test_a_caller_who_hangs_up_ends_the_door_with_99(self):
        # At a field, and in the middle of the door's output.
        for moment in ("third field", "title"):
            with self.subTest(moment=moment):
                self.drop_files()
                caller, door = self.start("fd")
                if moment == "title":
                    caller.wait_until("the first output", lambda: len(caller.received) > 0)
                else:
                    self.fill_form(caller, [(list("ab"), "ab")] * 2)
                    caller.wait_cursor(*FIELDS[2][:2])
                caller.hang_up()
                self.assertEqual(wait_exit(door), 99)
                self.assertIn(NO_CARRIER, self.local_words())
                self.assert_drop_files_written_back()

    def test_a_hangup_signal_from_the_bbs_is_a_lost_carrier(self):
        # At a field, and while a long file is being sent to a caller who reads nothing.
        self.write("LONG.ASC", b"".join(b"%06d of a long file\r\n" % n for n in range(40000)))
        for program, args in ((DOOR, []), (SHOW_FILE_DOOR, ["LONG"])):
            with self.subTest(program=os.path.basename(program)):
                self.drop_files(screenLines=0)
                caller, pid = self.start("stdio-forkpty", program, args)
                if program == DOOR:
                    self.wait_form(caller)
                else:
                    caller.wait_until("the display", lambda: len(caller.received) > 1000)
                os.kill(pid, signal.SIGHUP)
                self.assertEqual(wait_exit(pid), 99)
                self.assertIn(NO_CARRIER, self.local_words())
                self.assert_drop_files_written_back()

    def test_port_open_failures(self):
        # Nothing wired at COM1 (202) is covered with the kit's start-up errors.
        cases = [("FOSSIL asked for, none resident", 3, True, "Failed to open port...", 134),
                 ("no carrier at open", 0, False, "No carrier...", 99)]
        for what, port_type, connected, message, code in cases:
            with self.subTest(what):
                self.drop_files(portType=port_type)
                caller, door = self.start("fd", hung_up=not connected)
                self.assertEqual(wait_exit(door), code)
                screen = self.local_screen().split("\n")
                at = screen.index(message)
                self.assertEqual(screen[at + 1], "Error code: %d" % code)
                self.assertNotIn("the apply for", caller.rows() and "\n".join(caller.rows()))
                self.assert_drop_files_written_back()


class FileDisplay(RemoteBbs):
    def test_the_demo_screen_is_picked_by_name_and_the_callers_ansi_setting(self):
        all_files = ("DEMO", "DEMO.ANS", "DEMO.ASC")
        cases = [(("DEMO.ANS", "DEMO.ASC"), True, "DEMO.ANS"),
                 (("DEMO.ANS", "DEMO.ASC"), False, "DEMO.ASC"),
                 (("DEMO", "DEMO.ANS", "DEMO.ASC"), True, "DEMO"),
                 (("DEMO.ANS",), False, None)]
        for present, ansi, shown in cases:
            with self.subTest(present=present, ansi=ansi):
                for name in all_files:
                    if os.path.exists(self.path(name)):
                        os.remove(self.path(name))
                for name in present:
                    self.write(name, "\x1b[1;33mfile %s\r\n" % name)
                self.drop_files(ansi=ansi)
                caller, door = self.start("fd")
                self.wait_form(caller)
                got = [name for name in all_files
                       if ("file %s\r\n" % name).encode() in caller.received]
                self.assertEqual(got, [shown] if shown else [])
                if shown:  # the file's own sequences reach the caller unchanged
                    self.assertIn(("\x1b[1;33mfile %s" % shown).encode(), caller.received)

    def test_paging_stops_at_more_and_ends_on_n(self):
        self.write("LONG.ASC", "".join("line %02d\r\n" % n for n in range(1, 21)))
        self.drop_files(screenLines=5)  # a prompt after every 4 lines
        caller, door = self.start("fd", SHOW_FILE_DOOR, ["LONG"])
        caller.wait_text("More [Y/n] >")
        self.assertEqual(caller.rows()[1:6], ["line 01", "line 02", "line 03", "line 04",
                                              "More [Y/n] >"])
        caller.press([" "])
        caller.wait_until("the second page", lambda: "line 08" in caller.rows()[8])
        caller.wait_text("More [Y/n] >")
        # The next line was written over the prompt from where it began; its tail stays.
        self.assertEqual(caller.rows()[5], "line 05/n] >")
        caller.press(["n"])
        caller.wait_text("[shown]")
        self.assertNotIn(b"line 09", caller.received)
        caller.press(["q"])
        self.assertEqual(wait_exit(door), 0)


if __name__ == "__main__":
    unittest.main()

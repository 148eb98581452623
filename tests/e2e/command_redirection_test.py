#!/usr/bin/python3
"""command.com's redirections: <, > and >> to files by DOS or host path, the devices NUL, PRN
and CON, and the caller's lines the door hands over in DELKOR_LINES; and the exit code it ends
with."""

import os
import shutil
import socket
import subprocess
import tempfile
import unittest

from sysop_terminal import BIN

COMMAND = os.path.join(BIN, "command.com")

# (command line, files there before, output expected, exit code, files expected after)
CASES = [
    # As under DOS, the blank before an operator stays in ECHO's text.
    ("echo hello >OUT.TXT", {}, b"", 0, {"OUT.TXT": b"hello \r\n"}),
    ("echo hello>OUT.TXT", {}, b"", 0, {"OUT.TXT": b"hello\r\n"}),
    ("echo more >> OLD.TXT", {"OLD.TXT": b"old\r\n"}, b"", 0, {"OLD.TXT": b"old\r\nmore \r\n"}),
    ("echo new >OLD.TXT", {"OLD.TXT": b"old, and longer\r\n"}, b"", 0, {"OLD.TXT": b"new \r\n"}),
    # A DOS path on a drive of DELKOR_DRIVES (D is the test's directory), and the later
    # redirection of a handle winning.
    (r"tr a-z A-Z <D:\IN.TXT >FIRST.TXT >D:\SUB\UP.TXT", {"IN.TXT": b"abc\n", "SUB/": b""},
     b"", 0, {"SUB/UP.TXT": b"ABC\n", "FIRST.TXT": b""}),
    ("tr a-z A-Z <IN.TXT", {"IN.TXT": b"host path\n"}, b"HOST PATH\n", 0, {}),
    ("echo gone >NUL", {}, b"", 0, {}),
    ("echo gone >PRN", {}, b"", 0, {}),
    ("echo gone >c:\\dev\\nul.txt", {}, b"", 0, {}),  # a device wherever it is written
    ("echo here >CON", {}, b"here \r\n", 0, {}),  # with no terminal, the console is stdout
    ("cat <MISSING.TXT", {}, b"File not found\r\n", 1, {}),
    ("echo x >NODIR\\OUT.TXT", {}, b"File creation error\r\n", 1, {}),
    ("echo x >COM3", {}, b"File creation error\r\n", 1, {}),  # no line handed over for COM3
    ("echo x >", {}, b"Syntax error\r\n", 1, {}),
    # A program's own exit code, and a program that is nowhere.
    ("FALSE", {}, b"", 1, {}),
    ("nosuchprogram >OUT.TXT", {}, b"", 1, {"OUT.TXT": b"Bad command or file name\r\n"}),
]


class CommandRedirectionTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="command_redirection_")
        self.addCleanup(shutil.rmtree, self.dir)

    def run_command(self, line, pass_fds=(), **env):
        return subprocess.run(
            [COMMAND, "/C"] + line.split(), cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True,
            pass_fds=pass_fds, timeout=30, start_new_session=True,  # no terminal
            env=dict(os.environ, DELKOR_DRIVES="C=/,D=" + self.dir, **env))

    def test_redirections_to_files_and_devices(self):
        for line, before, output, code, after in CASES:
            with self.subTest(line=line):
                shutil.rmtree(self.dir)
                os.mkdir(self.dir)
                for name, data in before.items():
                    path = os.path.join(self.dir, name)
                    if name.endswith("/"):
                        os.mkdir(path)
                    else:
                        with open(path, "wb") as f:
                            f.write(data)
                done = self.run_command(line)
                self.assertEqual((done.stdout, done.returncode), (output, code))
                for name, data in after.items():
                    with open(os.path.join(self.dir, name), "rb") as f:
                        self.assertEqual(f.read(), data, name)
                there = {n.split("/")[0] for n in before}
                made = set(os.listdir(self.dir)) - there
                self.assertEqual(made, {n.split("/")[0] for n in after} - there, "made")

    def test_through_the_loader_the_tail_is_split_by_the_interpreter(self):
        # The loader hands the tail over unsplit: an operator in quotes is text, as under DOS.
        out = os.path.join(self.dir, "OUT.TXT")
        open(out, "wb").close()
        dos = lambda path: "C:" + path.replace("/", "\\")
        done = subprocess.run(
            [os.path.join(BIN, "dos_exec"), ">" + dos(out), dos(COMMAND), "/C", "echo", '"a>b"  x'],
            cwd=self.dir, stdin=subprocess.DEVNULL, capture_output=True, timeout=30,
            env=dict(os.environ, DELKOR_CONSOLE="none"))
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b'"a>b"  x\r\n')
        self.assertEqual(os.listdir(self.dir), ["OUT.TXT"])

    def test_a_tail_inherited_from_further_up_is_not_taken(self):
        done = self.run_command("echo fresh", DELKOR_TAIL='/C echo "stale>b"')
        self.assertEqual((done.stdout, os.listdir(self.dir)), (b"fresh\r\n", []))

    def test_the_lines_handed_over_are_reached_by_name(self):
        # COM2 in, AUX (COM1) out: the ends a door hands its child.
        com1, com1_child = socket.socketpair()
        com2, com2_child = socket.socketpair()
        for s in (com1, com2, com1_child, com2_child):
            self.addCleanup(s.close)
        com2.sendall(b"from the caller\n")
        com2.shutdown(socket.SHUT_WR)
        lines = "COM1:%d,COM2:%d" % (com1_child.fileno(), com2_child.fileno())
        done = self.run_command("tr a-z A-Z <COM2 >AUX", (com1_child.fileno(), com2_child.fileno()),
                                DELKOR_LINES=lines)
        self.assertEqual((done.stdout, done.returncode), (b"", 0))
        com1_child.close()
        com1.settimeout(10)
        self.assertEqual(com1.recv(100), b"FROM THE CALLER\n")


if __name__ == "__main__":
    unittest.main()

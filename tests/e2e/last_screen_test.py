#!/usr/bin/python3
"""A door whose last act is to send a long screen, on every kind of line: the caller reads all
the time and must get every byte of it before the line closes, also when the door ends the
moment the screen has been handed to its output (a closing picture, a score list), and the
kit's closing words after it when the kit ends the call at the time limit."""

import errno
import os
import pty
import select
import socket
import subprocess
import tempfile
import time
import tty
import unittest

from caller import Caller, free_port, wait_exit
from remote_call_test import RemoteBbs
from sysop_terminal import BIN

DOOR = os.path.join(BIN, "last_screen_door")
# Screens of more than the door's ring, the UART and the line hold, read by a caller who takes
# what comes as it comes; the shortest, which ends the door just as the line fills, in several
# calls (its tail was lost in a third to half of them).
CALLS = ((9_000, 3), (40_000, 1), (200_000, 1))
# The time limit's closing words, which come 2 s after the start: the call has a minute left.
TIME_UP = b"Your time limit has expired, please call back tomorrow."
TWO_SECONDS_TO_THE_MINUTE = "2026-03-14T21:30:58"


def picture(size):
    """Numbered lines of plain text (no colour or macro codes), then the last line."""
    lines = [b"%06d the last screen of a door, shown as it ends\r\n" % n
             for n in range(size // 50)]
    return b"".join(lines) + b"--- the very last line ---\r\n"


def read_screen(caller, screen, timeout=30):
    """What the caller receives until the whole screen is there or the line closes (on a pty,
    until the door has gone)."""
    deadline = time.monotonic() + timeout
    while screen not in caller.received and time.monotonic() < deadline:
        ready, _, _ = select.select([caller.fd], [], [], 0.1)
        if not ready:
            continue
        try:
            data = os.read(caller.fd, 65536)
        except BlockingIOError:
            continue
        except OSError as error:  # a pty whose other side has gone
            if error.errno != errno.EIO:
                raise
            data = b""
        if not data:
            break
        caller.received += caller.telnet.incoming(data) if caller.telnet else data
    return bytes(caller.received)


class LastScreen(RemoteBbs):
    argv = [DOOR, "LAST.ASC"]
    clock = None

    def env(self, **wiring):
        env = super().env(**wiring)
        if self.clock:
            env["DELKOR_CLOCK"] = self.clock
        return env

    def door(self, com1, fossil=False, **popen):
        env = self.env(DELKOR_COM1=com1, **({"DELKOR_FOSSIL": "1"} if fossil else {}))
        door = subprocess.Popen(self.argv, cwd=self.bbs, env=env, **popen)
        self.addCleanup(self.stop, door)
        return door

    def handed_over(self, family=socket.AF_UNIX, fossil=False):
        if family == socket.AF_UNIX:
            caller, theirs = Caller.socket_pair()
        else:
            with socket.create_server(("127.0.0.1", 0)) as server:
                mine = socket.create_connection(server.getsockname())
                theirs, _ = server.accept()
            mine.setblocking(False)
            caller = Caller(mine.detach())
        door = self.door("fd:%d" % theirs.fileno(), fossil, pass_fds=[theirs.fileno()],
                         stdin=subprocess.DEVNULL)
        theirs.close()
        return caller, door

    def listening(self):
        port = free_port()
        door = self.door("listen:127.0.0.1:%d,telnet" % port, stdin=subprocess.DEVNULL)
        caller = Caller.connect(port)
        # The caller's answers to the door's negotiation may come after the door has gone.
        answer = caller.telnet.send

        def answer_while_there(data):
            try:
                answer(data)
            except (BrokenPipeError, ConnectionResetError):
                pass
        caller.telnet.send = answer_while_there
        return caller, door

    def calling_out(self, family=socket.AF_INET):
        """The door connects to the caller's side, which listens on a TCP port or on a Unix
        socket in a directory of its own."""
        with socket.socket(family, socket.SOCK_STREAM) as server:
            if family == socket.AF_UNIX:
                home = tempfile.TemporaryDirectory()
                self.addCleanup(home.cleanup)
                server.bind(os.path.join(home.name, "door.sock"))
                com1 = "unix:" + server.getsockname()
            else:
                server.bind(("127.0.0.1", 0))
                com1 = "tcp:127.0.0.1:%d" % server.getsockname()[1]
            server.listen(1)
            door = self.door(com1, stdin=subprocess.DEVNULL)
            server.settimeout(20)
            mine, _ = server.accept()
        mine.setblocking(False)
        return Caller(mine.detach()), door

    def on_stdio_socket(self):
        caller, theirs = Caller.socket_pair()
        door = self.door("stdio", stdin=theirs, stdout=theirs)
        theirs.close()
        return caller, door

    def on_stdio_pipes(self):
        keys_read, keys_write = os.pipe()
        screen_read, screen_write = os.pipe()
        door = self.door("stdio", stdin=keys_read, stdout=screen_write)
        os.close(keys_read)
        os.close(screen_write)
        self.addCleanup(os.close, keys_write)
        os.set_blocking(screen_read, False)
        return Caller(screen_read), door

    def on_forkpty(self):
        return Caller.fork_door(self.argv, self.bbs, self.env(DELKOR_COM1="stdio"))

    def on_its_own_pty(self):
        link = self.path("ttyDOOR")
        door = self.door("pty:" + link, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return Caller.open_pty(link), door

    def on_a_serial_device(self):
        # A pty's other side stands in for the serial device, its master for the modem; the
        # device stays there after the door, as a serial port does.
        master, device = pty.openpty()
        tty.setraw(device)
        door = self.door("tty:" + os.ttyname(device), stdin=subprocess.DEVNULL)
        self.addCleanup(os.close, device)
        os.set_blocking(master, False)
        return Caller(master), door

    def lines(self):
        """Each kind of line: how to start the door on it, and the caller."""
        return {
            "fd, a Unix socket": self.handed_over,
            "fd, TCP": lambda: self.handed_over(socket.AF_INET),
            "fd through the FOSSIL": lambda: self.handed_over(fossil=True),
            "listen:, telnet": self.listening,
            "tcp:": self.calling_out,
            "unix:": lambda: self.calling_out(socket.AF_UNIX),
            "stdio, a socket": self.on_stdio_socket,
            "stdio, pipes": self.on_stdio_pipes,
            "stdio, a pty the BBS made": self.on_forkpty,
            "pty": self.on_its_own_pty,
            "tty:": self.on_a_serial_device,
        }

    def call(self, kind, start, screen, minutes=30, last=None):
        """A call on the line `kind` with `screen` as LAST.ASC; the caller reads until the
        `last` text (the screen itself unless told) has come or the line closes. What the
        caller received and the exit code."""
        self.write("LAST.ASC", screen)
        self.drop_files(portType=3 if "FOSSIL" in kind else 0, minutesLeft=minutes)
        caller, door = start()
        self.addCleanup(caller.hang_up)
        received = read_screen(caller, last or screen)
        code = wait_exit(door)
        caller.hang_up()
        return received, code

    def assert_received(self, what, received):
        self.assertTrue(what in received, "%d bytes, ending %r" % (len(received), received[-60:]))

    def test_every_byte_of_the_last_screen_reaches_a_caller_who_reads(self):
        calls = [(size, round_) for size, rounds in CALLS for round_ in range(rounds)]
        for kind, start in self.lines().items():
            for size, round_ in calls:
                with self.subTest(line=kind, size=size, round=round_):
                    last = picture(size)
                    received, code = self.call(kind, start, last)
                    self.assertEqual(code, 0)
                    self.assert_received(last, received)

    def test_the_time_limits_words_after_a_long_screen_reach_the_caller(self):
        self.argv = [DOOR, "LAST.ASC", "key"]
        self.clock = TWO_SECONDS_TO_THE_MINUTE
        screen = picture(40_000)
        for kind, start in self.lines().items():
            with self.subTest(line=kind):
                received, code = self.call(kind, start, screen, minutes=1, last=TIME_UP)
                self.assertEqual(code, 0)
                self.assert_received(screen, received)
                self.assert_received(TIME_UP, received[received.find(screen) + len(screen):])


if __name__ == "__main__":
    unittest.main()

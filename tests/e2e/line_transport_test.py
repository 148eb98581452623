#!/usr/bin/python3
"""The line transports of a real program: a telnet caller on a listening port, stdin/stdout as
a socket, a pty opened by another process. The program echoes COM1 in capitals ("q" ends it
with "bye"; losing the carrier ends it with exit code 3)."""

import os
import socket
import subprocess
import tempfile
import time
import tty
import unittest

from caller import connect, free_port, wait_for
from sysop_terminal import BIN, no_console

PROGRAM = os.path.join(BIN, "line_echo")


def read_exactly(read, count, timeout=20):
    got = b""
    end = time.monotonic() + timeout
    while len(got) < count and time.monotonic() < end:
        chunk = read(count - len(got))
        if not chunk:
            break
        got += chunk
    return got


class LineTransportTest(unittest.TestCase):
    def test_telnet_caller_on_a_listening_port(self):
        port = free_port()
        door = subprocess.Popen(
            [PROGRAM], env=no_console(DELKOR_COM1="listen:127.0.0.1:%d,telnet" % port),
            stderr=subprocess.PIPE)
        caller = connect(port)
        caller.settimeout(20)
        with caller:
            # WILL BINARY, DO BINARY, WILL ECHO, WILL SUPPRESS-GO-AHEAD.
            self.assertEqual(read_exactly(caller.recv, 12), bytes.fromhex("fffb00fffd00fffb01fffb03"))
            caller.sendall(b"ab\xff\xff\r\n")
            self.assertEqual(read_exactly(caller.recv, 5), b"AB\xff\xff\r")
            caller.sendall(b"q")
            self.assertEqual(read_exactly(caller.recv, 3), b"bye")
            self.assertEqual(door.wait(timeout=10), 0)
            self.assertEqual(caller.recv(10), b"")  # the call is over
        door.stderr.close()

    def test_stdin_and_stdout_as_a_socket(self):
        ours, theirs = socket.socketpair()
        door = subprocess.Popen([PROGRAM], env=no_console(DELKOR_COM1="stdio"), stdin=theirs,
                                stdout=theirs, stderr=subprocess.PIPE)
        theirs.close()
        ours.settimeout(20)
        ours.sendall(b"hi\x00")
        self.assertEqual(read_exactly(ours.recv, 3), b"HI\x00")
        ours.close()  # the caller goes: no carrier
        self.assertEqual(door.wait(timeout=10), 3)
        door.stderr.close()

    def test_stdin_and_stdout_as_pipes(self):
        # The input ends at once; what the program writes after reading it still arrives.
        for sent, echoed, code in ((b"abq", b"ABbye", 0), (b"ab", b"AB", 3)):
            with self.subTest(sent=sent):
                run = subprocess.run([PROGRAM], env=no_console(DELKOR_COM1="stdio"), input=sent,
                                     capture_output=True, timeout=30)
                self.assertEqual(run.stdout, echoed)
                self.assertEqual(run.returncode, code, run.stderr)

    def test_pty_opened_by_another_process(self):
        with tempfile.TemporaryDirectory() as tmp:
            link = os.path.join(tmp, "com1")
            door = subprocess.Popen([PROGRAM], env=no_console(DELKOR_COM1="pty:" + link),
                                    stderr=subprocess.PIPE)
            wait_for("the pty's link", lambda: os.path.islink(link))
            fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
            tty.setraw(fd)
            os.write(fd, b"pty\xff")
            self.assertEqual(read_exactly(lambda n: os.read(fd, n), 4), b"PTY\xff")
            os.close(fd)
            self.assertEqual(door.wait(timeout=10), 3)
            door.stderr.close()
            self.assertFalse(os.path.lexists(link))

    def test_a_line_that_cannot_be_set_up_stops_the_start(self):
        run = subprocess.run([PROGRAM], env=no_console(DELKOR_COM2="tty:/nonexistent/ttyS1"),
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 1)
        self.assertRegex(run.stderr, r"^DELKOR_COM2: /nonexistent/ttyS1: .+\n$")


if __name__ == "__main__":
    unittest.main()

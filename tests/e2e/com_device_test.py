#!/usr/bin/python3
"""The caller's line as a DOS device: a child program run with its standard handles on COM1
talks to the caller through the door's telnet line. A file sent with sz arrives whole at the
caller's rz; a caller who hangs up ends the child. A child whose handles are not the line opens
it by name (the command interpreter's redirections), and reads its end when the call is over."""

import os
import select
import shutil
import subprocess
import tempfile
import time
import unittest

from caller import Telnet, connect, free_port
from sysop_terminal import BIN, no_console

PROGRAM = os.path.join(BIN, "dos_exec")


def dos_path(host_path):
    return "C:" + host_path.replace("/", "\\")


def bridge(sock, program, cwd, timeout=60):
    """Runs `program` on the caller's side, its standard input and output carried over the
    telnet socket; returns its exit code."""
    child = subprocess.Popen(program, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL)
    telnet = Telnet(sock.sendall)
    out = child.stdout.fileno()
    os.set_blocking(out, False)
    deadline = time.monotonic() + timeout
    open_fds = [sock, out]
    while child.poll() is None and time.monotonic() < deadline:
        ready, _, _ = select.select(open_fds, [], [], 0.1)
        if sock in ready:
            data = sock.recv(65536)
            if not data:
                open_fds.remove(sock)
                child.stdin.close()
            else:
                try:
                    child.stdin.write(telnet.incoming(data))
                    child.stdin.flush()
                except BrokenPipeError:
                    pass
        if out in ready:
            data = os.read(out, 65536)
            if not data:
                open_fds.remove(out)
            else:
                sock.sendall(Telnet.outgoing(data))
    if child.poll() is None:
        child.kill()
    return child.wait()


@unittest.skipUnless(shutil.which("sz") and shutil.which("rz"), "lrzsz is not installed")
class ComDeviceTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="com_device_")
        self.addCleanup(shutil.rmtree, self.dir)

    def start(self, *child, redirections=("<COM1", ">COM1")):
        port = free_port()
        door = subprocess.Popen(
            [PROGRAM, *redirections, *child],
            env=no_console(DELKOR_COM1="listen:127.0.0.1:%d,telnet" % port),
            stderr=subprocess.PIPE, text=True, cwd=self.dir)
        self.addCleanup(lambda: door.poll() is None and door.kill())
        return door, connect(port)

    @staticmethod
    def read_until(sock, text, timeout=20):
        got = b""
        deadline = time.monotonic() + timeout
        while text not in got and time.monotonic() < deadline:
            ready, _, _ = select.select([sock], [], [], 0.1)
            if ready:
                got += sock.recv(4096)
        return got

    def test_a_file_sent_with_sz_through_com1_arrives_whole(self):
        sent = os.path.join(self.dir, "SEND.BIN")
        # Every byte value, telnet's IAC and CR among them, and enough for many packets.
        payload = bytes(range(256)) * 512 + os.urandom(100_000)
        with open(sent, "wb") as f:
            f.write(payload)
        received = os.path.join(self.dir, "received")
        os.mkdir(received)
        door, sock = self.start(dos_path(shutil.which("sz")), "-q", "-b", "SEND.BIN")
        self.assertEqual(bridge(sock, ["rz", "-q", "-b", "-y"], received), 0)
        self.assertEqual(door.wait(30), 0)
        self.assertIn("ended 0000", door.stderr.read())
        with open(os.path.join(received, "SEND.BIN"), "rb") as f:
            self.assertEqual(f.read(), payload)

    def test_a_caller_who_hangs_up_ends_the_child(self):
        door, sock = self.start(dos_path(os.path.join(BIN, "dos_child")), "args", "cat")
        self.assertIn(b"[cat]", self.read_until(sock, b"[cat]"))  # the child is reading
        sock.sendall(b"hello\r\n")
        self.assertIn(b"hello", self.read_until(sock, b"hello"))
        sock.close()
        door.wait(30)
        self.assertIn("ended 0100", door.stderr.read())  # ended as by Ctrl-C: the hang-up

    def test_a_child_opens_the_line_by_name_and_reads_its_end_when_the_caller_hangs_up(self):
        # Standard handles the door's own: the interpreter's redirections reach the line.
        door, sock = self.start(dos_path(os.path.join(BIN, "COMMAND.COM")), "/C",
                                os.path.join(BIN, "dos_child"), "cat", "exit", "3", "<COM1",
                                ">COM1", redirections=())
        sock.sendall(b"hello\r\n")
        self.assertIn(b"hello", self.read_until(sock, b"hello"))
        sock.close()
        self.assertEqual(door.wait(30), 3)
        self.assertIn("ended 0003", door.stderr.read())  # read to the end and ended itself


if __name__ == "__main__":
    unittest.main()

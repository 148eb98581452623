"""The caller's side of an end-to-end test: a terminal emulator (pyte, 80 by 25) on the other
end of the door's line, reached over TCP with telnet, a socket handed to the door, a pty the
door made, or as the parent of a door started on a pty (as BBS software runs a door). What
the door sends is read as CP437; keys go out as a terminal sends them."""

import errno
import os
import pty
import select
import socket
import subprocess
import time

import pyte

# Keys as an ANSI terminal sends them.
KEYS = {
    "Up": b"\x1b[A", "Down": b"\x1b[B", "Right": b"\x1b[C", "Left": b"\x1b[D",
    "Home": b"\x1b[H", "End": b"\x1b[K", "Enter": b"\r", "BSpace": b"\x08", "Escape": b"\x1b",
}

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


class VtScreen(pyte.Screen):
    """A screen as an xterm-like terminal keeps it: clearing the screen leaves the cursor where
    it is. ESC [ s and ESC [ u save and restore the cursor. A terminal that `reports` answers
    a cursor-position request through `answer`."""

    def __init__(self, columns, lines, reports=False, answer=None):
        super().__init__(columns, lines)
        self.reports = reports
        self.answer = answer

    def save_cursor_csi(self, *params):
        self.save_cursor()

    def restore_cursor_csi(self, *params):
        self.restore_cursor()

    def write_process_input(self, data):
        if self.reports:
            self.answer(data.encode("ascii"))


class BbsScreen(VtScreen):
    """A screen as an ANSI BBS terminal keeps it: clearing the whole screen also puts the
    cursor home, as DOS's ANSI driver does."""

    def erase_in_display(self, how=0, *args, **kwargs):
        super().erase_in_display(how, *args, **kwargs)
        if how == 2:
            self.cursor_position()


class Utf8Stream(pyte.ByteStream):
    """A byte stream of UTF-8, as today's terminals read it."""

    csi = dict(pyte.ByteStream.csi, s="save_cursor_csi", u="restore_cursor_csi")


class Cp437Stream(Utf8Stream):
    """A byte stream of code page 437: every byte is one character."""

    def feed(self, data):
        pyte.Stream.feed(self, data.decode("cp437"))


class Telnet:
    """Just enough of the protocol for a caller: agrees to binary, echo and no go-ahead from
    the door, sends binary itself, and takes commands out of what arrives."""

    def __init__(self, send):
        self.send = send
        self.pending = b""

    def incoming(self, data):
        data = self.pending + data
        self.pending = b""
        out = bytearray()
        i = 0
        while i < len(data):
            b = data[i]
            if b != IAC:
                out.append(b)
                i += 1
                continue
            if i + 1 >= len(data):
                break
            cmd = data[i + 1]
            if cmd == IAC:
                out.append(IAC)
                i += 2
            elif cmd in (DO, DONT, WILL, WONT):
                if i + 2 >= len(data):
                    break
                self.answer(cmd, data[i + 2])
                i += 3
            elif cmd == SB:
                end = data.find(bytes([IAC, SE]), i)
                if end < 0:
                    break
                i = end + 2
            else:
                i += 2
        self.pending = data[i:]
        return bytes(out)

    def answer(self, cmd, option):
        if cmd == DO:
            self.send(bytes([IAC, WILL if option == BINARY else WONT, option]))
        elif cmd == WILL:
            self.send(bytes([IAC, DO if option in (BINARY, ECHO, SGA) else DONT, option]))

    @staticmethod
    def outgoing(data):
        return data.replace(b"\xff", b"\xff\xff")


class Caller:
    """A terminal on one end of a line. `read` and `write` move bytes; `close` hangs up."""

    def __init__(self, fd, telnet=False, on_close=None):
        self.fd = fd
        self.utf8 = False
        self.use_terminal()
        self.telnet = Telnet(self._write_raw) if telnet else None
        self.received = bytearray()
        self.closed = False
        self.on_close = on_close

    def use_terminal(self, utf8=False, vt=False, reports=False):
        """What the caller's terminal is, from now on: a CP437 BBS terminal unless it is told
        to read and type UTF-8 (`utf8`) or to keep the screen as xterm does (`vt`); whether
        it answers a cursor-position request."""
        self.utf8 = utf8
        self.screen = (VtScreen if vt else BbsScreen)(80, 25, reports, self.send)
        self.stream = (Utf8Stream if utf8 else Cp437Stream)(self.screen)

    # ---- ways to reach a door ----

    @classmethod
    def connect(cls, port, timeout=20):
        """A telnet caller connecting to a door listening on 127.0.0.1:port."""
        sock = connect(port, timeout)
        sock.setblocking(False)
        caller = cls(sock.detach(), telnet=True)
        return caller

    @classmethod
    def socket_pair(cls):
        """A caller and the door's end of a connected socket pair."""
        mine, theirs = socket.socketpair()
        mine.setblocking(False)
        return cls(mine.detach()), theirs

    @classmethod
    def open_pty(cls, path, timeout=20):
        """A caller on a pty the door made, once its name appears."""
        deadline = time.monotonic() + timeout
        while not os.path.exists(path):
            if time.monotonic() > deadline:
                raise AssertionError("no pty at " + path)
            time.sleep(0.05)
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        return cls(fd)

    @classmethod
    def fork_door(cls, argv, cwd, env):
        """The door started on a new pty whose master is the caller, as BBS software does it;
        returns the caller and the door's pid."""
        pid, fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                os.execve(argv[0], argv, env)
            finally:
                os._exit(127)
        os.set_blocking(fd, False)
        return cls(fd), pid

    # ---- bytes ----

    def _write_raw(self, data):
        while data:
            try:
                n = os.write(self.fd, data)
                data = data[n:]
            except BlockingIOError:
                select.select([], [self.fd], [], 1)

    def send(self, data):
        if self.telnet:
            data = Telnet.outgoing(data)
        self._write_raw(data)

    def pump(self, timeout=0.05):
        """Takes what has arrived into the screen; False once the door has closed the line."""
        if self.closed:
            return False
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except BlockingIOError:
            return True
        except OSError as error:  # a pty whose other side has gone
            if error.errno != errno.EIO:
                raise
            data = b""
        if not data:
            self.closed = True
            return False
        if self.telnet:
            data = self.telnet.incoming(data)
        self.received += data
        self.stream.feed(data)
        return True

    def hang_up(self):
        if not self.closed:
            os.close(self.fd)
            self.closed = True

    # ---- the terminal ----

    def press(self, keys, spelling=KEYS):
        """Keys one at a time as a typist sends them: names in `spelling` (the keys of an ANSI
        terminal unless told) or plain characters."""
        charset = "utf-8" if self.utf8 else "cp437"
        for key in keys:
            self.send(spelling.get(key, key.encode(charset) if isinstance(key, str) else key))
            self.pump(0.01)

    def rows(self):
        """The screen's rows, 1-based, trailing blanks removed."""
        return [""] + [line.rstrip() for line in self.screen.display]

    def cursor(self):
        """Column and row, 1-based."""
        return self.screen.cursor.x + 1, self.screen.cursor.y + 1

    def wait_until(self, what, predicate, timeout=20):
        deadline = time.monotonic() + timeout
        while not predicate():
            if time.monotonic() > deadline:
                raise AssertionError("caller: timed out waiting for %s; screen:\n%s"
                                     % (what, "\n".join(self.rows())))
            if not self.pump(0.05) and not predicate():
                raise AssertionError("caller: the line closed while waiting for %s; screen:\n%s"
                                     % (what, "\n".join(self.rows())))

    def wait_text(self, text, timeout=20):
        self.wait_until(repr(text), lambda: any(text in row for row in self.rows()), timeout)

    def wait_cursor(self, column, row, timeout=20):
        self.wait_until("the cursor at %d,%d" % (column, row),
                        lambda: self.cursor() == (column, row), timeout)

    def wait_closed(self, timeout=20):
        """Reads until the door closes the line (or, on a pty, until the door has gone)."""
        deadline = time.monotonic() + timeout
        while self.pump(0.05):
            if time.monotonic() > deadline:
                raise AssertionError("caller: the line stays open")


def connect(port, timeout=20):
    """A socket connected to 127.0.0.1:port, once something listens there."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=1)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.05)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def listening(port):
    """Whether a TCP socket on this machine listens on the port."""
    with open("/proc/net/tcp") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return any(row[1].endswith(":%04X" % port) and row[3] == "0A" for row in rows)


def wait_for(what, predicate, timeout=20):
    """Waits until predicate() holds."""
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def wait_exit(process_or_pid, timeout=30):
    """The exit code of a Popen or a forked pid."""
    if isinstance(process_or_pid, subprocess.Popen):
        return process_or_pid.wait(timeout)
    deadline = time.monotonic() + timeout
    while True:
        pid, status = os.waitpid(process_or_pid, os.WNOHANG)
        if pid:
            return os.waitstatus_to_exitcode(status)
        if time.monotonic() > deadline:
            raise AssertionError("the door does not end")
        time.sleep(0.02)

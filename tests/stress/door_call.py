"""One call of the real morvane under stress: its BBS directory, the door started on a line of
a given kind, the caller taken through the form, the end waited for, and the traces the call
leaves (drop files, the application report, the directory) judged against what the door
promises."""

import os
import signal
import socket
import subprocess
import threading

from apply_local_test import FIELDS, report_bytes
from bbs_files import BbsFiles, copy_example_bbs
from caller import Caller
from sysop_terminal import DOOR, no_console

CLOCK = "2026-03-14T21:30:00"  # a call started at a whole minute keeps its 30 minutes
FAST_CLOCK = CLOCK + ",x60"     # a virtual minute a second: time limits and inactivity
LINE_KINDS = ("socket", "telnet", "paced socket", "paced telnet")
MINUTES = 30
MINUTES_LEFT = 1317  # offset of minutesLeft (a little-endian integer) in the caller record
ANSWERS = ["x"] * len(FIELDS)
HOST_MODE, HOST_OWNER = 0o640, (4321, 4321)  # the drop files' mode and owner, as a BBS sets them
EXIT_CODES = {signal.SIGHUP: 99, signal.SIGTERM: 143, signal.SIGINT: 130}


class Failure(Exception):
    """A promise of the door that one run found broken."""


class HangUp(Exception):
    """The caller's chosen moment to leave has come."""


class Bbs(BbsFiles):
    """A fresh copy of the example BBS in `directory`/`name` (or an empty place for one); the
    screen dump lands beside it."""

    def __init__(self, directory, name="bbs", populate=True):
        self.bbs = os.path.join(directory, name)
        self.dump = os.path.join(directory, "screen.txt")
        if populate:
            copy_example_bbs(self.bbs)

    def remote_call(self, node=0, minutes=MINUTES, screen_lines=25):
        """The drop files of a remote call on COM1."""
        self.drop_files(minutes=minutes, local=False, node=node, portType=0,
                        screenLines=screen_lines)

    def long_demo(self, size=600_000):
        """A DEMO screen far longer than any line's buffers hold."""
        line = b"\x1b[1;33ma long demo screen line, shown whole to every caller\r\n"
        self.write("DEMO.ANS", line * (size // len(line)))


# ---- the drop files ----

class DropFiles:
    """A node's drop files as the door read them at start. Once the call is under way the host
    rewrites them in place with every byte changed, so that a write-back shows as the door's
    record (wholly new) and its absence as the host's bytes (wholly old), and anything else as
    torn."""

    def __init__(self, bbs, node=0):
        self.bbs = bbs
        self.names = ("PCEDOOR.DA%d" % node, "EXPRESS.CF%d" % node)
        self.start = {name: bbs.read(name) for name in self.names}
        self.before = dict(self.start)
        for name in self.names:  # the host's own mode and, where it can, owner
            os.chmod(bbs.path(name), HOST_MODE)
            if os.geteuid() == 0:
                os.chown(bbs.path(name), *HOST_OWNER)
        self.owner = os.stat(bbs.path(self.names[0])).st_uid

    def rewrite(self):
        for name in self.names:
            self.before[name] = bytes(b ^ 0xFF for b in self.start[name])
            with open(self.bbs.path(name), "r+b") as f:
                f.write(self.before[name])

    def written_back(self, name, now, minutes):
        start = self.start[name]
        if len(now) != len(start):
            return False
        if name.startswith("PCEDOOR"):
            left = int.from_bytes(now[MINUTES_LEFT:MINUTES_LEFT + 2], "little", signed=True)
            return (now[:MINUTES_LEFT] == start[:MINUTES_LEFT]
                    and now[MINUTES_LEFT + 2:] == start[MINUTES_LEFT + 2:] and left in minutes)
        return now == start

    def judge(self, may_be_old=False, minutes=(MINUTES,)):
        """Each file is the door's record written back (its minutes left among `minutes`) or,
        when `may_be_old`, the host's bytes untouched."""
        for name in self.names:
            info = os.stat(self.bbs.path(name))
            if (info.st_mode & 0o7777, info.st_uid) != (HOST_MODE, self.owner):
                raise Failure("%s: mode %o owner %d, the host gave it %o owner %d" % (
                    name, info.st_mode & 0o7777, info.st_uid, HOST_MODE, self.owner))
            now = self.bbs.read(name)
            if may_be_old and now == self.before[name]:
                continue
            if self.written_back(name, now, minutes):
                continue
            raise Failure("%s: %s" % (name, self.describe(name, now, minutes)))

    def describe(self, name, now, minutes):
        start, before = self.start[name], self.before[name]
        if not now:
            return "empty"
        if len(now) != len(start):
            return "%d bytes, the record has %d" % (len(now), len(start))
        if now == before:
            return "not written back"
        like_old = sum(a == b for a, b in zip(now, before))
        like_new = sum(a == b for a, b in zip(now, start))
        if like_old + like_new >= len(now) and like_old and like_new:
            return "torn: %d bytes old, %d new" % (len(now) - like_new, len(now) - like_old)
        left = int.from_bytes(now[MINUTES_LEFT:MINUTES_LEFT + 2], "little", signed=True)
        expected = "%d to %d" % (min(minutes), max(minutes)) if len(minutes) > 1 else minutes[0]
        return "written back with minutesLeft %d, expected %s" % (left, expected)


# ---- the application report ----

def report_state(bbs, answers=ANSWERS):
    """'absent', 'stub' (the two lines written at start), 'whole' or 'partial' for a prefix of
    the report; anything else fails."""
    if not os.path.exists(bbs.path("APPLY.TXT")):
        return "absent"
    got, whole = bbs.read("APPLY.TXT"), report_bytes("KELDORAN", answers)
    if got == whole:
        return "whole"
    if not whole.startswith(got):
        raise Failure("APPLY.TXT is not the report nor a beginning of it: %r..." % got[:80])
    return "stub" if got == b" \r\n \r\n" else "partial"


# ---- starting the door ----

_ports = set()
_ports_lock = threading.Lock()


def fresh_port():
    """A free TCP port not handed to another run of this suite."""
    with _ports_lock:
        while True:
            with socket.socket() as s:
                s.bind(("127.0.0.1", 0))
                port = s.getsockname()[1]
            if port not in _ports:
                _ports.add(port)
                return port


class Door:
    """morvane started in `bbs` with COM1 wired as `kind` (a LINE_KINDS entry, "listen" with no
    caller yet, or "pty"); `prefix` runs it under a wrapper that execs it (a resource limit).
    `caller` is the caller's side once connected."""

    def __init__(self, bbs, kind, args=(), clock=CLOCK, prefix=(), dump=True):
        self.bbs, self.kind = bbs, kind
        self.caller = None
        options = (",telnet" if "telnet" in kind else "") + (",pace" if "paced" in kind else "")
        env = no_console(DELKOR_CLOCK=clock)
        if dump:
            env["DELKOR_SCREEN_DUMP"] = bbs.dump
        self.stderr = open(os.path.join(os.path.dirname(bbs.bbs), "stderr.txt"), "w+b")
        argv = [*prefix, DOOR, *args]
        popen = dict(cwd=bbs.bbs, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                     stderr=self.stderr)
        if kind.endswith("socket"):
            caller, theirs = Caller.socket_pair()
            env["DELKOR_COM1"] = "fd:%d%s" % (theirs.fileno(), options)
            self.process = subprocess.Popen(argv, env=env, pass_fds=[theirs.fileno()], **popen)
            theirs.close()
            self.caller = caller
        elif kind.endswith("telnet") or kind == "listen":
            self.port = fresh_port()
            options = options if kind != "listen" else ",telnet"
            env["DELKOR_COM1"] = "listen:127.0.0.1:%d%s" % (self.port, options)
            self.process = subprocess.Popen(argv, env=env, **popen)
            if kind != "listen":
                self.caller = Caller.connect(self.port)
        elif kind == "pty":
            self.link = bbs.path("ttyDOOR")
            env["DELKOR_COM1"] = "pty:" + self.link
            self.process = subprocess.Popen(argv, env=env, **popen)
        else:
            raise ValueError(kind)

    def open_pty(self):
        try:
            self.caller = Caller.open_pty(self.link, timeout=5)
        except AssertionError as error:
            raise Failure("%s: the door gave the line up%s" % (error, self.errors())) from None
        return self.caller

    def end(self, timeout, what="the call's end"):
        """The exit code once the door has ended by itself within `timeout` seconds; a door
        still running then is killed and fails the run."""
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("still running %g s after %s" % (timeout, what)) from None
        if code < 0:
            raise Failure("killed by %s%s" % (signal.Signals(-code).name, self.errors()))
        if any(mark in self.errors() for mark in ("Sanitizer", ": runtime error:")):
            raise Failure("a sanitizer's report" + self.errors())
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def close(self):
        self.kill()
        if self.caller:
            self.caller.hang_up()
        self.stderr.close()

    def errors(self):
        """What the door wrote on standard error, for a failure's message."""
        self.stderr.seek(0)
        text = self.stderr.read().decode(errors="replace").strip()
        return "; stderr: " + text[-600:] if text else ""

    def expect_exit(self, code, allowed, what):
        if code not in allowed:
            raise Failure("exit code %d %s, expected %s%s"
                          % (code, what, " or ".join(map(str, sorted(allowed))), self.errors()))


# ---- the caller's side ----

def never():
    return False


def wait(caller, what, predicate, leave=never, timeout=30):
    """Reads until `predicate` holds; HangUp once `leave` says the moment has come."""
    try:
        caller.wait_until(what, lambda: leave() or predicate(), timeout)
    except AssertionError as error:
        raise Failure(str(error).split("; screen:")[0]) from None
    if leave():
        raise HangUp()


def at_the_form(caller):
    return caller.rows()[21].startswith("RLX:") and caller.cursor() == FIELDS[0][:2]


def fill_form(caller, answers=ANSWERS, leave=never, before_last=None):
    """Types the answers field by field as the cursor reaches each; `before_last` runs just
    before the seventeenth answer's Enter."""
    wait(caller, "the form", lambda: at_the_form(caller), leave)
    for number, ((column, row, _), answer) in enumerate(zip(FIELDS, answers), 1):
        wait(caller, "field %d" % number, lambda: caller.cursor() == (column, row), leave)
        for key in [*answer, "Enter"]:
            if key == "Enter" and number == len(FIELDS) and before_last:
                before_last()
            caller.press([key])
            if leave():
                raise HangUp()


def first_output(caller, leave=never):
    """Waits for the door's first character: by then it has read its drop files."""
    wait(caller, "the first output", lambda: len(caller.received) > 0, leave)


class SlowReader:
    """Reads a little now and then until ended, as a caller on a slow modem would (bytes taken
    off the line, not shown). `end` returns once the reader has stopped, and only then may the
    line be closed: a line closed between the reader's wait and its read gives its number to
    whatever another run opens next, a drop file or a report it is reading or rewriting, and
    the read would take 256 bytes out of that."""

    def __init__(self, caller):
        self.caller, self.stop = caller, threading.Event()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while not self.stop.wait(0.02):
            try:
                if not os.read(self.caller.fd, 256):
                    return
            except BlockingIOError:
                pass
            except OSError:
                return

    def end(self):
        self.stop.set()
        self.thread.join()

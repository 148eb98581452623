#!/usr/bin/python3
"""The door as a caller on a loopback socket feels it, three figures:

1. showing a 1 MB ANSI file: bytes per second the caller receives, side by side with `cat` of
   the same file into the same kind of socket, and the ratio (goal: at least 0.25);
2. the door's CPU while the caller idles at the first field of the form (goal: below 1% of
   one core);
3. key-to-echo latency at a field: the caller sends a key, the echo arrives; median and 99th
   percentile (goal: p99 below 2 ms).

Run: DELKOR_BIN=<build>/bin /usr/bin/python3 bench/remote_call_bench.py (a release build)."""

import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.path.abspath(os.environ.get("DELKOR_BIN", os.path.join(HERE, "../build/bin")))
EXAMPLE_BBS = os.path.join(HERE, "../examples/bbs")
DOOR = os.path.join(BIN, "morvane")
SHOW_FILE_DOOR = os.path.join(BIN, "show_file_door")
DROP = os.environ.get("DELKOR_DROP", os.path.join(BIN, "delkor-drop"))
FILE_BYTES = 1 << 20
ECHO_SAMPLES = 400
IDLE_SECONDS = 5.0


def ansi_file(path):
    """1 MB of coloured text lines, as an ANSI screen file has them."""
    rng = random.Random(1)
    out = bytearray()
    while len(out) < FILE_BYTES:
        colour = b"\x1b[%d;%dm" % (rng.choice((0, 1)), rng.randrange(30, 38))
        text = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz \xdb\xb0\xb1\xb2") for _ in range(70))
        out += colour + text + b"\r\n"
    with open(path, "wb") as f:
        f.write(bytes(out[:FILE_BYTES - 2]) + b"\r\n")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def connect(port, timeout=20):
    deadline = time.monotonic() + timeout
    while True:
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=timeout)
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


def receive_until(sock, marker, limit_s=120):
    """Bytes read until `marker` has arrived; and the seconds from the first byte to it."""
    got = bytearray()
    first = None
    deadline = time.monotonic() + limit_s
    while marker not in got[-len(marker) - 65536:]:
        data = sock.recv(1 << 16)
        if not data:
            break
        if first is None:
            first = time.monotonic()
        got += data
        if time.monotonic() > deadline:
            raise RuntimeError("no %r within %d s" % (marker, limit_s))
    return got, time.monotonic() - first


class Bbs:
    def __init__(self, directory, screen_lines=25):
        self.dir = os.path.join(directory, "bbs")
        shutil.copytree(EXAMPLE_BBS, self.dir)
        for name, fields in (("PCEDOOR.DA0", ["userName=BENCH", "minutesLeft=60", "userAnsi=1",
                                              "userLocal=0", "comPort=1",
                                              "screenLines=%d" % screen_lines]),
                             ("EXPRESS.CF0", ["bbsName=BENCH BBS"])):
            subprocess.run([DROP, "create", name, *fields], cwd=self.dir, check=True,
                           capture_output=True)

    def door(self, argv, port):
        env = dict(os.environ, DELKOR_CONSOLE="none",
                   DELKOR_COM1="listen:127.0.0.1:%d" % port)
        return subprocess.Popen(argv, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def display_rate(tmp):
    bbs = Bbs(tmp, screen_lines=0)  # a page length of 0 never pauses
    path = os.path.join(bbs.dir, "BIG.ANS")
    ansi_file(path)

    port = free_port()
    door = bbs.door([SHOW_FILE_DOOR, "BIG"], port)
    sock = connect(port)
    got, seconds = receive_until(sock, b"[shown]")
    sock.close()
    door.wait(30)
    door_rate = len(got) / seconds

    # cat of the same file into an accepted loopback TCP socket.
    listener = socket.create_server(("127.0.0.1", 0))
    reader = socket.create_connection(listener.getsockname())
    writer, _ = listener.accept()
    cat = subprocess.Popen(["cat", path], stdout=writer)
    writer.close()
    got_cat = bytearray()
    first = None
    while True:
        data = reader.recv(1 << 16)
        if not data:
            break
        if first is None:
            first = time.monotonic()
        got_cat += data
    cat_seconds = time.monotonic() - first
    cat.wait()
    reader.close()
    listener.close()
    cat_rate = len(got_cat) / cat_seconds
    return door_rate, cat_rate


def cpu_seconds(pid):
    """CPU time the process has run, from the scheduler's count in nanoseconds."""
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def wait_for(sock, marker, limit_s=20):
    got = bytearray()
    deadline = time.monotonic() + limit_s
    sock.settimeout(limit_s)
    while marker not in got:
        data = sock.recv(65536)
        if not data or time.monotonic() > deadline:
            raise RuntimeError("no %r" % marker)
        got += data
    return got


def idle_and_echo(tmp):
    bbs = Bbs(tmp)
    port = free_port()
    door = bbs.door([DOOR], port)
    sock = connect(port)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    wait_for(sock, b"hANDLE: ")
    time.sleep(1.0)  # the form drawn, the door waiting at the first field
    start_cpu, start = cpu_seconds(door.pid), time.monotonic()
    time.sleep(IDLE_SECONDS)
    idle_cpu = (cpu_seconds(door.pid) - start_cpu) / (time.monotonic() - start)

    latencies = []
    for i in range(ECHO_SAMPLES):
        key = b"x" if i % 2 == 0 else b"\b"
        sent = time.perf_counter()
        sock.sendall(key)
        sock.settimeout(5)
        sock.recv(256)  # the echo
        latencies.append(time.perf_counter() - sent)
        time.sleep(0.002)
        # Whatever else belongs to the echo (the backspace's redraw) is taken before the next.
        sock.settimeout(0.002)
        try:
            while sock.recv(256):
                pass
        except (socket.timeout, BlockingIOError):
            pass
    sock.close()
    door.wait(30)
    latencies.sort()
    median = statistics.median(latencies)
    p99 = latencies[int(len(latencies) * 0.99) - 1]
    return idle_cpu, median, p99


def main():
    with tempfile.TemporaryDirectory() as tmp:
        door_rate, cat_rate = display_rate(os.path.join(tmp, "a"))
        idle_cpu, median, p99 = idle_and_echo(os.path.join(tmp, "b"))
    ratio = door_rate / cat_rate
    print("display of a 1 MB ANSI file: door %.2f MB/s, cat %.2f MB/s, ratio %.3f (goal >= 0.25)"
          % (door_rate / 1e6, cat_rate / 1e6, ratio))
    print("door CPU while the caller idles at a field: %.3f%% of a core (goal < 1%%)"
          % (idle_cpu * 100))
    print("key-to-echo latency over %d keys: median %.3f ms, p99 %.3f ms (goal p99 < 2 ms)"
          % (ECHO_SAMPLES, median * 1e3, p99 * 1e3))
    ok = ratio >= 0.25 and idle_cpu < 0.01 and p99 < 0.002
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

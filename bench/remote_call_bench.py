#!/usr/bin/python3
"""The door as a caller on a loopback socket feels it, each figure beside its anchor measured in
the same run (medians of three rounds):

1. key-to-echo p99 at a form field, against a bare poll() echo server (goal: at most 1.5x);
2. wake-ups per second and CPU while the caller idles at a prompt with no console, against the
   same echo server idling (goal: at most 1 wake-up a second, CPU at most 0.1% of a core);
3. a 4 MB ANSI picture shown to the caller, against `cat` of the file into the same kind of
   socket (goal: a ratio of at least 0.1, 0.25 as the next step);
4. start-up to the first byte on the line, against a C program that connects and writes one
   byte (goal: at most 20 ms).

Run: DELKOR_BIN=<build>/bin /usr/bin/python3 bench/remote_call_bench.py (bench/run does)."""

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
ANCHOR = os.path.join(BIN, "anchor")
DROP = os.environ.get("DELKOR_DROP", os.path.join(BIN, "delkor-drop"))
ROUNDS = 3
FILE_BYTES = 4 << 20
ECHO_SAMPLES = 300
IDLE_SECONDS = 4.0


def ansi_file(path):
    """4 MB of coloured text lines, as an ANSI screen file has them."""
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
            sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            return sock
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.005)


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
        # The example's own drop files are replaced by the bench caller's.
        shutil.copytree(EXAMPLE_BBS, self.dir,
                        ignore=shutil.ignore_patterns("PCEDOOR.DA*", "EXPRESS.CF*"))
        for name, fields in (("PCEDOOR.DA0", ["userName=BENCH", "minutesLeft=60", "userAnsi=1",
                                              "userLocal=0", "comPort=1",
                                              "screenLines=%d" % screen_lines]),
                             ("EXPRESS.CF0", ["bbsName=BENCH BBS"])):
            subprocess.run([DROP, "create", name, *fields], cwd=self.dir, check=True,
                           capture_output=True)

    def door(self, argv, line):
        env = dict(os.environ, DELKOR_CONSOLE="none", DELKOR_COM1=line)
        return subprocess.Popen(argv, cwd=self.dir, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def end(process, sock):
    sock.close()
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def display_rates(tmp):
    bbs = Bbs(tmp, screen_lines=0)  # a page length of 0 never pauses
    path = os.path.join(bbs.dir, "BIG.ANS")
    ansi_file(path)

    port = free_port()
    door = bbs.door([SHOW_FILE_DOOR, "BIG"], "listen:127.0.0.1:%d" % port)
    sock = connect(port)
    got, seconds = receive_until(sock, b"[shown]")
    end(door, sock)
    door_rate = len(got) / seconds

    # cat of the same file into an accepted loopback TCP socket.
    listener = socket.create_server(("127.0.0.1", 0))
    reader = socket.create_connection(listener.getsockname())
    writer, _ = listener.accept()
    cat = subprocess.Popen(["cat", path], stdout=writer)
    writer.close()
    got_cat, cat_seconds = receive_until(reader, b"\0never")
    cat.wait()
    reader.close()
    listener.close()
    return door_rate, len(got_cat) / cat_seconds


def cpu_seconds(pid):
    """CPU time the process has run, from the scheduler's count in nanoseconds."""
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def wake_ups(pid):
    """Times the process's threads have been switched in: each a wake-up or a preemption."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
            total += int(f.read().split()[2])
    return total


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


def idle(pid):
    """Wake-ups per second and the share of a core the process takes while nothing happens."""
    start_cpu, start_wakes, start = cpu_seconds(pid), wake_ups(pid), time.monotonic()
    time.sleep(IDLE_SECONDS)
    seconds = time.monotonic() - start
    return (wake_ups(pid) - start_wakes) / seconds, (cpu_seconds(pid) - start_cpu) / seconds


def echo_p99(sock, keys):
    latencies = []
    for i in range(ECHO_SAMPLES):
        key = keys[i % len(keys)]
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
    latencies.sort()
    return latencies[int(len(latencies) * 0.99) - 1]


def door_at_field(tmp):
    bbs = Bbs(tmp)
    port = free_port()
    door = bbs.door([DOOR], "listen:127.0.0.1:%d" % port)
    sock = connect(port)
    wait_for(sock, b"hANDLE: ")
    time.sleep(1.0)  # the form drawn, the door waiting at the first field
    wakes, cpu = idle(door.pid)
    p99 = echo_p99(sock, (b"x", b"\b"))
    end(door, sock)
    return p99, wakes, cpu


def anchor_echo():
    port = free_port()
    server = subprocess.Popen([ANCHOR, "echo", str(port)])
    sock = connect(port)
    wakes, cpu = idle(server.pid)
    p99 = echo_p99(sock, (b"x",))
    end(server, sock)
    return p99, wakes, cpu


def first_byte_seconds(argv, cwd=None, env=None):
    """From starting the program to the first byte it sends to a socket it connects to."""
    listener = socket.create_server(("127.0.0.1", 0))
    port = listener.getsockname()[1]
    argv = [a.replace("PORT", str(port)) for a in argv]
    env = dict(env or os.environ)
    for k, v in env.items():
        env[k] = v.replace("PORT", str(port))
    start = time.perf_counter()
    process = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sock, _ = listener.accept()
    sock.recv(1)
    seconds = time.perf_counter() - start
    listener.close()
    end(process, sock)
    return seconds


def start_up(tmp):
    bbs = Bbs(tmp)
    env = dict(os.environ, DELKOR_CONSOLE="none", DELKOR_COM1="tcp:127.0.0.1:PORT")
    door = first_byte_seconds([DOOR], cwd=bbs.dir, env=env)
    anchor = first_byte_seconds([ANCHOR, "greet", "PORT"])
    return door, anchor


def median_of_rounds(measure):
    rounds = [measure(r) for r in range(ROUNDS)]
    return [statistics.median(values) for values in zip(*rounds)]


def main():
    with tempfile.TemporaryDirectory() as tmp:
        def at(name, r):
            return os.path.join(tmp, "%s%d" % (name, r))
        door_p99, door_wakes, door_cpu, echo_p99_, echo_wakes, _ = median_of_rounds(
            lambda r: door_at_field(at("field", r)) + anchor_echo())
        door_rate, cat_rate = median_of_rounds(lambda r: display_rates(at("show", r)))
        door_start, anchor_start = median_of_rounds(lambda r: start_up(at("start", r)))
    print("key echo p99 at a field: door %.3f ms, bare echo %.3f ms, ratio %.2f (goal <= 1.5)"
          % (door_p99 * 1e3, echo_p99_ * 1e3, door_p99 / echo_p99_))
    print("idle at a prompt: door %.1f wake-ups/s (bare echo %.1f), CPU %.3f%% of a core "
          "(goal <= 1, <= 0.1%%)" % (door_wakes, echo_wakes, door_cpu * 100))
    print("4 MB ANSI picture: door %.2f MB/s, cat %.2f MB/s, ratio %.3f (goal >= 0.1, then 0.25)"
          % (door_rate / 1e6, cat_rate / 1e6, door_rate / cat_rate))
    print("start-up to the first byte: door %.1f ms, C program %.2f ms, ratio %.0f "
          "(goal door <= 20 ms)" % (door_start * 1e3, anchor_start * 1e3,
                                    door_start / anchor_start))
    return 0


if __name__ == "__main__":
    sys.exit(main())

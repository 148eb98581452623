#!/usr/bin/python3
"""A hundred doors at once, each at the first field of its form with a loopback caller who types
nothing: the CPU they take together (goal: at most 1% of a core) and the wake-ups per second of
one of them (goal: at most 1).

Run: DELKOR_BIN=<build>/bin /usr/bin/python3 bench/idle_doors_bench.py (bench/run does)."""

import os
import statistics
import sys
import tempfile
import time

from remote_call_bench import DOOR, Bbs, connect, cpu_seconds, end, free_port, wait_for, \
    wake_ups

DOORS = 100
IDLE_SECONDS = 5.0


def door_at_field(directory):
    bbs = Bbs(directory)
    port = free_port()
    door = bbs.door([DOOR], "listen:127.0.0.1:%d" % port)
    return door, connect(port)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        doors = [door_at_field(os.path.join(tmp, "door%d" % i)) for i in range(DOORS)]
        try:
            for _, sock in doors:
                wait_for(sock, b"hANDLE: ")
            time.sleep(1.0)  # every form drawn, every door waiting at its first field
            pids = [door.pid for door, _ in doors]
            start_cpu = [cpu_seconds(pid) for pid in pids]
            start_wakes = [wake_ups(pid) for pid in pids]
            start = time.monotonic()
            time.sleep(IDLE_SECONDS)
            seconds = time.monotonic() - start
            cpu = sum(cpu_seconds(pid) - c for pid, c in zip(pids, start_cpu)) / seconds
            wakes = [(wake_ups(pid) - w) / seconds for pid, w in zip(pids, start_wakes)]
        finally:
            for door, sock in doors:
                end(door, sock)
    print("%d idle doors at a field: CPU %.2f%% of a core in all, %.2f wake-ups/s each "
          "(median; the most %.2f) (goal <= 1%%, <= 1)"
          % (DOORS, cpu * 100, statistics.median(wakes), max(wakes)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

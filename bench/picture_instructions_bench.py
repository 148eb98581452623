#!/usr/bin/python3
"""Instructions per byte of an ANSI picture shown to a caller on a loopback socket, counted over
the whole door process with valgrind's callgrind (counts hold on a loaded machine, unlike
times): the door run once with a 256 KB picture and once with a 1 KB one, the difference
divided by the difference in size, so start-up and the end of the call cancel out.

Run: DELKOR_BIN=<build>/bin /usr/bin/python3 bench/picture_instructions_bench.py (bench/run does).
DELKOR_KEEP_PROFILE=DIR keeps the two callgrind outputs there (for callgrind_annotate)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import remote_call_bench as rc  # noqa: E402  (the door's loopback set-up)

LARGE, SMALL = 256 << 10, 1 << 10


def ansi_picture(path, size):
    """`size` bytes of the same coloured text lines the display benchmark shows."""
    rc.ansi_file(path)
    with open(path, "r+b") as f:
        f.truncate(size - 2)
        f.seek(0, os.SEEK_END)
        f.write(b"\r\n")


def instructions(tmp, size, keep):
    """Instructions the door process executes showing a picture of `size` bytes."""
    bbs = rc.Bbs(os.path.join(tmp, str(size)), screen_lines=0)  # a page length of 0 never pauses
    ansi_picture(os.path.join(bbs.dir, "PIC.ANS"), size)
    out = os.path.join(tmp, "callgrind.%d" % size)
    port = rc.free_port()
    door = bbs.door(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
                     rc.SHOW_FILE_DOOR, "PIC"], "listen:127.0.0.1:%d" % port)
    sock = rc.connect(port, timeout=120)
    rc.receive_until(sock, b"[shown]", limit_s=600)
    rc.end(door, sock)
    if door.returncode is None or not os.path.exists(out):
        raise RuntimeError("the door under callgrind left no profile")
    with open(out) as f:
        total = int(re.search(r"^summary: (\d+)", f.read(), re.M).group(1))
    if keep:
        shutil.copy(out, keep)
    return total


def main():
    keep = os.environ.get("DELKOR_KEEP_PROFILE")
    if keep:
        os.makedirs(keep, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        large = instructions(tmp, LARGE, keep)
        small = instructions(tmp, SMALL, keep)
    print("256 KB ANSI picture to a socket caller: %.0f instructions per byte (callgrind, "
          "less a 1 KB one; goal <= 800)" % ((large - small) / (LARGE - SMALL)))
    return 0


if __name__ == "__main__":
    sys.exit(main())

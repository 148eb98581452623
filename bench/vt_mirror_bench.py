#!/usr/bin/python3
"""What the local window costs when it follows the output as a VT-class terminal
(DELKOR_LOCAL_ANSI=vt) against the kit's own emulator: the whole show_file_door process under
callgrind shows a 256 KB and a 1 KB ANSI picture to a loopback caller that reads everything,
and the instructions per byte are (Ir(256 KB) - Ir(1 KB)) / (256 KB - 1 KB). Two pictures: one
that repaints a 25-line screen with cursor positioning and never scrolls, one of plain lines
that scrolls. Printed: the kit's figure, the mirror's, the mirror's own part (vt - kit) and
the ratio vt/kit (goal <= 1.5 on both).

Run: DELKOR_BIN=<build>/bin /usr/bin/python3 bench/vt_mirror_bench.py (bench/run does)."""

import concurrent.futures
import os
import random
import sys
import tempfile

from remote_call_bench import SHOW_FILE_DOOR, Bbs, connect, free_port, receive_until

BIG = 256 << 10
SMALL = 1 << 10
# Callgrind runs at once; each is one process.
PARALLEL = 4


def repaint_chunks(rng):
    """Coloured runs placed anywhere on rows 1-20, none reaching the right edge."""
    while True:
        column = rng.randrange(1, 40)
        text = bytes(rng.choice(b"abcdefghij \xdb\xb0\xb1\xb2") for _ in range(rng.randrange(1, 40)))
        yield b"\x1b[%d;%dH\x1b[%d;%d;%dm" % (rng.randrange(1, 21), column, rng.choice((0, 1)),
                                             rng.randrange(30, 38), rng.randrange(40, 48)) + text


def line_chunks(rng):
    """Lines of 70 characters in one colour each, as a long ANSI file has them."""
    while True:
        text = bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz \xdb\xb0\xb1\xb2") for _ in range(70))
        yield b"\x1b[%d;%dm" % (rng.choice((0, 1)), rng.randrange(30, 38)) + text + b"\r\n"


def picture(path, chunks, size):
    """Whole chunks up to `size` bytes; the bytes written."""
    out = bytearray()
    for chunk in chunks(random.Random(1)):
        if len(out) + len(chunk) > size:
            break
        out += chunk
    with open(path, "wb") as f:
        f.write(out)
    return len(out)


def instructions(bbs, name, local_ansi, out_file):
    """Ir of the whole door process showing NAME.ANS to a caller that reads it all."""
    port = free_port()
    door = bbs.door(["env", "DELKOR_LOCAL_ANSI=" + local_ansi, "valgrind", "--tool=callgrind",
                     "--callgrind-out-file=" + out_file, SHOW_FILE_DOOR, name],
                    "listen:127.0.0.1:%d" % port)
    sock = connect(port, timeout=300)
    receive_until(sock, b"[shown]", limit_s=1200)
    sock.close()  # the caller hangs up; the door ends and callgrind writes its counts
    door.wait(600)
    with open(out_file) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    raise RuntimeError("no totals in " + out_file)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        bbs = Bbs(tmp, screen_lines=0)  # a page length of 0 never pauses
        sizes = {}
        runs = []
        for kind, chunks in (("repaint", repaint_chunks), ("lines", line_chunks)):
            for size_name, size in (("BIG", BIG), ("SMALL", SMALL)):
                name = "%s%s" % (kind.upper(), size_name)
                sizes[kind, size_name] = picture(os.path.join(bbs.dir, name + ".ANS"), chunks, size)
                for local_ansi in ("kit", "vt"):
                    runs.append((kind, size_name, local_ansi, name))
        with concurrent.futures.ThreadPoolExecutor(PARALLEL) as pool:
            counts = dict(zip((run[:3] for run in runs), pool.map(
                lambda run: instructions(bbs, run[3], run[2],
                                         os.path.join(tmp, "callgrind.%s.%s.%s" % run[:3])),
                runs)))
    for kind, what in (("repaint", "a picture that repaints (no scroll)"),
                       ("lines", "a picture that scrolls")):
        per_byte = {}
        for local_ansi in ("kit", "vt"):
            per_byte[local_ansi] = ((counts[kind, "BIG", local_ansi]
                                     - counts[kind, "SMALL", local_ansi])
                                    / (sizes[kind, "BIG"] - sizes[kind, "SMALL"]))
        print("local vt mirror, %s: kit %.0f Ir/byte, vt %.0f Ir/byte, the mirror's part %.0f "
              "Ir/byte, ratio vt/kit %.2f (goal <= 1.5)"
              % (what, per_byte["kit"], per_byte["vt"], per_byte["vt"] - per_byte["kit"],
                 per_byte["vt"] / per_byte["kit"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Program end of a real program on the virtual PC: a division by zero becomes run-time error
200 with a location that names the faulting function, SIGTERM and SIGHUP end through the exit
chain, and the command line arrives as DOS hands it over."""

import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from caller import wait_for
from sysop_terminal import BIN, no_console

PROGRAM = os.path.join(BIN, "dos_end")
ENV = no_console()


def asleep(pid):
    """Whether the process waits for something (its state in /proc is S)."""
    with open("/proc/%d/stat" % pid) as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "S"


class DosEndTest(unittest.TestCase):
    def test_division_by_zero_is_runtime_error_200_at_the_faulting_function(self):
        run = subprocess.run([PROGRAM, "divide"], env=ENV, capture_output=True, text=True,
                             timeout=30)
        self.assertEqual(run.returncode, 200, run.stderr)
        self.assertIn("chain ran code=200", run.stderr)
        found = re.fullmatch(r"Runtime error 200 at ([0-9A-F]{4}):([0-9A-F]{4})\.\n", run.stdout)
        self.assertIsNotNone(found, run.stdout)
        if shutil.which("addr2line"):
            where = subprocess.run(["addr2line", "-f", "-C", "-e", PROGRAM,
                                    "0x" + found.group(1) + found.group(2)],
                                   capture_output=True, text=True).stdout
            self.assertIn("Divide", where)

    def test_termination_signals_end_through_the_exit_chain(self):
        for signo, code in ((signal.SIGTERM, 143), (signal.SIGHUP, 129)):
            with self.subTest(signal=signo.name):
                door = subprocess.Popen([PROGRAM, "idle"], env=ENV, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)
                self.assertEqual(door.stdout.readline(), "ready\n")
                wait_for("the idle point", lambda: asleep(door.pid))
                sent = time.monotonic()
                door.send_signal(signo)
                out, err = door.communicate(timeout=10)
                self.assertLess(time.monotonic() - sent, 1.0)
                self.assertEqual(door.returncode, code, err)
                self.assertIn("chain ran code=%d" % code, err)
                self.assertEqual(out, "")

    def test_the_command_line_arrives_as_dos_hands_it_over(self):
        run = subprocess.run([PROGRAM, "args", "-N:2", "two words"], env=ENV,
                             capture_output=True, text=True, timeout=30)
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertEqual(lines[0], "count=4")
        self.assertRegex(lines[1], r"^0=[A-Z]:\\.*dos_end$")
        self.assertEqual(lines[2:6], ["1=args", "2=-N:2", "3=two", "4=words"])
        self.assertEqual(lines[6], "tail=args -N:2 two words")


if __name__ == "__main__":
    unittest.main()

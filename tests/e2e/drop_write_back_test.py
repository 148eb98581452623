#!/usr/bin/python3
"""A drop file the door cannot write back keeps the host's bytes, and the sysop learns of it:
one line on standard error and one error in the DELKOR_LOG file for each file not written
back, whether the file is read-only or the door runs under a file-size limit."""

import os
import subprocess
import unittest

from caller import Caller
from diagnostics_test import logfmt
from remote_call_test import CLOCK, RemoteBbs
from sysop_terminal import DOOR, no_console

DROP_FILES = ("PCEDOOR.DA0", "EXPRESS.CF0")
NO_CARRIER = "morvane: No carrier..., Exiting with error level 99."


class DropWriteBack(RemoteBbs):
    def run_door(self, prefix=(), meanwhile=lambda: None):
        """The door without a console, its caller gone once the door has greeted him and
        `meanwhile` was done (the door ends for no carrier and writes the drop files back);
        the lines of its standard error and its log's events. The log is a pipe, which no
        file-size limit reaches."""
        caller, theirs = Caller.socket_pair()
        log_read, log_write = os.pipe()
        env = no_console(DELKOR_CLOCK=CLOCK, DELKOR_COM1="fd:%d" % theirs.fileno(),
                         DELKOR_LOG="/dev/fd/%d" % log_write)
        door = subprocess.Popen([*prefix, DOOR], cwd=self.bbs, env=env,
                                pass_fds=[theirs.fileno(), log_write], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        theirs.close()
        os.close(log_write)
        caller.wait_until("the door's greeting", lambda: len(caller.received) > 0)
        meanwhile()
        caller.hang_up()
        with os.fdopen(log_read, encoding="utf-8") as log:
            events = [logfmt(line) for line in log.read().splitlines()]
        _, errors = door.communicate(timeout=60)
        self.assertEqual(door.returncode, 99)
        return errors.splitlines(), events

    def test_a_drop_file_not_written_back_is_reported(self):
        def read_only():  # once the door has read it
            os.chmod(self.path("PCEDOOR.DA0"), 0o444)

        # Less than either file: neither new content can be written.
        limit = min(os.path.getsize(self.path(name)) for name in DROP_FILES) - 1
        cases = [("a read-only file", (), read_only, {"PCEDOOR.DA0": "DOS error 5 opening it"}),
                 ("a file-size limit", ["prlimit", "--fsize=%d" % limit, "--"], lambda: None,
                  {name: "the disk is full" for name in DROP_FILES})]
        for case, prefix, meanwhile, failures in cases:
            with self.subTest(case=case):
                self.drop_files()
                before = {name: self.read(name) for name in DROP_FILES}
                errors, events = self.run_door(prefix, meanwhile)
                said = ["%s not written back: %s" % (name, why) for name, why in failures.items()]
                self.assertEqual(errors, [NO_CARRIER] + ["morvane: " + text for text in said])
                self.assertEqual([event["msg"] for event in events if event["event"] == "error"],
                                 [NO_CARRIER[len("morvane: "):]] + said)
                for name in DROP_FILES:
                    self.assertEqual(self.read(name), before[name], name)
                os.chmod(self.path("PCEDOOR.DA0"), 0o644)


if __name__ == "__main__":
    unittest.main()

"""The BBS directory a door runs in during an end-to-end test: a fresh copy of the example BBS,
its files read and written from the host, and the drop files of a call made with
delkor-drop."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from sysop_terminal import BIN, EXAMPLE_BBS

DROP = os.path.join(BIN, "delkor-drop")


def copy_example_bbs(target):
    """The example BBS at `target`, without its own drop files: each test makes the call it
    needs."""
    shutil.copytree(EXAMPLE_BBS, target, ignore=shutil.ignore_patterns("PCEDOOR.DA*",
                                                                       "EXPRESS.CF*"))


class BbsFiles:
    """The files of the BBS directory self.bbs."""

    def path(self, name):
        return os.path.join(self.bbs, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def write(self, name, data):
        """Writes a file of the BBS; text is written in CP437."""
        if isinstance(data, str):
            data = data.encode("cp437")
        with open(self.path(name), "wb") as f:
            f.write(data)

    def drop(self, *args):
        """Runs delkor-drop in the BBS directory; what it printed."""
        return subprocess.run([DROP, *args], cwd=self.bbs, check=True, capture_output=True,
                              text=True).stdout

    def drop_files(self, minutes=30, ansi=True, local=True, node=0, **fields):
        """The drop files of a call by JOE CALLER on COM1 to TEST BBS on `node`, in place of
        any there: PCEDOOR.DA<node> (`fields` sets more of its fields) and EXPRESS.CF<node>."""
        user, config = "PCEDOOR.DA%d" % node, "EXPRESS.CF%d" % node
        for name in (user, config):
            if os.path.exists(self.path(name)):
                os.remove(self.path(name))
        self.drop("create", user, "userName=JOE CALLER", "minutesLeft=%d" % minutes,
                  "userAnsi=%d" % int(ansi), "userLocal=%d" % int(local), "comPort=1",
                  *("%s=%s" % field for field in fields.items()))
        self.drop("create", config, "bbsName=TEST BBS")

    def minutes_left(self, node=0):
        """The caller's minutes left as the user file holds them."""
        return json.loads(self.drop("show", "PCEDOOR.DA%d" % node))["minutesLeft"]


class BbsTest(BbsFiles, unittest.TestCase):
    """A test in its own copy of the example BBS (self.bbs, no drop files), removed when the
    test ends."""

    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.bbs = os.path.join(tmp.name, "bbs")
        copy_example_bbs(self.bbs)

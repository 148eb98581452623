#!/usr/bin/python3
"""delkor-drop: creates, shows and changes the host files, keeps the host's bytes, and
refuses a wrong-size file or an out-of-range value without touching the file."""

import json
import os
import random
import struct
import subprocess
import tempfile
import unittest

from bbs_files import DROP


def run(*args):
    return subprocess.run([DROP, *args], capture_output=True, text=True, timeout=30)


def pstring(data, offset):
    return data[offset + 1 : offset + 1 + data[offset]]


class DropToolTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def ok(self, *args):
        result = run(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def show(self, name):
        return json.loads(self.ok("show", self.path(name)).stdout)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def test_user_file_created_shown_and_changed_at_the_kit_offsets(self):
        self.ok("create", self.path("PCEDOOR.DA7"), "userName=Joe Müller", "securityLevel=110",
                "minutesLeft=-5", "userAnsi=true", "baudRate=14400", "comPort=2",
                "portType=3")
        data = self.read("PCEDOOR.DA7")
        self.assertEqual(len(data), 1704)
        self.assertEqual(pstring(data, 0), b"Joe M\x81ller")  # code page 437
        self.assertEqual(struct.unpack_from("<H", data, 1143)[0], 110)
        self.assertEqual(struct.unpack_from("<h", data, 1317)[0], -5)
        self.assertEqual(data[1319], 1)
        self.assertEqual(struct.unpack_from("<i", data, 1307)[0], 14400)
        self.assertEqual((data[1306], data[1384]), (2, 3))

        shown = self.show("PCEDOOR.DA7")
        self.assertEqual(shown["userName"], "Joe Müller")
        self.assertEqual(shown["minutesLeft"], -5)
        self.assertIs(shown["userAnsi"], True)
        self.assertIs(shown["killUser"], False)

        self.ok("set", self.path("PCEDOOR.DA7"), "killUser=yes", "userComment=calls late")
        shown = self.show("PCEDOOR.DA7")
        self.assertIs(shown["killUser"], True)
        self.assertEqual(shown["userComment"], "calls late")
        self.assertEqual(shown["securityLevel"], 110)

    def test_host_config_tables_and_colours(self):
        self.ok("create", self.path("EXPRESS.CF1"), "bbsName=Night Owl",
                "hostColours[1]=\x1b[0;37m", "hostColours[4]=\x1b[0;34m",
                "computerTypeNames[0]=IBM PC", "computerTypeNames[34]=Amiga",
                "textFileDir=C:\\BBS\\TEXT\\", "portIrq=5", "portBase=0x3F8",
                "bbsLocation=Springfield")
        data = self.read("EXPRESS.CF1")
        self.assertEqual(len(data), 15211)
        self.assertEqual(pstring(data, 501), b"Night Owl")
        self.assertEqual(pstring(data, 1920), b"\x1b[0;37m")
        self.assertEqual(pstring(data, 1953), b"\x1b[0;34m")
        self.assertEqual(pstring(data, 1232 + 16 * 34), b"Amiga")
        self.assertEqual(data[5053], 5)
        self.assertEqual(struct.unpack_from("<H", data, 5054)[0], 0x3F8)
        self.assertEqual(pstring(data, 5271), b"Springfield")

        shown = self.show("EXPRESS.CF1")
        self.assertEqual(shown["hostColours"], {"1": "\x1b[0;37m", "2": "", "3": "",
                                                "4": "\x1b[0;34m"})
        self.assertEqual(shown["computerTypeNames"][0], "IBM PC")
        self.assertEqual(len(shown["computerTypeNames"]), 35)
        self.assertEqual(shown["textFileDir"], "C:\\BBS\\TEXT\\")

    def test_bbs_dat_and_conference_table(self):
        self.ok("create", self.path("BBS.DAT"), "totalCalls=123456", "todayCalls=42")
        data = self.read("BBS.DAT")
        self.assertEqual(len(data), 139)
        self.assertEqual(struct.unpack_from("<iH", data[0:4] + data[17:19]), (123456, 42))
        self.assertEqual(self.show("BBS.DAT"), {"totalCalls": 123456, "todayCalls": 42})

        self.ok("create", self.path("CONFER.CFG"), "--records", "3", "name=Main")
        self.ok("set", self.path("CONFER.CFG"), "--record", "2", "name=Files",
                "directory=D:\\CONF\\", "hasMessageBase=true")
        data = self.read("CONFER.CFG")
        self.assertEqual(len(data), 3 * 718)
        self.assertEqual(pstring(data, 2 * 718 + 17), b"D:\\CONF\\")
        self.assertEqual(data[2 * 718 + 691], 1)
        shown = self.show("CONFER.CFG")
        self.assertEqual([c["name"] for c in shown], ["Main", "", "Files"])
        self.assertIs(shown[2]["hasMessageBase"], True)

        result = run("set", self.path("CONFER.CFG"), "--record", "3", "name=Nope")
        self.assertEqual(result.returncode, 1)
        self.assertIn("record 3 is out of range", result.stderr)

    def test_set_changes_only_the_field_and_keeps_every_host_byte(self):
        rng = random.Random(4)
        for name, size, field, offset, width in [
            ("PCEDOOR.DA0", 1704, "securityLevel=65535", 1143, 2),
            ("EXPRESS.CF0", 15211, "portIrq=7", 5053, 1),
            ("BBS.DAT", 139 * 4, "todayCalls=9", 17, 2),  # the host's later records stay
        ]:
            with self.subTest(name=name):
                before = bytes(rng.randrange(256) for _ in range(size))
                with open(self.path(name), "wb") as f:
                    f.write(before)
                self.ok("set", self.path(name), field)
                after = self.read(name)
                self.assertEqual(len(after), size)
                self.assertEqual(after[:offset], before[:offset])
                self.assertEqual(after[offset + width:], before[offset + width:])
                self.assertNotEqual(after[offset:offset + width], before[offset:offset + width])

        # A new string keeps the old bytes after it in its slot; a claimed length beyond the
        # slot is shown cut to the slot.
        before = bytearray(rng.randrange(256) for _ in range(1704))
        before[0] = 200  # userName claims 200 characters in a slot of 30
        with open(self.path("PCEDOOR.DA1"), "wb") as f:
            f.write(before)
        self.assertEqual(len(self.show("PCEDOOR.DA1")["userName"]), 30)
        self.ok("set", self.path("PCEDOOR.DA1"), "userName=Al")
        after = self.read("PCEDOOR.DA1")
        self.assertEqual(after[0:3], b"\x02Al")
        self.assertEqual(after[3:], bytes(before[3:]))

    def test_refusals_leave_the_file_untouched(self):
        self.ok("create", self.path("PCEDOOR.DA2"), "userName=Joe")
        with open(self.path("EXPRESS.CF2"), "wb") as f:
            f.write(b"\x01" * 15210)
        with open(self.path("CONFER.CFG"), "wb") as f:
            f.write(b"\x00" * 1000)
        cases = [
            (["set", "PCEDOOR.DA2", "securityLevel=65536"], "out of range (0 to 65535)"),
            (["set", "PCEDOOR.DA2", "minutesLeft=-32769"], "out of range"),
            (["set", "PCEDOOR.DA2", "ratioType=4"], "out of range (0 to 3)"),
            (["set", "PCEDOOR.DA2", "userName=" + "x" * 31], "the field holds 30"),
            (["set", "PCEDOOR.DA2", "userName=Ann", "totalCalls=ten"], "not a number"),
            (["set", "PCEDOOR.DA2", "vipUser=maybe"], "not true or false"),
            (["set", "PCEDOOR.DA2", "noSuchField=1"], "no field 'noSuchField'"),
            (["set", "EXPRESS.CF2", "portIrq=3"], "15210 bytes"),
            (["show", "EXPRESS.CF2"], "15210 bytes"),
            (["set", "CONFER.CFG", "name=Main"], "records of 718 bytes"),
            (["create", "PCEDOOR.DA2"], "already exists"),
        ]
        files = ["PCEDOOR.DA2", "EXPRESS.CF2", "CONFER.CFG"]
        before = {name: (self.read(name), os.stat(self.path(name)).st_mtime_ns) for name in files}
        for args, message in cases:
            with self.subTest(args=args):
                result = run(args[0], self.path(args[1]), *args[2:])
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
        for name in files:
            self.assertEqual((self.read(name), os.stat(self.path(name)).st_mtime_ns),
                             before[name], name)
        self.assertEqual(sorted(os.listdir(self.dir.name)), sorted(files))  # no temp files

    def test_replacement_keeps_the_permissions(self):
        self.ok("create", self.path("PCEDOOR.DA3"))
        os.chmod(self.path("PCEDOOR.DA3"), 0o640)
        self.ok("set", self.path("PCEDOOR.DA3"), "uploads=3")
        self.assertEqual(os.stat(self.path("PCEDOOR.DA3")).st_mode & 0o777, 0o640)

    def test_a_linked_file_is_replaced_where_it_lies(self):
        os.mkdir(self.path("host"))
        self.ok("create", self.path("host/PCEDOOR.DA4"))
        os.symlink("host/PCEDOOR.DA4", self.path("PCEDOOR.DA4"))
        self.ok("set", self.path("PCEDOOR.DA4"), "uploads=3")
        self.assertTrue(os.path.islink(self.path("PCEDOOR.DA4")))
        self.assertEqual(self.show("host/PCEDOOR.DA4")["uploads"], 3)

    def test_usage_errors(self):
        for args in (["show"], ["frob", self.path("BBS.DAT")], ["show", self.path("NOTES.TXT")],
                     ["set", self.path("BBS.DAT")]):
            with self.subTest(args=args):
                self.assertEqual(run(*args).returncode, 2)
        fields = self.ok("fields", "user").stdout
        self.assertIn("minutesLeft", fields)
        self.assertIn("1317", fields)


if __name__ == "__main__":
    unittest.main()

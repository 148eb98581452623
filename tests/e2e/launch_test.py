#!/usr/bin/python3
"""delkor-launch running morvane as today's BBS hosts start a door: a DOOR32.SYS with the
caller's socket on line 2, a door on stdin/stdout of a pty the host made (forkpty), a DOOR.SYS
or DORINFO1.DEF in the host's node temp directory in any case, a line reached over TCP; two
nodes at once into one archive, each shown as the host's node; a node directory one live
door's; the settings file and a door directory made with --setup, for a host command line as
short as `delkor-launch --stdio DROPFILE`; the caller's record made from the drop file; a bad
drop file, settings file or command line refused."""

import json
import os
import re
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from apply_local_test import FIELDS, report_bytes
from bbs_files import BbsTest
from caller import Caller, wait_exit
from sysop_terminal import BIN, DOOR, EXAMPLE_BBS, no_console

LAUNCH = os.path.join(BIN, "delkor-launch")
DROP = os.path.join(BIN, "delkor-drop")
CONSOLE = os.path.join(BIN, "delkor-console")
CLOCK = "2026-03-14T21:30:00"
CLOSING = "ZOT bRiNGS yOU tHiS eXCELLENT aPPLY dOOR!!.."
HEADER = re.compile(rb"=== \d{4}-\d\d-\d\d \d\d:\d\d:\d\d  node (\d+)  (.*) ===\r\n")
LONG_NAME = "Maximilian Alexander von Hohenzollern-Sigmaringen"


def example_files():
    """The example BBS's files but its drop files, as a door directory has them."""
    return sorted(name for name in os.listdir(EXAMPLE_BBS)
                  if not re.match(r"(PCEDOOR\.DA|EXPRESS\.CF)\d$", name))


def door32(comm_type=2, handle=0, name="JOE CALLER", node=1, lines=11):
    """A DOOR32.SYS as a host writes it, its first `lines` lines."""
    text = ["%d" % comm_type, "%d" % handle, "115200", "Example BBS 1.0", "1", name, "JOE",
            "100", "42", "1", "%d" % node][:lines]
    return "".join(line + "\r\n" for line in text).encode("utf-8")


def door_sys(node):
    """A 52-line DOOR.SYS of a telnet caller (hosts write COM1: for one)."""
    text = ["0"] * 52
    text[0], text[1], text[3], text[9], text[14], text[18], text[19], text[20], text[34] = (
        "COM1:", "38400", "%d" % node, "JOE CALLER", "100", "42", "GR", "25", "THE SYSOP")
    return "".join(line + "\r\n" for line in text).encode("cp437")


def dorinfo():
    text = ["TEST BBS", "THE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOE", "CALLER",
            "Springfield", "1", "100", "42", "-1"]
    return "".join(line + "\r\n" for line in text).encode("cp437")


def answers(node):
    text = "node %d" % node
    return [text[:width] for _, _, width in FIELDS]


class Launched(BbsTest):
    """self.bbs is the door's directory; the host's files are in self.host."""

    def setUp(self):
        super().setUp()
        self.host = os.path.join(os.path.dirname(self.bbs), "host")
        os.mkdir(self.host)
        self.archive = os.path.join(self.host, "reports.txt")

    def host_file(self, name, data):
        path = os.path.join(self.host, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def launch_argv(self, drop_file, *options, door=(DOOR,)):
        return [LAUNCH, "--door-dir", self.bbs, "--archive", self.archive, *options, drop_file,
                "--", *door]

    def start_on_socket(self, node, name, **env):
        """A caller on a socket the launcher inherits, its handle on DOOR32.SYS line 2; `env`
        adds to the door's environment."""
        caller, theirs = Caller.socket_pair()
        drop = self.host_file("node%d/DOOR32.SYS" % node,
                              door32(handle=theirs.fileno(), name=name, node=node))
        door = subprocess.Popen(self.launch_argv(drop), cwd=self.host, pass_fds=[theirs.fileno()],
                                env=dict(no_console(DELKOR_CLOCK=CLOCK), **env),
                                stdin=subprocess.DEVNULL)
        theirs.close()
        self.addCleanup(self.stop, door)
        self.addCleanup(caller.hang_up)
        return caller, door

    @staticmethod
    def stop(door):
        if isinstance(door, int):
            try:
                os.kill(door, 9)
                os.waitpid(door, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        elif door.poll() is None:
            door.kill()
            door.wait()

    @staticmethod
    def wait_form(caller):
        caller.wait_until("the form", lambda: caller.rows()[21].startswith("RLX:"))

    @classmethod
    def fill_form(cls, caller, node, last_enter=True):
        cls.wait_form(caller)
        for index, (column, row, _) in enumerate(FIELDS):
            caller.wait_cursor(column, row)
            caller.press(list(answers(node)[index]))
            if last_enter or index < len(FIELDS) - 1:
                caller.press(["Enter"])

    def node_dir(self, node):
        return os.path.join(self.bbs, "nodes", str(node))

    @staticmethod
    def user_record_at(path):
        return json.loads(subprocess.run([DROP, "show", path], check=True, capture_output=True,
                                         text=True).stdout)

    def user_record(self, node):
        """The caller's record in the node directory, the kit's node file of the host's node
        (0 for a node above 9)."""
        return self.user_record_at(
            os.path.join(self.node_dir(node), "PCEDOOR.DA%d" % (node if node < 10 else 0)))

    def archived(self, archive=None):
        """The archive's entries: (node, caller's name as stored, report)."""
        with open(archive or self.archive, "rb") as f:
            data = f.read()
        parts = HEADER.split(data)
        self.assertEqual(parts[0], b"", "the archive starts with a header")
        return [(int(parts[i]), parts[i + 1].decode("cp437"), parts[i + 2])
                for i in range(1, len(parts), 3)]


class TwoNodesAtOnce(Launched):
    """The socket on DOOR32.SYS line 2: Synchronet and Mystic with socket I/O, Maximus's
    xtern_door32, Talisman."""

    def test_nodes_3_and_12_each_keep_their_report_and_both_land_in_the_archive(self):
        # Each door serves its console on a socket and logs to one file: the sysop reads the
        # host's node in both, as far as the kit's one-digit node reaches (node 12 runs as its
        # node 0).
        consoles = os.path.join(self.host, "consoles")
        os.mkdir(consoles)
        log = os.path.join(self.host, "doors.log")
        names = {3: "Jürgen Müller", 12: LONG_NAME}
        calls = {node: self.start_on_socket(
                     node, name, DELKOR_LOG=log,
                     DELKOR_CONSOLE="socket:%s/node%d.sock" % (consoles, node))
                 for node, name in names.items()}
        stored = {3: "Jürgen Müller", 12: LONG_NAME[:30]}
        for node, (caller, _) in calls.items():
            self.fill_form(caller, node, last_enter=False)
        listing = subprocess.run([CONSOLE, "--list", consoles], capture_output=True, text=True,
                                 check=True, timeout=20).stdout
        self.assertEqual([re.split(" {2,}", line) for line in listing.splitlines()][1:],
                         [["node12.sock", "0", stored[12], "-"],
                          ["node3.sock", "3", stored[3], "-"]])
        for caller, _ in calls.values():  # both end at once
            caller.press(["Enter"])
        for node, (caller, door) in calls.items():
            caller.wait_text(CLOSING)
            self.assertEqual(wait_exit(door), 0, "node %d" % node)

        for node in names:
            with open(os.path.join(self.node_dir(node), "APPLY.TXT"), "rb") as f:
                self.assertEqual(f.read(), report_bytes("KELDORAN", answers(node)))
        self.assertFalse(os.path.exists(self.path("APPLY.TXT")), "the door directory's report")
        self.assertEqual(sorted(self.archived()),
                         [(node, stored[node], report_bytes("KELDORAN", answers(node)))
                          for node in (3, 12)])
        for node in names:
            user = self.user_record(node)
            self.assertEqual((user["userName"], user["userNode"], user["minutesLeft"] <= 42,
                              user["securityLevel"], user["userAnsi"], user["userLocal"]),
                             (stored[node], node, True, 100, True, False))
        with open(log, encoding="utf-8") as f:
            logged = f.read().splitlines()
        self.assertEqual(sorted(re.search(r' node=(\d+) event=start user="([^"]*)"', line).groups()
                                for line in logged if "event=start" in line),
                         [("0", stored[12]), ("3", stored[3])])
        self.assertEqual(sorted(re.search(r" node=(\d+) event=end ", line).group(1)
                                for line in logged if "event=end" in line), ["0", "3"])

        # The next caller on node 3 hangs up at the form: the door empties its report, and
        # nothing more is archived.
        caller, door = self.start_on_socket(3, "SOMEONE ELSE")
        self.wait_form(caller)
        caller.hang_up()
        self.assertEqual(wait_exit(door), 99)
        self.assertEqual(len(self.archived()), 2)


class OneDoorANode(Launched):
    """ENiGMA½ can start a door for a caller who has gone and give the node to the next one:
    the node directory belongs to the door that runs in it, as long as it runs."""

    def launch_on(self, node, name):
        drop = self.host_file("late%d/DOOR32.SYS" % node, door32(name=name, node=node))
        return subprocess.run(self.launch_argv(drop, door=("true",)), cwd=self.host,
                              capture_output=True, text=True, timeout=20,
                              stdin=subprocess.DEVNULL)

    def test_a_second_launch_on_a_node_whose_door_runs_is_refused(self):
        caller, door = self.start_on_socket(5, "FIRST CALLER")
        self.wait_form(caller)
        refused = ("delkor-launch: node 5 is in use: its directory %s belongs to a door that "
                   "still runs\n" % os.path.join(self.bbs, "nodes/5"))
        result = self.launch_on(5, "SECOND CALLER")
        self.assertEqual((result.returncode, result.stderr), (1, refused))
        self.assertEqual(self.user_record(5)["userName"], "FIRST CALLER")
        self.assertEqual(self.launch_on(6, "ANOTHER NODE").returncode, 0)

        # The host loses the launcher: the door it started still holds the node.
        door.kill()
        door.wait()
        self.assertEqual(self.launch_on(5, "SECOND CALLER").stderr, refused)
        caller.hang_up()
        deadline = time.monotonic() + 20
        while self.launch_on(5, "SECOND CALLER").returncode != 0:
            self.assertLess(time.monotonic(), deadline, "the node stays locked after its door")
            time.sleep(0.05)
        self.assertEqual(self.user_record(5)["userName"], "SECOND CALLER")
        self.assertFalse(os.path.exists(self.archive))


class TheHostEndsTheCall(Launched):
    def test_a_hangup_signal_to_the_launcher_reaches_the_door(self):
        caller, door = self.start_on_socket(2, "JOE CALLER")
        self.wait_form(caller)
        door.send_signal(signal.SIGHUP)
        self.assertEqual(wait_exit(door), 99)  # the door's lost carrier
        self.assertFalse(os.path.exists(self.archive))


class HostLaunchStyles(Launched):
    """Stdio on a pty the host made (Synchronet and ENiGMA with stdio, Maximus's xtern_run,
    WWIV's drop files in the node's temp directory); a line the host serves (ENiGMA's socket)."""

    def run_call(self, argv, node, cwd=None, archive=None):
        """The door through the launcher on a pty the host made, the caller its master."""
        caller, pid = Caller.fork_door(argv, cwd or self.host, no_console(DELKOR_CLOCK=CLOCK))
        self.addCleanup(self.stop, pid)
        self.fill_form(caller, node)
        caller.wait_text(CLOSING)
        self.assertEqual(wait_exit(pid), 0)
        self.assertEqual(self.archived(archive)[-1][::2],
                         (node, report_bytes("KELDORAN", answers(node))))

    def test_a_door_on_the_stdio_of_a_pty_the_host_made(self):
        # The drop file in the host's node temp directory, in the case the host wrote its name
        # (WWIV: lower case), named in the case of the recipes. DOOR32.SYS's line 2 means
        # nothing then; DORINFO1.DEF gives no node, the host's command line does.
        for node, written, named, data, options in (
                (3, "door32.sys", "DOOR32.SYS", door32(node=3, handle=-1), []),
                (5, "DOOR.SYS", "door.sys", door_sys(5), []),
                (4, "dorinfo1.def", "DORINFO1.DEF", dorinfo(), ["--node", "4"])):
            with self.subTest(drop_file=written):
                self.host_file(os.path.join("temp%d" % node, written), data)
                drop = os.path.join(self.host, "temp%d" % node, named)
                self.run_call(self.launch_argv(drop, "--stdio", *options), node)

    def test_a_drop_file_that_says_local_is_still_a_call_on_the_named_line(self):
        # Synchronet's Standard I/O writes comm type 0 and socket -1: the caller is on the
        # stdio pty the host made, which is also the door's controlling terminal. The door must
        # not take it for the sysop's console, so ESC j is the caller's key, not Alt-J.
        log = os.path.join(self.host, "door.log")
        env = {name: value for name, value in os.environ.items()
               if not name.startswith("DELKOR_")}
        env.update(DELKOR_CLOCK=CLOCK, DELKOR_LOG=log)
        drop = self.host_file("node3/DOOR32.SYS", door32(comm_type=0, handle=-1, node=3))
        caller, pid = Caller.fork_door(self.launch_argv(drop, "--stdio"), self.host, env)
        self.addCleanup(self.stop, pid)
        self.wait_form(caller)
        column, row, _ = FIELDS[0]
        caller.wait_cursor(column, row)
        caller.send(b"\x1bj")
        caller.wait_until("the j typed", lambda: caller.rows()[row][column - 1:column] == "j")
        self.assertNotIn(b"SysOp has left the building", caller.received)
        caller.hang_up()
        self.assertEqual(wait_exit(pid), 99)
        with open(log) as f:
            self.assertIn("node=3 event=start user=\"JOE CALLER\" line=stdio", f.readline())

    def test_a_door_that_connects_to_the_line_the_host_serves(self):
        with socket.socket() as server:
            server.bind(("127.0.0.1", 0))
            server.listen(1)
            drop = self.host_file("node7/DOOR32.SYS", door32(node=7, handle=-1))
            door = subprocess.Popen(
                self.launch_argv(drop, "--tcp", "127.0.0.1:%d" % server.getsockname()[1]),
                cwd=self.host, env=no_console(DELKOR_CLOCK=CLOCK), stdin=subprocess.DEVNULL)
            self.addCleanup(self.stop, door)
            server.settimeout(20)
            line, _ = server.accept()
        line.setblocking(False)
        caller = Caller(line.detach())
        self.addCleanup(caller.hang_up)
        self.fill_form(caller, 7)
        caller.wait_text(CLOSING)
        self.assertEqual(wait_exit(door), 0)
        self.assertEqual(self.archived()[-1][0], 7)

    def test_a_door_directory_made_with_setup_takes_the_shortest_host_command_line(self):
        # Synchronet's Command Line field holds 100 characters: its Start-up Directory is the
        # door directory, whose settings name the door and the archive.
        door_dir = os.path.join(self.host, "morvane")
        made = subprocess.run([LAUNCH, "--setup", door_dir], capture_output=True, text=True,
                              timeout=20)
        self.assertEqual((made.returncode, made.stderr), (0, ""))
        example = example_files()
        self.assertEqual(sorted(os.listdir(door_dir)),
                         sorted(example + ["delkor-launch.conf", "nodes", "reports"]))
        self.assertEqual(os.listdir(os.path.join(door_dir, "nodes")), [])
        with open(os.path.join(door_dir, "delkor-launch.conf")) as f:
            settings = [line.strip() for line in f if not line.startswith("#")]
        self.assertEqual(settings, ["door = " + os.path.realpath(DOOR),
                                    "archive = reports/applications.txt"])

        drop = self.host_file("node2/door32.sys", door32(comm_type=0, handle=-1, node=2))
        self.run_call([LAUNCH, "--stdio", drop], 2, cwd=door_dir,
                      archive=os.path.join(door_dir, "reports", "applications.txt"))
        node_dir = os.path.join(door_dir, "nodes", "2")
        links = sorted(name for name in os.listdir(node_dir)
                       if os.path.islink(os.path.join(node_dir, name)))
        self.assertEqual(links, [name for name in example if name != "APPLY.TXT"])

        again = subprocess.run([LAUNCH, "--setup", door_dir], capture_output=True, text=True,
                               timeout=20)
        self.assertEqual(again.returncode, 1)
        taken = re.fullmatch(r"delkor-launch: %s holds (.+) already: --setup makes a new door "
                             r"directory and never changes one\n" % re.escape(door_dir),
                             again.stderr)
        self.assertTrue(taken, again.stderr)
        self.assertIn(taken.group(1), example)


class TheLineAndTheNodeDirectory(Launched):
    """The launcher running a shell in place of a door, to see what a door is given."""

    SHOW = 'echo "$PWD|$PCEXPRESS|${DELKOR_COM1-unset}|$0"'

    def given(self, data, *options, name="DOOR32.SYS", door=None, cwd=None):
        """What the door is given: its directory, PCEXPRESS, DELKOR_COM1 and its last
        argument (the kit's node switch)."""
        drop = self.host_file(name, data)
        result = subprocess.run(
            self.launch_argv(drop, *options, door=door or ("sh", "-c", self.SHOW)),
            cwd=cwd or self.host, env=dict(os.environ, DELKOR_COM1="stdio"), capture_output=True,
            text=True, timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.strip().split("|")

    def test_the_line_comes_from_the_drop_file_and_the_options(self):
        cases = [
            (door32(handle=9), [], "fd:9,telnet"),
            (door32(comm_type=0), ["--local"], "unset"),
            (door32(comm_type=0), ["--stdio"], "stdio"),
            (door32(comm_type=0), ["--tcp", "127.0.0.1:23"], "tcp:127.0.0.1:23"),
            (door32(comm_type=0), ["--unix", "/run/wwivexec.sock"], "unix:/run/wwivexec.sock"),
            (door32(comm_type=1), ["--serial-device", "/dev/ttyS1"], "tty:/dev/ttyS1"),
            (door32(handle=9), ["--stdio"], "stdio"),
            (door32(handle=9), ["--charset", "utf8"], "fd:9,telnet,utf8"),
            (door32(handle=9), ["--stdio", "--charset", "auto"], "stdio,auto"),
            (door32(handle=9), ["--charset", "cp437"], "fd:9,telnet"),
        ]
        for data, options, line in cases:
            with self.subTest(options=options, line=line):
                self.assertEqual(self.given(data, *options)[2], line)

    def test_the_door_runs_in_its_node_directory_as_the_hosts_node(self):
        # The kit's node is the host's as far as its switch -N<digit> and its file names
        # PCEDOOR.DA<digit> reach; above, the kit's node 0 with the host's in the record.
        for node, options, directory, kit_node in (
                (4, [], self.node_dir(4), 4),
                (0, [], self.node_dir(0), 0),
                (40, ["--node-dir", os.path.join(self.host, "n{node}"), "--node", "40"],
                 os.path.join(self.host, "n40"), 0)):
            with self.subTest(node=node):
                cwd, home, _, switch = self.given(door32(node=min(node, 9)), *options)
                self.assertEqual((cwd, home, switch), (directory, directory + "/",
                                                       "-N%d" % kit_node))
                record = os.path.join(cwd, "PCEDOOR.DA%d" % kit_node)
                self.assertEqual(self.user_record_at(record)["userNode"], node)
                self.assertEqual(os.path.getsize(os.path.join(cwd, "EXPRESS.CF%d" % kit_node)),
                                 15211)

    def test_only_the_regular_files_of_the_door_directory_are_linked(self):
        # The archive, the settings file, the report and the door directory's subdirectories
        # (its nodes/ among them) stay out of every node directory.
        os.mkdir(self.path("private"))
        self.write("delkor-launch.conf", "charset = utf8\n")
        self.write("all.txt", "=== the archive of every caller ===\n")
        self.write("APPLY.TXT", "the last report\n")
        os.symlink(self.path("DEMO.ANS"), self.path("LINKED.ANS"))
        cwd, _, line, _ = self.given(door32(node=4, handle=9), "--archive", self.path("all.txt"))
        self.assertEqual(line, "fd:9,telnet,utf8")
        self.assertEqual(
            sorted((name, os.readlink(os.path.join(cwd, name))) for name in os.listdir(cwd)
                   if os.path.islink(os.path.join(cwd, name))),
            [(name, self.path(name)) for name in sorted(example_files() + ["LINKED.ANS"])])


class TheSettingsFile(Launched):
    """delkor-launch.conf in the door directory (here the current directory, as a host's
    start-up directory makes it) gives the options' defaults; the command line overrides."""

    SHOW = "#!/bin/sh\necho \"$PWD|${DELKOR_COM1-unset}|$*\"\n"

    def setUp(self):
        super().setUp()
        self.write("show", self.SHOW)
        os.chmod(self.path("show"), 0o755)
        self.drop_file = self.host_file("node4/door32.sys", door32(node=4, handle=9))

    def run_here(self, settings, *argv):
        self.write("delkor-launch.conf", settings)
        return subprocess.run([LAUNCH, *argv], cwd=self.bbs, capture_output=True, text=True,
                              timeout=20, stdin=subprocess.DEVNULL)

    def test_the_settings_are_the_defaults_the_command_line_overrides(self):
        cases = [
            ("door = ./show one  two\n", [self.drop_file],
             [self.node_dir(4), "fd:9,telnet", "one two -N4"]),
            ("# the door\n\n  door=./show # beside it\ncharset = auto\nnode-dir = n/{node}\n",
             [self.drop_file], [self.path("n/4"), "fd:9,telnet,auto", "-N4"]),
            ("door = ./show\ncharset = auto\nnode-dir = n/{node}\n",
             ["--charset", "cp437", "--node-dir", os.path.join(self.host, "x"), "--stdio",
              self.drop_file, "--", "./show", "mine"],
             [os.path.join(self.host, "x"), "stdio", "mine -N4"]),
        ]
        for settings, argv, shown in cases:
            with self.subTest(settings=settings, argv=argv):
                result = self.run_here(settings, *argv)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.strip().split("|"), shown)

    def test_the_archive_and_the_report_of_the_settings(self):
        report = "echo 'hANDLE : Night0wl' > MINE.TXT"
        self.write("put", "#!/bin/sh\n" + report + "\n")
        os.chmod(self.path("put"), 0o755)
        os.mkdir(self.path("reports"))
        result = self.run_here("door = ./put\narchive = reports/all.txt\nreport = MINE.TXT\n",
                               self.drop_file)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertEqual([(node, name, text) for node, name, text
                          in self.archived(self.path("reports/all.txt"))],
                         [(4, "JOE CALLER", b"hANDLE : Night0wl\n")])

    def test_a_bad_settings_file_is_refused_at_its_line(self):
        conf = self.path("delkor-launch.conf")
        cases = [
            ("door = ./show\ndoors = x\n",
             "line 2: unknown setting 'doors' (door, archive, report, charset or node-dir)"),
            ("charset = latin1\n", "line 1: unknown charset 'latin1' (cp437, utf8 or auto)"),
            ("door ./show\n", "line 1: 'door ./show' is no setting (name = value)"),
            ("archive =\n", "line 1: 'archive' needs a value"),
            ("door = a\n# again\ndoor = b\n", "line 3: 'door' is set on line 1 already"),
            ("\x1b[2J\x00= x\n", "line 1: unknown setting '\\x1B[2J\\x00' (door, archive, "
                                 "report, charset or node-dir)"),
        ]
        for settings, why in cases:
            with self.subTest(settings=settings):
                result = self.run_here(settings, self.drop_file)
                self.assertEqual((result.returncode, result.stderr),
                                 (2, "delkor-launch: %s: %s\n" % (conf, why)))
        result = self.run_here("charset = utf8\n", self.drop_file)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.splitlines()[0],
                         "delkor-launch: the door to run is needed: give it after --, or as "
                         "'door' in %s" % conf)


class Refusals(Launched):
    def launch(self, *argv):
        return subprocess.run([LAUNCH, *argv], cwd=self.host, capture_output=True, text=True,
                              timeout=20, stdin=subprocess.DEVNULL)

    def test_a_bad_drop_file_is_refused_at_its_line_with_exit_2(self):
        # What a field holds is quoted on one short line, however long and whatever its bytes.
        cases = [
            (door32(lines=10), "line 11: missing (the file has 10 lines; this form has 11)"),
            (door32(node=-1), "line 11: '-1' is not a node number"),
            (door32().replace(b"\r\n42\r\n", b"\r\n" + b"9" * 1000000 + b"\x00\x1b\r\n"),
             "line 9: '" + "9" * 32 + "'... is not a number"),
        ]
        for data, why in cases:
            with self.subTest(why=why[:40]):
                drop = self.host_file("DOOR32.SYS", data)
                result = self.launch("--door-dir", self.bbs, drop, "--", DOOR)
                self.assertEqual((result.returncode, result.stderr),
                                 (2, "delkor-launch: %s: %s\n" % (drop, why)))
        self.assertFalse(os.path.exists(os.path.join(self.bbs, "nodes")))

    def test_the_command_line(self):
        drop = self.host_file("DOOR32.SYS", door32())
        local = self.host_file("local/DOOR32.SYS", door32(comm_type=0))
        dorinfo1 = self.host_file("DORINFO1.DEF", dorinfo())
        outside = ("delkor-launch: the report %s is outside the node directory, where another "
                   "node's door may write it: --archive takes a report named relative to it\n")
        cases = [
            ([drop], 2, "delkor-launch: the door to run is needed: give it after --, or as "
                        "'door' in %s/delkor-launch.conf\n" % self.host),
            ([drop, "--"], 2, "delkor-launch: the door to run is needed after --\n"),
            (["--format", "chain", drop, "--", DOOR], 2,
             "delkor-launch: unknown format 'chain' (door32, doorsys or dorinfo)\n"),
            ([self.host_file("CHAIN.TXT", b""), "--", DOOR], 2,
             "delkor-launch: cannot tell the form of '%s' from its name; give --format\n"
             % os.path.join(self.host, "CHAIN.TXT")),
            ([self.host_file("DOOR.SYS", door_sys(2)), "--", DOOR], 2,
             "delkor-launch: %s: the call is on a serial line; give its device with "
             "--serial-device\n" % os.path.join(self.host, "DOOR.SYS")),
            ([local, "--", DOOR], 2,
             "delkor-launch: %s: the drop file says the call is local, and no line is named: "
             "give the caller's line with --stdio, --tcp HOST:PORT, --unix PATH or "
             "--serial-device PATH (--local only for a call at this keyboard)\n" % local),
            (["--stdio", dorinfo1, "--", DOOR], 2,
             "delkor-launch: %s: a DORINFO file does not say the node; give it with --node N\n"
             % dorinfo1),
            (["--stdio", "--local", drop, "--", DOOR], 2,
             "delkor-launch: --stdio, --tcp, --unix, --serial-device and --local are different "
             "lines; give one\n"),
            (["--archive", self.archive, "--report", "/srv/APPLY.TXT", drop, "--", DOOR], 2,
             outside % "'/srv/APPLY.TXT'"),
            (["--archive", self.archive, "--report", "..\\APPLY.TXT", drop, "--", DOOR], 2,
             outside % "'..\\\\APPLY.TXT'"),
            (["--door-dir", self.bbs, "--archive", "/nonexistent/all.txt", drop, "--", DOOR], 1,
             "delkor-launch: the archive /nonexistent/all.txt cannot be written: its directory "
             "/nonexistent/: No such file or directory\n"),
            (["--setup", self.bbs, drop], 2, "delkor-launch: --setup DIR takes nothing else\n"),
            (["--door-dir", self.bbs, drop, "--", "/nonexistent/door"], 1,
             "delkor-launch: cannot run /nonexistent/door: No such file or directory\n"),
        ]
        for argv, code, first_line in cases:
            with self.subTest(argv=argv):
                result = self.launch(*argv)
                self.assertEqual(result.returncode, code)
                self.assertEqual(result.stderr.splitlines(True)[0], first_line)
        for option in ("--help", "--version"):
            result = self.launch(option)
            self.assertEqual((result.returncode, result.stderr), (0, ""))
            self.assertTrue(result.stdout.startswith(
                "usage: delkor-launch" if option == "--help" else "delkor-launch 2.67"))


if __name__ == "__main__":
    unittest.main()

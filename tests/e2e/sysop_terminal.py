"""The sysop's side of an end-to-end test: programs run on a real terminal, a private tmux
server with one 80 by 25 window, or without a console with the last screen dumped to a file.
Where the binaries and the example BBS are."""

import itertools
import os
import re
import shlex
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
BIN = os.path.abspath(os.environ.get("DELKOR_BIN", os.path.join(HERE, "../../build/bin")))
EXAMPLE_BBS = os.path.join(HERE, "../../examples/bbs")
DOOR = os.path.join(BIN, "morvane")

_servers = itertools.count()

# What the shell does once the program in the window has ended: its exit code into ./rc, then
# the window's title set to "ended", which tmux shows only after everything the program wrote
# before it. The window stays open.
AFTER_PROGRAM = "echo $? > rc; printf '\\033]2;ended\\033\\\\'; sleep 60"


def cp437(text):
    """The Unicode the console shows for CP437 text."""
    return text.encode("latin-1").decode("cp437")


def no_console(**wiring):
    """The environment of a program run without a console; `wiring` adds variables."""
    return dict(os.environ, DELKOR_CONSOLE="none", **wiring)


def dumped_env(directory, **wiring):
    """The environment of a program run without a console, its last screen dumped to
    screen.txt in `directory`."""
    return no_console(DELKOR_SCREEN_DUMP=os.path.join(directory, "screen.txt"), **wiring)


def dumped_screen(directory):
    """The rows, 1-based, of the last screen dumped to `directory`."""
    with open(os.path.join(directory, "screen.txt"), encoding="utf-8") as f:
        return [""] + f.read().split("\n")


def run_dumped(program, args=(), cwd=None, **wiring):
    """Runs a program without a console (stdin empty); its exit code and its last screen's
    rows, 1-based. `wiring` adds variables to the environment."""
    result = subprocess.run([program, *args], cwd=cwd, env=dumped_env(cwd, **wiring),
                            timeout=60, stdin=subprocess.DEVNULL, capture_output=True)
    return result, dumped_screen(cwd)


class SysopTerminal:
    """One private tmux server with one 80x25 window, stopped when the test ends."""

    def __init__(self, test, name="sysop"):
        self.socket = "delkor-%s-%d-%d" % (name, os.getpid(), next(_servers))
        self.rc = None
        test.addCleanup(self.stop)

    def tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True, timeout=20)
        if result.returncode != 0:
            raise AssertionError("tmux %s: %s" % (" ".join(args), result.stderr))
        return result.stdout

    def start(self, command, cwd=None, env=()):
        """Runs a shell command line in the window; `env` holds "NAME=value" settings."""
        where = ["-c", cwd] if cwd else []
        settings = [arg for setting in env for arg in ("-e", setting)]
        self.tmux("new-session", "-d", "-x", "80", "-y", "25", *where, *settings, command)

    def run(self, directory, program, args=(), clock=None):
        """Runs a program of the kit in `directory` with the console on this terminal; its
        exit code lands in ./rc, and the window stays open after it."""
        line = " ".join(shlex.quote(part) for part in (program, *args))
        command = "sh -c " + shlex.quote(line + "; " + AFTER_PROGRAM)
        env = ["DELKOR_CONSOLE=tty", "TERM=xterm"]
        if clock:
            env.append("DELKOR_CLOCK=" + clock)
        self.rc = os.path.join(directory, "rc")
        self.start(command, cwd=directory, env=env)

    def stop(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)

    def text(self):
        return self.tmux("capture-pane", "-p")

    def screen(self):
        """The rows, 1-based, trailing blanks removed."""
        return [""] + self.text().split("\n")

    def cursor(self):
        """Column and row, 1-based."""
        x, y = self.tmux("display", "-p", "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def shell_pid(self):
        return int(self.tmux("list-panes", "-F", "#{pane_pid}").split()[0])

    def keys(self, *names):
        """Sends tmux key names at once."""
        self.tmux("send-keys", *names)

    def literal(self, text):
        self.tmux("send-keys", "-l", text)

    def press(self, names):
        """Sends keys one at a time, as a typist does."""
        for name in names:
            self.keys(name)
            # Let a lone ESC be told from the start of a key sequence.
            time.sleep(0.06 if name == "Escape" else 0.02)

    def wait_until(self, what, predicate, timeout=30):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if predicate():
                return
            time.sleep(0.02)
        raise AssertionError("timed out waiting for %s; screen:\n%s"
                             % (what, "\n".join(self.screen())))

    def wait_text(self, text, timeout=30):
        self.wait_until(repr(text), lambda: any(text in row for row in self.screen()), timeout)

    def wait_for(self, pattern, timeout=30):
        """Waits for a row matching the regular expression; returns the screen's text."""
        deadline = time.monotonic() + timeout
        while True:
            text = self.text()
            if re.search(pattern, text, re.M):
                return text
            if time.monotonic() > deadline:
                raise AssertionError("no %r on the screen:\n%s" % (pattern, text))
            time.sleep(0.05)

    def title(self):
        return self.tmux("display", "-p", "#{pane_title}").strip()

    def exit_code(self, timeout=30):
        """The exit code of the program started with AFTER_PROGRAM after it (as run() does),
        once the window shows everything the program wrote."""
        self.wait_until("the program's end", lambda: self.title() == "ended", timeout)
        with open(self.rc) as f:
            return int(f.read())

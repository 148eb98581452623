#!/usr/bin/python3
"""One call to a door built outside the tree against the installed kit: a copy of the
installed example BBS, drop files made by the installed delkor-drop, a telnet caller who is
greeted by name and answers; the door ends with exit code 0.

usage: hello_call.py DOOR PREFIX"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../e2e"))
from caller import Caller, free_port, wait_exit  # noqa: E402


def main(door, prefix):
    drop = os.path.join(prefix, "bin", "delkor-drop")
    with tempfile.TemporaryDirectory() as tmp:
        bbs = os.path.join(tmp, "bbs")
        shutil.copytree(os.path.join(prefix, "share/morvane/examples/bbs"), bbs)
        for args in (["PCEDOOR.DA0", "userName=JOE CALLER", "minutesLeft=30", "userAnsi=1",
                      "userLocal=0", "comPort=1"], ["EXPRESS.CF0", "bbsName=TEST BBS"]):
            subprocess.run([drop, "create", *args], cwd=bbs, check=True)
        port = free_port()
        env = dict(os.environ, DELKOR_COM1="listen:127.0.0.1:%d,telnet" % port,
                   DELKOR_CONSOLE="none")
        process = subprocess.Popen([door], cwd=bbs, env=env)
        try:
            caller = Caller.connect(port)
            caller.wait_text("Hello, JOE CALLER!")
            caller.press(list("hi") + ["Enter"])
            caller.wait_closed()
            code = wait_exit(process)
        finally:
            if process.poll() is None:
                process.kill()
        if code != 0:
            raise SystemExit("%s ended with exit code %d" % (door, code))
    print("hello door: the caller was greeted and the door ended with exit code 0")


if __name__ == "__main__":
    main(*sys.argv[1:])

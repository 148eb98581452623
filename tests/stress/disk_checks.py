"""A whole call on a disk that fills up, and under a file-size limit: the door ends by itself
(a limit is a write error, not a death by SIGXFSZ), each drop file is wholly old or wholly new,
the report is a beginning of itself, and nothing is left behind in the BBS directory."""

import os
import shutil
import subprocess
import sys
import tempfile

from door_call import Bbs, Door, DropFiles, Failure, fill_form, first_output, report_state

PAGE = 4096
REPORT_ROOM = 20000  # more than the report and the drop files need
MOUNTS = "DELKOR_STRESS_MOUNTS"  # "1" once the suite runs with mounts of its own


def private_mounts(argv):
    """Runs the suite again in a mount namespace of its own when this machine lets it mount
    (as root), so that a full disk can be a small tmpfs over a run's BBS directory, gone with
    the suite. Elsewhere a file-size limit with its signal ignored stands in for one."""
    if MOUNTS in os.environ:
        return
    os.environ[MOUNTS] = "0"
    if os.geteuid() != 0 or not (shutil.which("unshare") and shutil.which("mount")):
        return
    with tempfile.TemporaryDirectory() as probe:
        tried = subprocess.run(["unshare", "-m", "--propagation", "private", "mount", "-t",
                                "tmpfs", "-o", "size=%d" % PAGE, "tmpfs", probe],
                               capture_output=True)
    if tried.returncode == 0:
        os.environ[MOUNTS] = "1"
        os.execvp("unshare", ["unshare", "-m", "--propagation", "private", sys.executable,
                              *argv])


def full_disk_kind():
    return "a small tmpfs" if os.environ.get(MOUNTS) == "1" else "a file-size limit"


def pages(directory):
    return sum(-(-os.path.getsize(os.path.join(directory, name)) // PAGE)
               for name in os.listdir(directory))


def full_disk(rng, directory):
    """The BBS directory on a disk with a few pages free (0 to 7)."""
    if os.environ.get(MOUNTS) != "1":
        return whole_call(Bbs(directory), rng.randrange(REPORT_ROOM), ignore_signal=True)
    free = rng.randrange(8)
    staged = Bbs(directory, "staged")
    staged.remote_call()
    bbs = Bbs(directory, populate=False)
    os.mkdir(bbs.bbs)
    size = (pages(staged.bbs) + free) * PAGE
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", bbs.bbs],
                   check=True)
    try:
        for name in os.listdir(staged.bbs):
            shutil.copy2(staged.path(name), bbs.path(name))
        whole_call(bbs, None, what="%d pages free" % free)
    finally:
        subprocess.run(["umount", bbs.bbs], check=True)


def file_size_limit(rng, directory):
    """A file-size limit (RLIMIT_FSIZE) somewhere between nothing and room for everything,
    with SIGXFSZ left as the host leaves it."""
    whole_call(Bbs(directory), rng.randrange(REPORT_ROOM), ignore_signal=False)


def whole_call(bbs, limit, ignore_signal=False, what=None):
    """A caller answering every field for as long as the door goes on; the door under the
    file-size `limit` (None: none). The drop files are made first when `bbs` has none."""
    if not os.path.exists(bbs.path("PCEDOOR.DA0")):
        bbs.remote_call()
    prefix = []
    if limit is not None:
        prefix = ["prlimit", "--fsize=%d" % limit, "--"]
        what = "a file-size limit of %d bytes%s" % (limit, ", SIGXFSZ ignored" * ignore_signal)
    if ignore_signal:  # a disk that is full answers writes with an error, never a signal
        prefix = ["sh", "-c", 'trap "" XFSZ; exec "$@"', "sh", *prefix]
    there = set(os.listdir(bbs.bbs)) | {"APPLY.TXT"}
    drops = DropFiles(bbs)
    door = Door(bbs, "socket", prefix=prefix)
    try:
        try:
            first_output(door.caller)
            drops.rewrite()
            fill_form(door.caller)
        except Failure:
            if not door.caller.closed:  # a door that ended early has ended the line
                raise
        door.end(30, "the last answer")
        drops.judge(may_be_old=True)
        report_state(bbs)
        left = sorted(set(os.listdir(bbs.bbs)) - there)
        if left:
            raise Failure("left behind in the BBS directory: %s" % ", ".join(left))
    except Failure as failure:
        raise Failure("%s: %s" % (what, failure)) from None
    finally:
        door.close()

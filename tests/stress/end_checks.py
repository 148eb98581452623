"""How a call ends when the line does not drain or no caller comes: the host's signals while
output is queued for a caller who reads slowly or not at all, a caller who never reads, the
closing texts at a time-limit or inactivity end, and the wait for a caller."""

import signal
import time

from door_call import (EXIT_CODES, FAST_CLOCK, LINE_KINDS, MINUTES, Bbs, Door, DropFiles,
                       Failure, SlowReader, fill_form, first_output, wait)

# A BBS host's hang-up sequence gives the door this long after each signal before the next,
# SIGKILL at the end of it.
HOST_GRACE = 5
SIGNALS = (signal.SIGHUP, signal.SIGTERM, signal.SIGINT)
# Time limit and inactivity on the virtual clock at x60: two and three seconds of real time.
# A door that has not ended long after that is stuck.
STUCK = 60
ENDS = {"time limit": (2, "Your time limit has expired, please call back tomorrow."),
        "inactivity": (MINUTES, "DELKOR: Inactivity occured at ")}
DUE = {"time limit": "the start, the time limit 2 s (paced: 15 s) of real time away",
       "inactivity": "the start, the inactivity end 3 s of real time away"}
# The kit's own end gives its closing words 36 ticks, about two seconds, to leave. A paced line
# sends at its speed in real time, which x60 would squeeze into 33 ms: there the clock runs at
# its real rate, fifteen seconds short of a whole minute, and the call has one minute left, so
# the time limit comes 15 s after the start. The title and the form take about 3 s at the
# line's speed; only a start-up slowed by a loaded machine can delay them, and 5 s of margin
# were seen not to be enough (the closing words were still queued behind the form when the
# 36 ticks ran out). (An inactivity end at the real rate would take 3 minutes; it shares the
# drain with the time limit and is checked on the unpaced lines.)
PACED_END = ("time limit", 1, "2026-03-14T21:30:45")


def signal_with_output_queued(rng, directory):
    """A long screen to a caller who reads slowly or not at all, and the host's SIGHUP,
    SIGTERM or SIGINT at a random moment: the door is gone before the host's next step, with
    the signal's exit code and its drop files written back."""
    kind, signo = rng.choice(LINE_KINDS), rng.choice(SIGNALS)
    reader, delay = rng.choice(("none", "slow")), rng.uniform(0, 1)
    bbs = Bbs(directory)
    bbs.remote_call(screen_lines=0)
    bbs.long_demo()
    drops = DropFiles(bbs)
    door = Door(bbs, kind)
    slow = None
    what = "%s %.2f s into a long screen on a %s line, caller reading %s" % (
        signo.name, delay, kind, reader)
    try:
        first_output(door.caller)
        drops.rewrite()
        if reader == "slow":
            slow = SlowReader(door.caller)
        time.sleep(delay)
        door.process.send_signal(signo)
        try:
            code = door.end(HOST_GRACE, signo.name)
            door.expect_exit(code, {EXIT_CODES[signo]}, "after " + signo.name)
            drops.judge()
        except Failure as failure:
            raise Failure("%s: %s" % (what, failure)) from None
    finally:
        if slow:
            slow.end()
        door.close()


def never_reading_caller(rng, directory):
    """A caller who stops reading while a long screen goes out: the time limit or the
    inactivity time still ends the call, and the minutes left written back stay within the
    call's limit."""
    kind, end = rng.choice(LINE_KINDS), rng.choice(sorted(ENDS))
    minutes, _ = ENDS[end]
    bbs = Bbs(directory)
    bbs.remote_call(minutes=minutes, screen_lines=0)
    bbs.long_demo()
    drops = DropFiles(bbs)
    door = Door(bbs, kind, clock=FAST_CLOCK)
    try:
        first_output(door.caller)
        drops.rewrite()
        code = door.end(STUCK, DUE[end])
        door.expect_exit(code, {0, 99}, "at the %s" % end)
        drops.judge(minutes=[0] if end == "time limit" else range(0, minutes + 1))
    except Failure as failure:
        raise Failure("%s on a %s line: %s" % (end, kind, failure)) from None
    finally:
        door.close()


def closing_texts(rng, directory):
    """A caller who reads but types nothing at the first field: the time limit's or the
    inactivity's closing text reaches the caller before the line drops."""
    kind, end = rng.choice(LINE_KINDS), rng.choice(sorted(ENDS))
    minutes, text = ENDS[end]
    clock = FAST_CLOCK
    if "paced" in kind:
        end, minutes, clock = PACED_END
        text = ENDS[end][1]
    bbs = Bbs(directory)
    bbs.remote_call(minutes=minutes)
    drops = DropFiles(bbs)
    door = Door(bbs, kind, clock=clock)
    try:
        first_output(door.caller)
        drops.rewrite()
        door.caller.wait_closed(STUCK)
        code = door.end(STUCK, DUE[end])
        door.expect_exit(code, {0}, "at the %s" % end)
        if text.encode() not in door.caller.received:
            raise Failure("the line closed without %r reaching the caller" % text)
        drops.judge(minutes=[0] if end == "time limit" else range(0, minutes + 1))
    except (Failure, AssertionError) as failure:
        raise Failure("%s on a %s line: %s" % (end, kind, failure)) from None
    finally:
        door.close()


def waiting_for_a_caller(rng, directory):
    """Before a caller comes: SIGTERM or SIGINT ends a door listening for one; a pty line waits
    for the other side to open it however late, and notices its hang-up with -C too."""
    case = rng.choice(("listen", "late pty", "pty hang-up with -C"))
    delay = rng.uniform(0.05, 1)
    bbs = Bbs(directory)
    bbs.remote_call()
    drops = DropFiles(bbs)
    if case == "listen":
        signo = rng.choice((signal.SIGTERM, signal.SIGINT))
        door = Door(bbs, "listen")
        what = "%s %.2f s into the wait for a caller" % (signo.name, delay)
    else:
        door = Door(bbs, "pty", args=["-C"] if "-C" in case else [])
        what = "%s, the caller opening it %.2f s late" % (case, delay)
    try:
        time.sleep(delay)
        if case == "listen":
            door.process.send_signal(signo)
            door.expect_exit(door.end(HOST_GRACE, signo.name), {EXIT_CODES[signo]}, what)
            return
        caller = door.open_pty()
        if case == "late pty":
            fill_form(caller)
            door.expect_exit(door.end(30, "the last answer"), {0}, "for " + what)
        else:
            wait(caller, "the title", lambda: len(caller.received) > 0)
            caller.hang_up()
            door.end(30, "the hang-up")
        drops.judge()
    except Failure as failure:
        raise Failure("%s: %s" % (what, failure)) from None
    finally:
        door.close()

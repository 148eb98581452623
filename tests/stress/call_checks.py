"""Whole calls cut short or run side by side: a caller who hangs up at any point, the door
killed outright near its end, eight nodes filling in the form at once on one BBS."""

import signal
import threading
import time

from apply_local_test import FIELDS, report_bytes
from caller import KEYS
from door_call import (LINE_KINDS, Bbs, Door, DropFiles, Failure, HangUp, fill_form,
                       first_output, report_state)

# About how long a whole call lasts on each kind of line, and how long its end (the report,
# the closing screen, the exit procedure, the drop files written back) takes after the last
# answer, about 1.5 ms: the ranges the random moments are drawn from. A slower machine only
# moves the moments earlier in the call.
CALL_SPAN = {"socket": 0.1, "telnet": 0.1, "paced socket": 0.6, "paced telnet": 0.6}
END_SPAN = 0.002
CALL_BYTES = 7000  # a little more than a whole call sends the caller


def hang_up_anywhere(rng, directory):
    """The caller hangs up after a random number of bytes received or a random time into the
    call. The door ends with 99 (or 0 once the last answer was in), the drop files are written
    back and the report is there whole or not at all."""
    kind = rng.choice(LINE_KINDS)
    bbs = Bbs(directory)
    bbs.remote_call()
    drops = DropFiles(bbs)
    if rng.random() < 0.5:
        budget = rng.randrange(CALL_BYTES)
        leave = lambda: len(door.caller.received) >= budget
        moment = "after %d bytes" % budget
    else:
        delay = rng.uniform(0, CALL_SPAN[kind])
        deadline = time.monotonic() + delay
        leave = lambda: time.monotonic() >= deadline
        moment = "%.3f s in" % delay
    last_in = threading.Event()
    door = Door(bbs, kind)
    try:
        hung_up = False
        try:
            first_output(door.caller, leave)
            drops.rewrite()
            fill_form(door.caller, leave=leave, before_last=last_in.set)
        except HangUp:
            door.caller.hang_up()
            hung_up = True
        code = door.end(30, "the hang-up" if hung_up else "the last answer")
        what = "on a %s line, hung up %s" % (kind, moment) if hung_up else "for a whole call"
        allowed = {0} if not hung_up else {0, 99} if last_in.is_set() else {99}
        door.expect_exit(code, allowed, what)
        drops.judge()
        # The report is written whole after the last answer, before the closing screen.
        state = report_state(bbs)
        if (state == "partial" or (code == 0 and state != "whole")
                or (state == "whole" and not last_in.is_set())):
            raise Failure("APPLY.TXT %s after exit code %d %s" % (state, code, what))
    finally:
        door.close()


def kill_near_the_end(rng, directory):
    """SIGKILL at a random moment after the last answer: each drop file is wholly the host's
    bytes or wholly the door's record, never torn or empty."""
    kind = rng.choice(LINE_KINDS)
    delay = rng.uniform(0, END_SPAN)
    bbs = Bbs(directory)
    bbs.remote_call()
    drops = DropFiles(bbs)
    door = Door(bbs, kind)

    def last_answer_then_kill():
        door.caller.send(KEYS["Enter"])
        end = time.perf_counter() + delay
        while time.perf_counter() < end:  # a sleep is too coarse for the moments of the end
            pass
        door.process.send_signal(signal.SIGKILL)
        raise HangUp()

    try:
        first_output(door.caller)
        drops.rewrite()
        try:
            fill_form(door.caller, before_last=last_answer_then_kill)
        except HangUp:
            pass
        door.process.wait()
        try:
            drops.judge(may_be_old=True)
            report_state(bbs)
        except Failure as failure:
            raise Failure("killed %.4f s after the last answer on a %s line: %s"
                          % (delay, kind, failure)) from None
    finally:
        door.close()


def node_answers(node):
    """Answers that tell the node's report from every other, each within its field."""
    return [("N%d field %d" % (node, number))[:length] if length > 4 else "N%d" % node
            for number, (_, _, length) in enumerate(FIELDS, 1)]


def eight_nodes(rng, directory):
    """Eight doors, nodes 0 to 7, on one BBS directory and one application file; the callers
    give their last answers within a few milliseconds of each other. Every door ends with 0,
    every node's drop files are written back, and the file holds one whole report."""
    nodes = range(8)
    bbs = Bbs(directory)
    for node in nodes:
        bbs.remote_call(node=node)
    drops = [DropFiles(bbs, node) for node in nodes]
    jitter = [rng.uniform(0, 0.02) for _ in nodes]
    together = threading.Barrier(len(nodes))
    doors, failures = [], []

    def last_answer(node):
        try:
            together.wait(timeout=60)
        except threading.BrokenBarrierError:
            raise Failure("node %d: another node's call failed first" % node) from None
        time.sleep(jitter[node])

    def call(node):
        try:
            door = doors[node]
            first_output(door.caller)
            drops[node].rewrite()
            fill_form(door.caller, node_answers(node), before_last=lambda: last_answer(node))
            door.expect_exit(door.end(30, "the last answer"), {0}, "on node %d" % node)
            drops[node].judge()
        except Failure as failure:
            together.abort()
            failures.append("node %d: %s" % (node, failure))

    try:
        for node in nodes:
            doors.append(Door(bbs, rng.choice(("socket", "telnet")), args=["-N%d" % node]))
        threads = [threading.Thread(target=call, args=(node,)) for node in nodes]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        for door in doors:
            door.close()
    if failures:
        raise Failure("; ".join(sorted(failures)))
    got = bbs.read("APPLY.TXT")
    if got not in [report_bytes("KELDORAN", node_answers(node)) for node in nodes]:
        mixed = sorted({node for node in nodes if b"N%d field" % node in got})
        raise Failure("APPLY.TXT holds %d bytes, not one whole report (parts of nodes %s)"
                      % (len(got), mixed))

#!/usr/bin/python3
"""The stress suite: the real morvane attacked as a hostile caller, a busy host and a full disk
would, many runs of each kind in parallel, each judged by what the door promises (it ends, with
the right exit code, drop files wholly old or wholly new, one whole report).

Every run draws its choices and moments from a generator seeded with the suite's seed, the
check's name and the run's number, so one failure can be run again alone:

    tests/stress/stress.py --seed SEED --run hangup:17

--scale N (or DELKOR_STRESS_SCALE=N) runs N times as many. The last line gives the counts."""

import argparse
import os
import random
import sys
import tempfile
import threading
import time
import traceback
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import call_checks  # noqa: E402
import disk_checks  # noqa: E402
import end_checks  # noqa: E402
from door_call import Failure  # noqa: E402

# name: (runs at scale 1, the run)
CHECKS = {
    "hangup": (300, call_checks.hang_up_anywhere),
    "kill": (100, call_checks.kill_near_the_end),
    "nodes": (6, call_checks.eight_nodes),
    "signals": (60, end_checks.signal_with_output_queued),
    "stuck": (16, end_checks.never_reading_caller),
    "closing": (16, end_checks.closing_texts),
    "waiting": (24, end_checks.waiting_for_a_caller),
    "full-disk": (40, disk_checks.full_disk),
    "fsize": (40, disk_checks.file_size_limit),
}


def arguments():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seed", type=int, default=int(os.environ.get(
        "DELKOR_STRESS_SEED", random.SystemRandom().randrange(10 ** 9))))
    parser.add_argument("--scale", type=float,
                        default=float(os.environ.get("DELKOR_STRESS_SCALE", 1)))
    parser.add_argument("--jobs", type=int, default=min(16, 2 * (os.cpu_count() or 1)))
    parser.add_argument("--only", help="checks to run, by name, comma-separated: "
                        + ", ".join(CHECKS))
    parser.add_argument("--run", help="one run again: NAME:NUMBER")
    return parser.parse_args()


def planned(args):
    """The runs as (check, number) pairs, shuffled so that slow and quick ones mix."""
    if args.run:
        name, number = args.run.split(":")
        return [(name, int(number))]
    names = args.only.split(",") if args.only else list(CHECKS)
    for name in names:
        if name not in CHECKS:
            sys.exit("stress.py: no check named %r" % name)
    runs = [(name, number) for name in names
            for number in range(max(1, round(CHECKS[name][0] * args.scale)))]
    random.Random(args.seed).shuffle(runs)
    return runs


def run_one(seed, name, number, root):
    """None, or why the run failed."""
    rng = random.Random("%d:%s:%d" % (seed, name, number))
    directory = tempfile.mkdtemp(prefix="%s-%d-" % (name, number), dir=root)
    try:
        CHECKS[name][1](rng, directory)
        return None
    except Failure as failure:
        return str(failure)
    except Exception:  # a fault of the suite itself counts as a failure too
        return "error in the run: " + traceback.format_exc().strip().replace("\n", " | ")


def main():
    disk_checks.private_mounts(sys.argv)
    args = arguments()
    runs = planned(args)
    print("stress: seed %d, scale %g, %d runs, %d at once; full disk on %s"
          % (args.seed, args.scale, len(runs), args.jobs, disk_checks.full_disk_kind()),
          flush=True)
    counts = {name: [0, 0] for name, _ in runs}
    lock = threading.Lock()
    started = time.monotonic()

    def one(run):
        name, number = run
        failure = run_one(args.seed, name, number, root)
        with lock:
            counts[name][0] += 1
            if failure:
                counts[name][1] += 1
                print("FAIL %s:%d %s" % (name, number, failure), flush=True)

    with tempfile.TemporaryDirectory(prefix="delkor-stress-") as root:
        with ThreadPoolExecutor(args.jobs) as pool:
            list(pool.map(one, runs))
    for name, (done, failed) in counts.items():
        print("  %-10s %5d runs %5d failures" % (name, done, failed))
    total = sum(done for done, _ in counts.values())
    failures = sum(failed for _, failed in counts.values())
    print("stress: %d runs, %d failures, seed %d, %.0f s"
          % (total, failures, args.seed, time.monotonic() - started))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

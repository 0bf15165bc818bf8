#!/usr/bin/env python3
"""Several programs and `xclock -digital -brief -update 1` ticking side by side on one X server.

    python3 bench/side_by_side.py [--seconds S] [--rounds N] [--session bare|GNOME|XFCE|KDE] NAME=PATH ...

Each round starts every program anew, in the opposite order to the round before, waits for its
window (a NAME that starts with "nowindow:" is not waited for), lets them tick for S seconds and
reads the CPU time of all their threads (schedstat). It prints each program's milliseconds of CPU
per round, then the medians and the median ratio to xclock's CPU in the same round. Two builds of
the clock compared this way meet the same load of the machine at the same moments, so the
difference between them is far steadier than between two runs of desktop_bench.py. A PATH may be
a script that sets the environment and execs the program. Run by hand, not by ctest.
"""

import argparse
import os
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "system"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
from desktop_bench import SESSIONS, XCLOCK, cpu_seconds  # noqa: E402
from xsession import XSession  # noqa: E402

NO_WINDOW = "nowindow:"


def parse_program(text):
    name, sep, path = text.partition("=")
    if not sep or not name or not path:
        raise argparse.ArgumentTypeError(f"{text!r} is not NAME=PATH")
    if not os.access(path, os.X_OK):
        raise argparse.ArgumentTypeError(f"no program at {path}")
    return name, path


def one_round(session, programs, seconds):
    procs = {}
    try:
        for name, path in programs:
            procs[name] = session.start_program(path)
            if not name.startswith(NO_WINDOW):
                session.wait_window(pid=procs[name].pid)
        procs["xclock"] = session.start_program(XCLOCK[0], args=XCLOCK[1:])
        time.sleep(3)  # past the start-up
        before = {name: cpu_seconds(p.pid) for name, p in procs.items()}
        time.sleep(seconds)
        for name, p in procs.items():
            if p.poll() is not None:
                raise RuntimeError(f"{name} ended during the round: {session.output(p)}")
        return {name: (cpu_seconds(p.pid) - before[name]) * 1000 for name, p in procs.items()}
    finally:
        for p in procs.values():
            p.kill()
            p.wait()


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seconds", type=float, default=60.0, help="length of each round's ticking")
    parser.add_argument("--rounds", type=int, default=4)
    parser.add_argument("--session", default="bare", choices=[k for k in SESSIONS if k != "GNOME-a11y"])
    parser.add_argument("programs", nargs="+", type=parse_program, metavar="NAME=PATH")
    args = parser.parse_args(argv)
    names = [name for name, _ in args.programs]
    if len(set(names)) != len(names) or "xclock" in names:
        raise SystemExit("side_by_side: the names must differ from each other and from xclock")
    results = {name: [] for name in [*names, "xclock"]}
    with XSession(**SESSIONS[args.session]) as session:
        for r in range(args.rounds):
            order = args.programs if r % 2 == 0 else args.programs[::-1]
            cpu = one_round(session, order, args.seconds)
            for name, ms in cpu.items():
                results[name].append(ms)
            print(f"round {r + 1}: " + "  ".join(f"{name} {cpu[name]:.1f}" for name in results), flush=True)
    print("median ms: " + "  ".join(f"{name} {statistics.median(v):.1f}" for name, v in results.items()))
    xclock = results["xclock"]
    print("median ratio to xclock: "
          + "  ".join(f"{name} {statistics.median([a / b for a, b in zip(results[name], xclock)]):.2f}"
                      for name in names))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Instructions a second of idle clocks, counted by callgrind, each as a ratio to xclock's.

CPU time of an idle program on a shared machine moves with what else runs; the instructions it
executes do not. Each program runs alone on an Xvfb + openbox of its own under
`valgrind --tool=callgrind --instr-atstart=no`. After a warm-up, counting is switched on with
`callgrind_control -i on PID`; a window later `callgrind_control -d PID` dumps, and the `summary:`
lines of the dump are added up. The programs:

  ulvenna        the clock (build/src/ulvenna)
  xclock         `xclock -digital -brief -update 1`, which wakes once a second
  toolkit_floor  build/bench/toolkit_floor: a window of the toolkit that wakes every 500 ms and puts
                 a colon's pixels once a second, the least a clock on the toolkit costs
  label_clock    build/bench/label_clock: a frameless QLabel with a 500 ms timer, setText("hh:mm")
                 or "hh mm" by the parity of the second, the toolkit's usual way

    python3 bench/instructions_bench.py [--runs N] [--warmup S] [--window S] [--programs a,b,...]
                                        [--within-minute] [--keep DIR] [--ulvenna PATH] [--toolkit-floor PATH]
                                        [--label-clock PATH]

The programs of a run are measured at the same time, each on its own X server: the count does not
depend on the load. A window of 30 s holds a change of the minute or not, which draws a new text
(some 90,000 instructions for the clock): --window 120 evens that out; --within-minute keeps it out. With --keep DIR the dump files stay there, for `callgrind_annotate
--inclusive=yes DIR/ulvenna-1/callgrind.out.*`. Run by hand, not by ctest. Standard library, the
harness tests/system/xsession.py, valgrind, xdotool, xclock (x11-apps).
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "system"))
from xsession import XSession  # noqa: E402

XCLOCK = ["xclock", "-digital", "-brief", "-update", "1"]
NAMES = ("ulvenna", "xclock", "toolkit_floor", "label_clock")


def commands(args):
    return {"ulvenna": [args.ulvenna], "xclock": XCLOCK, "toolkit_floor": [args.toolkit_floor, "500"],
            "label_clock": [args.label_clock]}


def visible_window(session, proc, name):
    """Whether the program shows a window yet. xclock names no process id on its window."""
    search = ["--class", "XClock"] if name == "xclock" else ["--pid", str(proc.pid)]
    found = session.run(["xdotool", "search", "--onlyvisible", *search], check=False)
    return bool(found.stdout.split())


def callgrind_control(*arguments):
    done = subprocess.run(["callgrind_control", *arguments], capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError(f"callgrind_control {' '.join(arguments)}: {done.stdout}{done.stderr}")


def summary(paths):
    """The instructions of the dump files: the sum of their `summary:` lines."""
    total = 0
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith("summary:"):
                    total += int(line.split()[1])
    return total


def count(name, command, args, out_dir, results):
    """Instructions a second of one program, alone on its own X server; stored in results[name]."""
    os.makedirs(out_dir, exist_ok=True)
    valgrind = ["valgrind", "--tool=callgrind", "--instr-atstart=no",
                f"--callgrind-out-file={out_dir}/callgrind.out.%p"]
    try:
        with XSession(session_bus=False) as session:
            proc = session.start_program(valgrind[0], args=[*valgrind[1:], *command])
            # Valgrind starts a program many times slower than it runs on its own.
            session.wait_until(lambda: visible_window(session, proc, name), args.start_timeout,
                               what=f"{name}'s window")
            time.sleep(args.warmup)
            if args.within_minute:
                wait_for_minute_start()
            if proc.poll() is not None:
                raise RuntimeError(f"{name} ended with {proc.returncode}: {session.output(proc)}")
            callgrind_control("-i", "on", str(proc.pid))
            on = time.monotonic()
            time.sleep(args.window)
            callgrind_control("-d", str(proc.pid))
            elapsed = time.monotonic() - on
            dumps = sorted(glob.glob(f"{out_dir}/callgrind.out.{proc.pid}.*"))
            if not dumps:
                raise RuntimeError(f"no dump of {name} in {out_dir}")
            results[name] = summary(dumps) / elapsed
    except Exception as error:  # reported with the run; the other programs go on
        results[name] = error


def wait_for_minute_start():
    """Sleeps until a second into the next minute, so a window shorter than 58 s holds no change of
    the minute: what a steady tick costs, function by function."""
    now = time.time()
    time.sleep(60 - now % 60 + 1)


def one_run(args, number, keep):
    results = {}
    threads = []
    for name, command in commands(args).items():
        if name not in args.programs:
            continue
        out_dir = os.path.join(keep, f"{name}-{number}")
        threads.append(threading.Thread(target=count, args=(name, command, args, out_dir, results)))
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--warmup", type=float, default=15.0, help="seconds after the window shows (15)")
    parser.add_argument("--window", type=float, default=30.0, help="seconds counted (30)")
    parser.add_argument("--within-minute", action="store_true",
                        help="start counting a second into a minute (a window under 58 s holds no change)")
    parser.add_argument("--start-timeout", type=float, default=180.0,
                        help="seconds a program under valgrind may take to show its window (180)")
    parser.add_argument("--programs", default=",".join(NAMES), help=f"some of {','.join(NAMES)}")
    parser.add_argument("--keep", help="a folder to keep the dump files in")
    parser.add_argument("--ulvenna", default=os.path.join(ROOT, "build", "src", "ulvenna"))
    parser.add_argument("--toolkit-floor", default=os.path.join(ROOT, "build", "bench", "toolkit_floor"))
    parser.add_argument("--label-clock", default=os.path.join(ROOT, "build", "bench", "label_clock"))
    args = parser.parse_args()
    args.programs = [p for p in args.programs.split(",") if p]
    unknown = set(args.programs) - set(NAMES)
    if unknown:
        raise SystemExit(f"instructions_bench: no program {', '.join(sorted(unknown))}: one of {', '.join(NAMES)}")
    for tool in ("valgrind", "callgrind_control", "xdotool", "Xvfb"):
        if not shutil.which(tool):
            raise SystemExit(f"instructions_bench: {tool} is not installed (./dev build installs it)")

    keep = args.keep or tempfile.mkdtemp(prefix="instructions-")
    runs = []
    try:
        for number in range(1, args.runs + 1):
            results = one_run(args, number, keep)
            runs.append(results)
            base = results.get("xclock")
            print(f"run {number} of {args.runs} ({args.window:g} s counted after {args.warmup:g} s)")
            for name in args.programs:
                value = results.get(name)
                if isinstance(value, Exception):
                    print(f"  {name:14} failed: {value}")
                    continue
                ratio = f"{value / base:6.2f} x xclock" if isinstance(base, float) and base else ""
                print(f"  {name:14} {value:12,.0f} instructions/s  {ratio}")
            sys.stdout.flush()
    finally:
        if not args.keep:
            shutil.rmtree(keep, ignore_errors=True)

    print(f"min / median / max of {len(runs)} runs")
    for name in args.programs:
        values = [r[name] for r in runs if isinstance(r.get(name), float)]
        ratios = [r[name] / r["xclock"] for r in runs
                  if isinstance(r.get(name), float) and isinstance(r.get("xclock"), float) and r["xclock"]]
        if not values:
            print(f"  {name:14} no run succeeded")
            continue
        line = f"  {name:14} {min(values):9,.0f} / {statistics.median(values):9,.0f} / {max(values):9,.0f} instr/s"
        if ratios:
            line += f"   x xclock {min(ratios):.2f} / {statistics.median(ratios):.2f} / {max(ratios):.2f}"
        print(line)


if __name__ == "__main__":
    main()

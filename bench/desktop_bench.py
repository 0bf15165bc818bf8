#!/usr/bin/env python3
"""The clock on a real X server beside `xclock -digital -brief -update 1`, measured in the same run:

  start     time from starting the process to the first painted face, median of 10 starts
  CPU       time on a CPU of all threads over 120 s of ticking, from /proc/PID/task/*/schedstat
  switches  context switches of all threads per second, same 120 s: voluntary ones (the program
            waits for something) and involuntary ones (the machine gave its CPU to another task)
  memory    peak resident set (VmHWM), and the resident set sampled every 5 s: its growth per hour,
            fitted over the measurement (--seconds 3600 for a whole hour of ticking)
  X server  CPU time of the X server over the same 120 s, with each clock alone on an Xvfb +
            openbox of its own, beside one with no client at all (the servers' own idle cost)
  wake-ups  returns of poll/ppoll/select/pselect6 per second, counted by strace over 10 s after
            the 120 s (all threads)
  floor     CPU over the same 120 s of build/bench/wake_floor, beside them: a program that wakes as
            often as each clock does (every 500 ms as the clock ticks, every second as xclock
            updates) and does nothing else; and of build/bench/toolkit_floor on the shared X
            server: a window of the toolkit the clock is built on that wakes as often and puts a
            colon's pixels once a second, the least such a clock can cost; what a clock costs
            beyond it is the work of its own ticks

    python3 bench/desktop_bench.py [--ulvenna PATH] [--floor PATH] [--toolkit-floor PATH] [--runs N]
                                   [--starts N] [--seconds S] [--sessions bare,GNOME,XFCE,KDE]
                                   [--neighbour "stress-ng --cache 8"]

With --neighbour the command runs beside every block, started before its first run and stopped after
its last: a neighbour that thrashes the caches of the other cores shows what a busy machine does to
each clock. The block's title names it.

Each kind of session is a block of its own, measured in turn: `bare` is Xvfb + openbox alone, with no
session bus; GNOME, XFCE and KDE add that desktop's session variables, a private session bus and the
accessibility bus running on it, as the desktop runs it while no screen reader is on (GNOME-a11y
switches it on, as a screen reader does). Each run prints both clocks and the ratio ulvenna /
xclock; with several runs the block's summary gives min / median / max of each. Run by hand, not by ctest. Standard library, the harness
tests/system/xsession.py, xclock (x11-apps), xdotool and strace. The screen is read straight from
the X server (GetImage over the server's socket), so a poll costs well under a millisecond and
does not blur the start times.
"""

import argparse
import os
import shlex
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "system"))
from xsession import XSession  # noqa: E402

PLACE = (239, 118)  # the clock's client area opens here
GRAY, WHITE = (0x80, 0x80, 0x80), (0xFF, 0xFF, 0xFF)
XCLOCK = ["xclock", "-digital", "-brief", "-update", "1"]
WAKE_MS = {"ulvenna": "500", "xclock": "1000"}  # how often each clock wakes
CLOCK_TICK = os.sysconf("SC_CLK_TCK")


class XConnection:
    """Just enough of the X protocol to read pixels of the root window: connection set-up and GetImage."""

    def __init__(self, display):
        number = display.lstrip(":").split(".")[0]
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(f"/tmp/.X11-unix/X{number}")
        self.sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            raise RuntimeError(f"the X server refused the connection: {self._read(head[1])!r}")
        body = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        vendor_length, = struct.unpack_from("<H", body, 16)
        screens, formats, image_byte_order = body[20], body[21], body[22]
        if image_byte_order != 0:
            raise RuntimeError("the X server sends pixels most significant byte first, which is not read here")
        at = 32 + (vendor_length + 3) // 4 * 4
        depth_bpp = {}
        for i in range(formats):
            depth, bpp = body[at + 8 * i], body[at + 8 * i + 1]
            depth_bpp[depth] = bpp
        at += 8 * formats
        if screens < 1:
            raise RuntimeError("the X server has no screen")
        self.root, = struct.unpack_from("<I", body, at)
        self.depth = body[at + 38]
        if depth_bpp.get(self.depth) != 32:
            raise RuntimeError(f"a root of depth {self.depth} is not read here (only 32-bit pixels)")

    def _read(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise RuntimeError("the X server closed the connection")
            data += chunk
        return data

    def pixels(self, x, y, w, h):
        """Rows of (r, g, b) of the screen's rectangle."""
        self.sock.sendall(struct.pack("<BBHIhhHHI", 73, 2, 5, self.root, x, y, w, h, 0xFFFFFFFF))
        reply = self._read(32)
        if reply[0] == 0:
            raise RuntimeError(f"GetImage failed with X error {reply[1]}")
        data = self._read(struct.unpack_from("<I", reply, 4)[0] * 4)
        return [[(data[i + 2], data[i + 1], data[i]) for i in range((y0 * w) * 4, (y0 * w + w) * 4, 4)]
                for y0 in range(h)]

    def close(self):
        self.sock.close()


def _tasks(pid):
    for task in os.listdir(f"/proc/{pid}/task"):
        yield f"/proc/{pid}/task/{task}"


def cpu_seconds(pid):
    """Time on a CPU of all the threads of a process now running, in seconds (schedstat, ns)."""
    total = 0
    for task in _tasks(pid):
        try:
            with open(f"{task}/schedstat") as f:
                total += int(f.read().split()[0])
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return total / 1e9


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise KeyError(key)


def context_switches(pid):
    """(voluntary, involuntary) context switches of all the threads of a process now running."""
    counts = {"voluntary_ctxt_switches": 0, "nonvoluntary_ctxt_switches": 0}
    for task in _tasks(pid):
        try:
            with open(f"{task}/status") as f:
                for line in f:
                    key, _, value = line.partition(":")
                    if key in counts:
                        counts[key] += int(value)
        except FileNotFoundError:
            pass
    return counts["voluntary_ctxt_switches"], counts["nonvoluntary_ctxt_switches"]


# -- start to the first painted face ---------------------------------------------------------------

def ulvenna_face_shown(x):
    shot = x.pixels(PLACE[0], PLACE[1], 100, 2)
    return shot[0][99] == GRAY and shot[1][0] == WHITE


def xclock_window(session):
    found = session.run(["xdotool", "search", "--onlyvisible", "--class", "XClock"], check=False).stdout.split()
    return int(found[0]) if found else None


def time_ulvenna_start(session, x, program):
    if ulvenna_face_shown(x):
        raise RuntimeError("a clock face is already on the screen at the clock's place")
    start = time.monotonic()
    proc = session.start_program(program)
    try:
        while not ulvenna_face_shown(x):
            if proc.poll() is not None:
                raise RuntimeError(f"ulvenna ended with {proc.returncode}: {session.output(proc)}")
            if time.monotonic() - start > 20:
                raise TimeoutError("no clock face after 20 s")
            time.sleep(0.001)
        return time.monotonic() - start
    finally:
        proc.kill()
        proc.wait()
        session.wait_until(lambda: not ulvenna_face_shown(x), 10, what="the face to go")


def time_xclock_start(session, x):
    start = time.monotonic()
    proc = session.start_program(XCLOCK[0], args=XCLOCK[1:])
    try:
        win = geometry = None
        while True:
            if proc.poll() is not None:
                raise RuntimeError(f"xclock ended with {proc.returncode}: {session.output(proc)}")
            if time.monotonic() - start > 20:
                raise TimeoutError("no painted xclock after 20 s")
            if win is None:
                win = xclock_window(session)  # only viewable windows are found
            elif geometry is None:
                geometry = session.geometry(win)
            else:
                shot = x.pixels(geometry.x, geometry.y, geometry.w, geometry.h)
                if len({p for row in shot for p in row}) > 1:  # the text is drawn
                    return time.monotonic() - start
            time.sleep(0.001)
    finally:
        proc.kill()
        proc.wait()
        session.wait_until(lambda: xclock_window(session) is None, 10, what="xclock to go")


# -- a minute of ticking, and the idle wake-ups ----------------------------------------------------

def strace_wakeups(pid, seconds):
    """Returns of the waiting calls per second, over `seconds`, or None without strace."""
    with tempfile.NamedTemporaryFile(prefix="strace-", suffix=".txt", delete=False) as out:
        path = out.name
    try:
        try:
            tracer = subprocess.Popen(["strace", "-f", "-c", "-e", "trace=poll,ppoll,select,pselect6",
                                       "-o", path, "-p", str(pid)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except FileNotFoundError:
            return None
        time.sleep(seconds)
        tracer.send_signal(signal.SIGINT)
        tracer.wait(timeout=30)
        with open(path) as f:
            for line in f:
                fields = line.split()
                if fields and fields[-1] == "total":
                    # % time, seconds, usecs/call, calls, [errors,] total
                    return int(fields[3]) / seconds
        return 0.0
    finally:
        os.unlink(path)


def measure_running(sessions, program, floor, toolkit_floor, seconds, trace_seconds):
    """Both clocks in the shared session, each alone in a session of its own, and an empty one; beside
    them, a program that wakes as often as each, and a toolkit window that does so in the shared session."""
    wakers = {name: subprocess.Popen([floor, ms]) for name, ms in WAKE_MS.items()}
    toolkits = {name: sessions[0].start_program(toolkit_floor, args=[ms]) for name, ms in WAKE_MS.items()}
    try:
        return measure_clocks(sessions, program, wakers, toolkits, seconds, trace_seconds)
    finally:
        for p in [*wakers.values(), *toolkits.values()]:
            p.kill()
            p.wait()


def measure_clocks(sessions, program, wakers, toolkits, seconds, trace_seconds, sample_every=5.0):
    shared, alone_ulvenna, alone_xclock, empty = sessions
    clocks = {"ulvenna": shared.start_program(program),
              "xclock": shared.start_program(XCLOCK[0], args=XCLOCK[1:])}
    alone = {"ulvenna": alone_ulvenna.start_program(program),
             "xclock": alone_xclock.start_program(XCLOCK[0], args=XCLOCK[1:])}
    shared.wait_window(pid=clocks["ulvenna"].pid)
    alone_ulvenna.wait_window(pid=alone["ulvenna"].pid)
    for session in (shared, alone_xclock):
        session.wait_until(lambda: xclock_window(session), 10, what="xclock's window")
    time.sleep(2)  # past the start-up
    servers = {"ulvenna": alone_ulvenna.server_pid, "xclock": alone_xclock.server_pid, "none": empty.server_pid}
    before = {name: (cpu_seconds(p.pid), context_switches(p.pid)) for name, p in clocks.items()}
    floors_before = {name: cpu_seconds(p.pid) for name, p in wakers.items()}
    toolkits_before = {name: cpu_seconds(p.pid) for name, p in toolkits.items()}
    servers_before = {name: cpu_seconds(pid) for name, pid in servers.items()}
    start = time.monotonic()
    samples = {name: [] for name in clocks}
    while time.monotonic() - start < seconds:
        for name, p in clocks.items():
            samples[name].append((time.monotonic() - start, status(p.pid, "VmRSS")))
        time.sleep(min(sample_every, max(0.0, seconds - (time.monotonic() - start))))
    elapsed = time.monotonic() - start
    results = {}
    for name, p in clocks.items():
        cpu0, switches0 = before[name]
        results[name] = {"cpu": cpu_seconds(p.pid) - cpu0,
                         "switches": [(now - then) / elapsed for now, then in zip(context_switches(p.pid), switches0)],
                         "hwm": status(p.pid, "VmHWM"), "rss": status(p.pid, "VmRSS"),
                         "growth": growth_per_hour(samples[name]),
                         "server": cpu_seconds(servers[name]) - servers_before[name]}
    idle_server = cpu_seconds(servers["none"]) - servers_before["none"]
    for name, p in wakers.items():
        results[name]["floor"] = cpu_seconds(p.pid) - floors_before[name]
    for name, p in toolkits.items():
        if p.poll() is not None:
            raise RuntimeError(f"the toolkit floor at {name}'s rate ended: {shared.output(p)}")
        results[name]["toolkit"] = cpu_seconds(p.pid) - toolkits_before[name]
    for name in clocks:
        results[name]["server_idle"] = idle_server
    wakeups = {}
    threads = [threading.Thread(target=lambda n=name, p=p: wakeups.__setitem__(n, strace_wakeups(p.pid, trace_seconds)))
               for name, p in clocks.items()]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name, p in [*clocks.items(), *alone.items()]:
        if p.poll() is not None:
            raise RuntimeError(f"{name} ended during the measurement")
        p.kill()
        p.wait()
    for name in clocks:
        results[name]["wakeups"] = wakeups[name]
    return results


def growth_per_hour(samples):
    """The least-squares slope of the resident set over the samples, in kB per hour."""
    if len(samples) < 2:
        return 0.0
    ts, vs = [t for t, _ in samples], [v for _, v in samples]
    mt, mv = statistics.fmean(ts), statistics.fmean(vs)
    spread = sum((t - mt) ** 2 for t in ts)
    return 0.0 if spread == 0 else sum((t - mt) * (v - mv) for t, v in zip(ts, vs)) / spread * 3600


# The sessions a block is measured in: the arguments of each of its X sessions.
SESSIONS = {"bare": {"session_bus": False}, "GNOME": {"desktop": "GNOME"}, "XFCE": {"desktop": "XFCE"},
            "KDE": {"desktop": "KDE"}, "GNOME-a11y": {"desktop": "GNOME", "accessibility": True}}


def one_run(args, kind):
    def session():
        return XSession(**SESSIONS[kind])

    with session() as shared, session() as alone_ulvenna, session() as alone_xclock, session() as empty:
        x = XConnection(shared.display)
        try:
            starts = {"ulvenna": [], "xclock": []}
            for _ in range(args.starts):  # alternately, so that drift of the machine hits both alike
                starts["ulvenna"].append(time_ulvenna_start(shared, x, args.ulvenna))
                starts["xclock"].append(time_xclock_start(shared, x))
        finally:
            x.close()
        running = measure_running((shared, alone_ulvenna, alone_xclock, empty), args.ulvenna, args.floor,
                                  args.toolkit_floor, args.seconds, args.trace_seconds)
    for name in running:
        running[name]["start"] = statistics.median(starts[name])
    return running


# What is printed of each clock: label, how its value is got from a run, its format. Most rows read the
# same of each clock's results (`each`). The toolkit window's row sets the window at the clock's rate
# beside xclock's whole CPU: how much of xclock the toolkit alone already costs the clock.
def each(get):
    return lambda run, name: get(run[name])


def rows(args):
    return [
        (f"start to first face, ms (median of {args.starts})", each(lambda r: r["start"] * 1000), "{:.0f}"),
        (f"CPU of all threads over {args.seconds:.0f} s, ms", each(lambda r: r["cpu"] * 1000), "{:.1f}"),
        ("  a program that only wakes as often, ms", each(lambda r: r["floor"] * 1000), "{:.1f}"),
        ("  the clock's own beyond that, ms", each(lambda r: (r["cpu"] - r["floor"]) * 1000), "{:.1f}"),
        ("  a toolkit window that wakes as often and puts a colon, ms", each(lambda r: r["toolkit"] * 1000), "{:.1f}"),
        ("  the clock's own beyond that window, ms", each(lambda r: (r["cpu"] - r["toolkit"]) * 1000), "{:.1f}"),
        ("  that window at the clock's rate, beside xclock's CPU, ms",
         lambda run, name: (run["ulvenna"]["toolkit"] if name == "ulvenna" else run["xclock"]["cpu"]) * 1000, "{:.1f}"),
        ("context switches per second, all threads", each(lambda r: sum(r["switches"])), "{:.2f}"),
        ("  of them voluntary (the program waits)", each(lambda r: r["switches"][0]), "{:.2f}"),
        ("  of them involuntary (another task took the CPU)", each(lambda r: r["switches"][1]), "{:.2f}"),
        ("peak resident memory (VmHWM), MB", each(lambda r: r["hwm"] / 1024), "{:.1f}"),
        ("resident memory at the end (VmRSS), MB", each(lambda r: r["rss"] / 1024), "{:.1f}"),
        ("resident memory growth, MB per hour (fit)", each(lambda r: r["growth"] / 1024), "{:+.2f}"),
        (f"X server CPU, the clock alone, {args.seconds:.0f} s, ms", each(lambda r: r["server"] * 1000), "{:.1f}"),
        ("  of it beyond an X server with no client, ms", each(lambda r: (r["server"] - r["server_idle"]) * 1000), "{:.1f}"),
        (f"wake-ups per second (poll/select returns, strace {args.trace_seconds:.0f} s)",
         each(lambda r: r["wakeups"] if r["wakeups"] is not None else float("nan")), "{:.1f}"),
    ]


def print_table(title, header, lines):
    width = max(len(label) for label, *_ in lines)
    print(title)
    print(f"  {'':{width}}  " + "  ".join(f"{h:>20}" for h in header))
    for label, *cells in lines:
        print(f"  {label:{width}}  " + "  ".join(f"{c:>20}" for c in cells))
    sys.stdout.flush()


def ratio(a, b):
    return f"{a / b:.2f}" if b else "-"


def measure_block(args, kind, table):
    neighbour = None
    if args.neighbour:
        neighbour = subprocess.Popen(shlex.split(args.neighbour), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        kind_title = f"{kind} session beside `{args.neighbour}`"
    else:
        kind_title = f"{kind} session"
    try:
        runs = measure_runs(args, kind, kind_title, table)
    finally:
        if neighbour:
            os.killpg(neighbour.pid, signal.SIGTERM)
            neighbour.wait()
    summarise_block(args, kind_title, table, runs)


def measure_runs(args, kind, kind_title, table):
    runs = []
    for number in range(1, args.runs + 1):
        r = one_run(args, kind)
        runs.append(r)
        print_table(f"{kind_title}, run {number} of {args.runs}", ("ulvenna", "xclock", "ulvenna / xclock"),
                    [(label, fmt.format(get(r, "ulvenna")), fmt.format(get(r, "xclock")),
                      ratio(get(r, "ulvenna"), get(r, "xclock")))
                     for label, get, fmt in table])
    return runs


def summarise_block(args, kind_title, table, runs):
    if args.runs > 1:
        def spread(values, fmt):
            return "/".join(fmt.format(v) for v in (min(values), statistics.median(values), max(values)))

        lines = []
        for label, get, fmt in table:
            u = [get(r, "ulvenna") for r in runs]
            x = [get(r, "xclock") for r in runs]
            q = [get(r, "ulvenna") / get(r, "xclock") for r in runs if get(r, "xclock")]
            lines.append((label, spread(u, fmt), spread(x, fmt), spread(q, "{:.2f}") if q else "-"))
        print_table(f"{kind_title}, min/median/max of {args.runs} runs", ("ulvenna", "xclock", "ulvenna / xclock"),
                    lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ulvenna", default=os.environ.get("ULVENNA_BIN") or os.path.join(ROOT, "build", "src", "ulvenna"))
    parser.add_argument("--floor", default=os.path.join(ROOT, "build", "bench", "wake_floor"),
                        help="the program that only wakes")
    parser.add_argument("--toolkit-floor", default=os.path.join(ROOT, "build", "bench", "toolkit_floor"),
                        help="the toolkit window that only wakes and puts a colon")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--seconds", type=float, default=120.0, help="length of the ticking measurement")
    parser.add_argument("--trace-seconds", type=float, default=10.0, help="length of the strace count")
    parser.add_argument("--sessions", default="bare,GNOME,XFCE,KDE",
                        help=f"the kinds of session, a block each, comma-separated, of {', '.join(SESSIONS)}")
    parser.add_argument("--neighbour", help="a command run beside every block, such as \"stress-ng --cache 8\"")
    args = parser.parse_args(argv)
    kinds = args.sessions.split(",")
    for kind in kinds:
        if kind not in SESSIONS:
            raise SystemExit(f"desktop_bench: no kind of session {kind!r}; one of {', '.join(SESSIONS)}")
    if not os.access(args.ulvenna, os.X_OK):
        raise SystemExit(f"desktop_bench: no program at {args.ulvenna}: build it or give --ulvenna")
    for path, option in ((args.floor, "--floor"), (args.toolkit_floor, "--toolkit-floor")):
        if not os.access(path, os.X_OK):
            raise SystemExit(f"desktop_bench: no program at {path}: build the project or give {option}")

    table = rows(args)
    for kind in kinds:
        measure_block(args, kind, table)
    return 0


if __name__ == "__main__":
    sys.exit(main())

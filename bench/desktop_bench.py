#!/usr/bin/env python3
"""The clock on a real X server beside `xclock -digital -brief -update 1`, in one Xvfb + openbox:

  start     time from starting the process to the first painted face, median of 10 starts
  CPU       user + system time over 60 s of ticking, from /proc/PID/stat
  memory    peak resident set (VmHWM) and the resident set at the end of those 60 s
  wake-ups  returns of poll/ppoll/select/pselect6 per second of the idle clock, counted by strace
            over 10 s (all threads), and voluntary context switches per second over the 60 s

    python3 bench/desktop_bench.py [--ulvenna PATH] [--starts N] [--seconds S]

Run by hand, not by ctest. Standard library, the harness tests/system/xsession.py, xclock
(x11-apps), xdotool and strace. The screen is read straight from the X server (GetImage over the
server's socket), so a poll costs well under a millisecond and does not blur the start times.
"""

import argparse
import os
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


def cpu_seconds(pid):
    """User + system time of a process (all its threads) so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLOCK_TICK  # utime, stime


def status(pid, key):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    raise KeyError(key)


def voluntary_switches(pid):
    """Voluntary context switches of all the threads of a process."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as f:
                total += next(int(line.split()[1]) for line in f if line.startswith("voluntary_ctxt_switches:"))
        except (FileNotFoundError, StopIteration):
            pass
    return total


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


def measure_running(session, program, seconds, trace_seconds):
    clocks = {"ulvenna": session.start_program(program),
              "xclock": session.start_program(XCLOCK[0], args=XCLOCK[1:])}
    session.wait_window(pid=clocks["ulvenna"].pid)
    session.wait_until(lambda: xclock_window(session), 10, what="xclock's window")
    time.sleep(2)  # past the start-up
    before = {name: (cpu_seconds(p.pid), voluntary_switches(p.pid)) for name, p in clocks.items()}
    time.sleep(seconds)
    results = {}
    for name, p in clocks.items():
        cpu0, switches0 = before[name]
        results[name] = {"cpu": cpu_seconds(p.pid) - cpu0,
                         "switches": (voluntary_switches(p.pid) - switches0) / seconds,
                         "hwm": status(p.pid, "VmHWM"), "rss": status(p.pid, "VmRSS")}
    wakeups = {}
    threads = [threading.Thread(target=lambda n=name, p=p: wakeups.__setitem__(n, strace_wakeups(p.pid, trace_seconds)))
               for name, p in clocks.items()]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for name, p in clocks.items():
        results[name]["wakeups"] = wakeups[name]
        if p.poll() is not None:
            raise RuntimeError(f"{name} ended during the measurement: {session.output(p)}")
        p.kill()
        p.wait()
    return results


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ulvenna", default=os.environ.get("ULVENNA_BIN") or os.path.join(ROOT, "build", "src", "ulvenna"))
    parser.add_argument("--starts", type=int, default=10)
    parser.add_argument("--seconds", type=float, default=60.0, help="length of the ticking measurement")
    parser.add_argument("--trace-seconds", type=float, default=10.0, help="length of the strace count")
    args = parser.parse_args(argv)
    if not os.access(args.ulvenna, os.X_OK):
        raise SystemExit(f"desktop_bench: no program at {args.ulvenna}: build it or give --ulvenna")

    with XSession() as session:
        x = XConnection(session.display)
        try:
            starts = {"ulvenna": [], "xclock": []}
            for _ in range(args.starts):  # alternately, so that drift of the machine hits both alike
                starts["ulvenna"].append(time_ulvenna_start(session, x, args.ulvenna))
                starts["xclock"].append(time_xclock_start(session, x))
            running = measure_running(session, args.ulvenna, args.seconds, args.trace_seconds)
        finally:
            x.close()

    def ms(values):
        return f"{statistics.median(values) * 1000:.0f} ({min(values) * 1000:.0f}-{max(values) * 1000:.0f})"

    def wake(value):
        return "no strace" if value is None else f"{value:.1f}"

    rows = [
        (f"start to first face, ms: median (min-max) of {args.starts}", ms(starts["ulvenna"]), ms(starts["xclock"])),
        (f"CPU time over {args.seconds:.0f} s of ticking, ms",
         *(f"{running[n]['cpu'] * 1000:.0f}" for n in ("ulvenna", "xclock"))),
        ("peak resident memory (VmHWM), MB", *(f"{running[n]['hwm'] / 1024:.1f}" for n in ("ulvenna", "xclock"))),
        ("resident memory at the end (VmRSS), MB", *(f"{running[n]['rss'] / 1024:.1f}" for n in ("ulvenna", "xclock"))),
        (f"idle wake-ups per second (poll/select returns, strace {args.trace_seconds:.0f} s)",
         *(wake(running[n]["wakeups"]) for n in ("ulvenna", "xclock"))),
        ("voluntary context switches per second, all threads",
         *(f"{running[n]['switches']:.1f}" for n in ("ulvenna", "xclock"))),
    ]
    width = max(len(r[0]) for r in rows)
    print(f"{'':{width}}  {'ulvenna':>16}  {'xclock':>16}")
    for label, a, b in rows:
        print(f"{label:{width}}  {a:>16}  {b:>16}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

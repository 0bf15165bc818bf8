"""The clock in a Wayland session, under weston's headless back end: through XWayland when the
session has it (at its place, as on X11), natively when it has not or when the user asks for it."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from xsession import ManagedSession, XSession, _die_with_parent, _stop, require_program

ULVENNA = os.environ.get("ULVENNA_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "src", "ulvenna")
PLACE = (239, 118, 100, 42)
HAVE_XWAYLAND = shutil.which("Xwayland") is not None

# Variables of the desktop the tests run in, which would lead the program or weston elsewhere.
_SESSION_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XAUTHORITY",
                      "XDG_SESSION_TYPE")

_VIEW = re.compile(r"View \d+ \(role (?P<role>[^,]*), PID (?P<pid>\d+),")
_TITLE = re.compile(r"top-level window '(?P<title>[^']*)'")
_POSITION = re.compile(r"position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")


class Weston(ManagedSession):
    """A headless weston on a socket of its own, optionally with XWayland; a context manager."""

    def __init__(self, xwayland):
        self.xwayland = xwayland
        self.dir = tempfile.mkdtemp(prefix="weston-")
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        self.socket = "wayland-ulvenna"
        self.x_display = None
        self.env = {k: v for k, v in os.environ.items() if k not in _SESSION_VARIABLES}
        self.env.update(HOME=self.dir, XDG_RUNTIME_DIR=self.runtime,
                        XDG_CONFIG_HOME=os.path.join(self.dir, "config"))
        self.log = os.path.join(self.dir, "weston.log")
        self._programs = []
        self._proc = None

    def _start(self):
        cmd = ["weston", "--backend=headless-backend.so", f"--socket={self.socket}", "--width=1024",
               "--height=768", "--idle-time=0", "--debug", f"--log={self.log}"]
        if self.xwayland:
            cmd.append("--xwayland")
        with open(os.path.join(self.dir, "weston.out"), "wb") as out:
            self._proc = subprocess.Popen(cmd, env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                          stderr=subprocess.STDOUT, start_new_session=True,
                                          preexec_fn=_die_with_parent)
        self.wait(self._ready, "weston to start")

    def _ready(self):
        if self._proc.poll() is not None:
            raise RuntimeError(f"weston ended with {self._proc.returncode}: {self.log_text()}")
        if not os.path.exists(os.path.join(self.runtime, self.socket)):
            return False
        if self.xwayland:
            found = re.search(r"xserver listening on display (:\d+)", self.log_text())
            if not found:
                return False
            self.x_display = found.group(1)
        # The shell is up once it has put the background in place.
        return "background for output" in self.scene_graph()

    def wait(self, predicate, what, timeout=15.0):
        return XSession.wait_until(predicate, timeout, what=what)

    def log_text(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return "(no log)"

    def close(self):
        for proc in reversed(self._programs):
            _stop(proc)
        self._programs.clear()
        if self._proc is not None:
            _stop(self._proc)
            self._proc = None
        shutil.rmtree(self.dir, ignore_errors=True)

    def client_env(self, x11, extra=None):
        """A session's variables as a desktop sets them: its Wayland socket, and its X display when
        `x11` and weston runs XWayland."""
        env = dict(self.env, WAYLAND_DISPLAY=self.socket, XDG_SESSION_TYPE="wayland")
        if x11:
            env["DISPLAY"] = self.x_display
        env.update(extra or {})
        return env

    def start_program(self, path, env):
        log = os.path.join(self.dir, f"program-{len(self._programs)}.log")
        with open(log, "wb") as out:
            proc = subprocess.Popen([path], env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, start_new_session=True,
                                    preexec_fn=_die_with_parent)
        proc.log = log
        self._programs.append(proc)
        return proc

    @staticmethod
    def output(proc):
        with open(proc.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def scene_graph(self):
        done = subprocess.run(["weston-debug", "scene-graph"], env=self.client_env(x11=False),
                              capture_output=True, text=True, timeout=10)
        return done.stdout

    def views(self):
        """The compositor's views: dicts with role, pid, title (top-level windows only) and rect."""
        found = []
        for line in self.scene_graph().splitlines():
            view = _VIEW.search(line)
            if view:
                title = _TITLE.search(line)
                found.append(dict(role=view["role"], pid=int(view["pid"]), title=title and title["title"],
                                  rect=None))
            position = _POSITION.search(line)
            if position and found and found[-1]["rect"] is None:
                x0, y0, x1, y1 = (int(v) for v in position.groups())
                found[-1]["rect"] = (x0, y0, x1 - x0, y1 - y0)
        return found

    def x11_windows(self, pid):
        """Geometry (x, y, w, h) of the viewable X windows of a process on XWayland."""
        env = self.client_env(x11=True)
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                             env=env, capture_output=True, text=True, timeout=10).stdout.split()
        geometries = []
        for win in ids:
            info = subprocess.run(["xwininfo", "-id", win], env=env, capture_output=True, text=True,
                                  timeout=10).stdout
            fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
            geometries.append(tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                                 "Width", "Height")))
        return geometries


def own_warnings(output):
    """What the program printed beyond the notices of Qt's Wayland plugin about what a compositor
    does not offer."""
    return [line for line in output.splitlines() if line.strip() and not line.startswith("qt.qpa.wayland")]


class WaylandSessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_program()
        cls.wayland_only = Weston(xwayland=False).__enter__()
        cls.with_xwayland = Weston(xwayland=True).__enter__() if HAVE_XWAYLAND else None

    @classmethod
    def tearDownClass(cls):
        for weston in (cls.wayland_only, cls.with_xwayland):
            if weston is not None:
                weston.close()

    def assert_native_window(self, weston, proc):
        """Waits for the clock's own Wayland window; it must be the process's only one for 3 s."""
        def clock_view():
            if proc.poll() is not None:
                self.fail(f"the program ended with {proc.returncode}: {weston.output(proc)}")
            return [v for v in weston.views() if v["pid"] == proc.pid]

        weston.wait(clock_view, "the clock's window")
        time.sleep(max(0.0, 3.0 - (time.monotonic() - proc.started)))
        self.assertIsNone(proc.poll(), f"still running after 3 s: {weston.output(proc)}")
        views = clock_view()
        self.assertEqual([(v["role"], v["title"], v["rect"][2:]) for v in views],
                         [("xdg_toplevel", "Ulvenna", PLACE[2:])], "one 100 x 42 window, no error box")
        self.assertEqual(own_warnings(weston.output(proc)), [])

    def start(self, weston, env):
        proc = weston.start_program(ULVENNA, env)
        proc.started = time.monotonic()
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        return proc

    def test_starts_natively_where_only_wayland_exists(self):
        weston = self.wayland_only
        proc = self.start(weston, weston.client_env(x11=False))
        self.assert_native_window(weston, proc)

    @unittest.skipUnless(HAVE_XWAYLAND, "Xwayland is not installed")
    def test_runs_through_xwayland_at_its_place(self):
        weston = self.with_xwayland
        proc = self.start(weston, weston.client_env(x11=True))
        seen = {}

        def at_its_place():
            if proc.poll() is not None:
                self.fail(f"the program ended with {proc.returncode}: {weston.output(proc)}")
            seen["windows"] = weston.x11_windows(proc.pid)
            return seen["windows"] == [PLACE]

        # weston's window manager frames a new X window first and places it a moment later.
        try:
            weston.wait(at_its_place, "the clock's X window at its place", timeout=10)
        except TimeoutError:
            self.fail(f"the clock's X windows are {seen['windows']}, not one at {PLACE}")
        self.assertEqual([v for v in weston.views() if v["pid"] == proc.pid], [],
                         "no Wayland window of its own")
        self.assertEqual(own_warnings(weston.output(proc)), [])
        self.assertIsNone(proc.poll())

    @unittest.skipUnless(HAVE_XWAYLAND, "Xwayland is not installed")
    def test_a_platform_the_user_chose_is_kept(self):
        weston = self.with_xwayland
        proc = self.start(weston, weston.client_env(x11=True, extra={"QT_QPA_PLATFORM": "wayland"}))
        self.assert_native_window(weston, proc)
        self.assertEqual(weston.x11_windows(proc.pid), [])


if __name__ == "__main__":
    unittest.main()

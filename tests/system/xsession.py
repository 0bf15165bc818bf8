"""A private X server and window manager for tests that need real windows.

XSession starts Xvfb on a display of its own choosing and openbox with a small
private configuration (or, with `window_manager="xfwm4"`, Xfce's window manager
with its default theme, whose frames are thicker, on a private session bus of
its own for its settings daemon), runs programs on that display, finds and inspects their
windows with xdotool, xwininfo and xprop, reads pixels back with ImageMagick's
`import`, and drives the pointer and keyboard with xdotool. It starts a private
D-Bus session bus (unless `session_bus=False`), so that nothing a program
started here does can reach the user's own bus or start one through dbus-launch.
The bus starts the services it finds in the usual folders when asked for them
(the desktop portal among them), or only those in `services`, a list of
folders. `desktop="GNOME"`, `"XFCE"` or `"KDE"` sets that desktop's session
variables (DESKTOPS) and runs the accessibility bus as that desktop does; with
`accessibility=True` the accessibility bus (at-spi-bus-launcher, which starts
at-spi2-registryd) is switched on as a screen reader switches it on, so that
programs started here talk to it. Leaving the `with` block stops everything the
session started, also after a failure; each child also gets SIGTERM if the test
process itself dies, so no server outlives a run.
"""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
from typing import NamedTuple

# Focus and raise on a press (the click is passed on to the client), move by
# the title bar, close by Alt+F4 or the close button: what a person relies on.
OPENBOX_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <desktops><number>1</number></desktops>
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <dragThreshold>3</dragThreshold>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Middle" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Right" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
    <context name="Close">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
</openbox_config>
"""

# Variables that would send a Qt program elsewhere than our display or our session bus, or that
# another desktop's session would have set.
_FOREIGN_DISPLAY_VARIABLES = ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                              "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "GDMSESSION",
                              "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                              "QT_QPA_PLATFORMTHEME", "GTK_MODULES", "QT_ACCESSIBILITY")

# The variables each desktop's X11 session sets, as its display manager, Debian's Xsession scripts
# (QT_ACCESSIBILITY, GTK_MODULES from at-spi2-core) and its session manager set them.
_XSESSION = {"XDG_SESSION_TYPE": "x11", "QT_ACCESSIBILITY": "1", "GTK_MODULES": "gail:atk-bridge"}
DESKTOPS = {
    "GNOME": {**_XSESSION, "XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome",
              "DESKTOP_SESSION": "gnome", "GDMSESSION": "gnome", "GNOME_SHELL_SESSION_MODE": "user",
              "XDG_MENU_PREFIX": "gnome-"},
    "XFCE": {**_XSESSION, "XDG_CURRENT_DESKTOP": "XFCE", "XDG_SESSION_DESKTOP": "xfce",
             "DESKTOP_SESSION": "xfce", "GDMSESSION": "xfce", "XDG_MENU_PREFIX": "xfce-"},
    "KDE": {**_XSESSION, "XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_DESKTOP": "KDE",
            "DESKTOP_SESSION": "plasma", "GDMSESSION": "plasma", "KDE_FULL_SESSION": "true",
            "KDE_SESSION_VERSION": "5", "KDE_APPLICATIONS_AS_SCOPE": "1"},
}

# A session bus like the standard one, but one that starts only the services of the given folders.
_SESSION_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir={runtime}</listen>
  <auth>EXTERNAL</auth>
  {services}
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Geometry(NamedTuple):
    """A client window in root coordinates, and the window manager's frame around it."""

    x: int
    y: int
    w: int
    h: int
    frame: tuple | None  # (left, right, top, bottom) from _NET_FRAME_EXTENTS; None when not set


def _die_with_parent():
    # Runs in the child before exec: SIGTERM it when the test process goes away,
    # even by SIGKILL from a test runner's timeout.
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _stop(proc, grace=5.0):
    """Ends a child and its process group: SIGTERM, then SIGKILL after `grace` seconds.

    The group is signalled only while its leader is not yet reaped, so that its id
    cannot meanwhile have passed to a process that is not ours.
    """
    if proc.returncode is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
            deadline = time.monotonic() + grace
            while (os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is None
                   and time.monotonic() < deadline):
                time.sleep(0.02)
            os.killpg(proc.pid, signal.SIGKILL)  # what is left of the group
        except ProcessLookupError:
            pass
    proc.wait()


def _xprop_string(text):
    """Decodes one quoted value printed by xprop in the C locale (non-ASCII bytes as octal)."""
    if text == "":  # xprop prints an empty text as nothing at all
        return ""
    if not (len(text) >= 2 and text[0] == '"' and text[-1] == '"'):
        raise ValueError(f"not a quoted xprop value: {text!r}")
    out = bytearray()
    i, body = 0, text[1:-1]
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("latin-1")
            i += 1
        elif body[i + 1 : i + 4].isdigit() and len(body[i + 1 : i + 4]) == 3:
            out.append(int(body[i + 1 : i + 4], 8))
            i += 4
        else:
            out += {"n": b"\n", "t": b"\t"}.get(body[i + 1], body[i + 1].encode("latin-1"))
            i += 2
    try:
        return out.decode("utf-8")
    except UnicodeDecodeError:  # a WM_NAME of type STRING is Latin-1
        return out.decode("latin-1")


def parse_ppm(data):
    """Parses a binary PPM (P6) image into rows of (r, g, b), 8 bits a channel."""
    fields, pos = [], 0
    while len(fields) < 4:
        while pos < len(data) and data[pos : pos + 1].isspace():
            pos += 1
        if data[pos : pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        start = pos
        while pos < len(data) and not data[pos : pos + 1].isspace():
            pos += 1
        if start == pos:
            raise ValueError("PPM header cut short")
        fields.append(data[start:pos])
    if fields[0] != b"P6":
        raise ValueError(f"not a binary PPM image: {fields[0]!r}")
    width, height, maxval = (int(f) for f in fields[1:])
    raster = data[pos + 1 :]  # exactly one whitespace byte ends the header
    size = 1 if maxval < 256 else 2
    if len(raster) < width * height * 3 * size:
        raise ValueError(f"PPM raster cut short: {len(raster)} bytes for {width}x{height}")

    def sample(i):
        v = raster[i] if size == 1 else (raster[2 * i] << 8) | raster[2 * i + 1]
        return v if maxval == 255 else round(v * 255 / maxval)

    return [
        [tuple(sample((y * width + x) * 3 + c) for c in range(3)) for x in range(width)]
        for y in range(height)
    ]


class RootWatch:
    """What happens to the root window's children (the window managers' frames, and windows not yet
    framed), as xev reports it: made with `XSession.watch_root()`, read with `places`."""

    def __init__(self, path):
        self._path = path

    def _events(self):
        """The events so far, each as (kind, window, geometry or None)."""
        with open(self._path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        events = []
        for block in text.split("\n\n"):
            line = " ".join(block.split())
            kind = line.partition(" ")[0]
            subject = re.search(r"(?:event|parent) 0x[0-9a-f]+, window (0x[0-9a-f]+)", line)
            if not subject:
                continue
            place = re.search(r"\((-?\d+),(-?\d+)\), width (\d+), height (\d+)", line)
            events.append((kind, int(subject.group(1), 16),
                           tuple(int(v) for v in place.groups()) if place else None))
        return events

    def places(self, window):
        """Where `window`, a child of the root, was from its first map on: (x, y, width, height)
        when it was mapped, then after each move or resize. Empty while it was never mapped."""
        places, last, mapped = [], None, False
        for kind, subject, place in self._events():
            if subject != window:
                continue
            if kind in ("CreateNotify", "ConfigureNotify") and place:
                last = place
                if mapped:
                    places.append(place)
            elif kind == "MapNotify" and last:
                mapped = True
                places.append(last)
        return places


class ManagedSession:
    """A context manager over `_start` and `close`: a failed start closes what it had started."""

    def __enter__(self):
        try:
            self._start()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False


# The window managers a session can run: openbox unless told, xfwm4 whose frames are thicker, and
# metacity.
WINDOW_MANAGERS = ("openbox", "xfwm4", "metacity")


class XSession(ManagedSession):
    """Xvfb + a window manager (openbox unless told) on a free display; use as a context manager."""

    def __init__(self, screen="1024x768x24", start_timeout=15.0, accessibility=False, session_bus=True,
                 desktop=None, services=None, window_manager="openbox"):
        if window_manager not in WINDOW_MANAGERS:
            raise ValueError(f"no window manager {window_manager!r}: one of {WINDOW_MANAGERS}")
        if desktop is not None and desktop not in DESKTOPS:
            raise ValueError(f"no such desktop: {desktop!r}; one of {', '.join(DESKTOPS)}")
        if (accessibility or desktop) and not session_bus:
            raise ValueError("the accessibility bus needs a session bus")
        self.screen = screen
        self.window_manager = window_manager
        self.start_timeout = start_timeout
        self.accessibility = accessibility
        self.session_bus = session_bus
        self.desktop = desktop
        self.services = services
        self.display = None
        self.env = None
        self.accessibility_bus = None  # the accessibility bus's address, when started
        self._dir = None
        self._xvfb = None
        self._wm = None
        self._session_bus = None
        self._wm_bus = None
        self._bus_launcher = None
        self._programs = []

    # -- life cycle -------------------------------------------------------

    def _start(self):
        self._dir = tempfile.mkdtemp(prefix="xsession-")
        home = os.path.join(self._dir, "home")
        runtime = os.path.join(self._dir, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)

        read_end, write_end = os.pipe()
        try:
            self._xvfb = self._spawn(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                 "-nolisten", "tcp", "-noreset"],
                env=os.environ.copy(), log_name="xvfb.log", pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display = f":{number}"

        env = {k: v for k, v in os.environ.items() if k not in _FOREIGN_DISPLAY_VARIABLES}
        env.update(DISPLAY=self.display, HOME=home, XDG_RUNTIME_DIR=runtime,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        env.update(DESKTOPS.get(self.desktop, {}))
        self.env = env

        self._wm = self._spawn(self._window_manager_command(), env=self._window_manager_env(),
                               log_name=f"{self.window_manager}.log")
        self.wait_until(self._window_manager_ready, self.start_timeout,
                        what=f"{self.window_manager} to manage the display")
        # A window manager announces itself before its start-up is over, and a window mapped
        # in between can stay unmanaged and unmapped. A request it answers from its event
        # loop shows that the start-up is over.
        for desktops in (2, 1):
            self.wait_until(lambda: self._window_manager_answers(desktops), self.start_timeout,
                            interval=0.1, what=f"{self.window_manager} to answer requests")
        if self.session_bus:
            config = self._session_bus_config(runtime)
            self._session_bus, address = self._start_session_bus("session-bus.log", config)
            self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        if self.accessibility or self.desktop:
            self._start_accessibility_bus()

    def _session_bus_config(self, runtime):
        """dbus-daemon's arguments: the usual session bus, or one that finds only the services in `services`."""
        if self.services is None:
            return ["--session"]
        path = os.path.join(self._dir, "session-bus.conf")
        with open(path, "w", encoding="utf-8") as f:
            f.write(_SESSION_BUS_CONFIG.format(
                runtime=runtime, services="\n  ".join(f"<servicedir>{d}</servicedir>" for d in self.services)))
        return [f"--config-file={path}"]

    def _window_manager_command(self):
        if self.window_manager == "metacity":
            return ["metacity", "--sm-disable", "--no-composite"]
        if self.window_manager == "xfwm4":
            return ["xfwm4", "--compositor=off", "--sm-client-disable"]
        config = os.path.join(self._dir, "openbox-rc.xml")
        with open(config, "w", encoding="utf-8") as f:
            f.write(OPENBOX_CONFIG)
        return ["openbox", "--sm-disable", "--config-file", config]

    def _window_manager_env(self):
        if self.window_manager == "metacity":
            # metacity keeps its settings in memory, as no settings service runs here.
            return dict(self.env, GSETTINGS_BACKEND="memory")
        if self.window_manager == "xfwm4":
            # xfwm4 reads its settings from xfconfd, which its own session bus starts; programs
            # under test do not see that bus. Without the accessibility bridge it asks for no
            # accessibility bus either.
            self._wm_bus, address = self._start_session_bus("wm-session-bus.log")
            return dict(self.env, DBUS_SESSION_BUS_ADDRESS=address, NO_AT_BRIDGE="1")
        return self.env

    def _start_session_bus(self, log_name, config=("--session",)):
        """A private session bus: its dbus-daemon and its address."""
        read_end, write_end = os.pipe()
        try:
            bus = self._spawn(
                ["dbus-daemon", *config, "--nofork", "--nopidfile", f"--print-address={write_end}"],
                env=self.env, log_name=log_name, pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            try:
                return bus, self._read_line(read_end, "dbus-daemon", log_name)
            except BaseException:
                _stop(bus)
                raise
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)

    def _start_accessibility_bus(self):
        self._bus_launcher = self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                         env=self.env, log_name="at-spi-bus-launcher.log")
        self.accessibility_bus = self.wait_until(self._accessibility_bus_address, self.start_timeout,
                                                 interval=0.1, what="the accessibility bus")
        if not self.accessibility:
            return
        # What a screen reader does when it starts: programs that ask then talk to the bus.
        for name in ("IsEnabled", "ScreenReaderEnabled"):
            self.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply", "/org/a11y/bus",
                      "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", f"string:{name}",
                      "variant:boolean:true"])

    def _accessibility_bus_address(self):
        if self._bus_launcher.poll() is not None:
            raise RuntimeError(f"at-spi-bus-launcher ended with {self._bus_launcher.returncode}: "
                               f"{self._log('at-spi-bus-launcher.log')}")
        reply = self.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply=literal",
                          "/org/a11y/bus", "org.a11y.Bus.GetAddress"], check=False)
        return reply.stdout.strip() if reply.returncode == 0 and reply.stdout.strip() else None

    def _read_display_number(self, fd):
        return int(self._read_line(fd, "Xvfb", "xvfb.log"))

    def _read_line(self, fd, program, log_name):
        """The first line a starting server writes to the pipe `fd`, without its line end."""
        deadline = time.monotonic() + self.start_timeout
        text = b""
        while not text.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise TimeoutError(f"{program} did not say where it listens: {self._log(log_name)}")
            chunk = os.read(fd, 256)
            if not chunk:
                raise RuntimeError(f"{program} ended before it was ready: {self._log(log_name)}")
            text += chunk
        return text.decode().strip()

    def _window_manager_ready(self):
        if self._wm.poll() is not None:
            raise RuntimeError(f"{self.window_manager} ended with {self._wm.returncode}: "
                               f"{self._log(self.window_manager + '.log')}")
        return self.prop("root", "_NET_SUPPORTING_WM_CHECK") is not None

    def _window_manager_answers(self, desktops):
        self.run(["xdotool", "set_num_desktops", str(desktops)])
        return self.prop("root", "_NET_NUMBER_OF_DESKTOPS") == str(desktops)

    @property
    def server_pid(self):
        """The process id of the session's Xvfb."""
        return self._xvfb.pid

    def close(self):
        """Stops every program started here, then the window manager, then Xvfb; safe to call twice."""
        for proc in reversed(self._programs):
            _stop(proc)
        self._programs.clear()
        for proc in (self._bus_launcher, self._session_bus, self._wm, self._wm_bus, self._xvfb):
            if proc is not None:
                _stop(proc)
        self._bus_launcher = self._session_bus = self._wm = self._wm_bus = self._xvfb = None
        if self._dir is not None:
            shutil.rmtree(self._dir, ignore_errors=True)
            self._dir = None

    def _spawn(self, cmd, env, log_name, **kwargs):
        log = open(os.path.join(self._dir, log_name), "ab")
        try:
            return subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                    stderr=subprocess.STDOUT, start_new_session=True,
                                    preexec_fn=_die_with_parent, **kwargs)
        finally:
            log.close()

    def _log(self, name):
        try:
            with open(os.path.join(self._dir, name), "rb") as f:
                return f.read().decode("utf-8", "replace").strip() or "(no output)"
        except OSError:
            return "(no output)"

    # -- programs ---------------------------------------------------------

    def run(self, cmd, check=True, timeout=30.0, **kwargs):
        """Runs a command on the session's display and returns its CompletedProcess (text)."""
        env = dict(self.env if self.env is not None else os.environ)
        env.update(kwargs.pop("env", {}))
        return subprocess.run(cmd, env=env, check=check, timeout=timeout, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, **kwargs)

    def start_program(self, path, env=None, args=()):
        """Starts a program on the display; it is stopped with the session at the latest.

        Its output goes to a file; `output(proc)` returns what it has written so far.
        """
        full_env = dict(self.env)
        full_env.update(env or {})
        log_name = f"program-{len(self._programs)}.log"
        proc = self._spawn([path, *args], env=full_env, log_name=log_name)
        proc.log_name = log_name
        self._programs.append(proc)
        return proc

    def start_clock(self, env=None):
        """Starts the clock and waits for its window; returns the process and the window's id."""
        proc = self.start_program(ULVENNA, env=env)
        return proc, self.wait_window(pid=proc.pid)

    def choose_from_menu(self, proc, clock, key):
        """Opens the clock's menu with a right click on its face and chooses an item by its access key."""
        g = self.geometry(clock)
        self.click(g.x + DIGIT[0], g.y + DIGIT[1], button=3)
        self.wait_until(lambda: len(self.windows(pid=proc.pid)) > 1, 10, what="the clock's menu")
        self.key(key)

    def open_settings(self, proc, clock):
        """Chooses the settings command from the clock's menu, as a user does; returns the settings
        dialog's window once it shows."""
        self.choose_from_menu(proc, clock, "a")
        return self.wait_window(pid=proc.pid, name=f"^{SETTINGS_TITLE}")

    def stop_program(self, proc):
        """Kills a program started here, if it still runs, and waits until its windows are gone."""
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        self.wait_until(lambda: not self.windows(pid=proc.pid), 5, what="the program's windows to go")

    def output(self, proc):
        """What a program started here has written to stdout and stderr."""
        return self._log(proc.log_name)

    @staticmethod
    def wait_until(predicate, timeout, interval=0.05, what="the condition"):
        """Polls predicate until it returns a true value, which is returned."""
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() >= deadline:
                raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
            time.sleep(interval)

    # -- windows ----------------------------------------------------------

    @staticmethod
    def _search_args(pid, name):
        if pid is None and name is None:
            raise ValueError("give a pid, a name or both")
        args = ["--all"]
        if pid is not None:
            args += ["--pid", str(pid)]
        if name is not None:
            args += ["--name", name]
        return args

    def windows(self, pid=None, name=None):
        """Ids of the visible windows of a process and/or with a title matching a regex."""
        found = self.run(["xdotool", "search", "--onlyvisible", *self._search_args(pid, name)],
                         check=False)
        return [int(line) for line in found.stdout.split()]

    def wait_window(self, pid=None, name=None, timeout=10.0):
        """Waits for a visible window (of a process and/or a title regex) and returns its id.

        Fails at once when the process was started here and ends before its window shows. xdotool
        gives up its search, with nothing found, when a window it is reading goes meanwhile (a menu
        that closes): it is asked again until the time is up.
        """
        what = " and ".join(f"{k} {v!r}" for k, v in (("pid", pid), ("name", name)) if v is not None)
        program = next((p for p in self._programs if p.pid == pid), None)
        deadline = time.monotonic() + timeout
        while True:
            search = subprocess.Popen(
                ["xdotool", "search", "--sync", "--onlyvisible", *self._search_args(pid, name)],
                env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                while True:
                    try:
                        out, _ = search.communicate(timeout=0.1)
                        break
                    except subprocess.TimeoutExpired:
                        pass
                    if program is not None and program.poll() is not None:
                        raise RuntimeError(f"the program ended with {program.returncode} before a "
                                           f"window with {what} showed: {self.output(program)}")
                    if time.monotonic() >= deadline:
                        raise TimeoutError(f"no visible window with {what} after {timeout} s")
            finally:
                if search.poll() is None:
                    search.kill()
                    search.communicate()
            ids = out.split()
            if ids:
                return int(ids[0])
            if time.monotonic() >= deadline:
                raise RuntimeError(f"xdotool search for a window with {what} failed")
            time.sleep(0.05)

    def prop(self, win, name):
        """The value of a property of a window (or of "root") as xprop prints it in the
        C locale, or None if unset."""
        target = ["-root"] if win == "root" else ["-id", str(win)]
        out = self.run(["xprop", "-notype", *target, name], env={"LC_ALL": "C"}).stdout
        out = out.rstrip("\n")
        if out.startswith(name + " = "):
            return out[len(name) + 3 :]
        head, sep, rest = out.partition(":")  # windows and unset properties print "NAME: ..."
        rest = rest.strip()
        if head != name or not sep or rest in ("not found.", "no such atom on any window."):
            return None
        return rest

    def geometry(self, win):
        """The client area in root coordinates with the frame extents."""
        info = {}
        for line in self.run(["xwininfo", "-id", str(win)]).stdout.splitlines():
            key, sep, value = line.strip().partition(":")
            if sep:
                info[key] = value.strip()
        extents = self.prop(win, "_NET_FRAME_EXTENTS")
        frame = tuple(int(v) for v in extents.split(",")) if extents else None
        return Geometry(int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                        int(info["Width"]), int(info["Height"]), frame)

    def toplevel(self, win):
        """The child of the root that holds the window: its window manager's frame, or the window
        itself while it is not framed."""
        while True:
            info = {}
            for line in self.run(["xwininfo", "-tree", "-id", str(win)]).stdout.splitlines():
                key, sep, value = line.strip().partition(":")
                if sep and key in ("Root window id", "Parent window id"):
                    info[key] = int(value.split()[0], 16)
            if info["Parent window id"] == info["Root window id"]:
                return win
            win = info["Parent window id"]

    def watch_root(self):
        """Starts recording what happens to the root window's children; returns the RootWatch. It
        records until the session ends."""
        path = os.path.join(self._dir, f"root-{len(self._programs)}.xev")
        proc = self._spawn(["xev", "-root", "-event", "substructure", "-event", "property"], env=self.env,
                           log_name=os.path.basename(path))
        self._programs.append(proc)
        # Ready once a change of a root property of our own shows in what it records.
        marker = f"_XSESSION_WATCH_{len(self._programs)}"

        def recorded():
            self.run(["xprop", "-root", "-f", marker, "8s", "-set", marker, "ready"])
            with open(path, encoding="utf-8", errors="replace") as f:
                return f"({marker})" in f.read()

        self.wait_until(recorded, self.start_timeout, interval=0.1, what="xev to watch the root window")
        return RootWatch(path)

    def wm_state(self, win):
        """The window's _NET_WM_STATE atoms as a set of names (empty when unset)."""
        value = self.prop(win, "_NET_WM_STATE")
        return {atom.strip() for atom in (value or "").split(",") if atom.strip()}

    def title(self, win):
        """The window's _NET_WM_NAME, or its WM_NAME when a program sets only that; else None."""
        for name in ("_NET_WM_NAME", "WM_NAME"):
            value = self.prop(win, name)
            if value is not None:
                return _xprop_string(value)
        return None

    def screenshot(self, x, y, w, h):
        """The screen's pixels in the rectangle, as h rows of w (r, g, b) tuples."""
        data = subprocess.run(
            ["import", "-silent", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "-depth", "8", "ppm:-"],
            env=self.env, check=True, capture_output=True, timeout=30).stdout
        rows = parse_ppm(data)
        if len(rows) != h or any(len(row) != w for row in rows):
            raise ValueError(f"screenshot of {w}x{h}+{x}+{y} came back "
                             f"{len(rows[0]) if rows else 0}x{len(rows)}: is it off the screen?")
        return rows

    def settled_shot(self, win, timeout=10.0):
        """The window's client size and pixels, ((w, h), rows), once two shots a moment apart
        agree (the window manager may still be mapping it, the program painting it)."""
        last = None
        deadline = time.monotonic() + timeout
        while True:
            g = self.geometry(win)
            shot = ((g.w, g.h), self.screenshot(g.x, g.y, g.w, g.h))
            if shot == last or time.monotonic() > deadline:
                return shot
            last = shot
            time.sleep(0.2)

    # -- pointer and keyboard ---------------------------------------------

    def _xdotool(self, *args):
        self.run(["xdotool", *(str(a) for a in args)])

    def move(self, x, y):
        self._xdotool("mousemove", x, y)

    def press(self, button=1):
        self._xdotool("mousedown", button)

    def release(self, button=1):
        self._xdotool("mouseup", button)

    def click(self, x=None, y=None, button=1):
        """Clicks at (x, y), or where the pointer is."""
        if x is not None:
            self.move(x, y)
        self._xdotool("click", button)

    def drag(self, start, end, steps=10, button=1, pause=0.02):
        """Presses at start, moves to end in `steps` even steps, releases there.

        One xdotool run, so the events come in order with `pause` seconds between moves.
        """
        (x0, y0), (x1, y1) = start, end
        chain = ["mousemove", x0, y0, "mousedown", button]
        for i in range(1, steps + 1):
            chain += ["sleep", pause,
                      "mousemove", round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps)]
        chain += ["sleep", pause, "mouseup", button]
        self._xdotool(*chain)

    def key(self, *keys, window=None):
        """Types key combinations such as "alt+F4" or "Down", to the window with the focus
        (or sent to `window`, which some programs ignore as synthetic)."""
        target = ["--window", window] if window is not None else []
        self._xdotool("key", *target, *keys)


DIGIT = (25, 20)  # a point of the clock's face, client coordinates
SETTINGS_TITLE = "ｱﾗｰﾑの設定"
# The program under test: the build's, unless ULVENNA_BIN names another.
ULVENNA = os.environ.get("ULVENNA_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "src", "ulvenna")


def require_program(path=None):
    """Fails at once, saying what to do, when the program to test has not been built."""
    path = path or ULVENNA
    if not os.access(path, os.X_OK):
        raise RuntimeError(f"no program at {path}: build it, or set ULVENNA_BIN")


class SessionTestCase(unittest.TestCase):
    """Tests of one class share one X session, started before the first and closed after the last.
    A class's `session_options` are XSession's arguments for its session."""

    session_options = {}

    @classmethod
    def setUpClass(cls):
        require_program()
        cls.session = XSession(**cls.session_options).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

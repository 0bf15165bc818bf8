"""The clock on a real X server with a window manager, driven as a person would: dragged by
its face, its menu opened by a right press and chosen by the release, always on top, the
dialogs it opens, exit; and its menu on a monitor left of the primary one."""

import ctypes
import subprocess
import time
import unittest

from systemtesting import colon_states, wait_for_face
from xsession import SessionTestCase, ULVENNA, XSession, require_program


PLACE = (239, 118)
SIZE = (100, 42)

# The menu's items, top to bottom (the separators hold no text).
ARARM, STAY_ON_TOP, ABOUT, EXIT = range(4)

# Points of the face to start a drag or a press from, client coordinates.
DIGIT, COLON_DOT, FRAME = (25, 20), (49, 17), (1, 40)


class XRRMonitorInfo(ctypes.Structure):
    _fields_ = [("name", ctypes.c_ulong), ("primary", ctypes.c_int), ("automatic", ctypes.c_int),
                ("noutput", ctypes.c_int), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("mwidth", ctypes.c_int),
                ("mheight", ctypes.c_int), ("outputs", ctypes.c_void_p)]


def set_monitors(display, monitors):
    """Divides the X screen into monitors (name, x, y, width, height, primary) as a desktop
    with several would have them."""
    x11, xrandr = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXrandr.so.2")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xrandr.XRRAllocateMonitor.restype = ctypes.POINTER(XRRMonitorInfo)
    xrandr.XRRAllocateMonitor.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xrandr.XRRSetMonitor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XRRMonitorInfo)]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError(f"cannot open display {display}")
    try:
        root = x11.XDefaultRootWindow(dpy)
        for name, x, y, w, h, primary in monitors:
            info = xrandr.XRRAllocateMonitor(dpy, 0)
            info.contents.name = x11.XInternAtom(dpy, name.encode(), 0)
            info.contents.primary = int(primary)
            info.contents.x, info.contents.y, info.contents.width, info.contents.height = x, y, w, h
            info.contents.mwidth, info.contents.mheight = w * 254 // 960, h * 254 // 960
            xrandr.XRRSetMonitor(dpy, root, info)
            x11.XFree(info)
        x11.XSync(dpy, 0)
    finally:
        x11.XCloseDisplay(dpy)


class StructureEvents:
    """Records what happens to a window's structure (map, unmap, configure, destroy) with xev."""

    def __init__(self, session, win):
        self._proc = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-id", str(win), "-event", "structure"], env=session.env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        time.sleep(0.3)  # xev has selected the events once it has started

    def stop(self):
        """The events seen, as (name, details) with details the event's second line."""
        self._proc.terminate()
        out, _ = self._proc.communicate(timeout=10)
        events, lines = [], out.splitlines()
        for i, line in enumerate(lines):
            if line and not line.startswith(" "):
                events.append((line.split()[0], lines[i + 1].strip() if i + 1 < len(lines) else ""))
        return events


class ClockDesktopTest(SessionTestCase):
    def setUp(self):
        s = self.session
        self.proc = s.start_program(ULVENNA)
        self.addCleanup(self._stop_clock)
        self.win = s.wait_window(pid=self.proc.pid)
        self.wait_for_face()

    def _stop_clock(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        # Nothing of this clock is left on the screen for the next test.
        self.session.wait_until(lambda: not self.session.windows(pid=self.proc.pid), 5,
                                what="the clock's windows to go")

    # -- helpers ----------------------------------------------------------

    def place(self):
        g = self.session.geometry(self.win)
        return (g.x, g.y), (g.w, g.h)

    def at(self, client):
        (x, y), _ = self.place()
        return x + client[0], y + client[1]

    def wait_for_face(self):
        return wait_for_face(self.session, self.win)

    def other_windows(self):
        return [w for w in self.session.windows(pid=self.proc.pid) if w != self.win]

    def wait_other_window(self, what):
        return self.session.wait_until(lambda: self.other_windows(), 5, what=what)[0]

    def open_menu(self, client):
        """Presses the right button at a point of the face and waits for the menu; the button
        stays down. Returns the menu's window."""
        s = self.session
        s.move(*self.at(client))
        s.press(3)
        return self.wait_other_window("the menu")

    def item_centres(self, menu):
        """The centre of each item's text, in root coordinates, found in the menu's pixels:
        every run of rows with dark pixels is one item's text."""
        s = self.session
        g = s.geometry(menu)
        shot = s.screenshot(g.x, g.y, g.w, g.h)
        runs, start = [], None
        for y, line in enumerate(shot):
            dark = any(sum(p) < 384 for p in line[3:-3])
            if dark and start is None:
                start = y
            elif not dark and start is not None:
                runs.append((start, y - 1))
                start = None
        self.assertEqual(len(runs), 4, f"four items of text in the menu, found rows {runs}")
        return [(g.x + g.w // 2, g.y + (top + bottom) // 2) for top, bottom in runs]

    def choose(self, item, client=DIGIT):
        """Right press on the face, drag to the item, release there."""
        s = self.session
        menu = self.open_menu(client)
        x, y = self.item_centres(menu)[item]
        s.move(x, y - 3)
        s.move(x, y)
        s.release(3)
        s.wait_until(lambda: menu not in s.windows(pid=self.proc.pid), 5, what="the menu to close")

    def stacking(self):
        value = self.session.prop("root", "_NET_CLIENT_LIST_STACKING") or ""
        return [int(w, 16) for w in value.replace("window id #", "").split(",") if w.strip()]

    def below(self, lower, upper):
        stacking = self.stacking()
        return lower in stacking and upper in stacking and stacking.index(lower) < stacking.index(upper)

    def wait_stacking(self, ordered, what):
        try:
            self.session.wait_until(ordered, 30, what=what)
        except TimeoutError:
            self.fail(f"{what}: the stacking is {self.stacking()}")

    # -- tests ------------------------------------------------------------

    def test_a_drag_from_a_digit_the_colon_or_the_frame_moves_the_window_by_its_distance(self):
        s = self.session
        for where, client, distance in [("a digit", DIGIT, (120, 60)), ("the colon", COLON_DOT, (-80, 150)),
                                        ("the frame", FRAME, (200, -50)), ("a digit, a short way", DIGIT, (3, -2))]:
            with self.subTest(where=where):
                (x0, y0), size = self.place()
                start = self.at(client)
                s.drag(start, (start[0] + distance[0], start[1] + distance[1]), steps=12)
                s.wait_until(lambda: self.place()[0] == (x0 + distance[0], y0 + distance[1]), 5,
                             what=f"the clock to arrive; it is at {self.place()[0]}")
                time.sleep(0.2)
                self.assertEqual(self.place(), ((x0 + distance[0], y0 + distance[1]), size))
                self.wait_for_face()

    def test_a_click_without_motion_moves_nothing_and_leaves_no_move_behind(self):
        s = self.session
        for client in (DIGIT, COLON_DOT, FRAME):
            s.click(*self.at(client))
        # The bare pointer moving afterwards drags nothing along.
        s.move(600, 500)
        s.move(650, 520)
        time.sleep(0.3)
        self.assertEqual(self.place(), (PLACE, SIZE))
        # And the next drag still works.
        start = self.at(DIGIT)
        s.drag(start, (start[0] + 40, start[1] + 30))
        s.wait_until(lambda: self.place()[0] == (PLACE[0] + 40, PLACE[1] + 30), 5, what="the drag")

    def test_a_right_press_opens_the_menu_at_the_pointer_and_a_release_over_an_item_chooses_it(self):
        s = self.session
        for client in (FRAME, COLON_DOT):
            with self.subTest(client=client):
                menu = self.open_menu(client)
                g = s.geometry(menu)
                self.assertEqual((g.x, g.y), self.at(client), "the menu's top-left at the pointer")
                self.assertEqual(len(self.item_centres(menu)), 4)
                s.key("Escape")
                s.release(3)
                s.wait_until(lambda: not self.other_windows(), 5, what="the menu to close")
        self.assertNotIn("_NET_WM_STATE_ABOVE", s.wm_state(self.win), "Esc chose nothing")
        self.choose(STAY_ON_TOP)
        s.wait_until(lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(self.win), 5, what="always on top")
        self.assertEqual(self.place(), (PLACE, SIZE))

    def test_a_plain_right_click_leaves_the_menu_open_and_a_click_beside_it_closes_it(self):
        s = self.session
        menu = self.open_menu(DIGIT)
        s.release(3)
        time.sleep(0.3)
        self.assertIn(menu, s.windows(pid=self.proc.pid), "open after the release where it opened")
        s.click(700, 600)
        s.wait_until(lambda: not self.other_windows(), 5, what="the menu to close")
        time.sleep(0.3)
        self.assertEqual(self.other_windows(), [], "nothing was chosen")
        self.assertNotIn("_NET_WM_STATE_ABOVE", s.wm_state(self.win))
        self.assertEqual(self.place(), (PLACE, SIZE))
        self.assertIsNone(self.proc.poll())

    def test_always_on_top_on_and_off_in_place_above_windows_activated_later(self):
        s = self.session
        # Another window over the right part of the clock.
        other = s.start_program("xlogo", args=["-geometry", "300x200+300+80"])
        other_win = s.wait_window(name="^xlogo$")  # it sets no process id on its window
        self.addCleanup(lambda: (other.kill(), other.wait()))
        s.run(["xdotool", "windowactivate", "--sync", str(other_win)])
        self.wait_stacking(lambda: self.below(self.win, other_win), "covered at first")

        events = StructureEvents(s, self.win)
        self.choose(STAY_ON_TOP)  # on the part the other window leaves free
        s.wait_until(lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(self.win), 5, what="always on top")
        s.run(["xdotool", "windowactivate", "--sync", str(other_win)])
        self.wait_stacking(lambda: self.below(other_win, self.win), "above the window activated after it")
        self.wait_for_face()
        self.assertEqual(self.place(), (PLACE, SIZE))

        self.choose(STAY_ON_TOP)
        s.wait_until(lambda: "_NET_WM_STATE_ABOVE" not in s.wm_state(self.win), 5, what="ordinary again")
        s.run(["xdotool", "windowactivate", "--sync", str(other_win)])
        self.wait_stacking(lambda: self.below(self.win, other_win), "an ordinary window again")
        self.assertEqual(self.place(), (PLACE, SIZE))
        seen = events.stop()
        self.assertEqual([e for e in seen if e[0] in ("UnmapNotify", "DestroyNotify", "ReparentNotify")], [],
                         "the window stayed mapped, the same window")
        for name, details in seen:
            if name == "ConfigureNotify":
                self.assertIn(f"({PLACE[0]},{PLACE[1]}), width {SIZE[0]}, height {SIZE[1]}", details)

    def test_while_a_dialog_is_open_the_clock_takes_no_presses_and_keeps_blinking(self):
        s = self.session
        # Out of the dialogs' way first, so that every press lands on the clock.
        start = self.at(DIGIT)
        s.drag(start, (start[0] + 500, start[1] + 500), steps=20)
        home = (PLACE[0] + 500, PLACE[1] + 500)
        s.wait_until(lambda: self.place()[0] == home, 5, what="the clock out of the way")
        for item, name in [(ABOUT, "the version box"), (ARARM, "the settings dialog")]:
            with self.subTest(dialog=name):
                self.choose(item)
                dialog = self.wait_other_window(name)
                time.sleep(0.3)
                d = s.geometry(dialog)
                (x, y), (w, h) = self.place()
                self.assertTrue(x >= d.x + d.w or y >= d.y + d.h, f"{name} leaves the clock uncovered")
                s.move(*self.at(DIGIT))
                s.press(3)
                time.sleep(0.4)
                s.release(3)
                self.assertEqual(self.other_windows(), [dialog], "no menu opened")
                start = self.at(COLON_DOT)
                s.drag(start, (start[0] + 60, start[1] + 40))
                time.sleep(0.3)
                self.assertEqual(self.place(), (home, SIZE), "not moved")
                self.assertEqual(colon_states(self.session, self.win), {"shown", "hidden"})
                s.key("alt+F4")
                s.wait_until(lambda: not self.other_windows(), 5, what=f"{name} to close")
        # Input reaches the clock again.
        start = self.at(DIGIT)
        s.drag(start, (start[0] + 30, start[1] + 20))
        s.wait_until(lambda: self.place()[0] == (home[0] + 30, home[1] + 20), 5, what="the drag")

    def test_exit_ends_the_program_with_code_0_also_while_on_top(self):
        s = self.session
        self.choose(EXIT)
        self.assertEqual(self.proc.wait(timeout=10), 0)

        self.proc = s.start_program(ULVENNA)
        self.win = s.wait_window(pid=self.proc.pid)
        self.wait_for_face()
        self.choose(STAY_ON_TOP)
        s.wait_until(lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(self.win), 5, what="always on top")
        self.choose(EXIT)
        self.assertEqual(self.proc.wait(timeout=10), 0)


class ClockOnTwoMonitorsTest(unittest.TestCase):
    """A monitor left of the primary one: screen points there are negative."""

    def test_the_menu_opens_at_the_pointer_on_the_monitor_left_of_the_primary(self):
        require_program()
        with XSession(screen="2048x768x24") as s:
            set_monitors(s.display, [("LEFT", 0, 0, 1024, 768, False), ("MAIN", 1024, 0, 1024, 768, True)])
            proc = s.start_program(ULVENNA)
            try:
                win = s.wait_window(pid=proc.pid)
                g = s.geometry(win)
                self.assertEqual((g.x, g.y), (1024 + PLACE[0], PLACE[1]), "placed on the primary monitor")
                s.drag((g.x + 20, g.y + 20), (g.x + 20 - 1000, g.y + 20 + 300), steps=20)
                s.wait_until(lambda: s.geometry(win).x == g.x - 1000, 5, what="the clock on the left monitor")
                g = s.geometry(win)
                for client in (DIGIT, (95, 2)):
                    with self.subTest(client=client):
                        pointer = (g.x + client[0], g.y + client[1])
                        s.move(*pointer)
                        s.press(3)
                        menu = s.wait_until(lambda: [w for w in s.windows(pid=proc.pid) if w != win], 5,
                                            what="the menu")[0]
                        m = s.geometry(menu)
                        self.assertEqual((m.x, m.y), pointer)
                        s.key("Escape")
                        s.release(3)
                        s.wait_until(lambda: s.windows(pid=proc.pid) == [win], 5, what="the menu to close")
            finally:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main()

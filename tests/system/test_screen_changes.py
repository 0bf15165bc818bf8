"""The clock and its dialogs when the screens change under them, on Xvfb's RandR under openbox and
metacity: a screen that shrinks or a monitor that goes brings a window it held no longer back by
the least move that puts it wholly on a screen, and so does showing a dialog."""

import re
import time
import unittest

from xsession import DIGIT, XSession

SMALL_MODE = ["800x600", "40", "800", "840", "968", "1056", "600", "601", "605", "628"]


class ScreenChangesTest:
    """The cases, run under each window manager by the classes below."""

    window_manager = None

    @classmethod
    def setUpClass(cls):
        cls.session = XSession(window_manager=cls.window_manager).__enter__()
        # A second, smaller mode of Xvfb's one output, to shrink the screen to.
        cls.session.run(["xrandr", "--newmode", *SMALL_MODE])
        cls.session.run(["xrandr", "--addmode", "screen", SMALL_MODE[0]])

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        self.xrandr("--output", "screen", "--mode", "1024x768", "--fb", "1024x768", "--primary")
        self.addCleanup(self.xrandr, "--output", "screen", "--mode", "1024x768", "--fb", "1024x768")

    def start_clock(self):
        self.proc, self.clock = self.session.start_clock()
        self.addCleanup(self.session.stop_program, self.proc)

    def xrandr(self, *args):
        self.session.run(["xrandr", *args])

    def frame(self, win):
        """The window's frame in root coordinates: x, y, width, height."""
        g = self.session.geometry(win)
        left, right, top, bottom = g.frame or (0, 0, 0, 0)
        return (g.x - left, g.y - top, g.w + left + right, g.h + top + bottom)

    def drag_clock_to(self, x, y):
        """Drags the clock by its face until its top-left corner is at (x, y)."""
        s = self.session
        g = s.geometry(self.clock)
        start = (g.x + DIGIT[0], g.y + DIGIT[1])
        s.drag(start, (x + DIGIT[0], y + DIGIT[1]))
        s.wait_until(lambda: self.frame(self.clock)[:2] == (x, y), 10, what=f"the clock at {(x, y)}")

    def place_clock_at(self, x, y):
        """Moves the clock by a request to the window manager, where no drag can take it: the X
        server keeps the pointer on the part of the screen an output shows."""
        self.session.run(["xdotool", "windowmove", str(self.clock), str(x), str(y)])
        self.session.wait_until(lambda: self.frame(self.clock)[:2] == (x, y), 10,
                                what=f"the clock at {(x, y)}")

    def wait_frame(self, win, expected, what):
        last = []

        def reached():
            last[:] = [self.frame(win)]
            return last[0] == expected

        try:
            self.session.wait_until(reached, 15, what=what)
        except TimeoutError:
            self.fail(f"{what}: the frame is {last[0]}, not {expected}")

    def test_a_shrinking_screen_brings_the_clock_back_by_the_least_move(self):
        # (where the clock was, where it must end) on a screen shrunk to 800 x 600.
        self.start_clock()
        for before, after in [((880, 700), (700, 558)), ((300, 700), (300, 558)),
                              ((880, 200), (700, 200))]:
            with self.subTest(before=before):
                self.drag_clock_to(*before)
                self.xrandr("--output", "screen", "--mode", "800x600", "--fb", "800x600")
                self.wait_frame(self.clock, (*after, 100, 42), "the clock on the smaller screen")
                self.xrandr("--output", "screen", "--mode", "1024x768", "--fb", "1024x768")
                self.session.wait_until(lambda: "1024x768 pixels" in self.session.run(["xdpyinfo"]).stdout,
                                        10, what="the screen at its full size again")

    def add_panel(self, height):
        """A panel along the bottom of the screen, as a desktop's task bar reserves it: a window
        whose _NET_WM_STRUT_PARTIAL keeps `height` rows from other windows. Returns once the window
        manager's work area leaves them out."""
        s = self.session
        panel = s.start_program("xmessage", args=["-geometry", f"1024x{height}+0+{768 - height}", "-title", "panel",
                                                  "panel"])
        self.addCleanup(s.wait_until, lambda: not s.windows(name="^panel$") and self.work_area_is_whole(), 15,
                        what="the whole screen as the work area again")
        self.addCleanup(panel.kill)
        win = s.wait_window(name="^panel$")  # xmessage does not say its process id
        for name, value in [("_NET_WM_STRUT_PARTIAL", f"0,0,0,{height},0,0,0,0,0,0,0,1023"),
                            ("_NET_WM_STRUT", f"0,0,0,{height}")]:
            s.run(["xprop", "-id", str(win), "-f", name, "32c", "-set", name, value])
        s.wait_until(lambda: s.prop("root", "_NET_WORKAREA") == f"0, 0, 1024, {768 - height}", 15,
                     what="the work area above the panel")

    def work_area_is_whole(self):
        size = re.search(r"-geometry (\d+)x(\d+)", self.session.run(["xwininfo", "-root"]).stdout).groups()
        return self.session.prop("root", "_NET_WORKAREA") == f"0, 0, {size[0]}, {size[1]}"

    def test_a_shrinking_screen_brings_the_clock_back_above_a_panel(self):
        self.add_panel(40)
        self.start_clock()
        self.place_clock_at(880, 600)
        self.xrandr("--output", "screen", "--mode", "800x600", "--fb", "800x600")
        self.wait_frame(self.clock, (700, 518, 100, 42), "the clock above the panel on the smaller screen")

    def test_a_monitor_that_goes_brings_the_clock_back_and_one_that_stays_keeps_it(self):
        # The output shows 800 x 600 of a 1024 x 768 screen; a second monitor shows the strip
        # right of it.
        self.xrandr("--output", "screen", "--mode", "800x600", "--fb", "1024x768")
        self.xrandr("--setmonitor", "right", "224/59x768/203+800+0", "none")
        self.addCleanup(self.session.run, ["xrandr", "--delmonitor", "right"], check=False)
        self.start_clock()
        # Across both monitors, held whole by the two together: left alone while a third comes
        # and goes.
        self.place_clock_at(750, 300)
        self.xrandr("--setmonitor", "corner", "100/26x100/26+0+0", "none")
        self.xrandr("--delmonitor", "corner")
        time.sleep(1)
        self.assertEqual(self.frame(self.clock), (750, 300, 100, 42))
        self.place_clock_at(880, 300)
        self.xrandr("--delmonitor", "right")
        self.wait_frame(self.clock, (700, 300, 100, 42), "the clock on the monitor left")

    def open_dialog(self):
        return self.session.open_settings(self.proc, self.clock)

    def test_a_dialog_shown_where_no_screen_is_comes_on_the_screen(self):
        s = self.session
        self.start_clock()
        dialog = self.open_dialog()
        x, y, w, h = self.frame(dialog)
        # Moved by its title bar to the lower right, closed, and the screen shrunk meanwhile.
        g = s.geometry(dialog)
        title_bar = (g.x + g.w // 3, g.y - g.frame[2] // 2)
        target = (1024 - w - 10, 768 - h - 10)
        s.drag(title_bar, (title_bar[0] + target[0] - x, title_bar[1] + target[1] - y))
        self.wait_frame(dialog, (*target, w, h), "the dialog moved")
        s.key("Escape")
        s.wait_until(lambda: dialog not in s.windows(pid=self.proc.pid), 5, what="the dialog to close")
        self.xrandr("--output", "screen", "--mode", "800x600", "--fb", "800x600")
        s.wait_until(lambda: "800x600 pixels" in s.run(["xdpyinfo"]).stdout, 10, what="the smaller screen")
        dialog = self.open_dialog()
        self.wait_frame(dialog, (800 - w, 600 - h, w, h), "the dialog in the screen's corner")


class OpenboxScreenChangesTest(ScreenChangesTest, unittest.TestCase):
    window_manager = "openbox"


class MetacityScreenChangesTest(ScreenChangesTest, unittest.TestCase):
    window_manager = "metacity"


if __name__ == "__main__":
    unittest.main()

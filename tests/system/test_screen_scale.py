"""The windows on screens with scale factors of their own (QT_SCREEN_SCALE_FACTORS, as KDE sets
them on X11), under Xvfb and openbox: every window, the pop-up menu and the version box included,
grows by its screen's factor exactly as the whole program grows under QT_SCALE_FACTOR, and on two
monitors of different factors a window moved to the other monitor takes that monitor's factor."""

import unittest

from xsession import DIGIT, SETTINGS_TITLE, ULVENNA, XSession, require_program

VERSION_TITLE = "^ﾊﾞｰｼﾞｮﾝ情報"
CLOCK = (100, 42)  # the clock's face and the version box's and settings dialog's client areas,
VERSION = (298, 213)  # as their form descriptions give them
SETTINGS = (329, 203)


def scaled(size, factor):
    """A size in the program's pixels as a screen of `factor` shows it, rounded as the toolkit rounds."""
    return tuple(int(v * factor + 0.5) for v in size)


class OneScreenScaleTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_program()
        cls.session = XSession().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def menu_window(self, proc, clock):
        s = self.session
        return s.wait_until(lambda: [w for w in s.windows(pid=proc.pid) if w != clock], 10,
                            what="the clock's menu")[0]

    def windows_at(self, env):
        """The client size and pixels of the clock's menu and of its version box, of a clock
        started with `env`."""
        s = self.session
        proc = s.start_program(ULVENNA, env=env)
        self.addCleanup(s.stop_program, proc)
        clock = s.wait_window(pid=proc.pid)
        g = s.geometry(clock)
        s.click(g.x + DIGIT[0], g.y + DIGIT[1], button=3)
        menu = s.settled_shot(self.menu_window(proc, clock))
        s.key("v")
        version = s.settled_shot(s.wait_window(pid=proc.pid, name=VERSION_TITLE))
        s.stop_program(proc)
        return menu, version

    def test_a_screen_factor_scales_the_menu_and_the_version_box_as_the_global_factor(self):
        plain_menu, plain_version = self.windows_at({})
        self.assertEqual(plain_version[0], VERSION)
        for factor in ("2", "1.5"):
            with self.subTest(factor=factor):
                menu, version = self.windows_at({"QT_SCREEN_SCALE_FACTORS": factor})
                whole_menu, whole_version = self.windows_at({"QT_SCALE_FACTOR": factor})
                # The menu grows with its captions: as wide as the unscaled menu times the factor.
                self.assertLessEqual(abs(menu[0][0] - plain_menu[0][0] * float(factor)), 1,
                                     f"the menu is {menu[0]} at {factor}, unscaled {plain_menu[0]}")
                self.assertEqual(version[0], scaled(VERSION, float(factor)))
                # The very pixels of the program scaled as a whole: no caption cut, no text
                # drawn small and blown up.
                self.assertEqual(menu[0], whole_menu[0])
                self.assertTrue(menu[1] == whole_menu[1], f"the menu at {factor} differs from "
                                f"QT_SCALE_FACTOR's in {differing(menu[1], whole_menu[1])} pixels")
                self.assertEqual(version[0], whole_version[0])
                self.assertTrue(version[1] == whole_version[1], f"the version box at {factor} differs "
                                f"from QT_SCALE_FACTOR's in {differing(version[1], whole_version[1])} pixels")

    def test_the_version_box_opens_centred_at_a_screen_factor_and_stays(self):
        s = self.session
        watch = s.watch_root()
        proc = s.start_program(ULVENNA, env={"QT_SCREEN_SCALE_FACTORS": "2"})
        self.addCleanup(s.stop_program, proc)
        clock = s.wait_window(pid=proc.pid)
        s.choose_from_menu(proc, clock, "v")
        box = s.wait_window(pid=proc.pid, name=VERSION_TITLE)
        s.wait_until(lambda: s.geometry(box).frame, 5, what="the box's frame extents")
        s.settled_shot(box)
        places = watch.places(s.toplevel(box))
        self.assertTrue(places, "the box's frame was not seen mapped")
        x, y, w, h = places[0]
        # In the middle of the 1024 x 768 screen, within a pixel, from its map on.
        self.assertLessEqual(abs(x - (1024 - w) / 2), 1, f"the frame mapped at {places[0]}")
        self.assertLessEqual(abs(y - (768 - h) / 2), 1, f"the frame mapped at {places[0]}")
        self.assertEqual(set(places), {places[0]}, "the frame moved after it was mapped")


class TwoScreensScaleTest(unittest.TestCase):
    """Two monitors side by side on one Xvfb screen: "left", the primary, at factor 2 and "right"
    at factor 1."""

    FACTORS = {"left": 2, "right": 1}
    RIGHT = 1024  # where the right monitor begins, in root coordinates

    @classmethod
    def setUpClass(cls):
        require_program()
        cls.session = XSession(screen="2048x768x24").__enter__()
        cls.session.run(["xrandr", "--setmonitor", "left", "1024/271x768/203+0+0", "screen"])
        cls.session.run(["xrandr", "--setmonitor", "right", "1024/271x768/203+1024+0", "none"])

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def setUp(self):
        s = self.session
        factors = ";".join(f"{name}={factor}" for name, factor in self.FACTORS.items())
        self.proc, self.clock = s.start_clock(env={"QT_SCREEN_SCALE_FACTORS": factors})
        self.addCleanup(s.stop_program, self.proc)

    def wait_size(self, win, expected, what):
        last = []

        def reached():
            g = self.session.geometry(win)
            last[:] = [(g.w, g.h)]
            return last[0] == expected

        try:
            self.session.wait_until(reached, 15, what=what)
        except TimeoutError:
            self.fail(f"{what}: the window is {last[0]}, not {expected}")

    def move_by_window_manager(self, win, x, y):
        self.session.run(["xdotool", "windowmove", str(win), str(x), str(y)])

    def test_the_clock_moved_to_the_other_monitor_takes_its_factor(self):
        s = self.session
        self.wait_size(self.clock, scaled(CLOCK, 2), "the clock on the left monitor")
        # Moved by the window manager, as a keyboard move or a pager moves it, and back.
        for x, factor in ((self.RIGHT + 300, 1), (300, 2)):
            self.move_by_window_manager(self.clock, x, 100)
            self.wait_size(self.clock, scaled(CLOCK, factor), f"the clock moved to x {x}")
        # Dragged by its face, and back.
        for x, factor in ((self.RIGHT + 400, 1), (200, 2)):
            g = s.geometry(self.clock)
            s.drag((g.x + DIGIT[0], g.y + DIGIT[1]), (x, 300), steps=20)
            self.wait_size(self.clock, scaled(CLOCK, factor), f"the clock dragged to x {x}")
        # Its menu opens at the factor of the monitor it is on.
        widths = {}
        for x, factor in ((self.RIGHT + 300, 1), (300, 2)):
            self.move_by_window_manager(self.clock, x, 100)
            self.wait_size(self.clock, scaled(CLOCK, factor), f"the clock moved to x {x}")
            g = s.geometry(self.clock)
            s.click(g.x + DIGIT[0], g.y + DIGIT[1], button=3)
            menu = s.wait_until(lambda: [w for w in s.windows(pid=self.proc.pid) if w != self.clock], 10,
                                what="the clock's menu")[0]
            widths[factor] = s.settled_shot(menu)[0][0]
            s.key("Escape")
            s.wait_until(lambda: menu not in s.windows(pid=self.proc.pid), 5, what="the menu to close")
        self.assertLessEqual(abs(widths[2] - 2 * widths[1]), 1, f"the menu's widths: {widths}")

    def test_the_dialogs_moved_to_the_other_monitor_take_its_factor(self):
        s = self.session
        for key, title, client in (("a", f"^{SETTINGS_TITLE}", SETTINGS), ("v", VERSION_TITLE, VERSION)):
            with self.subTest(title=title):
                s.choose_from_menu(self.proc, self.clock, key)
                dialog = s.wait_window(pid=self.proc.pid, name=title)
                self.wait_size(dialog, scaled(client, 2), f"{title} on the left monitor")
                for x, factor in ((self.RIGHT + 100, 1), (50, 2)):
                    self.move_by_window_manager(dialog, x, 50)
                    self.wait_size(dialog, scaled(client, factor), f"{title} moved to x {x}")
                s.key("Escape" if key == "a" else "Return")
                s.wait_until(lambda: dialog not in s.windows(pid=self.proc.pid), 5, what="the dialog to close")


def differing(a, b):
    return sum(pa != pb for ra, rb in zip(a, b) for pa, pb in zip(ra, rb))


if __name__ == "__main__":
    unittest.main()

"""The settings dialog on a real X server with a window manager, opened from the clock's menu:
its place, frame and fixed size, moved by its title bar, ended by the close box, Esc and Enter,
and shown again where it was left."""

import time
import unittest

from xsession import SETTINGS_TITLE as TITLE, SessionTestCase

PLACE = (286, 120)  # the frame's top-left corner, as the form stores it
CLIENT = (329, 203)


class SettingsDialogWindowTest(SessionTestCase):
    def setUp(self):
        self.proc, self.clock = self.session.start_clock()
        self.addCleanup(self.session.stop_program, self.proc)

    def open_dialog(self):
        return self.session.open_settings(self.proc, self.clock)

    def frame_place(self, win):
        g = self.session.geometry(win)
        self.assertIsNotNone(g.frame, "the window manager frames the dialog")
        left, _, top, _ = g.frame
        return (g.x - left, g.y - top), (g.w, g.h)

    def wait_closed(self, win, how):
        self.session.wait_until(lambda: win not in self.session.windows(pid=self.proc.pid), 5,
                                what=f"the dialog to close by {how}")
        self.assertIsNone(self.proc.poll(), f"the program goes on after {how}")

    def test_opens_at_its_place_with_a_fixed_size_over_the_clock(self):
        s = self.session
        dialog = self.open_dialog()
        self.assertEqual(self.frame_place(dialog), (PLACE, CLIENT))
        self.assertEqual(s.title(dialog), TITLE)
        hints = s.run(["xprop", "-id", str(dialog), "WM_NORMAL_HINTS"], env={"LC_ALL": "C"}).stdout
        for bound in ("minimum", "maximum"):
            self.assertIn(f"program specified {bound} size: {CLIENT[0]} by {CLIENT[1]}", hints)
        self.assertEqual(s.prop(dialog, "WM_TRANSIENT_FOR"), f"window id # {hex(self.clock)}")
        actions = s.prop(dialog, "_NET_WM_ALLOWED_ACTIONS") or ""
        self.assertIn("_NET_WM_ACTION_CLOSE", actions)
        for action in ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"):
            self.assertNotIn(action, actions)

    def test_every_ending_hides_it_and_it_reopens_where_it_was_left(self):
        s = self.session
        dialog = self.open_dialog()
        g = s.geometry(dialog)
        title_bar = (g.x + CLIENT[0] // 3, g.y - g.frame[2] // 2)
        s.drag(title_bar, (title_bar[0] + 40, title_bar[1] + 30))
        moved = (PLACE[0] + 40, PLACE[1] + 30)
        s.wait_until(lambda: self.frame_place(dialog)[0] == moved, 5, what="the move")
        for keys, how in [(["alt+F4"], "the close box"), (["Escape"], "Esc"), (["Return"], "Enter")]:
            with self.subTest(ending=how):
                s.key(*keys)
                self.wait_closed(dialog, how)
                time.sleep(0.2)
                dialog = self.open_dialog()
                self.assertEqual(self.frame_place(dialog), (moved, CLIENT), f"after {how}")


if __name__ == "__main__":
    unittest.main()

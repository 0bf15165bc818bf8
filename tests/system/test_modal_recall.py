"""A modal dialog that a window manager minimises, or that went behind: clicking or activating the
clock it blocks brings it back to the front, restored, under metacity (which minimises the dialog
alone) and openbox (which minimises the clock with it)."""

import unittest

from xsession import DIGIT, XSession



class ModalRecallTest:
    """The cases, run under each window manager by the classes below."""

    window_manager = None
    # How the user comes back to the blocked clock: a click on its face, an activation as a task
    # bar sends it (_NET_ACTIVE_WINDOW). A clock minimised with the dialog cannot be clicked.
    ways_back = ("click", "activate")

    @classmethod
    def setUpClass(cls):
        cls.session = XSession(window_manager=cls.window_manager).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def start_with_dialog(self):
        s = self.session
        proc, clock = s.start_clock()
        self.addCleanup(s.stop_program, proc)
        dialog = s.open_settings(proc, clock)
        s.wait_until(lambda: self.active() == dialog, 10, what="the dialog to take the focus")
        return proc, clock, dialog

    def active(self):
        value = self.session.prop("root", "_NET_ACTIVE_WINDOW") or ""
        return int(value.rsplit("#", 1)[-1], 16) if "#" in value else None

    def back_in_front(self, proc, dialog):
        s = self.session
        return (dialog in s.windows(pid=proc.pid) and "_NET_WM_STATE_HIDDEN" not in s.wm_state(dialog)
                and self.active() == dialog)

    def come_back(self, how, clock):
        s = self.session
        if how == "click":
            g = s.geometry(clock)
            s.click(g.x + DIGIT[0], g.y + DIGIT[1])
        else:
            s.run(["xdotool", "windowactivate", str(clock)], check=False)

    def test_the_blocked_clock_brings_a_minimised_dialog_back(self):
        s = self.session
        for how in self.ways_back:
            with self.subTest(way_back=how):
                proc, clock, dialog = self.start_with_dialog()
                # What a pager or task bar sends to minimise a window.
                s.run(["xdotool", "windowminimize", str(dialog)])
                self.come_back(how, clock)
                s.wait_until(lambda: self.back_in_front(proc, dialog), 10,
                             what=f"the dialog restored and active after a {how}")
                self.assertNotIn("_NET_WM_STATE_HIDDEN", s.wm_state(clock))
                self.session.stop_program(proc)

    def test_the_blocked_clock_brings_the_dialog_to_the_front(self):
        s = self.session
        for how in self.ways_back:
            with self.subTest(way_back=how):
                proc, clock, dialog = self.start_with_dialog()
                self.come_back(how, clock)
                s.wait_until(lambda: self.back_in_front(proc, dialog), 10,
                             what=f"the dialog active after a {how}")
                self.session.stop_program(proc)


class MetacityModalRecallTest(ModalRecallTest, unittest.TestCase):
    window_manager = "metacity"


class OpenboxModalRecallTest(ModalRecallTest, unittest.TestCase):
    window_manager = "openbox"
    ways_back = ("activate",)


if __name__ == "__main__":
    unittest.main()

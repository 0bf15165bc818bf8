"""A modal dialog that a window manager minimises, or that went behind: clicking or activating the
clock it blocks brings it back to the front, restored, under metacity (which minimises the dialog
alone) and openbox (which minimises the clock with it)."""

import unittest

from xsession import DIGIT, SessionTestCase


class ModalRecallTest:
    """The cases, run under each window manager by the classes below."""

    # How the user comes back to the blocked clock: a click on its face, an activation as a task
    # bar sends it (_NET_ACTIVE_WINDOW). A clock minimised with the dialog cannot be clicked.
    ways_back = ("click", "activate")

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

    def activate_another_window(self):
        """Starts another program's window away from the clock and makes it the active one;
        returns that program."""
        s = self.session
        other = s.start_program("xmessage", args=["-geometry", "+700+500", "-title", "other", "another window"])
        self.addCleanup(s.stop_program, other)
        win = s.wait_window(name="^other$")  # xmessage does not say its process id
        s.run(["xdotool", "windowactivate", str(win)], check=False)
        s.wait_until(lambda: self.active() == win, 10, what="the other window to be active")
        return other

    def test_the_blocked_clock_brings_the_dialog_to_the_front(self):
        s = self.session
        for how in self.ways_back:
            with self.subTest(way_back=how):
                proc, clock, dialog = self.start_with_dialog()
                # Another window is active, so the dialog is not in front already.
                other = self.activate_another_window()
                self.come_back(how, clock)
                s.wait_until(lambda: self.back_in_front(proc, dialog), 10,
                             what=f"the dialog active after a {how}")
                s.stop_program(other)
                s.stop_program(proc)


class MetacityModalRecallTest(ModalRecallTest, SessionTestCase):
    session_options = {"window_manager": "metacity"}


class OpenboxModalRecallTest(ModalRecallTest, SessionTestCase):
    session_options = {"window_manager": "openbox"}
    ways_back = ("activate",)


if __name__ == "__main__":
    unittest.main()

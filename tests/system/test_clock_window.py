"""The clock's window on a real X server with a window manager: place, frame, face, blink."""

import shutil
import tempfile
import unittest

from systemtesting import (COLON, COLON_HIDDEN, COLON_SHOWN, MINUTES, PLACE, FrozenClock, colon_of, colon_states,
                           crop, face_mismatches, wait_for_face)
from xsession import ULVENNA, SessionTestCase


class ClockWindowTest(SessionTestCase):
    def start_clock(self, args=(), env=None):
        proc = self.session.start_program(ULVENNA, args=args, env=env)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        return proc, self.session.wait_window(pid=proc.pid)

    def assert_clock_window(self, proc, win):
        s = self.session
        g = s.geometry(win)
        self.assertEqual((g.x, g.y, g.w, g.h), PLACE, "client area in root coordinates")
        self.assertIn(g.frame, (None, (0, 0, 0, 0)), "no decoration around the face")
        self.assertEqual(s.title(win), "Ulvenna")
        s.wait_until(lambda: "Icon (32 x 32)" in s.run(["xprop", "-id", str(win), "_NET_WM_ICON"]).stdout, 5,
                     what="the 32 x 32 application icon")
        self.assertNotIn("_NET_WM_STATE_ABOVE", s.wm_state(win), "not on top at start")
        shot = wait_for_face(self.session, win)
        self.assertIn(crop(shot, *COLON), (COLON_SHOWN, COLON_HIDDEN))
        for label, x0, x1 in [("hours", 17, 47), ("minutes", 59, 92)]:
            ink = [p for line in crop(shot, x0, 7, x1 - x0 + 1, 28) for p in line if sum(p) < 150]
            self.assertTrue(ink, f"no dark digit pixels in the {label}")
        self.assertIsNone(proc.poll(), s.output(proc))

    def test_opens_undecorated_at_its_place_showing_its_face(self):
        proc, win = self.start_clock()
        self.assert_clock_window(proc, win)

    def test_colon_blinks_while_the_clock_runs(self):
        proc, win = self.start_clock()
        wait_for_face(self.session, win)
        self.assertEqual(colon_states(self.session, win), {"shown", "hidden"})
        self.assertIsNone(proc.poll(), self.session.output(proc))

    def test_an_uncovered_clock_shows_the_colon_it_drew_last(self):
        # The clock reads a time the test sets. A window covers the colon alone; the test changes
        # the colon under it, and the minutes beside it show when the clock has drawn the change.
        # Uncovered, the clock must show the colon it drew last, not the one it showed when it was
        # covered: the time stands still, so nothing else would put the colon right.
        s = self.session
        folder = tempfile.mkdtemp(prefix="uncover-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        clock = FrozenClock(folder, "2027-01-04 12:00:00")  # an even second: the colon shown
        proc, win = self.start_clock(env=clock.env())
        wait_for_face(s, win)
        s.wait_until(lambda: colon_of(s.screenshot(*PLACE)) == "shown", 30, what="the colon shown")
        minutes = crop(s.screenshot(*PLACE), *MINUTES)

        x, y = PLACE[0] + COLON[0] - 1, PLACE[1] + COLON[1] - 3
        cover = s.start_program("xclock", args=["-geometry", f"{COLON[2] + 2}x{COLON[3] + 6}+{x}+{y}",
                                                "-xrm", "*overrideRedirect: true"])
        self.addCleanup(lambda: (cover.kill(), cover.wait()))
        s.wait_until(lambda: crop(s.screenshot(*PLACE), *COLON) not in (COLON_SHOWN, COLON_HIDDEN), 30,
                     what="the covering window over the colon")
        self.assertEqual(crop(s.screenshot(*PLACE), *MINUTES), minutes, "the minutes are left uncovered")

        # Odd seconds, each in a new minute: the colon hidden, and the minutes changed.
        for when in ("2027-01-04 12:01:01", "2027-01-04 12:02:03"):
            clock.set(when)
            before = minutes
            s.wait_until(lambda: crop(s.screenshot(*PLACE), *MINUTES) != before, 30,
                         what=f"the clock to draw {when}")
            minutes = crop(s.screenshot(*PLACE), *MINUTES)
        cover.kill()
        cover.wait()
        try:
            s.wait_until(lambda: colon_of(s.screenshot(*PLACE)) == "hidden", 30, what="the colon hidden")
        except TimeoutError:
            self.fail("the uncovered clock shows the colon it showed when it was covered")
        self.assertEqual(face_mismatches(s.screenshot(*PLACE)), [])
        self.assertIsNone(proc.poll(), s.output(proc))

    def test_a_second_copy_opens_at_the_same_place(self):
        first, first_win = self.start_clock()
        wait_for_face(self.session, first_win)
        second, second_win = self.start_clock()
        self.assertNotEqual(first_win, second_win)
        self.assert_clock_window(second, second_win)
        self.assertEqual(tuple(self.session.geometry(first_win))[:4], PLACE)
        self.assertIsNone(first.poll(), "the first copy goes on running")

    def test_arguments_change_nothing(self):
        for args in [["--help"], ["-geometry", "10x10"], ["-qwindowgeometry", "10x10+5+5"],
                     ["-qwindowtitle", "Other"], ["-platform", "offscreen"], ["-reverse"],
                     ["junk", "時計", "--"]]:
            with self.subTest(args=args):
                proc, win = self.start_clock(args)
                self.assert_clock_window(proc, win)
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    unittest.main()

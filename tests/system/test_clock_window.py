"""The clock's window on a real X server with a window manager: place, frame, face, blink."""

import time
import unittest

from xsession import ULVENNA, SessionTestCase


PLACE = (239, 118, 100, 42)
WHITE, GRAY, SILVER, BLACK = (255, 255, 255), (128, 128, 128), (192, 192, 192), (0, 0, 0)
INSET_DARK, INSET_LIGHT = (88, 122, 177), (180, 195, 220)


def column(x, y0, y1):
    return [(x, y) for y in range(y0, y1 + 1)]


def row(y, x0, x1):
    return [(x, y) for x in range(x0, x1 + 1)]


def block(x0, y0, x1, y1):
    return [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]


# The raised outer ring and the sunken inset, and silver where neither the two
# time texts (from x 17 and x 59, rows 7 to 34) nor the colon lie.
FACE = {}
for colour, pixels in [
    (WHITE, column(0, 1, 41) + row(0, 0, 98)),
    (GRAY, column(99, 0, 40) + row(41, 1, 99)),
    (GRAY, column(5, 6, 35) + row(5, 5, 93)),
    (INSET_DARK, column(6, 7, 34) + row(6, 6, 92)),
    (WHITE, row(36, 5, 93) + column(94, 5, 36)),
    (INSET_LIGHT, row(35, 6, 92) + column(93, 6, 35)),
    (SILVER, block(1, 1, 98, 4) + block(1, 37, 98, 40) + block(1, 5, 4, 36) + block(95, 5, 98, 36)
     + block(7, 7, 16, 34)),
]:
    FACE.update(dict.fromkeys(pixels, colour))

COLON = (48, 15, 4, 12)  # x, y, w, h
_DOT = ["SKKS", "KKKK", "KKKK", "SKKS"]
COLON_SHOWN = [[{"S": SILVER, "K": BLACK}[c] for c in line] for line in _DOT + ["SSSS"] * 4 + _DOT]
COLON_HIDDEN = [[SILVER] * 4 for _ in range(12)]


def crop(shot, x, y, w, h):
    return [line[x : x + w] for line in shot[y : y + h]]


def face_mismatches(shot):
    return [f"({x}, {y}) is {shot[y][x]}, not {colour}"
            for (x, y), colour in sorted(FACE.items(), key=lambda item: item[0][::-1])
            if shot[y][x] != colour]


class ClockWindowTest(SessionTestCase):
    def start_clock(self, args=()):
        proc = self.session.start_program(ULVENNA, args=args)
        self.addCleanup(lambda: (proc.kill(), proc.wait()))
        return proc, self.session.wait_window(pid=proc.pid)

    def wait_for_face(self, win):
        """Waits until the window's pixels show the whole face; returns that screenshot."""
        s = self.session
        g = s.geometry(win)
        last = {}

        def painted():
            last["shot"] = s.screenshot(g.x, g.y, g.w, g.h)
            last["wrong"] = face_mismatches(last["shot"])
            return not last["wrong"]

        try:
            s.wait_until(painted, 5, what="the face")
        except TimeoutError:
            self.fail(f"{len(last['wrong'])} pixels differ from the face, among them:\n"
                      + "\n".join(last["wrong"][:12]))
        return last["shot"]

    def assert_clock_window(self, proc, win):
        s = self.session
        g = s.geometry(win)
        self.assertEqual((g.x, g.y, g.w, g.h), PLACE, "client area in root coordinates")
        self.assertIn(g.frame, (None, (0, 0, 0, 0)), "no decoration around the face")
        self.assertEqual(s.title(win), "Ulvenna")
        s.wait_until(lambda: "Icon (32 x 32)" in s.run(["xprop", "-id", str(win), "_NET_WM_ICON"]).stdout, 5,
                     what="the 32 x 32 application icon")
        self.assertNotIn("_NET_WM_STATE_ABOVE", s.wm_state(win), "not on top at start")
        shot = self.wait_for_face(win)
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
        self.wait_for_face(win)
        seen = set()
        deadline = time.monotonic() + 2.5  # spans at least two changes of the seconds
        while time.monotonic() < deadline:
            seen.add("shown" if self.colon_shown() else "hidden")
            time.sleep(0.1)
        self.assertEqual(seen, {"shown", "hidden"})
        self.assertIsNone(proc.poll(), "still running after more than 2 s")

    def colon_shown(self):
        colon = crop(self.session.screenshot(*PLACE), *COLON)
        self.assertIn(colon, (COLON_SHOWN, COLON_HIDDEN))
        return colon == COLON_SHOWN

    def colon_change_seen(self, timeout):
        """When the colon on the screen was first seen to change, within `timeout` seconds, or None."""
        before = self.colon_shown()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.colon_shown() != before:
                return time.monotonic()
            time.sleep(0.02)
        return None

    def test_an_uncovered_clock_shows_the_colon_it_drew_last(self):
        # While another window covers the clock the colon changes three times. Uncovered 0.3 s after
        # the third change, the clock must show that change at once, so that the next change shows
        # within a second; the colon it showed when it was covered would look unchanged until then.
        s = self.session
        proc, win = self.start_clock()
        self.wait_for_face(win)
        changed = self.colon_change_seen(2.0)
        self.assertIsNotNone(changed, "the colon blinks")
        cover = s.start_program("xclock", args=["-geometry", f"200x100+{PLACE[0] - 40}+{PLACE[1] - 30}"])
        self.addCleanup(lambda: (cover.kill(), cover.wait()))
        cover_win = s.wait_window(pid=cover.pid)
        g = s.geometry(cover_win)
        self.assertTrue(g.x <= PLACE[0] and g.y <= PLACE[1] and g.x + g.w >= PLACE[0] + PLACE[2]
                        and g.y + g.h >= PLACE[1] + PLACE[3], f"the clock is covered by {g}")
        self.assertLess(time.monotonic() - changed, 1.0, "covered before the next change")
        time.sleep(max(0.0, changed + 3.3 - time.monotonic()))
        cover.kill()
        cover.wait()
        s.wait_until(lambda: not s.windows(pid=cover.pid), 5, what="the covering window to go")
        uncovered = time.monotonic()
        changed = self.colon_change_seen(2.0)
        self.assertIsNotNone(changed, "the colon blinks after it was uncovered")
        self.assertLess(changed - uncovered, 1.0, "the uncovered clock showed the colon it drew last")
        self.assertEqual(face_mismatches(s.screenshot(*PLACE)), [])
        self.assertIsNone(proc.poll(), s.output(proc))

    def test_a_second_copy_opens_at_the_same_place(self):
        first, first_win = self.start_clock()
        self.wait_for_face(first_win)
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

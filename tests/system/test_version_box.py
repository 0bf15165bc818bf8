"""Where the version box opens on a real X server under a real window manager: the first showing
puts the box, with the frame the window manager gives it, in the middle of the screen's work area,
and is first seen there, without a move after it is mapped; a box moved and closed opens again
where it was left. Three window managers whose frames differ (openbox, xfwm4, metacity), each on
two screen sizes."""

import time
import unittest

from xsession import ULVENNA, XSession, require_program

TITLE = "ﾊﾞｰｼﾞｮﾝ情報"
SCREENS = ("1280x800x24", "1024x768x24")
MOVE = (-97, 61)  # how far the user drags the box by its title bar


def frame_rect(g):
    """The window with its frame, (x, y, width, height) in root coordinates."""
    left, right, top, bottom = g.frame
    return g.x - left, g.y - top, g.w + left + right, g.h + top + bottom


class VersionBoxPlacementTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_program()

    def open_box(self, s, proc, clock):
        """Chooses the version box from the clock's menu by its access key; returns its window."""
        s.choose_from_menu(proc, clock, "v")
        box = s.wait_window(pid=proc.pid, name=f"^{TITLE}$")
        # Framed: the window manager has said how thick the frame is.
        s.wait_until(lambda: s.geometry(box).frame, 5, what="the box's frame extents")
        return box

    def close_box(self, s, proc, box):
        s.key("Return")
        s.wait_until(lambda: box not in s.windows(pid=proc.pid), 5, what="the box to close")

    def seen_only_at(self, s, watch, box, expected, what):
        """Checks that the box's frame was at `expected` (within a pixel each way) when it was
        mapped and never moved after that."""
        frame = s.toplevel(box)
        places = watch.places(frame)
        self.assertTrue(places, f"{what}: the frame's map was not seen")
        x, y = places[0][:2]
        self.assertLessEqual(abs(x - expected[0]), 1, f"{what}: mapped at ({x}, {y}), expected {expected}")
        self.assertLessEqual(abs(y - expected[1]), 1, f"{what}: mapped at ({x}, {y}), expected {expected}")
        self.assertEqual({p[:2] for p in places}, {(x, y)}, f"{what}: the frame moved after it was mapped")

    def settled(self, s, box, expected):
        """The box's frame once it is at `expected` (within a pixel each way), and still there half a
        second later; else the place it stays at."""
        def near():
            f = frame_rect(s.geometry(box))
            return f if all(abs(a - b) <= 1 for a, b in zip(f[:2], expected)) else None

        try:
            s.wait_until(near, 30, what=f"the box at {expected}")
        except TimeoutError:
            pass
        time.sleep(0.5)
        return frame_rect(s.geometry(box))

    @staticmethod
    def centre(s, g):
        """Where the frame of a box of geometry `g` is centred on the work area."""
        area = [int(v) for v in s.prop("root", "_NET_WORKAREA").split(",")[:4]]
        _, _, w, h = frame_rect(g)
        return area[0] + (area[2] - w) // 2, area[1] + (area[3] - h) // 2

    def test_first_showing_centres_the_framed_box_and_a_moved_box_reopens_where_left(self):
        frames = {}
        for window_manager in ("openbox", "xfwm4", "metacity"):
            for screen in SCREENS:
                with self.subTest(window_manager=window_manager, screen=screen), \
                        XSession(screen=screen, window_manager=window_manager) as s:
                    proc = s.start_program(ULVENNA)
                    clock = s.wait_window(pid=proc.pid)
                    watch = s.watch_root()

                    box = self.open_box(s, proc, clock)
                    g = s.geometry(box)
                    frames[window_manager] = g.frame
                    _, _, w, _ = frame_rect(g)
                    centred = self.centre(s, g)
                    x, y, _, _ = self.settled(s, box, centred)
                    self.assertLessEqual(abs(x - centred[0]), 1, f"frame at ({x}, {y}), centre {centred}")
                    self.assertLessEqual(abs(y - centred[1]), 1, f"frame at ({x}, {y}), centre {centred}")
                    self.assertEqual((g.w, g.h), (298, 213), "the client area as the description has it")
                    self.seen_only_at(s, watch, box, centred, "first showing")

                    # The user drags the box by its title bar, closes it and opens it again.
                    grip = (x + w // 2, y + g.frame[2] // 2)
                    s.drag(grip, (grip[0] + MOVE[0], grip[1] + MOVE[1]), steps=20)
                    moved = (x + MOVE[0], y + MOVE[1])
                    s.wait_until(lambda: frame_rect(s.geometry(box))[:2] == moved, 5, what="the drag")
                    self.close_box(s, proc, box)
                    box = self.open_box(s, proc, clock)
                    self.assertEqual(self.settled(s, box, moved)[:2], moved, "reopened where it was left")
                    self.seen_only_at(s, watch, box, moved, "reopened")
                    self.close_box(s, proc, box)
        self.assertEqual(len(set(frames.values())), len(frames), "the window managers' frames differ")

    def test_a_window_manager_that_does_not_announce_its_frame_still_gets_the_box_centred(self):
        # openbox, with the question for the frame taken out of what it says it supports: the box is
        # centred by its client area and again once its frame shows.
        with XSession(screen=SCREENS[0]) as s:
            supported = [atom.strip() for atom in s.prop("root", "_NET_SUPPORTED").split(",")]
            s.run(["xprop", "-root", "-f", "_NET_SUPPORTED", "32a", "-set", "_NET_SUPPORTED",
                   ",".join(atom for atom in supported if atom != "_NET_REQUEST_FRAME_EXTENTS")])
            proc = s.start_program(ULVENNA)
            clock = s.wait_window(pid=proc.pid)
            box = self.open_box(s, proc, clock)
            centred = self.centre(s, s.geometry(box))
            x, y, _, _ = self.settled(s, box, centred)
            self.assertLessEqual(abs(x - centred[0]), 1, f"frame at ({x}, {y}), centre {centred}")
            self.assertLessEqual(abs(y - centred[1]), 1, f"frame at ({x}, {y}), centre {centred}")
            self.close_box(s, proc, box)


if __name__ == "__main__":
    unittest.main()

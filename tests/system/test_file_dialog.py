"""The settings dialog's file chooser on a real X server with a window manager: the clock goes on
ticking while it is open, on a plain desktop (the toolkit's own chooser) and on a GTK-based
desktop, where the toolkit shows GTK's chooser, which runs an event loop of GTK's own."""

import time
import unittest

from test_clock_window import COLON, COLON_HIDDEN, COLON_SHOWN, crop
from xsession import ULVENNA, SessionTestCase, XSession

SETTINGS_TITLE = "ｱﾗｰﾑの設定"
DIGIT = (25, 20)  # a point of the clock's face, client coordinates
CHIME_BOX, CHIME_FILE_BUTTON = (24, 24), (252, 48)  # in the settings dialog, client coordinates
CLOCK_AWAY = (1700, 1100)  # far from where the dialogs open on this screen


def maps_library(pid, name):
    with open(f"/proc/{pid}/maps") as f:
        return name in f.read()


class FileChooserTest(SessionTestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = XSession(screen="1920x1200x24").__enter__()

    def start_clock(self, env):
        s = self.session
        proc = s.start_program(ULVENNA, env=env)
        self.addCleanup(self.stop, proc)
        clock = s.wait_window(pid=proc.pid)
        g = s.geometry(clock)
        s.drag((g.x + DIGIT[0], g.y + DIGIT[1]), (CLOCK_AWAY[0] + DIGIT[0], CLOCK_AWAY[1] + DIGIT[1]), steps=20)
        s.wait_until(lambda: (s.geometry(clock).x, s.geometry(clock).y) == CLOCK_AWAY, 5, what="the clock moved")
        return proc, clock

    def stop(self, proc):
        if proc.poll() is None:
            proc.kill()
        proc.wait()
        self.session.wait_until(lambda: not self.session.windows(pid=proc.pid), 5, what="the program's windows to go")

    def open_chooser(self, proc, clock):
        """Opens the settings dialog from the menu, ticks the hourly chime and presses its file button;
        returns the chooser's window."""
        s = self.session
        g = s.geometry(clock)
        s.click(g.x + DIGIT[0], g.y + DIGIT[1], button=3)
        s.wait_until(lambda: len(s.windows(pid=proc.pid)) > 1, 5, what="the menu")
        s.key("a")
        dialog = s.wait_window(pid=proc.pid, name=f"^{SETTINGS_TITLE}")
        d = s.geometry(dialog)
        s.click(d.x + CHIME_BOX[0], d.y + CHIME_BOX[1])
        time.sleep(0.3)
        s.click(d.x + CHIME_FILE_BUTTON[0], d.y + CHIME_FILE_BUTTON[1])
        known = {clock, dialog}
        return s.wait_until(lambda: [w for w in s.windows(pid=proc.pid) if w not in known], 10,
                            what="the file chooser")[0]

    def colon_states(self, clock, seconds):
        s = self.session
        seen = set()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            g = s.geometry(clock)
            colon = crop(s.screenshot(g.x, g.y, g.w, g.h), *COLON)
            self.assertIn(colon, (COLON_SHOWN, COLON_HIDDEN))
            seen.add("shown" if colon == COLON_SHOWN else "hidden")
            time.sleep(0.1)
        return seen

    def test_the_clock_ticks_while_the_file_chooser_is_open(self):
        # The last: a user who asks for the toolkit's own event loop on a GTK-based desktop, where
        # GTK's chooser could not run; the toolkit's is shown.
        for desktop, gtk, own_loop in [("", False, ""), ("GNOME", True, ""), ("XFCE", True, ""), ("GNOME", True, "1")]:
            with self.subTest(desktop=desktop or "none", own_loop=own_loop):
                env = {"XDG_CURRENT_DESKTOP": desktop, "QT_QPA_PLATFORMTHEME": ""}
                if own_loop:
                    env["QT_NO_GLIB"] = own_loop
                proc, clock = self.start_clock(env)
                chooser = self.open_chooser(proc, clock)
                self.assertEqual(maps_library(proc.pid, "libgtk-3"), gtk, "GTK's chooser, where the desktop is GTK's")
                c = self.session.geometry(chooser)
                g = self.session.geometry(clock)
                self.assertTrue(g.x >= c.x + c.w or g.y >= c.y + c.h, "the chooser leaves the clock uncovered")
                self.assertEqual(self.colon_states(clock, 2.5), {"shown", "hidden"})
                self.stop(proc)


if __name__ == "__main__":
    unittest.main()

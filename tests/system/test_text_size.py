"""The windows at the text sizes a desktop sets (Xft.dpi in the X resources, or the toolkit's
QT_FONT_DPI): the clock keeps its 100 x 42 pixels, the settings dialog, laid out in pixels, shows
the very pixels of 96 dpi, and the version box, made at 96 dpi, grows by the ratio."""

import tempfile
import unittest

from xsession import SETTINGS_TITLE, ULVENNA, SessionTestCase

VERSION_TITLE = "^ﾊﾞｰｼﾞｮﾝ情報"
VERSION_CLIENT = (298, 213)  # as the version box's form description gives it, at 96 dpi


def scaled(value, dpi):
    """value * dpi / 96, rounded half away from zero as the form's scaling rounds."""
    return (value * dpi + 48) // 96


class TextSizeTest(SessionTestCase):
    def set_resource_dpi(self, dpi):
        """Sets Xft.dpi, which programs read as they start; None takes it away."""
        self.xrdb("-remove", "Xft.dpi\n")
        if dpi is not None:
            self.xrdb("-merge", f"Xft.dpi: {dpi}\n")
            self.addCleanup(self.xrdb, "-remove", "Xft.dpi\n")

    def xrdb(self, how, resources):
        with tempfile.NamedTemporaryFile("w", suffix=".Xresources") as f:
            f.write(resources)
            f.flush()
            self.session.run(["xrdb", how, f.name])

    def start_clock(self, env=None):
        s = self.session
        proc = s.start_program(ULVENNA, env=env)
        self.addCleanup(self.session.stop_program, proc)
        return proc, s.wait_window(pid=proc.pid)

    def open_from_menu(self, proc, clock, key, title):
        self.session.choose_from_menu(proc, clock, key)
        return self.session.wait_window(pid=proc.pid, name=title)

    def windows_at(self, env):
        """The clock's face, the settings dialog's and the version box's client pixels, each with
        its size, of a clock started with `env`."""
        s = self.session
        proc, clock = self.start_clock(env)
        face = s.settled_shot(clock)
        dialog = self.open_from_menu(proc, clock, "a", f"^{SETTINGS_TITLE}")
        settings = s.settled_shot(dialog)
        s.key("Escape")
        s.wait_until(lambda: dialog not in s.windows(pid=proc.pid), 5, what="the dialog to close")
        box = self.open_from_menu(proc, clock, "v", VERSION_TITLE)
        version = s.settled_shot(box)
        self.session.stop_program(proc)
        return face, settings, version

    def test_pixel_layouts_keep_their_pixels_and_the_version_box_grows(self):
        self.set_resource_dpi(None)
        face96, settings96, version96 = self.windows_at({})
        self.assertEqual(version96[0], VERSION_CLIENT)
        cases = [("Xft.dpi", 120), ("Xft.dpi", 144), ("Xft.dpi", 192), ("QT_FONT_DPI", 192)]
        for how, dpi in cases:
            with self.subTest(how=how, dpi=dpi):
                env = {}
                if how == "Xft.dpi":
                    self.set_resource_dpi(dpi)
                else:
                    self.set_resource_dpi(None)
                    env = {"QT_FONT_DPI": str(dpi)}
                face, settings, version = self.windows_at(env)
                self.assertEqual(face[0], (100, 42))
                self.assertEqual(settings[0], settings96[0])
                self.assertTrue(settings[1] == settings96[1],
                                f"the settings dialog at {dpi} dpi differs from 96 dpi in "
                                f"{differing(settings[1], settings96[1])} pixels")
                self.assertEqual(version[0], tuple(scaled(v, dpi) for v in VERSION_CLIENT))


def differing(a, b):
    return sum(pa != pb for ra, rb in zip(a, b) for pa, pb in zip(ra, rb))


if __name__ == "__main__":
    unittest.main()

"""The real-window harness itself, checked on xclock under Xvfb and openbox."""

import os
import subprocess
import unittest

from xsession import XSession, parse_ppm

BACKGROUND = (0x12, 0x34, 0x56)
FOREGROUND = (0xFE, 0xDC, 0xBA)


def start_xclock(session, x, y, w=200, h=40):
    """A digital xclock with its client area asked for at (x, y), core fonts (no blending)."""
    proc = session.start_program("xclock", args=[
        "-digital", "-update", "1", "-norender", "-geometry", f"{w}x{h}+{x}+{y}",
        "-bg", "rgb:12/34/56", "-fg", "rgb:fe/dc/ba"])
    return proc, session.wait_window(pid=proc.pid)


def running(pid):
    """False once the process has ended, even while its zombie waits to be reaped."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rpartition(")")[2].split()[0] != "Z"
    except FileNotFoundError:
        return False


class PpmTest(unittest.TestCase):
    def test_headers_and_depths(self):
        cases = [
            ("comment and 8 bits", b"P6\n# made by hand\n2 1\n255\n\x01\x02\x03\xff\x00\x80",
             [[(1, 2, 3), (255, 0, 128)]]),
            ("one line header", b"P6 1 2 255\n\x00\x00\x00\x0a\x0b\x0c",
             [[(0, 0, 0)], [(10, 11, 12)]]),
            ("16 bits scaled to 8", b"P6\n1 1\n65535\n\xff\xff\x00\x00\x80\x80",
             [[(255, 0, 128)]]),
            # A raster byte that looks like whitespace must not be taken for the header's end.
            ("raster starting with a space", b"P6\n1 1\n255\n\x20\x0a\x09", [[(32, 10, 9)]]),
        ]
        for label, data, rows in cases:
            with self.subTest(label):
                self.assertEqual(parse_ppm(data), rows)

    def test_broken_images_are_refused(self):
        for label, data in [("not binary PPM", b"P3\n1 1\n255\n0 0 0\n"),
                            ("raster cut short", b"P6\n2 2\n255\n\x00\x00\x00"),
                            ("header cut short", b"P6\n2")]:
            with self.subTest(label), self.assertRaises(ValueError):
                parse_ppm(data)


class XSessionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.session = XSession().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.session.close()

    def xclock(self, x, y):
        proc, win = start_xclock(self.session, x, y)
        self.addCleanup(proc.terminate)
        return proc, win

    def test_display_and_window_manager(self):
        s = self.session
        self.assertRegex(s.display, r"^:\d+$")
        root = s.run(["xwininfo", "-root"]).stdout
        self.assertRegex(root, r"Width: 1024\n")
        self.assertRegex(root, r"Height: 768\n")
        wm_window = int(s.prop("root", "_NET_SUPPORTING_WM_CHECK").split("#")[1], 16)
        self.assertEqual(s.title(wm_window), "Openbox")

    def test_geometry_is_the_client_inside_the_frame(self):
        s = self.session
        _, win = self.xclock(239, 118)
        g = s.geometry(win)
        self.assertEqual((g.w, g.h), (200, 40))
        left, _, top, _ = g.frame
        self.assertGreater(top, 0, "openbox gives xclock a title bar")
        # The requested position is the frame's; the client sits inside it.
        self.assertEqual((g.x - left, g.y - top), (239, 118))

    def test_screenshot_shows_the_client_and_follows_it(self):
        s = self.session
        _, win = self.xclock(400, 500)
        g = s.geometry(win)

        def with_digits():
            img = s.screenshot(g.x - 1, g.y, g.w + 2, g.h)
            return img if any(FOREGROUND in row for row in img) else None

        shot = s.wait_until(with_digits, 5, what="xclock's digits")
        self.assertEqual(len(shot), g.h)
        self.assertTrue(all(len(row) == g.w + 2 for row in shot))
        for x, y in [(1, 0), (g.w, 0), (1, g.h - 1), (g.w, g.h - 1)]:
            self.assertEqual(shot[y][x], BACKGROUND, f"client corner at {x - 1},{y}")
        self.assertNotEqual(shot[0][0], BACKGROUND, "the frame's border left of the client")
        # xclock shows the seconds, so a later picture differs: the pixels are live.
        s.wait_until(lambda: s.screenshot(g.x, g.y, g.w, g.h) != [row[1:-1] for row in shot],
                     5, what="the clock to change")
        with self.assertRaises(ValueError):
            s.screenshot(1000, 700, 50, 100)

    def test_title_decodes_what_xprop_escapes(self):
        s = self.session
        _, win = self.xclock(50, 50)
        self.assertEqual(s.title(win), "xclock", "from WM_NAME while there is no _NET_WM_NAME")
        for text in ["Ulvenna", 'quote " and back\\slash', "時計 ｱﾗｰﾑ", ""]:
            with self.subTest(text):
                s.run(["xprop", "-id", str(win), "-f", "_NET_WM_NAME", "8u",
                       "-set", "_NET_WM_NAME", text], env={"LC_ALL": "C.UTF-8"})
                self.assertEqual(s.title(win), text)

    def test_wm_state_follows_the_window_manager(self):
        s = self.session
        proc, win = self.xclock(50, 300)
        self.assertNotIn("_NET_WM_STATE_HIDDEN", s.wm_state(win))
        s.run(["xdotool", "windowminimize", str(win)])
        s.wait_until(lambda: "_NET_WM_STATE_HIDDEN" in s.wm_state(win), 5, what="the minimized state")
        self.assertEqual(s.windows(pid=proc.pid), [], "a minimized window is not visible")

    def test_pointer_moves_a_window_by_its_title_bar(self):
        s = self.session
        _, win = self.xclock(600, 100)
        g = s.geometry(win)
        grip = (g.x + 20, g.y - g.frame[2] // 2)

        def position():
            return s.geometry(win)[:2]

        s.drag(grip, (grip[0] + 100, grip[1] + 60))
        s.wait_until(lambda: position() != (g.x, g.y), 5, what="the window to move")
        self.assertEqual(position(), (g.x + 100, g.y + 60))
        # And back with the single steps.
        s.press()
        for step in range(1, 6):
            s.move(grip[0] + 100 - 20 * step, grip[1] + 60 - 12 * step)
        s.release()
        s.wait_until(lambda: position() == (g.x, g.y), 5, what="the window to move back")
        self.assertEqual(s.geometry(win)[2:4], (g.w, g.h))

    def test_a_click_focuses_and_alt_f4_closes(self):
        s = self.session
        # xclock takes no focus; xlogo does, and sets a title of our choosing.
        logos = {}
        for title, x in [("first logo", 100), ("second logo", 400)]:
            proc = s.start_program("xlogo", args=["-title", title, "-geometry", f"100x100+{x}+400"])
            self.addCleanup(proc.terminate)
            logos[title] = (proc, s.wait_window(name=f"^{title}$"))
        (first, first_win), (second, second_win) = logos.values()
        focused = lambda: int(s.run(["xdotool", "getwindowfocus"]).stdout)
        s.wait_until(lambda: focused() == second_win, 5, what="focus on the newer window")
        g = s.geometry(first_win)
        s.click(g.x + 10, g.y + 10)
        s.wait_until(lambda: focused() == first_win, 5, what="focus on the clicked window")
        s.key("alt+F4")
        self.assertEqual(first.wait(10), 0)
        self.assertIsNone(second.poll(), "only the focused window is closed")

    def test_wait_window_reports_an_early_exit_and_a_timeout(self):
        s = self.session
        quitter = s.start_program("sh", args=["-c", "echo about to leave; exit 3"])
        with self.assertRaisesRegex(RuntimeError, r"ended with 3.*about to leave"):
            s.wait_window(pid=quitter.pid, timeout=60)
        with self.assertRaises(TimeoutError):
            s.wait_window(name="^no such window$", timeout=1)


class CleanupTest(unittest.TestCase):
    def test_everything_stops_after_a_failure(self):
        with self.assertRaisesRegex(RuntimeError, "inside the session"):
            with XSession() as s:
                proc, _ = start_xclock(s, 10, 10)
                started = [proc, s._wm, s._xvfb]
                display = s.display
                raise RuntimeError("inside the session")
        for child in started:
            self.assertIsNotNone(child.returncode, child.args)
            with self.assertRaises(ProcessLookupError):
                os.kill(child.pid, 0)
        gone = subprocess.run(["xdpyinfo", "-display", display], capture_output=True, timeout=30)
        self.assertNotEqual(gone.returncode, 0, f"{display} still answers")

    def test_accessibility_bus_is_switched_on_and_everything_on_it_stops_with_the_session(self):
        with XSession(accessibility=True) as s:
            def ask(*args, bus="--session"):
                return s.run(["dbus-send", bus, "--print-reply=literal", *args], check=False)

            for name in ("IsEnabled", "ScreenReaderEnabled"):
                reply = ask("--dest=org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties.Get",
                            "string:org.a11y.Status", f"string:{name}")
                self.assertEqual(reply.stdout.split(), ["variant", "boolean", "true"], name)
            # The registry a screen reader talks to is started on the accessibility bus.
            ping = ask("--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                       "org.freedesktop.DBus.Peer.Ping", bus=f"--bus={s.accessibility_bus}")
            self.assertEqual(ping.returncode, 0, ping.stderr)
            groups = [s._session_bus.pid, s._bus_launcher.pid]
            started = subprocess.run(["ps", "-o", "pid=,comm=", "-g", ",".join(map(str, groups))],
                                     capture_output=True, text=True).stdout.split("\n")
            self.assertTrue(any("at-spi2-registr" in line for line in started), started)
            session_bus, accessibility_bus = s.env["DBUS_SESSION_BUS_ADDRESS"], s.accessibility_bus
        for address in (session_bus, accessibility_bus):
            ping = subprocess.run(["dbus-send", f"--bus={address}", "--dest=org.freedesktop.DBus", "/",
                                   "org.freedesktop.DBus.Peer.Ping"], capture_output=True, timeout=30)
            self.assertNotEqual(ping.returncode, 0, f"{address} still answers")
        for line in filter(None, started):
            XSession.wait_until(lambda: not running(int(line.split()[0])), 5, what=f"{line.strip()} to end")

    def test_xfwm4_frames_windows_and_stops_with_its_settings_daemon(self):
        with XSession(window_manager="xfwm4") as s:
            wm_window = int(s.prop("root", "_NET_SUPPORTING_WM_CHECK").split("#")[1], 16)
            self.assertEqual(s.title(wm_window), "Xfwm4")
            # Programs get the session's own bus, where xfwm4's settings daemon is not.
            owner = s.run(["dbus-send", "--session", "--dest=org.freedesktop.DBus", "--print-reply=literal",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:org.xfce.Xfconf"])
            self.assertEqual(owner.stdout.split(), ["boolean", "false"], "programs do not see its bus")
            _, win = start_xclock(s, 239, 118)
            g = s.wait_until(lambda: s.geometry(win).frame and s.geometry(win), 5, what="xclock framed")
            left, _, top, _ = g.frame
            self.assertGreater(top, left, "a title bar thicker than the sides")
            self.assertEqual((g.x - left, g.y - top), (239, 118))
            started = subprocess.run(["ps", "-o", "pid=,comm=", "-g", str(s._wm_bus.pid)],
                                     capture_output=True, text=True).stdout.split("\n")
            self.assertTrue(any("xfconfd" in line for line in started), started)
        for line in filter(None, started):
            XSession.wait_until(lambda: not running(int(line.split()[0])), 5, what=f"{line.strip()} to end")

    def test_a_desktop_session_has_its_variables_its_own_bus_and_the_services_it_is_given(self):
        # The desktop's variables, a bus of the session's own with the accessibility bus on it but
        # not switched on, and a bus that can start only the services of the folders it is given.
        def activatable(session):
            reply = session.run(["dbus-send", "--session", "--dest=org.freedesktop.DBus", "--print-reply",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.ListActivatableNames"])
            return reply.stdout

        with XSession(desktop="KDE") as s:
            self.assertEqual((s.env["XDG_CURRENT_DESKTOP"], s.env["KDE_FULL_SESSION"]), ("KDE", "true"))
            self.assertNotEqual(s.env["DBUS_SESSION_BUS_ADDRESS"], os.environ.get("DBUS_SESSION_BUS_ADDRESS"))
            self.assertIsNotNone(s.accessibility_bus)
            enabled = s.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply=literal",
                             "/org/a11y/bus", "org.freedesktop.DBus.Properties.Get", "string:org.a11y.Status",
                             "string:IsEnabled"]).stdout.split()
            self.assertEqual(enabled, ["variant", "boolean", "false"])
            self.assertIn('"org.freedesktop.portal.Desktop"', activatable(s))
        with XSession(services=[]) as s:
            self.assertNotIn('"org.freedesktop.portal.Desktop"', activatable(s))
        with XSession(session_bus=False) as s:
            self.assertNotIn("DBUS_SESSION_BUS_ADDRESS", s.env)

    def test_two_sessions_have_their_own_displays(self):
        with XSession() as a, XSession() as b:
            self.assertNotEqual(a.display, b.display)


if __name__ == "__main__":
    unittest.main()

"""The settings dialog's file chooser on a real X server with a window manager and a private
session bus. Where the desktop portal answers (the real xdg-desktop-portal and its GTK back end,
started by the bus for the desktop the session names) its chooser is shown, in the portal's
process, modal to the settings dialog. Where none answers (none on the bus, one that fails, one
that never answers) the toolkit's own chooser is shown, and no error box. The clock goes on ticking
all the while, takes no input, and has no GTK in its process unless the user names GTK's theme."""

import contextlib
import os
import re
import tempfile
import time
import unittest

from screenreader import ScreenReader
from systemtesting import colon_states, write_sound
from xsession import DIGIT, XSession, require_program

CHIME_PATH = "時報のサウンドファイル"  # the accessible name of the chime's path
CHIME_BOX, CHIME_FILE_BUTTON = (24, 24), (252, 48)  # in the settings dialog, client coordinates
CLOCK_AWAY = (1700, 1100)  # far from where the dialogs open on this screen
SCREEN = "1920x1200x24"
PORTAL_CHOOSER_CLASS = "xdg-desktop-portal-gtk"
FAKE_PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py")
DBUS_LAUNCH = "/usr/bin/dbus-launch"  # what the D-Bus library runs, whatever the search path says


def maps_library(pid, name):
    with open(f"/proc/{pid}/maps") as f:
        return name in f.read()


class ChooserSession:
    """The steps of a user on one session: the clock moved out of the way, the settings dialog, the
    chime's file button, and what the screen shows meanwhile."""

    def __init__(self, test, session):
        self.test = test
        self.session = session

    def start_clock(self, env=None):
        s = self.session
        self.proc, self.clock = s.start_clock(env=env)
        g = s.geometry(self.clock)
        s.drag((g.x + DIGIT[0], g.y + DIGIT[1]), (CLOCK_AWAY[0] + DIGIT[0], CLOCK_AWAY[1] + DIGIT[1]), steps=20)
        s.wait_until(lambda: (s.geometry(self.clock).x, s.geometry(self.clock).y) == CLOCK_AWAY, 5,
                     what="the clock moved")

    def stop(self):
        self.session.stop_program(self.proc)

    def open_settings(self):
        """Opens the settings dialog from the menu and ticks the hourly chime."""
        s = self.session
        self.dialog = s.open_settings(self.proc, self.clock)
        d = s.geometry(self.dialog)
        s.click(d.x + CHIME_BOX[0], d.y + CHIME_BOX[1])
        time.sleep(0.3)

    def wake_portal(self):
        """Starts the desktop portal and waits until it answers, as a desktop has it running: the
        clock gives a portal a few seconds to answer, and a busy machine can take longer to start one."""
        self.session.run(["dbus-send", "--session", "--print-reply", "--reply-timeout=120000",
                          "--dest=org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                          "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.portal.FileChooser",
                          "string:version"], timeout=150)

    def press_file_button(self):
        s = self.session
        d = s.geometry(self.dialog)
        s.click(d.x + CHIME_FILE_BUTTON[0], d.y + CHIME_FILE_BUTTON[1])

    def own_windows(self):
        """The program's windows other than the clock and the settings dialog."""
        return [w for w in self.session.windows(pid=self.proc.pid) if w not in (self.clock, self.dialog)]

    def portal_choosers(self):
        found = self.session.run(["xdotool", "search", "--onlyvisible", "--class", PORTAL_CHOOSER_CLASS],
                                 check=False).stdout.split()
        return [int(w) for w in found]

    def check_open_chooser(self, chooser):
        """The chooser leaves the clock uncovered, the clock ticks, and it opens no menu for a click."""
        t = self.test
        c = self.session.geometry(chooser)
        g = self.session.geometry(self.clock)
        t.assertTrue(g.x >= c.x + c.w or g.y >= c.y + c.h, "the chooser leaves the clock uncovered")
        t.assertEqual(colon_states(self.session, self.clock), {"shown", "hidden"}, "the clock ticks")
        before = set(self.session.windows(pid=self.proc.pid))
        self.session.click(g.x + DIGIT[0], g.y + DIGIT[1], button=3)
        time.sleep(1)
        t.assertEqual(set(self.session.windows(pid=self.proc.pid)), before, "no menu while the chooser is open")


class PortalChooserTest(unittest.TestCase):
    """On GNOME, with a screen reader's accessibility bus to read the settings dialog's path."""

    @classmethod
    def setUpClass(cls):
        require_program()
        cls.scratch = tempfile.TemporaryDirectory(prefix="ulvenna-chooser-")
        cls.sound = os.path.join(cls.scratch.name, "時報.wav")
        write_sound(cls.sound, 1)
        try:
            cls.session = XSession(screen=SCREEN, desktop="GNOME", accessibility=True).__enter__()
            cls.reader = ScreenReader(cls.session.accessibility_bus)
        except BaseException:
            if getattr(cls, "session", None):
                cls.session.close()
            cls.scratch.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.reader.close()
        cls.session.close()
        cls.scratch.cleanup()

    def requests(self, monitor):
        """The OpenFile calls the portal was sent, as dbus-monitor prints them."""
        text = self.session.output(monitor)
        return [call for call in text.split("method call")[1:] if "member=OpenFile" in call]

    def wait_chooser(self, user):
        return self.session.wait_until(user.portal_choosers, 60, what="the portal's chooser")[0]

    def test_the_portals_chooser_gives_the_path_and_a_cancel_keeps_it(self):
        s, r = self.session, self.reader
        monitor = s.start_program("dbus-monitor", args=["--session", "type='method_call',interface='org.freedesktop.portal.FileChooser',member='OpenFile'"])
        user = ChooserSession(self, s)
        user.start_clock()
        self.addCleanup(user.stop)
        user.open_settings()
        app = r.wait_until(lambda: ScreenReader.application(user.proc.pid), 10, what="the clock on the bus")
        path = r.wait_until(lambda: ScreenReader.find(app, "text", CHIME_PATH), 10, what="the chime's path")
        self.assertEqual(ScreenReader.text(path), "")

        user.press_file_button()
        chooser = self.wait_chooser(user)
        self.assertFalse(maps_library(user.proc.pid, "libgtk-3"), "no GTK in the clock's process")
        self.assertEqual(s.prop(chooser, "WM_TRANSIENT_FOR"), f"window id # {hex(user.dialog)}")
        self.assertIn("_NET_WM_STATE_MODAL", s.wm_state(chooser))
        self.assertEqual(user.own_windows(), [], "no chooser of the toolkit's beside it")
        request = self.requests(monitor)[0]
        for part in ('string "Wav file (*.wav)"', 'string "*.wav"', f'string "x11:{user.dialog:x}"'):
            self.assertIn(part, request)
        self.assertRegex(request, r'string "modal"\s+variant\s+boolean true')
        user.check_open_chooser(chooser)

        # The user types the file's path into the chooser's location and confirms it.
        s.key("ctrl+l", window=None)
        time.sleep(0.5)
        s.run(["xdotool", "type", "--delay", "20", self.sound])
        time.sleep(0.5)
        s.key("Return")
        s.wait_until(lambda: not user.portal_choosers(), 10, what="the chooser to close")
        r.wait_until(lambda: ScreenReader.text(path) == self.sound, 5, what="the path in the edit")

        # Opened again, it opens in that file's folder; cancelled, it leaves the path as it was and
        # shows no other chooser.
        user.press_file_button()
        chooser = self.wait_chooser(user)
        s.wait_until(lambda: len(self.requests(monitor)) == 2, 5, what="the second request")
        self.assertRegex(self.requests(monitor)[1],
                         r'string "current_folder"\s+variant\s+array of bytes "' + re.escape(self.scratch.name))
        s.key("Escape")
        s.wait_until(lambda: not user.portal_choosers(), 10, what="the chooser to close")
        time.sleep(1)
        self.assertEqual(user.own_windows(), [], "no other chooser after a cancel")
        self.assertEqual(ScreenReader.text(path), self.sound)


class ChooserOfEachDesktopTest(unittest.TestCase):
    """Which chooser each session gives, in a session of its own each."""

    def setUp(self):
        require_program()

    @contextlib.contextmanager
    def opened_in(self, env=None, fake_portal=None, wake=False, **session):
        """A session of its own, with the clock's chooser opened in it."""
        with XSession(screen=SCREEN, **session) as s:
            if fake_portal:
                portal = s.start_program("/usr/bin/python3", args=[FAKE_PORTAL, fake_portal])
                s.wait_until(lambda: "ready" in s.output(portal), 10, what="the fake portal")
            user = ChooserSession(self, s)
            user.start_clock(env)
            try:
                user.open_settings()
                if wake:
                    user.wake_portal()
                user.press_file_button()
                yield user
            finally:
                user.stop()

    def test_each_desktop_gets_the_portals_chooser(self):
        # The portal has only its GTK back end here; Xfce and KDE fall back to it. Where KDE's back
        # end is installed, the portal shows KDE's chooser there.
        for desktop in ("XFCE", "KDE"):
            with self.subTest(desktop=desktop), self.opened_in(desktop=desktop, wake=True) as user:
                chooser = user.session.wait_until(user.portal_choosers, 60, what="the portal's chooser")[0]
                self.assertEqual(user.own_windows(), [])
                self.assertFalse(maps_library(user.proc.pid, "libgtk-3"), "no GTK in the clock's process")
                user.check_open_chooser(chooser)

    def test_where_no_portal_answers_the_toolkits_chooser_is_shown(self):
        # No portal on the bus; one that fails the request; one that never answers, which gets no
        # more than a few seconds; one that takes the request and goes. The last: no session bus.
        # Where dbus-launch is installed, the D-Bus library starts a bus for the display when none
        # is named, and the portal answers there; only a bus named as disabled leaves none at all.
        no_bus = {"DBUS_SESSION_BUS_ADDRESS": "disabled:"} if os.path.exists(DBUS_LAUNCH) else None
        for case, session, fake, env in [("no portal", {"desktop": "GNOME", "services": []}, None, None),
                                         ("failing portal", {"desktop": "GNOME", "services": []}, "fail", None),
                                         ("silent portal", {"desktop": "XFCE", "services": []}, "silent", None),
                                         ("vanishing portal", {"desktop": "KDE", "services": []}, "vanish", None),
                                         ("no session bus", {"session_bus": False}, None, no_bus)]:
            with self.subTest(case=case), self.opened_in(env, fake_portal=fake, **session) as user:
                chooser = user.session.wait_until(user.own_windows, 60, what="the toolkit's chooser")
                self.assertEqual(len(chooser), 1, "one chooser, no error box")
                self.assertFalse(maps_library(user.proc.pid, "libgtk-3"))
                user.check_open_chooser(chooser[0])

    def test_a_user_who_names_gtks_theme_gets_it(self):
        # Without a portal, the theme shows GTK's chooser in the clock's own process, on GLib's event
        # loop; a user who also asks for the toolkit's own loop gets the toolkit's chooser.
        for own_loop, gtk in [("", True), ("1", False)]:
            env = {"QT_QPA_PLATFORMTHEME": "gtk3"}
            if own_loop:
                env["QT_NO_GLIB"] = own_loop
            with self.subTest(own_loop=own_loop), self.opened_in(env=env, desktop="GNOME", services=[]) as user:
                chooser = user.session.wait_until(user.own_windows, 60, what="the chooser")
                self.assertEqual(len(chooser), 1)
                self.assertTrue(maps_library(user.proc.pid, "libgtk-3"), "the theme the user named")
                role = user.session.prop(chooser[0], "WM_WINDOW_ROLE")
                self.assertEqual(role == '"GtkFileChooserDialog"', gtk, f"GTK's chooser: {gtk}, role {role}")
                user.check_open_chooser(chooser[0])


if __name__ == "__main__":
    unittest.main()

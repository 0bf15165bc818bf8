"""The settings dialog's file chooser on a real X server with a window manager and a private
session bus. Where the desktop portal answers (the real xdg-desktop-portal and its GTK back end, or
KDE's in a KDE session, started by the bus for the desktop the session names) its chooser is shown,
in the portal's process, modal to the settings dialog, with the toolkit's title in the clock's
language. Where none answers (none on the bus, one that fails, one that never answers) the
toolkit's own chooser is shown, and no error box; a portal that takes the request after that has
it closed at once. The clock goes on ticking all the while, takes no input, and has no GTK in its
process unless the user names GTK's theme."""

import contextlib
import json
import os
import re
import signal
import subprocess
import tempfile
import time
import unittest

from screenreader import ScreenReader
from screenreader import Atspi  # as screenreader asked for its version
from systemtesting import colon_states, write_sound
from xsession import DIGIT, XSession, require_program

CHIME_PATH = "時報のサウンドファイル"  # the accessible name of the chime's path
CHIME_BOX, CHIME_FILE_BUTTON = (24, 24), (252, 48)  # in the settings dialog, client coordinates
CLOCK_AWAY = (1700, 1100)  # far from where the dialogs open on this screen
SCREEN = "1920x1200x24"
GTK_CHOOSER, KDE_CHOOSER = "xdg-desktop-portal-gtk", "xdg-desktop-portal-kde"  # the back ends' window classes
FAKE_PORTAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fake_portal.py")
DBUS_LAUNCH = "/usr/bin/dbus-launch"  # what the D-Bus library runs, whatever the search path says
# The title of the toolkit's own chooser, as its translations give it.
OPEN_TITLE = {"ja_JP.UTF-8": "開く", "en_US.UTF-8": "Open"}
# The filter of the settings dialog's form, as the portal's filters take it: (description, [(glob, pattern)]).
WAV_FILTER = ["Wav file (*.wav)", [[0, "*.wav"]]]


_locales = None  # the folder of the locales the tests make, made at the first use


def in_language(lang):
    """The variables that give a program the user's language, as on a system that has the locale
    (made here with localedef: it need not be installed); LC_ALL and LANGUAGE come before LANG."""
    global _locales
    if _locales is None:
        _locales = tempfile.TemporaryDirectory(prefix="ulvenna-locales-")
    folder = os.path.join(_locales.name, lang)
    if not os.path.isdir(folder):
        name, charmap = lang.split(".")
        subprocess.run(["localedef", "-i", name, "-f", charmap, folder], check=True,
                       stdout=subprocess.DEVNULL)
    return {"LANG": lang, "LC_ALL": lang, "LANGUAGE": "", "LOCPATH": _locales.name}


def option(request, name):
    """What dbus-monitor prints of one option of a request's a{sv}, after its "variant"."""
    found = re.search(r'dict entry\(\s*string "' + re.escape(name) + r'"\s+variant\s+(.*?)\n\s*\)', request, re.S)
    return found.group(1) if found else None


def portal_application():
    """The GTK back end's process on the accessibility bus, or None."""
    return next((app for app in ScreenReader.children(Atspi.get_desktop(0))
                 if app is not None and app.get_name() == GTK_CHOOSER), None)


def call_title(request):
    """The title argument of an OpenFile call as dbus-monitor prints it: its second string."""
    return re.search(r'member=OpenFile\s+string "[^"]*"\s+string "([^"]*)"', request).group(1)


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

    def portal_choosers(self, back_end=GTK_CHOOSER):
        found = self.session.run(["xdotool", "search", "--onlyvisible", "--class", back_end],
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

    def location_entry(self, s):
        """Opens the location entry of the portal's GTK chooser with Ctrl+L, as a user does, and
        returns it once it has the keyboard; the key is given again if it came too early."""
        def focused_entry():
            app = portal_application()
            texts = ScreenReader.find_all(app, "text") if app else []
            return next((t for t in texts if "focused" in ScreenReader.states(t)), None)

        for attempt in range(5):
            s.key("ctrl+l", window=None)
            try:
                return self.reader.wait_until(focused_entry, 5, what="the chooser's location entry")
            except TimeoutError:
                if attempt == 4:
                    raise

    def confirm(self, s, user):
        """Presses Return in the chooser until it closes. GTK's chooser takes a Return only once it
        has looked up the typed name, which it does not show: one that comes too early is lost, and
        the chooser stays open with the name."""
        for attempt in range(5):
            s.key("Return")
            try:
                return s.wait_until(lambda: not user.portal_choosers(), 5, what="the chooser to close")
            except TimeoutError:
                if attempt == 4:
                    raise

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
        self.assertEqual(user.portal_choosers(KDE_CHOOSER), [], "GTK's back end, not KDE's, under GNOME")
        request = self.requests(monitor)[0]
        self.assertIn(f'string "x11:{user.dialog:x}"', request)
        self.assertRegex(request, r'string "modal"\s+variant\s+boolean true')
        # The form's one filter, offered and chosen: each option on its own.
        wav = r'string "Wav file \(\*\.wav\)"\s+array \[\s+struct \{\s+uint32 0\s+string "\*\.wav"\s+\}\s+\]'
        self.assertRegex(option(request, "filters") or "", r'^array \[\s+struct \{\s+' + wav + r'\s+\}\s+\]$')
        self.assertRegex(option(request, "current_filter") or "", r'^struct \{\s+' + wav + r'\s+\}$')
        # The toolkit's title, in the call and on the chooser, for the screen and for screen readers.
        self.assertEqual(call_title(request), "Open")
        self.assertEqual(s.title(chooser), "Open")
        r.wait_until(lambda: portal_application() and "Open" in [w.get_name() for w in
                                                                ScreenReader.children(portal_application())],
                     15, what="the chooser's accessible name")
        user.check_open_chooser(chooser)

        # The user puts the file's path into the chooser's location and confirms it, each step once
        # the chooser shows it has taken the one before. The path goes in through the entry's
        # accessible text: xdotool types a character it has no key for by remapping a key, which a
        # loaded program can read before the remapping and get wrong.
        entry = self.location_entry(s)
        Atspi.EditableText.set_text_contents(entry, self.sound)
        r.wait_until(lambda: ScreenReader.text(entry).startswith(self.sound), 15, what="the path in the chooser")
        self.confirm(s, user)
        r.wait_until(lambda: ScreenReader.text(path) == self.sound, 15, what="the path in the edit")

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
                self.portal = s.start_program("/usr/bin/python3", args=[FAKE_PORTAL, fake_portal])
                s.wait_until(lambda: "ready" in s.output(self.portal), 10, what="the fake portal")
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
        # GNOME's is PortalChooserTest's. Xfce has no back end of its own and gets GTK's; KDE gets
        # KDE's, through the same call. The title is the toolkit's, in the clock's language.
        for desktop, back_end, lang in [("XFCE", GTK_CHOOSER, "ja_JP.UTF-8"), ("KDE", KDE_CHOOSER, "en_US.UTF-8"),
                                        ("KDE", KDE_CHOOSER, "ja_JP.UTF-8")]:
            with self.subTest(desktop=desktop, lang=lang), \
                    self.opened_in(in_language(lang), desktop=desktop, wake=True) as user:
                s = user.session
                chooser = s.wait_until(lambda: user.portal_choosers(back_end), 60, what="the portal's chooser")[0]
                self.assertEqual(user.own_windows(), [])
                self.assertEqual(user.portal_choosers(GTK_CHOOSER if back_end == KDE_CHOOSER else KDE_CHOOSER), [])
                self.assertFalse(maps_library(user.proc.pid, "libgtk-3"), "no GTK in the clock's process")
                self.assertEqual(s.prop(chooser, "WM_TRANSIENT_FOR"), f"window id # {hex(user.dialog)}")
                # KDE's adds its program's name to what the window manager shows: "Open — Portal".
                s.wait_until(lambda: s.prop(chooser, "WM_NAME") is not None, 10, what="the chooser's title")
                self.assertEqual(s.title(chooser).split(" — ")[0], OPEN_TITLE[lang])
                user.check_open_chooser(chooser)

    def test_the_request_names_the_title_and_the_filters(self):
        # What the portal is asked, as a portal of the test's own receives it.
        for lang in ("ja_JP.UTF-8", "en_US.UTF-8"):
            with self.subTest(lang=lang), self.opened_in(in_language(lang), fake_portal="record", desktop="GNOME",
                                                         services=[]) as user:
                s = user.session
                line = s.wait_until(lambda: re.search(r"^request (.*)$", s.output(self.portal), re.M), 30,
                                    what="the request")
                request = json.loads(line.group(1))
                self.assertEqual(request["title"], OPEN_TITLE[lang])
                self.assertEqual(request["parent"], f"x11:{user.dialog:x}")
                self.assertEqual(request["options"]["filters"], [WAV_FILTER])
                self.assertEqual(request["options"]["current_filter"], WAV_FILTER)
                self.assertIs(request["options"]["modal"], True)
                self.assertIs(request["options"]["multiple"], False)
                # Answered as cancelled: no other chooser follows.
                time.sleep(1)
                self.assertEqual(user.own_windows(), [])

    def test_a_request_taken_after_the_wait_is_closed_and_one_chooser_shows(self):
        # The portal takes the request only once the toolkit's chooser shows, as one still starting
        # on a loaded machine would: the clock closes that request at once, so that the portal's
        # chooser never shows beside its own.
        with self.opened_in(fake_portal="late", desktop="GNOME", services=[]) as user:
            s = user.session
            chooser = s.wait_until(user.own_windows, 60, what="the toolkit's chooser")
            self.assertEqual(len(chooser), 1)
            self.portal.send_signal(signal.SIGUSR1)
            closed = s.wait_until(lambda: re.search(r"^closed (\S+)$", s.output(self.portal), re.M), 30,
                                  what="the late request to be closed")
            self.assertRegex(closed.group(1), r"^/org/freedesktop/portal/desktop/request/\w+/formkit\d+$")
            self.assertEqual(user.own_windows(), chooser)
            user.check_open_chooser(chooser[0])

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

"""The program as a screen reader reads it, and as a keyboard user drives it: on a real X server with
a window manager, a private session bus with the accessibility bus switched on as a screen reader
switches it on, and a private PulseAudio server for the preview. An AT-SPI client walks the tree and
hears the events; the keys go in through xdotool."""

import os
import tempfile
import time
import unittest

from screenreader import ScreenReader
from systemtesting import PulseServer, write_sound
from xsession import DIGIT, SETTINGS_TITLE as SETTINGS, ULVENNA, XSession, require_program

VERSION = "ﾊﾞｰｼﾞｮﾝ情報"
FACE_LAG = 1.0  # the most the face may lag the clock: one 500-ms tick, and a margin for a slow build

# The menu as the form description has it: captions without the access-key marks, access keys.
MENU_ITEMS = [
    ("menu item", "ｱﾗｰﾑの設定(A)", "Alt+A"),
    ("check box", "最上位表示(T)", "Alt+T"),
    ("separator", "", None),
    ("menu item", "ﾊﾞｰｼﾞｮﾝ情報(V)...", "Alt+V"),
    ("separator", "", None),
    ("menu item", "終了(X)", "Alt+X"),
]
ON_TOP = "最上位表示(T)"

# Every control of the settings dialog in its tab order, and whether it starts enabled. An edit
# with a spin button attached is a spin field, as the toolkit's own spin box is.
SETTINGS_CONTROLS = [
    ("check box", "時報", True),
    ("check box", "ｱﾗｰﾑ", True),
    ("spin button", "アラームの時", True),
    ("spin button", "アラームの分", True),
    ("spin button", "アラームの秒", True),
    ("push button", "OK", True),
    ("push button", "ｷｬﾝｾﾙ", True),
    ("text", "時報のサウンドファイル", False),
    ("text", "アラームのサウンドファイル", False),
    ("push button", "時報のサウンドファイルを選ぶ", False),
    ("push button", "アラームのサウンドファイルを選ぶ", False),
    ("push button", "時報を試聴", False),
    ("push button", "時報の試聴を止める", False),
    ("push button", "アラームを試聴", False),
    ("push button", "アラームの試聴を止める", False),
]
# The up-down controls: name, position, minimum, maximum as the form description has them. Their
# edits, read as spin fields, give the same.
SPIN_BUTTONS = [("アラームの時", 0, 0, 23), ("アラームの分", 0, 0, 23), ("アラームの秒", 0, 0, 23)]
# The version box's texts, as its form description has them.
VERSION_TEXTS = ["Product Name", "Version", "Copyright", "Comments"]

NAME_CHANGED = "object:property-change:accessible-name"
VALUE_CHANGED = "object:property-change:accessible-value"
FACE_ROLE = "status bar"  # a screen reader says a focused status bar again when its value changes
SESSION_SERVICES = "/usr/share/dbus-1/services"  # where the session bus finds the services it starts


class AccessibilityTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_program()
        cls.pulse = PulseServer("accessibility_test")
        cls.scratch = tempfile.TemporaryDirectory(prefix="ulvenna-a11y-")
        try:
            cls.pulse.start()
            cls.sound = os.path.join(cls.scratch.name, "chime.wav")
            write_sound(cls.sound, 1)
            cls.long_sound = os.path.join(cls.scratch.name, "long.wav")
            write_sound(cls.long_sound, 60)
            # No desktop portal on the bus: the chooser read here is the toolkit's own, in the
            # clock's process (the portal's runs in a process of its own, tested with the chooser).
            # The other services stay: the accessibility registry reads its settings through them.
            services = os.path.join(cls.scratch.name, "services")
            os.mkdir(services)
            for name in os.listdir(SESSION_SERVICES):
                if ".portal." not in name:
                    os.symlink(os.path.join(SESSION_SERVICES, name), os.path.join(services, name))
            cls.session = XSession(accessibility=True, services=[services]).__enter__()
            cls.reader = ScreenReader(cls.session.accessibility_bus)
        except BaseException:
            if getattr(cls, "session", None):
                cls.session.close()
            cls.pulse.stop()
            cls.scratch.cleanup()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.reader.close()
        cls.session.close()
        cls.pulse.stop()
        cls.scratch.cleanup()

    def setUp(self):
        self.start_clock()
        self.addCleanup(self._stop)

    def start_clock(self, env=None):
        s, r = self.session, self.reader
        self.proc = s.start_program(ULVENNA, env={"PULSE_SERVER": self.pulse.address, **(env or {})})
        self.clock = s.wait_window(pid=self.proc.pid)
        self.app = r.wait_until(lambda: r.application(self.proc.pid), 10, what="the program on the bus")
        self.frame = r.wait_until(lambda: r.find(self.app, "frame", "Ulvenna"), 10, what="the clock's frame")
        r.events.clear()

    def _stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()

    # -- helpers ----------------------------------------------------------

    def menu(self):
        """The clock's open pop-up menu, once it is in the tree."""
        r = self.reader
        return r.wait_until(lambda: r.find(self.frame, "popup menu"), 5, what="the menu in the tree")

    def wait_menu_closed(self):
        r = self.reader
        r.wait_until(lambda: r.find(self.frame, "popup menu") is None, 5, what="the menu to leave the tree")

    def dialog(self, title):
        r = self.reader
        # The version box, which only tells, is an alert.
        role = "alert" if title == VERSION else "dialog"
        return r.wait_until(
            lambda: next((d for d in r.find_all(self.app, role, title) if "showing" in r.states(d)), None),
            10, what=f"the dialog {title} to show")

    def choose(self, key):
        """Opens the menu from the keyboard and gives the command of that access key."""
        self.session.key("Menu")
        self.menu()
        self.session.key(key)

    # -- the face ---------------------------------------------------------

    def test_face_reads_the_time_it_shows_and_tells_only_when_that_changes(self):
        r = self.reader
        faces = [child for child in r.children(self.frame) if child.get_role_name() == FACE_ROLE]
        self.assertEqual(len(faces), 1, "one status bar on the clock's face")
        face = faces[0]
        # The face shows a new minute at its first tick in it, up to one tick late.
        before = time.strftime("%H:%M", time.localtime(time.time() - FACE_LAG))
        shown = face.get_name()
        after = time.strftime("%H:%M")
        self.assertIn(shown, {before, after})
        self.assertEqual(r.text(face), shown)
        g = self.session.geometry(self.clock)
        x, y, w, h = r.extents(face)
        self.assertTrue(g.x <= x and x + w <= g.x + g.w and g.y <= y and y + h <= g.y + g.h,
                        f"the face's extents {(x, y, w, h)} lie on the clock {g}")

        # Until the minute turns the colon blinks (twice a second the face is drawn again): no
        # word of it. Then one name change, to the new time, one change of value, and nothing more.
        counted = r.value(face)[0]
        r.events.clear()
        r.wait_until(lambda: face.get_name() != shown, 65, what="the minute to turn")
        turned = face.get_name()
        self.assertEqual(turned, time.strftime("%H:%M"))
        r.pump(3)
        changes = r.heard(NAME_CHANGED)
        self.assertEqual([(e.role, e.name) for e in changes], [(FACE_ROLE, turned)])
        self.assertEqual([(e.role, e.name) for e in r.heard(VALUE_CHANGED)], [(FACE_ROLE, turned)])
        self.assertEqual(r.value(face)[0], counted + 1)
        self.assertEqual(r.text(face), turned)

    def face(self):
        faces = [child for child in self.reader.children(self.frame) if child.get_role_name() == FACE_ROLE]
        self.assertEqual(len(faces), 1, "one status bar on the clock's face")
        return faces[0]

    def wait_focus_on_face(self, what):
        """Waits until the face is the focus heard last, and has the focus."""
        r, face = self.reader, self.face()
        r.wait_until(lambda: r.focused()[-1:] == [face.get_name()] and "focused" in r.states(face), 10,
                     what=f"the focus on the face {what}")

    def test_face_holds_the_focus_and_has_it_back_after_the_menu_and_every_command(self):
        s, r = self.session, self.reader
        self.assertIn("focused", r.states(self.face()), "the clock, activated at its start, has the focus on its face")
        self.assertNotIn("focused", r.states(self.frame), "the face holds it, not its window")

        # A menu opened by a key has its first item selected; closed, the focus is on the face again.
        for key in ("Menu", "shift+F10"):
            with self.subTest(key=key):
                r.events.clear()
                s.key(key)
                self.menu()
                r.wait_until(lambda: r.focused()[-1:] == ["ｱﾗｰﾑの設定(A)"], 5, what="the first item selected")
                s.key("Escape")
                self.wait_menu_closed()
                self.wait_focus_on_face("after Escape")

        # The on-top item is a toggle, checked or not.
        for checked in (False, True):
            with self.subTest(on_top=checked):
                r.events.clear()
                s.key("Menu")
                menu = self.menu()
                r.wait_until(lambda: r.focused()[-1:] == ["ｱﾗｰﾑの設定(A)"], 5, what="the first item selected")
                s.key("Down")
                r.wait_until(lambda: r.focused()[-1:] == [ON_TOP], 5, what="the focus on the on-top item")
                on_top = r.find(menu, name=ON_TOP)
                self.assertEqual(on_top.get_role_name(), "check box", "a toggle")
                self.assertEqual("checked" in r.states(on_top), checked)
                s.key("Return")
                self.wait_menu_closed()
                self.wait_focus_on_face("after the on-top command")

        # After each dialog the focus is back on the face.
        for key, title, close in (("v", VERSION, "Return"), ("a", SETTINGS, "Escape")):
            with self.subTest(dialog=title):
                self.choose(key)
                dialog = self.dialog(title)
                r.events.clear()
                s.key(close)
                r.wait_until(lambda: "showing" not in r.states(dialog), 5, what=f"{title} to close")
                self.wait_focus_on_face(f"after {title}")
        self.assertIsNone(self.proc.poll())

    # -- the menu ---------------------------------------------------------

    def test_menu_from_a_right_press_is_read_and_chosen_through_its_action(self):
        s, r = self.session, self.reader
        g = s.geometry(self.clock)
        s.click(g.x + DIGIT[0], g.y + DIGIT[1], button=3)
        menu = self.menu()
        self.assertEqual(r.extents(menu)[:2], (g.x + DIGIT[0], g.y + DIGIT[1]), "opened at the pointer")
        self.assertEqual((menu.get_parent(), menu.get_index_in_parent()),
                         (self.frame, r.children(self.frame).index(menu)), "a child of the clock's window")
        items = r.children(menu)
        self.assertEqual([(i.get_role_name(), i.get_name(),
                           r.key_binding(i) if i.get_role_name() != "separator" else None) for i in items],
                         MENU_ITEMS)
        self.assertNotIn("checked", r.states(items[1]), "on top is off at the start")
        self.assertEqual([r.states(i) & {"showing", "enabled"} for i in items],
                         [{"showing", "enabled"} if role != "separator" else {"showing"} for role, *_ in MENU_ITEMS])

        # Moving through the menu with the arrow keys is spoken item by item.
        s.key("Down", "Down")
        r.wait_until(lambda: r.focused()[-2:] == ["ｱﾗｰﾑの設定(A)", ON_TOP], 5, what="the focus on the items")

        r.press(items[1])
        self.wait_menu_closed()
        s.wait_until(lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(self.clock), 5, what="the clock on top")

        s.click(g.x + DIGIT[0], g.y + DIGIT[1], button=3)
        on_top = r.find(self.menu(), name=ON_TOP)
        self.assertIn("checked", r.states(on_top))
        s.key("Escape")
        self.wait_menu_closed()
        self.assertIsNone(self.proc.poll())

    def test_context_menu_keys_open_the_menu_below_the_clock_and_give_every_command(self):
        s, r = self.session, self.reader
        g = s.geometry(self.clock)
        for key in ("Menu", "shift+F10"):
            with self.subTest(key=key):
                s.key(key)
                menu = self.menu()
                self.assertEqual(r.extents(menu)[:2], (g.x, g.y + g.h), "at the clock's lower-left corner")
                self.assertEqual(len(s.windows(pid=self.proc.pid)), 2, "one menu")
                s.key("Escape")
                self.wait_menu_closed()

        self.choose("t")
        s.wait_until(lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(self.clock), 5, what="the clock on top")
        self.choose("t")
        s.wait_until(lambda: "_NET_WM_STATE_ABOVE" not in s.wm_state(self.clock), 5, what="the clock not on top")

        self.choose("v")
        version = self.dialog(VERSION)
        self.assertEqual([label.get_name() for label in r.find_all(version, "label")], VERSION_TEXTS)
        ok = r.find(version, "push button", "OK")
        r.wait_until(lambda: {"focused", "enabled", "showing"} <= r.states(ok), 5, what="the focus on OK")
        s.key("Return")
        r.wait_until(lambda: "showing" not in r.states(version), 5, what="the version box to close")

        self.choose("a")
        settings = self.dialog(SETTINGS)
        s.key("Escape")
        r.wait_until(lambda: "showing" not in r.states(settings), 5, what="the settings dialog to close")

        self.choose("x")
        self.assertEqual(self.proc.wait(10), 0)

    # -- the settings dialog ----------------------------------------------

    def test_settings_dialog_names_every_control_and_follows_a_preview(self):
        s, r = self.session, self.reader
        self.choose("a")
        dialog = self.dialog(SETTINGS)
        controls = {}
        for role, name, enabled in SETTINGS_CONTROLS:
            with self.subTest(control=name):
                found = [c for c in r.find_all(dialog, role, name) if "focusable" in r.states(c)]
                self.assertEqual(len(found), 1, f"one focusable {role} named {name}")
                controls[name] = found[0]
                states = r.states(found[0])
                self.assertIn("focusable", states)
                self.assertEqual("enabled" in states, enabled)
        self.assertEqual(len([c for c in r.find_all(dialog) if "focusable" in r.states(c)]), len(SETTINGS_CONTROLS),
                         "no focusable control without a name")
        for name, *value in SPIN_BUTTONS:
            with self.subTest(spin_button=name):
                found = r.find_all(dialog, "spin button", name)
                self.assertEqual(len(found), 2, f"the arrows and the edit named {name}")
                for node in found:
                    self.assertEqual(r.value(node), tuple(value))
        # A value set through the spin button shows in its edit, and is told.
        r.events.clear()
        r.set_value(r.find(dialog, "spin button", "アラームの分"), 7)
        r.wait_until(lambda: r.heard("object:property-change:accessible-value", "アラームの分"), 5,
                     what="the value change")
        self.assertEqual(r.text(controls["アラームの分"]), "7")

        # Tab goes round the enabled controls, and each one is spoken as it takes the focus.
        self.assertIn("focused", r.states(controls["時報"]))
        r.events.clear()
        s.key(*["Tab"] * 7)
        tab_round = ["ｱﾗｰﾑ", "アラームの時", "アラームの分", "アラームの秒", "OK", "ｷｬﾝｾﾙ", "時報"]
        r.wait_until(lambda: r.focused() == tab_round, 5, what=f"the focus to go round {tab_round}")

        # Ticking the chime box is told, and so is each control it enables.
        r.events.clear()
        s.key("space")
        r.wait_until(lambda: r.heard("object:state-changed:checked", "時報"), 5, what="the tick")
        self.assertEqual([e.detail1 for e in r.heard("object:state-changed:checked", "時報")], [1])
        for name in ("時報のサウンドファイル", "時報のサウンドファイルを選ぶ"):
            r.wait_until(lambda: any(e.detail1 == 1 for e in r.heard("object:state-changed:enabled", name)), 5,
                         what=f"{name} enabled")
            self.assertIn("enabled", r.states(controls[name]))

        # To the chime's path, type a sound file, on to the loudspeaker button, press it.
        s.key(*["Tab"] * 7)
        r.wait_until(lambda: r.focused()[-1:] == ["時報のサウンドファイル"], 5, what="the focus on the path")
        s.run(["xdotool", "type", "--delay", "2", self.sound])
        r.wait_until(lambda: "enabled" in r.states(controls["時報を試聴"]), 5, what="the sound button enabled")
        self.assertEqual(r.text(controls["時報のサウンドファイル"]), self.sound)
        r.events.clear()
        s.key("Tab", "Tab")
        r.wait_until(lambda: r.focused()[-1:] == ["時報を試聴"], 5, what="the focus on the sound button")
        s.key("space")
        r.wait_until(lambda: "enabled" in r.states(controls["時報の試聴を止める"]), 5, what="the preview")
        self.assertNotIn("enabled", r.states(controls["時報を試聴"]))
        self.assertTrue(r.heard("object:state-changed:enabled", "時報を試聴"))
        self.assertTrue(r.heard("object:state-changed:enabled", "時報の試聴を止める"))
        self.assertEqual(len(self.pulse.sink_inputs()), 1, "the preview plays")

        # The one-second sound ends: the buttons are told back as they were.
        r.wait_until(lambda: "enabled" in r.states(controls["時報を試聴"]), 10, what="the preview's end")
        self.assertNotIn("enabled", r.states(controls["時報の試聴を止める"]))
        self.assertEqual([e.detail1 for e in r.heard("object:state-changed:enabled", "時報の試聴を止める")], [1, 0])
        s.key("Escape")
        r.wait_until(lambda: "showing" not in r.states(dialog), 5, what="the dialog to close")

    def test_listen_hands_the_focus_to_stop_and_stop_and_the_end_hand_it_back(self):
        s, r = self.session, self.reader
        self.choose("a")
        dialog = self.dialog(SETTINGS)
        named = {name: r.find(dialog, role, name) for role, name, _ in SETTINGS_CONTROLS}
        chime, listen, stop = named["時報"], named["時報を試聴"], named["時報の試聴を止める"]
        r.wait_until(lambda: "focused" in r.states(chime), 5, what="the focus on the chime box")
        s.key("space")
        r.wait_until(lambda: "enabled" in r.states(named["時報のサウンドファイル"]), 5, what="the path enabled")

        def type_path(path):
            s.key("ctrl+a")
            s.run(["xdotool", "type", "--delay", "2", path])
            r.wait_until(lambda: r.text(named["時報のサウンドファイル"]) == path, 5, what="the path typed")

        def wait_focus(name, what):
            r.wait_until(lambda: r.focused()[-1:] == [name] and "focused" in r.states(named[name]), 10, what=what)

        def enabled():
            return {name for name, control in named.items() if "enabled" in r.states(control)}

        s.key(*["Tab"] * 7)
        wait_focus("時報のサウンドファイル", "the focus on the path")
        type_path(self.long_sound)
        s.key("Tab", "Tab")
        wait_focus("時報を試聴", "the focus on listen")

        # Listen disables itself and enables stop: the focus goes to stop, and nothing else changes.
        before = enabled()
        r.events.clear()
        s.key("space")
        wait_focus("時報の試聴を止める", "the focus on stop")
        self.assertEqual(enabled(), before - {"時報を試聴", "時報のサウンドファイル", "時報のサウンドファイルを選ぶ"}
                         | {"時報の試聴を止める"})
        self.assertEqual(r.focused(), ["時報の試聴を止める"], "no other control took the focus on the way")

        # Stop gives it back to listen; the Space lands on nothing else: the chime box stays ticked.
        r.events.clear()
        s.key("space")
        wait_focus("時報を試聴", "the focus back on listen")
        self.assertEqual(enabled(), before)
        self.assertEqual(r.focused(), ["時報を試聴"])
        self.assertIn("checked", r.states(chime))

        # A sound that ends by itself gives the focus back to listen as well.
        s.key("shift+Tab", "shift+Tab")
        wait_focus("時報のサウンドファイル", "the focus back on the path")
        type_path(self.sound)
        s.key("Tab", "Tab")
        wait_focus("時報を試聴", "the focus on listen again")
        s.key("space")
        wait_focus("時報の試聴を止める", "the focus on stop again")
        r.events.clear()
        wait_focus("時報を試聴", "the focus on listen at the sound's end")
        self.assertEqual(enabled(), before)
        self.assertEqual(r.focused(), ["時報を試聴"])
        s.key("Escape")
        r.wait_until(lambda: "showing" not in r.states(dialog), 5, what="the dialog to close")
        self.wait_focus_on_face("after the settings dialog")

    def test_chooser_speaks_the_users_language_and_gives_the_focus_back_to_its_button(self):
        s, r = self.session, self.reader
        self._stop()
        self.start_clock({"LANG": "ja_JP.UTF-8"})
        self.choose("a")
        dialog = self.dialog(SETTINGS)
        button = r.find(dialog, "push button", "時報のサウンドファイルを選ぶ")
        s.key("space")
        s.key(*["Tab"] * 8)
        r.wait_until(lambda: r.focused()[-1:] == [button.get_name()], 5, what="the focus on the choose button")
        s.key("space")
        chooser = r.wait_until(lambda: next((d for d in r.find_all(self.app, "dialog")
                                             if d.get_name() != SETTINGS and "showing" in r.states(d)), None), 10,
                               what="the chooser")
        # The toolkit's own words, as its Japanese translation has them; none left in English.
        names = {(c.get_role_name(), c.get_name()) for c in r.find_all(chooser)}
        self.assertLessEqual({("label", "ファイル名(N):"), ("label", "ファイルの種類:"), ("push button", "開く(O)"),
                              ("push button", "キャンセル")}, names)
        self.assertFalse({name for _, name in names} & {"File &name:", "File name:", "Files of type:", "Open", "Cancel"})

        # A path typed in full opens the completion list; Return there accepts the file.
        r.events.clear()
        s.run(["xdotool", "type", "--delay", "20", self.sound])
        r.wait_until(lambda: [e for e in r.heard("object:state-changed:showing", role="list") if e.detail1 == 1], 10,
                     what="the completion list")
        r.events.clear()
        s.key("Return")
        r.wait_until(lambda: r.focused()[-1:] == [button.get_name()] and "focused" in r.states(button), 10,
                     what="the focus back on the choose button")
        path = r.find(dialog, "text", "時報のサウンドファイル")
        self.assertEqual(r.text(path), self.sound)
        # One run of attributes over the whole text: a screen reader reads the text run by run.
        for offset in (0, len(self.sound) - 1):
            self.assertEqual(r.attribute_run(path, offset), (0, len(self.sound)))


if __name__ == "__main__":
    unittest.main()

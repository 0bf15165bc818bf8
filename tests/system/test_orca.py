"""What a blind user hears: Orca itself reads the clock, on a real X server with a window manager, a
private session and accessibility bus, and a private PulseAudio server for Orca's voice. Each step
is keys typed, the words Orca must then say and the words it must not. The accessibility test
tells why, through the tree Orca reads."""

import os
import tempfile
import time
import unittest

from orca_speech import Orca
from systemtesting import PulseServer, write_sound
from xsession import SETTINGS_TITLE, ULVENNA, XSession, require_program

TIME = "{time}"  # the time the clock shows
FACE = f"{TIME} statusbar"
FIRST_ITEM = "ｱﾗｰﾑの設定(A)"
SOUND = "{sound}"  # typed: the path of a long sound file
CUT_SOUND = "{cut sound}"  # that path without its last character
HOUR_EDIT = ("click", 44, 106)  # a click in the alarm's hour edit, in the settings dialog's client area
HOUR_UP_ARROW = ("click", 64, 100)  # and one on the upper arrow of its spin button

# name, keys (None: nothing typed), words Orca must say, words it must not say.
STEPS = [
    ("the clock starts", None, [FACE], []),
    ("where am I", ["KP_Enter"], [FACE], []),
    ("the Menu key", ["Menu"], [FIRST_ITEM], []),
    ("down to the on-top item, off", ["Down"], ["最上位表示(T) check box not checked"], []),
    ("Escape closes the menu", ["Escape"], [FACE], []),
    ("Shift+F10", ["shift+F10"], [FIRST_ITEM], []),
    ("on top", ["t"], [FACE], []),
    ("the menu again", ["Menu"], [FIRST_ITEM], []),
    ("down to the on-top item, on", ["Down"], ["最上位表示(T) check box checked"], ["not checked"]),
    ("Escape again", ["Escape"], [FACE], []),
    ("the menu for the version box", ["Menu"], [FIRST_ITEM], []),
    ("the version box", ["v"], ["alert ﾊﾞｰｼﾞｮﾝ情報", "Product Name Version Copyright Comments", "OK push button"], []),
    ("OK", ["Return"], [FACE], []),
    ("the menu for the settings", ["Menu"], [FIRST_ITEM], []),
    ("the settings dialog", ["a"], ["ｱﾗｰﾑの設定 dialog", "時報 check box not checked"], []),
    ("tick the chime", ["space"], ["checked"], ["not checked"]),
    ("on to the chime's path", ["Tab"] * 7, ["時報のサウンドファイル text"], []),
    ("a sound file typed", SOUND, [], []),
    ("on to listen", ["Tab", "Tab"], ["時報を試聴 push button"], []),
    ("listen", ["space"], ["時報の試聴を止める push button"], ["時報 check box"]),
    ("stop", ["space"], ["時報を試聴 push button"], ["時報 check box", "not checked"]),
    ("back to the chime's path", ["shift+Tab"] * 2, [f"{SOUND} selected", "時報のサウンドファイル text"],
     [f"{CUT_SOUND} selected"]),
    ("back to the alarm box", ["shift+Tab"] * 6, ["ｱﾗｰﾑ check box not checked"], []),
    ("tick the alarm", ["space"], ["checked"], ["not checked"]),
    ("on to the hour", ["Tab"], ["0 selected", "アラームの時 0 spin button"], []),
    ("a click shows the hour's spin button", HOUR_EDIT, [], []),
    ("the hour up", ["Up"], ["1"], []),
    ("and up again", ["Up"], ["2"], []),
    ("the hour down", ["Down"], ["1"], ["2"]),
    ("the upper arrow", HOUR_UP_ARROW, ["2"], []),
    ("close the dialog", ["Escape"], [FACE], []),
]


class OrcaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_program()
        cls.scratch = tempfile.TemporaryDirectory(prefix="ulvenna-orca-")
        cls.sound = os.path.join(cls.scratch.name, "a.wav")
        write_sound(cls.sound, 60)
        cls.pulse = PulseServer("orca_test")
        cls.session = cls.orca = None
        try:
            cls.pulse.start()
            cls.session = XSession(accessibility=True).__enter__()
            cls.orca = Orca(cls.session, cls.pulse.address)
            cls.orca.start()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.orca:
            cls.orca.stop()
        if cls.session:
            cls.session.close()
        cls.pulse.stop()
        cls.scratch.cleanup()

    def setUp(self):
        self.proc = None
        self.addCleanup(self._stop)

    def _stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

    def filled(self, text, shown=""):
        """The text with the time shown and the sound file's path put in."""
        return text.replace(TIME, shown).replace(SOUND, self.sound).replace(CUT_SOUND, self.sound[:-1])

    def heard(self, words, expected, times):
        """Whether each expected text is in what was said, with the clock showing one of `times`."""
        spoken = " ".join(words)
        return any(all(self.filled(text, shown) in spoken for text in expected) for shown in times)

    def test_keys_and_what_orca_says(self):
        s, orca = self.session, self.orca
        for name, keys, must, must_not in STEPS:
            with self.subTest(step=name):
                since = len(orca.said())
                before = time.strftime("%H:%M")
                if keys is None:
                    self.proc = s.start_program(ULVENNA, env={"PULSE_SERVER": self.pulse.address})
                elif keys == SOUND:
                    s.run(["xdotool", "type", "--delay", "5", self.sound])
                elif keys[0] == "click":
                    g = s.geometry(s.wait_window(pid=self.proc.pid, name=f"^{SETTINGS_TITLE}"))
                    s.click(g.x + keys[1], g.y + keys[2])
                else:
                    s.key(*keys)
                words = orca.wait_said(lambda w: self.heard(w, must, {before, time.strftime("%H:%M")}), since, 20,
                                       f"{must} after {name}")
                # A little longer, for words that must not follow.
                time.sleep(1)
                words = orca.said()[since:]
                for text in must_not:
                    self.assertNotIn(self.filled(text), " ".join(words), f"after {name}")

        # At the turn of a minute, with the face focused, the new time is said once, and the
        # blinking colon says nothing. Then "where am I" tells the same time.
        since = len(orca.said())
        shown = time.strftime("%H:%M")
        s.wait_until(lambda: time.strftime("%H:%M") != shown, 65, interval=0.5, what="the minute to turn")
        turned = FACE.replace(TIME, time.strftime("%H:%M"))
        orca.wait_said(lambda w: any(turned in x for x in w), since, 20, "the new time")
        time.sleep(2)
        words = orca.said()[since:]
        self.assertEqual(len(words), 1, f"the new time said once, and nothing for the colon: {words}")
        since = len(orca.said())
        s.key("KP_Enter")
        orca.wait_said(lambda w: f"{turned}." in w, since, 20, "the new time on where am I")

if __name__ == "__main__":
    unittest.main()

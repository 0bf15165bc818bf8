"""What the ticking clock sends the X server, read by xtrace between the clock and a real Xvfb + openbox.

Every tick draws both time texts again and every other one changes the colon: a tick that leaves
the pixels as they were must send nothing, one that changes the colon its 4 x 12 pixels only, in
one image request to the clock's window.
"""

import os
import re
import shutil
import tempfile
import time
import unittest

from systemtesting import COLON, COLON_HIDDEN, COLON_SHOWN, PLACE, crop
from xsession import ULVENNA, SessionTestCase

REQUEST = re.compile(r"^(\d+):<:[0-9a-f]+:\s*\d+: (?:[\w-]+-)?Request\(\d+\): (\w+)(.*)$")
def free_display():
    """A display number no server listens on."""
    for number in range(200, 400):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise RuntimeError("no free display number")


class ClockRequestTest(SessionTestCase):
    def start_traced_clock(self):
        s = self.session
        display = free_display()
        folder = tempfile.mkdtemp(prefix="xtrace-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.log = os.path.join(folder, "xtrace.log")
        tracer = s.start_program("xtrace", args=["-n", "-k", "-d", s.display, "-D", display, "-o", self.log])
        self.addCleanup(lambda: (tracer.kill(), tracer.wait()))
        socket = f"/tmp/.X11-unix/X{display[1:]}"
        s.wait_until(lambda: os.path.exists(socket), 10, what="xtrace to listen")
        clock = s.start_program(ULVENNA, env={"DISPLAY": display})
        self.addCleanup(lambda: (clock.kill(), clock.wait()))
        self.window = s.wait_window(pid=clock.pid)
        return clock

    def requests(self, start=0):
        """(name, arguments) of the clock's requests logged from byte `start` on, and the end offset."""
        with open(self.log, encoding="utf-8", errors="replace") as f:
            f.seek(start)
            text = f.read()
        # Only whole lines: the tracer may be writing the last one.
        text = text[: text.rfind("\n") + 1]
        found = [(m.group(2), m.group(3)) for m in map(REQUEST.match, text.splitlines()) if m and m.group(1) == "000"]
        return found, start + len(text.encode("utf-8", errors="replace"))

    def colon_on_screen(self):
        return crop(self.session.screenshot(*PLACE), *COLON)

    def test_ticks_send_only_the_changed_colon(self):
        clock = self.start_traced_clock()
        s = self.session
        s.wait_until(lambda: self.colon_on_screen() in (COLON_SHOWN, COLON_HIDDEN), 10, what="the face")
        # Clear of a change of the minutes, whose digits would rightly be sent too.
        while time.localtime().tm_sec >= 50 or time.localtime().tm_sec < 2:
            time.sleep(0.5)
        time.sleep(1.0)  # past the start-up's requests
        _, start = self.requests()
        began = time.monotonic()
        time.sleep(4.2)  # eight or nine ticks, four or five of them changing the colon
        found, _ = self.requests(start)
        seconds = time.monotonic() - began
        self.assertIsNone(clock.poll(), s.output(clock))

        # Nothing but the colon's image, put straight into the window.
        others = {name for name, _ in found} - {"PutImage"}
        self.assertEqual(others, set(), "requests other than the colon's image")
        images = [args for name, args in found if name == "PutImage"]
        self.assertGreaterEqual(len(images), int(seconds) - 1, "the colon changes once a second")
        self.assertLessEqual(len(images), int(seconds) + 1, "a tick that changes no pixel sends no image")
        x, y, w, h = COLON
        for args in images:
            with self.subTest(args=args):
                self.assertIn(f"drawable=0x{self.window:08x}", args, "to the clock's window")
                self.assertIn(f"width={w} height={h}", args, "only the colon's pixels are sent")
                self.assertIn(f"dst-x={x} dst-y={y}", args)
        self.assertIn(self.colon_on_screen(), (COLON_SHOWN, COLON_HIDDEN))


if __name__ == "__main__":
    unittest.main()

"""What the ticking clock sends the X server, read by xtrace between the clock and a real Xvfb + openbox.

Every tick draws both time texts again and every other one changes the colon: a tick that leaves
the pixels as they were must send nothing, one that changes the colon its 4 x 12 pixels only, in
one image request to the clock's window. The clock reads a time the test sets, so that the test
knows how many times the colon changed, however late the ticks come on a busy machine.
"""

import os
import re
import shutil
import tempfile
import time
import unittest

from systemtesting import COLON, PLACE, FrozenClock, colon_of
from xsession import ULVENNA, SessionTestCase

REQUEST = re.compile(r"^(\d+):<:[0-9a-f]+:\s*\d+: (?:[\w-]+-)?Request\(\d+\): (\w+)(.*)$")
def free_display():
    """A display number no server listens on."""
    for number in range(200, 400):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise RuntimeError("no free display number")


class ClockRequestTest(SessionTestCase):
    def start_traced_clock(self, env=None):
        s = self.session
        display = free_display()
        folder = tempfile.mkdtemp(prefix="xtrace-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        self.log = os.path.join(folder, "xtrace.log")
        tracer = s.start_program("xtrace", args=["-n", "-k", "-d", s.display, "-D", display, "-o", self.log])
        self.addCleanup(lambda: (tracer.kill(), tracer.wait()))
        socket = f"/tmp/.X11-unix/X{display[1:]}"
        s.wait_until(lambda: os.path.exists(socket), 10, what="xtrace to listen")
        clock = s.start_program(ULVENNA, env={**(env or {}), "DISPLAY": display})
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
        return colon_of(self.session.screenshot(*PLACE))

    def test_ticks_send_only_the_changed_colon(self):
        folder = tempfile.mkdtemp(prefix="requests-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        wall = FrozenClock(folder, "2027-01-04 12:00:00")  # an even second: the colon shown
        clock = self.start_traced_clock(env=wall.env())
        s = self.session
        s.wait_until(lambda: self.colon_on_screen() == "shown", 30, what="the face")
        # A first change shows that the start-up and its requests are over.
        wall.set("2027-01-04 12:00:01")
        s.wait_until(lambda: self.colon_on_screen() == "hidden", 30, what="the first change of the colon")
        _, start = self.requests()
        # Four more changes; between them the clock ticks at the same second, which changes no pixel
        # and must send nothing. The pause only gives those ticks the time to come.
        changes = ["2027-01-04 12:00:02", "2027-01-04 12:00:03", "2027-01-04 12:00:04", "2027-01-04 12:00:05"]
        for second, when in enumerate(changes, start=2):
            time.sleep(1.2)
            wall.set(when)
            expected = "shown" if second % 2 == 0 else "hidden"
            s.wait_until(lambda: self.colon_on_screen() == expected, 30, what=f"the colon {expected} at {when}")
        # The tracer writes what it passed on a little later.
        s.wait_until(lambda: sum(name == "PutImage" for name, _ in self.requests(start)[0]) >= len(changes), 30,
                     what="the tracer to log the last image")
        time.sleep(1.2)  # more ticks at the last second
        found, _ = self.requests(start)
        self.assertIsNone(clock.poll(), s.output(clock))

        # Nothing but the colon's image, put straight into the window, once for each change.
        others = {name for name, _ in found} - {"PutImage"}
        self.assertEqual(others, set(), "requests other than the colon's image")
        images = [args for name, args in found if name == "PutImage"]
        self.assertEqual(len(images), len(changes), "one image for each change, none for a tick that changes no pixel")
        x, y, w, h = COLON
        for args in images:
            with self.subTest(args=args):
                self.assertIn(f"drawable=0x{self.window:08x}", args, "to the clock's window")
                self.assertIn(f"width={w} height={h}", args, "only the colon's pixels are sent")
                self.assertIn(f"dst-x={x} dst-y={y}", args)


if __name__ == "__main__":
    unittest.main()

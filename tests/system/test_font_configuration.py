"""The font configuration at start-up, on a real X server with a window manager. fontconfig parses
its configuration files once per process, the first time anything asks for a font; the clock has
that done on a thread of its own while the toolkit connects to the display, so that the forms are
laid out without waiting for it, and nobody parses it a second time alongside."""

import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from systemtesting import wait_for_face
from xsession import ULVENNA, SessionTestCase

# The desktop's own configuration, under a file name the trace can tell apart.
CONFIGURATION = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">/etc/fonts/fonts.conf</include>
</fontconfig>
"""


class FontConfigurationTest(SessionTestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="font-configuration-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def test_the_configuration_is_read_once_and_off_the_main_thread(self):
        configuration = os.path.join(self.dir, "clock-fonts.conf")
        with open(configuration, "w") as f:
            f.write(CONFIGURATION)
        trace = os.path.join(self.dir, "open.txt")
        s = self.session
        env = dict(s.env, FONTCONFIG_FILE=configuration)
        proc = subprocess.Popen([shutil.which("strace"), "-f", "-qq", "-e", "trace=openat", "-o", trace, ULVENNA],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            win = s.wait_until(lambda: s.windows(name="^Ulvenna$"), 30, what="the clock's window")[0]
            # The first face is painted, and with it the first text.
            wait_for_face(s, win)
        finally:
            with open(trace) as f:  # each line starts with the thread's id, the clock's main thread first
                main_thread = int(f.readline().split()[0])
            os.kill(main_thread, signal.SIGKILL)
            proc.wait(timeout=10)
        with open(trace) as f:
            readers = [int(line.split()[0]) for line in f if f'"{configuration}"' in line and "= -1" not in line]
        self.assertEqual(len(readers), 1, "the font configuration is parsed exactly once")
        self.assertNotEqual(readers[0], main_thread, "the main thread does not wait for the parse")


if __name__ == "__main__":
    unittest.main()

"""The clock and the desktop's session bus on a real X server with a window manager. The
accessibility bridge connects to the session bus; where the environment names none and the
session has none, the D-Bus library asks dbus-launch to find or start the display's bus. The
clock asks it when it is there, and runs nothing when it is not (the library would otherwise
fork the clock to look for it along the search path while the windows are made)."""

import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from xsession import ULVENNA, XSession

FAKE_DBUS_LAUNCH = """#!/bin/sh
echo "$@" >> "{record}"
exit 1
"""


class SessionBusTest(unittest.TestCase):
    def setUp(self):
        if not os.access(ULVENNA, os.X_OK):
            raise RuntimeError(f"no program at {ULVENNA}: build it, or set ULVENNA_BIN")
        self.dir = tempfile.mkdtemp(prefix="session-bus-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def run_clock(self, session, path):
        """Starts the clock with no session bus and the search path `path`, waits for its window,
        and returns the programs it ran (strace's record of execve, the clock's own first)."""
        env = {k: v for k, v in session.env.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
        env["PATH"] = path
        trace = os.path.join(self.dir, "exec.txt")
        proc = subprocess.Popen([shutil.which("strace"), "-f", "-qq", "-e", "trace=execve", "-o", trace, ULVENNA],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            session.wait_until(lambda: session.windows(name="^Ulvenna$"), 10, what="the clock's window")
            time.sleep(0.5)  # the accessibility bridge connects while the windows are made, or soon after
        finally:
            with open(trace) as f:  # each line starts with the process's id, the clock's first
                clock = int(f.readline().split()[0])
            os.kill(clock, signal.SIGKILL)
            proc.wait(timeout=10)
        with open(trace) as f:
            return [line.split('"')[1] for line in f if "execve(" in line and '"' in line]

    def test_without_a_bus_to_find_it_runs_nothing(self):
        empty = os.path.join(self.dir, "bin")
        os.makedirs(empty)
        with XSession() as s:
            self.assertEqual(self.run_clock(s, empty), [ULVENNA])

    def test_with_dbus_launch_on_the_search_path_it_asks_it_for_the_displays_bus(self):
        tools = os.path.join(self.dir, "bin")
        os.makedirs(tools)
        record = os.path.join(self.dir, "asked.txt")
        launcher = os.path.join(tools, "dbus-launch")
        with open(launcher, "w") as f:
            f.write(FAKE_DBUS_LAUNCH.format(record=record))
        os.chmod(launcher, 0o755)
        with XSession() as s:
            self.run_clock(s, tools + ":/usr/bin:/bin")
        with open(record) as f:
            self.assertIn("--autolaunch", f.read())


if __name__ == "__main__":
    unittest.main()

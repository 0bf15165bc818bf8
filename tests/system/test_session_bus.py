"""The clock and the desktop's session bus on a real X server with a window manager. The
accessibility bridge connects to the session bus; where the environment names none and the
session has none, the D-Bus library asks dbus-launch to find or start the display's bus: first
the one installed with it (/usr/bin/dbus-launch, from dbus-x11), then one along the search path.
The clock asks it when it is there, and runs nothing when it is not (the library would otherwise
fork the clock to look for it along the search path while the windows are made).

Which case a machine shows depends on whether dbus-x11 is installed: with it, the real
dbus-launch is asked, and starts a real bus for the display, which the test stops; without it,
a dbus-launch of the test's own on the search path is asked, and with none nothing runs."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from xsession import ULVENNA, XSession, require_program

# The D-Bus library's own dbus-launch, which it runs before it looks along the search path.
INSTALLED_DBUS_LAUNCH = "/usr/bin/dbus-launch"

FAKE_DBUS_LAUNCH = """#!/bin/sh
echo "$@" >> "{record}"
exit 1
"""


class SessionBusTest(unittest.TestCase):
    def setUp(self):
        require_program()
        self.dir = tempfile.mkdtemp(prefix="session-bus-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def run_clock(self, session, path):
        """Starts the clock with no session bus and the search path `path`, waits for its window,
        and returns the programs it ran (strace's record of execve, the clock's own first). Every
        process the clock started is ended with it, a bus that dbus-launch started among them."""
        env = dict(session.env, PATH=path)
        trace = os.path.join(self.dir, "exec.txt")
        proc = subprocess.Popen([shutil.which("strace"), "-f", "-qq", "-e", "trace=execve,clone,clone3,fork,vfork",
                                 "-o", trace, ULVENNA],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            session.wait_until(lambda: session.windows(name="^Ulvenna$"), 10, what="the clock's window")
            time.sleep(1)  # the accessibility bridge connects while the windows are made, or soon after
        finally:
            # A process can still be starting others while the first are ended: until strace ends
            # with the last of them, the trace is read again and what it names is ended.
            deadline = time.monotonic() + 10
            while proc.poll() is None and time.monotonic() < deadline:
                for pid in self.traced_processes(trace):
                    try:
                        os.kill(pid, signal.SIGKILL)
                    except ProcessLookupError:
                        pass
                time.sleep(0.1)
            proc.wait(timeout=10)
        with open(trace) as f:
            return [line.split('"')[1] for line in f if "execve(" in line and '"' in line]

    @staticmethod
    def traced_processes(trace):
        """The clock (the first) and every process or thread it started, as the trace names them:
        each line starts with a process's id, and a clone or fork returns the new one's."""
        pids = []
        with open(trace) as f:
            for line in f:
                call = re.match(r"(\d+)\s+(?:<\.\.\. )?(\w+)(?:\(| resumed>)(?:.*= (\d+)\s*$)?", line)
                if not call:
                    continue
                found = [call.group(1)]
                if call.group(2) in ("clone", "clone3", "fork", "vfork") and call.group(3):
                    found.append(call.group(3))
                # Never 0 or 1: kill() would take those for the test's own process group, or init.
                pids += [int(p) for p in found if int(p) > 1 and int(p) not in pids]
        return pids

    def test_without_a_bus_to_find_it_runs_nothing(self):
        empty = os.path.join(self.dir, "bin")
        os.makedirs(empty)
        with XSession(session_bus=False) as s:
            ran = self.run_clock(s, empty)
        if os.access(INSTALLED_DBUS_LAUNCH, os.X_OK):
            # The library's own dbus-launch is there whatever the search path.
            self.assertEqual(ran[:2], [ULVENNA, INSTALLED_DBUS_LAUNCH])
        else:
            self.assertEqual(ran, [ULVENNA])

    def test_with_dbus_launch_on_the_search_path_it_asks_it_for_the_displays_bus(self):
        tools = os.path.join(self.dir, "bin")
        os.makedirs(tools)
        record = os.path.join(self.dir, "asked.txt")
        launcher = os.path.join(tools, "dbus-launch")
        with open(launcher, "w") as f:
            f.write(FAKE_DBUS_LAUNCH.format(record=record))
        os.chmod(launcher, 0o755)
        with XSession(session_bus=False) as s:
            ran = self.run_clock(s, tools + ":/usr/bin:/bin")
        if os.access(INSTALLED_DBUS_LAUNCH, os.X_OK):
            # The library asks its own first; it finds or starts the bus, so ours is not asked.
            self.assertEqual(ran[:2], [ULVENNA, INSTALLED_DBUS_LAUNCH])
            self.assertFalse(os.path.exists(record))
        else:
            with open(record) as f:
                self.assertIn("--autolaunch", f.read())

    def test_in_a_session_with_its_bus_it_asks_no_dbus_launch(self):
        # What every other test and the benchmark rely on: with the session's own bus named, the
        # library never runs dbus-launch, installed or not.
        tools = os.path.join(self.dir, "bin")
        os.makedirs(tools)
        launcher = os.path.join(tools, "dbus-launch")
        with open(launcher, "w") as f:
            f.write(FAKE_DBUS_LAUNCH.format(record=os.path.join(self.dir, "asked.txt")))
        os.chmod(launcher, 0o755)
        with XSession() as s:
            self.assertEqual(self.run_clock(s, tools + ":/usr/bin:/bin"), [ULVENNA])


if __name__ == "__main__":
    unittest.main()

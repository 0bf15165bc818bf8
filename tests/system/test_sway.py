"""The clock under sway (wlroots), headless: started by sway as a desktop starts programs, it runs on
Wayland itself at 100 x 42, not through XWayland, where sway would give it a size and place of its
own; a platform the user chooses is still taken. sway refuses to run as root, so under root the
test makes a user of its own for it and takes the user away again."""

import json
import os
import pwd
import shutil
import subprocess
import tempfile
import unittest

from xsession import ManagedSession, XSession, _stop, require_program

ULVENNA = os.path.abspath(os.environ.get("ULVENNA_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "src", "ulvenna"))
HAVE_SWAY = shutil.which("sway") is not None and shutil.which("Xwayland") is not None


class Sway(ManagedSession):
    """A headless sway with XWayland on a folder of its own, run by an unprivileged user."""

    def __init__(self):
        self.dir = None
        self.user = None
        self._made_user = False
        self._proc = None

    def _start(self):
        self.dir = tempfile.mkdtemp(prefix="sway-")
        os.chmod(self.dir, 0o755)
        if os.geteuid() == 0:
            self.user = f"ulvenna-sway-{os.getpid()}"
            subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                            self.user], check=True, capture_output=True)
            self._made_user = True
        else:
            self.user = pwd.getpwuid(os.geteuid()).pw_name
        entry = pwd.getpwnam(self.user)
        self.runtime = os.path.join(self.dir, "runtime")
        os.makedirs(self.runtime, mode=0o700)
        config = os.path.join(self.dir, "config")
        with open(config, "w", encoding="utf-8") as f:
            f.write("xwayland enable\n")
        for path in (self.dir, self.runtime, config):
            os.chown(path, entry.pw_uid, entry.pw_gid)
        self.env = {"HOME": self.dir, "XDG_RUNTIME_DIR": self.runtime, "PATH": "/usr/bin:/bin",
                    "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        with open(os.path.join(self.dir, "sway.log"), "wb") as log:
            self._proc = subprocess.Popen(self.as_user(["sway", "-c", config]), env=self.env,
                                          stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                          start_new_session=True)
        self.socket = XSession.wait_until(self._ready, 15, what="sway to start")

    def as_user(self, cmd):
        if not self._made_user:
            return cmd
        # The parent-death signal outlives the change of user only when asked for again.
        return ["setpriv", f"--reuid={self.user}", f"--regid={pwd.getpwnam(self.user).pw_gid}", "--init-groups",
                "--pdeathsig=TERM", *cmd]

    def _ready(self):
        if self._proc.poll() is not None:
            raise RuntimeError(f"sway ended with {self._proc.returncode}: {self.log_text()}")
        names = os.listdir(self.runtime)
        sockets = [n for n in names if n.startswith("sway-ipc.") and n.endswith(".sock")]
        if not sockets or not any(n.startswith("wayland-") and not n.endswith(".lock") for n in names):
            return None
        return os.path.join(self.runtime, sockets[0])

    def log_text(self):
        try:
            with open(os.path.join(self.dir, "sway.log"), encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return "(no log)"

    def swaymsg(self, *args):
        done = subprocess.run(self.as_user(["swaymsg", "-s", self.socket, *args]), env=self.env,
                              capture_output=True, text=True, timeout=15)
        if done.returncode != 0:
            raise RuntimeError(f"swaymsg {args} failed: {done.stdout} {done.stderr}")
        return done.stdout

    def start_program(self, command):
        """Starts a program as sway starts a program of the desktop: with sway's own environment."""
        self.swaymsg("exec", command)

    def windows(self):
        """sway's windows: dicts of pid, shell (xdg_shell or xwayland) and the window's own size."""
        found = []

        def walk(node):
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                if child.get("pid"):
                    found.append(dict(pid=child["pid"], shell=child.get("shell"), name=child.get("name"),
                                      size=(child["window_rect"]["width"], child["window_rect"]["height"])))
                walk(child)

        walk(json.loads(self.swaymsg("-t", "get_tree")))
        return found

    def close(self):
        if self._proc is not None:
            _stop(self._proc)
            self._proc = None
        if self._made_user:
            subprocess.run(["userdel", self.user], capture_output=True)
            self._made_user = False
        if self.dir is not None:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None


@unittest.skipUnless(HAVE_SWAY, "sway and XWayland are not installed")
class SwayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_program(ULVENNA)
        cls.sway = Sway().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.sway.close()

    def clock_window(self, command):
        self.sway.start_program(command)
        try:
            window = XSession.wait_until(
                lambda: next((w for w in self.sway.windows() if w["name"] == "Ulvenna"), None), 20,
                what="the clock's window")
        finally:
            self.addCleanup(self.close_clocks)
        return window

    def close_clocks(self):
        if any(w["name"] == "Ulvenna" for w in self.sway.windows()):
            self.sway.swaymsg('[title="^Ulvenna$"]', "kill")
        XSession.wait_until(lambda: not any(w["name"] == "Ulvenna" for w in self.sway.windows()), 10,
                            what="the clock to close")

    def test_runs_on_wayland_itself_at_its_own_size(self):
        window = self.clock_window(ULVENNA)
        self.assertEqual(window["shell"], "xdg_shell")
        self.assertEqual(window["size"], (100, 42))

    def test_a_platform_the_user_chose_is_taken(self):
        window = self.clock_window(f"env QT_QPA_PLATFORM=xcb {ULVENNA}")
        self.assertEqual(window["shell"], "xwayland")


if __name__ == "__main__":
    unittest.main()

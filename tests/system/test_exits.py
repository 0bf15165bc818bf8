"""A hundred starts and exits of the real program on a real X server, with a private PulseAudio
server of the test's own: most end as soon as the clock shows, a dozen or so while the settings
dialog's preview is playing. Each exit is chosen from the clock's menu as a person would; every
one must end with code 0 and leave no sound playing on the server."""

import os
import shutil
import subprocess
import tempfile
import time
import unittest
import wave

from xsession import XSession

ULVENNA = os.environ.get("ULVENNA_BIN") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "src", "ulvenna")

STARTS = 100
PREVIEW_EVERY = 8  # every eighth start previews a sound before its exit: 12 of the hundred

TITLE = "ｱﾗｰﾑの設定"
DIGIT = (25, 20)  # a point of the clock's face, client coordinates
# Points of the settings dialog's controls, client coordinates.
CHIME_BOX = (22, 24)
CHIME_PATH = (100, 46)
CHIME_SOUND = (284, 48)
# Ways a person closes the dialog: its close box (Alt+F4 here), Esc, Enter.
CLOSE_KEYS = ("alt+F4", "Escape", "Return")


class PulseServer:
    """pulseaudio with no configuration of its own: one anonymous unix socket and one null sink,
    everything it writes kept inside a temporary folder (the command line the unit tests use)."""

    def __init__(self, sink_name="exits_test"):
        self.sink_name = sink_name
        self.dir = tempfile.mkdtemp(prefix="pulse-")
        self.socket = os.path.join(self.dir, "pa.sock")
        self.address = "unix:" + self.socket
        self.proc = None

    def environment(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")
               and not k.startswith("PULSE_")}
        env.update({name: self.dir for name in
                    ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME")})
        env["PULSE_SERVER"] = self.address
        return env

    def start(self, timeout=10.0):
        log = open(os.path.join(self.dir, "server.log"), "ab")
        try:
            self.proc = subprocess.Popen(
                ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                 "--realtime=no", "--high-priority=no", "--log-target=stderr",
                 "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}",
                 "-L", f"module-null-sink sink_name={self.sink_name} norewinds=1 format=s16le "
                       "rate=44100 channels=2"],
                env=self.environment(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=log)
        finally:
            log.close()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError(f"pulseaudio ended with {self.proc.returncode}: {self.log()}")
            if os.path.exists(self.socket) and self._pactl("info").returncode == 0:
                return
            time.sleep(0.02)
        raise TimeoutError(f"pulseaudio did not answer: {self.log()}")

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def _pactl(self, *args):
        return subprocess.run(["pactl", *args], env=self.environment(), capture_output=True,
                              text=True, timeout=10, stdin=subprocess.DEVNULL)

    def sink_inputs(self):
        """`pactl list short sink-inputs`: one line per stream playing to the server."""
        result = self._pactl("list", "short", "sink-inputs")
        if result.returncode != 0:
            raise RuntimeError(f"pactl failed: {result.stderr.strip()}")
        return result.stdout.splitlines()

    def log(self):
        try:
            with open(os.path.join(self.dir, "server.log"), "rb") as f:
                return f.read().decode("utf-8", "replace").strip() or "(no output)"
        except OSError:
            return "(no output)"


def write_sound(path, seconds):
    """Loud noise, 16-bit stereo at 44.1 kHz: long enough to be playing at any exit."""
    with wave.open(path, "wb") as f:
        f.setnchannels(2)
        f.setsampwidth(2)
        f.setframerate(44100)
        f.writeframes(os.urandom(44100 * 4 * seconds))


class ExitsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.access(ULVENNA, os.X_OK):
            raise RuntimeError(f"no program at {ULVENNA}: build it, or set ULVENNA_BIN")
        cls.pulse = PulseServer()
        try:
            cls.pulse.start()
            cls.sound = os.path.join(cls.pulse.dir, "chime.wav")
            write_sound(cls.sound, 20)
            cls.session = XSession().__enter__()
        except BaseException:
            cls.pulse.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.pulse.stop()

    def start(self):
        """Starts the program and returns it with its clock window once that shows."""
        s = self.session
        proc = s.start_program(ULVENNA, env={"PULSE_SERVER": self.pulse.address})

        def clock():
            if proc.poll() is not None:
                raise RuntimeError(f"the program ended with {proc.returncode} before its clock "
                                   f"showed: {s.output(proc)}")
            return s.windows(pid=proc.pid)

        # Polled here rather than by `xdotool search --sync`, which looks only twice a second.
        return proc, s.wait_until(clock, 10, interval=0.02, what="the clock's window")[0]

    def choose_from_menu(self, proc, clock, key):
        s = self.session
        g = s.geometry(clock)
        s.click(g.x + DIGIT[0], g.y + DIGIT[1], button=3)
        s.wait_until(lambda: len(s.windows(pid=proc.pid)) > 1, 10, what="the clock's menu")
        s.key(key)

    def preview(self, proc, clock, close_key):
        """Opens the settings dialog, ticks the chime box, types the sound's path, presses the
        loudspeaker button and closes the dialog; returns once the sound plays with it closed."""
        s = self.session
        self.choose_from_menu(proc, clock, "a")
        dialog = s.wait_window(pid=proc.pid, name=f"^{TITLE}")
        g = s.geometry(dialog)
        s.click(g.x + CHIME_BOX[0], g.y + CHIME_BOX[1])
        s.click(g.x + CHIME_PATH[0], g.y + CHIME_PATH[1])
        s.run(["xdotool", "type", "--delay", "2", self.sound])
        time.sleep(0.1)
        s.click(g.x + CHIME_SOUND[0], g.y + CHIME_SOUND[1])
        s.wait_until(lambda: len(self.pulse.sink_inputs()) == 1, 10, what="the preview to play")
        s.key(close_key)
        s.wait_until(lambda: dialog not in s.windows(pid=proc.pid), 10, what="the dialog to close")
        self.assertEqual(len(self.pulse.sink_inputs()), 1, "the preview plays on with the dialog closed")

    def test_a_hundred_starts_and_exits_some_during_a_preview(self):
        previews = 0
        for start in range(STARTS):
            during_preview = start % PREVIEW_EVERY == PREVIEW_EVERY - 1
            with self.subTest(start=start, during_preview=during_preview):
                proc, clock = self.start()
                try:
                    if during_preview:
                        self.preview(proc, clock, CLOSE_KEYS[previews % len(CLOSE_KEYS)])
                        previews += 1
                    self.choose_from_menu(proc, clock, "x")
                    code = proc.wait(timeout=20)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                self.assertEqual(code, 0, self.session.output(proc))
                # The server drops a client's streams as it sees the connection close.
                try:
                    self.session.wait_until(lambda: not self.pulse.sink_inputs(), 2,
                                            what="the server to have no streams")
                except TimeoutError:
                    self.fail(f"sound left playing after the exit: {self.pulse.sink_inputs()}")


if __name__ == "__main__":
    unittest.main()

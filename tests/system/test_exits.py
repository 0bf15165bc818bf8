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

from xsession import ULVENNA, XSession, require_program

STARTS = 100
PREVIEW_EVERY = 8  # every eighth start previews a sound before its exit: 12 of the hundred

# Points of the settings dialog's controls, client coordinates.
CHIME_BOX = (22, 24)
CHIME_PATH = (100, 46)
CHIME_SOUND = (284, 48)
# Ways a person closes the dialog: its close box (Alt+F4 here), Esc, Enter.
CLOSE_KEYS = ("alt+F4", "Escape", "Return")


PULSE_SERVER = os.environ.get("ULVENNA_PULSE_SERVER") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "tests", "system", "pulse_server")


class PulseServer:
    """The unit tests' private PulseAudio server (one anonymous unix socket, one null sink, all its
    files in a temporary folder), run by their pulse_server program, which stops it when its
    standard input closes."""

    def __init__(self, sink_name="exits_test"):
        self.sink_name = sink_name
        self.address = None
        self.proc = None
        self.errors = tempfile.TemporaryFile()

    def start(self):
        """Returns once the server answers; pulse_server gives up on one that does not."""
        if not os.access(PULSE_SERVER, os.X_OK):
            raise RuntimeError(f"no pulse_server at {PULSE_SERVER}: build it, or set ULVENNA_PULSE_SERVER")
        self.proc = subprocess.Popen([PULSE_SERVER, self.sink_name], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.errors, text=True)
        self.address = self.proc.stdout.readline().strip()
        if not self.address:
            self.proc.wait()
            raise RuntimeError(f"pulse_server ended with {self.proc.returncode}: {self.log()}")

    def stop(self):
        if self.proc is not None and self.proc.poll() is None:
            self.proc.stdin.close()
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.errors.close()

    def sink_inputs(self):
        """`pactl list short sink-inputs`: one line per stream playing to the server."""
        self.proc.stdin.write("sink-inputs\n")
        self.proc.stdin.flush()
        count = int(self.proc.stdout.readline())
        if count < 0:
            raise RuntimeError(f"the server cannot be asked: {self.log()}")
        return [self.proc.stdout.readline().rstrip("\n") for _ in range(count)]

    def log(self):
        self.errors.seek(0)
        return self.errors.read().decode("utf-8", "replace").strip() or "(no output)"


def start_preview(session, dialog, sound, pulse):
    """Ticks the dialog's chime box, types the sound's path and presses the loudspeaker button;
    returns once the sound plays on the server."""
    g = session.geometry(dialog)
    session.click(g.x + CHIME_BOX[0], g.y + CHIME_BOX[1])
    session.click(g.x + CHIME_PATH[0], g.y + CHIME_PATH[1])
    session.run(["xdotool", "type", "--delay", "2", sound])
    time.sleep(0.1)
    session.click(g.x + CHIME_SOUND[0], g.y + CHIME_SOUND[1])
    session.wait_until(lambda: len(pulse.sink_inputs()) == 1, 10, what="the preview to play")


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
        require_program()
        cls.pulse = PulseServer()
        cls.dir = tempfile.mkdtemp(prefix="exits-")
        try:
            cls.pulse.start()
            cls.sound = os.path.join(cls.dir, "chime.wav")
            write_sound(cls.sound, 20)
            cls.session = XSession().__enter__()
        except BaseException:
            cls.pulse.stop()
            shutil.rmtree(cls.dir, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.pulse.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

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

    def preview(self, proc, clock, close_key):
        """Opens the settings dialog, previews the sound and closes the dialog; returns once the
        sound plays with it closed."""
        s = self.session
        dialog = s.open_settings(proc, clock)
        start_preview(s, dialog, self.sound, self.pulse)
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
                    self.session.choose_from_menu(proc, clock, "x")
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

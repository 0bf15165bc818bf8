"""A hundred starts and exits of the real program on a real X server, with a private PulseAudio
server of the test's own: most end as soon as the clock shows, a dozen or so while the settings
dialog's preview is playing. Each exit is chosen from the clock's menu as a person would; every
one must end with code 0 and leave no sound playing on the server."""

import os
import shutil
import tempfile
import unittest

from systemtesting import PulseServer, start_preview, write_sound
from xsession import ULVENNA, XSession, require_program

STARTS = 100
PREVIEW_EVERY = 8  # every eighth start previews a sound before its exit: 12 of the hundred

# Ways a person closes the dialog: its close box (Alt+F4 here), Esc, Enter.
CLOSE_KEYS = ("alt+F4", "Escape", "Return")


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

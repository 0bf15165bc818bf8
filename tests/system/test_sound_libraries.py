"""The sound libraries in the running clock on a real X server, read from /proc/PID/maps: until the
first preview the program maps none of the layer's sound module, libsndfile, libpulse and their
codecs, also with the settings dialog open; from the first preview on, the module and the two
libraries it links, and they stay for the next preview. Started in a folder that holds files named
like the libraries it needs, the program loads the system's and its own, none of those."""

import os
import shutil
import subprocess
import tempfile
import unittest

from systemtesting import CHIME_SOUND, PulseServer, start_preview, write_sound
from xsession import ULVENNA, XSession, require_program

MODULE = "libformkit_audio.so"
# The module and what it brings in: libsndfile and libpulse, and the libraries they need on Debian.
SOUND_LIBRARIES = (MODULE, "libsndfile.so", "libpulse.so", "libpulsecommon-", "libasyncns.so", "libFLAC.so",
                   "libvorbis.so", "libvorbisenc.so", "libopus.so", "libogg.so", "libmpg123.so", "libmp3lame.so")


def mapped_files(pid):
    """The paths of the files mapped into the process."""
    with open(f"/proc/{pid}/maps") as maps:
        fields = [line.split(None, 5) for line in maps]
    return {f[5].strip() for f in fields if len(f) == 6 and f[5].startswith("/")}


def sound_libraries(pid):
    """The paths of the sound libraries mapped into the process, in order."""
    return sorted(path for path in mapped_files(pid) if os.path.basename(path).startswith(SOUND_LIBRARIES))


class SoundLibrariesTest(unittest.TestCase):
    def setUp(self):
        require_program()
        self.pulse = PulseServer("libraries_test")
        self.pulse.start()
        self.addCleanup(self.pulse.stop)
        scratch = tempfile.mkdtemp(prefix="libraries-")
        self.addCleanup(shutil.rmtree, scratch, ignore_errors=True)
        self.sound = os.path.join(scratch, "chime.wav")
        write_sound(self.sound, 1)

    def test_none_is_mapped_until_the_first_preview_loads_the_module(self):
        with XSession() as s:
            proc = s.start_program(ULVENNA, env={"PULSE_SERVER": self.pulse.address})
            clock = s.wait_window(pid=proc.pid)
            self.assertEqual(sound_libraries(proc.pid), [], "mapped at start")
            dialog = s.open_settings(proc, clock)
            self.assertEqual(sound_libraries(proc.pid), [], "mapped with the dialog open")

            start_preview(s, dialog, self.sound, self.pulse)
            loaded = sound_libraries(proc.pid)
            names = [os.path.basename(path) for path in loaded]
            for library in (MODULE, "libsndfile.so", "libpulse.so"):
                self.assertTrue(any(name.startswith(library) for name in names),
                                f"{library} mapped after the first preview: {loaded}")
            module = [path for path in loaded if os.path.basename(path) == MODULE]
            self.assertEqual(len(module), 1, loaded)

            # The second press of the loudspeaker plays with the same module.
            s.wait_until(lambda: not self.pulse.sink_inputs(), 10, what="the first preview to end")
            g = s.geometry(dialog)
            s.click(g.x + CHIME_SOUND[0], g.y + CHIME_SOUND[1])
            s.wait_until(lambda: len(self.pulse.sink_inputs()) == 1, 10, what="the second preview to play")
            self.assertEqual(sound_libraries(proc.pid), loaded)
            self.assertIsNone(proc.poll(), s.output(proc))


class ProgramLibrariesTest(unittest.TestCase):
    def test_started_in_a_folder_holding_a_library_of_its_own_name_it_loads_the_systems(self):
        folder = tempfile.mkdtemp(prefix="decoys-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        # Not libraries at all: the dynamic linker would stop at the first one it tried.
        for name in ("libQt6Widgets.so.6", "libQt6Core.so.6", "libstdc++.so.6", "libc.so.6", MODULE):
            with open(os.path.join(folder, name), "wb") as decoy:
                decoy.write(b"not a library")
        with XSession() as s:
            proc = subprocess.Popen([os.path.abspath(ULVENNA)], cwd=folder, env=s.env, stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT)
            try:
                s.wait_window(pid=proc.pid)
                mapped = mapped_files(proc.pid)
                self.assertEqual([path for path in mapped if path.startswith(folder)], [])
                self.assertTrue(any(os.path.basename(path).startswith("libQt6Widgets.so") for path in mapped))
            finally:
                proc.kill()
                output = proc.communicate(timeout=10)[0]
            self.assertNotIn(b"not a library", output)


if __name__ == "__main__":
    unittest.main()

"""The Debian package: made from the build tree, installed with apt-get, the installed program's
window on a real X server and its sound preview played by the package's own sound module, and
removed again without leaving a file behind."""

import fcntl
import os
import shutil
import subprocess
import tempfile
import unittest

from systemtesting import PulseServer, start_preview, write_sound
from test_sound_libraries import MODULE, sound_libraries
from xsession import XSession

CPACK_CONFIG = os.environ.get("ULVENNA_CPACK_CONFIG")
PACKAGE = "ulvenna"
PLACE = (239, 118, 100, 42)
# Runs of the suite in other build trees on this machine install the same package: one at a time.
LOCK = os.path.join("/run/lock" if os.path.isdir("/run/lock") else tempfile.gettempdir(),
                    "ulvenna-package-test.lock")

# What the package must bring along besides the program's own libraries' names, and what a
# desktop looks for in it.
REQUIRED_DEPENDENCIES = ["libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                         "libsndfile1", "libpulse0", "fonts-liberation2", "fonts-ipafont-gothic"]
REQUIRED_FILES = ["/usr/bin/ulvenna", "/usr/share/applications/ulvenna.desktop",
                  "/usr/share/metainfo/org.ulvenna.ulvenna.metainfo.xml"] + [
    f"/usr/share/icons/hicolor/{n}x{n}/apps/ulvenna.png" for n in (16, 22, 24, 32, 48, 64, 128, 256)]


def as_root(cmd):
    return cmd if os.geteuid() == 0 else ["sudo", "-n", *cmd]


def run(cmd, cwd=None, timeout=300):
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    done = subprocess.run(cmd, cwd=cwd, env=env, capture_output=True, text=True, timeout=timeout,
                          stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(cmd)} failed with {done.returncode}:\n{done.stdout}{done.stderr}")
    return done.stdout


def installed_status(package):
    done = subprocess.run(["dpkg-query", "-W", "-f=${db:Status-Status}", package],
                          capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else "not-installed"


def dependency_names(depends):
    """Package names in a Depends field: 'a (>= 1), b | c' -> {'a', 'b', 'c'}."""
    return {alternative.split("(")[0].strip().split(":")[0]
            for clause in depends.split(",") for alternative in clause.split("|") if alternative.strip()}


@unittest.skipUnless(CPACK_CONFIG, "runs as the ctest test 'package', which names the build tree")
class DebianPackageTest(unittest.TestCase):
    def setUp(self):
        lock = open(LOCK, "a")
        self.addCleanup(lock.close)
        fcntl.flock(lock, fcntl.LOCK_EX)
        status = installed_status(PACKAGE)
        if status != "not-installed":
            self.fail(f"the package {PACKAGE} is already on this machine ({status}); the test "
                      f"installs and purges it, so remove it first: apt-get purge {PACKAGE}")
        self.dir = tempfile.mkdtemp(prefix="ulvenna-package-")
        os.chmod(self.dir, 0o755)  # apt reads the local package as its own unprivileged user
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def build_package(self):
        # Into a scratch directory: the build tree is only read, so a build in it can go on.
        run(["cpack", "--config", CPACK_CONFIG, "-B", self.dir])
        debs = [name for name in os.listdir(self.dir) if name.startswith(PACKAGE + "_") and name.endswith(".deb")]
        self.assertEqual(len(debs), 1, f"cpack wrote {os.listdir(self.dir)}")
        return debs[0]

    def purge_if_installed(self):
        if installed_status(PACKAGE) != "not-installed":
            run(as_root(["apt-get", "purge", "-y", "-o", "DPkg::Lock::Timeout=300", PACKAGE]))

    def assert_window_of(self, program):
        with XSession() as session:
            proc = session.start_program(program)
            win = session.wait_window(pid=proc.pid)
            g = session.geometry(win)
            self.assertEqual((g.x, g.y, g.w, g.h), PLACE, "mapped at its place, 100 x 42")
            self.assertEqual(session.title(win), "Ulvenna")

            def frame_painted():
                shot = session.screenshot(g.x, g.y, g.w, g.h)
                return shot[0][99] == (128, 128, 128) and shot[1][0] == (255, 255, 255)

            session.wait_until(frame_painted, 5, what="the face's frame")
            self.assertIsNone(proc.poll(), session.output(proc))

    def assert_preview_plays_with_the_module(self, program, module):
        pulse = PulseServer("package_test")
        pulse.start()
        self.addCleanup(pulse.stop)
        sound = os.path.join(self.dir, "chime.wav")
        write_sound(sound, 1)
        with XSession() as session:
            proc = session.start_program(program, env={"PULSE_SERVER": pulse.address})
            clock = session.wait_window(pid=proc.pid)
            self.assertEqual(sound_libraries(proc.pid), [], "sound libraries mapped at start")
            start_preview(session, session.open_settings(proc, clock), sound, pulse)
            loaded = sound_libraries(proc.pid)
            self.assertEqual([path for path in loaded if os.path.basename(path) == MODULE], [module],
                             f"the sound libraries mapped by the preview: {loaded}")
            self.assertIsNone(proc.poll(), session.output(proc))

    def test_installs_runs_and_purges_without_a_trace(self):
        deb = self.build_package()
        path = os.path.join(self.dir, deb)

        depends = run(["dpkg-deb", "-f", path, "Depends"])
        missing = [name for name in REQUIRED_DEPENDENCIES if name not in dependency_names(depends)]
        self.assertEqual(missing, [], f"Depends: {depends}")

        contents = ["/" + line.split(None, 5)[5].lstrip("./").rstrip("/")
                    for line in run(["dpkg-deb", "-c", path]).splitlines() if line.strip()]
        folders_before = {p for p in contents if os.path.isdir(p)}

        self.addCleanup(self.purge_if_installed)
        run(as_root(["apt-get", "install", "-y", "-o", "DPkg::Lock::Timeout=300", "./" + deb]), cwd=self.dir)
        self.assertEqual(installed_status(PACKAGE), "installed")
        listed = [line for line in run(["dpkg", "-L", PACKAGE]).splitlines() if line not in ("", "/.")]
        self.assertEqual([f for f in REQUIRED_FILES if f not in listed], [], "files of the package")
        files = [p for p in listed if not os.path.isdir(p) or os.path.islink(p)]

        self.assert_window_of("/usr/bin/ulvenna")
        modules = [os.path.realpath(f) for f in files if os.path.basename(f) == MODULE]
        self.assertEqual(len(modules), 1, f"the package's sound modules: {modules}")
        self.assert_preview_plays_with_the_module("/usr/bin/ulvenna", modules[0])

        run(as_root(["apt-get", "purge", "-y", "-o", "DPkg::Lock::Timeout=300", PACKAGE]))
        self.assertEqual(installed_status(PACKAGE), "not-installed")
        self.assertEqual([f for f in files if os.path.lexists(f)], [], "files left after the purge")
        # A folder the package made may stay only while another package uses it too.
        made = [p for p in listed if p not in files and p not in folders_before and os.path.isdir(p)]
        unowned = [p for p in made
                   if subprocess.run(["dpkg-query", "-S", p], capture_output=True).returncode != 0]
        self.assertEqual(unowned, [], "folders made by the package and left behind")


if __name__ == "__main__":
    unittest.main()

"""What the real-window tests share: the tests' private PulseAudio server and the sounds they play,
the clock's face and colon as the screen shows them, and a clock of the test's own that the
program reads its time from.

The tests find this module through PYTHONPATH, which ctest sets to this folder; by hand, run
them from tests/system with PYTHONPATH=../support.
"""

import os
import subprocess
import tempfile
import time
import wave

# -- sound ---------------------------------------------------------------------------------------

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


def write_sound(path, seconds):
    """Loud noise, 16-bit stereo at 44.1 kHz: long enough to be playing at any exit."""
    with wave.open(path, "wb") as f:
        f.setnchannels(2)
        f.setsampwidth(2)
        f.setframerate(44100)
        f.writeframes(os.urandom(44100 * 4 * seconds))


# Points of the settings dialog's controls, client coordinates.
CHIME_BOX = (22, 24)
CHIME_PATH = (100, 46)
CHIME_SOUND = (284, 48)


def start_preview(session, dialog, sound, pulse):
    """Ticks the dialog's chime box, types the sound's path and presses the loudspeaker button;
    returns once the sound plays on the server."""
    g = session.geometry(dialog)
    session.click(g.x + CHIME_BOX[0], g.y + CHIME_BOX[1])
    session.click(g.x + CHIME_PATH[0], g.y + CHIME_PATH[1])
    session.run(["xdotool", "type", "--delay", "2", sound])
    # The server passes the typed keys and the click on in the order they were sent.
    session.click(g.x + CHIME_SOUND[0], g.y + CHIME_SOUND[1])
    session.wait_until(lambda: len(pulse.sink_inputs()) == 1, 10, what="the preview to play")


# -- the clock's face ----------------------------------------------------------------------------

PLACE = (239, 118, 100, 42)  # where the clock opens: x, y, w, h of its client area
WHITE, GRAY, SILVER, BLACK = (255, 255, 255), (128, 128, 128), (192, 192, 192), (0, 0, 0)
INSET_DARK, INSET_LIGHT = (88, 122, 177), (180, 195, 220)


def column(x, y0, y1):
    return [(x, y) for y in range(y0, y1 + 1)]


def row(y, x0, x1):
    return [(x, y) for x in range(x0, x1 + 1)]


def block(x0, y0, x1, y1):
    return [(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)]


# The raised outer ring and the sunken inset, and silver where neither the two
# time texts (from x 17 and x 59, rows 7 to 34) nor the colon lie.
FACE = {}
for _colour, _pixels in [
    (WHITE, column(0, 1, 41) + row(0, 0, 98)),
    (GRAY, column(99, 0, 40) + row(41, 1, 99)),
    (GRAY, column(5, 6, 35) + row(5, 5, 93)),
    (INSET_DARK, column(6, 7, 34) + row(6, 6, 92)),
    (WHITE, row(36, 5, 93) + column(94, 5, 36)),
    (INSET_LIGHT, row(35, 6, 92) + column(93, 6, 35)),
    (SILVER, block(1, 1, 98, 4) + block(1, 37, 98, 40) + block(1, 5, 4, 36) + block(95, 5, 98, 36)
     + block(7, 7, 16, 34)),
]:
    FACE.update(dict.fromkeys(_pixels, _colour))

COLON = (48, 15, 4, 12)  # x, y, w, h
_DOT = ["SKKS", "KKKK", "KKKK", "SKKS"]
COLON_SHOWN = [[{"S": SILVER, "K": BLACK}[c] for c in line] for line in _DOT + ["SSSS"] * 4 + _DOT]
COLON_HIDDEN = [[SILVER] * 4 for _ in range(12)]
MINUTES = (59, 7, 34, 28)  # x, y, w, h: where the minutes' digits are drawn


def crop(shot, x, y, w, h):
    return [line[x : x + w] for line in shot[y : y + h]]


def face_mismatches(shot):
    return [f"({x}, {y}) is {shot[y][x]}, not {colour}"
            for (x, y), colour in sorted(FACE.items(), key=lambda item: item[0][::-1])
            if shot[y][x] != colour]


def clock_shot(session, win):
    """The clock window's pixels as the screen shows them, wherever it is now."""
    g = session.geometry(win)
    return session.screenshot(g.x, g.y, g.w, g.h)


def colon_of(shot):
    """"shown" or "hidden" for the colon in a screenshot of the clock; raises AssertionError for
    pixels that are neither."""
    colon = crop(shot, *COLON)
    if colon not in (COLON_SHOWN, COLON_HIDDEN):
        raise AssertionError(f"the colon's pixels are neither shown nor hidden: {colon}")
    return "shown" if colon == COLON_SHOWN else "hidden"


def wait_for_face(session, win, timeout=30):
    """Waits until the window's pixels show the whole face; returns that screenshot. Raises
    AssertionError naming the pixels that differ when it does not show in time."""
    last = {}

    def painted():
        last["shot"] = clock_shot(session, win)
        last["wrong"] = face_mismatches(last["shot"])
        return not last["wrong"]

    try:
        session.wait_until(painted, timeout, what="the face")
    except TimeoutError:
        raise AssertionError(f"{len(last['wrong'])} pixels differ from the face, among them:\n"
                             + "\n".join(last["wrong"][:12])) from None
    return last["shot"]


def colon_states(session, win, timeout=30):
    """Which colon pictures the clock shows, looked at until it has shown both or `timeout`
    seconds have passed: {"shown", "hidden"} from a clock that ticks."""
    seen = set()
    deadline = time.monotonic() + timeout
    while seen != {"shown", "hidden"} and time.monotonic() < deadline:
        seen.add(colon_of(clock_shot(session, win)))
        time.sleep(0.05)
    return seen


# -- a clock of the test's own -------------------------------------------------------------------

FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


class FrozenClock:
    """A wall clock that stands still at the time the test sets, read by a program started with
    `env()` (libfaketime, preloaded, reads the time from a file at each reading). Only the wall
    clock is frozen: the program's timers run as they do."""

    def __init__(self, folder, start="2027-01-04 12:00:00"):
        if not os.path.exists(FAKETIME):
            raise RuntimeError(f"no {FAKETIME}: install libfaketime")
        self.path = os.path.join(folder, "faketime")
        self.set(start)

    def set(self, when):
        """Sets the time, "YYYY-MM-DD hh:mm:ss" local time, for every reading from now on."""
        part = self.path + ".new"
        with open(part, "w", encoding="ascii") as f:
            f.write(when + "\n")
        os.replace(part, self.path)  # a reading sees the old time or the new, never half of one

    def env(self, base=None):
        """The variables that start a program on this clock, added to `base` (os.environ's)."""
        base = os.environ if base is None else base
        preload = " ".join(p for p in (FAKETIME, base.get("LD_PRELOAD", "")) if p)
        env = {"LD_PRELOAD": preload, "FAKETIME_TIMESTAMP_FILE": self.path, "FAKETIME_NO_CACHE": "1",
               "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
        # AddressSanitizer wants its run-time first among the loaded libraries; the preload comes
        # before it, which is harmless here.
        if "ASAN_OPTIONS" in base:
            env["ASAN_OPTIONS"] = base["ASAN_OPTIONS"] + ":verify_asan_link_order=0"
        return env

"""Orca, the desktop's screen reader, run in an XSession's private accessibility bus, and what it says.

Orca speaks through speech-dispatcher, which needs an audio server even when no one listens: it
gets the tests' private PulseAudio server, and a private runtime folder for its socket. Orca's
words are read from its debug output (`SPEECH OUTPUT: '...'` lines), which it writes line by line
only to a terminal, so it runs under `script`, which gives it one and logs it.

Orca refuses to start while another Orca of the same user runs, and it finds one by process name
among all the user's processes, also other sessions' and other test runs'. So it runs in a process
namespace of its own, where it sees only its own; the namespace ends, with everything in it, when
its first process does. Orca ignores SIGTERM while idle: it is killed.
"""

import os
import re
import signal
import time

# An utterance, and after it, at times, the voice's settings.
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)'(?:\{.*\})?$")


class Orca:
    def __init__(self, session, pulse_address):
        self.session = session
        self.env = dict(session.env, PULSE_SERVER=pulse_address)
        folder = os.path.join(session.env["HOME"], "orca")
        self.prefs = os.path.join(folder, "prefs")
        self.log = os.path.join(folder, "orca.log")
        os.makedirs(self.prefs)
        self._speech_dispatcher = None
        self._orca = None

    def start(self, timeout=30.0):
        """Returns once Orca has said that it is on."""
        socket_folder = os.path.join(self.env["XDG_RUNTIME_DIR"], "speech-dispatcher")
        os.makedirs(socket_folder, exist_ok=True)
        # Started by us, where Orca's client looks for it, so that it ends with the test.
        self._speech_dispatcher = self.session._spawn(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--communication-method", "unix_socket",
             "--socket-path", os.path.join(socket_folder, "speechd.sock"),
             "--pid-file", os.path.join(socket_folder, "pid")],
            env=self.env, log_name="speech-dispatcher.log")
        self._orca = self.session._spawn(
            ["unshare", "--user", "--map-current-user", "--pid", "--fork", "--mount-proc", "--kill-child",
             "script", "--quiet", "--flush", "--command", f"orca --debug-file=/dev/tty -u {self.prefs}", self.log],
            env=self.env, log_name="orca.log")
        self.wait_said(lambda words: "Screen reader on." in words, 0, timeout, "Orca to start")

    def stop(self):
        for proc in (self._orca, self._speech_dispatcher):
            if proc is not None and proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()

    def said(self):
        """Everything Orca has said so far, one utterance an item."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        return [m.group(1) for m in map(SPOKEN.search, (line.rstrip("\r") for line in lines)) if m]

    def wait_said(self, predicate, since, timeout, what):
        """Waits until `predicate` holds for the utterances after the first `since`; returns them."""
        deadline = time.monotonic() + timeout
        while True:
            if self._orca.poll() is not None:
                raise RuntimeError(f"Orca ended with {self._orca.returncode}; it said {self.said()}")
            words = self.said()[since:]
            if predicate(words):
                return words
            if time.monotonic() >= deadline:
                raise TimeoutError(f"timed out after {timeout} s waiting for {what}; Orca said {words}")
            time.sleep(0.1)

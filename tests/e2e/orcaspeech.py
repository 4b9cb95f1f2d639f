"""What Orca says, read from its debug file, and the keyboard and window focus of the X display, as a user
of a screen reader works the program.

Orca logs each utterance as a line "HH:MM:SS.ffffff - SPEECH OUTPUT: 'text'" followed by its voice. A case
takes a mark before it acts and then waits for the utterances it expects after that mark.
"""

import os
import re
import signal
import subprocess
import time

from kbdriver import WAIT, WINDOW_CAPTION

E2E_DIR = os.path.dirname(os.path.abspath(__file__))
STARTED = b"SPEECH OUTPUT: 'Screen reader on.'"

# The voice follows the text: "voice=NAME" (Orca 43) or a dictionary, on the same line (Orca 48) or running on over
# the next lines (Orca 51).
UTTERANCE = re.compile(r" - SPEECH OUTPUT: '(.*?)'(?: voice=\w+)?\s*(?:\{.*)?$")


class Speech:
    def __init__(self, path):
        self.path = path
        self.heard = []
        self.lines = []
        self._offset = 0
        self._partial = b""

    def _read(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return
        self._offset += len(data)
        lines = (self._partial + data).split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            text = line.decode("utf-8", "replace")
            self.lines.append(text)
            match = UTTERANCE.search(text)
            if match:
                self.heard.append(match.group(1))

    def mark(self):
        """The place in what Orca said from which a later wait looks."""
        self._read()
        return len(self.heard)

    def since(self, mark):
        self._read()
        return self.heard[mark:]

    def wait_heard(self, mark, *wanted, program=None, timeout=WAIT):
        """Waits until Orca has said each of wanted after mark, in any order: Orca versions word, split and order
        what they say differently. A text is a phrase looked for case-insensitively, on word boundaries, in the
        utterances; a compiled pattern is searched in them. Gives what it said after mark."""
        deadline = time.monotonic() + timeout
        while True:
            said = self.since(mark)
            missing = [w for w in wanted if not heard(w, said)]
            if not missing:
                return said
            if program is not None and program.proc.poll() is not None:
                raise AssertionError(f"the program exited with status {program.proc.returncode}; Orca said "
                                     f"{said}")
            if time.monotonic() > deadline:
                shown = [w.pattern if isinstance(w, re.Pattern) else w for w in missing]
                raise AssertionError(f"Orca did not say {shown}; it said {said}")
            time.sleep(0.05)


    def log_mark(self):
        """The place in Orca's debug file from which wait_dequeued looks."""
        self._read()
        return len(self.lines)

    def wait_dequeued(self, mark, event_type, detail1, timeout=WAIT):
        """Waits until Orca has taken an event of event_type with detail1 from its queue after mark, which it then
        handles before any later one: Orca 43, 48 and 51 log it as "EVENT MANAGER: Dequeued TYPE ... (DETAIL1,"."""
        dequeued = re.compile(rf"EVENT MANAGER: Dequeued {re.escape(event_type)}\b.*\({detail1},")
        deadline = time.monotonic() + timeout
        while True:
            self._read()
            if any(dequeued.search(line) for line in self.lines[mark:]):
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"Orca did not take {event_type} ({detail1}) from its queue")
            time.sleep(0.05)


class ScreenReader:
    """Orca, started for one case by orca_run.py with the preferences that run_e2e.sh wrote, its debug file in
    folder. Orca 48 keys what it knows of an object, a gone one included, by the address of its Python proxy, and
    Python gives a freed address to the next program's objects: an Orca that heard an earlier program may take this
    one's controls for gone, or read them with an earlier control's description, until it clears its caches (every
    60 s). A screen reader of its own for each case has met no other program."""

    def __init__(self, folder):
        self.log = os.path.join(folder, "orca.debug")
        self.output = os.path.join(folder, "orca.out")
        self.proc = None

    def start(self, timeout=WAIT):
        """Starts Orca and waits until it has said that it is on: its listeners are registered by then."""
        with open(self.output, "wb") as out:
            self.proc = subprocess.Popen(
                ["/usr/bin/python3", "-u", os.path.join(E2E_DIR, "orca_run.py"), os.environ["E2E_ORCA_PREFS"],
                 self.log], stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and self.proc.poll() is None:
            try:
                with open(self.log, "rb") as f:
                    if STARTED in f.read():
                        return self
            except FileNotFoundError:
                pass
            time.sleep(0.05)
        with open(self.output, "rb") as f:
            said = f.read().decode("utf-8", "replace")
        self.stop()
        raise AssertionError(f"ORCA DID NOT START within {timeout} s (status {self.proc.returncode}); its output:\n"
                             f"{said}")

    def stop(self):
        if self.proc is None or self.proc.poll() is not None:
            return
        os.killpg(self.proc.pid, signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait(timeout=WAIT)


def phrase(text):
    """A pattern for text as a phrase: case and runs of blanks aside, and not inside a longer word. Beside a word of
    punctuation alone the blank may be missing: Orca 51 says ">> kingdom: alive" for ">> kingdom : alive"."""
    words = text.split()
    pattern = re.escape(words[0]) if words else ""
    for before, word in zip(words, words[1:]):
        pattern += (r"\s+" if before[-1].isalnum() and word[0].isalnum() else r"\s*") + re.escape(word)
    return re.compile((r"(?<!\w)" if text[:1].isalnum() else "") + pattern + (r"(?!\w)" if text[-1:].isalnum() else ""),
                      re.IGNORECASE)


def _pattern(wanted):
    return wanted if isinstance(wanted, re.Pattern) else phrase(wanted)


def heard(wanted, said):
    """Whether wanted (a phrase or a pattern) is in the utterances said, which may split it: "result of search.",
    "list." in one version is "result of search list." in another."""
    return _pattern(wanted).search("\n".join(said)) is not None


def times_heard(wanted, said):
    """How many times wanted is in the utterances said."""
    return len(_pattern(wanted).findall("\n".join(said)))


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True, timeout=WAIT, stdout=subprocess.DEVNULL)


def keys(*names):
    """Presses and releases keys on the X display, one after the other, as xdotool names them."""
    for name in names:
        xdotool("key", "--clearmodifiers", name)


def type_text(text):
    xdotool("type", "--delay", "20", text)


def focus_main_window(program):
    """Gives the program's main window the X input focus, as a window manager does when the window maps and
    when a box over it closes; there is no window manager under Xvfb."""
    def found():
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(program.proc.pid), "--name",
                              f"^{WINDOW_CAPTION}$"], capture_output=True, text=True, timeout=WAIT)
        return out.stdout.split()
    windows = program.wait_for("the main window on the X display", found)
    xdotool("windowfocus", "--sync", windows[0])

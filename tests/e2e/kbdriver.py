"""Drives a running kbexplain through AT-SPI, as a screen reader or a test robot does.

Controls are found by what assistive technology sees: their role, their accessible name
and the frame that holds them. Qt does not publish object names over AT-SPI.
"""

import os
import shutil
import signal
import subprocess
import time

import pyatspi

import x11close

# Upper bound for anything the program has to do in answer to one input; only a hang reaches it.
WAIT = float(os.environ.get("E2E_WAIT", "30"))
POLL = 0.05

WINDOW_CAPTION = "Form1"
LOAD_CAPTION = "[load bd]"
SEARCH_CAPTION = "[search]"
RESULT_CAPTION = "[result of search]"

# Roles are compared as AT-SPI's constants: their names change between releases ("push button" in at-spi2-core
# 2.46, "button" in 2.56).
BUTTON_ROLES = {pyatspi.ROLE_PUSH_BUTTON}
BOX_ROLES = {pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG}
FRAME_ROLES = {pyatspi.ROLE_PANEL, pyatspi.ROLE_GROUPING, pyatspi.ROLE_FRAME}
IMAGE_ROLES = {pyatspi.ROLE_IMAGE, pyatspi.ROLE_ICON}
LABEL_ROLES = {pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC}
LIST_ROLES = {pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX}
ROW_ROLES = {pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_LIST_ITEM}
TEXT_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY}
TREE_ROLES = {pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE}

# X keysyms, which the AT-SPI registry turns into key presses through XTest.
KEY_TAB = 0xFF09
KEY_RETURN = 0xFF0D
KEY_ESCAPE = 0xFF1B
KEY_SPACE = 0x0020
KEY_LEFT = 0xFF51
KEY_RIGHT = 0xFF53
KEY_DOWN = 0xFF54


class ProgramExited(AssertionError):
    pass


def role(acc):
    return acc.getRole()


def role_name(acc):
    """The role as this release of AT-SPI words it: for messages only, never for comparing."""
    return acc.getRoleName()


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def showing(acc):
    return "showing" in states(acc)


def children(acc):
    out = []
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            out.append(child)
    return out


def descendants(acc):
    for child in children(acc):
        yield child
        yield from descendants(child)


def find_all(acc, roles=None, name=None):
    return [d for d in descendants(acc)
            if (roles is None or role(d) in roles) and (name is None or d.name == name)]


def dump(acc, depth=0):
    """The accessible tree as text, for failure messages."""
    try:
        line = f"{'  ' * depth}{role_name(acc)} {acc.name!r} {sorted(states(acc))}"
    except Exception as error:  # a window that is going away
        return f"{'  ' * depth}<gone: {error}>"
    return "\n".join([line] + [dump(c, depth + 1) for c in children(acc)])


def action_index(acc, wanted):
    action = acc.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for i, n in enumerate(names):
        if n.lower() == wanted.lower():
            return action, i
    raise AssertionError(f"{role_name(acc)} {acc.name!r} offers no {wanted!r} action, only {names}")


def press(acc):
    """Presses a push button through its Action interface, as a screen reader does."""
    action, i = action_index(acc, "Press")
    if not action.doAction(i):
        raise AssertionError(f"the Press action of {acc.name!r} was refused")


def key(keysym):
    """Presses and releases one key on the X display, where the focused window gets it."""
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)


def type_keys(text):
    pyatspi.Registry.generateKeyboardEvent(0, text, pyatspi.KEY_STRING)


def click(acc, dx=3):
    """A left click dx pixels into the accessible, halfway down."""
    extents = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    if dx >= extents.width:
        raise AssertionError(f"{acc.name!r} is only {extents.width} pixels wide")
    pyatspi.Registry.generateMouseEvent(extents.x + dx, extents.y + extents.height // 2, "b1c")


def extents(acc):
    """(x, y, width, height) on the screen."""
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


class MessageBox:
    """A modal box of the program as AT-SPI shows it: caption, text, icon and buttons."""

    def __init__(self, program, acc):
        self.program = program
        self.acc = acc
        self.caption = acc.name
        self.role = role(acc)
        shown = [d for d in descendants(acc) if showing(d)]
        self.text = "\n".join(d.name for d in shown if role(d) in LABEL_ROLES)
        self.buttons = [d.name for d in shown if role(d) in BUTTON_ROLES]
        # Qt shows a message box's standard icon as an image; without one the slot is hidden.
        self.icons = [d.name for d in shown if role(d) in IMAGE_ROLES]

    def __repr__(self):
        return (f"MessageBox(caption={self.caption!r}, text={self.text!r}, buttons={self.buttons}, "
                f"icons={self.icons})")

    def press_ok(self):
        buttons = find_all(self.acc, BUTTON_ROLES, "OK")
        if len(buttons) != 1:
            raise AssertionError(f"expected one OK button in {self!r}:\n{dump(self.acc)}")
        press(buttons[0])
        self.program.wait_no_box()


class Kbexplain:
    """One run of the program: a copy of the executable beside a chosen bd.ini, started in
    a working folder of its own that holds a chosen bd.txt (or in the folder cwd)."""

    def __init__(self, exe, root, program_name="kbexplain", outline=None, ini=None, cwd=None):
        self.root = root
        self.bin_dir = os.path.join(root, "bin")
        self.cwd = os.path.realpath(cwd or os.path.join(root, "work"))
        os.makedirs(self.bin_dir, exist_ok=True)
        os.makedirs(self.cwd, exist_ok=True)
        self.exe = os.path.join(self.bin_dir, program_name)
        shutil.copy2(exe, self.exe)
        os.chmod(self.exe, 0o755)
        if ini is not None:
            self.write_ini(ini)
        if outline is not None:
            self.write_outline(outline)
        self.proc = None
        self.app = None
        self.window = None
        self.log_path = os.path.join(root, "program.log")

    # Files -----------------------------------------------------------------------------

    @staticmethod
    def _write(path, content):
        with open(path, "wb") as f:
            f.write(content.encode("latin-1") if isinstance(content, str) else content)

    def write_outline(self, content):
        self._write(os.path.join(self.cwd, "bd.txt"), content)

    def write_ini(self, content, folder=None):
        self._write(os.path.join(folder or self.bin_dir, "bd.ini"), content)

    @property
    def outline_path(self):
        return os.path.join(self.cwd, "bd.txt")

    # Life ------------------------------------------------------------------------------

    def start(self):
        with open(self.log_path, "wb") as log:
            # A session of its own, so that kill() reaches the program and nothing else.
            self.proc = subprocess.Popen([self.exe], cwd=self.cwd, stdin=subprocess.DEVNULL,
                                         stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.app = self.wait_for("the program on the AT-SPI bus", self._find_app)
        self.window = self.wait_for(f"its window {WINDOW_CAPTION!r}", self._find_window)
        # The controls are published with the window, but read them only once all are there.
        self.wait_for("the controls of the window", self._controls_ready)
        return self

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            try:
                if app.get_process_id() == self.proc.pid and app.childCount > 0:
                    return app
            except Exception:  # an application that left the bus meanwhile
                continue
        return None

    def _find_window(self):
        for w in children(self.app):
            if w.name == WINDOW_CAPTION and role(w) not in BOX_ROLES:
                return w
        return None

    def _controls_ready(self):
        try:
            self.load_button()
            self.search_edit()
            self.search_button()
            self.result_list()
            self.tree()
            return True
        except AssertionError:
            return False

    def output(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except OSError:
            return ""

    def wait_for(self, what, condition, timeout=WAIT):
        """Polls condition until it gives a true value; fails at once if the program died."""
        deadline = time.monotonic() + timeout
        last_error = None
        while True:
            if self.proc is not None and self.proc.poll() is not None:
                raise ProgramExited(f"the program exited with status {self.proc.returncode} while waiting "
                                    f"for {what}; its output:\n{self.output()}")
            try:
                result = condition()
                if result:
                    return result
            except AssertionError:
                raise
            except Exception as error:  # AT-SPI objects may vanish while being read
                last_error = error
            if time.monotonic() > deadline:
                detail = f" (last error: {last_error})" if last_error else ""
                tree = ""
                if self.app is not None:
                    try:
                        tree = "\naccessible tree:\n" + dump(self.app)
                    except Exception:
                        pass
                raise AssertionError(f"timed out waiting for {what}{detail}{tree}")
            time.sleep(POLL)

    def close(self):
        """Closes the main window as the title bar's close button does; gives the exit status."""
        self.wait_no_box()
        self.wait_for("the window on the X display",
                      lambda: x11close.close_window(self.proc.pid, WINDOW_CAPTION))
        try:
            return self.proc.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the program did not end after its window was closed") from None

    def kill(self):
        if self.proc is not None and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.proc.wait(timeout=WAIT)

    # Controls --------------------------------------------------------------------------

    def _one(self, within, roles, name=None, what=""):
        found = find_all(within, roles, name)
        if len(found) != 1:
            raise AssertionError(f"expected one {what or roles} (name {name!r}), found {len(found)}:\n"
                                 f"{dump(self.window)}")
        return found[0]

    def load_button(self):
        return self._one(self.window, BUTTON_ROLES, LOAD_CAPTION, "load button")

    def search_group(self):
        return self._one(self.window, FRAME_ROLES, SEARCH_CAPTION, "search frame")

    def result_group(self):
        return self._one(self.window, FRAME_ROLES, RESULT_CAPTION, "result frame")

    def search_edit(self):
        return self._one(self.search_group(), TEXT_ROLES, None, "search box")

    def search_button(self):
        return self._one(self.search_group(), BUTTON_ROLES, SEARCH_CAPTION, "search button")

    def result_list(self):
        return self._one(self.result_group(), LIST_ROLES, None, "result list")

    def tree(self):
        return self._one(self.window, TREE_ROLES, None, "tree view")

    # Reading ---------------------------------------------------------------------------

    @staticmethod
    def _rows(view):
        view.clear_cache()
        return [c.name for c in children(view) if role(c) in ROW_ROLES]

    def list_lines(self):
        return self._rows(self.result_list())

    def tree_rows(self):
        """The texts of the rows that the tree view shows (expanded nodes only)."""
        return self._rows(self.tree())

    def tree_cell(self, text):
        tree = self.tree()
        tree.clear_cache()
        cells = [c for c in children(tree) if role(c) in ROW_ROLES and c.name == text]
        if len(cells) != 1:
            raise AssertionError(f"expected one row {text!r} in the tree, found {self.tree_rows()}")
        return cells[0]

    def tree_focused(self):
        tree = self.tree()
        tree.clear_cache()
        return "focused" in states(tree)

    def search_text(self):
        edit = self.search_edit()
        edit.clear_cache()
        return edit.queryText().getText(0, -1)

    def boxes(self):
        self.app.clear_cache()
        return [w for w in children(self.app) if w.name != WINDOW_CAPTION or role(w) in BOX_ROLES]

    # Acting ----------------------------------------------------------------------------

    def press_load(self):
        press(self.load_button())

    def press_search(self):
        press(self.search_button())

    def type_search(self, text):
        edit = self.search_edit()
        if not edit.queryEditableText().setTextContents(text):
            raise AssertionError("the search box refused its new text")
        self.wait_for(f"the search box to hold {text!r}", lambda: self.search_text() == text)

    def wait_box(self):
        """The one modal box, once it shows its OK button."""
        def ready():
            boxes = self.boxes()
            if len(boxes) > 1:
                raise AssertionError("more than one box is open:\n" + "\n".join(dump(b) for b in boxes))
            if boxes and find_all(boxes[0], BUTTON_ROLES, "OK"):
                return MessageBox(self, boxes[0])
            return None
        return self.wait_for("a message box", ready)

    def open_label_editor(self, text):
        """Opens the in-place editor over a node's label: a click selects the node, a second
        click on its label opens the editor, which takes the focus from the tree."""
        click(self.tree_cell(text), 3)
        self.wait_for(f"the node {text!r} to be selected and the tree focused",
                      lambda: "selected" in states(self.tree_cell(text)) and self.tree_focused())
        # Far enough from the first click not to count as a double click.
        click(self.tree_cell(text), 20)
        self.wait_for("the label editor to take the focus", lambda: not self.tree_focused())

    def wait_no_box(self):
        self.wait_for("every message box to close", lambda: not self.boxes())

    def load(self):
        """Presses the load button and gives the box that answers it."""
        self.press_load()
        return self.wait_box()

    def search(self, text):
        """Types text into the search box, presses the search button, and gives the box."""
        self.type_search(text)
        self.press_search()
        return self.wait_box()

"""The real program under Orca, worked with the keyboard alone: what the screen reader says.

Orca 43 (Debian 12) and Orca 48 (Debian 13) word, split and order utterances differently ("push button" and
"button", "List with 9 items." and "9 items"), so the cases wait for what a user must hear, the control's name and
kind, a box's text, the line or node read and its state, and not for one version's sentences.

Run inside the session that run_e2e.sh sets up, with Orca's preferences written (E2E_ORCA_PREFS names their folder):
    /usr/bin/python3 test_orca.py --exe PATH [--results FILE] [-k PATTERN]
"""

import os
import re
import shutil
import sys

import test_kbexplain
from orcaspeech import ScreenReader, Speech, focus_main_window, keys, phrase, times_heard, type_text
from kbdriver import states
from test_kbexplain import ProgramCase

SEPARATOR = "-" * 24
OUTLINE = b"Living\n\tAnimals\n\t\tDog\n\tPlants\n"
INI = ("[associations]\nitem0=Living\nitem2=Dog\n"
       "[parameters]\nitem0=kingdom\nitem2=sound\n"
       "[values]\nitem0=alive\nitem2=barks\n")
TRAIL_DOG = ["Living", ">> kingdom : alive", SEPARATOR, "Animals", ">> ", SEPARATOR, "Dog", ">> sound : barks",
             SEPARATOR]
PATH_DOG = "Living -> Animals -> Dog"
# Orca 51 says a run of one symbol by its length, the separator as "24 - characters".
SEPARATOR_HEARD = re.compile(rf"{re.escape(SEPARATOR)}|(?<!\d){len(SEPARATOR)} - characters\b")

# The kinds of control as the versions name them.
BUTTON = r"(?:push\s+)?button"
TEXT = r"text"
TREE_NODE = re.compile(r"\b(?:tree|collapsed|expanded)\b", re.IGNORECASE)
LIST = re.compile(r"\blist\b", re.IGNORECASE)
ALERT = re.compile(r"\balert\b", re.IGNORECASE)


def control(name, kind):
    """The control's name and then its kind, in one utterance."""
    return re.compile(phrase(name).pattern + r"\W+" + kind + r"\b", re.IGNORECASE)


def items(count):
    return re.compile(rf"\b{count} items?\b", re.IGNORECASE)


class ScreenReaderCase(ProgramCase):
    """A program started with a screen reader of the case's own listening and its window focused; self.heard waits
    for utterances."""

    def setUp(self):
        super().setUp()
        self.orca = ScreenReader(self.tmp)
        self.addCleanup(self.orca.stop)
        try:
            self.orca.start()
        except BaseException:
            # No tearDown follows a failed setUp: the case limit and the case's folder go here.
            ProgramCase.tearDown(self)
            raise
        self.speech = Speech(self.orca.log)

    def tearDown(self):
        # A program that ends through its window's close button leaves the bus; one killed while Orca still asks
        # it about events leaves Orca waiting on those calls.
        program = getattr(self, "program", None)
        try:
            if program is not None and program.proc.poll() is None and not program.boxes():
                program.close()
        except Exception:  # killed below
            pass
        self.orca.stop()
        super().tearDown()

    def start(self, outline=OUTLINE, ini=INI):
        mark = self.speech.mark()
        self.program = self.launch(outline=outline, ini=ini)
        focus_main_window(self.program)
        # Orca 48 may name the window alone when its focus was set before the window was activated.
        self.heard(mark, "Form1")
        return self.program

    def loaded_and_searched(self):
        """Starts the program, then loads and searches as load_and_search does."""
        return self.load_and_search(self.start())

    def load_and_search(self, program):
        """From the tree, loads and searches for the dog with the keyboard; the text goes in over AT-SPI, so that
        these cases hear the views alone. Ends with the focus on the search button."""
        self.after(["Tab", "space"], ALERT, "4")
        self.close_box("Escape", control("[load bd]", BUTTON))
        program.type_search("barks")
        self.after(["Tab", "Tab"], control("[search]", BUTTON))
        self.after(["space"], ALERT, PATH_DOG)
        self.close_box("Escape", control("[search]", BUTTON))
        self.assertEqual(program.list_lines(), TRAIL_DOG)
        return program

    def heard(self, mark, *wanted):
        return self.speech.wait_heard(mark, *wanted, program=self.program)

    def after(self, key_names, *wanted):
        """Presses the keys, then waits until Orca has said wanted."""
        mark = self.speech.mark()
        keys(*key_names)
        return self.heard(mark, *wanted)

    def close_box(self, key, *wanted):
        """Closes the open box with a key; the main window takes the focus back and Orca names its control."""
        keys(key)
        self.program.wait_no_box()
        mark = self.speech.mark()
        focus_main_window(self.program)
        return self.heard(mark, *wanted)

    def keep_evidence(self):
        super().keep_evidence()
        folder = os.environ.get("E2E_ARTIFACTS")
        if folder:
            stem = os.path.join(folder, self.id().rsplit(".", 2)[-2] + "." + self._testMethodName)
            with open(stem + ".speech.txt", "w") as f:
                f.write("\n".join(self.speech.since(0)) + "\n")
            if os.path.exists(self.orca.log):
                shutil.copy(self.orca.log, stem + ".orca.debug")


class TabRound(ScreenReaderCase):
    def test_tab_names_every_control_with_its_kind_and_shift_tab_goes_back(self):
        self.loaded_and_searched()
        # From the search button round the window, and back.
        # Orca 48 may read the tree's current node alone, whose state says that it is a tree's.
        rounds = [(control("result of search", "list"), items(len(TRAIL_DOG))), ("Living", TREE_NODE),
                  (control("[load bd]", BUTTON),), (control("search text", TEXT),), (control("[search]", BUTTON),)]
        for wanted in rounds:
            self.after(["Tab"], *wanted)
        for wanted in reversed(rounds[:-1]):
            self.after(["shift+Tab"], *wanted)

    def test_search_box_reads_its_whole_text_on_every_way_in(self):
        program = self.start()
        self.after(["Tab", "Tab"], control("search text", TEXT))
        typed = self.speech.log_mark()
        type_text("barks")
        program.wait_for("the typed text", lambda: program.search_text() == "barks")
        # Orca handles a focus change before the caret moves queued ahead of it, and Orca 48 takes a move handled
        # once the focus is back in the field for that focus, which it then does not read: the last one goes first.
        self.speech.wait_dequeued(typed, "object:text-caret-moved", len("barks"))
        self.after(["Tab"], control("[search]", BUTTON))
        self.after(["shift+Tab"], control("search text", TEXT), "barks")
        self.after(["shift+Tab"], control("[load bd]", BUTTON))
        self.after(["Tab"], control("search text", TEXT), "barks")


class Boxes(ScreenReaderCase):
    def assertBoxReadOnce(self, keys_that_open, text, close_key, back_to):
        """Opens a box: Orca says its kind, caption, text and OK button, and the text once only."""
        mark = self.speech.mark()
        keys(*keys_that_open)
        self.heard(mark, ALERT, "kbexplain", text, control("OK", BUTTON))
        keys(close_key)
        self.program.wait_no_box()
        said = self.speech.since(mark)
        self.assertEqual(times_heard(text, said), 1, f"the box's text {text!r} is read once; Orca said {said}")
        closed = self.speech.mark()
        focus_main_window(self.program)
        self.heard(closed, back_to)

    def test_count_path_and_no_name_boxes_are_read_with_their_texts(self):
        program = self.start()
        self.after(["Tab"], control("[load bd]", BUTTON))
        self.assertBoxReadOnce(["space"], "4", "Escape", control("[load bd]", BUTTON))
        self.after(["Tab"], control("search text", TEXT))
        type_text("barks")
        program.wait_for("the typed text", lambda: program.search_text() == "barks")
        self.after(["Tab"], control("[search]", BUTTON))
        self.assertBoxReadOnce(["Return"], PATH_DOG, "Return", control("[search]", BUTTON))
        program.type_search("nothing")
        self.assertBoxReadOnce(["space"], "no_name", "space", control("[search]", BUTTON))

    def test_error_box_is_read_with_its_message(self):
        program = self.start(outline=None)
        self.after(["Tab"], control("[load bd]", BUTTON))
        self.assertBoxReadOnce(["space"], f'Cannot open file "{program.outline_path}". No such file or directory.',
                               "space", control("[load bd]", BUTTON))


class Views(ScreenReaderCase):
    def test_result_list_is_a_list_of_its_lines_and_reads_the_current_line(self):
        self.loaded_and_searched()
        mark = self.speech.mark()
        keys("Tab")
        self.heard(mark, "result of search", LIST, items(len(TRAIL_DOG)), TRAIL_DOG[0])
        for line in TRAIL_DOG[1:]:
            self.after(["Down"], SEPARATOR_HEARD if line == SEPARATOR else line)
        # Read once: no help text that repeats the name (the frame's caption "[result of search]" aside).
        name = re.compile(r"(?<!\[)\bresult of search\b(?!\])", re.IGNORECASE)
        said = self.speech.since(mark)
        self.assertEqual(times_heard(name, said), 1, f"Orca said {said}")

    def test_empty_result_list_is_said_to_be_empty_until_a_search_fills_it(self):
        program = self.start()
        # The focus starts on the tree; before it in the tab order is the result list, empty before a search. Orca 48
        # says a list's kind only with its size ("List with 9 items"), so the kind is in "empty list" on both.
        self.after(["shift+Tab"], "result of search", "empty list")
        self.after(["Tab"], control("knowledge base", "tree"))
        self.load_and_search(program)
        said = self.after(["Tab"], control("result of search", "list"), items(len(TRAIL_DOG)), TRAIL_DOG[0])
        self.assertEqual(times_heard("empty", said), 0, f"a list with lines is not said to be empty; Orca said {said}")

    def test_tree_reads_the_node_with_its_state_and_opening_and_closing_it(self):
        program = self.loaded_and_searched()
        self.after(["Tab", "Tab"], "Living", "collapsed", items(2))
        animals_closed = lambda: program.wait_for(
            "Animals to close", lambda: "expanded" not in states(program.tree_cell("Animals")))
        # Living holds Animals and Plants, and Animals holds Dog. A node is read with the number of its children, and
        # with its new state when it opens or closes, and the number of its children when it opens: the number once
        # until the next key.
        steps = [
            (["Right"], ["expanded"], items(2), None),
            (["Down"], ["Animals", "collapsed"], items(1), None),
            (["plus"], ["expanded"], items(1), None),
            (["Left"], ["collapsed"], None, animals_closed),
            (["Up"], ["Living", "expanded"], items(2), None),
            (["Down"], ["Animals", "collapsed"], items(1), None),
            # The row below a closed node is the next node's again.
            (["Down"], ["Plants"], None, None),
            (["Up"], ["Animals", "collapsed"], items(1), None),
            (["Up"], ["Living", "expanded"], items(2), None),
            (["Left"], ["collapsed"], None, lambda: program.wait_for("Living to close",
                                                                     lambda: program.tree_rows() == ["Living"])),
        ]
        marks = []
        for key_names, wanted, count, then in steps:
            marks.append(self.speech.mark())
            self.after(key_names, *wanted, *([count] if count else []))
            if then:
                then()
        marks.append(self.speech.mark())
        for (start, end), (key_names, _, count, _) in zip(zip(marks, marks[1:]), steps):
            said = self.speech.since(start)[:end - start]
            if count:
                self.assertEqual(times_heard(count, said), 1, f"after {key_names}, the number of children is said "
                                 f"once; Orca said {said}")
        self.after(["shift+Tab"], control("result of search", "list"))
        self.after(["Tab"], "Living", "collapsed", items(2))


class LabelEditor(ScreenReaderCase):
    def test_label_editor_is_a_text_field_and_the_rename_is_read(self):
        program = self.start()
        self.after(["Tab", "space"], ALERT, "4")
        self.close_box("Escape", control("[load bd]", BUTTON))
        self.after(["shift+Tab"], "Living", TREE_NODE)
        self.after(["F2"], re.compile(r"\btext\b", re.IGNORECASE), "Living")
        self.after(["Escape"], "Living", "collapsed")
        self.after(["F2"], re.compile(r"\btext\b", re.IGNORECASE), "Living")
        # The caret is read where it moves: the first character.
        self.after(["Home"], "L")
        keys("shift+End")
        type_text("Life")
        self.after(["Return"], "Life", "collapsed")
        program.wait_for("the renamed node", lambda: program.tree_rows() == ["Life"])


if __name__ == "__main__":
    sys.exit(test_kbexplain.main(sys.modules[__name__]))

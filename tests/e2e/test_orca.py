"""The real program under Orca, worked with the keyboard alone: what the screen reader says.

Run inside the session that run_e2e.sh sets up, with Orca started (E2E_ORCA_LOG names its debug file):
    /usr/bin/python3 test_orca.py --exe PATH [--results FILE] [-k PATTERN]
"""

import os
import re
import sys

import test_kbexplain
from orcaspeech import Speech, focus_main_window, keys, type_text
from test_kbexplain import ProgramCase

SEPARATOR = "-" * 24
OUTLINE = b"Living\n\tAnimals\n\t\tDog\n\tPlants\n"
INI = ("[associations]\nitem0=Living\nitem2=Dog\n"
       "[parameters]\nitem0=kingdom\nitem2=sound\n"
       "[values]\nitem0=alive\nitem2=barks\n")
# Qt 6.4 gives Orca text attribute runs of no length, and Orca then drops the last character of a line.
SELECTED_TEXT = re.compile(r"barks? selected\.")
TRAIL_DOG = ["Living", ">> kingdom : alive", SEPARATOR, "Animals", ">> ", SEPARATOR, "Dog", ">> sound : barks",
             SEPARATOR]


class ScreenReaderCase(ProgramCase):
    """A program started with Orca listening and its window focused; self.said waits for utterances."""

    def setUp(self):
        super().setUp()
        self.speech = Speech(os.environ["E2E_ORCA_LOG"])

    def start(self, outline=OUTLINE, ini=INI):
        mark = self.speech.mark()
        self.program = self.launch(outline=outline, ini=ini)
        focus_main_window(self.program)
        self.said(mark, "Form1.", "knowledge base tree.")
        return self.program

    def said(self, mark, *expected):
        return self.speech.wait_for(mark, *expected, program=self.program)

    def after(self, key_names, *expected):
        """Presses the keys, then waits until Orca has said expected."""
        mark = self.speech.mark()
        keys(*key_names)
        return self.said(mark, *expected)

    def close_box(self, key="Escape", *expected):
        """Closes the open box with a key; the main window takes the focus back and Orca names the control."""
        keys(key)
        self.program.wait_no_box()
        mark = self.speech.mark()
        focus_main_window(self.program)
        return self.said(mark, "Form1.", *expected)

    def keep_evidence(self):
        super().keep_evidence()
        folder = os.environ.get("E2E_ARTIFACTS")
        if folder:
            stem = os.path.join(folder, self.id().rsplit(".", 2)[-2] + "." + self._testMethodName)
            with open(stem + ".speech.txt", "w") as f:
                f.write("\n".join(self.speech.since(0)) + "\n")


class TabRound(ScreenReaderCase):
    def test_tab_names_every_control_with_its_role_and_shift_tab_goes_back(self):
        self.start()
        self.after(["Tab"], "[load bd] push button.")
        self.after(["Tab"], "search text text.")
        self.after(["Tab"], "[search] push button.")
        self.after(["Tab"], "result of search.", "list.")
        self.after(["Tab"], "knowledge base tree.")
        self.after(["shift+Tab"], "result of search.", "list.")
        self.after(["shift+Tab"], "[search] push button.")
        self.after(["shift+Tab"], "search text text.")
        self.after(["shift+Tab"], "[load bd] push button.")

    def test_search_box_is_read_with_its_text_on_every_way_in(self):
        program = self.start()
        self.after(["Tab", "Tab"], "search text text.")
        type_text("barks")
        program.wait_for("the typed text", lambda: program.search_text() == "barks")
        # Shift+Tab and Tab select the whole text, which is read after the name and role.
        self.after(["Tab"], "[search] push button.")
        self.after(["shift+Tab"], "search text text.", SELECTED_TEXT)
        self.after(["shift+Tab"], "[load bd] push button.")
        self.after(["Tab"], "search text text.", SELECTED_TEXT)


class Boxes(ScreenReaderCase):
    def test_count_and_path_boxes_are_read_with_their_texts(self):
        self.start()
        self.after(["Tab"], "[load bd] push button.")
        self.after(["space"], "alert kbexplain.", "4.", "OK push button.")
        self.close_box("Escape", "[load bd] push button.")
        self.after(["Tab"], "search text text.")
        type_text("barks")
        self.program.wait_for("the typed text", lambda: self.program.search_text() == "barks")
        self.after(["Tab"], "[search] push button.")
        self.after(["Return"], "alert kbexplain.", "Living -> Animals -> Dog    ", "OK push button.")
        self.close_box("Return", "[search] push button.")

    def test_error_box_is_read_with_its_message(self):
        program = self.start(outline=None)
        self.after(["Tab"], "[load bd] push button.")
        self.after(["space"], "alert kbexplain.",
                   f'Cannot open file "{program.outline_path}". No such file or directory.', "OK push button.")
        self.close_box("space", "[load bd] push button.")


class Views(ScreenReaderCase):
    def loaded_and_searched(self):
        """Loads and searches for the dog with the keyboard; the text goes in over AT-SPI, so that these cases
        hear the views alone."""
        program = self.start()
        self.after(["Tab", "space"], "4.")
        self.close_box("Escape", "[load bd] push button.")
        program.type_search("barks")
        self.after(["Tab", "Tab"], "[search] push button.")
        self.after(["space"], "Living -> Animals -> Dog    ")
        self.close_box("Escape", "[search] push button.")
        self.assertEqual(program.list_lines(), TRAIL_DOG)
        return program

    def test_result_list_reads_its_current_line_on_entry_and_each_line_on_down(self):
        self.loaded_and_searched()
        self.after(["Tab"], "result of search.", f"List with {len(TRAIL_DOG)} items.", f"{TRAIL_DOG[0]}.")
        for line in TRAIL_DOG[1:]:
            # Orca ends a line that ends in a letter or digit with a period.
            spoken = line + "." if line[-1].isalnum() else line
            self.after(["Down"], spoken)

    def test_tree_reads_the_node_with_its_state(self):
        self.loaded_and_searched()
        self.after(["Tab", "Tab"], "knowledge base tree", "Living collapsed.")
        self.after(["Right", "Down"], "Animals collapsed.")
        self.after(["Up"], "Living expanded.")
        self.after(["Down", "Down"], "Plants.")


if __name__ == "__main__":
    sys.exit(test_kbexplain.main(sys.modules[__name__]))

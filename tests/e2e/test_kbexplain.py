"""End-to-end tests of kbexplain: the real program under X, driven only through AT-SPI.

Run inside the session that run_e2e.sh sets up:
    /usr/bin/python3 test_kbexplain.py --exe PATH [--results FILE] [-k PATTERN]
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import pyatspi
from kbdriver import (KEY_DOWN, KEY_ESCAPE, KEY_LEFT, KEY_RETURN, KEY_RIGHT, KEY_SPACE, KEY_TAB, Kbexplain, click,
                      dump, extents, key, role, role_name, states, type_keys)

EXE = None
# Hard limit for one case, so that a hang in the program or the bus fails the case, not the run.
CASE_LIMIT = int(os.environ.get("E2E_CASE_LIMIT", "180"))

SEPARATOR = "-" * 24
OUTLINE = b"A\n\tB\n\t\tC\nD\n"
INI = ("[associations]\nitem0=A\nitem1=C\n"
       "[parameters]\nitem0=pA\nitem1=pC\n"
       "[values]\nitem0=vA\nitem1=vC\n")
TRAIL_A = ["A", ">> pA : vA", SEPARATOR]
TRAIL_B = TRAIL_A + ["B", ">> ", SEPARATOR]
TRAIL_C = TRAIL_B + ["C", ">> pC : vC", SEPARATOR]


class CaseTimeout(AssertionError):
    pass


def _on_alarm(signum, frame):
    raise CaseTimeout(f"the case ran longer than {CASE_LIMIT} s")


class ProgramCase(unittest.TestCase):
    """Each case runs its own copies of the program in a fresh folder and kills what is left."""

    maxDiff = None

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="case.", dir=os.environ.get("E2E_CASE_DIR"))
        self.programs = []
        signal.signal(signal.SIGALRM, _on_alarm)
        signal.alarm(CASE_LIMIT)
        self.problems_before = self._problems()

    def _problems(self):
        # The result takes a failure as soon as the case body raises, before tearDown.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return len(result.failures) + len(result.errors) if result is not None else 0

    def tearDown(self):
        signal.alarm(0)
        if self._problems() != self.problems_before:
            self.keep_evidence()
        for program in self.programs:
            program.kill()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def keep_evidence(self):
        """On failure, and when E2E_ARTIFACTS names a folder: a screenshot, the accessible
        tree and the program's output, for finding out what the program showed."""
        folder = os.environ.get("E2E_ARTIFACTS")
        if not folder:
            return
        os.makedirs(folder, exist_ok=True)
        stem = os.path.join(folder, self.id().rsplit(".", 2)[-2] + "." + self._testMethodName)
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", stem + ".png"], timeout=60,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(stem + ".txt", "w") as f:
            for program in self.programs:
                f.write(f"== {program.exe} in {program.cwd}\n")
                try:
                    if program.app is not None and program.proc.poll() is None:
                        f.write(dump(program.app) + "\n")
                except Exception as error:
                    f.write(f"(no accessible tree: {error})\n")
                f.write("-- output:\n" + program.output() + "\n")

    def launch(self, program_name="kbexplain", outline=OUTLINE, ini=INI):
        root = os.path.join(self.tmp, str(len(self.programs)))
        program = Kbexplain(EXE, root, program_name=program_name, outline=outline, ini=ini)
        self.programs.append(program)
        return program.start()

    def assertBox(self, box, caption, text, icon=False):
        # The error icon is read by its name.
        icons = ["Error"] if icon else []
        self.assertEqual((box.caption, box.text, box.buttons, box.icons), (caption, text, ["OK"], icons),
                         f"unexpected box {box!r}")

    def assertMessage(self, box, text, caption="kbexplain"):
        self.assertBox(box, caption, text, icon=False)

    def assertError(self, box, text, caption="kbexplain"):
        self.assertBox(box, caption, text, icon=True)

    def loaded(self):
        """A started program whose load command has completed on the standard knowledge base."""
        program = self.launch()
        box = program.load()
        self.assertMessage(box, "4")
        box.press_ok()
        return program


class StartAndEnd(ProgramCase):
    def test_window_exposes_every_control_with_role_name_and_text(self):
        program = self.launch()
        self.assertEqual(program.window.name, "Form1")

        load = program.load_button()
        self.assertEqual((role(load), load.name), (pyatspi.ROLE_PUSH_BUTTON, "[load bd]"))
        search = program.search_button()
        self.assertEqual((role(search), search.name), (pyatspi.ROLE_PUSH_BUTTON, "[search]"))
        for button in (load, search):
            self.assertIn("Press", [button.queryAction().getName(i) for i in range(button.queryAction().nActions)])

        self.assertEqual(program.search_group().name, "[search]")
        self.assertEqual(program.result_group().name, "[result of search]")

        edit = program.search_edit()
        self.assertEqual(role(edit), pyatspi.ROLE_TEXT)
        self.assertIn("editable", states(edit))
        self.assertEqual(program.search_text(), "")

        for control in (program.tree(), program.search_edit(), program.result_list()):
            self.assertTrue(control.name, f"{role_name(control)} has no accessible name")

        # Nothing is read at start: the tree and the result list are empty, no box is open.
        self.assertEqual(program.tree_rows(), [])
        self.assertEqual(program.list_lines(), [])
        self.assertEqual(program.boxes(), [])

    def test_search_box_takes_and_reports_typed_text(self):
        program = self.launch()
        for text in ("vC", "two words  ", ""):
            program.type_search(text)
            self.assertEqual(program.search_text(), text)

    def test_closing_the_window_at_once_exits_with_status_0(self):
        program = self.launch()
        self.assertEqual(program.close(), 0)

    def test_closing_the_window_after_load_and_search_exits_with_status_0(self):
        program = self.loaded()
        box = program.search("vC")
        box.press_ok()
        self.assertEqual(program.close(), 0)


class Layout(ProgramCase):
    # Designed places in the window's client area, at 96 pixels per inch and a 13-pixel line.
    DESIGN = {
        "tree": (0, 0, 400, 500),
        "load_button": (408, 8, 185, 25),
        "search_group": (408, 40, 185, 81),
        "search_edit": (416, 60, 169, 21),
        "search_button": (416, 88, 169, 25),
        "result_group": (408, 128, 185, 369),
        "result_list": (416, 144, 169, 345),
    }

    def test_window_opens_at_its_place_with_the_controls_laid_out_in_proportion(self):
        program = self.launch()
        x, y, width, height = extents(program.window)
        self.assertEqual((x, y), (192, 119), "outer top-left corner of the window")
        # The layout may be scaled to the font's line height, by one factor for everything.
        scale = width / 600
        self.assertGreaterEqual(scale, 1 - 1e-9, f"client area {width}x{height}")
        self.assertAlmostEqual(height, 500 * scale, delta=1.5, msg=f"client area {width}x{height}")
        for name, design in self.DESIGN.items():
            cx, cy, cw, ch = extents(getattr(program, name)())
            placed = (cx - x, cy - y, cw, ch)
            for got, want in zip(placed, design):
                self.assertAlmostEqual(got, want * scale, delta=2,
                                       msg=f"{name} at {placed}, designed {design} scaled by {scale:.3f}")
        self.assertNotIn("resizable", states(program.window))

    def test_message_box_is_centred_on_the_screen(self):
        screen_width, screen_height = (int(v) for v in os.environ.get("E2E_SCREEN", "1280x1024").split("x"))
        program = self.launch()
        for command in (program.load, lambda: program.search("vC")):
            box = command()
            x, y, width, height = extents(box.acc)
            self.assertAlmostEqual(x + width / 2, screen_width / 2, delta=2, msg=f"box at {x},{y} {width}x{height}")
            self.assertAlmostEqual(y + height / 2, screen_height / 2, delta=2, msg=f"box at {x},{y} {width}x{height}")
            box.press_ok()


class LoadCommand(ProgramCase):
    def test_outline_from_working_folder_attributes_beside_the_program(self):
        program = self.launch()
        # Decoys: a bd.ini in the working folder, which must not be read.
        program.write_ini("[associations]\nitem0=D\n[parameters]\nitem0=wrong\n[values]\nitem0=vC\n",
                          folder=program.cwd)
        box = program.load()
        self.assertMessage(box, "4")
        box.press_ok()
        box = program.search("vC")
        self.assertEqual(program.list_lines(), TRAIL_C)
        self.assertMessage(box, "A -> B -> C    ")
        box.press_ok()


class SearchCommand(ProgramCase):
    def test_ampersand_in_a_path_is_a_mnemonic_mark(self):
        outline = b"R&D\n\tX&&Y\n"
        ini = "[associations]\nitem0=R&D\n[parameters]\nitem0=p\n[values]\nitem0=v\n"
        program = self.launch(outline=outline, ini=ini)
        box = program.load()
        self.assertMessage(box, "2")
        box.press_ok()
        box = program.search("X&&Y")
        # The list shows the texts as they are; the box reads one "&" as a mark, "&&" as "&".
        self.assertEqual(program.list_lines(), ["R&D", ">> p : v", SEPARATOR, "X&&Y", ">> ", SEPARATOR])
        self.assertMessage(box, "RD -> X&Y    ")
        box.press_ok()


class Modality(ProgramCase):
    def test_buttons_of_the_window_take_no_press_while_a_box_is_open(self):
        program = self.launch()
        count = program.load()
        # An assistive technology's Press reaches the button past the box; the window must
        # take it no more than a click. The count box is open before the table is filled.
        program.type_search("vC")
        program.press_search()
        program.press_load()
        self.assertMessage(count, "4")
        count.press_ok()
        self.assertEqual(program.list_lines(), [])
        box = program.search("vC")
        self.assertEqual(program.list_lines(), TRAIL_C)
        self.assertMessage(box, "A -> B -> C    ")
        box.press_ok()
        self.assertEqual(program.close(), 0)


class Keyboard(ProgramCase):
    def test_tab_order_and_keys_that_run_commands_and_close_boxes(self):
        program = self.launch()
        # The tree has the focus at start, so one Tab reaches the load button.
        key(KEY_TAB)
        key(KEY_SPACE)
        box = program.wait_box()
        self.assertMessage(box, "4")
        key(KEY_ESCAPE)
        program.wait_no_box()
        # The focus went back to the load button: the next Tab reaches the search box.
        key(KEY_TAB)
        type_keys("vC")
        program.wait_for("the typed text", lambda: program.search_text() == "vC")
        key(KEY_TAB)
        key(KEY_RETURN)
        box = program.wait_box()
        self.assertEqual(program.list_lines(), TRAIL_C)
        self.assertMessage(box, "A -> B -> C    ")
        key(KEY_SPACE)
        program.wait_no_box()
        # Search button, result list, tree, and round to the load button again.
        for _ in range(3):
            key(KEY_TAB)
        key(KEY_RETURN)
        box = program.wait_box()
        self.assertMessage(box, "4")
        key(KEY_RETURN)
        program.wait_no_box()
        self.assertEqual(program.close(), 0)


class LabelEditing(ProgramCase):
    OUTLINE = b"Alpha node\n\tBeta node\nDelta node\n"
    INI = ("[associations]\nitem0=Alpha node\nitem2=Delta node\n"
           "[parameters]\nitem0=pA\nitem2=pD\n"
           "[values]\nitem0=vA\nitem2=vD\n")

    def launch_loaded(self):
        program = self.launch(outline=self.OUTLINE, ini=self.INI)
        box = program.load()
        self.assertMessage(box, "3")
        box.press_ok()
        self.assertEqual(program.tree_rows(), ["Alpha node", "Delta node"])
        return program

    def test_confirmed_edit_renames_the_node_for_later_searches(self):
        program = self.launch_loaded()
        program.open_label_editor("Delta node")
        type_keys("Zed")
        key(KEY_RETURN)
        program.wait_for("the renamed node", lambda: program.tree_rows() == ["Alpha node", "Zed"])

        box = program.search("Zed")
        # The attribute table still names the old text, so the new one has no description.
        self.assertEqual(program.list_lines(), ["Zed", ">> ", SEPARATOR])
        self.assertMessage(box, "Zed    ")
        box.press_ok()
        box = program.search("Delta node")
        self.assertMessage(box, "no_name")
        self.assertEqual(program.list_lines(), [])
        box.press_ok()

    def test_tab_in_the_editor_confirms_it_and_moves_on_to_the_load_button(self):
        program = self.launch_loaded()
        program.open_label_editor("Alpha node")
        type_keys("Zed")
        key(KEY_TAB)

        def load_button_focused():
            button = program.load_button()
            button.clear_cache()
            return "focused" in states(button)
        program.wait_for("the load button to take the focus", load_button_focused)
        # Typed after Tab: no editor on the next node takes it.
        type_keys("q")
        program.wait_for("the renamed node", lambda: program.tree_rows() == ["Zed", "Delta node"])
        self.assertFalse(program.tree_focused())
        self.assertEqual(program.boxes(), [])
        box = program.search("Zed")
        self.assertMessage(box, "Zed    ")
        box.press_ok()
        self.assertEqual(program.tree_rows(), ["Zed", "Delta node"])


def child_nodes(cell):
    """The texts of the rows that a tree row lists as its children in its node-parent-of relation, in which Orca
    counts them, or None without that relation. Each must be a row of the tree: Orca 43 counts only those."""
    for relation in cell.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_NODE_PARENT_OF:
            targets = [relation.getTarget(i) for i in range(relation.getNTargets())]
            return [t.name if t.getIndexInParent() >= 0 else None for t in targets]
    return None


class TreeNodes(ProgramCase):
    def test_an_opened_node_lists_its_children_and_a_closed_one_none(self):
        program = self.launch(outline=b"Living\n\tAnimals\n\t\tDog\n\tPlants\nStones\n")
        box = program.load()
        self.assertMessage(box, "5")
        box.press_ok()
        self.assertIsNone(child_nodes(program.tree_cell("Living")))
        click(program.tree_cell("Living"))
        program.wait_for("Living to be selected", lambda: "selected" in states(program.tree_cell("Living")))
        rows = lambda *texts: lambda: program.tree_rows() == list(texts)
        key(KEY_RIGHT)
        program.wait_for("Living to open", rows("Living", "Animals", "Plants", "Stones"))
        self.assertEqual(child_nodes(program.tree_cell("Living")), ["Animals", "Plants"])
        self.assertIsNone(child_nodes(program.tree_cell("Animals")))
        # An opened child's rows come between its parent's children.
        key(KEY_DOWN)
        key(KEY_RIGHT)
        program.wait_for("Animals to open", rows("Living", "Animals", "Dog", "Plants", "Stones"))
        self.assertEqual(child_nodes(program.tree_cell("Living")), ["Animals", "Plants"])
        self.assertEqual(child_nodes(program.tree_cell("Animals")), ["Dog"])
        for leaf in ("Dog", "Plants", "Stones"):
            self.assertIsNone(child_nodes(program.tree_cell(leaf)), leaf)
        key(KEY_LEFT)
        program.wait_for("Animals to close", rows("Living", "Animals", "Plants", "Stones"))
        self.assertIsNone(child_nodes(program.tree_cell("Animals")))
        self.assertEqual(child_nodes(program.tree_cell("Living")), ["Animals", "Plants"])


class ApplicationTitle(ProgramCase):
    def test_renamed_program_captions_every_box_with_its_title(self):
        program = self.launch(program_name="KBase.Tool", outline=None)
        box = program.load()
        self.assertError(box, f'Cannot open file "{program.outline_path}". No such file or directory.',
                         caption="Kbase")
        box.press_ok()
        program.write_outline(OUTLINE)
        box = program.load()
        self.assertMessage(box, "4", caption="Kbase")
        box.press_ok()
        # bd.ini is read beside the renamed program.
        box = program.search("vC")
        self.assertEqual(program.list_lines(), TRAIL_C)
        self.assertMessage(box, "A -> B -> C    ", caption="Kbase")
        box.press_ok()
        box = program.search("nothing")
        self.assertMessage(box, "no_name", caption="Kbase")
        box.press_ok()
        self.assertEqual(program.window.name, "Form1")
        self.assertEqual(program.close(), 0)


import x11close  # noqa: E402
from kbdriver import descendants  # noqa: E402


class BoxCaptionsAndTexts(ProgramCase):
    """What the title bar and assistive technology show for a box: its caption and its plain text."""

    def title_bars(self, program):
        return sorted(title for _, title in x11close.top_level_windows(program.proc.pid))

    def assertPlainEverywhere(self, box):
        for acc in [box.acc] + list(descendants(box.acc)):
            for read in (acc.name, acc.description):
                self.assertFalse("<" in read or "&amp;" in read or "style=" in read,
                                 f"{role_name(acc)} reads {read!r}")

    def test_program_file_starting_with_a_period_gives_boxes_an_empty_caption(self):
        outline = b"R&D\n\tX\n"
        ini = "[associations]\nitem0=R&D\n[parameters]\nitem0=p\n[values]\nitem0=v\n"
        program = self.launch(program_name=".kb", outline=outline, ini=ini)
        box = program.load()
        self.assertMessage(box, "2", caption="")
        self.assertEqual(self.title_bars(program), ["", "Form1"])
        box.press_ok()
        box = program.search("X")
        self.assertMessage(box, "RD -> X    ", caption="")
        self.assertPlainEverywhere(box)
        box.press_ok()
        self.assertEqual(program.close(), 0)

    def test_brackets_around_a_star_in_the_program_file_name_stay_in_the_caption(self):
        program = self.launch(program_name="kb[*]x")
        box = program.load()
        self.assertMessage(box, "4", caption="kb[*]x")
        self.assertEqual(self.title_bars(program), ["Form1", "kb[*]x"])
        self.assertPlainEverywhere(box)
        box.press_ok()
        self.assertEqual(program.close(), 0)


def main(module=None):
    """Runs the cases of module (this one by default) on the program that --exe names."""
    global EXE
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--results", help="file that receives 'passed failed'")
    parser.add_argument("-k", dest="pattern", action="append", help="run only cases whose name holds this")
    args = parser.parse_args()
    EXE = os.path.abspath(args.exe)
    if not os.access(EXE, os.X_OK):
        sys.exit(f"not an executable: {EXE}")

    loader = unittest.TestLoader()
    if args.pattern:
        loader.testNamePatterns = [f"*{p}*" for p in args.pattern]
    suite = loader.loadTestsFromModule(module or sys.modules[__name__])
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2)
    result = runner.run(suite)
    failing = result.failures + result.errors
    failed = len(failing) + len(result.unexpectedSuccesses)
    passed = result.testsRun - failed - len(result.skipped)
    if args.results:
        with open(args.results, "w") as f:
            f.write(f"{passed} {failed} {len(result.skipped)}\n")
    else:
        print(f"{passed} passed, {failed} failed")
    # A pattern may match no case of one module; a run of every case must run some.
    return 0 if failed == 0 and (result.testsRun > 0 or args.pattern) else 1


if __name__ == "__main__":
    sys.exit(main())

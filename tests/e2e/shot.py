"""Starts kbexplain on a knowledge-base folder, optionally loads and searches, and saves a
screenshot of the X display. Run inside the session that screenshot.sh sets up."""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from kbdriver import Kbexplain
import x11close


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--folder", required=True, help="working folder; its bd.ini goes beside the program")
    parser.add_argument("--load", action="store_true", help="press the load button")
    parser.add_argument("--search", help="then search for this text")
    parser.add_argument("--keep-box", action="store_true", help="take the picture with the last box still open")
    parser.add_argument("--window", action="store_true", help="only the main window, not the whole screen")
    args = parser.parse_args()

    root = tempfile.mkdtemp(prefix="shot.", dir=os.environ.get("E2E_CASE_DIR"))
    program = Kbexplain(os.path.abspath(args.exe), root, cwd=args.folder)
    ini = os.path.join(args.folder, "bd.ini")
    if os.path.exists(ini):
        shutil.copy(ini, program.bin_dir)
    try:
        program.start()
        box = None
        steps = []
        if args.load:
            steps.append(program.load)
        if args.search is not None:
            steps.append(lambda: program.search(args.search))
        for i, step in enumerate(steps):
            box = step()
            print(f"box: {box.caption!r}: {box.text!r}")
            if i + 1 < len(steps) or not args.keep_box:
                box.press_ok()
        target = "root"
        if args.window:
            windows = [w for w, title in x11close.top_level_windows(program.proc.pid) if title == "Form1"]
            target = hex(windows[0]) if windows else "root"
        subprocess.run(["import", "-window", target, args.out], check=True, timeout=60)
        print(f"saved {args.out}")
        if box is not None and args.keep_box:
            box.press_ok()
        status = program.close()
        if status != 0:
            print(f"the program exited with status {status}", file=sys.stderr)
            return 1
        return 0
    finally:
        program.kill()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())

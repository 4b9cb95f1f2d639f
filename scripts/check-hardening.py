#!/usr/bin/python3
"""Checks that a built kbexplain carries the hardening of a Debian package: hardening-check on the program, and the
flags and notes of the objects it was linked from, in its CMake build folder.

Usage: scripts/check-hardening.py PROGRAM BUILD_DIR

hardening-check reads the program alone, and two of its findings cannot be "yes" for this program on Debian:
- "Fortify Source functions" is "yes" only when the program calls a fortified (__*_chk) function. The compiler
  calls one only where a write's length is known at run time and its buffer's size when compiling; this program's
  writes are either proven within bounds when compiling or go into buffers sized at run time. It is accepted when
  every unit of the program was compiled with optimisation and _FORTIFY_SOURCE 2 or more.
- "Control flow integrity" looks for the IBT and SHSTK property, which the linker gives a program only when every
  object linked in carries it, and Debian's C library start files (Scrt1.o, crti.o, crtn.o) carry none. It is
  accepted when each of the program's own objects carries the property and the start file lacks it.
"Stack clash protection" is "unknown" where no function's frame is larger than a page; it is accepted when every
unit was compiled with -fstack-clash-protection.
"""

import json
import os
import platform
import re
import shlex
import subprocess
import sys

# The program's own targets: the executable and the layers linked into it.
TARGETS = ("kbexplain", "kbexplain_ui", "kbexplain_widgets", "kbexplain_platform", "kbexplain_knowledge",
           "kbexplain_search")
MUST_BE_YES = ("Position Independent Executable", "Stack protected", "Read-only relocations", "Immediate binding")
X86 = platform.machine() in ("x86_64", "i686", "i386")


def units(build):
    """(object path, compiler arguments) of each unit of the program's targets."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        commands = json.load(f)
    found = []
    for entry in commands:
        args = entry.get("arguments") or shlex.split(entry["command"])
        output = args[args.index("-o") + 1]
        if any(f"/CMakeFiles/{target}.dir/" in "/" + output for target in TARGETS):
            found.append((os.path.join(entry["directory"], output), args))
    return found


def last(args, pattern):
    matches = [a for a in args if re.fullmatch(pattern, a)]
    return matches[-1] if matches else None


def unit_problems(args):
    problems = []
    for flag in ("-fstack-protector-strong", "-fstack-clash-protection") + (("-fcf-protection",) if X86 else ()):
        if last(args, re.escape(flag) + r"(=full)?") is None:
            problems.append(f"no {flag}")
    fortify = last(args, r"-[DU]_FORTIFY_SOURCE(=\d+)?")
    if fortify is None or not fortify.startswith("-D") or int(fortify.partition("=")[2] or 0) < 2:
        problems.append(f"_FORTIFY_SOURCE is {fortify or 'not set'}")
    optimisation = last(args, r"-O.*")
    if optimisation in (None, "-O0", "-Og"):
        problems.append(f"optimisation {optimisation or 'none'}, under which nothing is fortified")
    return problems


def has_cet_property(path):
    notes = subprocess.run(["readelf", "-n", path], capture_output=True, text=True, check=True).stdout
    return re.search(r"^\s+Properties: x86 feature: IBT, SHSTK", notes, re.MULTILINE) is not None


def main():
    program, build = sys.argv[1], sys.argv[2]
    report = subprocess.run(["hardening-check", program], capture_output=True, text=True)
    print(report.stdout.rstrip())
    found = dict(re.findall(r"^ ([^:\n]+): (.*)$", report.stdout, re.MULTILINE))
    failures = [f"{name}: {found.get(name, 'not reported')}" for name in MUST_BE_YES
                if not found.get(name, "").startswith("yes")]

    compiled = units(build)
    if not compiled:
        failures.append(f"no unit of {', '.join(TARGETS)} in {build}/compile_commands.json")
    for path, args in compiled:
        for problem in unit_problems(args):
            failures.append(f"{os.path.relpath(path, build)}: {problem}")
    print(f"check-hardening: {len(compiled)} units of the program compiled with -O2 or more, -D_FORTIFY_SOURCE=2 or "
          "more, -fstack-protector-strong, -fstack-clash-protection" + (", -fcf-protection" if X86 else "") +
          (" (but see below)" if failures else ""))

    fortify = found.get("Fortify Source functions", "")
    if not fortify.startswith("yes"):
        if fortify.startswith("no, only unprotected functions found"):
            print("check-hardening: fortify: no fortified call (each write's bound is proven when compiling, or its "
                  "buffer's size is unknown then); accepted, every unit being compiled with _FORTIFY_SOURCE")
        else:
            failures.append(f"Fortify Source functions: {fortify or 'not reported'}")
    clash = found.get("Stack clash protection", "")
    if not clash.startswith("yes"):
        if clash.startswith("unknown"):
            print("check-hardening: stack clash: no frame is larger than a page; accepted, every unit being "
                  "compiled with -fstack-clash-protection")
        else:
            failures.append(f"Stack clash protection: {clash or 'not reported'}")
    cfi = found.get("Control flow integrity", "")
    if X86 and not cfi.startswith("yes"):
        start = subprocess.run(["cc", "-print-file-name=Scrt1.o"], capture_output=True, text=True).stdout.strip()
        unmarked = [os.path.relpath(path, build) for path, _ in compiled if not has_cet_property(path)]
        if unmarked:
            failures.append(f"{len(unmarked)} objects without the IBT and SHSTK property, such as {unmarked[0]}")
        elif os.path.isabs(start) and has_cet_property(start):
            failures.append(f"Control flow integrity: {cfi}, although {start} carries the property")
        else:
            print(f"check-hardening: control flow: every object of the program carries IBT and SHSTK, {start} "
                  "does not, so the program cannot; accepted")
    if failures:
        for failure in failures:
            print(f"check-hardening: FAIL: {program}: {failure}", file=sys.stderr)
        return 1
    print(f"check-hardening: ok: {program}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

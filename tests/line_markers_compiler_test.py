#!/usr/bin/env python3
"""--line-markers read by real C compilers: each tree below holds one planted error (an
undeclared name) on a known line of one of its files, and every compiler given must report
that error at that file and line when it compiles the marked output, whatever stands
between: text of --define over several lines, a line that such text begins, an included
file without a final line end, a macro's text from another line, names that a C string
must escape.

Usage: line_markers_compiler_test.py --splyx "COMMAND" COMPILER...

A compiler that is not installed is named and left out; with none at all the test is
skipped (status 77).
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

# The planted error: a name that nothing declares.
PLANTED = "int planted = nope;"

# (what, files, arguments before --line-markers, the file and line of the planted error).
# Every other line is valid C.
CASES = [
    ("the planted error on the first output line",
     {"m.c": f"{PLANTED}\n"}, ["m.c"], ("m.c", 1)),
    ("after a --define text of two lines in the middle of a line",
     {"m.c": f"int a;\nint b = %M,X%;\nint c;\n{PLANTED}\n"},
     ["--define", "X=1\n+ 2", "m.c"], ("m.c", 4)),
    ("after a --define text that begins the first line",
     {"m.c": f"%M,X%{PLANTED}\n"}, ["--define", "X=int z;\n", "m.c"], ("m.c", 1)),
    ("after lines that a --define text begins",
     {"m.c": f"int a;\n%M,X%int b;\n{PLANTED}\n"},
     ["--define", "X=int y;\nint z;\n", "m.c"], ("m.c", 3)),
    ("after an included file without a final line end",
     {"m.c": f"int a;\n%include p.h% = 1;\n{PLANTED}\n", "p.h": "int p;\nint q"},
     ["m.c"], ("m.c", 3)),
    ("in an included file without a final line end",
     {"m.c": "int a;\n%include p.h%;\nint c;\n", "p.h": "int p;\nint planted = nope"},
     ["m.c"], ("p.h", 2)),
    ("in a macro's text that begins a line: on its definition's line",
     {"m.c": "%DM,T:int planted = nope;:%int a;\nint b;\n%M,T%\nint c;\n"},
     ["m.c"], ("m.c", 1)),
    ("after a line that a macro's text begins",
     {"m.c": f"%DM,T:int t;:%int a;\nint b;\n%M,T% int c;\n{PLANTED}\n"},
     ["m.c"], ("m.c", 4)),
    ("in a file whose name holds a quote, a backslash and a line feed",
     {"m.c": "int a;\n", 'q"x\\y\nz.c': f"int b;\n{PLANTED}\n"},
     ["m.c", 'q"x\\y\nz.c'], ('q"x\\y\nz.c', 2)),
    ("after such a file",
     {"a.c": "int a;\n", 'q"x\\y\nz.c': "int b;\n", "m.c": f"int c;\n{PLANTED}\n"},
     ["a.c", 'q"x\\y\nz.c', "m.c"], ("m.c", 2)),
]


def compile_case(command, compiler, case, scratch):
    """What is wrong with how `compiler` places the planted error of `case`; None when it is
    placed right."""
    what, files, arguments, (planted_file, planted_line) = case
    tree = tempfile.mkdtemp(prefix="tree_", dir=scratch)
    for name, text in files.items():
        with open(os.path.join(tree, name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
    run = subprocess.run(command + arguments + ["--line-markers", "--output", "out.c"],
                         cwd=tree, capture_output=True, timeout=60)
    if run.returncode != 0:
        return f"splyx failed: {run.stderr!r}"
    env = dict(os.environ, LC_ALL="C")
    compiled = subprocess.run([compiler, "-fsyntax-only", "-x", "c", "out.c"], cwd=tree,
                              env=env, capture_output=True, timeout=60)
    report = compiled.stderr.decode("utf-8", "surrogateescape")
    with open(os.path.join(tree, "out.c"), encoding="utf-8", errors="surrogateescape") as f:
        output = f.read()
    errors = report.count(": error:")
    # The name may hold a line feed: the place is looked for as it stands, not line by line.
    place = re.compile(re.escape(f"{planted_file}:{planted_line}:") + r"\d+: error:")
    if compiled.returncode == 0 or errors != 1 or not place.search(report):
        return (f"{errors} errors, not one at {planted_file}:{planted_line}\n"
                f"--- out.c\n{output}--- {compiler}\n{report}")
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splyx", required=True)
    parser.add_argument("compilers", nargs="+")
    options = parser.parse_args()
    command = shlex.split(options.splyx)
    compilers = []
    for name in options.compilers:
        found = shutil.which(name)
        if found:
            compilers.append(found)
        else:
            print(f"{name} is not installed: left out")
    if not compilers:
        print("skipped: none of the compilers is installed")
        return 77
    failures = 0
    with tempfile.TemporaryDirectory(prefix="splyx_markers_") as scratch:
        for compiler in compilers:
            for case in CASES:
                problem = compile_case(command, compiler, case, scratch)
                shown = f"{os.path.basename(compiler)}: {case[0]}"
                if problem:
                    failures += 1
                    print(f"FAIL {shown}: {problem}")
                else:
                    print(f"ok   {shown}")
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""--diagnostics=json: every line on standard error is one JSON object, with the fields that
the text form shows, and names that are not UTF-8 come back byte for byte.

Usage: diagnostics_json_test.py --splyx "COMMAND" [--windows]
"""

import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile

FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append(f"{what}: got {got!r}, expected {expected!r}")


def run(command, scratch, files, arguments, env=None):
    """Writes `files` (name: bytes) into `scratch`, runs the program there and returns its
    status and the objects of its standard error, one a line."""
    for name, content in files.items():
        path = os.path.join(scratch, os.fsdecode(name))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
    completed = subprocess.run(command + ["--diagnostics=json"] + arguments, cwd=scratch,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, env=env, timeout=120)
    objects = []
    for line in completed.stderr.split(b"\n")[:-1]:
        try:
            objects.append(json.loads(line.rstrip(b"\r")))
        except ValueError as error:
            FAILURES.append(f"{arguments}: not a JSON object a line: {line!r} ({error})")
    if completed.stderr and not completed.stderr.endswith(b"\n"):
        FAILURES.append(f"{arguments}: standard error does not end with a line feed")
    return completed.returncode, objects


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splyx", required=True)
    parser.add_argument("--windows", action="store_true")
    options = parser.parse_args()
    command = shlex.split(options.splyx)
    with tempfile.TemporaryDirectory(prefix="splyx_json_") as scratch:
        # A warning in a macro's text in an included file.
        status, objects = run(command, scratch, {
            "main.txt": b"first\n%include parts/a.txt%\n",
            "parts/a.txt": b"%DM,m:<%M,gone%>:%\n  x %M,m%\n",
        }, ["--warnings", "main.txt"])
        check("warning status", status, 0)
        check("warning objects", objects, [{
            "version": 1, "type": "warning", "file": os.path.join("parts", "a.txt")
            if options.windows else "parts/a.txt",
            "line": 2, "column": 5, "message": "macro gone is not defined",
            "chain": [{"macro": "m"}, {"file": "main.txt", "line": 2}]}])

        # A failure with its reason, the names tried, the macros and the includers.
        status, objects = run(command, scratch, {
            "main.txt": b"%DM,inc:[%include missing.txt%]:%\n\n%include b.txt%\n",
            "b.txt": b"b %M,inc%\n",
            "lib/.keep": b"",
        }, ["--include-dir", "lib", "main.txt"])
        check("failure status", status, 1)
        check("failure object count", len(objects), 1)
        failure = objects[0] if objects else {}
        check("failure type", failure.get("type"), "error")
        check("failure message", failure.get("message"),
              'Unable to open file "missing.txt".  splyx abandoned')
        check("failure place", (failure.get("file"), failure.get("line"), failure.get("column")),
              ("b.txt", 1, 3))
        check("failure reason", failure.get("reason"), "No such file or directory")
        check("failure also tried", len(failure.get("also_tried", [])), 1)
        check("failure chain", failure.get("chain"),
              [{"macro": "inc"}, {"file": "main.txt", "line": 3}])

        # A name that is not UTF-8 comes back as its bytes. Windows reads such a name from a
        # file in its legacy code page, so the bytes are not the name there.
        if not options.windows:
            status, objects = run(command, scratch, {
                "main.txt": b"%include odd\xff\xc3(.txt%\n",
            }, ["main.txt"])
            check("odd name status", status, 1)
            message = objects[0].get("message", "") if objects else ""
            check("odd name recovered", message.encode("utf-8", "surrogateescape"),
                  b'Unable to open file "odd\xff\xc3(.txt".  splyx abandoned')

        # A command line refused before the run.
        status, objects = run(command, scratch, {}, ["--no-such-option"])
        check("refusal status", status, 1)
        check("refusal", [(o.get("type"), o.get("message")) for o in objects],
              [("error", "splyx: unknown option --no-such-option")])
        check("refusal notes", objects[0].get("notes") if objects else None,
              ["Try splyx --help, or put -- before an input whose name begins with --."])

    for failure in FAILURES:
        print("FAIL:", failure)
    print(f"{0 if FAILURES else 1} passed, {1 if FAILURES else 0} failed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

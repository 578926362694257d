#!/usr/bin/env python3
"""Lists of names that cmd writes in a console window, read by the Windows build: a redirected
`dir /b` is written in the console's output code page, which chcp sets, and `cmd /u` writes
UTF-16 without a byte order mark. The list and the run are made by one cmd, in one console:
under wine, script(1) gives it one.

Usage: console_list_test.py --cmd "COMMAND" --program SPLYX.EXE
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

# The code page, the file that `dir` lists, how cmd writes the list. "é" is 0x82 in code page
# 437 and "‚" in 1252; "Ø" is 0x9D in 850, "¥" in 437 (the OEM one under wine) and nothing in
# 1252: only the console's code page reads each as its file.
CASES = [
    ("437", "café.txt", "dir /b c*.txt > list.txt"),
    ("850", "cØde.txt", "dir /b c*.txt > list.txt"),
    ("850", "cØde.txt", "cmd /u /c dir /b c*.txt > list.txt"),
]
TEXT = b"listed\r\n"


def run_in_console(cmd, line, scratch):
    """Runs the cmd `line` with `cmd` in a console; returns its status."""
    command = cmd + ["/c", line]
    if os.name != "nt":
        # Wine gives a program a console only on a terminal.
        command = ["script", "-qfec", shlex.join(command), "/dev/null"]
    result = subprocess.run(command, cwd=scratch, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    return result.returncode


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmd", required=True)
    parser.add_argument("--program", required=True)
    options = parser.parse_args()
    if os.name != "nt" and shutil.which("script") is None:
        print("FAIL: a console needs script(1) to give wine a terminal")
        return 1
    cmd = shlex.split(options.cmd)
    failures = []
    for code_page, name, listing in CASES:
        what = f"{listing} in code page {code_page}"
        with tempfile.TemporaryDirectory(prefix="splyx_console_") as scratch:
            with open(os.path.join(scratch, name), "wb") as f:
                f.write(TEXT)
            # Beside the list, so that cmd finds it by a name that needs no quotes (wine
            # would pass them on escaped).
            shutil.copy(options.program, os.path.join(scratch, "splyx.exe"))
            line = (f"chcp {code_page} >nul & {listing} & "
                    "splyx.exe --files-from list.txt --output out.txt 2>err.txt")
            status = run_in_console(cmd, line, scratch)
            output = read(os.path.join(scratch, "out.txt"))
            errors = read(os.path.join(scratch, "err.txt"))
            if status != 0 or output != TEXT:
                failures.append(f"{what}: status {status}, output {output!r}, errors {errors!r},"
                                f" list {read(os.path.join(scratch, 'list.txt'))!r}")
            else:
                print(f"ok   {what}")
    for failure in failures:
        print(f"FAIL {failure}")
    print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

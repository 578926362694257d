#!/usr/bin/env python3
"""A reader that goes away ends the run quietly with status 1 (the Windows build; on POSIX
the pipe signal ends it, which reader_gone_test.sh checks).

Usage: reader_gone_test.py --splyx "COMMAND"
"""

import argparse
import os
import shlex
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splyx", required=True)
    command = shlex.split(parser.parse_args().splyx)
    with tempfile.TemporaryDirectory(prefix="splyx_reader_gone_") as scratch:
        # Far more than any pipe holds, so that the program is still writing when it closes.
        with open(os.path.join(scratch, "big.txt"), "wb") as f:
            f.write((b"x" * 78 + b"\n") * 250000)
        run = subprocess.Popen(command + ["big.txt"], cwd=scratch, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        run.stdout.read(10)
        run.stdout.close()
        message = run.stderr.read()
        status = run.wait(timeout=120)
    failures = []
    if status != 1:
        failures.append(f"status {status}, expected 1")
    if message:
        failures.append(f"unexpected message: {message!r}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{0 if failures else 1} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs splyx on inputs made to be slow or to take memory, each under a time limit and a limit
on its peak memory: keywords that never close must cost time linear in the line's length, and
a macro redefined again and again must not keep its old texts.

Usage: pathological_test.py [--memory-not-judged] SPLYX

--memory-not-judged leaves the memory out, for a build under AddressSanitizer, whose
quarantine holds on to freed memory and whose shadow adds to every block.

Needs GNU time (/usr/bin/time), which tells the peak memory of the program alone.
"""
import os
import subprocess
import sys
import tempfile
import time

TIME = "/usr/bin/time"
TIME_LIMIT = 5.0  # seconds, for inputs that a linear scan takes in milliseconds
MEMORY_LIMIT_KIB = 16 * 1024


def failed_definitions():
    """640,000 keywords of definitions on one line, then the colons that the first would take:
    each looks on to the colons, and one that remembered nothing would look the whole line
    over again."""
    text = b"%DM," * 640_000 + b"a:b:ccc\n"
    return text, text


def alternating_redefinitions():
    """One macro defined 2,000 times, a short text and a long one in turn: 100 MB of text."""
    long_text = b"v" * 50_000
    pair = b"%DM,a:x:%\n%DM,a:" + long_text + b":%\n"
    return pair * 1000 + b"[%M,a%]\n", b"\n" * 2000 + b"[" + long_text + b"]\n"


def unclosed_names():
    """Invocations whose names never close, each looking as far as a name may go, and ones
    with no name at all."""
    text = (b"%M," + b"n" * 60) * 100_000 + b"%M," * 400_000 + b"\n"
    return text, text


CASES = [failed_definitions, alternating_redefinitions, unclosed_names]


def run_case(splyx, scratch, case, judges_memory):
    """Runs `case`; returns what went wrong, or an empty list and what it cost."""
    text, expected = case()
    path = os.path.join(scratch, case.__name__ + ".txt")
    out_path = path + ".out"
    with open(path, "wb") as f:
        f.write(text)
    del text
    report = path + ".time"
    with open(out_path, "wb") as out, open(path + ".err", "wb") as err:
        start = time.monotonic()
        # GNU time starts the program from a small process of its own: a child of this one
        # would count this one's memory, which it has until it runs the program, as its own.
        try:
            status = subprocess.run([TIME, "-f", "%M", "-o", report, splyx, path], stdout=out,
                                    stderr=err, timeout=60).returncode
        except subprocess.TimeoutExpired:
            status = "killed after 60 s"
        seconds = time.monotonic() - start
    with open(report, encoding="utf-8") as f:
        peak = int(f.read().split()[-1]) if status != "killed after 60 s" else 0
    problems = []
    if status != 0:
        with open(path + ".err", "rb") as f:
            problems.append(f"status {status}: {f.read().decode(errors='replace')}")
    if seconds > TIME_LIMIT:
        problems.append(f"took {seconds:.1f} s, more than {TIME_LIMIT} s")
    if judges_memory and peak > MEMORY_LIMIT_KIB:
        problems.append(f"peak memory {peak} KiB, more than {MEMORY_LIMIT_KIB} KiB")
    with open(out_path, "rb") as f:
        if f.read() != expected:
            problems.append("the output is not the expected one")
    return problems, f"{seconds * 1000:.0f} ms, {peak} KiB"


def main():
    arguments = sys.argv[1:]
    judges_memory = "--memory-not-judged" not in arguments
    splyx = [a for a in arguments if a != "--memory-not-judged"][0]
    if not judges_memory:
        print("memory not judged: the build runs under AddressSanitizer")
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for case in CASES:
            problems, cost = run_case(splyx, scratch, case, judges_memory)
            if problems:
                failures += 1
                print(f"FAIL {case.__name__}: " + "; ".join(problems))
            else:
                print(f"ok   {case.__name__}: {cost}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

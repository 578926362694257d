#!/usr/bin/env python3
"""An existing output that a run rewrites is its old file or its new one, never a mix: for a
run killed (SIGKILL, which nothing can catch) at any moment, and for a reader that reads the
file while runs rewrite it. Both on the way of a file with one name, which the new file takes
the place of by a rename (POSIX).

Usage: replacement_test.py SPLYX

A kill leaves no file beside the output, but in the few tens of microseconds from the naming
of the spool to the removal of the old file's name, where a run killed leaves that name: it
must hold the old text or the new whole, and more than a few such names in 200 kills fail the
test.
"""

import os
import random
import signal
import subprocess
import sys
import tempfile
import threading
import time

KILLS = 200
# Names left by kills between the naming and the removal: that moment is some 100 us of a run
# of about 30 ms on the build machine (up to 0.5 % of the kills, about 1 in 200 on a loaded
# machine). A spool named through the run would leave one in most kills.
NAMES_ALLOWED = 10
REWRITES = 60


def text(line, size):
    return line * (size // len(line))


class Checks:
    def __init__(self):
        self.failures = []
        self.passed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
            print("ok  ", what)
        else:
            self.failures.append(what)
            print("FAIL", what)


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def kills(splyx, scratch, checks):
    """SIGKILL at moments spread over a whole run: the output is the old file or the new one,
    byte for byte, every time."""
    old = text(b"a line of the earlier output, which is longer than the new one\n", 64_000_000)
    new = text(b"a line of the new text, which a run writes into the output\n", 60_000_000)
    write(os.path.join(scratch, "new.txt"), new)
    out = os.path.join(scratch, "out.txt")
    write(out, old)
    start = time.monotonic()
    subprocess.run([splyx, "new.txt", ">out.txt"], cwd=scratch, check=True)
    run_time = time.monotonic() - start
    tally = {"old": 0, "new": 0, "a mix": 0}
    left = {}
    held = b""
    for _ in range(KILLS):
        if held != old:
            write(out, old)
        before = set(os.listdir(scratch))
        run = subprocess.Popen([splyx, "new.txt", ">out.txt"], cwd=scratch)
        time.sleep(random.uniform(0, run_time * 1.2))
        run.send_signal(signal.SIGKILL)
        run.wait()
        held = read(out)
        tally["old" if held == old else "new" if held == new else "a mix"] += 1
        for name in set(os.listdir(scratch)) - before:
            left[name] = read(os.path.join(scratch, name)) in (old, new)
            os.remove(os.path.join(scratch, name))
    print(f"     {KILLS} kills over {run_time * 1200:.0f} ms: {tally}, names left: {sorted(left)}")
    checks.check(tally["a mix"] == 0, f"no kill leaves a mix of the old file and the new ({tally})")
    checks.check(tally["old"] > 0 and tally["new"] > 0,
                 "the kills come before the new file is in place and after")
    checks.check(all(left.values()), "a name left by a kill holds the old text or the new whole")
    checks.check(len(left) <= NAMES_ALLOWED,
                 f"at most {NAMES_ALLOWED} of {KILLS} kills leave a name ({len(left)})")


def torn_reads(splyx, scratch, checks):
    """A reader that reads the output again and again while runs rewrite it, alternately from
    a text of 20 MB and one of 30 MB: every read sees one of them whole."""
    texts = [text(b"the first text, of twenty megabytes\n", 20_000_000),
             text(b"the second text, of thirty megabytes, which is longer\n", 30_000_000)]
    for index, data in enumerate(texts):
        write(os.path.join(scratch, f"text{index}.txt"), data)
    out = os.path.join(scratch, "read.txt")
    write(out, texts[0])
    whole = set(texts)
    reads = {"whole": 0, "a mix": 0}
    done = threading.Event()

    def reader():
        while not done.is_set():
            reads["whole" if read(out) in whole else "a mix"] += 1

    thread = threading.Thread(target=reader)
    thread.start()
    try:
        for run in range(REWRITES):
            subprocess.run([splyx, f"text{(run + 1) % 2}.txt", ">read.txt"], cwd=scratch,
                           check=True, timeout=60)
    finally:
        done.set()
        thread.join()
    print(f"     {REWRITES} rewrites: {reads}")
    checks.check(reads["a mix"] == 0, f"no read sees a mix of two texts ({reads})")
    checks.check(reads["whole"] >= REWRITES // 4, "the reader read while the runs rewrote")


def main():
    splyx = os.path.abspath(sys.argv[1])
    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="splyx_replacement_") as scratch:
        kills(splyx, scratch, checks)
        torn_reads(splyx, scratch, checks)
    print(f"{checks.passed} passed, {len(checks.failures)} failed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())

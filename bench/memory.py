#!/usr/bin/env python3
"""Checks that splyx's memory stays bounded whatever the length of a line.

Usage: bench/memory.py [--splyx PATH] [--scratch DIR] [--runs N] [--limit-mib N] [--smoke]

Generates the workloads below into a scratch directory and runs each under GNU time
(/usr/bin/time -f %M) for splyx's peak resident size, which must stay at or below
--limit-mib (16 MiB by default); where a workload reads a file, it also times splyx and
cat (best of --runs runs, each writing a fresh output file) and checks that splyx's output
equals the input. Prints a Markdown table and exits non-zero when a peak is over the limit.
--smoke makes every workload tiny: a test that the script runs, not a measurement.

  a line of 1 GB without a line feed             splyx FILE >OUT vs cat FILE >OUT
  head -c 300M /dev/zero, through standard input  ... | splyx - >/dev/null
  ten nested 50 MB one-line files                 splyx top.txt >OUT

Needs GNU time (Debian: time).
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

MIB = 2**20


def write_repeated(path, byte, size, prefix=b"", suffix=b""):
    chunk = byte * MIB
    with open(path, "wb") as f:
        f.write(prefix)
        left = size
        while left > 0:
            f.write(chunk[:min(left, MIB)])
            left -= MIB
        f.write(suffix)


def peak_kib(command, cwd):
    """Runs `command` through the shell under GNU time; returns (peak KiB, status)."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", command], cwd=cwd,
                            stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
    lines = result.stderr.decode().strip().splitlines()
    return int(lines[-1]), result.returncode


def best_time(command, cwd, runs, output):
    best = None
    for _ in range(runs):
        if os.path.exists(output):
            os.remove(output)
        start = time.perf_counter()
        subprocess.run(["sh", "-c", command], cwd=cwd, check=True)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def same_file(a, b):
    with open(a, "rb") as x, open(b, "rb") as y:
        while True:
            left, right = x.read(MIB), y.read(MIB)
            if left != right:
                return False
            if not left:
                return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--splyx", default="build/splyx")
    parser.add_argument("--scratch")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--limit-mib", type=float, default=16)
    parser.add_argument("--smoke", action="store_true")
    options = parser.parse_args()
    if not shutil.which("/usr/bin/time"):
        sys.exit("needs GNU time at /usr/bin/time (Debian: time)")
    splyx = os.path.abspath(options.splyx)
    scale = 1 / 1000 if options.smoke else 1
    scratch = options.scratch or tempfile.mkdtemp(prefix="splyx_memory_")
    os.makedirs(scratch, exist_ok=True)
    rows = []
    over = False
    try:
        # A line of 1 GB without a line feed.
        line = os.path.join(scratch, "line.txt")
        out = os.path.join(scratch, "out.txt")
        write_repeated(line, b"x", int(1000 * 1000 * 1000 * scale))
        if os.path.exists(out):
            os.remove(out)
        peak, status = peak_kib(f"'{splyx}' line.txt '>out.txt'", scratch)
        if status != 0 or not same_file(line, out):
            sys.exit("splyx did not copy the 1 GB line unchanged")
        splyx_time = best_time(f"'{splyx}' line.txt '>out.txt'", scratch, options.runs, out)
        cat_time = best_time("cat line.txt >out.txt", scratch, options.runs, out)
        cat_peak, _ = peak_kib("cat line.txt >out.txt", scratch)
        rows.append(("a line of 1 GB without a line feed", peak, cat_peak,
                     f"{splyx_time:.3f} s", f"{cat_time:.3f} s",
                     f"{splyx_time / cat_time:.2f}× cat's time"))
        os.remove(line)
        os.remove(out)

        # Standard input that never holds a line feed.
        size = int(300 * MIB * scale)
        peak, status = peak_kib(f"head -c {size} /dev/zero | '{splyx}' - >/dev/null", scratch)
        if status != 0:
            sys.exit("splyx failed on /dev/zero")
        cat_peak, _ = peak_kib(f"head -c {size} /dev/zero | cat >/dev/null", scratch)
        rows.append(("head -c 300M /dev/zero through standard input", peak, cat_peak,
                     "", "", ""))

        # Ten nested one-line files of 50 MB, each including the next in its middle.
        half = int(25 * MIB * scale)
        for level in range(10):
            include = f"%include n{level + 1}.txt%".encode() if level < 9 else b""
            write_repeated(os.path.join(scratch, f"n{level}.txt"), b"a", half,
                           suffix=include + b"b" * half)
        peak, status = peak_kib(f"'{splyx}' n0.txt '>out.txt'", scratch)
        if status != 0 or os.path.getsize(out) != 10 * 2 * half:
            sys.exit("splyx did not write the nested files whole")
        rows.append(("ten nested 50 MB one-line files", peak, None, "", "", ""))
    finally:
        if not options.scratch:
            shutil.rmtree(scratch, ignore_errors=True)

    print(f"| workload | splyx peak memory | cat peak memory | splyx time | cat time | "
          f"splyx vs cat | within {options.limit_mib:g} MiB |")
    print("|---|---|---|---|---|---|---|")
    for name, peak, cat_peak, splyx_time, cat_time, ratio in rows:
        within = peak <= options.limit_mib * 1024
        over = over or not within
        cat_text = f"{cat_peak / 1024:.1f} MiB" if cat_peak is not None else ""
        print(f"| {name} | {peak / 1024:.1f} MiB | {cat_text} | {splyx_time} | {cat_time} | "
              f"{ratio} | {'yes' if within else 'no'} |")
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())

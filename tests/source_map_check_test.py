#!/usr/bin/env python3
"""source_map_check.js on the maps of tests/remap/: the right map passes, and maps with the
faults that a writer of maps could make are refused with the place of the first mismatch.

Usage: source_map_check_test.py NODE
"""

import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "source_map_check.js")
FIXTURE = os.path.join(HERE, "remap")

# The mappings of out.yaml.map, which the faults below change.
RIGHT = "AAAA;AACA,SAAiBA;AACjB,MAAM;AACN,UCHAC,sBDG6B;AAC7B,O;AACA,eELAC,SFKkC"
SUMMARY = ("source_map_check: 110 bytes compared, 15 date bytes, 7 without a source, "
           "0 from standard input, 0 not covered; 0 mismatches")

# (what, mappings or None for the right ones, extra arguments, status, first line out).
CASES = [
    ("the right map", None, [], 0, SUMMARY),
    ("the right map, the date's length given", None, ["--date-length", "15"], 0, SUMMARY),
    ("a date shorter than its segment", None, ["--date-length", "14"], 1,
     "out.yaml:3:21: past the date's 14 bytes, with no segment of its own"),
    ("a date longer than its segment", None, ["--date-length", "16"], 1,
     "out.yaml:3:7: the date's segment covers 15 bytes, not 16"),
    # The includer's text after the include one column early (wrong_column.map).
    ("a wrong column", RIGHT.replace("SFKkC", "SFKiC"), [], 1,
     "out.yaml:6:31: 0x20 ' ', but main.yaml:6:36 has 0x25 '%'"),
    # The macro's text one unit into its definition.
    ("a wrong column in a macro", "AAAA;AACA,SAAkBA;AAClB,MAAM;AACN,UCHAC,sBDG6B;AAC7B,O;"
     "AACA,eELAC,SFKkC", [], 1, "out.yaml:2:10: 0x31 '1', but main.yaml:2:19 has 0x2E '.'"),
    # Columns counted in bytes rather than UTF-16 units on the non-ASCII line.
    ("columns in bytes", "AAAA;AACA,SAAiBA;AACjB,MAAM;AACN,UCHAC,sBDG6B;AAC7B,O;"
     "AACA,iBELAC,aFKoC", [], 1, "out.yaml:6:18: 0x23 '#', but main.yaml:6:18 has 0x25 '%'"),
    # The include's text from part.yaml's second line, which it does not have.
    ("a wrong source line", "AAAA;AACA,SAAiBA;AACjB,MAAM;AACN,UCFAC,sBDE6B;AAC7B,O;"
     "AACA,eELAC,SFKkC", [], 1,
     "out.yaml:4:11: the segment's source line part.yaml:2 is past the end"),
    # The first line without its segment.
    ("no segment at a line's start", ";" + RIGHT[len("AAAA;"):].replace("AACA,", "AAAA,", 1),
     [], 1, "out.yaml:1: no segment at the start of the line"),
]


def run(node, directory, mappings, extra, sources=None):
    with open(os.path.join(directory, "out.yaml.map"), encoding="utf-8") as f:
        text = f.read()
    if mappings is not None:
        text = text.replace(RIGHT, mappings)
    if sources is not None:
        text = text.replace('"sources":["main.yaml","part.yaml","tail.yaml"]', sources)
    with open(os.path.join(directory, "case.map"), "w", encoding="utf-8") as f:
        f.write(text)
    completed = subprocess.run([node, CHECKER, "case.map", "out.yaml"] + extra, cwd=directory,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return completed.returncode, completed.stdout.decode("utf-8", "replace").splitlines()


def main():
    node = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="splyx_map_check_") as scratch:
        directory = os.path.join(scratch, "fixture")
        shutil.copytree(FIXTURE, directory)
        for what, mappings, extra, status, first in CASES:
            got_status, lines = run(node, directory, mappings, extra)
            if got_status != status or not lines or lines[0] != first:
                failures.append(f"{what}: status {got_status}, output {lines}")
            if status == 1 and (not lines or not lines[-1].startswith("source_map_check: ")
                                or lines[-1].endswith("; 0 mismatches")):
                failures.append(f"{what}: no summary of the mismatches: {lines}")
        # The committed map that the checker must refuse.
        got_status, lines = run(node, directory, None, [])
        completed = subprocess.run([node, CHECKER, "wrong_column.map", "out.yaml"],
                                   cwd=directory, stdout=subprocess.PIPE, timeout=120)
        out = completed.stdout.decode("utf-8").splitlines()
        if completed.returncode != 1 or out[:1] != [CASES[4][4]]:
            failures.append(f"wrong_column.map: status {completed.returncode}, output {out}")
        # A source that cannot be read is a fault of the map; standard input is counted apart.
        got_status, lines = run(node, directory, None, [],
                                '"sources":["main.yaml","part.yaml","gone.yaml"]')
        if got_status != 1 or not lines or not lines[0].startswith(
                "source gone.yaml cannot be read"):
            failures.append(f"a missing source: status {got_status}, output {lines}")
        got_status, lines = run(node, directory, None, [],
                                '"sources":["main.yaml","part.yaml","-"]')
        if got_status != 0 or " 13 from standard input" not in lines[-1]:
            failures.append(f"standard input as a source: status {got_status}, output {lines}")
        # A map that the decoder refuses.
        with open(os.path.join(directory, "case.map"), "w", encoding="utf-8") as f:
            f.write('{"version":2,"sources":[],"names":[],"mappings":""}')
        completed = subprocess.run([node, CHECKER, "case.map", "out.yaml"], cwd=directory,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        if completed.returncode != 1 or b"Unsupported version" not in completed.stderr:
            failures.append(f"version 2: status {completed.returncode}, {completed.stderr!r}")
    for failure in failures:
        print(f"FAIL {failure}")
    print(f"source_map_check_test: {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

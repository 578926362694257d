#!/usr/bin/env python3
"""--remap on splyx's own maps: a checker's message planted at every byte of every line of
an output built from parts (mid-line includes, macros, a non-ASCII line) comes back as a
place in a source that holds the same byte; lines that name no place come back as they were.

Usage: remap_planted_test.py --splyx "COMMAND"
"""

import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile

TREE = {
    "main.yaml": "name: demo\n"
                 "%DM,ver:1.2.3:%version: %M,ver%\n"
                 "settings: %include parts/settings.yaml% # from a part\n"
                 "title: \"Grüße 😀\" %include parts/tail.yaml% end\n"
                 "last: %M,ver%-%M,ver%\n",
    "parts/settings.yaml": "{depth: 2, mode: fast}",
    "parts/tail.yaml": "– ok\nsecond line of the tail\n",
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splyx", required=True)
    command = shlex.split(parser.parse_args().splyx)
    failures = []
    with tempfile.TemporaryDirectory(prefix="splyx_planted_") as tree:
        for name, text in TREE.items():
            os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(tree, name), "wb") as f:
                f.write(text.encode())
        subprocess.run(command + ["main.yaml", "--output", "out.yaml", "--source-map",
                                  "out.yaml.map"], cwd=tree, check=True, timeout=60)
        with open(os.path.join(tree, "out.yaml"), "rb") as f:
            output = f.read().split(b"\n")
        planted = []
        for number, line in enumerate(output, 1):
            for column in range(1, len(line) + 1):
                # A column within a character is not a place a checker gives.
                if (line[column - 1] & 0xC0) != 0x80:
                    planted.append((number, column))
        messages = b"".join(b"out.yaml:%d:%d: planted\n" % place for place in planted)
        messages += b"no place here: out.yaml is a name alone\n"
        result = subprocess.run(command + ["--remap", "out.yaml.map"], cwd=tree,
                                input=messages, stdout=subprocess.PIPE, check=True,
                                timeout=60)
        lines = result.stdout.split(b"\n")
        if lines[len(planted)] != b"no place here: out.yaml is a name alone":
            failures.append(f"a line without a place changed: {lines[len(planted)]!r}")
        sources = {}
        for (number, column), remapped in zip(planted, lines):
            match = re.fullmatch(rb"(.+):(\d+):(\d+): planted", remapped)
            if not match or match.group(1) == b"out.yaml":
                failures.append(f"out.yaml:{number}:{column} came back as {remapped!r}")
                continue
            name, line, col = match.group(1).decode(), int(match.group(2)), int(match.group(3))
            if name not in sources:
                with open(os.path.join(tree, name), "rb") as f:
                    sources[name] = f.read().split(b"\n")
            source_line = sources[name][line - 1] if line <= len(sources[name]) else b""
            got = source_line[col - 1:col] if col <= len(source_line) else b"\n"
            wanted = output[number - 1][column - 1:column]
            if got != wanted:
                failures.append(f"out.yaml:{number}:{column} ({wanted!r}) came back as "
                                f"{name}:{line}:{col} ({got!r})")
    for failure in failures[:20]:
        print("FAIL:", failure)
    print(f"{len(planted) - len(failures)} places came back right, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

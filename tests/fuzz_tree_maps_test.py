#!/usr/bin/env python3
"""The trees of the whole-run fuzzer, each input of its corpus beside the fixed files that
the fuzzer writes, run with a source map that an independent decoder checks byte by byte.

Usage: fuzz_tree_maps_test.py SPLYX CHECKER CORPUS_FILE...
"""

import os
import subprocess
import sys
import tempfile

# The files beside every input, as tests/fuzz/pipeline_fuzzer.cpp writes them.
COMPANIONS = {
    "a.txt": "alpha %include b.txt% end\n%DM,A:from a:%after\n",
    "b.txt": "beta %M,A% %DATE%\n",
    "self.txt": "again %include self.txt%\n",
    "sub/c.txt": "%include ..\\a.txt%\n%include ../b.txt%\n",
    "sub/d.txt": "%include $SPLYX_FUZZ_PART\\c.txt%",
    "empty.txt": "",
}


def main():
    splyx, checker, corpus = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = checked = 0
    for path in corpus:
        with tempfile.TemporaryDirectory(prefix="splyx_tree_") as tree:
            for name, text in COMPANIONS.items():
                os.makedirs(os.path.join(tree, os.path.dirname(name)), exist_ok=True)
                with open(os.path.join(tree, name), "w", newline="") as f:
                    f.write(text)
            os.makedirs(os.path.join(tree, "dir"))
            os.makedirs(os.path.join(tree, "maps"))
            with open(path, "rb") as source, open(os.path.join(tree, "input.txt"), "wb") as f:
                f.write(source.read())
            env = dict(os.environ, SPLYX_FUZZ_PART="sub", HOME=tree,
                       SOURCE_DATE_EPOCH="1798675200")
            # The map in a folder below the tree: its sources are found from there.
            run = subprocess.run([splyx, "input.txt", ">out.txt", "--source-map",
                                  "maps/out.map"], cwd=tree, env=env,
                                 stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            if run.returncode != 0:
                # A failed run writes no map: the failure is the fuzzer's to judge.
                print(f"ok   {os.path.basename(path)}: the run fails, no map")
                continue
            check = subprocess.run(["node", checker, "maps/out.map", "out.txt"], cwd=tree,
                                   capture_output=True, text=True, timeout=120)
            checked += 1
            if check.returncode != 0:
                failures += 1
                print(f"FAIL {os.path.basename(path)}:\n{check.stdout}{check.stderr}")
            else:
                print(f"ok   {os.path.basename(path)}: {check.stdout.strip()}")
    print(f"{checked - failures} passed, {failures} failed")
    return 1 if failures or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main())

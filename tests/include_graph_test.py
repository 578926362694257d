#!/usr/bin/env python3
"""Checks how the folders of src/ include each other: each only itself and the layers below
it, as the splyx_layer lines of CMakeLists.txt give them (the build enforces the same where the
system makes links), and the files of a folder each other without a cycle (a header and its
.cpp count as one).

Usage: include_graph_test.py SRC CMAKELISTS
Prints every breach and exits 1 when there is any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
LAYER = re.compile(r"^splyx_layer\((\w+)(?:\s+BELOW\s+([\w\s]+))?\)", re.MULTILINE)


def allowed_layers(cmake_lists):
    """Each layer's folder and the folders it may include: itself and, through the layers it
    names as below it, theirs."""
    with open(cmake_lists, encoding="utf-8") as f:
        text = f.read()
    allowed = {}
    for name, below in LAYER.findall(text):
        seen = {name}
        for lower in below.split():
            seen |= allowed[lower]
        allowed[name] = seen
    return allowed


def module_of(path):
    """The folder and the file's name without its extension: foo.h and foo.cpp are one."""
    folder, name = path.split("/")[-2:]
    return folder, name.rsplit(".", 1)[0]


def main():
    source = sys.argv[1]
    ALLOWED = allowed_layers(sys.argv[2])
    if not ALLOWED:
        print(f"no splyx_layer lines in {sys.argv[2]}")
        return 1
    for folder in sorted(os.listdir(source)):
        if os.path.isdir(os.path.join(source, folder)) and folder not in ALLOWED:
            print(f"src/{folder}/ is no layer of {sys.argv[2]}")
            return 1
    edges = {}
    breaches = []
    for folder in ALLOWED:
        for name in sorted(os.listdir(os.path.join(source, folder))):
            if not name.endswith((".h", ".cpp")) or name.endswith("_test.cpp"):
                continue
            path = f"{folder}/{name}"
            with open(os.path.join(source, path), encoding="utf-8") as f:
                included = INCLUDE.findall(f.read())
            for target in included:
                if "/" not in target:
                    continue
                if target.split("/")[0] not in ALLOWED[folder]:
                    breaches.append(f"{path} includes {target}, above its layer")
                elif target.split("/")[0] == folder:
                    here, there = module_of(path), module_of(target)
                    if here != there:
                        edges.setdefault(here, set()).add(there)
    # A depth-first walk: an edge back to a module on the path closes a cycle.
    done, on_path = set(), []

    def walk(module):
        on_path.append(module)
        for there in sorted(edges.get(module, ())):
            if there in on_path:
                cycle = on_path[on_path.index(there):] + [there]
                breaches.append("include cycle: " + " -> ".join("/".join(m) for m in cycle))
            elif there not in done:
                walk(there)
        on_path.pop()
        done.add(module)

    for module in sorted(edges):
        if module not in done:
            walk(module)
    for breach in breaches:
        print(breach)
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())

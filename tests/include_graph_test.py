#!/usr/bin/env python3
"""Checks how the folders of src/ include each other.

src/platform/ includes only itself; src/base/ (the keywords, byte searches, the failure and
its trace, the shown text, JSON strings) nothing but src/platform/ and itself; src/output/ (the
sink and its stages) nothing but those two and itself; src/text/ nothing but those three and
itself, and its files include each other without a cycle (a header and its .cpp count as
one); src/remap/ (the filter of messages by a source map) nothing but src/base/, src/platform/
and itself.
Prints every breach and exits 1 when there is any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
ALLOWED = {"platform": {"platform"}, "base": {"base", "platform"},
           "output": {"output", "base", "platform"},
           "text": {"text", "output", "base", "platform"},
           "remap": {"remap", "base", "platform"}}


def module_of(path):
    """The folder and the file's name without its extension: foo.h and foo.cpp are one."""
    folder, name = path.split("/")[-2:]
    return folder, name.rsplit(".", 1)[0]


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else "src"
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
                elif target.startswith("text/") and folder == "text":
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

#!/usr/bin/env python3
"""--remap on the messages of real tools, each where it is installed: errors planted after a tab
and wide characters on an output line, in the text of an included part or of a macro, come
back as the places in the sources where the planted text stands, in the columns of the tool:

- gcc, which counts display columns (a tab to the next multiple of 8, a wide character 2),
  with --remap-columns=display, and with -fdiagnostics-column-unit=byte and the default unit;
- clang, which counts bytes, with the default unit;
- shellcheck and yamllint, which count characters, with --remap-columns=characters;
- Python's traceback, which names the output from the root and gives lines alone.

Usage: remap_tools_test.py --splyx "COMMAND"
"""

import argparse
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

FAILURES = []
SKIPPED = []

WIDE2 = "\u4e2d\u6587"  # two wide characters, 3 bytes each
WIDE1 = "\u5b57"

# An error in the text of a macro defined after four-letter text, one on a line that begins
# with a tab, and one in a part included after a tab and wide characters.
C_TREE = {
    "main.c": f'%DM,WIDE:"{WIDE2}" + nope_in_macro:%int f(void) {{\n'
              f'\tconst char *a = "{WIDE1}"; int b = nope_here;\n'
              f'\tconst char *c = "{WIDE2}"; return %include parts/ret.c%\n'
              "}\n"
              "const char *g = %M,WIDE%;\n",
    "parts/ret.c": "nope_in_part;\n",
}
# Where each planted name stands in the sources, in display columns and in bytes.
C_DISPLAY = {"nope_here": "main.c:2:39", "nope_in_part": "parts/ret.c:1:1",
             "nope_in_macro": "main.c:1:19"}
C_BYTES = {"nope_here": "main.c:2:33", "nope_in_part": "parts/ret.c:1:1",
           "nope_in_macro": "main.c:1:21"}

SH_TREE = {
    "main.sh": "#!/bin/sh\n"
               f'%DM,SAY:echo "{WIDE2}" $in_macro:%x=1; echo "$x"\n'
               f'\techo "{WIDE1}" %include parts/tail.sh%\n'
               "%M,SAY%\n",
    "parts/tail.sh": "$in_part\n",
}
SH_CHARACTERS = {"in_part": "parts/tail.sh:1:1", "in_macro": "main.sh:2:19"}

YAML_TREE = {
    "main.yaml": "---\n"
                 f'%DM,VALUE:"{WIDE2}" ,x:%key: [%M,VALUE%]\n'
                 f'other: ["{WIDE1}", %include parts/item.yaml%]\n',
    "parts/item.yaml": f'"{WIDE1}"  , y',
}
# yamllint gives the space before a comma and the comma without one after it.
YAML_CHARACTERS = ["main.yaml:2:15", "main.yaml:2:17", "parts/item.yaml:1:5"]

PY_TREE = {
    "main.py": "def main():\n"
               "    helper()\n"
               "%include parts/lib.py%\n"
               "main()\n",
    "parts/lib.py": "def helper():\n"
                    "    return 1 / 0\n",
}
PY_PLACES = ['File "main.py", line 4, in <module>', 'File "main.py", line 2, in main',
             'File "parts/lib.py", line 2, in helper']


def check(what, got, expected):
    if got != expected:
        FAILURES.append(f"{what}:\n    got      {got!r}\n    expected {expected!r}")


def build(command, folder, tree, main, output):
    """Writes `tree` into `folder` and joins `main` into `output` with its map."""
    for name, text in tree.items():
        os.makedirs(os.path.join(folder, os.path.dirname(name)), exist_ok=True)
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
    subprocess.run(command + [main, "--output", output, "--source-map", output + ".map"],
                   cwd=folder, check=True, timeout=60)


def tool_messages(arguments, folder):
    """The tool's messages, from standard output and standard error; in the C locale, whose
    quotes are ASCII, and with UTF-8 input."""
    environment = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    completed = subprocess.run(arguments, cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, env=environment, timeout=120)
    return completed.stdout


def remapped(command, folder, output, messages, *options):
    completed = subprocess.run(command + ["--remap", output + ".map", *options], cwd=folder,
                               input=messages, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=60)
    check(f"--remap {output}.map {options} status and errors",
          (completed.returncode, completed.stderr), (0, b""))
    return completed.stdout.decode("utf-8")


def places_of_names(text, names):
    """For each line that gives a place and one of `names`: the name and the place."""
    found = {}
    for line in text.splitlines():
        match = re.match(r"(\S+?:\d+:\d+): ", line)
        named = [name for name in names if re.search(rf"\b{name}\b", line)]
        if match and named:
            found.setdefault(named[0], match.group(1))
    return found


def check_gcc(command, scratch):
    folder = os.path.join(scratch, "c")
    build(command, folder, C_TREE, "main.c", "out.c")
    for unit, gcc_options, expected in (("display", [], C_DISPLAY),
                                        ("bytes", ["-fdiagnostics-column-unit=byte"], C_BYTES)):
        messages = tool_messages(["gcc", "-fsyntax-only", *gcc_options, "out.c"], folder)
        check(f"gcc {unit}: the planted errors in out.c",
              sorted(places_of_names(messages.decode(), expected)), sorted(expected))
        text = remapped(command, folder, "out.c", messages, f"--remap-columns={unit}")
        check(f"gcc {unit}: places", places_of_names(text, expected), expected)
    # Bytes are the default.
    messages = tool_messages(["gcc", "-fsyntax-only", "-fdiagnostics-column-unit=byte", "out.c"],
                             folder)
    check("gcc bytes by default",
          places_of_names(remapped(command, folder, "out.c", messages), C_BYTES), C_BYTES)


def check_clang(command, scratch):
    folder = os.path.join(scratch, "clang")
    build(command, folder, C_TREE, "main.c", "out.c")
    messages = tool_messages(["clang", "-fsyntax-only", "out.c"], folder)
    check("clang: places", places_of_names(remapped(command, folder, "out.c", messages), C_BYTES),
          C_BYTES)


def check_shellcheck(command, scratch):
    folder = os.path.join(scratch, "sh")
    build(command, folder, SH_TREE, "main.sh", "out.sh")
    messages = tool_messages(["shellcheck", "-f", "gcc", "out.sh"], folder)
    text = remapped(command, folder, "out.sh", messages, "--remap-columns=characters")
    check("shellcheck: places", places_of_names(text, SH_CHARACTERS), SH_CHARACTERS)


def check_yamllint(command, scratch):
    folder = os.path.join(scratch, "yaml")
    build(command, folder, YAML_TREE, "main.yaml", "out.yaml")
    messages = tool_messages(["yamllint", "-f", "parsable", "out.yaml"], folder)
    text = remapped(command, folder, "out.yaml", messages, "--remap-columns=characters")
    places = [m.group(1) for m in re.finditer(r"^(\S+?:\d+:\d+): \[\w+\] .*\(commas\)$", text,
                                              re.MULTILINE)]
    check("yamllint: places of the commas", places, YAML_CHARACTERS)


def check_python(command, scratch):
    folder = os.path.join(scratch, "py")
    build(command, folder, PY_TREE, "main.py", "out.py")
    messages = tool_messages([sys.executable, os.path.join(folder, "out.py")], folder)
    check("the traceback names out.py", b'File "' + os.fsencode(folder) in messages, True)
    text = remapped(command, folder, "out.py", messages)
    check("Python's traceback", re.findall(r'File "[^"]*", line \d+, in \S+', text), PY_PLACES)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splyx", required=True)
    command = shlex.split(parser.parse_args().splyx)
    command = [os.path.abspath(word) if os.sep in word and os.path.exists(word) else word
               for word in command]
    checks = [("gcc", check_gcc), ("clang", check_clang), ("shellcheck", check_shellcheck),
              ("yamllint", check_yamllint), ("python", check_python)]
    with tempfile.TemporaryDirectory(prefix="splyx_tools_") as scratch:
        for tool, run_check in checks:
            if tool != "python" and shutil.which(tool) is None:
                SKIPPED.append(tool)
                continue
            run_check(command, scratch)
    for tool in SKIPPED:
        print(f"SKIP {tool}: not installed")
    for failure in FAILURES:
        print("FAIL:", failure)
    ran = len(checks) - len(SKIPPED)
    print(f"{ran if not FAILURES else 0} passed, {1 if FAILURES else 0} failed, "
          f"{len(SKIPPED)} skipped")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

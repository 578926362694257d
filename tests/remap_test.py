#!/usr/bin/env python3
"""--remap and --remap-chain on the maps of tests/remap/: each message line with the exact
line that comes out, then the maps and inputs that end the run with a message.

tests/remap/ holds an output, out.yaml, made by hand from main.yaml (a macro, the date, a
mid-line include of part.yaml, the text of a macro defined on the command line, a non-ASCII
line with a mid-line include of tail.yaml) and its map, out.yaml.map, which
source_map_check.js shows to be right.

Usage: remap_test.py --splyx "COMMAND" [--windows]
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "remap")

# (message line, with --remap, with --remap-chain); None: as with --remap.
LINES = [
    # The first byte; with a column and without one, which stays without one.
    (b"out.yaml:1:1: error: first\n", b"main.yaml:1:1: error: first\n", None),
    (b"out.yaml:6: a line alone\n", b"main.yaml:6: a line alone\n", None),
    # The forms of MSVC and of Python's tracebacks, each kept as it is.
    (b"out.yaml(4,12): error C1: included\n", b"part.yaml(1,2): error C1: included\n",
     b"part.yaml(1,2) (included from main.yaml:4): error C1: included\n"),
    (b"out.yaml(2): warning\n", b"main.yaml(2): warning\n", None),
    (b'  File "out.yaml", line 4, in f\n', b'  File "main.yaml", line 4, in f\n', None),
    (b'  File "out.yaml", line 2\n', b'  File "main.yaml", line 2\n', None),
    # Macro text: at its offset in the definition.
    (b"out.yaml:2:11: the macro\n", b"main.yaml:2:19: the macro\n",
     b"main.yaml:2:19 (in macro ver): the macro\n"),
    # Every byte of the date is its %DATE%.
    (b"out.yaml:3:7 out.yaml:3:21 the date\n", b"main.yaml:3:7 main.yaml:3:7 the date\n", None),
    # A mid-line include, and the includer's text after it.
    (b"out.yaml:4:12: [error] included\n", b"part.yaml:1:2: [error] included\n",
     b"part.yaml:1:2 (included from main.yaml:4): [error] included\n"),
    (b"out.yaml:4:34: after it\n", b"main.yaml:4:31: after it\n", None),
    # Text with no source file (a macro of the command line) stays as it is.
    (b"out.yaml:5:8: no source\n", b"out.yaml:5:8: no source\n", None),
    # Byte columns through UTF-8 text: the output line's bytes before the place are counted
    # in UTF-16 units ("\xc3\xbc" and "\xc3\x9f" one each, the emoji two), and the source
    # line's units back into bytes; a byte within a character keeps its place in it.
    (b"out.yaml:6:12 within the u-umlaut\n", b"main.yaml:6:12 within the u-umlaut\n", None),
    (b"out.yaml:6:24: the emoji\n", b"tail.yaml:1:7: the emoji\n",
     b"tail.yaml:1:7 (included from main.yaml:6): the emoji\n"),
    (b"out.yaml:6:27: its last byte\n", b"tail.yaml:1:10: its last byte\n",
     b"tail.yaml:1:10 (included from main.yaml:6): its last byte\n"),
    (b"out.yaml:6:29: after it\n", b"tail.yaml:1:12: after it\n",
     b"tail.yaml:1:12 (included from main.yaml:6): after it\n"),
    (b"out.yaml:6:32: [warning] end\n", b"main.yaml:6:38: [warning] end\n", None),
    # Several places in one line; the others bytes stay, CR LF too.
    (b"a out.yaml:1:3, (out.yaml:4:11) \"out.yaml:6:1\"\r\n",
     b"a main.yaml:1:3, (part.yaml:1:1) \"main.yaml:6:1\"\r\n",
     b"a main.yaml:1:3, (part.yaml:1:1 (included from main.yaml:4)) \"main.yaml:6:1\"\r\n"),
    # Places outside the output: past its end, line 0, column 0.
    (b"out.yaml:7:1: past the end\n", b"out.yaml:7:1: past the end\n", None),
    (b"out.yaml:70: far past\n", b"out.yaml:70: far past\n", None),
    (b"out.yaml:0:1 out.yaml:1:0\n", b"out.yaml:0:1 out.yaml:1:0\n", None),
    # No place at all, bytes that are not UTF-8.
    (b"All good: 3 files, 0 problems.\n", b"All good: 3 files, 0 problems.\n", None),
    (b"\xff\xfe out.yaml \x80:1\n", b"\xff\xfe out.yaml \x80:1\n", None),
    (b"\n", b"\n", None),
    # The name within a longer word or path, or a number that goes on.
    (b"about.yaml:1:1 my_out.yaml:1 x-out.yaml:1 sub/out.yaml:1 out.yaml.orig:1\n",
     b"about.yaml:1:1 my_out.yaml:1 x-out.yaml:1 sub/out.yaml:1 out.yaml.orig:1\n", None),
    (b"out.yaml:1x out.yaml:1:1x out.yaml:x\n", b"out.yaml:1x out.yaml:1:1x out.yaml:x\n", None),
]

FAILURES = []


def check(what, got, expected):
    if got != expected:
        FAILURES.append(f"{what}:\n    got      {got!r}\n    expected {expected!r}")


def run(command, cwd, arguments, feed=b""):
    completed = subprocess.run(command + arguments, cwd=cwd, input=feed, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=120)
    return completed.returncode, completed.stdout, completed.stderr


def first_line(data):
    return data.replace(b"\r\n", b"\n").split(b"\n")[0]


def check_lines(command, scratch):
    for chain in (False, True):
        options = ["--remap", "out.yaml.map"] + (["--remap-chain"] if chain else [])
        for line, plain, chained in LINES:
            expected = chained if chain and chained is not None else plain
            status, out, err = run(command, scratch, options, line)
            check(f"{options} {line!r}", (status, out, err), (0, expected, b""))
        # All at once, the last line without its line feed: it stays without one.
        feed = b"".join(line for line, _, _ in LINES) + b"out.yaml:6:24"
        expected = b"".join(chained if chain and chained is not None else plain
                            for _, plain, chained in LINES)
        expected += b"tail.yaml:1:7" + (b" (included from main.yaml:6)" if chain else b"")
        check(f"{options}, all lines", run(command, scratch, options, feed), (0, expected, b""))


def check_inputs_and_places(command, scratch, windows):
    # Files of messages in order, standard input as "-".
    with open(os.path.join(scratch, "a.log"), "wb") as f:
        f.write(b"out.yaml:4:12 a")  # no line feed: its line ends with the file
    with open(os.path.join(scratch, "b.log"), "wb") as f:
        f.write(b"out.yaml:6:24 b\n")
    check("files in order",
          run(command, scratch, ["--remap=out.yaml.map", "b.log", "-", "a.log"], b"out.yaml:1\n"),
          (0, b"tail.yaml:1:7 b\nmain.yaml:1\npart.yaml:1:2 a", b""))
    # A map in another folder: the output and the sources are read beside it, and a
    # source, which the map names from its own folder, is named from the working one.
    parent = os.path.dirname(scratch)
    folder = os.path.basename(scratch)
    separator = b"\\" if windows else b"/"
    check("a map in another folder",
          run(command, parent, ["--remap", f"{folder}/out.yaml.map"], b"out.yaml:6:29\n"),
          (0, folder.encode() + separator + b"tail.yaml:1:12\n", b""))
    # An output named with its folder: the full name, the last component, the name after
    # "./" or from the root, never the component after another folder.
    os.makedirs(os.path.join(scratch, "gen"), exist_ok=True)
    shutil.copy(os.path.join(scratch, "out.yaml"), os.path.join(scratch, "gen", "out.yaml"))
    with open(os.path.join(scratch, "out.yaml.map"), "rb") as f:
        text = f.read()
    with open(os.path.join(scratch, "gen.map"), "wb") as f:
        f.write(text.replace(b'"file":"out.yaml"', b'"file":"gen/out.yaml"'))
    absolute = program_path(scratch, "gen/out.yaml", windows)
    check("the output's folder",
          run(command, scratch, ["--remap", "gen.map"],
              b"gen/out.yaml:6:24 out.yaml:6:24 ./gen/out.yaml:6:24 xgen/out.yaml:6:24 "
              b"other/out.yaml:6:24 " + absolute + b":6:24 /elsewhere/gen/out.yaml:6:24\n"),
          (0, b"tail.yaml:1:7 tail.yaml:1:7 tail.yaml:1:7 xgen/out.yaml:6:24 "
              b"other/out.yaml:6:24 tail.yaml:1:7 /elsewhere/gen/out.yaml:6:24\n", b""))
    # Python names the program it runs from the root.
    check("a traceback's absolute name",
          run(command, scratch, ["--remap", "out.yaml.map"],
              b'  File "' + program_path(scratch, "out.yaml", windows) + b'", line 6, in <module>\n'),
          (0, b'  File "main.yaml", line 6, in <module>\n', b""))
    # Windows takes names without regard to case and "/" for "\\", and so do the compilers
    # there, which print a name as they were given it; elsewhere case makes another name.
    spellings = b"GEN\\OUT.YAML:1:3 .\\out.yaml:1:3 " + absolute.upper() + b":6:24\n"
    check("Windows spellings", run(command, scratch, ["--remap", "gen.map"], spellings),
          (0, b"main.yaml:1:3 .\\out.yaml:1:3 tail.yaml:1:7\n" if windows else spellings, b""))
    check("a name after .\\",
          run(command, scratch, ["--remap", "out.yaml.map"], b".\\out.yaml:1:3 .\\Out.yaml(1,3)\n"),
          (0, b"main.yaml:1:3 main.yaml(1,3)\n" if windows
           else b".\\out.yaml:1:3 .\\Out.yaml(1,3)\n", b""))
    # A map that begins with the line that keeps a browser from running it.
    with open(os.path.join(scratch, "guarded.map"), "wb") as f:
        f.write(b")]}'\n" + text)
    check("a map behind its guard line",
          run(command, scratch, ["--remap", "guarded.map"], b"out.yaml:6:24\n"),
          (0, b"tail.yaml:1:7\n", b""))


def program_path(folder, name, windows):
    """`name` in `folder` from the root, as the program under test spells it: under wine, a
    Linux folder is on drive Z:."""
    path = os.path.join(folder, name)
    if windows and os.name != "nt":
        path = "Z:" + path.replace("/", "\\")
    return os.fsencode(path)


# Maps that end the run: (name, content, first line of standard error).
BAD_MAPS = [
    ("truncated.map", b'{"version":3,"file":"o","sources":["a"],"mappings":"AAAA;AAAg"}',
     b"splyx: truncated.map is not a valid source map: \"mappings\", generated line 2, "
     b"segment 1: a value cut off at the end of a segment (truncated VLQ)"),
    ("base64.map", b'{"version":3,"file":"o","sources":["a"],"mappings":"AA!A"}',
     b"splyx: base64.map is not a valid source map: \"mappings\", generated line 1, "
     b"segment 1: \"!\" is not a Base64 character"),
    ("version.map", b'{"version":2,"file":"o","sources":[],"mappings":""}',
     b"splyx: version.map is not a valid source map: its \"version\" is 2, not 3"),
    ("nomappings.map", b'{"version":3,"file":"o","sources":[]}',
     b"splyx: nomappings.map is not a valid source map: it has no \"mappings\""),
    ("cut.map", b'{"version":3,"file":"o","sources":[],"mappings":"',
     b"splyx: cut.map is not a valid source map: line 1, column 49: a string that does not "
     b"end"),
    ("binary.map", b"\x00\xff", b"splyx: binary.map is not a valid source map: line 1, "
     b"column 1: not a JSON value"),
    ("stdout.map", b'{"version":3,"sources":["a"],"mappings":"AAAA"}',
     b"splyx: stdout.map names no output (it has no \"file\"), so no message can name it"),
]


def check_failures(command, scratch):
    for name, content, message in BAD_MAPS:
        with open(os.path.join(scratch, name), "wb") as f:
            f.write(content)
        status, out, err = run(command, scratch, ["--remap", name], b"out.yaml:1:1\n")
        check(f"{name} status and output", (status, out), (1, b""))
        check(f"{name} message", err.replace(b"\r\n", b"\n"), message + b"\n")
    status, out, err = run(command, scratch, ["--remap", "missing.map"])
    check("a missing map", (status, out, first_line(err)),
          (1, b"", b"splyx: unable to open source map missing.map"))
    check("a missing map's reason", b"  reason: " in err, True)
    # What was read before an input that does not open is written first.
    status, out, err = run(command, scratch, ["--remap", "out.yaml.map", "-", "missing.log"],
                           b"out.yaml:1:1\n")
    check("a missing input", (status, out, first_line(err)),
          (1, b"main.yaml:1:1\n", b"splyx: unable to open missing.log"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splyx", required=True)
    parser.add_argument("--windows", action="store_true")
    options = parser.parse_args()
    command = shlex.split(options.splyx)
    command = [os.path.abspath(word) if os.sep in word and os.path.exists(word) else word
               for word in command]
    with tempfile.TemporaryDirectory(prefix="splyx_remap_") as parent:
        scratch = os.path.join(parent, "fixture")
        shutil.copytree(FIXTURE, scratch)
        check_lines(command, scratch)
        check_inputs_and_places(command, scratch, options.windows)
        check_failures(command, scratch)
    for failure in FAILURES:
        print(f"FAIL {failure}")
    print(f"remap_test: {len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

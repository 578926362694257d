#!/usr/bin/env python3
"""Runs the end-to-end cases of splyx against a built program.

Usage: run_cases.py --splyx "COMMAND" [--windows] FILE.cases...
       run_cases.py --export-inputs DIR FILE.cases...

A case file holds cases, each starting with a line "=== name". Then, in any order:

  args: a.txt ">out.txt"     the arguments, split as a POSIX shell splits words
  args esc: 'a\nb.txt'       the same, then each word decoded as the esc flag below decodes
                             (single-quote such words: the split takes unquoted backslashes)
  env: NAME=value            set a variable (repeatable)
  env esc: NAME=value\x20    the same, the value decoded as the esc flag below decodes (for
                             a space at its end, which a line loses)
  unset: NAME                remove a variable (repeatable)
  mkdir: sub/dir             create a directory (repeatable)
  status: 1                  the expected exit status (default 0)
  only: posix | windows      run the case on that kind of build only
  denied: CALL=ERROR,...     run the program with those system calls refused, as a sandbox
                             refuses them (through the --deny-calls program; Linux)
  stdout-to: FILE [append]   send standard output to FILE (in the case's directory) instead
  stdin: FILE                feed FILE (in the case's directory) through a pipe on standard
                             input, for the argument /dev/stdin (default: no input)
  --- a.txt [flags]          an input file; its content is the lines up to the next marker
  >>> stdout [flags]         the expected standard output (default: empty)
  >>> stderr [flags]         the expected standard error (default: empty)
  >>> out.txt [flags]        the expected content of a file after the run
  >>> absent y.txt           the file must not exist after the run

A section's content ends with the line feed of its last line; blank lines between the last
section of a case and the next case are not part of it (write them with esc). Flags:
  noeol     drop that last line feed
  esc       decode \\n \\r \\t \\0 \\xHH and \\\\ in the content (after x)
  x         expand {dir} (the case's directory), {windir} (the same as a Windows build
            names it: under wine, with the drive Z: and backslashes), {date} (today's local
            date as the program writes it) and {N*TEXT} (TEXT repeated N times); in args, env
            and the names of input files these are always expanded
  json      (expectations only) each line is a JSON value: both sides are parsed and
            compared line by line as values, so a line that is not JSON fails the case
  exact     (expectations only) the bytes as they are, also from a Windows build: for text
            that its text mode must leave as it stands

With --windows the program is a Windows build: its output and standard error are in text
mode, so each line feed that the expected standard output, standard error and output files
hold without a carriage return before it is expected as a carriage return and line feed
(except in an exact section).
Files that exist before the run are not rewritten: give them carriage return and line feed
pairs where one expectation is to serve both kinds of build.

Lines starting with "#" outside sections are comments. Prints a line per case and, at the
end, "N passed, N failed"; exits non-zero when a case failed.
"""

import argparse
import datetime
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

MONTHS = ["January", "February", "March", "April", "May", "June", "July",
          "August", "September", "October", "November", "December"]


def c_locale_date(when):
    return f"{when.year:04d} {MONTHS[when.month - 1]} {when.day:02d}"


class Case:
    def __init__(self, name, source):
        self.name = name
        self.source = source
        self.args = []
        self.env = {}
        self.unset = []
        self.mkdirs = []
        self.status = 0
        self.only = None
        self.denied = None        # the calls that the --deny-calls program refuses
        self.stdout_to = None     # (path, append)
        self.stdin = None         # a file name
        self.files = []           # (name, content section)
        self.expected = {}        # "stdout", "stderr" or a file name -> section
        self.absent = []


class Section:
    def __init__(self, flags):
        self.flags = flags
        self.lines = []

    def content(self, case_dir, dates):
        text = "".join(self.lines)
        if "noeol" in self.flags and text.endswith("\n"):
            text = text[:-1]
        texts = [expand(text, case_dir, date) for date in dates] if "x" in self.flags else [text]
        datas = [t.encode("utf-8", "surrogateescape") for t in texts]
        if "esc" in self.flags:
            datas = [unescape(d) for d in datas]
        return datas


def unescape(data):
    out = bytearray()
    i = 0
    simple = {ord("n"): b"\n", ord("r"): b"\r", ord("t"): b"\t", ord("0"): b"\0",
              ord("\\"): b"\\"}
    while i < len(data):
        c = data[i]
        if c == ord("\\") and i + 1 < len(data):
            nxt = data[i + 1]
            if nxt in simple:
                out += simple[nxt]
                i += 2
                continue
            if nxt == ord("x") and i + 3 < len(data):
                out.append(int(data[i + 2:i + 4], 16))
                i += 4
                continue
        out.append(c)
        i += 1
    return bytes(out)


def expand(text, case_dir, date=None):
    def replace(match):
        body = match.group(1)
        if body == "dir":
            return case_dir
        if body == "windir":
            return case_dir if os.name == "nt" else "Z:" + case_dir.replace("/", "\\")
        if body == "date":
            return date if date is not None else match.group(0)
        repeat = re.fullmatch(r"(\d+)\*(.+)", body, re.S)
        if repeat:
            return repeat.group(2) * int(repeat.group(1))
        return match.group(0)
    return re.sub(r"\{([^{}]+)\}", replace, text)


def parse(path):
    cases = []
    case = None
    section = None
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        for number, line in enumerate(f, 1):
            where = f"{path}:{number}"
            if line.startswith("=== "):
                drop_separating_blank_lines(section)
                case = Case(line[4:].strip(), where)
                cases.append(case)
                section = None
                continue
            marker = re.match(r"^(---|>>>) (\S+)(.*)$", line.rstrip("\r\n"))
            if marker and case is not None:
                kind, name, rest = marker.groups()
                flags = rest.split()
                if kind == ">>>" and name == "absent":
                    case.absent.extend(flags)
                    section = None
                    continue
                section = Section(flags)
                if kind == "---":
                    case.files.append((name, section))
                else:
                    case.expected[name] = section
                continue
            if section is not None:
                section.lines.append(line)
                continue
            stripped = line.strip()
            if not stripped or stripped.startswith("#"):
                continue
            if case is None:
                raise SystemExit(f"{where}: text before the first case")
            key, _, value = stripped.partition(":")
            value = value.strip()
            if key in ("args", "args esc"):
                case.args = shlex.split(value)
                if key == "args esc":
                    case.args = [unescape(a.encode("utf-8", "surrogateescape"))
                                 .decode("utf-8", "surrogateescape") for a in case.args]
            elif key in ("env", "env esc"):
                name, _, val = value.partition("=")
                if key == "env esc":
                    val = (unescape(val.encode("utf-8", "surrogateescape"))
                           .decode("utf-8", "surrogateescape"))
                case.env[name] = val
            elif key == "unset":
                case.unset.append(value)
            elif key == "mkdir":
                case.mkdirs.append(value)
            elif key == "status":
                case.status = int(value)
            elif key == "stdout-to":
                words = value.split()
                case.stdout_to = (words[0], words[1:] == ["append"])
            elif key == "stdin":
                case.stdin = value
            elif key == "only":
                case.only = value
            elif key == "denied":
                case.denied = value
            else:
                raise SystemExit(f"{where}: unknown line: {stripped}")
    drop_separating_blank_lines(section)
    return cases


def drop_separating_blank_lines(section):
    while section is not None and section.lines and section.lines[-1] in ("\n", "\r\n"):
        section.lines.pop()


def to_text_mode(data):
    return re.sub(rb"(?<!\r)\n", b"\r\n", data)


def show(data, limit=400):
    text = repr(data[:limit])
    return text + ("..." if len(data) > limit else "")


def first_difference(actual, expected):
    for i, (a, b) in enumerate(zip(actual, expected)):
        if a != b:
            return i
    return min(len(actual), len(expected))


def json_lines(data, side):
    """The values of the lines of `data`, each parsed as JSON; raises ValueError naming `side`
    and the line that is not JSON."""
    values = []
    for number, line in enumerate(data.decode("utf-8", "surrogateescape").splitlines(), 1):
        try:
            values.append(json.loads(line))
        except ValueError as error:
            raise ValueError(f"{side} line {number} is not JSON ({error}): {line!r}")
    return values


def compare_json_lines(actual, expected):
    """What differs between the JSON lines of `actual` and `expected`; None when nothing."""
    try:
        got, wanted = json_lines(actual, "got"), json_lines(expected, "expected")
    except ValueError as error:
        return str(error)
    for number, (a, b) in enumerate(zip(got, wanted), 1):
        if a != b:
            return f"line {number} differs\n      got:      {a!r}\n      expected: {b!r}"
    if len(got) != len(wanted):
        return f"{len(got)} lines, expected {len(wanted)}"
    return None


def set_up(case, windows):
    """Makes a directory with the case's files; returns it, the environment and the
    arguments of the run."""
    case_dir = tempfile.mkdtemp(prefix="splyx_case_")
    for directory in case.mkdirs:
        os.makedirs(os.path.join(case_dir, directory), exist_ok=True)
    for name, section in case.files:
        path = os.path.join(case_dir, expand(name, case_dir))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(section.content(case_dir, [None])[0])
    env = dict(os.environ)
    for name in case.unset:
        env.pop(name, None)
    for name, value in case.env.items():
        env[name] = expand(value, case_dir)
    if windows:
        # wine hides HOME from the Windows program and passes WINEHOME on as HOME instead;
        # wine itself keeps the real HOME, where its prefix may be.
        env.pop("WINEHOME", None)
        if "HOME" in case.env:
            env["WINEHOME"] = env["HOME"]
        env.pop("HOME", None)
        if "HOME" in os.environ:
            env["HOME"] = os.environ["HOME"]
    args = [expand(a, case_dir) for a in case.args]
    return case_dir, env, args


# Options after which a run's output is not the plain output a map describes, or no map is
# written: such cases are not run again with a map.
UNMAPPED_OPTIONS = ("--check", "--line-markers", "--source-map", "--help", "--version",
                    "--remap", "--remap-chain")


def output_named(args):
    """The output file that `args` name (None for standard output), written afresh or
    appended to."""
    for index, arg in enumerate(args):
        if arg == "--":
            continue
        if arg.startswith(">"):
            name = arg[2 if arg.startswith(">>") else 1:]
            if not name and index + 1 < len(args):
                name = args[index + 1]
            return name
        if arg == "--output" and index + 1 < len(args):
            return args[index + 1]
        if arg.startswith("--output="):
            return arg[len("--output="):]
    return None


def map_problems(case, command, checker):
    """Runs `case` again with a source map of its output, when its run writes the output as
    it stands, and checks every byte of the output by the map with an independent decoder.
    The problems found."""
    if case.status != 0 or case.stdout_to:
        return []
    if any(arg.split("=")[0] in UNMAPPED_OPTIONS for arg in case.args):
        return []
    # A stream named by a path ("/dev/stdin") cannot be read again to check its bytes.
    if case.stdin and any(arg.startswith("/dev/") for arg in case.args):
        return []
    case_dir, env, args = set_up(case, False)
    # The map stands in a folder of its own, so that its sources are found from there, as its
    # readers find them, and not from the working folder.
    map_dir = tempfile.mkdtemp(prefix="splyx_case_map_")
    map_path = os.path.join(map_dir, "case.map")
    try:
        # An appended output's map counts the lines the file held, which map to nothing.
        output = output_named(args)
        feed = {"stdin": subprocess.DEVNULL}
        if case.stdin:
            with open(os.path.join(case_dir, case.stdin), "rb") as f:
                feed = {"input": f.read()}
        result = subprocess.run(command + ["--source-map", map_path] + args, cwd=case_dir,
                                env=env, **feed, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120)
        if result.returncode != 0:
            return [f"with a source map: status {result.returncode}: {show(result.stderr)}"]
        if output is None:
            output = "case.stdout"
            with open(os.path.join(case_dir, output), "wb") as f:
                f.write(result.stdout)
        check = subprocess.run(["node", checker, map_path, output], cwd=case_dir,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        if check.returncode != 0:
            return [f"the source map does not hold: {check.stdout.decode(errors='replace')}"]
        return []
    finally:
        shutil.rmtree(case_dir, ignore_errors=True)
        shutil.rmtree(map_dir, ignore_errors=True)


def run_case(case, command, windows, map_checker=None, deny=None):
    if case.denied:
        if not deny:
            return ["refuses system calls, which needs --deny-calls"]
        command = deny + [case.denied] + command
    case_dir, env, args = set_up(case, windows)
    try:
        stdout = subprocess.PIPE
        if case.stdout_to:
            path, append = case.stdout_to
            stdout = open(os.path.join(case_dir, path), "ab" if append else "wb")
        feed = {"stdin": subprocess.DEVNULL}
        if case.stdin:
            with open(os.path.join(case_dir, case.stdin), "rb") as f:
                feed = {"input": f.read()}
        before = datetime.datetime.now()
        try:
            result = subprocess.run(command + args, cwd=case_dir, env=env, **feed,
                                    stdout=stdout, stderr=subprocess.PIPE, timeout=120)
        except subprocess.TimeoutExpired:
            return ["timed out after 120 s"]
        finally:
            if case.stdout_to:
                stdout.close()
        after = datetime.datetime.now()
        # A run that passes midnight may show either date.
        dates = sorted({c_locale_date(before), c_locale_date(after)})
        problems = []
        if result.returncode != case.status:
            problems.append(f"status {result.returncode}, expected {case.status}")
        actuals = {"stdout": result.stdout or b"", "stderr": result.stderr}
        names = set(case.expected) | {"stdout", "stderr"}
        for name in sorted(names):
            if name in actuals:
                actual = actuals[name]
            else:
                path = os.path.join(case_dir, name)
                if not os.path.isfile(path):
                    problems.append(f"{name}: missing")
                    continue
                with open(path, "rb") as f:
                    actual = f.read()
            section = case.expected.get(name)
            candidates = section.content(case_dir, dates) if section else [b""]
            if windows and not (section and "exact" in section.flags):
                candidates = [to_text_mode(c) for c in candidates]
            if section and "json" in section.flags:
                problem = compare_json_lines(actual, candidates[0])
                if problem:
                    problems.append(f"{name}: {problem}")
                continue
            if actual not in candidates:
                expected = candidates[0]
                at = first_difference(actual, expected)
                problems.append(
                    f"{name} differs at byte {at} ({len(actual)} bytes, expected "
                    f"{len(expected)})\n      got:      {show(actual[max(0, at - 40):])}\n"
                    f"      expected: {show(expected[max(0, at - 40):])}")
        for name in case.absent:
            if os.path.exists(os.path.join(case_dir, name)):
                problems.append(f"{name}: exists, expected absent")
        if map_checker and not problems:
            problems += map_problems(case, command, map_checker)
        return problems
    finally:
        shutil.rmtree(case_dir, ignore_errors=True)


def export_inputs(case_files, directory):
    os.makedirs(directory, exist_ok=True)
    count = 0
    for path in case_files:
        for number, case in enumerate(parse(path)):
            for name, section in case.files:
                stem = os.path.splitext(os.path.basename(path))[0]
                target = os.path.join(directory, f"{stem}-{number}-{re.sub(r'[^A-Za-z0-9.]', '_', name)}")
                with open(target, "wb") as f:
                    f.write(section.content("/tmp/case", [None])[0])
                count += 1
    print(f"{count} inputs written to {directory}")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--splyx",
                        help="the command that runs the program, split into words")
    parser.add_argument("--windows", action="store_true",
                        help="the program is a Windows build (text-mode output)")
    parser.add_argument("--export-inputs", metavar="DIR",
                        help="write every case's input files into DIR (a fuzzing corpus) "
                             "instead of running the cases")
    parser.add_argument("--check-maps", metavar="CHECKER",
                        help="run each case that succeeds again with --source-map, and check "
                             "the map with the independent decoder CHECKER "
                             "(tests/source_map_check.js, through node)")
    parser.add_argument("--deny-calls", metavar="COMMAND",
                        help="the program that runs another with system calls refused "
                             "(tests/support/deny_calls.cpp), for the cases with a denied: line")
    parser.add_argument("case_files", nargs="+")
    options = parser.parse_args()
    if options.export_inputs:
        return export_inputs(options.case_files, options.export_inputs)
    if not options.splyx:
        parser.error("--splyx is required to run cases")
    command = shlex.split(options.splyx)
    # Cases run in directories of their own: a relative program path must not depend on that.
    command = [os.path.abspath(word) if os.sep in word and os.path.exists(word) else word
               for word in command]
    platform = "windows" if options.windows else "posix"
    passed = failed = skipped = 0
    for path in options.case_files:
        for case in parse(path):
            if case.only and case.only != platform:
                skipped += 1
                continue
            problems = run_case(case, command, options.windows, options.check_maps,
                                shlex.split(options.deny_calls) if options.deny_calls else None)
            if problems:
                failed += 1
                print(f"FAIL {case.name} ({case.source})")
                for problem in problems:
                    print(f"    {problem}")
            else:
                passed += 1
                print(f"ok   {case.name}")
    summary = f"{passed} passed, {failed} failed"
    if skipped:
        summary += f", {skipped} skipped"
    print(summary)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

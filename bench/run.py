#!/usr/bin/env python3
"""Times splyx against cat, m4 and gpp on generated workloads and holds its memory to 16 MiB.

Usage: bench/run.py [--splyx PATH] [--smoke] [--out FILE] [--scratch DIR] [--only NAME,...]
                    [--outputs file,pipe,null] [--runs N] [--instructions] [--windows EXE]

Generates each workload into a scratch directory and checks that splyx's output is the
expected one when it writes to a file, into a pipe and to /dev/null, and that each peer did
the same work (or the table says its output differs). Then it times splyx and its peers side
by side with hyperfine, once for each kind of output (except for the workloads that have no
peer, which are there for their memory alone):

  file  a regular file, deleted before every run (hyperfine --prepare): truncating one that
        exists makes each run wait on the writeback of the last one;
  pipe  a pipe that `cat` drains into /dev/null;
  null  /dev/null.

Each ratio is the median of the ratios of every splyx run to every peer run, with their
interquartile range beside it and, for the rows to a file, their 90th percentile: the runs to
a file, whose time has a tail on a loaded machine, are made on four processors pinned with
taskset (where it and four processors are there), so that every run has the same ones. For
the plain-text rows, the TLB shootdowns of a splyx run (the interrupts that make another
processor flush its address cache, from /proc/interrupts; counted over the whole machine, so
other processes add theirs) are given as the median of a few runs to a file, or as
unavailable where the file has no such line. splyx's peak memory (GNU time's maximum
resident set size) is recorded for every workload; the script exits non-zero, and says
which, when any is over 16 MiB, however long a line or a file (the workloads of many
definitions, whose table must hold them, are held instead to their names, texts and 48 bytes
a definition, and 16 MiB). The workloads with no peer are timed alone; the million
definitions, to a file, are a check that the table scales linearly: held to at most 2 times
the time an invocation of the row of a quarter of the definitions and invocations, in
the same run (each run against each run, as for a peer), and the row says so when that row
was not timed. The result is a
Markdown table (to --out, and to standard output).

--instructions adds callgrind's count of the instructions that splyx runs, per invocation for
the macro rows and per byte for the plain-text rows, from one run to a file under valgrind
(left out, with a note, where valgrind is not installed).

--windows EXE adds the row of the Windows build: the include workload run under wine by
splyx.exe, against a loop of the same opens, reads and closes compiled for Windows
(bench/include_floor_windows.c, with x86_64-w64-mingw32-gcc). Without the option the row is
there when build-windows/splyx.exe, wine and that compiler are; otherwise it is left out, with
a note. Wine runs with a prefix of the bench's own in the scratch directory, its server
started before the row and stopped at the end.

--smoke makes every workload tiny and only checks the outputs of every kind, the peers'
included, and that the memory measurement works (and stays within the limit): it is a test
that the benchmark runs, not a measurement, and needs neither hyperfine nor a peer that is
not installed.

Needs hyperfine, m4, gpp, GNU time and a C compiler (Debian: hyperfine m4 gpp time gcc); the
Windows row needs wine and the MinGW-w64 compiler (wine wine64 gcc-mingw-w64-x86-64).
"""

import argparse
import io
import json
import os
import random
import re
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_TIMEOUT = 60  # seconds; a peer that takes longer is reported as not finishing
SMOKE_PEER_TIMEOUT = 20
MEMORY_LIMIT_KIB = 16 * 1024
OUTPUTS = ("file", "pipe", "null")
OUTPUT_TITLES = {"file": "file", "pipe": "pipe", "null": "/dev/null"}
TIME = "/usr/bin/time"
MINGW_CC = "x86_64-w64-mingw32-gcc"
DEFAULT_WINDOWS_SPLYX = os.path.join(HERE, "..", "build-windows", "splyx.exe")

WORDS = ["alpha", "beta", "gamma", "delta", "text", "line", "of", "the", "and", "file",
         "joins", "parts", "into", "one", "output", "document", "section", "header"]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def plain_text(size, rng):
    lines = []
    total = 0
    while total < size:
        line = " ".join(rng.choice(WORDS) for _ in range(rng.randint(3, 16))) + "\n"
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()


# Near misses of the keywords, which --warnings tells of.
NEAR_MISSES = ["%Include x%", "%dm,x:y:%", "%m,x%"]


def percent_text(size, rng, near_misses=True):
    # Every few bytes a "%" that starts no directive: printf formats, percentages and
    # keywords that stop one character short.
    pieces = ["printf(\"%d %s\\n\", n, s);", "100%", "50% off", "%D", "%DAT", "%DATE",
              "%DM", "%M", "%include%", "%%"] + (NEAR_MISSES if near_misses else [])
    lines = []
    total = 0
    while total < size:
        line = " ".join(rng.choice(pieces + WORDS[:4]) for _ in range(rng.randint(4, 12)))
        line += "\n"
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()


class Expected:
    """What an output must hold: bytes, a file's contents or runs of one byte each, given as
    (byte, count) pairs. Compared in pieces, so that a gigabyte never has to sit in memory."""

    def __init__(self, data=None, path=None, runs=None):
        self.data, self.path, self.runs = data, path, runs

    def open(self):
        if self.data is not None:
            return io.BytesIO(self.data)
        if self.path is not None:
            return open(self.path, "rb")
        return Runs(self.runs)

    def size(self):
        if self.data is not None:
            return len(self.data)
        if self.path is not None:
            return os.path.getsize(self.path)
        return sum(count for _, count in self.runs)

    def matches(self, path):
        piece = 1 << 20
        with open(path, "rb") as actual, self.open() as expected:
            while True:
                a, b = actual.read(piece), expected.read(piece)
                if a != b:
                    return False
                if not a:
                    return True


class Runs:
    """Reads runs of one byte each, (byte, count), one after the other."""

    def __init__(self, runs):
        self.runs = [(byte, count) for byte, count in runs if count > 0]

    def read(self, size):
        piece = []
        while size > 0 and self.runs:
            byte, count = self.runs[0]
            taken = min(size, count)
            piece.append(byte * taken)
            size -= taken
            if taken == count:
                self.runs.pop(0)
            else:
                self.runs[0] = (byte, count - taken)
        return b"".join(piece)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        return False


class Workload:
    def __init__(self, name, title, directory):
        self.name = name
        self.title = title
        self.directory = directory
        self.splyx_args = []      # the inputs (and options) after the program
        self.splyx_via_xargs = False  # the inputs come from names.txt through xargs
        self.producer = None      # a shell command whose output is splyx's standard input
        self.expected = None      # an Expected for splyx's output
        self.peer_expected = None  # an Expected for the peers' output, when it differs
        self.peers = []           # (name, shell command writing to standard output)
        # {(peer, output): (factor, "faster" | "within"[, factor of the 90th percentile])};
        # output None stands for every one. The third, for the rows to a file, holds the
        # slow side of the runs too.
        self.targets = {}
        self.differing_peers = set()  # peers whose output was not the expected one
        self.left_out = {}  # peer: why it is not timed
        self.counts_shootdowns = False  # whether the TLB shootdowns of a run are shown
        # (what one unit of work is called, how many of them) for --instructions, or None.
        self.instruction_unit = None
        self.memory_limited = True  # whether peak memory is held to MEMORY_LIMIT_KIB
        # A bound of the workload's own in place of MEMORY_LIMIT_KIB, or None: the table of
        # many definitions must hold them.
        self.memory_bound_kib = None
        self.splyx_stderr = None  # a file that splyx's standard error goes to, when not kept
        self.environment = None  # variables that every command of the workload runs with
        # (workload, factor): splyx's time an invocation held to at most factor times its time
        # an invocation in that workload's row of the same run and kind of output, or None.
        self.invocation_target = None

    def path(self, name):
        return os.path.join(self.directory, name)

    def target(self, peer, output):
        return self.targets.get((peer, output)) or self.targets.get((peer, None))


def make_text(name, title, generate, targets):
    def make(scratch, scale, rng):
        w = Workload(name, title, os.path.join(scratch, name))
        text = generate(int(256 * 2**20 * scale), rng)
        write(w.path("in.txt"), text)
        w.splyx_args = ["in.txt"]
        w.expected = Expected(data=text)
        w.peers = [("cat", "cat in.txt")]
        w.targets = targets
        w.counts_shootdowns = True
        w.instruction_unit = ("byte", len(text))
        return w
    make.__name__ = f"make_{name}"
    return make


make_plain = make_text("plain", "256 MB plain text, no %", plain_text,
                       {("cat", "file"): (1.0, "within", 1.25), ("cat", "pipe"): (0.5, "within")})
make_percent = make_text("percent", "256 MB percent-dense text", percent_text,
                         {("cat", "file"): (1.2, "within", 1.5), ("cat", None): (2.0, "within")})


def make_percent_warnings(scratch, scale, rng):
    # The percent-dense text without its near misses, so that --warnings has nothing to tell:
    # what it costs to look. Its peer is the same program without the option.
    w = make_text("percent_warnings", "256 MB percent-dense text, --warnings",
                  lambda size, r: percent_text(size, r, near_misses=False),
                  {("splyx alone", None): (1.05, "within")})(scratch, scale, random.Random(7))
    w.splyx_args = ["--warnings", "in.txt"]
    w.peers = [("splyx alone", "{splyx} in.txt"), ("cat", "cat in.txt")]
    w.counts_shootdowns = False
    return w


def make_plain_map(scratch, scale, rng):
    # The plain text with a source map beside the output, against the same run without one.
    w = make_text("plain_map", "256 MB plain text, --source-map", plain_text,
                  {("splyx alone", None): (1.3, "within")})(scratch, scale, random.Random(11))
    w.splyx_args = ["--source-map", "out.map", "in.txt"]
    w.peers = [("splyx alone", "{splyx} in.txt")]
    w.counts_shootdowns = False
    return w


def make_line(scratch, scale, rng):
    w = Workload("line", "1 GB without a line feed", os.path.join(scratch, "line"))
    size = int(2**30 * scale)
    block = b" ".join(rng.choice(WORDS).encode() for _ in range(200_000))[:2**20]
    os.makedirs(w.directory, exist_ok=True)
    with open(w.path("in.txt"), "wb") as f:
        left = size
        while left > 0:
            f.write(block[:left])
            left -= min(left, len(block))
    w.splyx_args = ["in.txt"]
    w.expected = Expected(path=w.path("in.txt"))
    w.peers = [("cat", "cat in.txt")]
    w.targets = {("cat", "file"): (1.2, "within", 1.5), ("cat", None): (1.2, "within")}
    w.counts_shootdowns = True
    w.instruction_unit = ("byte", size)
    return w


def make_zeros(scratch, scale, rng):
    size = int(300 * 2**20 * scale)
    w = Workload("zeros", "300 MB of zero bytes from a pipe", os.path.join(scratch, "zeros"))
    os.makedirs(w.directory, exist_ok=True)
    w.producer = f"head -c {size} /dev/zero"
    w.splyx_args = ["-"]
    w.expected = Expected(runs=[(b"\0", size)])
    w.peers = [("cat", "cat")]
    return w


def macro_workload(w, names, invocations, rng, peers=True):
    """Fills `w` with a definition of every name and `invocations` invocations of random ones,
    five to a line, for splyx and (when `peers`) for m4 and gpp."""
    values = [f"value-{i:05d}" for i in range(len(names))]
    splyx_defs = "".join(f"%DM,{n}:{v}:%\n" for n, v in zip(names, values))
    body_splyx, body_plain, expected = [], [], []
    per_line = 5
    for start in range(0, invocations, per_line):
        picks = [rng.randrange(len(names)) for _ in range(min(per_line, invocations - start))]
        body_splyx.append(" and ".join(f"see %M,{names[p]}% here" for p in picks) + "\n")
        body_plain.append(" and ".join(f"see {names[p]} here" for p in picks) + "\n")
        expected.append(" and ".join(f"see {values[p]} here" for p in picks) + "\n")
    write(w.path("in.txt"), (splyx_defs + "".join(body_splyx)).encode())
    w.splyx_args = ["in.txt"]
    # The definition lines leave their line feeds behind in splyx; the peers drop theirs.
    w.expected = Expected(data=("\n" * len(names) + "".join(expected)).encode())
    w.instruction_unit = ("invocation", invocations)
    if not peers:
        return
    m4_defs = "".join(f"m4_define(`{n}',`{v}')m4_dnl\n" for n, v in zip(names, values))
    gpp_defs = "".join(f"#define {n} {v}\n" for n, v in zip(names, values))
    write(w.path("in.m4"), (m4_defs + "".join(body_plain)).encode())
    write(w.path("in.gpp"), (gpp_defs + "".join(body_plain)).encode())
    w.peer_expected = Expected(data="".join(expected).encode())
    w.peers = [("m4", "m4 -P in.m4"), ("gpp", "gpp in.gpp")]


def make_macros(scratch, scale, rng):
    w = Workload("macros", "10,000 macros, 5 million invocations",
                 os.path.join(scratch, "macros"))
    invocations = max(1000, int(5_000_000 * scale))
    macro_workload(w, [f"m{i:05d}" for i in range(10000)], invocations, rng)
    w.targets = {("m4", None): (30.0, "faster")}
    return w


def make_long_names(length):
    def make(scratch, scale, rng):
        name = f"names{length}"
        w = Workload(name, f"10,000 macros named in {length} bytes, 5 million invocations",
                     os.path.join(scratch, name))
        invocations = max(1000, int(5_000_000 * scale))
        # The number at the end, so that the names share a long prefix, as real ones do. A
        # smoke run needs no more than a few hundred to check the output.
        count = max(200, int(10000 * scale))
        names = [f"m{'_' * (length - 6)}{i:05d}" for i in range(count)]
        macro_workload(w, names, invocations, rng)
        return w
    make.__name__ = f"make_names{length}"
    return make


def definitions_workload(name, title, scratch, count, invocations, rng):
    """`count` macros and `invocations` invocations of them, for the scaling of the table:
    held to the memory its definitions need, names, texts and 48 bytes each, and 16 MiB."""
    w = Workload(name, title, os.path.join(scratch, name))
    names = [f"d{i:07d}" for i in range(count)]
    macro_workload(w, names, invocations, rng, peers=False)
    texts = sum(len(f"value-{i:05d}") for i in range(count))
    w.memory_bound_kib = (sum(map(len, names)) + texts + 48 * count) // 1024 + MEMORY_LIMIT_KIB
    return w


def make_definitions_quarter(scratch, scale, rng):
    count = max(250, int(250_000 * scale))
    return definitions_workload("definitions_quarter", "250,000 macros, 500,000 invocations",
                                scratch, count, max(500, int(500_000 * scale)), rng)


def make_definitions(scratch, scale, rng):
    w = definitions_workload("definitions", "1 million macros, 2 million invocations", scratch,
                             max(1000, int(1_000_000 * scale)),
                             max(2000, int(2_000_000 * scale)), rng)
    # Four times the definitions and the invocations of the quarter row: a table whose time
    # grows linearly takes as long an invocation, but for what the larger table's misses of
    # the processor's caches add: the quarter's 12 MB of records and definitions stay in a
    # last cache of 32 MiB, and a million's 50 MB wait for memory (1.5 times as long an
    # invocation on the build machine, with neither doing more work an invocation).
    w.invocation_target = ("definitions_quarter", 2.0)
    return w


def make_includes(scratch, scale, rng):
    w = Workload("includes", "20,000 included files", os.path.join(scratch, "includes"))
    include_workload(w, scale, rng)
    return w


def make_includes_trace(scratch, scale, rng):
    # The same files with --trace, its records written to a file, against the run without it.
    w = Workload("includes_trace", "20,000 included files, --trace into a file",
                 os.path.join(scratch, "includes_trace"))
    include_workload(w, scale, rng)
    w.splyx_args = ["--trace"] + w.splyx_args
    w.splyx_stderr = "trace.txt"
    w.peer_expected = None
    w.peers = [("untraced", "{splyx} top.txt 2> trace.txt")]
    w.targets = {("untraced", None): (1.1, "within")}
    return w


def make_includes_map(scratch, scale, rng):
    # The same files with a source map, against the run without one.
    w = Workload("includes_map", "20,000 included files, --source-map",
                 os.path.join(scratch, "includes_map"))
    include_workload(w, scale, random.Random(12))
    w.splyx_args = ["--source-map", "out.map"] + w.splyx_args
    w.peer_expected = None
    w.peers = [("splyx alone", "{splyx} top.txt")]
    w.targets = {("splyx alone", None): (1.2, "within")}
    return w


def include_files(w, scale, rng):
    """Writes the included files, the top file that includes them all, one to a line, and the
    list of their names; returns the files' contents, in the order of the includes."""
    count = max(200, int(20000 * scale))
    names = [f"inc/f{i:05d}.txt" for i in range(count)]
    contents = [f"file {i:05d}: {rng.choice(WORDS)} {rng.choice(WORDS)}\n" for i in range(count)]
    for name, content in zip(names, contents):
        write(w.path(name), content.encode())
    write(w.path("top.txt"), "".join(f"%include {n}%\n" for n in names).encode())
    write(w.path("list.txt"), "".join(f"{n}\n" for n in names).encode())
    w.splyx_args = ["top.txt"]
    w.instruction_unit = ("included file", count)
    return contents


def include_workload(w, scale, rng):
    contents = include_files(w, scale, rng)
    names = [f"inc/f{i:05d}.txt" for i in range(len(contents))]
    write(w.path("top.m4"), "".join(f"m4_include(`{n}')m4_dnl\n" for n in names).encode())
    write(w.path("top.gpp"), "".join(f"#include \"{n}\"\n" for n in names).encode())
    subprocess.run(["cc", "-O2", "-o", w.path("include_floor"),
                    os.path.join(HERE, "include_floor.c")], check=True)
    w.expected = Expected(data="".join(c + "\n" for c in contents).encode())
    w.peer_expected = Expected(data="".join(contents).encode())
    w.peers = [("m4", "m4 -P top.m4"), ("gpp", "gpp top.gpp"),
               ("floor", "./include_floor top.txt list.txt")]
    w.targets = {("m4", None): (0.8, "within"), ("floor", None): (1.2, "within")}


def make_includes_windows(scratch, scale, rng):
    # The include workload for the Windows build, against the same opens, reads and closes
    # made by a Windows program; both run under wine, whose start both pay.
    w = Workload("includes_windows", "20,000 included files, the Windows build under wine",
                 os.path.join(scratch, "includes_windows"))
    contents = include_files(w, scale, random.Random(13))
    subprocess.run([MINGW_CC, "-O2", "-o", w.path("include_floor_windows.exe"),
                    os.path.join(HERE, "include_floor_windows.c")], check=True)
    # A Windows program writes each line feed as a carriage return and line feed; the loop
    # writes the line feed after each directive too.
    w.expected = Expected(data="".join(c + "\n" for c in contents).replace("\n", "\r\n").encode())
    w.peers = [("floor", "wine ./include_floor_windows.exe top.txt list.txt")]
    w.targets = {("floor", None): (1.5, "within")}
    # Not counted under wine: callgrind would count wine's instructions.
    w.instruction_unit = None
    # The process holds wine's own libraries.
    w.memory_limited = False
    return w


# The row runs the Windows build under wine, with the MinGW-w64 compiler's loop beside it.
make_includes_windows.under_wine = True


def make_chain(scratch, scale, rng):
    w = Workload("chain", "a chain of includes 200 deep", os.path.join(scratch, "chain"))
    depth = 200
    body = plain_text(2000, rng).decode()
    for level in range(depth + 1):
        for prefix, directive in (("c", "%include c{:03d}.txt%\n"), ("m", "m4_include(`m{:03d}.txt')\n")):
            inner = directive.format(level + 1) if level < depth else ""
            write(w.path(f"{prefix}{level:03d}.txt"),
                  f"start {level}\n{inner}{body}end {level}\n".encode())

    def output_of(level):
        # The line feed after a directive stays, behind the included text.
        inner = output_of(level + 1) + "\n" if level < depth else ""
        return f"start {level}\n{inner}{body}end {level}\n"

    w.expected = Expected(data=output_of(0).encode())
    w.splyx_args = ["c000.txt"]
    w.peers = [("m4", "m4 -P m000.txt")]
    w.targets = {("m4", None): (1.0, "within")}
    return w


def make_many(scratch, scale, rng):
    w = Workload("many", "5,000 input files", os.path.join(scratch, "many"))
    count = max(50, int(5000 * scale))
    names = [f"f{i:05d}.txt" for i in range(count)]
    contents = [plain_text(rng.randint(200, 4000), rng) for _ in range(count)]
    for name, content in zip(names, contents):
        write(w.path(name), content)
    write(w.path("names.txt"), "\n".join(names).encode())
    w.expected = Expected(data=b"".join(contents))
    w.peers = [("cat", "xargs -a names.txt cat")]
    w.splyx_via_xargs = True
    w.targets = {("cat", None): (1.5, "within")}
    return w


def make_nested(scratch, scale, rng):
    w = Workload("nested", "ten nested 50 MB one-line files", os.path.join(scratch, "nested"))
    # Each file is one line: half a's, the inclusion of the next file, half b's. All ten
    # levels are under way at once, so memory grows tenfold if a level keeps its line whole.
    levels = 10
    half = int(25 * 2**20 * scale)
    os.makedirs(w.directory, exist_ok=True)
    for level in range(levels):
        include = f"%include n{level + 1}.txt%".encode() if level + 1 < levels else b""
        with open(w.path(f"n{level}.txt"), "wb") as f:
            write_run(f, b"a", half)
            f.write(include)
            write_run(f, b"b", half)
    w.splyx_args = ["n0.txt"]
    w.expected = Expected(runs=[(b"a", levels * half), (b"b", levels * half)])
    return w


def write_run(f, byte, count):
    piece = byte * 2**20
    while count > 0:
        f.write(piece[:count])
        count -= min(count, len(piece))


MAKERS = [make_plain, make_percent, make_percent_warnings, make_line, make_zeros, make_macros,
          make_long_names(8), make_long_names(16), make_long_names(32), make_definitions_quarter,
          make_definitions,
          make_includes, make_chain, make_many, make_nested, make_includes_trace,
          make_plain_map, make_includes_map, make_includes_windows]


class WineSession:
    """wine with a prefix of the bench's own, in the scratch directory. Its server is started
    with every stream on /dev/null, since the services that it starts inherit them and would
    hold a pipe of the bench open; it is stopped at the end."""

    def __init__(self, scratch):
        # Wine maps names and arguments through the Unix locale.
        self.environment = {"WINEPREFIX": os.path.join(scratch, "wine-prefix"),
                            "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml=",
                            "LC_ALL": "C.UTF-8"}
        self.server = None

    def start(self, program):
        if self.server is not None:
            return
        env = {**os.environ, **self.environment}
        quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL,
                 "stderr": subprocess.DEVNULL, "env": env}
        self.server = subprocess.Popen(["wineserver", "-p"], **quiet)
        # The first start makes the prefix, which takes several seconds.
        subprocess.run(["wine", program, "--version"], **quiet)

    def stop(self):
        if self.server is None:
            return
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env={**os.environ, **self.environment})
        self.server.wait()
        self.server = None


def windows_program(path):
    """The Windows build at `path` for the rows under wine, or None and why it cannot run."""
    path = os.path.abspath(path)
    if not os.path.exists(path):
        return None, f"{path} is not there"
    missing = [tool for tool in ("wine", "wineserver", MINGW_CC) if not shutil.which(tool)]
    if missing:
        return None, f"{', '.join(missing)} not installed"
    return path, None


def splyx_command(w, splyx, output, wrapper=""):
    """splyx's shell command for `output`: its own redirection argument for a file (as a user
    writes it), standard output otherwise (left open for None). `splyx` is the words that run
    the program (the program, or wine and the program); `wrapper` goes in front of them."""
    program = wrapper + " ".join(shlex.quote(word) for word in splyx)
    redirection = ["'>out.txt'"] if output == "file" else []
    if w.splyx_via_xargs:
        command = " ".join(["xargs -a names.txt", program] + redirection)
    else:
        command = " ".join([program] + redirection + [shlex.quote(a) for a in w.splyx_args])
    if w.splyx_stderr:
        command += f" 2> {w.splyx_stderr}"
    if w.producer:
        command = f"{w.producer} | {command}"
    return command + output_suffix(output, "") if output else command


def peer_command(w, peer_command_text, output):
    command = peer_command_text
    if w.producer:
        command = f"{w.producer} | {command}"
    return command + output_suffix(output, " > peer.txt")


def output_suffix(output, to_file):
    return {"file": to_file, "pipe": " | cat > /dev/null", "null": " > /dev/null"}[output]


def environment_of(w):
    """The environment of the workload's commands."""
    return {**os.environ, **w.environment} if w.environment else None


def run_shell(command, w, timeout=None):
    """Runs `command` in the workload's directory, in its own process group, so that a timeout
    ends all of it and nothing else. Returns (status, stderr), or None when it did not finish
    in time."""
    process = subprocess.Popen(command, shell=True, cwd=w.directory, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, start_new_session=True,
                               env=environment_of(w))
    try:
        _, stderr = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.communicate()
        return None
    return process.returncode, stderr.decode(errors="replace")


def check_splyx(w, splyx, outputs):
    """Checks splyx's output for every kind of output; returns the problems found."""
    problems = []
    for output in outputs:
        out = w.path("out.txt")
        if os.path.exists(out):
            os.remove(out)
        if output == "file":
            command = splyx_command(w, splyx, "file")
        elif output == "pipe":
            # The timed command drains the pipe into /dev/null; this one keeps what came
            # through, and splyx's own status rather than the reader's.
            inner = splyx_command(w, splyx, None)
            command = f"{{ {inner}; echo $? > status.txt; }} | cat > out.txt"
        else:
            command = splyx_command(w, splyx, "null")
        status, stderr = run_shell(command, w)
        if output == "pipe" and status == 0:
            with open(w.path("status.txt")) as f:
                status = int(f.read().strip() or "1")
        if status != 0 or stderr:
            problems.append(f"to {OUTPUT_TITLES[output]}: status {status}, stderr: "
                            f"{stderr[:200]!r}")
        elif output != "null" and not os.path.exists(out):
            problems.append(f"to {OUTPUT_TITLES[output]}: no output file")
        elif output != "null" and not w.expected.matches(out):
            problems.append(f"to {OUTPUT_TITLES[output]}: output differs from the expected "
                            f"one ({os.path.getsize(out)} bytes, expected "
                            f"{w.expected.size()})")
    return problems


def peer_available(w, command_text):
    program = command_text.split()[0]
    return os.path.exists(w.path(program)) if "/" in program else shutil.which(program)


def check_peer(w, peer, command_text, timeout):
    """Runs a peer once to a file; records whether it did the same work (its output as
    expected). Returns whether it finished in time."""
    peer_txt = w.path("peer.txt")
    if os.path.exists(peer_txt):
        os.remove(peer_txt)
    result = run_shell(peer_command(w, command_text, "file"), w, timeout)
    if result is None:
        return False
    expected = w.peer_expected or w.expected
    if result[0] != 0 or not os.path.exists(peer_txt) or not expected.matches(peer_txt):
        w.differing_peers.add(peer)
    return True


def peak_memory_kib(w, splyx):
    """splyx's maximum resident set size while it writes to a file, by GNU time; None when
    the run failed or GNU time gave no figure."""
    report = w.path("memory.txt")
    command = splyx_command(w, splyx, "file", wrapper=f"{TIME} -f %M -o memory.txt ")
    status, stderr = run_shell(command, w)
    if status != 0:
        print(f"     {w.name}: the run under GNU time ended with status {status}: "
              f"{stderr[:200]!r}")
        return None
    try:
        with open(report) as f:
            return int(f.read().strip().splitlines()[-1])
    except (OSError, ValueError, IndexError):
        print(f"     {w.name}: GNU time left no memory figure in {report}")
        return None


def pinned_processors():
    """Four processors of this process's set for taskset -c, or None where taskset or four
    processors are not there."""
    if not shutil.which("taskset") or not hasattr(os, "sched_getaffinity"):
        return None
    processors = sorted(os.sched_getaffinity(0))
    if len(processors) < 4:
        return None
    return ",".join(str(p) for p in processors[:4])


def pinned(command, processors):
    """`command` (a list) run on `processors`, or as it is when there are none."""
    return ["taskset", "-c", processors] + command if processors else command


def tlb_shootdowns():
    """The TLB shootdowns of every processor so far, from /proc/interrupts, or None where the
    file or its line is not there."""
    try:
        with open("/proc/interrupts") as f:
            for line in f:
                fields = line.split()
                if fields and fields[0] == "TLB:":
                    return sum(int(field) for field in fields[1:] if field.isdigit())
    except OSError:
        pass
    return None


def shootdowns_per_run(w, splyx, processors, runs=5):
    """The median count of TLB shootdowns over `runs` runs of splyx to a file, or None where
    they cannot be counted."""
    if tlb_shootdowns() is None:
        return None
    command = " ".join(shlex.quote(a) for a in pinned([], processors))
    command += " " + splyx_command(w, splyx, "file")
    counts = []
    for _ in range(runs):
        out = w.path("out.txt")
        if os.path.exists(out):
            os.remove(out)
        before = tlb_shootdowns()
        run_shell(command, w)
        counts.append(tlb_shootdowns() - before)
    return statistics.median(counts)


def instructions_per_unit(w, splyx):
    """callgrind's count of the instructions of one run of splyx to a file, over the
    workload's unit of work; None when the run failed or gave no count."""
    # Its report goes to a file of its own: splyx's standard error may be sent elsewhere.
    log = w.path("callgrind.log")
    # Only the program's own count: callgrind counts a forked process (the copier) from the
    # program's count at the fork, so adding it would count the work before the fork twice;
    # the copier's own instructions are a loop of system calls, a few hundred a request.
    wrapper = (f"valgrind --tool=callgrind --callgrind-out-file=/dev/null "
               f"--child-silent-after-fork=yes --log-file={log} ")
    status, _ = run_shell(splyx_command(w, splyx, "file", wrapper=wrapper), w)
    with open(log) as f:
        counts = re.findall(r"Collected\s*:\s*(\d+)", f.read())
    if status != 0 or len(counts) != 1:
        print(f"     {w.name}: callgrind gave no count (status {status})")
        return None
    return int(counts[0]) / w.instruction_unit[1]


def hyperfine(w, commands, runs, processors=None):
    """Times `commands` side by side, on `processors` when given; returns every run's
    wall-clock time, by name."""
    export = w.path("hyperfine.json")
    args = pinned(["hyperfine", "--warmup", "1", "--runs", str(runs), "--export-json", export,
            "--style", "none", "--prepare", "rm -f out.txt out.map peer.txt trace.txt"], processors)
    for name, command in commands:
        args += ["-n", name, command]
    subprocess.run(args, cwd=w.directory, check=True, stdout=subprocess.DEVNULL,
                   env=environment_of(w))
    with open(export) as f:
        return {r["command"]: r["times"] for r in json.load(f)["results"]}


def quartiles(values):
    if len(values) < 2:
        return values[0], values[0], values[0]
    low, median, high = statistics.quantiles(values, n=4, method="inclusive")
    return low, median, high


def ratio_spread(mine, theirs, kind):
    """The median of the ratios of every splyx run to every peer run, their quartiles and
    their 90th percentile: splyx's time over the peer's ("within"), or the peer's over
    splyx's ("faster"), so that the 90th percentile is always the side of splyx's slow runs
    (the 10th of the ratios for "faster")."""
    if kind == "faster":
        ratios = [t / m for m in mine for t in theirs]
    else:
        ratios = [m / t for m in mine for t in theirs]
    low, median, high = quartiles(ratios)
    if len(ratios) < 2:
        tail = ratios[0]
    else:
        deciles = statistics.quantiles(ratios, n=10, method="inclusive")
        tail = deciles[0] if kind == "faster" else deciles[-1]
    return median, low, high, tail


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--splyx", default=os.path.join(HERE, "..", "build", "splyx"))
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--out")
    parser.add_argument("--scratch")
    parser.add_argument("--only", help="comma-separated workload names")
    parser.add_argument("--outputs", default=",".join(OUTPUTS),
                        help="comma-separated kinds of output to time: file, pipe, null")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--instructions", action="store_true",
                        help="count splyx's instructions with callgrind (needs valgrind)")
    parser.add_argument("--windows", metavar="EXE",
                        help="the Windows build, for the rows under wine (default: "
                             "build-windows/splyx.exe, where it and wine are there)")
    options = parser.parse_args()
    splyx = os.path.abspath(options.splyx)
    scale = 1 / 1024 if options.smoke else 1.0
    outputs = [o for o in OUTPUTS if o in options.outputs.split(",")]
    scratch = options.scratch or tempfile.mkdtemp(prefix="splyx_bench_")
    os.makedirs(scratch, exist_ok=True)
    rng = random.Random(2026)
    only = set(options.only.split(",")) if options.only else None
    failures = []
    over_limit = []
    passed = 0
    rows = []
    measures_memory = os.path.exists(TIME)
    if not measures_memory:
        print(f"     GNU time ({TIME}) is not installed: splyx's memory is not measured")
    counts_instructions = options.instructions and not options.smoke
    if counts_instructions and not shutil.which("valgrind"):
        print("     valgrind is not installed: splyx's instructions are not counted")
        counts_instructions = False
    windows, no_windows = windows_program(options.windows or DEFAULT_WINDOWS_SPLYX)
    wine = WineSession(scratch)
    processors = pinned_processors()
    if not options.smoke and "file" in outputs:
        print(f"     the runs to a file are pinned to processors {processors}" if processors
              else "     taskset or four processors are not there: the runs to a file are "
                   "not pinned")
    try:
        for make in MAKERS:
            name = make.__name__[len("make_"):]
            if only and name not in only:
                continue
            under_wine = getattr(make, "under_wine", False)
            if under_wine and windows is None:
                # Left out unless it was asked for.
                if options.windows:
                    failures.append(f"{name}: {no_windows}")
                    print(f"FAIL {name}: {no_windows}")
                else:
                    print(f"     {name}: left out, {no_windows}")
                continue
            w = make(scratch, scale, rng)
            # The words that run splyx.
            program = [splyx]
            if under_wine:
                wine.start(windows)
                w.environment = wine.environment
                program = ["wine", windows]
            # A peer may be splyx itself, run another way.
            w.peers = [(peer, command.replace("{splyx}",
                                              " ".join(shlex.quote(p) for p in program)))
                       for peer, command in w.peers]
            # Every kind of output is checked, also when only some are timed.
            problems = check_splyx(w, program, OUTPUTS)
            if problems:
                for problem in problems:
                    failures.append(f"{w.name}: {problem}")
                    print(f"FAIL {w.name}: {problem}")
                continue
            finished = []
            for peer, command in w.peers:
                if not peer_available(w, command):
                    print(f"     {w.name}: {peer} is not installed, left out")
                    w.left_out[peer] = "not installed"
                    continue
                # A peer that does not finish in time is shown as such, not timed.
                timeout = SMOKE_PEER_TIMEOUT if options.smoke else PEER_TIMEOUT
                if check_peer(w, peer, command, timeout):
                    finished.append((peer, command))
                else:
                    w.left_out[peer] = f"did not finish in {timeout} s"
            memory = peak_memory_kib(w, program) if measures_memory else None
            differing = "".join(f", {p} differs" for p in sorted(w.differing_peers))
            memory_text = f", {memory / 1024:.1f} MiB" if memory else ""
            print(f"ok   {w.name}: splyx output as expected to a file, a pipe and /dev/null"
                  f"{memory_text}{differing}")
            if measures_memory and memory is None:
                failures.append(f"{w.name}: no memory figure")
                print(f"FAIL {w.name}: no memory figure")
            elif memory is not None and memory > memory_limit_kib(w) and w.memory_limited:
                over_limit.append(w.name)
                failures.append(f"{w.name}: peak memory over the limit")
                print(f"FAIL {w.name}: splyx's peak memory, {memory / 1024:.1f} MiB, is over "
                      f"{memory_limit_kib(w) / 1024:.1f} MiB")
            else:
                passed += 1
            if options.smoke:
                continue
            w.shootdowns = (shootdowns_per_run(w, program, processors)
                            if w.counts_shootdowns else None)
            w.instructions = (instructions_per_unit(w, program)
                              if counts_instructions and w.instruction_unit else None)
            # A workload with no peer is timed alone, to a file.
            for output in outputs if w.peers else ["file"]:
                commands = [("splyx", splyx_command(w, program, output))]
                commands += [(peer, peer_command(w, command, output))
                             for peer, command in finished]
                times = hyperfine(w, commands, options.runs,
                                  processors if output == "file" else None)
                rows.append((w, output, times, memory))
            if not options.scratch:
                shutil.rmtree(w.directory, ignore_errors=True)
    finally:
        wine.stop()
        if not options.scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    if not options.smoke:
        table = render(rows)
        print(table)
        if options.out:
            with open(options.out, "w") as f:
                f.write(table)
    if over_limit:
        print(f"splyx's peak memory is over {MEMORY_LIMIT_KIB // 1024} MiB for: "
              f"{', '.join(over_limit)}")
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


def render(rows):
    lines = ["| workload | output to | splyx | peer | peer time | splyx vs peer: median "
             "(interquartile range; 90th percentile to a file) | target | met | splyx peak "
             f"memory (≤ {MEMORY_LIMIT_KIB // 1024} MiB) | TLB shootdowns a run | "
             "instructions |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for w, output, times, memory in rows:
        if memory is None:
            memory_text = "?"
        elif not w.memory_limited:
            memory_text = f"{memory / 1024:.1f} MiB (not held to the limit)"
        else:
            over = "" if memory <= memory_limit_kib(w) else ": over"
            bound = (f" (≤ {w.memory_bound_kib / 1024:.1f} MiB, what its definitions need)"
                     if w.memory_bound_kib else "")
            memory_text = f"{memory / 1024:.1f} MiB{over}{bound}"
        extra = f"{memory_text} | {shootdowns_text(w)} | {instructions_text(w)} |"
        mine = times["splyx"]
        mine_median = statistics.median(mine)
        start = f"| {w.title} | {OUTPUT_TITLES[output]} | {mine_median:.3f} s"
        if not w.peers and w.invocation_target:
            lines.append(f"{start} | none | | {invocation_target_cells(w, output, mine, rows)} | "
                         f"{extra}")
        elif not w.peers:
            lines.append(f"{start} | none | | | | | {extra}")
        for peer, _ in w.peers:
            if peer not in times:
                lines.append(f"{start} | {peer} | {w.left_out.get(peer, 'not timed')} | | | | "
                             f"{extra}")
                continue
            theirs = times[peer]
            theirs_text = f"{statistics.median(theirs):.3f} s"
            if peer in w.differing_peers:
                lines.append(f"{start} | {peer} | {theirs_text} | output differs: not "
                             f"compared | | | {extra}")
                continue
            target = w.target(peer, output)
            target_text, met = "", ""
            tail_factor = None
            if target:
                factor, kind = target[:2]
                if len(target) > 2 and output == "file":
                    tail_factor = target[2]
            else:
                # Without a target, the ratio reads the way that is above one.
                factor, kind = None, ("faster" if statistics.median(theirs) > mine_median
                                      else "within")
            median, low, high, tail = ratio_spread(mine, theirs, kind)
            if kind == "faster":
                spread = f"{low:.1f}–{high:.1f}" + (f"; {tail:.1f}" if output == "file" else "")
                ratio = f"{median:.1f}× faster ({spread})"
            else:
                spread = f"{low:.2f}–{high:.2f}" + (f"; {tail:.2f}" if output == "file" else "")
                ratio = f"{median:.2f}× its time ({spread})"
            if factor is not None:
                if kind == "faster":
                    target_text = f"≥ {factor:g}× faster"
                    met = "yes" if median >= factor else "no"
                else:
                    target_text = f"≤ {factor:g}× its time"
                    met = "yes" if median <= factor else "no"
                if tail_factor is not None:
                    # Only "within" targets have one: the 90th percentile of the ratios.
                    target_text += f", 90th percentile ≤ {tail_factor:g}×"
                    tail_met = "yes" if tail <= tail_factor else "no"
                    met = f"{met}; 90th: {tail_met}"
            lines.append(f"{start} | {peer} | {theirs_text} | {ratio} | {target_text} | "
                         f"{met} | {extra}")
    return "\n".join(lines) + "\n"


def memory_limit_kib(w):
    """The peak memory that `w` is held to."""
    return w.memory_bound_kib or MEMORY_LIMIT_KIB


def per_invocation(w, times):
    """The median of `times` over the workload's invocations, in nanoseconds."""
    return statistics.median(times) / w.instruction_unit[1] * 1e9


def invocation_target_cells(w, output, mine, rows):
    """The cells of ratio, target and met for a workload held to a time an invocation against
    another workload's row of the same run and kind of output."""
    peer_name, factor = w.invocation_target
    target_text = f"≤ {factor:g}× the {peer_name} row's time an invocation"
    peer = next((other for other in rows
                 if other[0].name == peer_name and other[1] == output), None)
    if peer is None:
        return (f"{peer_name} not timed to {OUTPUT_TITLES[output]} in this run: not compared | "
                f"{target_text} | not known")
    theirs = peer[2]["splyx"]
    # Every run against every run, as for a peer, each time over its own invocations.
    scale = peer[0].instruction_unit[1] / w.instruction_unit[1]
    median, low, high, tail = (value * scale for value in ratio_spread(mine, theirs, "within"))
    ratio = (f"{per_invocation(w, mine):.1f} ns an invocation against the {peer_name} row's "
             f"{per_invocation(peer[0], theirs):.1f} ns: "
             f"{median:.2f}× ({low:.2f}–{high:.2f}; {tail:.2f})")
    return f"{ratio} | {target_text} | {'yes' if median <= factor else 'no'}"


def shootdowns_text(w):
    if not w.counts_shootdowns:
        return ""
    return "unavailable" if w.shootdowns is None else f"{w.shootdowns:g}"


def instructions_text(w):
    if w.instructions is None:
        return ""
    return f"{w.instructions:.2f} per {w.instruction_unit[0]}"


if __name__ == "__main__":
    sys.exit(main())

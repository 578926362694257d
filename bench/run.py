#!/usr/bin/env python3
"""Times splyx against cat, m4 and gpp on generated workloads.

Usage: bench/run.py [--splyx PATH] [--smoke] [--out FILE] [--scratch DIR] [--only NAME,...]

Generates each workload into a scratch directory, checks that splyx's output equals the
expected output (and that each peer's does, or the table says it differs), times splyx and its peers side by side with hyperfine (medians), records
splyx's peak memory with /usr/bin/time, and writes a Markdown table (to --out, and to
standard output). --smoke makes every workload tiny and only checks the outputs: it is a
test that the benchmark runs, not a measurement.

Needs hyperfine, m4, gpp, GNU time and a C compiler (Debian: hyperfine m4 gpp time gcc).
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PEER_TIMEOUT = 60  # seconds; a peer that takes longer is reported as not finishing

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


def percent_text(size, rng):
    # Every few bytes a "%" that starts no directive: printf formats, percentages and
    # keywords that stop one character short.
    pieces = ["printf(\"%d %s\\n\", n, s);", "100%", "50% off", "%D", "%DAT", "%DATE",
              "%DM", "%M", "%include%", "%%", "%Include x%", "%dm,x:y:%", "%m,x%"]
    lines = []
    total = 0
    while total < size:
        line = " ".join(rng.choice(pieces + WORDS[:4]) for _ in range(rng.randint(4, 12)))
        line += "\n"
        lines.append(line)
        total += len(line)
    return "".join(lines).encode()


class Workload:
    def __init__(self, name, title, directory):
        self.name = name
        self.title = title
        self.directory = directory
        self.splyx_args = []      # the arguments after the program, output to out.txt
        self.expected = b""
        self.peers = []           # (name, shell command writing to its output file, target)
        self.target = None        # (peer name, factor, "faster"|"within")
        self.differing_peers = set()  # commands whose output was not the expected one

    def path(self, name):
        return os.path.join(self.directory, name)


def make_text(name, title, generate, factor):
    def make(scratch, scale, rng):
        w = Workload(name, title, os.path.join(scratch, name))
        text = generate(int(256 * 2**20 * scale), rng)
        write(w.path("in.txt"), text)
        w.splyx_args = ["in.txt"]
        w.expected = text
        w.peers = [("cat", "cat in.txt > peer.txt")]
        w.target = ("cat", factor, "within")
        return w
    make.__name__ = f"make_{name}"
    return make


make_plain = make_text("plain", "plain text, no %", plain_text, 1.3)
make_percent = make_text("percent", "percent-dense text", percent_text, 2.0)


def make_macros(scratch, scale, rng):
    w = Workload("macros", "10,000 macros, 5 million invocations",
                 os.path.join(scratch, "macros"))
    count = 10000
    invocations = max(1000, int(5_000_000 * scale))
    names = [f"m{i:05d}" for i in range(count)]
    values = [f"value-{i:05d}" for i in range(count)]
    splyx_defs = "".join(f"%DM,{n}:{v}:%\n" for n, v in zip(names, values))
    m4_defs = "".join(f"m4_define(`{n}',`{v}')m4_dnl\n" for n, v in zip(names, values))
    gpp_defs = "".join(f"#define {n} {v}\n" for n, v in zip(names, values))
    body_splyx, body_plain, expected = [], [], []
    per_line = 5
    for start in range(0, invocations, per_line):
        picks = [rng.randrange(count) for _ in range(min(per_line, invocations - start))]
        body_splyx.append(" and ".join(f"see %M,{names[p]}% here" for p in picks) + "\n")
        body_plain.append(" and ".join(f"see {names[p]} here" for p in picks) + "\n")
        expected.append(" and ".join(f"see {values[p]} here" for p in picks) + "\n")
    write(w.path("in.txt"), (splyx_defs + "".join(body_splyx)).encode())
    write(w.path("in.m4"), (m4_defs + "".join(body_plain)).encode())
    write(w.path("in.gpp"), (gpp_defs + "".join(body_plain)).encode())
    w.splyx_args = ["in.txt"]
    # The definition lines leave their line feeds behind in splyx; the peers drop theirs.
    w.expected = ("\n" * count + "".join(expected)).encode()
    w.peer_expected = "".join(expected).encode()
    w.peers = [("m4", "m4 -P in.m4 > peer.txt"), ("gpp", "gpp in.gpp -o peer.txt")]
    w.target = ("m4", 20.0, "faster")
    return w


def make_includes(scratch, scale, rng):
    w = Workload("includes", "20,000 included files", os.path.join(scratch, "includes"))
    count = max(200, int(20000 * scale))
    names = [f"inc/f{i:05d}.txt" for i in range(count)]
    contents = [f"file {i:05d}: {rng.choice(WORDS)} {rng.choice(WORDS)}\n" for i in range(count)]
    for name, content in zip(names, contents):
        write(w.path(name), content.encode())
    write(w.path("top.txt"), "".join(f"%include {n}%\n" for n in names).encode())
    write(w.path("top.m4"), "".join(f"m4_include(`{n}')m4_dnl\n" for n in names).encode())
    write(w.path("top.gpp"), "".join(f"#include \"{n}\"\n" for n in names).encode())
    write(w.path("list.txt"), "".join(f"{n}\n" for n in names).encode())
    w.splyx_args = ["top.txt"]
    w.expected = "".join(c + "\n" for c in contents).encode()
    w.peer_expected = "".join(contents).encode()
    w.peers = [("m4", "m4 -P top.m4 > peer.txt"), ("gpp", "gpp top.gpp -o peer.txt"),
               ("floor", "./include_floor top.txt list.txt > peer.txt")]
    w.target = ("m4", 1.0, "within")
    w.floor_target = 1.2
    return w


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

    w.expected = output_of(0).encode()
    w.splyx_args = ["c000.txt"]
    w.peers = [("m4", "m4 -P m000.txt > peer.txt")]
    w.target = ("m4", 1.0, "within")
    return w


def make_many(scratch, scale, rng):
    w = Workload("many", "5,000 input files", os.path.join(scratch, "many"))
    count = max(50, int(5000 * scale))
    names = [f"f{i:05d}.txt" for i in range(count)]
    contents = [plain_text(rng.randint(200, 4000), rng) for _ in range(count)]
    for name, content in zip(names, contents):
        write(w.path(name), content)
    write(w.path("names.txt"), "\n".join(names).encode())
    w.splyx_args = names
    w.expected = b"".join(contents)
    w.peers = [("cat", "xargs -a names.txt cat > peer.txt")]
    w.splyx_via_xargs = True
    w.target = ("cat", 1.5, "within")
    return w


MAKERS = [make_plain, make_percent, make_macros, make_includes, make_chain, make_many]


def splyx_command(w, splyx):
    if getattr(w, "splyx_via_xargs", False):
        return f"xargs -a names.txt {splyx} '>out.txt'"
    return " ".join([splyx] + [f"'{a}'" for a in w.splyx_args] + ["'>out.txt'"])


def check_output(w, splyx):
    result = subprocess.run(splyx_command(w, splyx), shell=True, cwd=w.directory,
                            capture_output=True)
    with open(w.path("out.txt"), "rb") as f:
        output = f.read()
    if result.returncode != 0 or output != w.expected:
        return (f"splyx output differs from the expected output (status "
                f"{result.returncode}, {len(output)} bytes, expected {len(w.expected)}; "
                f"stderr: {result.stderr.decode(errors='replace')[:200]})")
    return None


def peak_memory_kib(w, splyx):
    result = subprocess.run(f"/usr/bin/time -f %M sh -c \"{splyx_command(w, splyx)}\"",
                            shell=True, cwd=w.directory, capture_output=True)
    try:
        return int(result.stderr.decode().strip().splitlines()[-1])
    except (ValueError, IndexError):
        return None


def peer_finishes(w, command):
    """Runs a peer once; records whether it did the same work (its output as expected)."""
    try:
        subprocess.run(command, shell=True, cwd=w.directory, capture_output=True,
                       timeout=PEER_TIMEOUT)
        with open(w.path("peer.txt"), "rb") as f:
            if f.read() != getattr(w, "peer_expected", w.expected):
                w.differing_peers.add(command)
        return True
    except subprocess.TimeoutExpired:
        subprocess.run("pkill -f 'gpp in.gpp' ; pkill -f 'gpp top.gpp'", shell=True)
        return False


def hyperfine(w, commands, runs):
    export = w.path("hyperfine.json")
    args = ["hyperfine", "--warmup", "1", "--runs", str(runs), "--export-json", export,
            "--style", "none"]
    for name, command in commands:
        args += ["-n", name, command]
    subprocess.run(args, cwd=w.directory, check=True, stdout=subprocess.DEVNULL)
    with open(export) as f:
        return {r["command"]: r["median"] for r in json.load(f)["results"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--splyx", default=os.path.join(HERE, "..", "build", "splyx"))
    parser.add_argument("--smoke", action="store_true")
    parser.add_argument("--out")
    parser.add_argument("--scratch")
    parser.add_argument("--only", help="comma-separated workload names")
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    splyx = os.path.abspath(options.splyx)
    scale = 1 / 1024 if options.smoke else 1.0
    scratch = options.scratch or tempfile.mkdtemp(prefix="splyx_bench_")
    os.makedirs(scratch, exist_ok=True)
    rng = random.Random(2026)
    only = set(options.only.split(",")) if options.only else None
    failures = []
    passed = 0
    rows = []
    try:
        for make in MAKERS:
            name = make.__name__[len("make_"):]
            if only and name not in only:
                continue
            w = make(scratch, scale, rng)
            if w.name == "includes":
                subprocess.run(["cc", "-O2", "-o", w.path("include_floor"),
                                os.path.join(HERE, "include_floor.c")], check=True)
            problem = check_output(w, splyx)
            if problem:
                failures.append(f"{w.name}: {problem}")
                print(f"FAIL {w.name}: {problem}")
                continue
            print(f"ok   {w.name}: splyx output as expected")
            passed += 1
            if options.smoke:
                continue
            commands = [("splyx", splyx_command(w, splyx))]
            for peer, command in w.peers:
                # A peer that does not finish in time is shown as such, not timed.
                if peer_finishes(w, command):
                    commands.append((peer, command))
            medians = hyperfine(w, commands, options.runs)
            memory = peak_memory_kib(w, splyx)
            rows.append((w, medians, memory))
    finally:
        if not options.scratch:
            shutil.rmtree(scratch, ignore_errors=True)
    if not options.smoke:
        table = render(rows)
        print(table)
        if options.out:
            with open(options.out, "w") as f:
                f.write(table)
    print(f"{passed} passed, {len(failures)} failed")
    return 1 if failures else 0


def render(rows):
    lines = ["| workload | splyx | peer | peer time | splyx vs peer | target | met | splyx peak memory |",
             "|---|---|---|---|---|---|---|---|"]
    for w, medians, memory in rows:
        differing = {peer for peer, command in w.peers if command in w.differing_peers}
        mine = medians["splyx"]
        memory_text = f"{memory / 1024:.1f} MiB" if memory else "?"
        for peer, _ in w.peers:
            if peer not in medians:
                lines.append(f"| {w.title} | {mine:.3f} s | {peer} | did not finish in "
                             f"{PEER_TIMEOUT} s | | | | {memory_text} |")
                continue
            theirs = medians[peer]
            if peer in differing:
                lines.append(f"| {w.title} | {mine:.3f} s | {peer} | {theirs:.3f} s | "
                             f"output differs: not compared | | | {memory_text} |")
                continue
            target_text, met = "", ""
            factor_limit = None
            if w.target and w.target[0] == peer:
                _, factor_limit, kind = w.target
            elif peer == "floor":
                factor_limit, kind = w.floor_target, "within"
            if factor_limit is not None:
                if kind == "faster":
                    target_text = f"≥ {factor_limit:g}× faster"
                    met = "yes" if theirs / mine >= factor_limit else "no"
                else:
                    target_text = f"≤ {factor_limit:g}× its time"
                    met = "yes" if mine / theirs <= factor_limit else "no"
            ratio = (f"{theirs / mine:.1f}× faster" if mine < theirs
                     else f"{mine / theirs:.2f}× its time")
            lines.append(f"| {w.title} | {mine:.3f} s | {peer} | {theirs:.3f} s | {ratio} | "
                         f"{target_text} | {met} | {memory_text} |")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    sys.exit(main())

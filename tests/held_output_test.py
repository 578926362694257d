#!/usr/bin/env python3
"""Windows outputs that another program holds open, their attributes, a full disk, and Ctrl+C
(the Windows build, with tests/support/hold_file.cpp as the other program).

Usage: held_output_test.py --splyx "COMMAND" --program SPLYX.EXE --hold "COMMAND"

The program itself, without an emulator, is what the other program starts for the interrupt.
"""

import argparse
import glob
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time

OLD = b"old\r\n"
NEW = b"new\r\n"


def wait_for(condition, what, seconds=60):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(f"no {what} after {seconds} s")
        time.sleep(0.05)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def spools_of(scratch, name):
    return glob.glob(os.path.join(scratch, f".{name}.*.tmp"))


class Checks:
    def __init__(self, splyx, program, hold):
        self.splyx = splyx
        self.program = program
        self.hold = hold
        self.failures = []
        self.passed = 0

    def check(self, ok, what):
        if ok:
            self.passed += 1
        else:
            self.failures.append(what)

    def attributes(self, scratch, name, *changes):
        result = subprocess.run(self.hold + ["attributes", name, *changes], cwd=scratch,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        if result.returncode != 0:
            raise RuntimeError(f"attributes of {name}: {result.stderr!r}")
        return result.stdout.decode().split()

    def held_outputs(self, scratch):
        """The output held open by another program, as each way of sharing it allows. The run
        reads a pipe that stays open: a run that reached its inputs would wait on it. A file
        that may be written but not deleted is written in place; one that may be deleted too
        is replaced by the spool, renamed over it (a new file, under wine a new inode)."""
        cases = [
            ("none", 1, None),
            ("read", 1, None),
            ("read-write", 0, "in place"),
            ("read-write-delete", 0, "renamed"),
        ]
        in_use = (b"splyx: unable to open output file held.txt\r\n"
                  b"  reason: the file is in use by another program\r\n")
        for share, status, way in cases:
            write(os.path.join(scratch, "held.txt"), OLD)
            before = os.stat(os.path.join(scratch, "held.txt")).st_ino
            holder = subprocess.Popen(self.hold + ["hold", share, "held.txt"], cwd=scratch,
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE)
            try:
                self.check(holder.stdout.readline().strip() == b"held", f"{share}: not held")
                run = subprocess.Popen(self.splyx + ["a.txt", "-", ">held.txt"], cwd=scratch,
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
                if status == 1:
                    # Ends before it reads standard input, which is still open.
                    message = run.stderr.read()
                    run.wait(timeout=60)
                    run.stdin.close()
                    self.check(message == in_use, f"{share}: message {message!r}")
                else:
                    run.stdin.write(b"more\n")
                    run.stdin.close()
                    message = run.stderr.read()
                    run.wait(timeout=60)
                    self.check(message == b"", f"{share}: message {message!r}")
                self.check(run.returncode == status,
                           f"{share}: status {run.returncode}, expected {status}")
            finally:
                holder.stdin.close()
                holder.wait(timeout=60)
            expected = OLD if status == 1 else NEW + b"more\r\n"
            content = read(os.path.join(scratch, "held.txt"))
            self.check(content == expected, f"{share}: held.txt holds {content!r}")
            self.check(not spools_of(scratch, "held.txt"), f"{share}: a spool was left")
            if way and os.name != "nt":
                after = os.stat(os.path.join(scratch, "held.txt")).st_ino
                self.check((after == before) == (way == "in place"),
                           f"{share}: not {way} (inode {before} before, {after} after)")

    def kept_attributes(self, scratch):
        """An output keeps the attributes it had; the spool, hidden, gives it none."""
        cases = [
            (["+h", "+s", "+a"], ["hidden", "system", "archive"]),
            (["+h", "-s", "+a"], ["hidden", "archive"]),
            (["-h", "-s", "-a"], []),
        ]
        for changes, kept in cases:
            write(os.path.join(scratch, "out.txt"), OLD)
            self.attributes(scratch, "out.txt", *changes)
            run = subprocess.Popen(self.splyx + ["-", ">out.txt"], cwd=scratch,
                                   stdin=subprocess.PIPE, stderr=subprocess.PIPE)
            wait_for(lambda: spools_of(scratch, "out.txt"), "spool")
            spool = os.path.basename(spools_of(scratch, "out.txt")[0])
            # Under wine a leading dot hides a name too; the unit tests check the attribute
            # of a spool without one.
            self.check("hidden" in self.attributes(scratch, spool),
                       f"{changes}: the spool is not hidden")
            run.stdin.write(b"new\n")
            run.stdin.close()
            message = run.stderr.read()
            run.wait(timeout=60)
            self.check(run.returncode == 0 and message == b"",
                       f"{changes}: status {run.returncode}, {message!r}")
            self.check(read(os.path.join(scratch, "out.txt")) == NEW, f"{changes}: not written")
            after = self.attributes(scratch, "out.txt")
            # Writing a file marks it to be archived: the one attribute that may come.
            self.check([a for a in after if a != "archive"] == [a for a in kept if a != "archive"]
                       and ("archive" not in kept or "archive" in after),
                       f"{changes}: attributes {after} after the run, expected {kept}")

    def hard_link(self, scratch):
        """A file with two names is written in place: both names show the new text."""
        write(os.path.join(scratch, "linked.txt"), OLD)
        os.link(os.path.join(scratch, "linked.txt"), os.path.join(scratch, "other.txt"))
        result = subprocess.run(self.splyx + ["a.txt", ">linked.txt"], cwd=scratch,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.check(result.returncode == 0, f"hard link: status {result.returncode}")
        self.check(read(os.path.join(scratch, "other.txt")) == NEW,
                   "hard link: the other name lost the file")
        self.check(os.stat(os.path.join(scratch, "linked.txt")).st_nlink == 2,
                   "hard link: the names are no longer one file")

    def full_disks(self, scratch):
        """A disk that holds the spool but not the copy of it into the file, and one that does
        not hold the spool: the file stays as it was, whichever way it takes, but for the
        rename, which needs no more room. Wine's drive Z: is the Linux root, where a small
        tmpfs is mounted (as root, in the namespace that the wine server shares)."""
        disk = os.path.join(scratch, "disk")
        os.mkdir(disk)
        if os.name == "nt" or os.geteuid() != 0 or subprocess.run(
                ["mount", "-t", "tmpfs", "-o", "size=1200k", "tmpfs", disk],
                capture_output=True).returncode != 0:
            print("skip full disks: they need a small tmpfs mounted, which needs root on Linux")
            return
        subprocess.run(["umount", disk], check=True)
        line = b"%099d\r\n" % 0
        new_850k, new_2m = line * 8500, line * 20000
        old_260k, old_10k = b"the old text\r\n" * 18572, b"the old text\r\n" * 714
        cases = [
            # disk size, old text, new text, redirection, other name, room for the new text
            ("1200k", old_260k, new_850k, ">", False, True),
            ("1200k", old_260k, new_850k, ">", True, False),
            ("1200k", old_260k, new_850k, ">>", False, False),
            ("1m", old_10k, new_2m, ">", False, False),
            ("1m", old_10k, new_2m, ">>", False, False),
            ("1m", old_10k, new_2m, ">", True, False),
        ]
        write(os.path.join(scratch, "new_850k.txt"), new_850k)
        write(os.path.join(scratch, "new_2m.txt"), new_2m)
        for size, old, new, form, linked, fits in cases:
            what = f"a {size} disk, {len(old)} bytes old, {len(new)} new, {form}" + (
                ", two names" if linked else "")
            subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size}", "tmpfs", disk],
                           check=True)
            try:
                out = os.path.join(disk, "out.txt")
                write(out, old)
                if linked:
                    os.link(out, os.path.join(disk, "other.txt"))
                source = "new_850k.txt" if new is new_850k else "new_2m.txt"
                result = subprocess.run(self.splyx + [source, form + "disk\\out.txt"],
                                        cwd=scratch, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=60)
                content = read(out)
                if fits:
                    self.check(result.returncode == 0 and content == new,
                               f"{what}: status {result.returncode}, {len(content)} bytes")
                else:
                    self.check(result.returncode == 1, f"{what}: status {result.returncode}")
                    self.check(content == old, f"{what}: the file holds {len(content)} bytes")
                    self.check(result.stderr.endswith(b"splyx: disk\\out.txt is left as it was\r\n"),
                               f"{what}: message {result.stderr!r}")
                self.check(not spools_of(disk, "out.txt"), f"{what}: a spool was left")
            finally:
                subprocess.run(["umount", disk], check=True)

    def interrupt(self, scratch):
        """Ctrl+C while the run reads its console: the spool goes, the output stays as it was,
        and the run ends with the status of an interrupt."""
        write(os.path.join(scratch, "out.txt"), OLD)
        command = self.hold + ["interrupt", "go", "report", self.program, "-", ">out.txt"]
        if os.name != "nt":
            # Wine gives a program a console, which the event needs, only on a terminal.
            command = ["script", "-qfec", shlex.join(command), "/dev/null"]
        holder = subprocess.Popen(command, cwd=scratch, stdin=subprocess.PIPE,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for(lambda: spools_of(scratch, "out.txt"), "spool")
            write(os.path.join(scratch, "go"), b"")
            holder.wait(timeout=60)
        finally:
            if holder.poll() is None:
                holder.kill()
        report = read(os.path.join(scratch, "report")).replace(b"\r", b"")
        # STATUS_CONTROL_C_EXIT, as the system's own handler ends a process.
        self.check(report == b"sent\nstatus c000013a\n", f"interrupt: {report!r}")
        self.check(read(os.path.join(scratch, "out.txt")) == OLD, "interrupt: out.txt changed")
        self.check(not spools_of(scratch, "out.txt"), "interrupt: a spool was left")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splyx", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--hold", required=True)
    options = parser.parse_args()
    if os.name != "nt" and shutil.which("script") is None:
        print("FAIL: the interrupt needs script(1) to give wine a terminal")
        return 1
    checks = Checks(shlex.split(options.splyx), options.program, shlex.split(options.hold))
    with tempfile.TemporaryDirectory(prefix="splyx_held_") as scratch:
        write(os.path.join(scratch, "a.txt"), NEW)
        for test in (checks.held_outputs, checks.kept_attributes, checks.hard_link,
                     checks.full_disks, checks.interrupt):
            try:
                test(scratch)
            except (TimeoutError, RuntimeError, subprocess.TimeoutExpired) as error:
                checks.failures.append(f"{test.__name__}: {error}")
    for failure in checks.failures:
        print("FAIL:", failure)
    print(f"{checks.passed} passed, {len(checks.failures)} failed")
    return 1 if checks.failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The PowerShell completion, read without PowerShell: it is plain ASCII, its brackets,
strings and comments are closed and nested rightly, it registers itself for splyx and splyx.exe, and its table of
options holds every long option that `splyx --help` shows, each taking what the help says it
takes (a file, a folder, one of some words, other text, or nothing).

Usage: completion_powershell_test.py --splyx "COMMAND" COMPLETION.ps1
"""

import argparse
import re
import shlex
import subprocess
import sys

FAILURES = []


def structure_faults(text):
    """Where the script's brackets, strings and comments do not close or nest, as messages.
    Knows PowerShell's line and block comments, its single-quoted strings (with '' inside),
    its double-quoted ones (with `x, "" and $(...) inside) and backtick escapes in code."""
    faults = []
    closing = {"(": ")", "{": "}", "[": "]"}
    # The open brackets and the double-quoted strings that a $( ... ) stands in.
    stack = []
    line = 1
    index = 0
    in_string = False

    def where():
        return f"line {line}"

    while index < len(text):
        char = text[index]
        pair = text[index : index + 2]
        if char == "\n":
            line += 1
        if in_string:
            if char == "`":
                index += 2
                continue
            if pair == '""':
                index += 2
                continue
            if char == '"':
                in_string = False
            elif pair == "$(":
                stack.append(('"', line))
                stack.append(("(", line))
                in_string = False
                index += 2
                continue
            index += 1
            continue
        if pair == "<#":
            end = text.find("#>", index + 2)
            if end < 0:
                faults.append(f"{where()}: a block comment is not closed")
                break
            line += text.count("\n", index, end)
            index = end + 2
            continue
        if char == "#":
            end = text.find("\n", index)
            index = len(text) if end < 0 else end
            continue
        if char == "`":
            if text[index + 1 : index + 2] == "\n":
                line += 1
            index += 2
            continue
        if char == "'":
            end = index + 1
            while True:
                end = text.find("'", end)
                if end < 0 or text[end + 1 : end + 2] != "'":
                    break
                end += 2
            if end < 0:
                faults.append(f"{where()}: a single-quoted string is not closed")
                break
            line += text.count("\n", index, end)
            index = end + 1
            continue
        if char == '"':
            in_string = True
        elif char in closing:
            stack.append((char, line))
        elif char in closing.values():
            if not stack or closing.get(stack[-1][0]) != char:
                faults.append(f"{where()}: {char} closes nothing open")
                break
            stack.pop()
            # The end of a $( ... ): back into the string that it stands in.
            if stack and stack[-1][0] == '"':
                stack.pop()
                in_string = True
        index += 1
    if in_string:
        faults.append(f"{where()}: a double-quoted string is not closed")
    for opened, opened_line in stack:
        faults.append(f"line {opened_line}: {opened} is not closed")
    return faults


def help_options(command):
    """The long options that --help shows: {name: what follows it, or None}, where "what
    follows" is the word after it (FILE, DIR, NAME=TEXT), "=" and the words it takes, or "[="
    and what it takes after "=" alone, when it may be left out (--line-markers[=F])."""
    completed = subprocess.run(command + ["--help"], stdout=subprocess.PIPE,
                               stdin=subprocess.DEVNULL, timeout=60, check=True)
    options = {}
    for line in completed.stdout.decode().splitlines():
        match = re.match(r"  (--[a-z][a-z0-9-]*)(?:( |=|\[=)([^\s\]]+)\]?)?(?:\s{2,}|$)", line)
        if match:
            name, separator, takes = match.groups()
            options[name] = None if takes is None else (separator.strip() + takes)
    return options


def completion_options(text):
    """The completion's table of options: {name: what it completes after it}."""
    table = re.search(r"\$options = \[ordered\]@\{\n(.*?)\n\s*\}", text, re.DOTALL)
    if not table:
        FAILURES.append("no table of options ($options = [ordered]@{ ... }) found")
        return {}
    options = {}
    for entry in table.group(1).splitlines():
        match = re.fullmatch(r"\s*'(--[a-z0-9-]+)'\s*=\s*'([^']*)'\s*", entry)
        if not match:
            FAILURES.append(f"an entry of the table of options is not 'NAME' = 'WHAT': {entry}")
            continue
        options[match.group(1)] = match.group(2)
    return options


def check_option(name, shown, completed):
    """Whether the completion completes after `name` what --help says it takes."""
    if shown is None:
        expected = "nothing"
        fits = completed == ""
    elif shown in ("FILE", "DIR", "MAP"):
        # A map is a file.
        expected = "FILE" if shown == "MAP" else shown
        fits = completed == expected
    elif shown.startswith("[="):
        # --line-markers[=F]: the next word is an input, never the option's value.
        expected = "a value after \"=\" alone (written '=WHAT')"
        fits = completed.startswith("=") and len(completed) > 1
    elif shown.startswith("="):
        # --diagnostics=json: one of some words, json among them.
        expected = f"a choice of words with {shown[1:]}"
        fits = shown[1:] in completed.split("|") and "|" in completed
    else:
        expected = f"text ({shown})"
        fits = completed not in ("", "FILE", "DIR") and "|" not in completed
    if not fits:
        FAILURES.append(f"{name} completes {completed!r}, but takes {expected} in --help")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splyx", required=True)
    parser.add_argument("completion")
    options = parser.parse_args()
    with open(options.completion, encoding="utf-8") as f:
        text = f.read()

    # Windows PowerShell 5.1 reads a script without a byte order mark in the ANSI code page.
    if not text.isascii():
        FAILURES.append("the script is not plain ASCII")
    FAILURES.extend(structure_faults(text))
    registration = re.search(r"^Register-ArgumentCompleter -Native -CommandName (.+?) "
                             r"-ScriptBlock \{$", text, re.MULTILINE)
    names = registration and {n.strip(" '") for n in registration.group(1).split(",")}
    if names != {"splyx", "splyx.exe"}:
        FAILURES.append("no Register-ArgumentCompleter -Native for splyx and splyx.exe")

    shown = help_options(shlex.split(options.splyx))
    if len(shown) < 2 or "--output" not in shown:
        FAILURES.append(f"--help shows no options that could be read: {sorted(shown)}")
    table = completion_options(text)
    for name in sorted(shown):
        if name not in table:
            FAILURES.append(f"{name}, which --help shows, is not completed")
        else:
            check_option(name, shown[name], table[name])

    for failure in FAILURES:
        print(f"FAIL: {failure}")
    if FAILURES:
        print(f"{len(FAILURES)} failed")
        sys.exit(1)
    print(f"{len(shown)} options of --help checked in {len(table)} completed")
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()

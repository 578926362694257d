#!/usr/bin/env python3
"""--diagnostics=gnu: a failure is written as compilers write an error, with its details and
the includers on the way as notes, and warnings as the text form writes them; then the
editors' own parsers of compilers' messages, vim's quickfix (its default 'errorformat') and
Emacs' compilation mode, are run on what it wrote and must find each place, with its column.

Usage: diagnostics_gnu_test.py --splyx "COMMAND" [--windows]
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

FAILURES = []
SKIPPED = set()

# A failure in a macro's text in an included file, and a warning in another included file.
TREE = {
    "main.txt": b"first\n  %include b/ch.txt%\n",
    "b/ch.txt": b"x\n%DM,m:<%include gone.txt%>:% then %M,m%\n",
    "warned.txt": b"title\n%include b/w.txt%\n",
    "b/w.txt": b"one\n  %M,nothing%\n",
    "quoted.txt": b'a %include "q.txt"%\n',
    "lib/.keep": b"",
}

# vim, with no settings of the user's and the default 'errorformat', which reads gcc's
# messages: each valid entry of the quickfix list as FILE:LINE:COL.
VIM_SCRIPT = r"""set errorformat&
cgetfile errors.txt
let s:found = []
for s:entry in getqflist()
  if s:entry.valid
    call add(s:found, bufname(s:entry.bufnr) . ':' . s:entry.lnum . ':' . s:entry.col)
  endif
endfor
call writefile(s:found, 'vim.out')
qall!
"""

# Emacs' compilation mode on the same text: each message it recognises as FILE:LINE:COL:TYPE,
# TYPE 2 for an error, 1 for a warning and 0 for a note.
EMACS_SCRIPT = r"""(require 'compile)
(let ((found '()))
  (with-temp-buffer
    (insert-file-contents "errors.txt")
    (compilation-mode)
    (compilation--ensure-parse (point-max))
    (goto-char (point-min))
    (while (not (eobp))
      (let ((message (get-text-property (point) 'compilation-message)))
        (when message
          (let ((place (compilation--message->loc message)))
            (push (format "%s:%s:%s:%s" (caar (compilation--loc->file-struct place))
                          (compilation--loc->line place) (compilation--loc->col place)
                          (compilation--message->type message))
                  found))))
      (forward-line 1)))
  (with-temp-file "emacs.out"
    (dolist (line (nreverse found)) (insert line "\n"))))
"""


def check(what, got, expected):
    if got != expected:
        FAILURES.append(f"{what}:\n    got      {got!r}\n    expected {expected!r}")


def run(command, scratch, arguments):
    completed = subprocess.run(command + arguments, cwd=scratch, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return completed.returncode, completed.stdout, completed.stderr.replace(b"\r\n", b"\n")


def editor_places(scratch, errors):
    """What vim and Emacs find in `errors`, each where it is installed."""
    with open(os.path.join(scratch, "errors.txt"), "wb") as f:
        f.write(errors)
    found = {}
    if shutil.which("vim"):
        with open(os.path.join(scratch, "quickfix.vim"), "w") as f:
            f.write(VIM_SCRIPT)
        subprocess.run(["vim", "-es", "-N", "-u", "NONE", "-i", "NONE", "-S", "quickfix.vim"],
                       cwd=scratch, stdin=subprocess.DEVNULL, check=True, timeout=60)
        with open(os.path.join(scratch, "vim.out"), encoding="utf-8") as f:
            found["vim"] = f.read().splitlines()
    else:
        SKIPPED.add("vim")
    if shutil.which("emacs"):
        with open(os.path.join(scratch, "compilation.el"), "w") as f:
            f.write(EMACS_SCRIPT)
        subprocess.run(["emacs", "--batch", "-Q", "-l", "compilation.el"], cwd=scratch,
                       stdin=subprocess.DEVNULL, check=True, timeout=120)
        with open(os.path.join(scratch, "emacs.out"), encoding="utf-8") as f:
            found["emacs"] = f.read().splitlines()
    else:
        SKIPPED.add("emacs")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--splyx", required=True)
    parser.add_argument("--windows", action="store_true")
    options = parser.parse_args()
    command = shlex.split(options.splyx)
    command = [os.path.abspath(word) if os.sep in word and os.path.exists(word) else word
               for word in command]
    with tempfile.TemporaryDirectory(prefix="splyx_gnu_") as scratch:
        for name, content in TREE.items():
            os.makedirs(os.path.join(scratch, os.path.dirname(name)), exist_ok=True)
            with open(os.path.join(scratch, name), "wb") as f:
                f.write(content)

        # The failure: where the invocation stands, its details at the same place, the
        # includer's directive; the output as without the option.
        status, out, err = run(command, scratch, ["--diagnostics=gnu", "main.txt"])
        _, text_out, text_err = run(command, scratch, ["main.txt"])
        check("failure status and output", (status, out), (1, text_out))
        failure = (b'b/ch.txt:2:35: error: Unable to open file "b/gone.txt".  splyx abandoned\n'
                   b"b/ch.txt:2:35: note: reason: No such file or directory\n"
                   b"b/ch.txt:2:35: note: in macro m\n"
                   b"main.txt:2:3: note: included from here\n")
        check("failure", err, failure)
        # The default form keeps its lines.
        check("text form", text_err,
              b'Unable to open file "b/gone.txt".  splyx abandoned\n'
              b"  reason: No such file or directory\n  in macro m\n  at b/ch.txt:2\n"
              b"  included from main.txt:2\n")
        found = editor_places(scratch, err)
        if "vim" in found:
            check("vim's quickfix list", found["vim"],
                  ["b/ch.txt:2:35"] * 3 + ["main.txt:2:3"])
        if "emacs" in found:
            check("Emacs' compilation messages", found["emacs"],
                  ["b/ch.txt:2:35:2", "b/ch.txt:2:35:0", "b/ch.txt:2:35:0", "main.txt:2:3:0"])

        # Warnings as the text form gives them, and the failure of --strict after them.
        status, _, err = run(command, scratch, ["--diagnostics=gnu", "--strict", "warned.txt"])
        _, _, text_err = run(command, scratch, ["--strict", "warned.txt"])
        warning = b"b/w.txt:2:3: warning: macro nothing is not defined\n  included from warned.txt:2\n"
        check("warnings", (status, err),
              (1, warning + b"splyx: error: 1 warning under --strict\n"))
        check("warnings as in the text form", text_err,
              warning + b"splyx: 1 warning under --strict\n")
        found = editor_places(scratch, err)
        if "vim" in found:
            check("vim's quickfix list of a warning", found["vim"], ["b/w.txt:2:3"])
        if "emacs" in found:
            check("Emacs' compilation messages of a warning", found["emacs"], ["b/w.txt:2:3:1"])

        # The names also tried and the hint are notes at the failure's place too.
        status, _, err = run(command, scratch, ["--diagnostics=gnu", "--include-dir", "lib",
                                                "quoted.txt"])
        # The reason is in the system's words (Windows takes no quotes in a name), and a name
        # joined to a folder has the system's separator.
        lines = err.split(b"\n")
        reason_note = b"quoted.txt:1:3: note: reason: "
        reason = lines[1] if len(lines) > 1 and lines[1].startswith(reason_note) else b""
        separator = b"\\" if options.windows else b"/"
        check("also tried and a hint", (status, err),
              (1, b'quoted.txt:1:3: error: Unable to open file "\"q.txt\"".  splyx abandoned\n'
                  + (reason or reason_note + b"(missing)") + b"\n"
                  b'quoted.txt:1:3: note: also tried: lib' + separator + b'"q.txt"\n'
                  b"quoted.txt:1:3: note: hint: the quotes are part of the name; write the name "
                  b"without them\n"))

        # A failure that no directive made: the program's name stands for the place.
        status, _, err = run(command, scratch, ["--diagnostics", "gnu", "none.txt"])
        check("no place", (status, err),
              (1, b"splyx: error: Unable to open file none.txt.  splyx abandoned\n"
                  b"splyx: note: reason: No such file or directory\n"))
        status, _, err = run(command, scratch, ["--diagnostics=gnu", "--no-such-option"])
        check("a refused command line", (status, err),
              (1, b"splyx: error: unknown option --no-such-option\n"
                  b"splyx: note: Try splyx --help, or put -- before an input whose name begins "
                  b"with --.\n"))

    for editor in sorted(SKIPPED):
        print(f"SKIP {editor}: not installed, its reading of the messages is not checked")
    for failure in FAILURES:
        print("FAIL:", failure)
    print(f"{0 if FAILURES else 1} passed, {1 if FAILURES else 0} failed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())

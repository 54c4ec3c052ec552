#!/usr/bin/env python3
"""The sessions the docs show, against the program itself.

Every transcript of a session in the docs (the README, the manual page, the Windows
LEGGIMI.txt, doc/) is read line by line: the title, the two prompts with what the person typed
after them, the result line, the empty line and, where it is shown, the pause prompt. The
program is then run with what the transcript says was typed, and what it writes must be the
transcript's own lines, without the typing a terminal echoes: its texts, the result the docs
give, and the pause prompt of the host the transcript is from (the POSIX program's own, or the
Windows command interpreter's, in Italian). A transcript in a file that this list does not
name fails too, so that a new copy is checked from the start.

Usage: check-transcripts.py SOURCE_DIR PROGRAM WINDOWS_PAUSE_PROMPT
The program's texts come from the environment, as CMake gives them to every test:
SOMMA_TITLE, SOMMA_FIRST_PROMPT, SOMMA_SECOND_PROMPT, SOMMA_RESULT_TEXT, SOMMA_PAUSE_PROMPT.
"""
import os
import pathlib
import subprocess
import sys

source, program, windows_pause = sys.argv[1:]
texts = {name: os.environ["SOMMA_" + name] for name in
         ("TITLE", "FIRST_PROMPT", "SECOND_PROMPT", "RESULT_TEXT", "PAUSE_PROMPT")}

# Each file with a transcript: the host whose pause it shows, whether it shows it, and whether
# its trailing blanks are lost on the way to the reader (roff drops them).
DOCS = {
    "README.md": ("posix", True, False),
    "doc/somma-frazioni.1.in": ("posix", True, True),
    "doc/platforms.md": ("windows", True, False),
    "src/windows/LEGGIMI.txt.in": ("windows", False, False),
}

failures = []


def fail(where, message):
    failures.append(f"{where}: {message}")


def check(path, at, lines, host, shows_pause, blanks_lost):
    where = f"{path}:{at + 1}"
    indent = lines[at][: len(lines[at]) - len(lines[at].lstrip(" "))]
    count = 6 if shows_pause else 5
    block = lines[at: at + count]
    if len(block) < count or not all(line.startswith(indent) or line == "" for line in block):
        fail(where, f"the transcript is cut short: {block!r}")
        return
    block = [line[len(indent):] for line in block]
    shown = block[:]
    if blanks_lost:
        shown = [line.rstrip(" ") for line in shown]
    # What the person typed follows each prompt: the prompt itself must be the program's.
    typed = []
    for line, prompt in ((block[1], texts["FIRST_PROMPT"]), (block[2], texts["SECOND_PROMPT"])):
        if not line.startswith(prompt):
            fail(where, f"{line!r} does not start with the prompt {prompt!r}")
            return
        typed.append(line[len(prompt):])
    run = subprocess.run([program], input="\n".join(typed) + "\n", capture_output=True, text=True,
                         timeout=60, check=False)
    if run.returncode != 0:
        fail(where, f"the program ended with status {run.returncode}: {run.stderr}")
        return
    # Through a pipe nothing is echoed, and the POSIX program's pause writes its prompt and a
    # line end and goes on: its lines are the title, the two prompts and the result on one,
    # the empty line and the pause prompt. A terminal shows what was typed after each prompt.
    written = run.stdout.split("\n")
    prompts = texts["FIRST_PROMPT"] + texts["SECOND_PROMPT"]
    if len(written) < 4 or not written[1].startswith(prompts):
        fail(where, f"the program did not write its dialogue as expected: {run.stdout!r}")
        return
    pause = written[3] if host == "posix" else windows_pause
    expected = [written[0], texts["FIRST_PROMPT"] + typed[0], texts["SECOND_PROMPT"] + typed[1],
                written[1][len(prompts):], written[2], pause][:count]
    if blanks_lost:
        expected = [line.rstrip(" ") for line in expected]
    if shown != expected:
        for number, (doc_line, program_line) in enumerate(zip(shown, expected)):
            if doc_line != program_line:
                fail(where, f"line {number + 1} of the transcript is {doc_line!r}; the program writes {program_line!r}")
    else:
        print(f"{where}: the session with {typed[0]!r} and {typed[1]!r} is the program's ({host})")


found = set()
# The texts a reader meets: the top folder's, and those of the folders that ship or document
# the program (never a build tree, which may stand in the source).
root = pathlib.Path(source)
candidates = [path for path in root.iterdir()] + [path for folder in ("doc", "src", "data", "debian")
                                                  for path in (root / folder).glob("**/*")]
for path in sorted(candidates):
    relative = path.relative_to(source).as_posix()
    if not path.is_file() or path.suffix not in (".md", ".in", ".txt", ".1", ""):
        continue
    try:
        lines = path.read_text(encoding="utf-8").split("\n")
    except UnicodeDecodeError:
        continue
    for at, line in enumerate(lines):
        if line.strip() == texts["TITLE"]:
            if relative not in DOCS:
                fail(f"{relative}:{at + 1}", "a transcript in a file whose host this check does not know")
                continue
            found.add(relative)
            check(relative, at, lines, *DOCS[relative])
for relative in sorted(set(DOCS) - found):
    fail(relative, "no transcript found, where one was")

for failure in failures:
    print(f"FAILED: {failure}")
sys.exit(1 if failures else 0)

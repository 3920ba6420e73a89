#!/usr/bin/env python3
"""Runs the commands the README and docs/ show, as written, and checks the ones it cannot run.

  check_docs.py SOURCE RUN_TILEDEMO RUN_REPLAY RUN_ASSETS RUN_GFX_DEMO

Each fenced block of README.md and docs/*.md whose lines are shell commands, and each manual
page's EXAMPLE, is taken line by line (a line ending in "|", "&&" or "\\" goes on with the next)
in a scratch copy of the project's folder: data/ as it is, and build/ holding the built
programs (RUN_*: the paths that start them, which for a cross build run them in the emulator),
also on PATH as an installed program would be. The file tools, the replay, mkdir, cp and
printf run there and must succeed, in the order the block gives them. What needs a display, a
package manager or a whole build (tiledemo itself, scripts/, cmake, sudo) is not run: its
script or file must exist and every option it passes must be one the program or script takes.
"""

import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

FENCE = re.compile(r"^```(\w*)\n(.*?)^```", re.MULTILINE | re.DOTALL)
# The first words of a block of commands; other blocks are listings, usage or formats.
COMMANDS = ("./scripts/", "scripts/", "build/", "mkdir ", "printf ", "cmake ", "c++ ", "sudo ",
            "tiledemo ")
PLACEHOLDER = re.compile(r"\b(DIR|FILE|PREFIX|IN|OUT)\b|\[")


def command_lines(text: str) -> list[str]:
    """The block's commands, continued lines joined, comments left to the shell."""
    lines, pending = [], ""
    for raw in text.splitlines():
        line = pending + raw.strip()
        code = re.sub(r"(^|\s+)#.*$", "", line)
        if code.endswith(("|", "&&", "\\")):
            pending = code.removesuffix("\\") + " "
            continue
        pending = ""
        if code:
            lines.append(code)
    return lines


def blocks(source: pathlib.Path) -> list[tuple[str, list[str]]]:
    found = []
    for doc in [source / "README.md", *sorted((source / "docs").glob("*.md"))]:
        for match in FENCE.finditer(doc.read_text()):
            if match.group(1) not in ("", "sh", "bash"):
                continue
            lines = command_lines(match.group(2))
            if lines and lines[0].startswith(COMMANDS):
                found.append((doc.name, lines))
    for page in sorted((source / "packaging" / "man").iterdir()):
        example = re.search(r"^\.SH EXAMPLE\n(.*?)(?=^\.SH |\Z)", page.read_text(),
                            re.MULTILINE | re.DOTALL)
        if not example:
            continue
        ex = re.search(r"^\.EX\n(.*?)^\.EE", example.group(1), re.MULTILINE | re.DOTALL)
        if ex:
            text = ex.group(1).replace("\\-", "-").replace("\\[rs]", "\\")
            found.append((page.name, command_lines(text)))
    return found


def help_options(run: str) -> set[str]:
    done = subprocess.run([run, "--help"], capture_output=True, text=True)
    return set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", done.stdout))


def options_of(line: str) -> list[str]:
    return [w.split("=", 1)[0] for w in shlex.split(line, comments=True) if w.startswith("-")]


def check_unrun(line: str, source: pathlib.Path, viewer_options: set[str] | None) -> list[str]:
    """What is wrong with a command the check does not run."""
    words = shlex.split(line, comments=True)
    first = words[0]
    problems = []
    if first.startswith(("./scripts/", "scripts/")):
        script = source / first.removeprefix("./")
        if not os.access(script, os.X_OK):
            return [f"{first}: no such script"]
        text = script.read_text()
        for option in options_of(line):
            if option not in text:
                problems.append(f"{first} takes no {option}")
    elif first in ("build/tiledemo", "tiledemo") and viewer_options is not None:
        for option in options_of(line):
            if option not in viewer_options:
                problems.append(f"tiledemo takes no {option}")
    elif first in ("cmake", "c++"):
        build_files = (source / "CMakeLists.txt").read_text() + "".join(
            p.read_text() for p in (source / "cmake").glob("*.cmake"))
        for name in re.findall(r"-D(TILEDEMO_\w+)=", line):
            if name not in build_files:
                problems.append(f"the build has no option {name}")
        for path in re.findall(r"=((?:cmake|fuzz)/[\w./-]+)", line):
            if not (source / path).exists():
                problems.append(f"{path}: no such file")
    return problems


# The first words of the commands the check runs, and of those it only checks.
RUN = ("build/tiledemo-", "tiledemo-", "mkdir", "cp", "cd", "(cd", "printf")
CHECK = ("./scripts/", "scripts/", "build/tiledemo", "tiledemo", "cmake", "c++")


def kind(line: str) -> str:
    """"run", "check", or "" for a line that is no command of the project's (a usage's text,
    sudo and man, a fuzz target's run)."""
    first = shlex.split(line, comments=True)[0]
    if first.startswith(RUN) and first != "build/tiledemo" and not PLACEHOLDER.search(line):
        return "run"
    if first.startswith(CHECK):
        return "check"
    return ""


def main() -> int:
    source = pathlib.Path(sys.argv[1]).resolve()
    runs = dict(zip(["tiledemo", "tiledemo-replay", "tiledemo-assets", "tiledemo-gfx-demo"],
                    (os.path.abspath(run) for run in sys.argv[2:6])))
    problems = []
    # A build without the window has no tiledemo to ask.
    viewer_options = help_options(runs["tiledemo"]) if os.path.exists(runs["tiledemo"]) else None
    with tempfile.TemporaryDirectory() as scratch:
        top = pathlib.Path(scratch)
        shutil.copytree(source / "data", top / "data")
        (top / "build").mkdir()
        for name, run in runs.items():
            wrapper = top / "build" / name
            wrapper.write_text(f"#!/bin/sh\nexec {shlex.quote(run)} \"$@\"\n")
            wrapper.chmod(0o755)
        env = dict(os.environ, PATH=f"{top / 'build'}{os.pathsep}{os.environ['PATH']}",
                   HOME=str(top))
        for doc, lines in blocks(source):
            # The block runs as one script, in order, what the check does not run left out.
            script = ["set -e"]
            for line in lines:
                what = kind(line)
                if what == "check":
                    problems += [f"{doc}: {line}: {p}"
                                 for p in check_unrun(line, source, viewer_options)]
                elif what == "run":
                    # A manual page's example works on the installed samples.
                    script.append(line.replace("/usr/share/tiledemo", str(top / "data")))
            if len(script) == 1:
                continue
            done = subprocess.run(["bash", "-c", "\n".join(script)], cwd=top, env=env,
                                  capture_output=True, text=True, timeout=300)
            if done.returncode != 0:
                problems.append(f"{doc}: the block beginning {lines[0]!r}: exit "
                                f"{done.returncode}: {done.stderr.strip()[-300:]}")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

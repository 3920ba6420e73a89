#!/usr/bin/env python3
"""Checks a program's manual page and its bash completion against its own --help.

  check_help.py RUN SOURCE PROGRAM     RUN: the path that starts the built PROGRAM

Every option that --help names (for tiledemo-assets, also each command's --help) must be in the
manual page and the page may name no option --help does not; tiledemo-assets' commands must
each be in the page, and each command's usage line in the README's list of them; and
tiledemo-replay's script verbs must each be in the page's SCRIPT section and the README's list;
and tiledemo's own window keys each have an entry in its page and are named in the README.
--help's sentence on the exit codes stands word for word in the page's EXIT STATUS section and
in the README, and each variable of the environment it names has an entry in the page's
ENVIRONMENT section and is named in the README. The completion must offer exactly --help's
options after "-", the commands as tiledemo-assets' first word, and folders or files where an
argument names one.
"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile

# Man page and completion function of each program.
PROGRAMS = {
    "tiledemo": ("tiledemo.6", "_tiledemo"),
    "tiledemo-replay": ("tiledemo-replay.1", "_tiledemo_replay"),
    "tiledemo-gfx-demo": ("tiledemo-gfx-demo.1", "_tiledemo_gfx_demo"),
    "tiledemo-assets": ("tiledemo-assets.1", "_tiledemo_assets"),
}

# Words the completion offers beside a program's or command's own options.
GENERIC = {"-h", "--help", "-V", "--version", "--"}

# Arguments that name files or folders: (program, words before the one completed, what that
# word begins with, what the completion must offer), in a folder holding frame.png and maps/.
PATH_CASES = [
    ("tiledemo", [], "", {"maps/"}),
    ("tiledemo", ["--fullscreen"], "m", {"maps/"}),
    ("tiledemo", ["--"], "-", set()),
    ("tiledemo-replay", [], "f", {"frame.png"}),
    ("tiledemo-replay", ["--map-out"], "", {"frame.png", "maps/"}),
    ("tiledemo-replay", ["--record"], "m", {"maps/"}),
    ("tiledemo-replay", ["--record-rate"], "", set()),
    ("tiledemo-replay", ["--", "x"], "-", set()),
    ("tiledemo-gfx-demo", [], "fr", {"frame.png"}),
    ("tiledemo-assets", ["png2nen"], "f", {"frame.png"}),
    ("tiledemo-assets", ["png2nen", "frame.png", "t.nen", "--preview"], "", {"frame.png", "maps/"}),
    ("tiledemo-assets", ["nen2png", "t.nen", "t.png", "--scale"], "", set()),
    ("tiledemo-assets", ["map2tmx", "m.map", "m.tmx", "--tiles"], "", {"maps/"}),
    ("tiledemo-assets", ["check"], "", {"maps/"}),
    ("tiledemo-assets", ["nonesuch"], "", set()),
]

OPTION = re.compile(r"(?<![\w-])(--?[A-Za-z][\w-]*)")


def options(text: str) -> set[str]:
    return set(OPTION.findall(text))


def plain_roff(roff: str) -> str:
    """The page's text with font changes and escapes taken out, enough to find its words."""
    text = "\n".join(line for line in roff.splitlines() if not line.startswith('.\\"'))
    text = re.sub(r"\\f(\[[^]]*\]|.)", "", text)
    return text.replace("\\-", "-").replace("\\(mu", "x")


def words_of_roff(roff: str) -> str:
    """The page's running text as words: macros that set a line in a font (.B, .I, .BR, ...)
    give their arguments' text, alternating ones without a space between."""
    lines = []
    for line in roff.splitlines():
        macro = re.match(r"^\.(B|I|BR|RB|IR|RI|BI|IB)\s+(.*)$", line)
        if macro:
            args = re.findall(r'"([^"]*)"|(\S+)', macro.group(2))
            words = [quoted or plain for quoted, plain in args]
            lines.append(" ".join(words) if len(macro.group(1)) == 1 else "".join(words))
        elif not line.startswith("."):
            lines.append(line)
    return " ".join(" ".join(lines).split())


def section_roff(roff: str, name: str) -> str:
    """A section of the page (up to the next .SH) as it is written."""
    match = re.search(rf"^\.SH {name}\n(.*?)(?=^\.SH |\Z)", roff, re.MULTILINE | re.DOTALL)
    return match.group(1) if match else ""


def section(roff: str, name: str) -> str:
    """A section of the page, as plain words."""
    return words_of_roff(plain_roff(section_roff(roff, name)))


def exit_sentence(main_help: str) -> str:
    """--help's sentence on the exit codes, after "Exit code: ", as plain words."""
    match = re.search(r"^Exit code: (.*?)(?:\n\n|\Z)", main_help, re.MULTILINE | re.DOTALL)
    return " ".join(match.group(1).split()) if match else ""


def plain_markdown(text: str) -> str:
    return " ".join(text.replace("`", "").split())


def help_of(run: pathlib.Path, args: list[str]) -> str:
    done = subprocess.run([run, *args, "--help"], capture_output=True, text=True, check=True)
    return done.stdout


def verbs(main_help: str) -> list[str]:
    """tiledemo-replay's script verbs, from its --help's list of script lines."""
    found = []
    section = main_help.split("Script lines", 1)[1].split("\n\n", 1)[0]
    for line in section.splitlines():
        found += re.findall(r"^  ([a-z]+) ", line) + re.findall(r" \| ([a-z]+) ", line)
    return found


def window_keys(main_help: str) -> list[str]:
    """tiledemo's own keys, from its --help's paragraph on them."""
    if "Keys of the window" not in main_help:
        return []
    paragraph = " ".join(main_help.split("Keys of the window", 1)[1].split("\n\n", 1)[0].split())
    return re.findall(r"(?:: |, )([A-Z][A-Za-z0-9+]*) ", paragraph)


def commands(main_help: str) -> list[str]:
    return re.findall(r"^  ([a-z][a-z0-9]+) ", main_help, re.MULTILINE)


def complete(completion: pathlib.Path, words: list[str], cwd: str,
             run: pathlib.Path) -> set[str]:
    """What the completion offers for the last of `words`, with folders marked by a slash. The
    program is on PATH, as an installed one is, since tiledemo-assets' completion asks it for
    its commands and their options."""
    script = r'''
source "$1"; shift
COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
func=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
"$func"
for w in "${COMPREPLY[@]}"; do if [ -d "$w" ]; then echo "$w/"; else echo "$w"; fi; done
'''
    done = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash",
                           str(completion), *words], capture_output=True, text=True, cwd=cwd,
                          check=True,
                          env=dict(os.environ, PATH=f"{run.parent}{os.pathsep}{os.environ['PATH']}"))
    return set(done.stdout.split())


def main() -> int:
    run, source = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
    program = sys.argv[3]
    page, _ = PROGRAMS[program]
    completion = source / "packaging" / "completion.bash"
    manual = plain_roff((source / "packaging" / "man" / page).read_text())
    main_help = help_of(run, [])
    helps = {(): main_help}
    if program == "tiledemo-assets":
        for command in commands(main_help):
            helps[(command,)] = help_of(run, [command])
    problems = []

    in_help = set().union(*(options(text) for text in helps.values()))
    for option in sorted(in_help - options(manual)):
        problems.append(f"--help names {option}, the manual page does not")
    for option in sorted(options(manual) - in_help):
        problems.append(f"the manual page names {option}, --help does not")
    # The README is the front page; the lists are in full in docs/USING.md.
    readme = (source / "README.md").read_text() + (source / "docs" / "USING.md").read_text()
    for command in commands(main_help) if program == "tiledemo-assets" else []:
        if not re.search(rf"^\.B {command}$", manual, re.MULTILINE):
            problems.append(f"the manual page has no entry for the command {command}")
        usage = helps[(command,)].splitlines()[0].removeprefix("usage: ")
        if not re.search(rf"^{re.escape(usage)}\s", readme, re.MULTILINE):
            problems.append(f"the README does not list the command's usage line: {usage}")

    for key in window_keys(main_help) if program == "tiledemo" else []:
        if not re.search(rf"^\.B {re.escape(key)}$", manual, re.MULTILINE):
            problems.append(f"the manual page has no entry for the window's key {key}")
        if not re.search(rf"(^|[^A-Za-z0-9+]){re.escape(key)}([^A-Za-z0-9+]|$)", readme,
                         re.MULTILINE):
            problems.append(f"the README does not name the window's key {key}")

    roff = (source / "packaging" / "man" / page).read_text()
    if sentence := exit_sentence(main_help):
        # The page's section may begin the sentence with a capital.
        if sentence.lower() not in section(roff, "EXIT STATUS").lower():
            problems.append(f"the manual page's EXIT STATUS does not say, as --help does: {sentence}")
        if f"Exit code: {sentence}" not in plain_markdown(readme):
            problems.append(f"the README does not say, as --help does: Exit code: {sentence}")
    else:
        problems.append("--help has no sentence on the exit codes")
    for variable in sorted(set(re.findall(r"\bTILEDEMO_[A-Z0-9_]+\b", main_help))):
        if not re.search(rf"^\.B {variable}$", section_roff(roff, "ENVIRONMENT"), re.MULTILINE):
            problems.append(f"the manual page's ENVIRONMENT has no entry for {variable}")
        if variable not in readme:
            problems.append(f"the README does not name {variable}")

    for verb in verbs(main_help) if program == "tiledemo-replay" else []:
        if not re.search(rf"^\.BI? (.*\s)?\"?\s*(\\fR\|\\fP )?{verb}\b", manual, re.MULTILINE):
            problems.append(f"the manual page's SCRIPT section has no entry for the verb {verb}")
        if not re.search(rf"^({verb}|.* \| {verb}) [A-Z]", readme, re.MULTILINE):
            problems.append(f"the README's list of script lines has no {verb}")

    with tempfile.TemporaryDirectory() as folder:
        (pathlib.Path(folder) / "frame.png").write_bytes(b"")
        (pathlib.Path(folder) / "maps").mkdir()
        if program == "tiledemo-assets":
            offered = complete(completion, [program, ""], folder, run)
            wanted = set(commands(main_help)) | (GENERIC - {"--"})
            if offered != wanted:
                problems.append(f"first word: offers {sorted(offered)}, wants {sorted(wanted)}")
        for words, text in helps.items():
            if program == "tiledemo-assets" and not words:
                continue
            offered = complete(completion, [program, *words, "-"], folder, run)
            wanted = options(text) | GENERIC
            if offered != wanted:
                problems.append(f"{' '.join([program, *words])} -: offers {sorted(offered)}, "
                                f"--help has {sorted(wanted)}")
        for name, before, start, wanted in PATH_CASES:
            if name != program:
                continue
            offered = complete(completion, [program, *before, start], folder, run)
            if offered != wanted:
                problems.append(f"{' '.join([program, *before])} '{start}': offers "
                                f"{sorted(offered)}, wants {sorted(wanted)}")

    for problem in problems:
        print(f"{program}: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())

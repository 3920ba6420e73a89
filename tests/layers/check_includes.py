#!/usr/bin/env python3
"""Fails on an #include that crosses a forbidden arrow between the program's folders.

The arrows point one way: viewer -> gfx, keyboard, runtime -> pc (the PC as a program sees it);
pc/emulator -> pc, and inside it bios -> hardware, dos -> bios, hardware, and emulated_pc (the
hosts' face) -> all three: no room includes emulated_pc.h, and hardware includes neither bios
nor dos; host -> pc, pc/emulator (the window and the page also -> host/common, the replay driver
-> host/files); assets (the file conversions) -> viewer, pc, pc/emulator, host/files; apps,
tests, fuzz and bench may use anything. The program (viewer, gfx, keyboard, runtime, pc)
includes no SDL and no POSIX header: it sees only what a DOS program sees.

  check_includes.py ROOT        checks the tree at ROOT
  check_includes.py --self-test checks that a forbidden include is caught
"""

import pathlib
import re
import sys
import tempfile

# The emulated PC's rooms, all open to what is built on the emulated PC.
EMULATOR = {"pc/emulator", "pc/emulator/hardware", "pc/emulator/bios", "pc/emulator/dos"}
# The folder a file belongs to: the longest of these that its path starts with.
LAYERS = {
    "pc": {"pc"},
    "pc/emulator/hardware": {"pc", "pc/emulator/hardware"},
    "pc/emulator/bios": {"pc", "pc/emulator/hardware", "pc/emulator/bios"},
    "pc/emulator/dos": {"pc", "pc/emulator/hardware", "pc/emulator/bios", "pc/emulator/dos"},
    "pc/emulator": {"pc", "pc/emulator", "pc/emulator/hardware", "pc/emulator/bios",
                    "pc/emulator/dos"},
    "gfx": {"gfx", "pc"},
    "keyboard": {"keyboard", "pc"},
    "runtime": {"runtime", "pc"},
    "viewer": {"viewer", "gfx", "keyboard", "runtime", "pc"},
    "host/common": {"host/common", "pc"} | EMULATOR,
    "host/sdl": {"host/sdl", "host/common", "pc"} | EMULATOR,
    "host/files": {"host/files", "pc"} | EMULATOR,
    "host/headless": {"host/headless", "host/files", "pc"} | EMULATOR,
    "host/web": {"host/web", "host/common", "pc"} | EMULATOR,
    "assets": {"assets", "viewer", "pc", "host/files"} | EMULATOR,
}
ANYTHING = {"apps", "tests", "fuzz", "bench"}
PROGRAM = {"pc", "gfx", "keyboard", "runtime", "viewer"}
SOURCE_FOLDERS = sorted(set(LAYERS) | ANYTHING, key=len, reverse=True)
SYSTEM_FORBIDDEN = re.compile(
    r"^(SDL2?/|SDL[_.]|unistd\.h$|fcntl\.h$|sys/|pthread\.h$|dirent\.h$|termios\.h$|poll\.h$"
    r"|dlfcn\.h$|signal\.h$|spawn\.h$|netinet/|arpa/)")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def folder_of(relative: str) -> str | None:
    for folder in SOURCE_FOLDERS:
        if relative.startswith(folder + "/"):
            return folder
    return None


def layer_of_header(header: str) -> str | None:
    """The folder a project header ("pc/emulator/hardware/vga.h") lives in, or None if it is not ours."""
    for folder in sorted(LAYERS, key=len, reverse=True):
        if header.startswith(folder + "/") and "/" not in header[len(folder) + 1:]:
            return folder
    return None


def check(root: pathlib.Path) -> list[str]:
    problems = []
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".cc", ".h") or not path.is_file():
            continue
        relative = path.relative_to(root).as_posix()
        if relative.startswith("build"):
            continue
        folder = folder_of(relative)
        if folder is None or folder in ANYTHING:
            continue
        allowed = LAYERS[folder]
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            kind, header = match.groups()
            where = f"{relative}:{number}: {folder}/ includes {header}"
            if kind == "<":
                if folder in PROGRAM and SYSTEM_FORBIDDEN.match(header):
                    problems.append(f"{where}: the program includes no SDL or POSIX header")
                continue
            target = layer_of_header(header)
            if target is None:
                first = header.split("/")[0]
                if first in {"apps", "tests", "fuzz", "bench", "host"}:
                    problems.append(f"{where}: {first}/ is not for {folder}/")
                continue
            if target not in allowed:
                problems.append(f"{where}: {folder}/ may use only {', '.join(sorted(allowed))}")
    return problems


def self_test() -> int:
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        cases = {
            "runtime/a.cc": '#include "viewer/program.h"\n',
            "gfx/b.cc": '#include "pc/emulator/hardware/vga.h"\n',
            "viewer/c.cc": "#include <SDL2/SDL.h>\n",
            "keyboard/d.cc": "#include <unistd.h>\n",
            "pc/e.h": '#include "host/headless/replay.h"\n',
            "host/sdl/f.cc": '#include "viewer/program.h"\n',
            "assets/g.cc": '#include "host/sdl/window.h"\n',
            "pc/emulator/bios/h.cc": '#include "pc/emulator/emulated_pc.h"\n',
            "pc/emulator/dos/i.cc": '#include "pc/emulator/emulated_pc.h"\n',
            "pc/emulator/hardware/j.cc": '#include "pc/emulator/bios/keyboard_bios.h"\n',
            "pc/emulator/hardware/k.cc": '#include "pc/emulator/dos/dos.h"\n',
            "pc/emulator/hardware/l.h": '#include "pc/emulator/emulated_pc.h"\n',
            "pc/emulator/bios/m.cc": '#include "pc/emulator/dos/file_system.h"\n',
            "assets/n.cc": '#include "host/headless/replay.h"\n',
            "host/files/o.cc": '#include "host/headless/replay.h"\n',
        }
        fine = {
            "viewer/ok.cc": '#include "gfx/graphics.h"\n#include "pc/machine.h"\n#include <cstdint>\n',
            "pc/emulator/ok.cc": '#include "pc/memory.h"\n#include <unistd.h>\n',
            "pc/emulator/dos/ok.cc": '#include "pc/emulator/hardware/board.h"\n'
                                     '#include "pc/emulator/bios/keyboard_bios.h"\n',
            "pc/emulator/both.cc": '#include "pc/emulator/dos/dos.h"\n'
                                   '#include "pc/emulator/bios/video_bios.h"\n',
            "assets/ok.cc": '#include "viewer/file_reader.h"\n#include "pc/emulator/hardware/vga.h"\n'
                            '#include "host/files/output_file.h"\n',
            "host/headless/ok.cc": '#include "host/files/png_bytes.h"\n',
            "tests/ok.cc": '#include "pc/emulator/dos/dos.h"\n#include "viewer/program.h"\n',
        }
        for name, text in {**cases, **fine}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        flagged = {p.split(":")[0] for p in check(root)}
        missed = set(cases) - flagged
        wrong = flagged - set(cases)
        for name in sorted(missed):
            print(f"self-test: not caught: {name}: {cases[name].strip()}")
        for name in sorted(wrong):
            print(f"self-test: flagged though allowed: {name}")
        return 1 if missed or wrong else 0


def main() -> int:
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    problems = check(pathlib.Path(sys.argv[1]))
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) across a forbidden arrow")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

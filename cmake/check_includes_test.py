#!/usr/bin/env python3
"""Tests of check_includes.py on a small planted tree of three libraries, low <- mid <- top: a direct
include passes; an include reached only through another library's dependencies fails, as does one against
the direction of the table."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("check_includes.py")
TABLE = """# Architecture

## Include direction

| Folder | Library | May include | Tests may also include |
|---|---|---|---|
| lib/low | lib_low | — | — |
| lib/mid | lib_mid | lib/low | — |
| lib/top | lib_top | lib/mid | — |

## Next
"""
LIBRARIES = {"low": "", "mid": " DEPENDS lib_low", "top": " DEPENDS lib_mid"}


def run(includes):
    """includes: {library: [header, ...]} included by that library's one source file."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "docs").mkdir()
        (root / "docs/architecture.md").write_text(TABLE)
        for library, depends in LIBRARIES.items():
            home = root / "lib" / library
            home.mkdir(parents=True)
            name = library.capitalize()
            (home / "CMakeLists.txt").write_text(f"add_zadavu_library(lib_{library} SOURCES {name}.cpp{depends})\n")
            (home / f"{name}.h").write_text("#pragma once\n")
            (home / f"{name}.cpp").write_text("".join(f'#include "{h}"\n' for h in includes.get(library, [])))
        result = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
        return result.returncode, result.stdout


CASES = [
    ("own folder and direct dependency", {"top": ["lib/top/Top.h", "lib/mid/Mid.h"]}, 0, ""),
    ("dependency of a dependency", {"top": ["lib/low/Low.h"]}, 1, "lib/top may not include lib/low/Low.h"),
    ("against the direction", {"mid": ["lib/top/Top.h"]}, 1, "lib/mid may not include lib/top/Top.h"),
]

failed = 0
for what, includes, code, text in CASES:
    got_code, got_text = run(includes)
    if got_code != code or text not in got_text:
        failed += 1
        print(f"FAILED {what}: exit {got_code}, output:\n{got_text}")
sys.exit(1 if failed else 0)

#!/usr/bin/env python3
"""Tests of check_includes.py on a small planted tree of three libraries, low <- mid <- top, and one of
platform/: a direct include passes; an include reached only through another library's dependencies fails,
as does one against the direction of the table; above platform/, a header of Linux or of a third-party
library fails, in library code or as a package its library links, while tests may use them; library
code may include a test header only in the source that defines the hooks it declares."""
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
| platform/sys | platform_sys | — | — |

## Next
"""
LIBRARIES = {"lib/low": "", "lib/mid": " DEPENDS lib_low", "lib/top": " DEPENDS lib_mid", "platform/sys": ""}


def run(includes, extra=None, packages=None):
    """includes: {library: [header, ...]} included by that library's one source file (library "top",
    "low", ... or "platform/sys"); extra: {path: text} of further files; packages: {library: text} added
    to its add_zadavu_library."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "docs").mkdir()
        (root / "docs/architecture.md").write_text(TABLE)
        for folder, depends in LIBRARIES.items():
            short = folder.split("/")[1]
            key = folder if folder.startswith("platform/") else short
            home = root / folder
            home.mkdir(parents=True)
            name = short.capitalize()
            more = (packages or {}).get(key, "")
            (home / "CMakeLists.txt").write_text(
                f"add_zadavu_library({folder.replace('/', '_')} SOURCES {name}.cpp{depends}{more})\n")
            (home / f"{name}.h").write_text("#pragma once\n")
            (home / f"{name}.cpp").write_text("".join(
                f"#include {h}\n" if h.startswith("<") else f'#include "{h}"\n' for h in includes.get(key, [])))
        for path, text in (extra or {}).items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text(text)
        result = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
        return result.returncode, result.stdout


CASES = [
    ("own folder and direct dependency", {"top": ["lib/top/Top.h", "lib/mid/Mid.h"]}, 0, ""),
    ("dependency of a dependency", {"top": ["lib/low/Low.h"]}, 1, "lib/top may not include lib/low/Low.h"),
    ("against the direction", {"mid": ["lib/top/Top.h"]}, 1, "lib/mid may not include lib/top/Top.h"),
    ("standard and compiler headers above platform",
     {"top": ["<vector>", "<cstdint>", "<signal.h>", "<emmintrin.h>", "<sanitizer/asan_interface.h>"]}, 0, ""),
    ("a Linux header above platform", {"top": ["<unistd.h>"]}, 1, "only platform/ includes <unistd.h>"),
    ("a third-party header above platform", {"mid": ["<unicode/ucol.h>"]}, 1,
     "only platform/ includes <unicode/ucol.h>"),
    ("Linux and third-party headers in platform", {"platform/sys": ["<unistd.h>", "<unicode/ucol.h>"]}, 0, ""),
    ("a testing helper above platform", {}, 0, "", {"lib/top/testing/Helper.h": "#include <unistd.h>\n"}),
    ("a test header in library code", {"top": ["lib/top/testing/Helper.h"]}, 1,
     "test header in library code: lib/top/testing/Helper.h", {"lib/top/testing/Helper.h": "#pragma once\n"}),
    ("the source defining its test hooks", {"top": ["lib/top/testing/TopTesting.h"]}, 0, "",
     {"lib/top/testing/TopTesting.h": "#pragma once\n"}),
    ("test hooks in the header of their source", {}, 1, "test header in library code: lib/top/testing/TopTesting.h",
     {"lib/top/testing/TopTesting.h": "#pragma once\n",
      "lib/top/Top.h": '#pragma once\n#include "lib/top/testing/TopTesting.h"\n'}),
    ("a package linked above platform", {}, 1, "lib/top: only platform/ links dep::icu", None,
     {"top": " PRIVATE_DEPENDS dep::icu"}),
    ("a package linked in platform", {}, 0, "", None, {"platform/sys": " PRIVATE_DEPENDS dep::icu"}),
]

failed = 0
for what, includes, code, text, *more in CASES:
    got_code, got_text = run(includes, *more)
    if got_code != code or text not in got_text:
        failed += 1
        print(f"FAILED {what}: exit {got_code}, output:\n{got_text}")
sys.exit(1 if failed else 0)

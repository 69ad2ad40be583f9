#!/usr/bin/env python3
"""Checks a library's header-check units in one clang-check process: each unit is still a translation unit
of its own, parsed with nothing before it but its precompiled standard headers, as compile_syntax_only.sh
parses it, but a clang start costs more here than most units' parse, and one process parses them all.

Usage: check_headers.py <clang-check> <checks> <stamp> <unit>...

<checks> is the folder std_pch_choices.py wrote for the checks: compile_commands.json, each unit's
syntax-only compile with its set, and reached.json, the files each unit reaches. When every unit passes,
<stamp> lists the units with the set each started from, and <stamp>.d names every file they reach, so the
build checks them again when one changes. A failing unit prints the compiler's messages and leaves no
stamp."""
import json
import pathlib
import subprocess
import sys

from std_pch_choices import write_depfile


def check(clang_check, checks_path, stamp_path, units):
    checks = pathlib.Path(checks_path)
    stamp = pathlib.Path(stamp_path)
    stamp.unlink(missing_ok=True)
    commands = {entry["file"]: entry["arguments"]
                for entry in json.loads((checks / "compile_commands.json").read_text())}
    missing = [unit for unit in units if unit not in commands]
    if missing:
        sys.exit(f"{checks / 'compile_commands.json'} has no command of {', '.join(missing)}")
    if subprocess.run([clang_check, "-p", str(checks), *units]).returncode != 0:
        return 1
    reached = json.loads((checks / "reached.json").read_text())
    files = sorted({path for unit in units for path in reached.get(unit, [unit])})
    if any(unit not in reached for unit in units):
        # Named but never made: a unit the scan could not follow is checked again in the next build.
        files.append(str(checks / "scan-failed"))
    write_depfile(f"{stamp}.d", str(stamp), files)
    lines = []
    for unit in units:
        arguments = commands[unit]
        used = arguments[arguments.index("-include-pch") + 1] if "-include-pch" in arguments else ""
        lines.append(f"{unit} {used}\n")
    stamp.write_text("".join(lines))
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    sys.exit(check(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]))

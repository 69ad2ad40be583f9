#!/usr/bin/env python3
"""Tests of check_names.py on a small planted tree: names in the "here" column found in the code pass,
qualified ones as written or in the file declaring their class; a name only in a comment, a member of
another class, a missing type in the arguments or a missing folder fails, as does a document without
the table."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).with_name("check_names.py")
HEADER = """#pragma once
namespace tz {
class Queue : public Base {
public:
    int head() const;  // was: readCursor
    void assign(const Value& value);
};
} // namespace tz
"""
SOURCE = """#include "lib/low/Queue.h"
// Renamed from oldCursor.
namespace tz {
const char* kHome = "resource:///icons"; int kAfterString = 0;
int Queue::head() const { return 0; }
void detached() { int stray = 0; (void)stray; }
} // namespace tz
"""


def document(rows, heading="## Names the design gives that the code writes otherwise"):
    lines = "".join(f"| `{design}` | {here} | |\n" for design, here in rows)
    return f"# Decisions\n\n{heading}\n\n| design | here | why |\n|---|---|---|\n{lines}\n## Next\n"


def run(text):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / "docs").mkdir()
        (root / "docs/decisions.md").write_text(text)
        (root / "lib/low").mkdir(parents=True)
        (root / "lib/low/Queue.h").write_text(HEADER)
        (root / "lib/low/Queue.cpp").write_text(SOURCE)
        result = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
        return result.returncode, result.stdout + result.stderr


CASES = [
    ("names, members and folders that exist",
     document([("readCursor", "`Queue::head` (lib/low/Queue.h)"), ("assignFrom", "`Queue::assign(const Value&)`"),
               ("cursor", "`kAfterString`, `tz::Queue` (lib/low)")]), 0, ""),
    ("a name left only in a comment", document([("readCursor", "`oldCursor` (lib/low)")]), 1,
     "`oldCursor`: no oldCursor in the code"),
    ("a member of another class", document([("readCursor", "`Queue::stray`")]), 1,
     "`Queue::stray`: no Queue::stray in the code"),
    ("a type of the arguments that is gone", document([("assignFrom", "`Queue::assign(const Gone&)`")]), 1,
     "no Gone in the code"),
    ("a folder that is gone", document([("readCursor", "`Queue::head` (lib/gone/Queue.h)")]), 1,
     "no lib/gone/Queue.h in the tree"),
    ("no table", document([], heading="## Other names"), 1, "has no section"),
]

failed = 0
for what, text, code, expected in CASES:
    got_code, got_text = run(text)
    if got_code != code or expected not in got_text:
        failed += 1
        print(f"FAILED {what}: exit {got_code}, output:\n{got_text}")
sys.exit(1 if failed else 0)

#!/usr/bin/env python3
"""check_files_alone.py on a batch of its own: a file, the first of its batch or a later one, that takes an
include, a name or a whole type from another file of the batch, or warns only alone, fails, with -Werror in
the batch's command or without; one that includes and names what it uses passes.

Usage: check_files_alone_test.py [<test build tree>] [unittest arguments]

It compiles with the test tree's own compiler (its CMakeCache.txt), whatever CXX says, and with clang++,
the compiler the Makefile gives that tree, when no tree is named: GCC gives no warning of an unused name in
a syntax-only parse.
"""

import json
import re
import shlex
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).with_name("check_files_alone.py")
COMPILER = "clang++"

FIRST = """#include <string>
namespace demo {
namespace {
using Text = std::string;
} // namespace
std::string first() { return "first"; }
} // namespace demo
"""
SECOND = """#include <string>
namespace demo {
std::string first();
std::string second() { return first(); }
} // namespace demo
"""
UNUSED = """#include <string>
namespace demo {
namespace {
int unused = 1;
} // namespace
std::string second() { return {}; }
} // namespace demo
"""
# Its unique_ptr's deleter is finished at the end of the unit, where a later file made the type whole.
MADE_WHOLE_LATER = """#include <memory>
namespace demo {
struct Later;
std::unique_ptr<Later> made();
void drop() { made(); }
} // namespace demo
"""
MAKES_IT_WHOLE = """#include <string>
namespace demo {
struct Later {};
std::string second() { return {}; }
} // namespace demo
"""


def tree_compiler(tree):
    """The C++ compiler a configured build tree uses."""
    cache = (Path(tree) / "CMakeCache.txt").read_text()
    found = re.search(r"^CMAKE_CXX_COMPILER:[A-Z]+=(.+)$", cache, re.MULTILINE)
    if not found:
        sys.exit(f"{tree}/CMakeCache.txt names no C++ compiler")
    return found.group(1)


class CheckFilesAlone(unittest.TestCase):
    def check(self, first, second, werror=True):
        """Runs the check on a tree of one batch: first, then second. Answers its status and output."""
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            sources = [root / "First.cpp", root / "Second.cpp"]
            sources[0].write_text(first)
            sources[1].write_text(second)
            unity = root / "Unity" / "unity_0_cxx.cxx"
            unity.parent.mkdir()
            unity.write_text("".join(f'/* generated */\n\n#include "{source}"\n\n' for source in sources))
            command = [COMPILER, "-std=c++20", "-Wall", "-Wextra", *(["-Werror"] if werror else []), "-MD",
                       "-MT", "x.o", "-MF", "x.o.d", "-o", "x.o", "-c", str(unity)]
            batch = subprocess.run(command[:-2] + ["-fsyntax-only", str(unity)], cwd=folder,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            self.assertEqual(batch.returncode, 0, f"the batch itself compiles:\n{batch.stdout}")
            self.assertEqual(batch.stdout, "", "the batch hides the fault")
            commands = [{"directory": folder, "command": shlex.join(command), "file": str(unity)},
                        {"directory": folder, "command": "never run", "file": str(root / "Other.cpp")}]
            (root / "compile_commands.json").write_text(json.dumps(commands))
            done = subprocess.run([sys.executable, SCRIPT, folder, "--jobs", "2"], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
            self.assertFalse(list(root.glob("*.o")), "the check writes no object")
            return done.returncode, done.stdout

    def test_a_file_that_leans_on_another_of_its_batch_fails(self):
        cases = [
            ("a later file: an include of the first", FIRST,
             "namespace demo {\nstd::string second() { return {}; }\n}\n", "Second.cpp"),
            ("a later file: a name of the first's anonymous namespace", FIRST,
             "#include <string>\nnamespace demo {\nText second() { return {}; }\n}\n", "Second.cpp"),
            ("a later file: a warning the batch hides", FIRST, UNUSED, "Second.cpp"),
            ("the first file: a warning the batch hides", UNUSED.replace("second", "first"), SECOND,
             "First.cpp"),
            ("the first file: a type only a later file makes whole", MADE_WHOLE_LATER, MAKES_IT_WHOLE,
             "First.cpp"),
        ]
        for what, first, second, faulty in cases:
            with self.subTest(what):
                status, output = self.check(first, second)
                self.assertEqual(status, 1, output)
                self.assertIn(f"{faulty} does not compile on its own", output)
                self.assertIn("2 files checked on their own, 1 failed", output)

    def test_a_warning_fails_without_werror_too(self):
        for what, first, second, faulty in [("in the first file", UNUSED.replace("second", "first"), SECOND,
                                             "First.cpp"), ("in a later file", FIRST, UNUSED, "Second.cpp")]:
            with self.subTest(what):
                status, output = self.check(first, second, werror=False)
                self.assertEqual(status, 1, output)
                self.assertIn(f"{faulty} does not compile on its own", output)
                self.assertIn("warning", output)

    def test_files_that_include_and_name_what_they_use_pass(self):
        status, output = self.check(FIRST, SECOND)
        self.assertEqual(status, 0, output)
        self.assertIn("2 files checked on their own, 0 failed", output)


if __name__ == "__main__":
    if len(sys.argv) > 1 and not sys.argv[1].startswith("-"):
        COMPILER = tree_compiler(sys.argv.pop(1))
    unittest.main()

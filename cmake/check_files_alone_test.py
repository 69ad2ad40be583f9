#!/usr/bin/env python3
"""check_files_alone.py on a batch of its own: a file that takes an include or a name from the file before
it, or warns only alone, fails; one that includes and names what it uses passes."""

import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).with_name("check_files_alone.py")
# The test build's compiler: GCC gives no warning of an unused name in a syntax-only parse.
COMPILER = os.environ.get("CXX", "clang++")

FIRST = """#include <string>
namespace demo {
namespace {
using Text = std::string;
} // namespace
std::string first() { return "first"; }
} // namespace demo
"""


class CheckFilesAlone(unittest.TestCase):
    def check(self, second, opener=FIRST):
        """Runs the check on a tree of one batch: opener, then second. Answers its status and output."""
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            sources = [root / "First.cpp", root / "Second.cpp"]
            sources[0].write_text(opener)
            sources[1].write_text(second)
            unity = root / "Unity" / "unity_0_cxx.cxx"
            unity.parent.mkdir()
            unity.write_text("".join(f'/* generated */\n\n#include "{source}"\n\n' for source in sources))
            command = [COMPILER, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-MD", "-MT", "x.o", "-MF",
                       "x.o.d", "-o", "x.o", "-c", str(unity)]
            commands = [{"directory": folder, "command": shlex.join(command), "file": str(unity)},
                        {"directory": folder, "command": "never run", "file": str(root / "Other.cpp")}]
            (root / "compile_commands.json").write_text(json.dumps(commands))
            done = subprocess.run([sys.executable, SCRIPT, folder, "--jobs", "2"], stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, text=True)
            self.assertFalse(list(root.glob("*.o")), "the check writes no object")
            return done.returncode, done.stdout

    def test_a_file_that_leans_on_the_one_before_it_fails(self):
        cases = [
            ("an include", "namespace demo {\nstd::string second() { return {}; }\n}\n"),
            ("a name of its anonymous namespace", "#include <string>\nnamespace demo {\n"
             "Text second() { return {}; }\n}\n"),
            ("a warning the batch hides", "#include <string>\nnamespace demo {\nnamespace {\n"
             "int unused = 1;\n}\n}\n"),
        ]
        for what, second in cases:
            with self.subTest(what):
                status, output = self.check(second)
                self.assertEqual(status, 1, output)
                self.assertIn("Second.cpp does not compile on its own", output)
                self.assertIn("1 files checked on their own, 1 failed", output)

    def test_a_file_that_includes_and_names_what_it_uses_passes(self):
        status, output = self.check("#include <string>\nnamespace demo {\nstd::string first();\n"
                                    "std::string second() { return first(); }\n}\n")
        self.assertEqual(status, 0, output)
        self.assertIn("1 files checked on their own, 0 failed", output)


if __name__ == "__main__":
    unittest.main()

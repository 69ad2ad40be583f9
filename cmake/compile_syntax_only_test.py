#!/usr/bin/env python3
"""Tests of compile_syntax_only.sh, the header checks' launcher, with precompiled standard headers: a unit
starts from the first set it reaches whole, and a header that lacks a standard include still fails, though
a set holds that include.

Usage: compile_syntax_only_test.py <clang++>"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

LAUNCHER = pathlib.Path(__file__).with_name("compile_syntax_only.sh")
COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else "clang++"
SETS = [["string", "vector"], ["string"]]  # largest first, as the build lists them


class Launcher(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        root = pathlib.Path(cls.folder.name)
        lines = []
        for index, headers in enumerate(SETS):
            header = root / f"{index}.h"
            header.write_text("".join(f"#include <{name}>\n" for name in headers))
            pch = root / f"{index}.pch"
            subprocess.run([COMPILER, "-std=c++20", "-pthread", "-x", "c++-header", str(header), "-o", str(pch)],
                           check=True)
            lines.append(f"{pch} {' '.join(headers)}\n")
        cls.sets = root / "sets.txt"
        cls.sets.write_text("".join(lines))

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def check(self, files, std_pch=True):
        """Checks the header "h.h" of files ({name: text}) as the build does; answers (passed, the set's
        file the unit started from or None, the compiler's messages)."""
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in files.items():
                (root / name).write_text(text)
            (root / "unit.cpp").write_text('#include "h.h"\n#include "h.h"\n')
            options = ["--std-pch", str(self.sets)] if std_pch else []
            result = subprocess.run(
                ["bash", str(LAUNCHER), *options, COMPILER, f"-I{root}", "-std=c++20", "-Wall", "-Werror",
                 "-g1", "-fsanitize=address", "-MD", "-MT", "unit.o", "-MF", str(root / "unit.d"),
                 "-o", str(root / "unit.o"), "-c", str(root / "unit.cpp")],
                capture_output=True, text=True)
            depends = (root / "unit.d").read_text() if (root / "unit.d").exists() else ""
            # A unit that starts from a set depends on the set's header.
            used = next((f"{index}.pch" for index in range(len(SETS)) if f"/{index}.h" in depends), None)
            if result.returncode == 0:
                self.assertTrue((root / "unit.o").exists(), "a passed unit leaves its object")
            return result.returncode == 0, used, result.stderr

    def test_units_start_from_the_first_set_they_reach_whole(self):
        cases = [
            ("both headers", "#pragma once\n#include <string>\n#include <vector>\n"
                             "inline std::vector<std::string> names() { return {}; }\n", "0.pch"),
            ("through another header", {"h.h": '#pragma once\n#include "a.h"\n#include <vector>\n'
                                                "inline std::vector<std::string> names() { return {}; }\n",
                                        "a.h": "#pragma once\n#include <string>\n"}, "0.pch"),
            ("the strings alone", "#pragma once\n#include <string>\ninline std::string name() { return {}; }\n",
             "1.pch"),
            ("no set", "#pragma once\n#include <cstdint>\ninline std::int32_t zero() { return 0; }\n", None),
            ("a set's header behind a false condition",
             "#pragma once\n#include <string>\n#if 0\n#include <vector>\n#endif\n", "1.pch"),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                passed, used, messages = self.check(files if isinstance(files, dict) else {"h.h": files})
                self.assertTrue(passed, messages)
                self.assertEqual(used, expected)

    def test_a_missing_standard_include_fails_though_a_set_holds_it(self):
        # The lists used, only the strings included: the strings' set serves, the lists' set does not. A
        # header that includes this one before <vector> passes in its own unit; this unit is what fails.
        passed, used, messages = self.check(
            {"h.h": "#pragma once\n#include <string>\ninline std::vector<std::string> names() { return {}; }\n"})
        self.assertFalse(passed)
        self.assertEqual(used, "1.pch")
        self.assertIn("vector", messages)

    def test_a_header_that_cannot_be_scanned_fails_with_the_compilers_message(self):
        passed, used, messages = self.check({"h.h": '#pragma once\n#include "absent.h"\n'})
        self.assertFalse(passed)
        self.assertIsNone(used)
        self.assertIn("'absent.h' file not found", messages)

    def test_without_sets_the_unit_is_parsed_from_nothing(self):
        passed, used, messages = self.check(
            {"h.h": "#pragma once\n#include <string>\ninline std::string name() { return {}; }\n"}, std_pch=False)
        self.assertTrue(passed, messages)
        self.assertIsNone(used)


if __name__ == "__main__":
    unittest.main()

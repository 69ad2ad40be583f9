#!/usr/bin/env python3
"""Tests of the header checks with precompiled standard headers: a unit starts from the first set it reaches
whole, and a header that lacks a standard include still fails, though a set holds that include. Each case
runs twice: parsed by compile_syntax_only.sh, the launcher, after the unit's own scan, and with its choice
made by std_pch_choices.py, the scan of every unit in one process (when a clang-scan-deps is given), then
parsed as the build parses it: by check_headers.py, every unit of a library in one clang-check process
(when one is given), else by the launcher.

Usage: compile_syntax_only_test.py <clang++> [<clang-scan-deps> [<clang-check>]]"""
import json
import pathlib
import shlex
import subprocess
import sys
import tempfile
import types
import unittest

LAUNCHER = pathlib.Path(__file__).with_name("compile_syntax_only.sh")
CHOOSER = pathlib.Path(__file__).with_name("std_pch_choices.py")
CHECKER = pathlib.Path(__file__).with_name("check_headers.py")
COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else "clang++"
SCANNER = sys.argv.pop(1) if len(sys.argv) > 1 else None
CLANG_CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else None
SCANS = ["own scan", "one scan"] if SCANNER else ["own scan"]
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

    def check(self, files, scan="own scan", headers=("h.h",)):
        """Checks the headers named (each in a unit of its own) of files ({name: text}) as the build does,
        their sets chosen by the scan named (None: no sets); answers passed (all of them), used (the set's
        file the first unit started from, or None), messages (the compiler's), scanned (the files the one
        scan depends on) and depends (the files the one process's stamp depends on)."""
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            for name, text in files.items():
                (root / name).write_text(text)
            units = []
            for header in headers:
                unit = root / f"{pathlib.PurePath(header).stem}_unit.cpp"
                unit.write_text(f'#include "{header}"\n#include "{header}"\n')
                units.append(unit)
            compiles = [[f"-I{root}", "-std=c++20", "-Wall", "-Werror", "-g1", "-fsanitize=address",
                         "-fsanitize-address-use-after-return=never", "-MD", "-MT", f"{unit}.o", "-MF",
                         f"{unit}.d", "-o", f"{unit}.o", "-c", str(unit)] for unit in units]
            options = []
            scanned = ""
            if scan == "own scan":
                options = ["--std-pch", str(self.sets)]
            elif scan == "one scan":
                commands = root / "compile_commands.json"
                commands.write_text(json.dumps(
                    [{"directory": folder, "file": str(unit), "command": shlex.join([COMPILER, *compile])}
                     for unit, compile in zip(units, compiles)]))
                (root / "units.txt").write_text("".join(f"{unit}\n" for unit in units))
                database = str(root / "scan_commands.json")
                subprocess.run([sys.executable, str(CHOOSER), "database", str(commands), str(root / "units.txt"),
                                database], check=True)
                checks = [str(root / "checks")] if CLANG_CHECK else []
                subprocess.run([sys.executable, str(CHOOSER), "choose", SCANNER, database, str(self.sets),
                                str(root / "choices"), str(root / "choices.txt"), str(root / "choices.d"), *checks],
                               check=True)
                scanned = (root / "choices.d").read_text()
                if CLANG_CHECK:
                    return self.check_in_one_process(root, units, scanned)
                options = ["--std-pch-choices", str(root / "choices")]
            results = [subprocess.run(["bash", str(LAUNCHER), *options, COMPILER, *compile], capture_output=True,
                                      text=True) for compile in compiles]
            for unit, result in zip(units, results):
                if result.returncode == 0:
                    self.assertTrue(pathlib.Path(f"{unit}.o").exists(), "a passed unit leaves its object")
            depends = pathlib.Path(f"{units[0]}.d").read_text() if pathlib.Path(f"{units[0]}.d").exists() else ""
            # A unit that starts from a set depends on the set's header.
            used = next((f"{index}.pch" for index in range(len(SETS)) if f"/{index}.h" in depends), None)
            return types.SimpleNamespace(passed=all(result.returncode == 0 for result in results), used=used,
                                         messages="".join(result.stderr for result in results), scanned=scanned,
                                         depends="")

    def check_in_one_process(self, root, units, scanned):
        stamp = root / "library.checked"
        result = subprocess.run([sys.executable, str(CHECKER), CLANG_CHECK, str(root / "checks"), str(stamp),
                                 *map(str, units)], capture_output=True, text=True)
        arguments = json.loads((root / "checks" / "compile_commands.json").read_text())[0]["arguments"]
        used = pathlib.PurePath(arguments[arguments.index("-include-pch") + 1]).name \
            if "-include-pch" in arguments else None
        depends = ""
        if result.returncode == 0:
            # "<unit> <set>" a line, the set empty for none.
            recorded = stamp.read_text().splitlines()[0].split()[1:]
            self.assertEqual([pathlib.PurePath(file).name for file in recorded], [used] if used else [])
            depends = pathlib.Path(f"{stamp}.d").read_text()
        else:
            self.assertFalse(stamp.exists(), "a failed unit leaves no stamp")
        return types.SimpleNamespace(passed=result.returncode == 0, used=used,
                                     messages=result.stdout + result.stderr, scanned=scanned, depends=depends)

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
            # The build's sanitizer options are not the parse's: the scan must not take them either.
            ("a set's header behind the sanitizers",
             "#pragma once\n#include <string>\n#if __has_feature(address_sanitizer)\n#include <vector>\n#endif\n",
             "1.pch"),
        ]
        for scan in SCANS:
            for what, files, expected in cases:
                with self.subTest(what, scan=scan):
                    result = self.check(files if isinstance(files, dict) else {"h.h": files}, scan)
                    self.assertTrue(result.passed, result.messages)
                    self.assertEqual(result.used, expected)

    def test_a_missing_standard_include_fails_though_a_set_holds_it(self):
        # The lists used, only the strings included: the strings' set serves, the lists' set does not. A
        # header that includes this one before <vector> passes in its own unit; this unit is what fails.
        for scan in SCANS:
            with self.subTest(scan=scan):
                result = self.check({"h.h": "#pragma once\n#include <string>\n"
                                            "inline std::vector<std::string> names() { return {}; }\n"}, scan)
                self.assertFalse(result.passed)
                self.assertEqual(result.used, "1.pch")
                self.assertIn("vector", result.messages)

    def test_a_header_that_cannot_be_scanned_fails_with_the_compilers_message(self):
        for scan in SCANS:
            with self.subTest(scan=scan):
                result = self.check({"h.h": '#pragma once\n#include "absent.h"\n'}, scan)
                self.assertFalse(result.passed)
                self.assertIsNone(result.used)
                self.assertIn("'absent.h' file not found", result.messages)
                if scan == "one scan":
                    # Scanned again in the next build, when the header may be there.
                    self.assertIn("scan-failed", result.scanned)

    @unittest.skipUnless(SCANNER, "no clang-scan-deps given")
    def test_the_one_scan_depends_on_every_header_a_unit_reaches(self):
        result = self.check({"h.h": '#pragma once\n#include "a.h"\n', "a.h": "#pragma once\n#include <string>\n"},
                            "one scan")
        for name in ("/h_unit.cpp", "/h.h", "/a.h", "/string"):
            self.assertIn(f"{name} \\\n", result.scanned)
        self.assertNotIn("scan-failed", result.scanned)

    @unittest.skipUnless(SCANNER and CLANG_CHECK, "no clang-scan-deps and clang-check given")
    def test_units_parsed_in_one_process_stay_apart(self):
        files = {"a.h": "#pragma once\n#include <string>\ninline std::string name() { return {}; }\n",
                 "b.h": "#pragma once\n#include <vector>\ninline std::vector<int> none() { return {}; }\n",
                 # Passes after a.h in one unit; alone it lacks <string>.
                 "c.h": "#pragma once\ninline std::string other() { return {}; }\n",
                 "d.h": "#pragma once\ninline int f() { int unused; return 0; }\n"}
        cases = [
            ("each passes", ("a.h", "b.h"), True, []),
            ("a header after another that includes what it lacks", ("a.h", "c.h"), False, ["c.h:2"]),
            ("a warning, the build's flags making it an error", ("a.h", "d.h"), False, ["d.h:2", "unused"]),
        ]
        for what, headers, passed, messages in cases:
            with self.subTest(what):
                result = self.check(files, "one scan", headers)
                self.assertEqual(result.passed, passed, result.messages)
                for text in messages:
                    self.assertIn(text, result.messages)
                self.assertNotIn("a.h:", result.messages)
                if passed:
                    # Checked again when a file either unit reaches changes.
                    for name in ("/a.h", "/b.h", "/string", "/vector"):
                        self.assertIn(f"{name} \\\n", result.depends)

    def test_without_sets_the_unit_is_parsed_from_nothing(self):
        result = self.check(
            {"h.h": "#pragma once\n#include <string>\ninline std::string name() { return {}; }\n"}, None)
        self.assertTrue(result.passed, result.messages)
        self.assertIsNone(result.used)


if __name__ == "__main__":
    unittest.main()

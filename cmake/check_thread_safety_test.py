#!/usr/bin/env python3
"""Tests of check_thread_safety.sh on planted sources: clang's analysis refuses a field touched without its
lock or off the main thread, and lets the same code pass once the lock is held or the thread checked. Each
case is checked as the test build compiles it (the main-thread check on) and as the release build does.

Usage: check_thread_safety_test.py [clang++]"""
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).with_name("check_thread_safety.sh")
COMPILER = sys.argv.pop(1) if len(sys.argv) > 1 else "clang++"

PRELUDE = """
#include "platform/system/threads/MainThread.h"

#include <thread>

namespace {
int mainOnly TZ_GUARDED_BY(tz::theMainThread) = 0;
int needsMain() TZ_REQUIRES(tz::theMainThread) { return mainOnly; }
tz::Mutex mutex;
int locked TZ_GUARDED_BY(mutex) = 0;
} // namespace
"""

MAIN = "requires holding main thread 'theMainThread'"
LOCK = "requires holding mutex 'mutex'"

# (what, the planted function, the warning clang gives or None)
CASES = [
    ("a read after the check", "int f() { TZ_ASSERT_MAIN_THREAD(); return mainOnly; }", None),
    ("a read without the check", "int f() { return mainOnly; }", MAIN),
    ("a write without the check", "void f() { mainOnly = 1; }", MAIN),
    ("a read in a lambda another thread runs",
     "int f() { TZ_ASSERT_MAIN_THREAD(); int seen = 0; std::thread([&] { seen = mainOnly; }).join(); return seen; }",
     MAIN),
    ("a call that needs the main thread, after the check", "int f() { TZ_ASSERT_MAIN_THREAD(); return needsMain(); }",
     None),
    ("a call that needs the main thread, without the check", "int f() { return needsMain(); }",
     "calling function 'needsMain' requires holding main thread"),
    ("a read under the lock", "int f() { tz::MutexLock hold(mutex); return locked; }", None),
    ("a read without the lock", "int f() { return locked; }", LOCK),
    ("a read on the main thread without the lock", "int f() { TZ_ASSERT_MAIN_THREAD(); return locked; }", LOCK),
]


class PlantedReads(unittest.TestCase):
    def check(self, sources):
        """Runs the check over a folder of the sources ({name: text}); answers (passed, its messages)."""
        with tempfile.TemporaryDirectory() as folder:
            for name, text in sources.items():
                (pathlib.Path(folder) / name).write_text(text)
            result = subprocess.run(["sh", str(SCRIPT), folder], capture_output=True, text=True,
                                    env=dict(os.environ, CLANG=COMPILER, JOBS="1"))
            return result.returncode == 0, result.stdout + result.stderr

    def test_the_analysis_refuses_what_the_thread_or_lock_does_not_allow(self):
        # The files of a folder clash when checked together, so the check takes them one by one and names
        # each that fails.
        for build, define in (("test build", "#define TZ_THREAD_CHECKS 1\n"), ("release build", "")):
            sources = {f"case{index}.cpp": define + PRELUDE + function + "\n"
                       for index, (_, function, _) in enumerate(CASES)}
            passed, messages = self.check(sources)
            self.assertFalse(passed, messages)
            errors = [line for line in messages.splitlines() if "error:" in line]
            for index, (what, _, warning) in enumerate(CASES):
                with self.subTest(build=build, case=what):
                    found = [line for line in errors if f"/case{index}.cpp:" in line]
                    if warning is None:
                        self.assertEqual(found, [], messages)
                    else:
                        self.assertTrue(any(warning in line for line in found), messages)

    def test_a_clean_folder_passes(self):
        passed, messages = self.check({"clean.cpp": PRELUDE + CASES[0][1] + "\n"})
        self.assertTrue(passed, messages)


if __name__ == "__main__":
    unittest.main()

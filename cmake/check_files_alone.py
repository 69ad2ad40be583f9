#!/usr/bin/env python3
"""Every source file that the build compiles in a batch also compiles on its own.

Usage: check_files_alone.py <build tree> [--jobs <n>]

The build compiles the files of a library or test program in batches, each batch one unit
(docs/decisions.md, "Build"). A file of a batch sees what the files before it included and declared, and
its templates are finished at the end of the unit, where the files after it have made their types whole
too; and clang warns of an unused name only in the file it was given, never in one the unit includes. So
a file, the first of its batch too, may compile there and nowhere else: not in a build with
-DZADAVU_UNITY=OFF, not in an editor, not in another batch once the batches change. Every file of every
batch is parsed here on its own, with its batch's own compile command (syntax only, no code), and any
error or warning fails the check, whether or not the command has -Werror.

The build tree must be configured; its precompiled GoogleTest, which the test programs' commands name, is
built by the caller.
"""

import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
UNITY = re.compile(r"/Unity/unity_[^/]*\.cxx$")


def batch_files(unity):
    """The sources a batch unit includes, in its order."""
    return [m.group(1) for line in Path(unity).read_text().splitlines() if (m := INCLUDE.match(line))]


def alone_command(command, unity, source):
    """The batch's compile command, made a syntax-only parse of source: no object, no dependency file."""
    words = shlex.split(command)
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
            continue
        if word in ("-c", "-MD", "-MMD") or word == unity:
            continue
        out.append(word)
    return out + ["-fsyntax-only", source]


def checks(database):
    """(source, directory, command) of each file of each batch."""
    found = []
    for entry in json.loads(Path(database).read_text()):
        unity = entry["file"]
        if not UNITY.search(unity):
            continue
        command = entry.get("command") or shlex.join(entry["arguments"])
        for source in batch_files(unity):
            found.append((source, entry["directory"], alone_command(command, unity, source)))
    return found


def run(check):
    source, directory, command = check
    done = subprocess.run(command, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return source, done.returncode, done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("tree", type=Path)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    arguments = parser.parse_args()
    database = arguments.tree / "compile_commands.json"
    if not database.is_file():
        sys.exit(f"{database} is missing: configure the build tree first")
    todo = checks(database)
    if not todo:
        sys.exit(f"{database} lists no batch: the tree was configured with -DZADAVU_UNITY=OFF")
    failed = []
    with concurrent.futures.ThreadPoolExecutor(arguments.jobs) as pool:
        for source, status, output in pool.map(run, todo):
            # A warning fails too: the build's -Werror is in the command, but a file that warns alone is
            # reported whatever the tree's setting.
            if status != 0 or output.strip():
                failed.append(source)
                print(f"== {source} does not compile on its own:\n{output}", end="", flush=True)
    print(f"{len(todo)} files checked on their own, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Chooses for every header-check unit at once the precompiled standard headers it starts from: one
clang-scan-deps process scans all the units (a clang start per unit cost more than its scan), and each unit
takes the first set whose headers it reaches whole, as compile_syntax_only.sh does with --std-pch.

Usage: std_pch_choices.py database <compile_commands.json> <units> <scan database>
       std_pch_choices.py choose <clang-scan-deps> <scan database> <sets> <choices> <list> <depfile> [<checks>]

database writes the scan's compilation database, of the units listed in <units> (their sources, one a
line), when it changes: a new configuration alone does not scan again. choose scans them; <sets> lists the
sets, one a line ("<file.pch> <header>...", largest first). The choice of unit <folder>/<name> goes to
<choices>/<name>: the set's file, or an empty line when it reaches none whole or its scan fails (its parse
then gives the compiler's message). A choice file is written only when it changes, so a unit is checked
again only when its choice or its own files change. <list> gets every choice ("<unit> <file>" a line), and
<depfile> names every file scanned, for <list>. With <checks>, that folder gets what check_headers.py
reads: compile_commands.json, each unit's syntax-only compile starting from its set, and reached.json, the
files each unit reaches."""
import json
import pathlib
import re
import shlex
import subprocess
import sys

STANDARD_HEADER = re.compile(r"/c\+\+/[0-9]*/([a-z_]+)$")
SCAN_OPTIONS = ["-M", "-MT"]  # and the unit's own name: a scan's rule is named after its unit


def scan_arguments(arguments):
    """A unit's compile as the launcher parses it, without its object and dependency-file options: no code
    generation, sanitizers or debug information, whose options a header may test (the sanitizers')."""
    result = []
    skip = False
    for argument in arguments:
        if skip:
            skip = False
        elif argument in ("-o", "-MT", "-MF", "-MQ"):
            skip = True
        elif not (argument in ("-c", "-MD", "-MMD", "-fno-omit-frame-pointer") or argument.startswith(
                ("-g", "-fsanitize", "-fno-sanitize"))):
            result.append(argument)
    return result


def split_make_words(text):
    """The words of a make rule's dependency list, escaped spaces kept in their word."""
    return [word.replace("\\ ", " ") for word in re.split(r"(?<!\\)\s+", text) if word]


def parse_rules(output):
    """{target: [dependency...]} of clang-scan-deps' make-format output."""
    rules = {}
    for line in output.replace("\\\n", " ").splitlines():
        target, colon, dependencies = line.partition(": ")
        if colon:
            rules[target.replace("\\ ", " ")] = split_make_words(dependencies)
    return rules


def choose(dependencies, sets):
    """The file of the first set whose headers the unit reaches, or "" when it reaches none whole."""
    reached = {match.group(1) for match in map(STANDARD_HEADER.search, dependencies) if match}
    return next((file for file, headers in sets if reached.issuperset(headers)), "")


def write_if_changed(path, text):
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def escape(path):
    return path.replace(" ", "\\ ")


def write_depfile(path, target, files):
    """A make rule naming every file of files as a dependency of target, for ninja's depfile."""
    rule = escape(target) + ":" + "".join(f" \\\n  {escape(file)}" for file in files)
    pathlib.Path(path).write_text(rule + "\n")


def write_database(commands_path, units_path, database_path):
    commands = {entry["file"]: entry for entry in json.loads(pathlib.Path(commands_path).read_text())}
    database = []
    for unit in pathlib.Path(units_path).read_text().splitlines():
        if unit not in commands:
            sys.exit(f"{commands_path} has no compile command of {unit}")
        entry = commands[unit]
        arguments = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        database.append({"directory": entry["directory"], "file": unit,
                         "arguments": scan_arguments(arguments) + SCAN_OPTIONS + [unit]})
    write_if_changed(pathlib.Path(database_path), json.dumps(database, indent=0) + "\n")


def write_choices(scanner, database_path, sets_path, choices_path, list_path, depfile_path, checks_path=None):
    database = json.loads(pathlib.Path(database_path).read_text())
    units = [entry["file"] for entry in database]
    sets = [(line.split()[0], line.split()[1:]) for line in pathlib.Path(sets_path).read_text().splitlines()]
    # One thread: the build runs other steps beside it. A unit whose scan fails is parsed from nothing, and
    # its parse gives the compiler's message; the scanner's own is shown only when it scanned nothing.
    scan = subprocess.run([scanner, f"--compilation-database={database_path}", "-j", "1"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    rules = parse_rules(scan.stdout)
    if scan.returncode != 0 and not rules:
        sys.stderr.write(scan.stderr)
    choices = pathlib.Path(choices_path)
    choices.mkdir(parents=True, exist_ok=True)
    chosen = {unit: choose(rules.get(unit, []), sets) for unit in units}
    lines = []
    for unit, choice in chosen.items():
        write_if_changed(choices / pathlib.PurePath(unit).name, choice + "\n")
        lines.append(f"{unit} {choice}\n")
    pathlib.Path(list_path).write_text("".join(lines))
    if checks_path:
        write_checks(pathlib.Path(checks_path), database, chosen, rules)
    scanned = sorted({path for dependencies in rules.values() for path in dependencies})
    if any(unit not in rules for unit in units):
        # Named but never made: while a unit's scan fails, the next build scans again.
        scanned.append(str(choices / "scan-failed"))
    write_depfile(depfile_path, list_path, scanned)


def write_checks(checks, database, chosen, rules):
    """Each unit's compile without the scan's options, from its set when it has one."""
    checks.mkdir(parents=True, exist_ok=True)
    commands = []
    for entry in database:
        choice = chosen[entry["file"]]
        # Made with -pthread, which clang asks a unit to match.
        start = ["-pthread", "-include-pch", choice] if choice else []
        arguments = entry["arguments"][:-len(SCAN_OPTIONS) - 1]
        commands.append({"directory": entry["directory"], "file": entry["file"],
                         "arguments": [arguments[0], *start, *arguments[1:]]})
    write_if_changed(checks / "compile_commands.json", json.dumps(commands, indent=0) + "\n")
    write_if_changed(checks / "reached.json", json.dumps(rules, indent=0) + "\n")


if __name__ == "__main__":
    if sys.argv[1:2] == ["database"] and len(sys.argv) == 5:
        write_database(*sys.argv[2:])
    elif sys.argv[1:2] == ["choose"] and len(sys.argv) in (8, 9):
        write_choices(*sys.argv[2:])
    else:
        sys.exit(__doc__)

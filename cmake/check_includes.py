#!/usr/bin/env python3
"""Checks the tree against the table "Include direction" of docs/architecture.md: every #include "..."
names a header of its own folder or of a folder its library lists itself (not one reached only through
another library's dependencies), each library's DEPENDS and TEST_DEPENDS are its "May include" and "Tests
may also include" columns, headers under tests/ or testing/ reach library code only where a source
defines the test hooks of its testing/ header (a/b/Name.cpp, a/b/testing/NameTesting.h), and every .cpp
of a listed folder is named in a CMakeLists.txt. Prints the findings; exit 1 if any.

Outside platform/ no library calls Linux or a third-party library: its code (tests and testing helpers
aside) includes <...> only the C and C++ standard libraries and the compiler's own headers, and its
DEPENDS and PRIVATE_DEPENDS name no outside package (dep::...)."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
text = (root / "docs/architecture.md").read_text()
if "## Include direction" not in text:
    sys.exit("docs/architecture.md has no section \"## Include direction\"")
section = text.split("## Include direction", 1)[1].split("\n## ", 1)[0]
allowed, test_extra, private, library = {}, {}, {}, {}
for line in section.splitlines():
    if not line.lstrip().startswith("|"):
        continue
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if len(cells) == 4 and "/" in cells[0] and not cells[0].startswith("-"):
        split = lambda cell: [x.strip() for x in cell.split(",") if "/" in x]
        allowed[cells[0]], test_extra[cells[0]], library[cells[0]] = split(cells[2]), split(cells[3]), cells[1]
    elif len(cells) == 2 and cells[0].endswith(".h"):  # private headers: | header | owning folder |
        private[cells[0]] = cells[1]


# The C standard library's headers; C++ ones have no suffix. The compiler's own: intrinsics, and the
# sanitizer interface with the allocator's usable size it is used with.
C_HEADERS = {f"{h}.h" for h in ("assert complex ctype errno fenv float inttypes iso646 limits locale math setjmp "
                                  "signal stdalign stdarg stdatomic stdbool stddef stdint stdio stdlib string "
                                  "tgmath threads time uchar wchar wctype").split()}


def outside_library(header):
    """Whether an <...> header belongs to neither the standard libraries nor the compiler."""
    if "." not in header and "/" not in header:
        return False
    return not (header in C_HEADERS or header == "malloc.h" or header.startswith("sanitizer/")
                or re.fullmatch(r"[a-z]*intrin\.h", header))


def defines_hooks_of(path, target):
    """Whether path is the source that defines the test hooks target declares: a/b/Name.cpp defines
    those of a/b/testing/NameTesting.h."""
    folder, _, name = path.rpartition("/")
    return path.endswith(".cpp") and target == f"{folder}/testing/{name[:-4]}Testing.h"


def folder_of(path):
    best = None
    for f in allowed:
        if path.startswith(f + "/") and (best is None or len(f) > len(best)):
            best = f
    return best


unknown = [f for deps in list(allowed.values()) + list(test_extra.values()) for f in deps if f not in allowed]
errors = [f"table names an unknown folder: {f}" for f in unknown]
tops = sorted({f.split("/")[0] for f in allowed})
sources = sorted(p for top in tops for p in (root / top).rglob("*")
                 if p.suffix in (".h", ".cpp") and "build" not in p.relative_to(root).parts[:1])
for source in sources:
    path = source.relative_to(root).as_posix()
    home = folder_of(path)
    if home is None:
        continue
    is_test = "/tests/" in path or "/testing/" in path
    ok = {home, *allowed[home], *(test_extra[home] if is_test else [])}
    above_platform = not path.startswith("platform/") and not is_test
    for n, line in enumerate(source.read_text(errors="replace").splitlines(), 1):
        system = re.match(r'\s*#\s*include\s*<([^>]+)>', line)
        if system and above_platform and outside_library(system.group(1)):
            errors.append(f"{path}:{n}: only platform/ includes <{system.group(1)}>")
        m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if not m:
            continue
        target = m.group(1)
        if "/" not in target:
            errors.append(f"{path}:{n}: include from the project root: {target}")
            continue
        there = folder_of(target)
        if there is None:
            continue
        test_header = "/tests/" in target or "/testing/" in target
        if test_header and not is_test and not defines_hooks_of(path, target):
            errors.append(f"{path}:{n}: test header in library code: {target}")
        elif there not in ok:
            errors.append(f"{path}:{n}: {home} may not include {target}")
        elif target in private and not path.startswith(private[target] + "/"):
            errors.append(f"{path}:{n}: private header of {private[target]}: {target}")

# CMake: the libraries' dependencies and the listed sources
KEYWORDS = {"SOURCES", "DEPENDS", "PRIVATE_DEPENDS", "TESTS", "TEST_DEPENDS", "STATIC", "PUBLIC", "PRIVATE",
            "INTERFACE"}


def without_comments(cmake):
    lines = []
    for line in cmake.splitlines():
        quoted = False
        for i, c in enumerate(line):
            if c == '"':
                quoted = not quoted
            elif c == "#" and not quoted:
                line = line[:i]
                break
        lines.append(line)
    return "\n".join(lines)


def calls(cmake, command):
    for m in re.finditer(r"\b%s\s*\(" % command, cmake):
        depth, i = 1, m.end()
        while depth and i < len(cmake):
            depth += (cmake[i] == "(") - (cmake[i] == ")")
            i += 1
        yield cmake[m.end():i - 1].split()


def keyword_lists(tokens):
    lists, current = {}, None
    for t in tokens[1:]:
        if t in KEYWORDS:
            current = lists.setdefault(t, [])
        elif current is not None:
            current.append(t)
    return lists


depends, test_depends, packages, listed = {}, {}, {}, set()
for cmake_file in sorted(root.rglob("CMakeLists.txt")):
    relative = cmake_file.relative_to(root)
    if relative.parts[0] in ("build", ".git"):
        continue
    base = cmake_file.parent
    cmake = without_comments(cmake_file.read_text())
    for token in re.findall(r"[\w./${}-]+\.cpp\b", cmake):
        token = token.replace("${CMAKE_CURRENT_SOURCE_DIR}/", "")
        listed.add((base / token).resolve())
    for tokens in calls(cmake, "add_zadavu_library"):
        lists = keyword_lists(tokens)
        depends[tokens[0]] = lists.get("DEPENDS", [])
        packages[tokens[0]] = [d for d in lists.get("DEPENDS", []) + lists.get("PRIVATE_DEPENDS", [])
                               if d.startswith("dep::")]
        test_depends.setdefault(tokens[0], []).extend(lists.get("TEST_DEPENDS", []))
    for tokens in calls(cmake, "add_library"):
        depends.setdefault(tokens[0], [])
    for tokens in calls(cmake, "target_link_libraries"):
        if tokens and tokens[0] in depends:
            depends[tokens[0]] += [t for t in tokens[1:] if t not in KEYWORDS]
    for tokens in calls(cmake, "zadavu_tests"):
        test_depends.setdefault(tokens[0], []).extend(keyword_lists(tokens).get("DEPENDS", []))

projects = set(library.values())
folder_of_library = {lib: f for f, lib in library.items()}
for folder, lib in sorted(library.items()):
    if lib not in depends:
        errors.append(f"{folder}: library {lib} is not made by any CMakeLists.txt")
        continue
    if not folder.startswith("platform/") and "testing" not in folder.split("/"):
        for package in packages.get(lib, []):
            errors.append(f"{folder}: only platform/ links {package}")
    for what, have, want in (("DEPENDS", depends[lib], allowed[folder]),
                             ("TEST_DEPENDS", test_depends.get(lib, []), test_extra[folder])):
        have = {folder_of_library.get(d, d) for d in have if d in projects or re.match(r"(platform|foundation)_", d)}
        want = set(want)
        for d in sorted(have - want):
            errors.append(f"{folder}: {what} names {d}, which the table does not")
        for d in sorted(want - have):
            errors.append(f"{folder}: the table names {d}, which {what} does not")
    for source in sorted((root / folder).rglob("*.cpp")):
        path = source.relative_to(root).as_posix()
        if folder_of(path) == folder and source.resolve() not in listed:
            errors.append(f"{path}: not listed in any CMakeLists.txt")

for e in errors:
    print(e)
sys.exit(1 if errors else 0)

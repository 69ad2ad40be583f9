#!/usr/bin/env python3
"""Checks the table "Names the design gives that the code writes otherwise" of docs/decisions.md against
the sources: every name in backticks in its "here" column exists in the code (comments do not count), a
qualified name A::b as written in the code or as b in a file that declares A, and every folder or file
it gives in parentheses exists. A rename that forgets its row fails here. Prints the findings; exit 1 if
any."""
import pathlib
import re
import sys

HEADING = "## Names the design gives that the code writes otherwise"
SUFFIXES = (".h", ".cpp", ".c")
# Strings and characters are kept whole so that a "//" or a quote inside one is not taken for more.
LEXEME = re.compile(r"'(?:\\.|[^'\\\n])'|\"(?:\\.|[^\"\\\n])*\"|//[^\n]*|/\*.*?\*/", re.S)
WORD = re.compile(r"[A-Za-z_]\w*")
PATH = re.compile(r"(?<![\w`/.])((?:[a-z_]+/)+[\w.]*)")

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
document = (root / "docs/decisions.md").read_text()
if HEADING not in document:
    sys.exit(f'docs/decisions.md has no section "{HEADING[3:]}"')
section = document.split(HEADING, 1)[1].split("\n## ", 1)[0]

rows = []
for n, line in enumerate(section.splitlines()):
    cells = [c.strip() for c in line.strip().strip("|").split("|")]
    if line.lstrip().startswith("|") and len(cells) >= 2 and cells[0] != "design" and not cells[0].startswith("-"):
        rows.append((cells[0], cells[1]))
if not rows:
    sys.exit(f'the section "{HEADING[3:]}" has no rows')


def code_only(text):
    return LEXEME.sub(lambda m: " " if m.group(0)[0] == "/" else m.group(0), text)


texts = {}
for source in sorted(root.rglob("*")):
    relative = source.relative_to(root)
    if source.suffix in SUFFIXES and relative.parts[0] != "build" and not relative.parts[0].startswith("."):
        texts[relative.as_posix()] = code_only(source.read_text(errors="replace"))
words = {path: set(WORD.findall(text)) for path, text in texts.items()}
every_word = set().union(*words.values()) if words else set()
QUALIFIED = re.compile(r"\b([A-Za-z_]\w*)\s*::\s*~?([A-Za-z_]\w*)")
DECLARED = re.compile(r"\b(?:class|struct|union|enum|namespace|using)\s+(?:\[\[[^\]]*\]\]\s*)?(?:\w+\s+)?"
                      r"([A-Za-z_]\w*)\s*(?=[:{;=<]|final\b)")
written = {pair for text in texts.values() for pair in QUALIFIED.findall(text)}
declared_in = {}
for path, text in texts.items():
    for name in DECLARED.findall(text):
        declared_in.setdefault(name, set()).add(path)


def member_found(owner, member):
    """A::b written so in the code, or b in a file that declares A."""
    return (owner, member) in written or any(member in words[path] for path in declared_in.get(owner, ()))


def problems(name):
    """What is missing of one name in backticks: A::b::c(d, e), Implements<...>, kName."""
    head, _, arguments = name.partition("(")
    head = re.sub(r"<[^>]*>", "", head)
    chain = [part.strip().lstrip("~") for part in head.split("::")]
    chain = [part for part in chain if WORD.fullmatch(part)]
    found = [part for part in chain if part not in every_word]
    if not found:
        for owner, member in zip(chain, chain[1:]):
            if not member_found(owner, member):
                found.append(f"{owner}::{member}")
    plain = re.sub(r'"[^"]*"', "", arguments)
    found += [word for word in WORD.findall(plain) if word not in every_word]
    return found


errors = []
for design, here in rows:
    for name in re.findall(r"`([^`]+)`", here):
        for missing in problems(name):
            errors.append(f"{design}: `{name}`: no {missing} in the code")
    for path in PATH.findall(re.sub(r"`[^`]*`|\"[^\"]*\"", "", here)):
        if not (root / path.rstrip("/.")).exists():
            errors.append(f"{design}: no {path} in the tree")
for error in errors:
    print(error)
sys.exit(1 if errors else 0)

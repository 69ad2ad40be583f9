#!/bin/sh
# Compiler launcher of the header-check units: the same compile, stopped after parsing and template
# instantiation (-fsyntax-only) with no sanitizers and no debug information, since a header check needs
# no object code. The empty object file it leaves tells the build the unit passed.
#
# Usage: compile_syntax_only.sh [--compiler <other>] <compiler> <arguments of a "-c <source> -o <object>" compile>
# With --compiler, the unit is parsed by <other> (in the sanitizer builds, which clang compiles, GCC, the
# program's compiler, parses the unit of every header together).
set -eu
other=
if [ "$1" = --compiler ]; then
  other=$2
  shift 2
fi
compiler=${other:-$1}
shift
object=
skip_next=
for arg; do
  shift
  if [ -n "$skip_next" ]; then
    object=$arg
    skip_next=
    continue
  fi
  case $arg in
    -o) skip_next=1 ;;
    -c | -g* | -fsanitize=* | -fno-sanitize=* | -fno-sanitize-recover=* | -fno-omit-frame-pointer) ;;
    -Wthread-safety*) [ -n "$other" ] || set -- "$@" "$arg" ;; # clang's alone
    *) set -- "$@" "$arg" ;;
  esac
done
"$compiler" -fsyntax-only "$@"
: >"$object"

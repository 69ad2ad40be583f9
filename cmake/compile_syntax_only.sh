#!/bin/bash
# Compiler launcher of the header-check units: the same compile, stopped after parsing and template
# instantiation (-fsyntax-only) with no sanitizers and no debug information, since a header check needs
# no object code. The empty object file it leaves tells the build the unit passed.
#
# Usage: compile_syntax_only.sh [--compiler <other>] [--std-pch <list> | --std-pch-choices <folder>]
#        <compiler> <arguments of a "-c <source> -o <object>" compile>
# With --compiler, the unit is parsed by <other> (in the sanitizer builds, which clang compiles, GCC, the
# program's compiler, parses the unit of every header together).
#
# With --std-pch, <list> names precompiled standard headers, one per line ("<file.pch> <header>..."),
# largest first. Two thirds of a header check's time was the standard library, parsed again in every
# unit. The unit starts from the first of them whose headers it reaches anyway: a dependency scan
# (clang -M, about a tenth of the parse) lists what it reaches, conditions and all. Its own text comes
# after its includes and sees the same declarations either way; a header it includes is checked in a unit
# of its own, against only what that one reaches. A unit that reaches none of them, or whose scan fails,
# is parsed from nothing.
#
# With --std-pch-choices, the build has already scanned every unit in one process (std_pch_choices.py):
# <folder>/<the source's file name> holds the unit's set, or an empty line for none.
set -eu
other=
pch_list=
choices=
while :; do
  case $1 in
    --compiler) other=$2; shift 2 ;;
    --std-pch) pch_list=$2; shift 2 ;;
    --std-pch-choices) choices=$2; shift 2 ;;
    *) break ;;
  esac
done
compiler=${other:-$1}
shift
object=
source=
compile=() # the syntax-only compile
scan=()    # the dependency scan: the same, without the build's dependency-file options
skip=
for arg; do
  case $skip in
    object) object=$arg; skip=; continue ;;
    source) source=$arg; compile+=("$arg"); scan+=("$arg"); skip=; continue ;;
    depfile) compile+=("$arg"); skip=; continue ;;
  esac
  case $arg in
    -o) skip=object ;;
    -c) skip=source ;;
    -g* | -fsanitize* | -fno-sanitize* | -fno-omit-frame-pointer) ;;
    -Wthread-safety*) [ -n "$other" ] || { compile+=("$arg"); scan+=("$arg"); } ;; # clang's alone
    -MD | -MMD) compile+=("$arg") ;;
    -MT | -MF | -MQ) compile+=("$arg"); skip=depfile ;;
    *) compile+=("$arg"); scan+=("$arg") ;;
  esac
done

chosen=
if [ -n "$choices" ]; then
  read -r chosen <"$choices/${source##*/}"
elif [ -n "$pch_list" ]; then
  # Read in the shell: a pipe of four small programs cost more than the rest of the launcher.
  reached=" "
  set -f
  for word in $("$compiler" "${scan[@]}" -M -MT x 2>/dev/null); do
    [[ $word =~ /c\+\+/[0-9]*/([a-z_]+)$ ]] && reached+="${BASH_REMATCH[1]} "
  done
  set +f
  while read -r file headers; do
    missing=
    for header in $headers; do
      case $reached in *" $header "*) ;; *) missing=1; break ;; esac
    done
    if [ -z "$missing" ]; then
      chosen=$file
      break
    fi
  done <"$pch_list"
fi
pch=()
# Made with -pthread, which clang asks a unit to match.
[ -z "$chosen" ] || pch=(-pthread -include-pch "$chosen")

"$compiler" -fsyntax-only "${pch[@]}" "${compile[@]}"
: >"$object"

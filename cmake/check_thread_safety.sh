#!/bin/sh
# Clang's thread-safety analysis over the sources of the given folders (default: the folders below), each
# file checked on its own with -fsyntax-only, so it takes seconds, not a build. Locks are the annotated
# wrappers of platform/base/ThreadAnnotations.h; a warning fails the check.
#   cmake/check_thread_safety.sh [folder ...]
# Tests are left out: they lock standard mutexes, which carry no annotations.
set -eu
cd "$(dirname "$0")/.."
folders=${*:-platform/trunnel}
clang=${CLANG:-clang++}
jobs=${JOBS:-4}
files=$(find $folders -name '*.cpp' -not -path '*/tests/*' | sort)
[ -n "$files" ] || { echo "check_thread_safety: no sources in $folders" >&2; exit 1; }
printf '%s\n' $files | xargs -P "$jobs" -n 1 "$clang" -std=c++20 -fsyntax-only -I. \
    -DASIO_STANDALONE -DASIO_NO_DEPRECATED -Wthread-safety -Werror
echo "check_thread_safety: $(printf '%s\n' $files | wc -l) files of $folders clean"

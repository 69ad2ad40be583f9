#!/bin/sh
# Clang's thread-safety analysis over the sources of the given folders (default: the folders below), each
# file checked on its own with -fsyntax-only, so it takes seconds, not a build. Locks are the annotated
# wrappers of platform/base/ThreadAnnotations.h; a warning fails the check. A file whose includes never
# reach that header holds no annotated lock and calls nothing annotated, so only its includes are read.
#   cmake/check_thread_safety.sh [folder ...]
# Test sources are left out (they parse GoogleTest for little: most lock nothing); the shared helpers under
# testing/ are checked as headers of their own, since the locks they hold are reached from other threads.
set -eu
cd "$(dirname "$0")/.."
folders=${*:-platform/trunnel zadavu}
clang=${CLANG:-clang++}
jobs=${JOBS:-4}
files=$(find $folders -name '*.cpp' -not -path '*/tests/*' | sort)
headers=$(find $folders -path '*/testing/*' -name '*.h' | sort)
[ -n "$files$headers" ] || { echo "check_thread_safety: no sources in $folders" >&2; exit 1; }
# Run once per file, with the options that make it C++ before its name.
check='flags="-std=c++20 -I. -DASIO_STANDALONE -DASIO_NO_DEPRECATED"
if "$0" $flags -M "$@" | grep -q "platform/base/ThreadAnnotations\.h"; then
    exec "$0" $flags -fsyntax-only -Wthread-safety -Werror "$@"
fi'
{
    for file in $files; do echo "$file"; done
    for header in $headers; do echo "-x c++ -Wno-pragma-once-outside-header $header"; done
} | xargs -P "$jobs" -L 1 sh -c "$check" "$clang"
echo "check_thread_safety: $(printf '%s\n' $files $headers | wc -l) files of $folders clean"

#!/bin/sh
# Clang's thread-safety analysis over the sources of the given folders (default: the folders below), with
# -fsyntax-only, so it takes seconds, not a build. Locks are the annotated wrappers of
# platform/base/ThreadAnnotations.h; a warning fails the check.
#   cmake/check_thread_safety.sh [folder ...]
# Test sources are left out (they parse GoogleTest for little: most lock nothing); the shared helpers under
# testing/ are checked as headers, since the locks they hold are reached from other threads.
#
# The files of one library are checked together, one unit including them all (and the headers of its
# testing/ folder), since most of a file's check is parsing the headers its library's files share. The
# library's files already share unity batches, so their file-local names do not clash; should a unit fail
# anyway, each of its files is checked alone, and only a file failing alone fails the check: in one
# clang-check process when there is one (CLANG_CHECK, else the one in the compiler's own folder), since a
# clang start costs about what a small file's check does.
set -eu
cd "$(dirname "$0")/.."
folders=${*:-platform/trunnel zadavu foundation/objects/collections foundation/objects/core foundation/storage/files foundation/storage/logging foundation/storage/threads foundation/storage/values library/browser/search library/presets/index library/presets/manager library/presets/model platform/net platform/system platform/text}
clang=${CLANG:-clang++}
clang_check=${CLANG_CHECK:-}
real=$(readlink -f "$(command -v "$clang")")
[ -n "$clang_check" ] || [ ! -x "${real%/*}/clang-check" ] || clang_check=${real%/*}/clang-check
jobs=${JOBS:-4}
files=$(find $folders -name '*.cpp' -not -path '*/tests/*' | sort)
headers=$(find $folders -path '*/testing/*' -name '*.h' | sort)
[ -n "$files$headers" ] || { echo "check_thread_safety: no sources in $folders" >&2; exit 1; }

units=$(mktemp -d)
trap 'rm -rf "$units"' EXIT
# One unit per library folder, its testing/ folder joined to it.
for file in $files $headers; do
    library=$(dirname "$file" | sed 's|/testing$||')
    echo "#include \"$file\"" >>"$units/$(echo "$library" | tr / _).cpp"
done

# Clang's memory comes from malloc, which glibc (2.35 on; older ones ignore the setting) then puts on
# transparent huge pages: a third less CPU time per run, mostly page faults and TLB misses saved.
check='flags="-std=c++20 -I. -DASIO_STANDALONE -DASIO_NO_DEPRECATED -fsyntax-only -Wthread-safety -Werror"
export GLIBC_TUNABLES=glibc.malloc.hugetlb=1
"$0" $flags "$1" 2>"$1.log" && exit 0
failed=0
files=$(sed "s/^#include \"\\(.*\\)\"$/\\1/" "$1")
if [ -n "$CLANG_CHECK" ]; then
    "$CLANG_CHECK" $files -- $flags -x c++ -Wno-pragma-once-outside-header || failed=1
else
    for file in $files; do
        case $file in
            *.h) "$0" $flags -x c++ -Wno-pragma-once-outside-header "$file" || failed=1 ;;
            *) "$0" $flags "$file" || failed=1 ;;
        esac
    done
fi
[ $failed = 0 ] && echo "check_thread_safety: $(basename "$1" .cpp) checked file by file, together: $(grep -m 1 error: "$1.log")" >&2
exit $failed'
ls "$units"/*.cpp | CLANG_CHECK=$clang_check xargs -P "$jobs" -L 1 sh -c "$check" "$clang"
echo "check_thread_safety: $(printf '%s\n' $files $headers | wc -l) files of $folders clean"

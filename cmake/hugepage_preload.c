/* Preloaded into the compiler and the linker of the build (cmake/HugePages.cmake), never into a program the
 * build makes or runs. GCC keeps its trees in memory it maps itself, 1-2 MB at a time; with transparent
 * huge pages only on request (the usual "madvise" mode), that memory comes in 4 KB pages, and a large unit
 * spends much of its time on TLB misses and page faults. This asks for huge pages on every large private
 * anonymous mapping and changes nothing else: the call, its flags, result and errno stay as the caller's. */
#define _GNU_SOURCE
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

enum { hugeFrom = 1 << 20 };

/* The kernel's call itself: no lookup of the next library's mmap, so nothing here can allocate or recurse. */
static void* mapAndAdvise(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    void* mapped = (void*)syscall(SYS_mmap, address, length, protection, flags, fd, offset);
    if (mapped != MAP_FAILED && length >= hugeFrom &&
        (flags & (MAP_ANONYMOUS | MAP_SHARED | MAP_PRIVATE)) == (MAP_ANONYMOUS | MAP_PRIVATE)) {
        int saved = errno;
        madvise(mapped, length, MADV_HUGEPAGE);
        errno = saved;
    }
    return mapped;
}

void* mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mapAndAdvise(address, length, protection, flags, fd, offset);
}

void* mmap64(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    return mapAndAdvise(address, length, protection, flags, fd, offset);
}

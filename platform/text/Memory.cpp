// The text library's allocator.
#include "platform/text/Memory.h"

#include <cstddef>
#include <cstdlib>

namespace tz {

void* core_malloc(std::size_t size) { return std::malloc(size != 0 ? size : 1); }
void core_free(void* block) { std::free(block); }
// realloc to zero bytes would free the block; keep one byte so a null answer always means "no memory".
void* core_realloc(void* block, std::size_t size) { return std::realloc(block, size != 0 ? size : 1); }
int core_check_heap() { return 1; }

} // namespace tz

// The text library's allocator: the blocks text objects and buffers are made of.
#pragma once

#include <cstddef>

namespace tz {

void* core_malloc(std::size_t size);               // null when memory runs out
void core_free(void* block);                       // null is ignored
void* core_realloc(void* block, std::size_t size); // null leaves the old block valid
int core_check_heap();                             // 0 = heap damaged

} // namespace tz

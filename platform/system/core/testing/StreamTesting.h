// Readers of streams for tests: everything left in a stream, and the bytes a memory stream holds.
#pragma once

#include "platform/base/Stream.h"

#include <cstdint>
#include <string>

namespace tz::test {

/** Reads stream to its end in reads of at most chunk bytes. */
inline std::string readAll(IStream& stream, std::int32_t chunk = 256) {
    std::string content;
    std::string block(static_cast<std::size_t>(chunk), '\0');
    for (std::int32_t got; (got = stream.read(block.data(), chunk)) > 0;)
        content.append(block.data(), static_cast<std::size_t>(got));
    return content;
}

/** Replaces text with the rest of stream, read in reads of at most chunk bytes; false on a read error,
    with text holding what came before it. */
inline bool readAllInto(IStream& stream, std::string& text, std::int32_t chunk = 256) {
    text.clear();
    std::string block(static_cast<std::size_t>(chunk), '\0');
    while (std::int32_t count = stream.read(block.data(), chunk)) {
        if (count < 0) return false;
        text.append(block.data(), static_cast<std::size_t>(count));
    }
    return true;
}

/** Every byte the memory stream holds, wherever its position is. */
inline std::string bytesOf(IMemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

} // namespace tz::test

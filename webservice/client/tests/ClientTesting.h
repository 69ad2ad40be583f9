// Helpers of the web client tests: streams from text.
#pragma once

#include "foundation/storage/archive/MemoryStream.h"
#include "platform/base/ObjectRef.h"

#include <string>

namespace tz::test {

inline ObjectRef<MemoryStream> streamOf(const std::string& text) {
    auto stream = makeRef<MemoryStream>();
    stream->write(text.data(), static_cast<std::int32_t>(text.size()));
    stream->seek(0, IStream::kSeekSet);
    return stream;
}

/** The stream's bytes from its position to its end. */
inline std::string bytesOfStream(IStream& stream) {
    std::string bytes;
    char block[4096];
    for (std::int32_t got; (got = stream.read(block, sizeof block)) > 0;)
        bytes.append(block, static_cast<std::size_t>(got));
    return bytes;
}

} // namespace tz::test

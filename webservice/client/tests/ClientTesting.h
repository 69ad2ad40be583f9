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

} // namespace tz::test

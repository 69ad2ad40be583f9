// Fuzz target: the payload of one TCP frame (the bytes after its length word), as a peer sends it. A frame
// the check accepts is rebuilt into a record and its body; that record, framed again, must pass the same
// check at the same length, with the same code and size word.
#include "fuzz/FuzzSupport.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TrunnelInternal.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    if (size == 0 || size > (1u << 20)) return 0; // a length word of 0 is a keep-alive, not a frame
    // The payload in a block of its own, so reading past it is caught.
    const std::vector<std::uint8_t> payload(data, data + size);
    const auto length = static_cast<std::uint32_t>(size);
    if (trunnel::checkFrame(payload.data(), length) != trunnel::FrameVerdict::ok) return 0;
    const trunnel::RebuiltRecord rebuilt = trunnel::rebuildRecord(payload.data(), length);
    if (!rebuilt.record || rebuilt.size < kTrunnelHeaderSize) std::abort();
    // A body code on a record shorter than its body fields travels without a body.
    const bool hasBody = trunnelCodeHasBody(rebuilt.code) && rebuilt.size >= kTrunnelBodyRecordSize;
    const std::uint32_t bodyLength =
        hasBody
            ? static_cast<std::uint32_t>(trunnel::readInt32(rebuilt.record.get(), kTrunnelBodyLengthOffset))
            : 0;
    const std::vector<std::uint8_t> frame =
        trunnel::encodeFrame(reinterpret_cast<const std::uint8_t*>(rebuilt.record.get()), rebuilt.size,
                             rebuilt.body.get(), bodyLength);
    if (frame.size() != 4 + size) std::abort();
    if (trunnel::checkFrame(frame.data() + 4, length) != trunnel::FrameVerdict::ok) std::abort();
    const trunnel::RebuiltRecord again = trunnel::rebuildRecord(frame.data() + 4, length);
    if (again.code != rebuilt.code || again.size != rebuilt.size) std::abort();
    return 0;
}

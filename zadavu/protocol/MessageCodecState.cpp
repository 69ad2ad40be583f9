#include "zadavu/protocol/MessageCodecState.h"

#include <memory>

namespace tz {
namespace {

// Freed by the thread's end, like any thread_local.
thread_local std::unique_ptr<MessageCodecState> threadState;

template <class Face>
void releaseFace(Face*& face) {
    if (face) face->release();
    face = nullptr;
}

} // namespace

MessageCodecState& MessageCodecState::forThisThread() {
    if (!threadState) threadState = std::make_unique<MessageCodecState>();
    return *threadState;
}

MessageCodecState* MessageCodecState::findForThisThread() { return threadState.get(); }

MessageCodecState::~MessageCodecState() {
    // The streams hold the transformers, so they go first.
    releaseFace(compressingStream);
    releaseFace(decompressingStream);
    releaseFace(compressor);
    releaseFace(decompressor);
}

void MessageCodecState::setInflateLimit(std::int64_t bytes) {
    inflateLimit = bytes;
    if (decompressor) {
        IZlibTransformer* settings = nullptr;
        if (decompressor->queryInterface(IZlibTransformer::iid, reinterpret_cast<void**>(&settings)) ==
            kResultOk) {
            settings->setOutputLimit(bytes);
            settings->release();
        }
    }
}

bool MessageCodecState::compress(const void* data, std::int32_t size, MemoryStream& output) {
    return run(compressor, compressingStream, IDataTransformer::kEncode, kCompressionLevel, 0, data, size,
               output);
}

bool MessageCodecState::inflate(const void* data, std::int32_t size, MemoryStream& output) {
    return run(decompressor, decompressingStream, IDataTransformer::kDecode, 0, inflateLimit, data, size,
               output);
}

bool MessageCodecState::run(IDataTransformer*& transformer, ITransformStream*& stream, std::int32_t mode,
                            float level, std::int64_t limit, const void* data, std::int32_t size,
                            MemoryStream& output) {
    if (!transformer) {
        transformer = ZorvCreateDataTransformer(kZlibTransformerID, mode);
        if (!transformer) return false;
        IZlibTransformer* settings = nullptr;
        if (transformer->queryInterface(IZlibTransformer::iid, reinterpret_cast<void**>(&settings)) ==
            kResultOk) {
            if (mode == IDataTransformer::kEncode)
                settings->setCompressionLevel(level);
            else
                settings->setOutputLimit(limit);
            settings->release();
        }
    }
    if (!stream) {
        stream = ZorvCreateTransformStream(output.asStream(), transformer, ITransformStream::kWriting);
        if (!stream) return false;
    } else {
        stream->attachTarget(output.asStream());
    }
    const bool written = size <= 0 || stream->write(data, size) == size;
    const bool ok = stream->complete() && written;
    stream->reset();
    stream->detachTarget();
    return ok;
}

} // namespace tz

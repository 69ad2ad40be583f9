#include "zadavu/protocol/MessageCodecState.h"

#include "platform/base/Counted.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace tz {
namespace {

// Freed by the thread's end, like any thread_local.
thread_local std::unique_ptr<MessageCodecState> threadState;

// Inflated bytes on their way to the caller's stream, kept between messages so that the next one neither
// grows a block afresh nor faults in new pages; a block beyond the bound is let go after use.
thread_local std::string inflatedBytes;
constexpr std::size_t kMostKeptInflated = std::size_t{8} << 20;

/** A zlib transformer in mode with the level (encoding) or output limit (decoding); null when none. */
ObjectRef<IDataTransformer> makeTransformer(std::int32_t mode, float level, std::int64_t limit) {
    ObjectRef<IDataTransformer> transformer = adoptRef(ZorvCreateDataTransformer(kZlibTransformerID, mode));
    if (!transformer) return nullptr;
    if (ObjectRef<IZlibTransformer> settings =
            adoptRef(tz::queryInterface<IZlibTransformer>(transformer.get()))) {
        if (mode == IDataTransformer::kEncode)
            settings->setCompressionLevel(level);
        else
            settings->setOutputLimit(limit);
    }
    return transformer;
}

} // namespace

MessageCodecState& MessageCodecState::forThisThread() {
    if (!threadState) threadState = std::make_unique<MessageCodecState>();
    return *threadState;
}

MessageCodecState* MessageCodecState::findForThisThread() { return threadState.get(); }

namespace codec {

/** Counts the commas of JSON text outside its strings, piece by piece: each begins one more element, so
    a text with more of them than an element bound cannot be read within it. */
struct JsonCommaCount {
    std::int64_t commas = 0;
    bool inString = false;
    bool escaped = false;

    void add(const char* text, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            const char c = text[i];
            if (escaped) {
                escaped = false;
            } else if (inString) {
                if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == ',') {
                ++commas;
            }
        }
    }
};

} // namespace codec

namespace {

/** Sets the output limit of a decoding transformer. */
void setOutputLimit(IDataTransformer& transformer, std::int64_t bytes) {
    if (ObjectRef<IZlibTransformer> settings = adoptRef(tz::queryInterface<IZlibTransformer>(&transformer)))
        settings->setOutputLimit(bytes);
}

// Compressed bytes inflated at a time when the elements are counted: at zlib's densest about a MiB.
constexpr std::int32_t kCountedSlice = 1024;

} // namespace

void MessageCodecState::setInflateLimit(std::int64_t bytes) {
    inflateLimit = bytes;
    if (decompressor) setOutputLimit(*decompressor, bytes);
}

bool MessageCodecState::compress(const void* data, std::int32_t size, MemoryStream& output) {
    const std::string_view plain(static_cast<const char*>(data),
                                 size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!lastCompressed.empty() && plain == lastPlain) {
        const auto length = static_cast<std::int32_t>(lastCompressed.size());
        return output.write(lastCompressed.data(), length) == length;
    }
    lastPlain.clear();
    lastCompressed.clear();
    const bool fresh = output.getStreamBuffer().getSize() == 0;
    ITransformStream* stream = compressingInto(output);
    if (!stream || !endCompressing(*stream, size <= 0 || stream->write(data, size) == size)) return false;
    const MemoryStreamBuffer& written = output.getStreamBuffer();
    if (fresh && !plain.empty() && plain.size() <= kMostKeptCompressed) {
        lastPlain.assign(plain);
        lastCompressed.assign(static_cast<const char*>(written.getBuffer()),
                              static_cast<std::size_t>(written.getSize()));
    }
    return true;
}

/** What an encoder writes for compressWritten: held while the text could still be one that compress keeps,
    then handed on to the compressor, the held part first, in the pieces it comes in. */
class MessageCodecState::HeldThenCompressed final : public Uncounted<IStream> {
public:
    HeldThenCompressed(std::string& held, const std::function<ITransformStream*()>& start)
        : held(held), start(start) {}

    std::int32_t read(void*, std::int32_t) override { return 0; }
    std::int32_t write(const void* source, std::int32_t count) override {
        if (count < 0 || (count > 0 && !source) || failed) return -1;
        const auto size = static_cast<std::size_t>(count);
        if (!compressing && held.size() + size <= MessageCodecState::kMostKeptCompressed) {
            // Grown within the bound, so the block kept for the next message is no larger.
            if (held.size() + size > held.capacity())
                held.reserve(std::min(std::max(2 * held.capacity(), held.size() + size),
                                      MessageCodecState::kMostKeptCompressed));
            held.append(static_cast<const char*>(source), size);
        } else {
            if (!compressing) {
                compressing = start();
                failed = !compressing || !handOn(held.data(), held.size());
                held.clear();
            }
            failed = failed || !handOn(source, size);
            if (failed) return -1;
        }
        position += count;
        return count;
    }
    std::int64_t tell() override { return position; }
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return position; }

    /** The compressor once the text went on to it; null while it is held. */
    ITransformStream* compressor() const { return compressing; }
    const std::string& heldBytes() const { return held; }
    std::int32_t heldSize() const { return static_cast<std::int32_t>(held.size()); }

private:
    std::string& held;
    const std::function<ITransformStream*()>& start;
    ITransformStream* compressing = nullptr;
    std::int64_t position = 0;
    bool failed = false;

    bool handOn(const void* bytes, std::size_t size) {
        const auto count = static_cast<std::int32_t>(size);
        return size == 0 || compressing->write(bytes, count) == count;
    }
};

bool MessageCodecState::compressWritten(const std::function<bool(IStream&)>& write, MemoryStream& output) {
    heldPlain.clear();
    const std::function<ITransformStream*()> start = [&] { return compressingInto(output); };
    HeldThenCompressed text(heldPlain, start);
    return endWritten(text, write(text), output);
}

bool MessageCodecState::endWritten(HeldThenCompressed& text, bool written, MemoryStream& output) {
    if (!text.compressor()) return written && compress(text.heldBytes().data(), text.heldSize(), output);
    return endCompressing(*text.compressor(), written);
}

bool MessageCodecState::compressWrittenBoth(const std::function<bool(IStream&, IStream&)>& write,
                                            MemoryStream& first, bool firstZipped, MemoryStream& second,
                                            bool secondZipped) {
    heldPlain.clear();
    heldBeside.clear();
    const std::function<ITransformStream*()> startFirst = [&] { return compressingInto(first); };
    const std::function<ITransformStream*()> startSecond = [&] {
        return compressingInto(besideCompressor, besideStream, second);
    };
    HeldThenCompressed firstText(heldPlain, startFirst);
    HeldThenCompressed secondText(heldBeside, startSecond);
    const bool written = write(firstZipped ? static_cast<IStream&>(firstText) : *first.asStream(),
                               secondZipped ? static_cast<IStream&>(secondText) : *second.asStream());
    // Each stream is ended, whatever became of the other.
    const bool firstEnded = !firstZipped || endWritten(firstText, written, first);
    const bool secondEnded = !secondZipped || endWritten(secondText, written, second);
    return written && firstEnded && secondEnded;
}

bool MessageCodecState::inflate(const void* data, std::int32_t size, MemoryStream& output,
                                std::int64_t maxBytes, std::string* head, std::int64_t maxJsonElements) {
    // Straight through the transformer into a block kept for the thread: a transform stream would hand
    // the bytes on in pieces, each in a block of its own and copied once more.
    if (!decompressor) decompressor = makeTransformer(IDataTransformer::kDecode, 0, inflateLimit);
    if (!decompressor) return false;
    // A lower bound of the caller's holds for this stream only: the transformer stops there, before
    // anything beyond it is allocated.
    const bool bounded = maxBytes >= 0 && maxBytes < inflateLimit;
    if (bounded) setOutputLimit(*decompressor, maxBytes);
    std::string& inflated = inflatedBytes;
    inflated.clear();
    passedElements = false;
    bool taken = true;
    if (maxJsonElements < 0) {
        taken = size <= 0 || decompressor->transform(data, size, inflated);
    } else {
        // In slices, counting as it goes: a text past its elements stops here, not at its bytes bound.
        codec::JsonCommaCount count;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::int32_t at = 0; taken && at < size; at += kCountedSlice) {
            const std::size_t counted = inflated.size();
            taken = decompressor->transform(bytes + at, std::min(kCountedSlice, size - at), inflated);
            count.add(inflated.data() + counted, inflated.size() - counted);
            if (count.commas > maxJsonElements) {
                passedElements = true;
                taken = false;
            }
        }
    }
    const bool ok = decompressor->finish(inflated) && taken; // finish also resets after a failure
    inflatedLast = static_cast<std::int64_t>(inflated.size());
    if (bounded) setOutputLimit(*decompressor, inflateLimit);
    const std::int64_t end = output.tell() + static_cast<std::int64_t>(inflated.size());
    const auto length = static_cast<std::int32_t>(inflated.size());
    const bool written = ok && end <= std::numeric_limits<std::int32_t>::max() &&
                         output.getStreamBuffer().reserve(static_cast<std::int32_t>(end)) &&
                         output.write(inflated.data(), length) == length;
    if (!written && head) head->assign(inflated, 0, std::min(inflated.size(), kHeadBytes));
    if (inflated.capacity() > kMostKeptInflated) std::string().swap(inflated);
    return written;
}

ITransformStream* MessageCodecState::compressingInto(ObjectRef<IDataTransformer>& transformer,
                                                     ObjectRef<ITransformStream>& stream,
                                                     MemoryStream& output) {
    if (!transformer) transformer = makeTransformer(IDataTransformer::kEncode, kCompressionLevel, 0);
    if (!transformer) return nullptr;
    if (!stream)
        stream = adoptRef(
            ZorvCreateTransformStream(output.asStream(), transformer.get(), ITransformStream::kWriting));
    else
        stream->attachTarget(output.asStream());
    return stream.get();
}

bool MessageCodecState::endCompressing(ITransformStream& stream, bool written) {
    const bool ok = stream.complete() && written;
    stream.reset();
    stream.detachTarget();
    return ok;
}

} // namespace tz

namespace tz {
namespace {

// Compressed bytes inflated at a time when streaming: at zlib's densest some 64 KiB.
constexpr std::int32_t kStreamedSlice = 64;

} // namespace

struct MessageCodecState::InflatingJson::Counts : codec::JsonCommaCount {};

MessageCodecState::InflatingJson::InflatingJson(const void* data, std::int32_t size, std::int64_t maxBytes,
                                                std::int64_t maxJsonElements)
    : bytes(static_cast<const std::uint8_t*>(data)), size(std::max(size, 0)), maxBytes(maxBytes),
      maxElements(maxJsonElements), counts(std::make_unique<Counts>()) {
    const std::int64_t limit = forThisThread().getInflateLimit();
    if (this->maxBytes < 0 || this->maxBytes > limit) this->maxBytes = limit;
    transformer = makeTransformer(IDataTransformer::kDecode, 0, this->maxBytes);
    if (!transformer) failed = "no inflater";
}

MessageCodecState::InflatingJson::~InflatingJson() = default;

void MessageCodecState::InflatingJson::setBounds(std::int64_t bytes, std::int64_t elements) {
    const std::int64_t limit = forThisThread().getInflateLimit();
    maxBytes = bytes < 0 || bytes > limit ? limit : bytes;
    maxElements = elements;
    if (transformer) setOutputLimit(*transformer, maxBytes);
}

bool MessageCodecState::InflatingJson::inflateMore() {
    if (finished || !failed.empty()) return false;
    const std::size_t before = slice.size();
    bool ok = true;
    if (at < size) {
        const std::int32_t count = std::min(kStreamedSlice, size - at);
        ok = transformer->transform(bytes + at, count, slice);
        at += count;
    } else {
        ok = transformer->finish(slice);
        finished = true;
    }
    inflated += static_cast<std::int64_t>(slice.size() - before);
    if (maxElements >= 0) {
        counts->add(slice.data() + before, slice.size() - before);
        if (counts->commas > maxElements) {
            elementsPassed = true;
            failed = "the body inflates to more than " + std::to_string(maxElements) + " elements";
            return false;
        }
    }
    if (!ok || inflated > maxBytes) {
        failed = "the body does not inflate to at most " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    return true;
}

std::string_view MessageCodecState::InflatingJson::head() {
    while (slice.size() - handed < kHeadBytes && inflateMore()) {
    }
    const std::string_view rest = std::string_view(slice).substr(handed);
    return rest.substr(0, std::min(rest.size(), kHeadBytes));
}

std::string_view MessageCodecState::InflatingJson::next() {
    if (!failed.empty()) return {};
    if (handed < slice.size()) {
        const std::string_view rest = std::string_view(slice).substr(handed);
        handed = slice.size();
        return rest;
    }
    slice.clear();
    handed = 0;
    while (slice.empty() && inflateMore()) {
    }
    if (!failed.empty()) return {};
    handed = slice.size();
    return slice;
}

} // namespace tz

// MessageCodecState: the zlib transformers and transform streams that one thread reuses for every
// compressed attribute message it encodes or decodes.
#pragma once

#include "foundation/storage/archive/MemoryStream.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/DataTransformer.h"
#include "zadavu/protocol/JsonStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tz {

/** One per thread, made on first use and freed when the thread ends, so encoding and decoding need no
    lock. Each transformer and its stream are made on first use and then serve every message. */
class MessageCodecState {
public:
    /** zlib's level 5: the transformer's level scale is tenths of zlib's levels. */
    static constexpr float kCompressionLevel = 0.5f;

    /** The calling thread's state, made on first use. */
    static MessageCodecState& forThisThread();
    /** The calling thread's state when it was made, else null (made by nothing). */
    static MessageCodecState* findForThisThread();

    MessageCodecState() = default;
    MessageCodecState(const MessageCodecState&) = delete;
    MessageCodecState& operator=(const MessageCodecState&) = delete;

    /** Compresses size bytes at data as one zlib stream into output; false when that fails. The bytes of
        the last message compressed into an empty stream, when no longer than kMostKeptCompressed, are kept
        with their stream: the same message again (a Synchronize of one state for each of its subscribers)
        is given the same stream without deflating it again. */
    bool compress(const void* data, std::int32_t size, MemoryStream& output);
    static constexpr std::size_t kMostKeptCompressed = std::size_t{1} << 20;
    /** Compresses what write writes into the stream it is given (a stream that only takes bytes) into
        output, the same zlib stream as compress makes of the whole. Up to kMostKeptCompressed bytes are
        held and handed to compress (and so kept); a longer text goes on to the compressor in pieces as it
        is written and is never held whole. False when write answers false or compressing fails. */
    bool compressWritten(const std::function<bool(IStream&)>& write, MemoryStream& output);
    /** As compressWritten for two texts written side by side, write given a stream for each: first and
        second receive them compressed, or as written when not zipped. */
    bool compressWrittenBoth(const std::function<bool(IStream& first, IStream& second)>& write,
                             MemoryStream& first, bool firstZipped, MemoryStream& second, bool secondZipped);
    /** Inflates the zlib stream at data into output; false when it is corrupt, incomplete, followed by
        other bytes or would inflate beyond the inflate limit or beyond maxBytes when that is lower
        (output then holds a part: throw it away). On such a failure head, when given, receives the first
        bytes inflated (at most kHeadBytes), which may tell what the rest was to be. Given maxJsonElements,
        the stream is JSON text that must hold no more elements: inflating stops (false) as soon as the
        part inflated holds more, so a bomb of many small elements costs its elements, not its bytes. */
    bool inflate(const void* data, std::int32_t size, MemoryStream& output, std::int64_t maxBytes = -1,
                 std::string* head = nullptr, std::int64_t maxJsonElements = -1);
    /** Whether the last inflate stopped for passing maxJsonElements, and the bytes it inflated. */
    bool inflatePassedElements() const { return passedElements; }
    std::int64_t lastInflatedBytes() const { return inflatedLast; }
    static constexpr std::size_t kHeadBytes = 256;

    /** The most bytes one message may inflate to (IZlibTransformer::kDefaultOutputLimit at first). */
    void setInflateLimit(std::int64_t bytes);
    std::int64_t getInflateLimit() const { return inflateLimit; }

    float getCompressionLevel() const { return kCompressionLevel; }
    /** The transformers made so far (null before first use); for checking that they are reused. */
    IDataTransformer* getCompressor() const { return compressor.get(); }
    IDataTransformer* getDecompressor() const { return decompressor.get(); }

    /** A zlib stream of JSON text inflated a slice at a time as it is read, each slice in one block that the
        next reuses, so the whole text is never held. It fails (see failure) where inflate would: corrupt,
        incomplete or followed by other bytes, inflating beyond maxBytes or the thread's inflate limit, or
        holding more than maxJsonElements elements (-1: not counted), as soon as the part inflated does. */
    class InflatingJson final : public JsonInput {
    public:
        InflatingJson(const void* data, std::int32_t size, std::int64_t maxBytes,
                      std::int64_t maxJsonElements);
        ~InflatingJson() override;
        InflatingJson(const InflatingJson&) = delete;
        InflatingJson& operator=(const InflatingJson&) = delete;

        /** The first bytes (at most kHeadBytes, fewer only when the text is shorter or the input failed),
            inflated without being taken: next hands them on first. */
        std::string_view head();
        /** Bounds for the rest, once the head told which apply. */
        void setBounds(std::int64_t maxBytes, std::int64_t maxJsonElements);
        /** Whether it stopped for passing the elements bound. */
        bool passedElements() const { return elementsPassed; }

        std::string_view next() override;
        const std::string& failure() const override { return failed; }

    private:
        struct Counts;
        ObjectRef<IDataTransformer> transformer;
        const std::uint8_t* bytes;
        std::int32_t size;
        std::int32_t at = 0;
        std::int64_t maxBytes;
        std::int64_t maxElements;
        std::int64_t inflated = 0;
        std::unique_ptr<Counts> counts;
        std::string slice;      // the bytes inflated last
        std::size_t handed = 0; // of slice, already handed on
        bool finished = false;
        bool elementsPassed = false;
        std::string failed;

        /** Inflates the next slice onto slice; false at the end or on failure. */
        bool inflateMore();
    };

private:
    // Deflating runs through compressingStream; inflating drives the decompressor itself, into a per-thread
    // buffer. The stream holds its transformer, so it is declared last and goes first.
    ObjectRef<IDataTransformer> compressor;
    ObjectRef<IDataTransformer> decompressor;
    ObjectRef<ITransformStream> compressingStream;
    ObjectRef<IDataTransformer> besideCompressor; // the second text's, when two are compressed side by side
    ObjectRef<ITransformStream> besideStream;
    std::int64_t inflateLimit = IZlibTransformer::kDefaultOutputLimit;
    bool passedElements = false;
    std::int64_t inflatedLast = 0;
    std::string lastPlain;      // the last message compressed, while kept
    std::string lastCompressed; // its zlib stream (empty: none kept)
    std::string heldPlain;      // what compressWritten holds (at most kMostKeptCompressed), kept
    std::string heldBeside;     // the same for the second text of compressWrittenBoth

    /** The compressing stream (made with its transformer on first use) writing into output; null when it
        cannot be made. */
    ITransformStream* compressingInto(MemoryStream& output) {
        return compressingInto(compressor, compressingStream, output);
    }
    static ITransformStream* compressingInto(ObjectRef<IDataTransformer>& transformer,
                                             ObjectRef<ITransformStream>& stream, MemoryStream& output);
    /** Ends the text held or streamed by a writer of compressWritten into output. */
    class HeldThenCompressed;
    bool endWritten(HeldThenCompressed& text, bool written, MemoryStream& output);
    /** Ends the stream compressingInto gave and makes it ready for the next; false when anything failed. */
    static bool endCompressing(ITransformStream& stream, bool written);
};

} // namespace tz

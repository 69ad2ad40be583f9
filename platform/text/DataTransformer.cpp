/*
 * Converts byte streams to and from base64, hexadecimal and zlib, piece by piece. A transformer
 * appends its results to the caller's string, keeps incomplete groups between transform calls, and
 * settles the tail in finish, which also readies it for the next stream. A failure sticks until
 * finish or reset. TransformStream puts a transformer in front of another stream: reads pull bytes
 * from the target and hand out the transformed ones, writes transform first and pass the result
 * on. A writer must be completed, by complete or by its destructor, before the target holds the
 * tail.
 */
#include "platform/text/DataTransformer.h"

#include "platform/base/Counted.h"
#include "platform/base/Hex.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace tz {
namespace {

// It also caps each write to a target, which keeps the piece size within the 32-bit count that
// IStream takes.
constexpr std::int32_t kChunk = 48 * 1024; // bytes transformed per step, so output stays bounded

bool isSkippedSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

/** The value of a base64 character, or -1. */
int base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// The shared frame of the base64 and hex transformers: it checks the input, picks the direction
// and keeps the failure flag, while the subclasses do the conversion through the protected hooks.
class TransformerBase : public Counted<IDataTransformer> {
public:
    TransformerBase(const UID& classID, std::int32_t mode) : classID(classID), mode(mode) {}

    const UID& getClassID() const override { return classID; }
    std::int32_t getMode() const override { return mode; }
    bool hasFailed() const override { return failed; }

    bool transform(const void* source, std::int32_t size, std::string& output) override {
        // After a failure further input is refused, so output from a broken stream does not
        // continue past the bad spot. Output appended before the failure stays with the caller.
        if (failed) return false;
        if (!source || size <= 0) return true;
        const auto* bytes = static_cast<const unsigned char*>(source);
        if (!(mode == kEncode ? encode(bytes, size, output) : decode(bytes, size, output))) failed = true;
        return !failed;
    }

    bool finish(std::string& output) override {
        // The result is taken before reset wipes the state it depends on. After an earlier failure
        // the hook is skipped and nothing is appended, yet the transformer is still ready for a
        // new stream.
        const bool ok = !failed && (mode == kEncode ? finishEncoding(output) : finishDecoding(output));
        reset();
        return ok;
    }

    void reset() override {
        failed = false;
        clearState();
    }

protected:
    virtual bool encode(const unsigned char* bytes, std::int32_t size, std::string& output) = 0;
    virtual bool decode(const unsigned char* bytes, std::int32_t size, std::string& output) = 0;
    virtual bool finishEncoding(std::string& output) = 0;
    virtual bool finishDecoding(std::string& output) = 0;
    virtual void clearState() = 0;

private:
    UID classID;
    std::int32_t mode;
    bool failed = false;
};

// Pieces may be cut anywhere: encoding carries up to two bytes over to the next call, decoding up
// to three places of a group.
class Base64Transformer final : public TransformerBase {
public:
    explicit Base64Transformer(std::int32_t mode) : TransformerBase(kBase64TransformerID, mode) {}

protected:
    bool encode(const unsigned char* bytes, std::int32_t size, std::string& output) override {
        // The + 2 also covers bytes held from the call before: two held and four new make two
        // groups, and (4 + 2) / 3 * 4 reserves their 8 characters.
        output.reserve(output.size() + (static_cast<std::size_t>(size) + 2) / 3 * 4);
        for (std::int32_t i = 0; i < size; ++i) {
            held[heldCount++] = bytes[i];
            if (heldCount == 3) {
                emitGroup(output, 3);
                heldCount = 0;
            }
        }
        return true;
    }

    bool finishEncoding(std::string& output) override {
        if (heldCount > 0) emitGroup(output, heldCount);
        return true;
    }

    bool decode(const unsigned char* bytes, std::int32_t size, std::string& output) override {
        for (std::int32_t i = 0; i < size; ++i) {
            const unsigned char c = bytes[i];
            // Space is skipped before the ended test, so a line break after a padded group is
            // accepted.
            if (isSkippedSpace(c)) continue;
            if (ended) return false; // nothing may follow a padded group
            if (c == '=') {
                // Padding stands only in the last one or two places of a group.
                if (quadCount < 2) return false;
                // A padding place counts towards the group but leaves its quad slot stale;
                // emitBytes takes such slots as zero.
                ++padding;
                ++quadCount;
            } else {
                const int value = base64Value(c);
                // A character after padding is refused, so "TQ=A" fails at its last place.
                if (value < 0 || padding > 0) return false;
                quad[quadCount++] = value;
            }
            if (quadCount == 4) {
                // Each padding place takes one byte off the three: "TWE=" has one and gives the
                // two bytes "Ma", "TQ==" has two and gives "M".
                if (!emitBytes(output, 3 - padding)) return false;
                ended = padding > 0;
                quadCount = 0;
                padding = 0;
            }
        }
        return true;
    }

    bool finishDecoding(std::string& output) override {
        // Input that ends on a full group, or that held no characters at all, is complete.
        if (quadCount == 0) return true;
        // Without padding a tail of two or three characters is complete; one character never is.
        if (padding > 0 || quadCount == 1) return false;
        // Two characters carry 12 bits and give one byte, three carry 18 bits and give two.
        return emitBytes(output, quadCount - 1);
    }

    // Only the counts need clearing, since they tell which slots of held and quad are valid.
    void clearState() override {
        heldCount = 0;
        quadCount = 0;
        padding = 0;
        ended = false;
    }

private:
    unsigned char held[3] = {};
    std::int32_t heldCount = 0;
    int quad[4] = {};
    std::int32_t quadCount = 0;
    std::int32_t padding = 0;
    bool ended = false;

    void emitGroup(std::string& output, std::int32_t bytes) {
        const std::uint32_t b0 = held[0];
        // Missing bytes count as zero because held may still contain those of an earlier group.
        // The single byte 0x4D makes the triple 0x4D0000, whose top two sixes are 19 and 16, hence
        // "TQ==".
        const std::uint32_t b1 = bytes > 1 ? held[1] : 0;
        const std::uint32_t b2 = bytes > 2 ? held[2] : 0;
        const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        output.push_back(kBase64Alphabet[(triple >> 18) & 0x3F]);
        output.push_back(kBase64Alphabet[(triple >> 12) & 0x3F]);
        output.push_back(bytes > 1 ? kBase64Alphabet[(triple >> 6) & 0x3F] : '=');
        output.push_back(bytes > 2 ? kBase64Alphabet[triple & 0x3F] : '=');
    }

    /** The first count bytes of the current group; false when the bits below them are not zero, since such
        a text is not the encoding of any bytes. */
    bool emitBytes(std::string& output, std::int32_t count) {
        std::uint32_t bits = 0;
        for (std::int32_t i = 0; i < 4; ++i)
            bits = (bits << 6) | static_cast<std::uint32_t>(i < count + 1 ? quad[i] : 0);
        // For one byte the mask is 0xFFFF. "TQ==" gives the bits 0x4D0000 and passes, while "TR=="
        // gives 0x4D1000 and is refused; for three bytes the mask is 0.
        const std::uint32_t unusedMask = (1u << (8 * (3 - count))) - 1;
        if (bits & unusedMask) return false;
        for (std::int32_t i = 0; i < count; ++i)
            output.push_back(static_cast<char>((bits >> (16 - 8 * i)) & 0xFF));
        return true;
    }
};

// Encoding works byte by byte and holds nothing back; decoding may hold one digit, so a pair may
// be split between calls or by white space.
class HexTransformer final : public TransformerBase {
public:
    explicit HexTransformer(std::int32_t mode) : TransformerBase(kHexTransformerID, mode) {}

protected:
    bool encode(const unsigned char* bytes, std::int32_t size, std::string& output) override {
        output.reserve(output.size() + static_cast<std::size_t>(size) * 2);
        for (std::int32_t i = 0; i < size; ++i) {
            output.push_back(kHexDigits[bytes[i] >> 4]);
            output.push_back(kHexDigits[bytes[i] & 0x0F]);
        }
        return true;
    }

    bool finishEncoding(std::string&) override { return true; }

    bool decode(const unsigned char* bytes, std::int32_t size, std::string& output) override {
        for (std::int32_t i = 0; i < size; ++i) {
            if (isSkippedSpace(bytes[i])) continue;
            const int value = hexDigitValue(static_cast<char>(bytes[i]));
            if (value < 0) return false;
            // The sentinel is negative because 0 is a valid first digit. For "4d", high becomes 4,
            // and the next digit gives (4 << 4) | 13 = 0x4D.
            if (high < 0) {
                high = value;
            } else {
                output.push_back(static_cast<char>((high << 4) | value));
                high = -1;
            }
        }
        return true;
    }

    // A digit still waiting for its partner means an odd number of digits, which fails.
    bool finishDecoding(std::string&) override { return high < 0; }

    void clearState() override { high = -1; }

private:
    int high = -1; // the first digit of a pair, while the second has not come
};

// Wraps one z_stream that is started on first use and kept between streams. It follows the same
// failure and finish rules as TransformerBase but keeps its own flags.
class ZlibTransformer final : public Counted<IDataTransformer, IZlibTransformer> {
public:
    explicit ZlibTransformer(std::int32_t mode) : mode(mode) {}

    const UID& getClassID() const override { return kZlibTransformerID; }
    std::int32_t getMode() const override { return mode; }
    bool hasFailed() const override { return failed; }

    void setCompressionLevel(float value) override {
        // NaN is caught first, since comparisons with it are false and the clamp would let it
        // through to the rounding in zlibLevel.
        level = std::isnan(value) ? 0.5f : std::clamp(value, 0.0f, 1.0f);
        levelChanged = true; // a stream under way keeps its level
    }
    float getCompressionLevel() const override { return level; }
    void setOutputLimit(std::int64_t bytes) override { outputLimit = std::max<std::int64_t>(bytes, 0); }
    std::int64_t getOutputLimit() const override { return outputLimit; }

    bool transform(const void* source, std::int32_t size, std::string& output) override {
        if (failed) return false;
        if (!source || size <= 0) return true;
        if (!run(static_cast<const unsigned char*>(source), size, false, output)) failed = true;
        return !failed;
    }

    bool finish(std::string& output) override {
        // Even without earlier input this starts zlib: an encoder then puts out a valid empty
        // stream, while a decoder has seen no end and fails below.
        bool ok = !failed && run(nullptr, 0, true, output);
        // An inflated stream is complete only when zlib saw its end (and its check value).
        if (ok && mode == kDecode && !ended) ok = false;
        reset();
        return ok;
    }

    // After a level change, or when zlib refuses the reset, the state is freed instead, and begin
    // sets up a new one with the next input.
    void reset() override {
        // Resetting keeps zlib's state and its memory: a transformer serves many short streams.
        if (started &&
            (levelChanged || (mode == kEncode ? deflateReset(&stream) : inflateReset(&stream)) != Z_OK))
            endStream();
        failed = false;
        ended = false;
        // The output limit thus counts per stream, not over the transformer's lifetime.
        produced = 0;
    }

private:
    std::int32_t mode;
    float level = 0.5f;
    std::int64_t outputLimit = kDefaultOutputLimit;
    z_stream stream{};
    bool started = false;
    bool levelChanged = false; // the next stream starts zlib afresh at the new level
    bool ended = false;        // decoding: the end of the zlib stream was seen
    bool failed = false;
    std::int64_t produced = 0; // bytes put out since the stream began

    ~ZlibTransformer() override { endStream(); }

    // 0.5 gives level 5. 1.0 would give 10, so the result is capped at 9, the highest level zlib
    // has.
    int zlibLevel() const { return std::min(9, static_cast<int>(std::lround(level * 10.0f))); }

    bool begin() {
        if (started) return true;
        // zlib reads the allocator fields at initialization, and null there selects its default
        // allocator; for inflate the input fields must be set as well.
        stream = z_stream{};
        const int result = mode == kEncode ? deflateInit(&stream, zlibLevel()) : inflateInit(&stream);
        started = result == Z_OK;
        levelChanged = false;
        return started;
    }

    void endStream() {
        if (!started) return;
        if (mode == kEncode)
            deflateEnd(&stream);
        else
            inflateEnd(&stream);
        // Clearing the flag makes a second call harmless, so reset and the destructor may both end
        // the stream.
        started = false;
    }

    // Feeds one piece to zlib and drains its output chunk by chunk until the input is used up, the
    // stream ends or an error comes. With last set there is no input: an encoder flushes to its
    // end, a decoder only shows whether more output was waiting.
    bool run(const unsigned char* bytes, std::int32_t size, bool last, std::string& output) {
        if (mode == kDecode && ended) return size == 0; // nothing may follow the end of the stream
        if (!begin()) return false;
        // The cast only fits zlib's field type; zlib does not write to its input.
        stream.next_in = const_cast<unsigned char*>(bytes);
        stream.avail_in = static_cast<uInt>(size);
        unsigned char chunk[16384];
        for (;;) {
            stream.next_out = chunk;
            stream.avail_out = sizeof(chunk);
            int result;
            if (mode == kEncode)
                result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            else
                result = inflate(&stream, Z_NO_FLUSH);
            const std::size_t got = sizeof(chunk) - stream.avail_out;
            // Only decoding is limited, as a short input can inflate to a huge output. With a
            // limit of 20000 the first full chunk brings produced to 16384; a second full one
            // would make 32768, so 3616 bytes are kept and the run fails.
            if (mode == kDecode && produced + static_cast<std::int64_t>(got) > outputLimit) {
                // What fits the limit is kept, so the caller may read how the output began.
                output.append(reinterpret_cast<const char*>(chunk),
                              static_cast<std::size_t>(outputLimit - produced));
                produced = outputLimit;
                return false;
            }
            produced += static_cast<std::int64_t>(got);
            output.append(reinterpret_cast<const char*>(chunk), got);
            if (result == Z_STREAM_END) {
                if (mode == kDecode) {
                    ended = true;
                    // Input left over after the end of the stream is a failure, though the decoded
                    // bytes have already been appended.
                    return stream.avail_in == 0;
                }
                return true;
            }
            // This comes up when the round before filled the chunk exactly and used the last
            // input. A decoder passes here even in finish, where the ended flag then decides.
            if (result == Z_BUF_ERROR) return !last || mode == kDecode; // no progress possible: needs input
            if (result != Z_OK) return false;
            // All input taken and nothing held back; only an encoder's finish goes on to the end.
            if (stream.avail_in == 0 && stream.avail_out != 0 && (!last || mode == kDecode)) return true;
        }
    }
};

// Works in one direction, fixed at construction. position counts the bytes on the caller's side:
// those handed out when reading, those taken in when writing.
class TransformStream final : public Counted<ITransformStream> {
public:
    TransformStream(IStream* target, IDataTransformer* transformer, bool writing)
        : target(target), transformer(transformer), writing(writing) {
        // The stream takes references of its own to both objects, and the destructor gives them
        // back.
        target->retain();
        transformer->retain();
    }

    void attachTarget(IStream* newTarget) override {
        // Retaining comes first, so that attaching the stream already held cannot drop its last
        // reference in between.
        if (newTarget) newTarget->retain();
        if (target) target->release(); // the target held before
        target = newTarget;
    }

    void detachTarget() override { attachTarget(nullptr); }

    // Starts over on the same target. Transformed bytes not yet read and a tail not yet completed
    // are dropped.
    void reset() override {
        transformer->reset();
        ended = false;
        failed = false;
        position = 0;
        pending.clear();
        offset = 0;
    }

    // The stream face is the same object, so IStream answers with it too.
    tresult queryInterface(const UID& iid, void** out) override {
        return Counted::queryInterface(iid == IStream::iid ? ITransformStream::iid : iid, out);
    }

    std::int32_t read(void* destination, std::int32_t size) override {
        if (writing || !destination || size <= 0) return 0;
        auto* out = static_cast<char*>(destination);
        std::int32_t done = 0;
        // The loop goes on after an empty refill, because a transformer may take input without
        // putting anything out yet. A short count therefore means the end or a failure, which
        // hasFailed tells apart.
        while (done < size) {
            if (offset == pending.size()) {
                pending.clear();
                offset = 0;
                // Tested only once pending is drained, so the tail that finish put there is still
                // handed out.
                if (ended) break;
                refill();
                continue;
            }
            const std::size_t n = std::min(pending.size() - offset, static_cast<std::size_t>(size - done));
            std::copy_n(pending.data() + offset, n, out + done);
            offset += n;
            done += static_cast<std::int32_t>(n);
        }
        position += done;
        return done;
    }

    std::int32_t write(const void* source, std::int32_t size) override {
        if (!writing || ended || failed || size < 0 || !target) return -1;
        if (size == 0) return 0;
        if (!source) return -1;
        const auto* bytes = static_cast<const char*>(source);
        std::string output;
        for (std::int32_t done = 0; done < size;) {
            const std::int32_t n = std::min(kChunk, size - done);
            output.clear();
            const bool taken = transformer->transform(bytes + done, n, output);
            // The output is written even when the transformer failed, so the target gets what was
            // converted before the fault. position does not move then, although earlier pieces may
            // have reached the target.
            if (!writeToTarget(output) || !taken) {
                failed = true;
                return -1;
            }
            done += n;
        }
        position += size;
        return size;
    }

    std::int64_t tell() override { return position; }
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return position; }

    bool complete() override {
        if (!writing) return !failed;
        if (!ended) {
            // Set before the work, so a repeated call, the destructor's included, only reports the
            // first result, and write refuses more data until reset.
            ended = true;
            std::string output;
            const bool finished = !failed && transformer->finish(output);
            if (!writeToTarget(output) || !finished) failed = true;
        }
        return !failed;
    }

    bool hasFailed() const override { return failed; }

private:
    IStream* target;
    IDataTransformer* transformer;
    bool writing;
    bool ended = false;
    bool failed = false;
    std::int64_t position = 0;
    std::string pending; // reading: transformed bytes not handed out yet
    std::size_t offset = 0;

    ~TransformStream() override {
        // The tail must go out while the transformer and the target are still held.
        if (writing) complete();
        transformer->release();        // the stream owns its transformer
        if (target) target->release(); // and its target
    }

    bool writeToTarget(const std::string& output) {
        // With the target detached, only an empty output counts as written.
        if (!target) return output.empty();
        for (std::size_t done = 0; done < output.size();) {
            const auto n =
                static_cast<std::int32_t>(std::min(output.size() - done, static_cast<std::size_t>(kChunk)));
            // A short write counts as failure; the rest is not tried again.
            if (target->write(output.data() + done, n) != n) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    void refill() {
        char chunk[8192];
        const std::int32_t got = target ? target->read(chunk, sizeof(chunk)) : 0;
        bool ok;
        // A count of zero or less, or a detached target, is taken as the end of the input, and
        // finish then adds the tail to pending.
        if (got > 0) {
            ok = transformer->transform(chunk, got, pending);
        } else {
            ok = transformer->finish(pending);
            ended = true;
        }
        if (!ok) {
            failed = true;
            // Stops further refills after a failure, while read still hands out what pending
            // already holds.
            ended = true;
        }
    }
};

} // namespace

IDataTransformer* ZorvCreateDataTransformer(const UID& classID, std::int32_t mode) {
    // Other modes are refused here, because the transformers treat whatever is not kEncode as
    // decoding.
    if (mode != IDataTransformer::kDecode && mode != IDataTransformer::kEncode) return nullptr;
    if (classID == kBase64TransformerID) return new Base64Transformer(mode);
    if (classID == kHexTransformerID) return new HexTransformer(mode);
    if (classID == kZlibTransformerID) return new ZlibTransformer(mode);
    return nullptr;
}

// The stream adds its own references, so the caller keeps, and must still release, those it holds
// on the target and the transformer.
ITransformStream* ZorvCreateTransformStream(IStream* target, IDataTransformer* transformer,
                                            std::int32_t direction) {
    if (!target || !transformer) return nullptr;
    if (direction != ITransformStream::kReading && direction != ITransformStream::kWriting) return nullptr;
    return new TransformStream(target, transformer, direction == ITransformStream::kWriting);
}

} // namespace tz

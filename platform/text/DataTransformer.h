// Data transformers of the text library (byte blocks to text encodings and back) and the transform
// streams that run one over a byte stream.
#pragma once

#include "platform/base/Stream.h"

#include <cstdint>
#include <string>

namespace tz {

/** Base64 (RFC 4648 alphabet, "=" padding, no line breaks): the reversible text form in which binary
    values are stored in documents. */
inline constexpr UID kBase64TransformerID{0x16A5BE85, 0x5D6B, 0x47D0, 0xB9, 0xB6, 0x18,
                                          0x4C,       0xA2,   0xB5,   0xF4, 0x10};
/** Hexadecimal, two upper-case digits per byte: the form in which binary values are shown. */
inline constexpr UID kHexTransformerID{0xB460CAC2, 0xC56C, 0x47E7, 0xB4, 0xBD, 0x9C,
                                       0x11,       0x4B,   0xE4,   0xF8, 0x72};
/** zlib streams (RFC 1950): kEncode compresses, kDecode inflates. Decoding fails on a corrupt stream, on
    bytes after the end of the stream, on a stream that finish finds incomplete, and when the inflated
    data would pass the output limit (IZlibTransformer), so a small input cannot make a huge output. */
inline constexpr UID kZlibTransformerID{0x0F677662, 0xCDA7, 0x40B0, 0x95, 0x0A, 0x88,
                                        0xB1,       0xBF,   0xFC,   0xC6, 0xFB};

/** Turns a sequence of bytes into another, chunk by chunk: input may be split anywhere, and finish ends
    it. Decoding is strict: a byte that does not belong to the encoding (ASCII white space aside, which is
    skipped), misplaced padding, data after padding or an incomplete last group make the transformer fail;
    from then on every call answers false and adds nothing. */
class IDataTransformer : public IUnknown {
public:
    static constexpr UID iid{0xCEBC40BE, 0x2F43, 0x4880, 0xA3, 0x26, 0x46, 0x84, 0x1D, 0x5C, 0x0C, 0x71};

    enum Mode : std::int32_t { kDecode = 0, kEncode = 1 };

    virtual const UID& getClassID() const = 0;
    virtual std::int32_t getMode() const = 0;
    /** Transforms count bytes (count <= 0: nothing) and appends what is complete to output; a group that
        is not complete yet is held back for the next call. False on malformed input. */
    virtual bool transform(const void* source, std::int32_t count, std::string& output) = 0;
    /** Appends what was held back (encoding: the padded last group). False when the held-back input is
        incomplete or the transformer has failed. Afterwards the transformer starts afresh. */
    virtual bool finish(std::string& output) = 0;
    virtual bool hasFailed() const = 0;
    /** Forgets held-back input and a failure. */
    virtual void reset() = 0;

protected:
    ~IDataTransformer() = default;
};

/** The settings of the zlib transformer (asked for through queryInterface). */
class IZlibTransformer : public IUnknown {
public:
    static constexpr UID iid{0x68C45F1A, 0xE8C8, 0x4383, 0xA5, 0x0B, 0x72, 0x50, 0xFF, 0x0D, 0x68, 0x2B};

    static constexpr std::int64_t kDefaultOutputLimit = 64 * 1024 * 1024;

    /** Compression level from 0 (store) to 1 (smallest): zlib's level is the tenth nearest to it, capped at
        9, so 0.5 is zlib level 5. Out-of-range values are clamped. A stream under way keeps its level; the
       next one takes the new one. */
    virtual void setCompressionLevel(float level) = 0;
    virtual float getCompressionLevel() const = 0;
    /** The most bytes one stream may inflate to (decoding); passing it fails the transformer, whose output
        then ends with the bytes up to the limit. */
    virtual void setOutputLimit(std::int64_t bytes) = 0;
    virtual std::int64_t getOutputLimit() const = 0;

protected:
    ~IZlibTransformer() = default;
};

/** A new transformer of the class in a Mode (count 1); null for an unknown class or mode. */
IDataTransformer* ZorvCreateDataTransformer(const UID& classID, std::int32_t mode);

/** A one-way stream that runs a transformer between its user and a target stream.

    Writing direction: bytes written are transformed and written to the target at once; write answers the
    count when the transformer took every byte and the target took all the output, else -1 (what reached
    the target so far stays there). complete() ends the data: the held-back tail goes to the target.

    Reading direction: read answers transformed bytes of the target's content; at the target's end the
    transformer is finished. Malformed content ends the stream early (hasFailed turns true).

    Releasing the last reference completes a writing stream that was not completed. */
class ITransformStream : public IStream {
public:
    static constexpr UID iid{0x8472F737, 0x6DAB, 0x44AD, 0xAE, 0x9B, 0x93, 0xB7, 0xB6, 0x98, 0xDD, 0x60};
    /** A second identifier of the same face: the one the message codec names. */
    static constexpr UID iid2{0xD3272BCD, 0x7637, 0x41BD, 0x8C, 0x54, 0xB6, 0xBD, 0x34, 0x57, 0xF8, 0xF5};

    enum Direction : std::int32_t { kReading = 0, kWriting = 1 };

    /** Writing: hands the tail to the target; answers whether the whole transformation succeeded. Later
        writes fail. Reading: answers whether nothing failed so far. */
    virtual bool complete() = 0;
    virtual bool hasFailed() const = 0;
    /** Makes target (retained; null: none) the stream's target in place of the old one (released), so one
        stream and transformer serve many outputs. Writing to a stream without a target fails. */
    virtual void attachTarget(IStream* target) = 0;
    /** The same as attachTarget(nullptr). */
    virtual void detachTarget() = 0;
    /** Starts afresh: resets the transformer and forgets the completion, a failure and held bytes; the
        target stays. */
    virtual void reset() = 0;

protected:
    ~ITransformStream() = default;
};

/** A stream over target (retained) that runs transformer (retained; it should be used by nothing else
    meanwhile) in a Direction. Null for a null target or transformer, or an unknown direction. */
ITransformStream* ZorvCreateTransformStream(IStream* target, IDataTransformer* transformer,
                                            std::int32_t direction);

} // namespace tz

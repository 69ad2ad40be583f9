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

    enum Direction : std::int32_t { kReading = 0, kWriting = 1 };

    /** Writing: hands the tail to the target; answers whether the whole transformation succeeded. Later
        writes fail. Reading: answers whether nothing failed so far. */
    virtual bool complete() = 0;
    virtual bool hasFailed() const = 0;

protected:
    ~ITransformStream() = default;
};

/** A stream over target (retained) that runs transformer (retained; it should be used by nothing else
    meanwhile) in a Direction. Null for a null target or transformer, or an unknown direction. */
ITransformStream* ZorvCreateTransformStream(IStream* target, IDataTransformer* transformer,
                                            std::int32_t direction);

} // namespace tz

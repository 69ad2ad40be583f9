// The text streamer: reads a byte stream line by line, or writes texts into one, in a chosen encoding.
#pragma once

#include "platform/base/Stream.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <cstdint>

namespace tz {

/** One direction only: a reading streamer answers readLine, a writing one writeString.

    Reading: a byte-order mark at the start is skipped; with encoding 0, or one of the Unicode encodings,
    it also decides the encoding (no mark and encoding 0: UTF-8). Lines end at LF, CR LF or a lone CR;
    the line end is not part of the line. Input that is not valid in the encoding, or a line longer than
    kMaxLineBytes, stops the streamer: that readLine answers null, hasFailed turns true and the stream
    counts as ended from then on.

    Writing: texts are encoded and handed to the stream at once (nothing is held back, so nothing is lost
    when the program stops); a line end is LF. Unless kNoByteOrderMark is set, the first text written at
    the start of a stream in UTF-8 or UTF-16 is preceded by a byte-order mark. */
class ITextStreamer : public IUnknown {
public:
    static constexpr UID iid{0x9A7CCABA, 0x80F8, 0x4D8B, 0x98, 0x48, 0x10, 0x65, 0xAA, 0x37, 0xA2, 0xCC};

    enum Direction : std::int32_t { kReading = 0, kWriting = 1 };
    /** Bits of the option word. Other bits are accepted and change nothing (writes are never buffered,
        so a caller that asks for every line to reach the stream at once, 2, gets that anyway). */
    enum Options : std::int32_t { kNoByteOrderMark = 1 };

    static constexpr std::int32_t kMaxLineBytes = 16 * 1024 * 1024;

    /** The encoding in use (for a reading streamer: as decided by the byte-order mark). */
    virtual TextEncoding getEncoding() const = 0;
    /** The next line as a new text (the caller owns it); null at the end of the stream, on invalid input,
        or when the streamer writes. */
    virtual IString* readLine() = 0;
    /** Writes text (null: nothing), then a line end when asked; false when the streamer reads, a character
        cannot be encoded (then nothing is written) or the stream does not take every byte. */
    virtual bool writeString(const IString* text, bool appendLineEnd) = 0;
    /** Whether no more lines can be read: at the end of the stream, after a failure, and always when the
        streamer writes. */
    virtual bool isEndOfStream() = 0;
    /** Whether invalid input, a too long line or a failed read or write was met. */
    virtual bool hasFailed() const = 0;

protected:
    ~ITextStreamer() = default;
};

/** A streamer on stream (retained while the streamer lives) with an encoding code ('UTF8', 'ASCI', 'U16L',
    'U16B', 'SJIS'; 0 for the default, UTF-8 unless a byte-order mark says otherwise), a Direction and the
    option word. Null for a null stream, an unknown encoding or direction. */
ITextStreamer* ZorvCreateTextStreamer(IStream* stream, TextEncoding encoding, std::int32_t direction,
                                      std::int32_t options);

} // namespace tz

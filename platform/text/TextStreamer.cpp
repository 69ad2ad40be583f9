/*
 * Turns a byte stream into lines of text, or texts into bytes, in a direction fixed when the
 * object is made. When reading, bytes gather in one buffer: begin() settles the encoding and unit
 * width once, fill() appends bytes, readLine() finds a line end and decodes what precedes it, and
 * compact() drops the consumed front. When writing, a whole text is encoded first, then handed to
 * the stream in pieces. A failed decode, read or write sets one shared flag.
 */
#include "platform/text/TextStreamer.h"

#include "platform/base/Counted.h"
#include "platform/text/TextEncoding.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kEncodeChunk = 32 * 1024; // characters encoded per step
constexpr std::size_t kWriteChunk = 1024 * 1024;

bool isKnownEncoding(TextEncoding encoding) {
    return encoding == 0 || encoding == kEncodingUTF8 || encoding == kEncodingASCII ||
           encoding == kEncodingUTF16LE || encoding == kEncodingUTF16BE || encoding == kEncodingShiftJIS;
}

bool isSixteenBit(TextEncoding encoding) {
    return encoding == kEncodingUTF16LE || encoding == kEncodingUTF16BE;
}

bool isUnicode(TextEncoding encoding) { return encoding == kEncodingUTF8 || isSixteenBit(encoding); }

/** The most bytes one character of the encoding can take. */
std::size_t bytesPerCharacter(TextEncoding encoding) {
    if (encoding == kEncodingUTF8) return 3; // a surrogate pair: two characters, four bytes
    if (encoding == kEncodingASCII) return 1;
    return 2;
}

class TextStreamer final : public Counted<ITextStreamer> {
public:
    TextStreamer(IStream* stream, TextEncoding encoding, bool writing, std::int32_t options)
        : stream(stream), encoding(encoding), writing(writing), options(options) {
        stream->retain();
        // A writer has no mark to wait for, so encoding and unit are settled here; a reader's unit
        // is settled by begin().
        if (writing && encoding == 0) this->encoding = kEncodingUTF8;
        if (writing) unit = isSixteenBit(this->encoding) ? 2 : 1;
    }

    TextEncoding getEncoding() const override { return encoding == 0 ? kEncodingUTF8 : encoding; }

    IString* readLine() override {
        if (writing || failed) return nullptr;
        begin();
        compact();
        // Taken after begin() and compact(), since both can move position.
        std::size_t scan = position;
        for (;;) {
            const std::size_t found = findLineEnd(scan);
            if (found != std::string::npos) {
                std::size_t next = found + unit;
                if (unitAt(found) == u'\r') {
                    // With "a\r" buffered and "\nb" still to come, answering now would turn the LF
                    // into an extra empty line.
                    if (next + unit > buffer.size() && !streamEnded) {
                        // Whether a LF follows is in the part not read yet.
                        scan = found;
                        fill();
                        if (failed) return nullptr;
                        continue;
                    }
                    if (next + unit <= buffer.size() && unitAt(next) == u'\n') next += unit;
                }
                IString* line = decodeLine(position, found - position);
                position = next;
                return line;
            }
            // Resumes after the last whole unit, so nothing is searched twice: with unit 2,
            // position 2 and 9 bytes buffered, scan becomes 8 and the odd byte waits for its
            // partner.
            scan = position + (buffer.size() - position) / unit * unit;
            if (buffer.size() - position > static_cast<std::size_t>(kMaxLineBytes)) return fail();
            if (streamEnded) {
                // Input that ends with a line end gives no empty line after it; leftover bytes
                // form the last line.
                if (position >= buffer.size()) return nullptr;
                IString* line = decodeLine(position, buffer.size() - position);
                position = buffer.size();
                return line;
            }
            fill();
            if (failed) return nullptr;
        }
    }

    bool writeString(const IString* text, bool appendLineEnd) override {
        if (!writing) return false;
        // Everything is encoded before the first write, so a character that cannot be encoded
        // leaves the stream and markWritten untouched.
        std::string bytes;
        if (text &&
            !encodeText(std::u16string_view(text->getCharacters(), static_cast<std::size_t>(text->length())),
                        bytes))
            return false;
        if (appendLineEnd && !encodeText(u"\n", bytes)) return false;
        if (!markWritten) {
            markWritten = true;
            // Checked once, for the first text that encodes; a stream already past its start, as
            // when appending, gets no mark.
            if ((options & kNoByteOrderMark) == 0 && isUnicode(encoding) && stream->tell() == 0) {
                std::string mark;
                encodeText(u"\uFEFF", mark);
                bytes.insert(0, mark);
            }
        }
        // 2.5 MB goes out as 1, 1 and 0.5 MB, each count fitting 32 bits. After a short write,
        // earlier pieces stay written.
        for (std::size_t done = 0; done < bytes.size();) {
            const std::size_t step = std::min(kWriteChunk, bytes.size() - done);
            if (stream->write(bytes.data() + done, static_cast<std::int32_t>(step)) !=
                static_cast<std::int32_t>(step)) {
                failed = true;
                return false;
            }
            done += step;
        }
        return true;
    }

    bool isEndOfStream() override {
        if (writing || failed) return true;
        begin();
        if (position < buffer.size()) return false;
        // An emptied buffer does not prove the end: one read decides, and its bytes stay buffered
        // for readLine().
        if (!streamEnded) fill();
        return failed || position >= buffer.size();
    }

    bool hasFailed() const override { return failed; }

private:
    ~TextStreamer() override { stream->release(); } // the streamer owns its stream

    IStream* stream;
    TextEncoding encoding;
    const bool writing;
    const std::int32_t options;

    // Reading.
    std::string buffer;
    // Start of the bytes not yet handed out, never beyond buffer.size().
    std::size_t position = 0;
    std::size_t unit = 1;
    bool begun = false;
    bool streamEnded = false;
    bool failed = false;
    // Writing.
    bool markWritten = false;

    IString* fail() {
        failed = true;
        return nullptr;
    }

    void fill() {
        const std::size_t old = buffer.size();
        buffer.resize(old + kReadChunk);
        const std::int32_t got = stream->read(buffer.data() + old, static_cast<std::int32_t>(kReadChunk));
        // Cuts the enlarged buffer back to the bytes received. A negative result counts as none
        // and sets both flags, which also ends the loop in begin().
        buffer.resize(old + static_cast<std::size_t>(std::max(got, 0)));
        if (got <= 0) streamEnded = true;
        if (got < 0) failed = true;
    }

    /** Drops what has been read, now and then, so the buffer does not grow with the stream. */
    void compact() {
        // Waits until 64 KB and half the buffer are consumed, so no more bytes move than were
        // consumed: position 65536 of 131072 compacts, of 200000 does not.
        if (position < kReadChunk || position * 2 < buffer.size()) return;
        buffer.erase(0, position);
        position = 0;
    }

    bool startsWith(std::string_view mark) const {
        return buffer.size() - position >= mark.size() &&
               std::string_view(buffer).substr(position, mark.size()) == mark;
    }

    /** Reads the byte-order mark, when there is one, and settles the encoding. */
    void begin() {
        if (begun) return;
        begun = true;
        // A read may bring fewer bytes than asked, and the longest mark takes three.
        while (buffer.size() < 3 && !streamEnded)
            fill();
        // A mark overrides even a requested Unicode encoding: UTF-16LE asked for and FE FF found
        // gives UTF-16BE.
        if (encoding == 0 || isUnicode(encoding)) {
            if (startsWith("\xEF\xBB\xBF")) {
                encoding = kEncodingUTF8;
                position += 3;
            } else if (startsWith("\xFF\xFE")) {
                encoding = kEncodingUTF16LE;
                position += 2;
            } else if (startsWith("\xFE\xFF")) {
                encoding = kEncodingUTF16BE;
                position += 2;
            }
        }
        if (encoding == 0) encoding = kEncodingUTF8;
        unit = isSixteenBit(encoding) ? 2 : 1;
    }

    char16_t unitAt(std::size_t index) const {
        // Goes through unsigned char, since a signed char from 0x80 up would spread its sign bits
        // over the unit.
        const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(buffer[i]); };
        if (unit == 1) return byte(index);
        if (encoding == kEncodingUTF16LE) return static_cast<char16_t>(byte(index) | (byte(index + 1) << 8));
        return static_cast<char16_t>((byte(index) << 8) | byte(index + 1));
    }

    /** The index of the first CR or LF at or after from (in whole units); npos when none. In Shift-JIS no
        trail byte takes the value of CR or LF, so bytes can be searched. */
    std::size_t findLineEnd(std::size_t from) const {
        for (std::size_t i = from; i + unit <= buffer.size(); i += unit) {
            const char16_t c = unitAt(i);
            if (c == u'\n' || c == u'\r') return i;
        }
        return std::string::npos;
    }

    IString* decodeLine(std::size_t start, std::size_t length) {
        std::u16string characters;
        if (!textcodec::decode(encoding, buffer.data() + start, static_cast<std::int32_t>(length),
                               characters))
            return fail();
        // An empty line becomes an empty text, because null tells the caller of the end or a
        // failure.
        IString* line = ZorvCreateString();
        if (!characters.empty())
            line->appendCharacters(characters.data(), static_cast<std::int32_t>(characters.size()));
        return line;
    }

    /** Appends text in the encoding to out; false when a character cannot be encoded. Zero characters are
        written as zero units, which the library's terminated buffers cannot carry. */
    bool encodeText(std::u16string_view text, std::string& out) const {
        std::vector<char> scratch;
        std::size_t start = 0;
        while (start < text.size()) {
            if (text[start] == 0) {
                out.append(unit, '\0');
                ++start;
                continue;
            }
            std::size_t end = std::min(text.size(), start + kEncodeChunk);
            // The piece stops before the next zero, because strlen measures the output of one-byte
            // units below.
            const std::size_t zero = text.substr(start, end - start).find(char16_t(0));
            if (zero != std::u16string_view::npos) end = start + zero;
            // A surrogate pair stays in one piece.
            if (end < text.size() && end - start > 1 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
                --end;
            // At least one character is left in the piece, so the loop advances. A pair at indexes
            // 32767 and 32768 moves whole to the next piece.
            const std::u16string_view piece = text.substr(start, end - start);
            // A full UTF-8 piece gets 32768 * 3 + 2 = 98306 bytes; the two extra leave room for a
            // terminator.
            scratch.resize(piece.size() * bytesPerCharacter(encoding) + 2);
            if (!textcodec::encode(encoding, piece, scratch.data(),
                                   static_cast<std::int32_t>(scratch.size())))
                return false;
            // UTF-16 bytes contain zeros themselves ('A' is 41 00 in UTF-16LE), so their size
            // comes from the unit count.
            const std::size_t size = unit == 2 ? piece.size() * 2 : std::strlen(scratch.data());
            out.append(scratch.data(), size);
            start = end;
        }
        return true;
    }
};

} // namespace

ITextStreamer* ZorvCreateTextStreamer(IStream* stream, TextEncoding encoding, std::int32_t direction,
                                      std::int32_t options) {
    // The constructor retains the stream without a check, so null has to be turned away here.
    if (!stream || !isKnownEncoding(encoding)) return nullptr;
    if (direction != ITextStreamer::kReading && direction != ITextStreamer::kWriting) return nullptr;
    return new TextStreamer(stream, encoding, direction == ITextStreamer::kWriting, options);
}

} // namespace tz

// ZorvGetClipboard: the clipboard's content (an object or a text) and the converters that turn objects
// into the clipboard's formats.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IString;

/** The clipboard's text format: converters answer a stream of UTF-16 little-endian text for it. */
inline constexpr UID kClipboardTextFormat{0x8C89995D, 0x5CD0, 0x47F9, 0xAA, 0x63, 0x74,
                                          0x71,       0xF3,   0xD7,   0xE3, 0xC3};

/** Turns clipboard data (an object) into a format. */
class IClipboardConverter : public IUnknown {
public:
    static constexpr UID iid{0x3721157D, 0x4857, 0x4CAE, 0xB2, 0xE6, 0x3E, 0xE7, 0xAB, 0x8C, 0xAA, 0x5D};

    virtual bool canConvert(IUnknown* data, const UID& format) = 0;
    /** The data in the format: a new object (count 1; for text an IStream), or null. */
    virtual IUnknown* convert(IUnknown* data, const UID& format) = 0;

protected:
    ~IClipboardConverter() = default;
};

/** The clipboard. Main thread only. */
class IClipboard {
public:
    /** Converted texts longer than this many bytes are refused. */
    static constexpr std::int32_t kMaxTextBytes = 64 * 1024 * 1024;

    /** Puts an object on the clipboard (retained); null empties it. */
    virtual void setContent(IUnknown* content) = 0;
    /** The object on the clipboard (not retained), or null. */
    virtual IUnknown* getContent() const = 0;
    /** Puts a text on the clipboard (copied); null empties it. */
    virtual void setText(const IString* text) = 0;
    /** The clipboard as text: a new text object (count 1): the text put there, or the object converted
        by the first converter that can; null when there is none. */
    virtual IString* getText() const = 0;
    virtual bool isEmpty() const = 0;
    virtual void empty() = 0;

    /** Converters are asked in the order they were registered (retained). False when already there. */
    virtual bool registerConverter(IClipboardConverter* converter) = 0;
    virtual bool unregisterConverter(IClipboardConverter* converter) = 0;
    virtual std::int32_t countConverters() const = 0;

    /** Hands the content over so that it outlives the program (headless: the text is kept as it is and
        the flush counted). */
    virtual void flush() = 0;
    virtual std::int32_t countFlushes() const = 0;

protected:
    ~IClipboard() = default;
};

IClipboard& ZorvGetClipboard();

} // namespace tz

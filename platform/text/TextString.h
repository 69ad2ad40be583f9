// Reference-counted Unicode text objects and the shared constant texts.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/base/VariantData.h"
#include "platform/text/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tz {

/** A reference-counted Unicode text (UTF-16 code units, always terminated). retain() answers the new
    count, so a holder can tell whether it is the only one (2 = itself plus the caller). queryInterface
    answers IUnknown, IString and IStringNumbers, each the same object retained.
    Wherever an operation takes another text, null counts as the empty text. */
class IString : public IUnknown {
public:
    static constexpr UID iid{0x5A0C1F3E, 0x2B71, 0x4C7A, 0x9E, 0x11, 0x6D, 0x2F, 0x30, 0x8B, 0x41, 0x07};

    /** kCollate: the root locale's collation; with kIgnoreCase it ignores case (kSortingOrder). */
    enum CompareFlags : std::int32_t {
        kIgnoreCase = 1,
        kCollate = 16,
        kSortingOrder = kCollate | kIgnoreCase
    };
    enum FindFlags : std::int32_t { kFindIgnoreCase = 1, kFindLast = 2 };

    virtual bool isEmpty() const = 0;
    virtual std::int32_t length() const = 0;
    virtual char16_t characterAt(std::int32_t index) const = 0; // 0 outside the text
    virtual const char16_t* getCharacters() const = 0;          // never null; valid until the next change

    /** Hands the characters out for reading; give them back with returnCharacters. */
    virtual tresult lendCharacters(const char16_t*& holder) = 0;
    virtual void returnCharacters(const char16_t*& holder) = 0;

    /** A private copy with count 1. */
    virtual IString* clone() const = 0;
    /** A new text of count characters from start (count < 0 or past the end: to the end); null when
        start < 0 or start > length (start == length gives an empty text). */
    virtual IString* subString(std::int32_t start, std::int32_t count) const = 0;

    /** Appends C text of an encoding; length (in bytes) -1 reads to the terminator, for 'U16L'/'U16B' a
        16-bit zero. False on invalid input (a byte above 0x7F in 'ASCI', malformed UTF-8, an odd byte
        count or an unpaired surrogate in UTF-16, malformed Shift-JIS) or an unknown encoding, which leaves
        the text unchanged. A null text appends nothing. */
    virtual bool appendCString(TextEncoding encoding, const char* text, std::int32_t length) = 0;
    virtual void appendCharacters(const char16_t* characters, std::int32_t count) = 0; // count < 0: to a 0
    virtual void appendString(const IString* other) = 0;
    virtual void insert(std::int32_t index, const IString* other) = 0; // index clamped to the text
    virtual void remove(std::int32_t index, std::int32_t count) = 0;   // count < 0: to the end
    virtual void truncate(std::int32_t length) = 0;                    // no effect when not shorter
    /** Removes Unicode white space (the White_Space property) at both ends. */
    virtual void trimWhitespace() = 0;
    /** Full case mapping of the root locale ("straße" upper is "STRASSE"). */
    virtual void toLowercase() = 0;
    virtual void toUppercase() = 0;
    /** Replaces every occurrence, left to right without overlaps; answers how many were replaced. An
        empty search text replaces nothing. ignoreCase compares simple case folds per code point. */
    virtual std::int32_t replace(const IString* search, const IString* replacement, bool ignoreCase) = 0;
    /** Unicode normalisation: 0 composed (NFC), 1 decomposed (NFD); other forms change nothing. */
    virtual void normalize(std::int32_t form) = 0;

    /** Index of the first (kFindLast: last) occurrence, or -1. An empty search text is found at 0, or at
        the length with kFindLast. kFindIgnoreCase compares simple case folds per code point. */
    virtual std::int32_t find(const IString* text, std::int32_t flags) const = 0;
    virtual bool equals(const IString* other) const = 0; // code-unit equality
    /** -1, 0 or 1; flags 0 code-unit order, kIgnoreCase (full case folding), kSortingOrder (collation of
        the root locale, ignoring case; bit 16 without bit 0 collates with case). */
    virtual std::int32_t compare(const IString* other, std::int32_t flags) const = 0;

    /** Writes the text in an encoding into buffer (terminated); false when it does not fit or cannot be
        encoded (an unpaired surrogate, a character Shift-JIS lacks), and then the buffer holds an empty
        text. 'ASCI' writes '?' for each character above 0x7F. For the 16-bit encodings the terminator is
        two zero bytes. */
    virtual bool toCString(TextEncoding encoding, char* buffer, std::int32_t bufferSize) const = 0;
    virtual std::uint32_t hash() const = 0; // over the code units; equal texts hash alike

protected:
    ~IString() = default;
};

/** The characters of a text, valid while it is unchanged; null counts as the empty text. The view's data
    is never null (ICU refuses null even for empty texts). */
inline std::u16string_view textView(const IString* text) {
    if (!text) return u"";
    return {text->getCharacters(), static_cast<std::size_t>(text->length())};
}

/** The number face of a text object. */
class IStringNumbers : public IUnknown {
public:
    static constexpr UID iid{0x2A761BE7, 0xB704, 0x4FDF, 0xBE, 0xD0, 0x92, 0xEB, 0xC1, 0xCE, 0x40, 0xDE};

    /** The whole text as a number; kResultOk on success, else kResultFailed (out unchanged). White space
        around the number and a leading '+' or '-' are allowed; integers are decimal digits that fit 64
        bits; doubles are decimal with an optional exponent, "." always the decimal point, no "inf" or
        "nan" and no hexadecimal. */
    virtual tresult getIntValue(std::int64_t& out) const = 0;
    virtual tresult getFloatValue(double& out) const = 0;
    /** Zero-padded after the sign to minDigits digits (-3 with 2: "-03"); minDigits -1: no minimum width.
        Widths above 256 count as 256. */
    virtual void appendIntValue(std::int64_t value, std::int32_t minDigits) = 0;
    /** Upper case, exactly digits digits of the low bits (zero-padded, at most 256); digits <= 0: as many
        as the value needs (a negative value as its 64-bit pattern). */
    virtual void appendHexValue(std::int64_t value, std::int32_t digits) = 0;
    /** decimals >= 0: fixed notation with that many decimals (at most 100); decimals -1: the shortest text
        that reads back as the same double ("0.1", "1e+20"). */
    virtual void appendFloatValue(std::int32_t decimals, double value) = 0;
    /** Appends format with "%(1)" … "%(9)" replaced by the arguments' texts: an integer in decimal, a
        double in its shortest form, a string's text, "[OBJECT]" for an object and nothing for an empty
        value. A placeholder without an argument stays as it is. */
    virtual void appendFormat(const IString* format, const VariantData* arguments, std::int32_t count) = 0;

protected:
    ~IStringNumbers() = default;
};

/** A new empty text object (count 1). */
IString* ZorvCreateString();
/** A new text object (count 1) holding C text of an encoding, read as IString::appendCString reads it;
    null where appendCString would refuse the text. Made in one allocation for ASCII and UTF-8. */
IString* ZorvCreateStringFromCString(TextEncoding encoding, const char* text, std::int32_t length);
/** A new text object (count 1) holding count UTF-16 units (count < 0: to a 0; null: none), made in one
    allocation. */
IString* ZorvCreateStringFromCharacters(const char16_t* characters, std::int32_t count);
/** The shared empty text object, made once and valid until exit (not retained for the caller). */
IString* ZorvGetEmptyString();
/** A shared text object for a constant ASCII text, made once per text and valid until exit (not retained
    for the caller). Bytes above 0x7F are read as UTF-8; a text that is not valid UTF-8 gives the empty
    text; null and "" give the shared empty text. */
IString* ZorvGetConstantString(const char* ascii);
/** A shared copy of a constant C text, made once per text and valid until exit; null counts as "". */
const char* ZorvGetConstantCString(const char* text);

/** Appends to keys the collation key of characters in IString::kSortingOrder (the root locale, case
    ignored): comparing two keys bytewise orders as comparing the two texts does. A key ends in its only
    zero byte. False, keys as they were, when no key can be made. */
bool ZorvAppendSortKey(const char16_t* characters, std::int32_t count, std::vector<std::uint8_t>& keys);
/** Whether the script of the code point writes its words without spaces between them (Han, Hiragana,
    Katakana, Thai, Lao, Khmer, Myanmar); false for 0 and unknown code points. */
bool ZorvIsWrittenWithoutSpaces(char32_t codePoint);

} // namespace tz

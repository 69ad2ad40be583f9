// The text object: UTF-16 storage with an atomic count, and its number face.

#include "platform/text/TextString.h"

#include "platform/base/Counted.h"
#include "platform/base/SharedLibrary.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/text/Memory.h"
#include "platform/text/NumberText.h"
#include "platform/text/TextEncoding.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tz {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

std::int32_t sign(std::int32_t value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

std::int32_t toIndex(std::size_t value) {
    return value > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(value);
}

char32_t folded(std::u16string_view text, std::size_t& index) {
    return static_cast<char32_t>(
        u_foldCase(static_cast<UChar32>(textcodec::nextCodePoint(text, index)), U_FOLD_CASE_DEFAULT));
}

// The length in text of a case-insensitive match of needle at pos, or npos. Compares simple case folds
// code point by code point, so a match keeps its place and length in the original text.
std::size_t matchIgnoringCase(std::u16string_view text, std::size_t pos, std::u16string_view needle) {
    std::size_t i = pos, j = 0;
    while (j < needle.size()) {
        if (i >= text.size()) return npos;
        if (folded(text, i) != folded(needle, j)) return npos;
    }
    return i - pos;
}

std::size_t findIn(std::u16string_view text, std::u16string_view needle, std::size_t from, bool ignoreCase,
                   std::size_t& matchLength) {
    if (!ignoreCase) {
        matchLength = needle.size();
        return text.find(needle, from);
    }
    for (std::size_t pos = from; pos < text.size(); ++pos) {
        matchLength = matchIgnoringCase(text, pos, needle);
        if (matchLength != npos) return pos;
    }
    return npos;
}

// ICU's collation is in its i18n library, loaded with the first collator: a run that sorts no text by
// collation never pages in its code and symbol tables (1 MB resident), nor spends the time.
#define TZ_ICU_NAME_TEXT(name) #name
#define TZ_ICU_NAME(name) TZ_ICU_NAME_TEXT(name) // the name with ICU's version suffix, as exported

struct Collation {
    decltype(&ucol_open) open = nullptr;
    decltype(&ucol_setStrength) setStrength = nullptr;
    decltype(&ucol_strcoll) strcoll = nullptr;
    decltype(&ucol_getSortKey) getSortKey = nullptr;

    Collation() {
        // Kept loaded until exit, as the collators opened from it are.
        SharedLibrary library("libicui18n.so." U_ICU_VERSION_SHORT);
        if (!library.find(open, TZ_ICU_NAME(ucol_open)) ||
            !library.find(setStrength, TZ_ICU_NAME(ucol_setStrength)) ||
            !library.find(strcoll, TZ_ICU_NAME(ucol_strcoll)) ||
            !library.find(getSortKey, TZ_ICU_NAME(ucol_getSortKey)))
            open = nullptr;
    }
};

const Collation& collation() {
    static const Collation functions;
    return functions;
}

// Collators of the root locale, opened once and kept until exit; ICU allows concurrent comparisons. Null
// where ICU's collation cannot be loaded: comparisons then fall back as for a collator that fails.
UCollator* openCollator(UColAttributeValue strength) {
    const Collation& functions = collation();
    if (!functions.open) return nullptr;
    UErrorCode error = U_ZERO_ERROR;
    UCollator* collator = functions.open("", &error);
    if (U_FAILURE(error)) return nullptr;
    functions.setStrength(collator, strength);
    return collator;
}

UCollator* sortingCollator(bool ignoreCase) {
    static UCollator* const withoutCase = openCollator(UCOL_SECONDARY);
    static UCollator* const withCase = openCollator(UCOL_TERTIARY);
    return ignoreCase ? withoutCase : withCase;
}

/** The rank in the root collation of the ASCII characters whose order ignoring case needs no collator:
    digits, letters (upper case as lower) and the spaces and punctuation common in names. Each of them is one
    primary weight with no contraction, so texts of them alone collate as their ranks in sequence. Ranked by
    the collator itself, once; -1 for every other character. */
const std::array<std::int32_t, 128>& collationRanks() {
    static const std::array<std::int32_t, 128> ranks = [] {
        std::array<std::int32_t, 128> result;
        result.fill(-1);
        UCollator* collator = sortingCollator(true);
        if (!collator) return result;
        std::u16string characters = u" _-,;:!.'()[]&+";
        for (char16_t c = '0'; c <= '9'; ++c)
            characters += c;
        for (char16_t c = 'a'; c <= 'z'; ++c)
            characters += c;
        const auto compare = collation().strcoll;
        std::stable_sort(characters.begin(), characters.end(), [collator, compare](char16_t a, char16_t b) {
            return compare(collator, &a, 1, &b, 1) == UCOL_LESS;
        });
        std::int32_t rank = 0;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            if (i > 0 && compare(collator, &characters[i - 1], 1, &characters[i], 1) != UCOL_EQUAL) ++rank;
            result[characters[i]] = rank;
        }
        for (char16_t c = 'A'; c <= 'Z'; ++c)
            result[c] = result[c + 32];
        return result;
    }();
    return ranks;
}

/** The root collation ignoring case of two texts of the characters collationRanks() knows: their ranks in
    order, a prefix first, which is what the collator answers for them at a fraction of its cost. 2 when
    either text holds any other character. */
std::int32_t collateLettersAndDigits(std::u16string_view a, std::u16string_view b) {
    const std::array<std::int32_t, 128>& ranks = collationRanks();
    const auto key = [&ranks](char16_t c) -> std::int32_t { return c < 128 ? ranks[c] : -1; };
    const std::size_t common = std::min(a.size(), b.size());
    std::size_t i = 0;
    // The start both share ranks alike: one look-up per character (names in a folder share long starts).
    for (; i < common && a[i] == b[i]; ++i)
        if (key(a[i]) < 0) return 2;
    std::int32_t result = 0;
    for (; i < common; ++i) {
        const std::int32_t x = key(a[i]), y = key(b[i]);
        if (x < 0 || y < 0) return 2;
        if (result == 0 && x != y) result = x < y ? -1 : 1;
    }
    const std::u16string_view rest = a.size() > b.size() ? a.substr(common) : b.substr(common);
    for (const char16_t c : rest)
        if (key(c) < 0) return 2;
    if (result != 0) return result;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ASCII and UTF-8 are converted straight into a text's own storage, measured first so that invalid input
// changes nothing. The other encodings go through a scratch text.
bool convertsDirectly(TextEncoding encoding) {
    return encoding == kEncodingASCII || encoding == kEncodingUTF8;
}

// Eight bytes at a time: most texts are short and ASCII.
bool isAscii(std::string_view text) {
    const char* bytes = text.data();
    const std::size_t size = text.size();
    std::uint64_t seen = 0;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        seen |= word;
    }
    for (; i < size; ++i)
        seen |= static_cast<unsigned char>(bytes[i]);
    return (seen & 0x8080808080808080u) == 0;
}

void widenAscii(std::string_view text, char16_t* out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Each byte of a word widened to a 16-bit unit in the register.
        const auto spread = [](std::uint64_t four) {
            four = (four | (four << 16)) & 0x0000FFFF0000FFFFu;
            return (four | (four << 8)) & 0x00FF00FF00FF00FFu;
        };
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + i, 8);
            const std::uint64_t units[2] = {spread(word & 0xFFFFFFFFu), spread(word >> 32)};
            std::memcpy(out + i, units, sizeof units);
        }
    }
    for (; i < size; ++i)
        out[i] = bytes[i];
}

// The length of UTF-8 text in UTF-16 units, or npos when it is not valid.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            ++units;
            continue;
        }
        const char32_t c = textcodec::nextUtf8(text, i);
        if (c == textcodec::kInvalidCodePoint) return npos;
        units += c < 0x10000 ? 1 : 2;
    }
    return units;
}

// Writes valid UTF-8 text into out as UTF-16 (room for utf16Length units).
void convertUtf8(std::string_view text, char16_t* out) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            *out++ = static_cast<unsigned char>(text[i++]);
            continue;
        }
        const char32_t c = textcodec::nextUtf8(text, i);
        if (c < 0x10000) {
            *out++ = static_cast<char16_t>(c);
        } else {
            *out++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
}

// 8-bit C text measured for a direct conversion: its bytes and its length in UTF-16 units.
struct NarrowText {
    std::string_view bytes;
    bool ascii = true;
    std::size_t units = 0; // npos: not valid in its encoding

    NarrowText(TextEncoding encoding, const char* text, std::int32_t length) {
        if (!text) {
            if (length > 0) units = npos;
            return;
        }
        bytes =
            length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(length));
        ascii = isAscii(bytes);
        units = ascii ? bytes.size() : encoding == kEncodingUTF8 ? utf16Length(bytes) : npos;
    }
    void convert(char16_t* out) const { ascii ? widenAscii(bytes, out) : convertUtf8(bytes, out); }
};

/* The characters live in the object's own block, right behind it, as long as they fit the room it was
   made with; a text that outgrows it moves them to a block of their own, whose address then takes the
   place of the characters behind the object. A text made from given characters thus takes one
   allocation, and the object's own fields stay at 32 bytes (short titles by the hundred thousand). */
class TextString final : public Counted<IString, IStringNumbers> {
public:
    /** A new text with room for at least capacity units besides the terminator. */
    static TextString* make(std::size_t capacity) {
        const Room room = roomFor(capacity);
        return new (room) TextString(room);
    }
    static TextString* make(std::u16string_view text) {
        TextString* made = make(text.size());
        std::char_traits<char16_t>::copy(made->inlineUnits(), text.data(), text.size());
        made->setSize(text.size());
        return made;
    }
    /** Null when the text is not valid in its encoding (see appendCString). */
    static TextString* make(TextEncoding encoding, const char* text, std::int32_t length) {
        if (!convertsDirectly(encoding)) {
            std::u16string decoded;
            return textcodec::decode(encoding, text, length, decoded) ? make(decoded) : nullptr;
        }
        const NarrowText narrow(encoding, text, length);
        if (narrow.units == npos) return nullptr;
        TextString* made = make(narrow.units);
        narrow.convert(made->inlineUnits());
        made->setSize(narrow.units);
        return made;
    }

    /** Marks a text that lives until exit and is shared by every thread (the empty text, the constants):
        counting it would only make all threads write one cache line. Its count reads as many holders,
        so a writer always changes a copy. */
    void makeImmortal() { immortal = true; }
    std::int32_t retain() override { return immortal ? kImmortalCount : Counted::retain(); }
    std::int32_t release() override { return immortal ? kImmortalCount : Counted::release(); }

    // IString
    bool isEmpty() const override { return unitCount == 0; }
    std::int32_t length() const override { return static_cast<std::int32_t>(unitCount); }
    char16_t characterAt(std::int32_t index) const override {
        return index >= 0 && static_cast<std::uint32_t>(index) < unitCount
                   ? units()[static_cast<std::size_t>(index)]
                   : u'\0';
    }
    const char16_t* getCharacters() const override { return units(); }

    tresult lendCharacters(const char16_t*& holder) override {
        holder = units();
        return kResultOk;
    }
    void returnCharacters(const char16_t*& holder) override { holder = nullptr; }

    IString* clone() const override { return make(view()); }
    IString* subString(std::int32_t start, std::int32_t count) const override {
        if (start < 0 || static_cast<std::uint32_t>(start) > unitCount) return nullptr;
        const std::size_t size = count < 0 ? npos : static_cast<std::size_t>(count);
        return make(view().substr(static_cast<std::size_t>(start), size));
    }

    bool appendCString(TextEncoding encoding, const char* text, std::int32_t length) override {
        if (!convertsDirectly(encoding)) {
            std::u16string decoded;
            if (!textcodec::decode(encoding, text, length, decoded)) return false;
            insertCharacters(unitCount, decoded);
            return true;
        }
        const NarrowText narrow(encoding, text, length);
        if (narrow.units == npos) return false;
        if (narrow.units == 0) return true;
        char16_t* to = reserve(unitCount + narrow.units);
        narrow.convert(to + unitCount);
        setSize(unitCount + narrow.units);
        return true;
    }
    void appendCharacters(const char16_t* characters, std::int32_t count) override {
        if (!characters || count == 0) return;
        const std::size_t size =
            count < 0 ? std::char_traits<char16_t>::length(characters) : static_cast<std::size_t>(count);
        insertCharacters(unitCount, {characters, size});
    }
    void appendString(const IString* other) override { insertCharacters(unitCount, textView(other)); }
    void insert(std::int32_t index, const IString* other) override {
        const std::size_t at =
            index < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(index), unitCount);
        insertCharacters(at, textView(other));
    }
    void remove(std::int32_t index, std::int32_t count) override {
        if (index < 0 || static_cast<std::uint32_t>(index) >= unitCount || count == 0) return;
        const std::size_t at = static_cast<std::size_t>(index);
        const std::size_t removed =
            count < 0 ? unitCount - at
                      : std::min<std::size_t>(static_cast<std::size_t>(count), unitCount - at);
        char16_t* characters = units();
        std::char_traits<char16_t>::move(characters + at, characters + at + removed,
                                         unitCount - at - removed);
        setSize(unitCount - removed);
    }
    void truncate(std::int32_t length) override {
        if (length >= 0 && static_cast<std::uint32_t>(length) < unitCount)
            setSize(static_cast<std::size_t>(length));
    }
    void trimWhitespace() override {
        const std::u16string_view kept = numbertext::trimmed(view());
        if (kept.size() == unitCount) return;
        std::char_traits<char16_t>::move(units(), kept.data(), kept.size());
        setSize(kept.size());
    }
    void toLowercase() override { mapCase(false); }
    void toUppercase() override { mapCase(true); }

    std::int32_t replace(const IString* search, const IString* replacement, bool ignoreCase) override {
        const std::u16string needle(textView(search));
        const std::u16string substitute(textView(replacement));
        if (needle.empty()) return 0;
        const std::u16string_view text = view();
        std::u16string result;
        std::int32_t replaced = 0;
        std::size_t pos = 0, matchLength = 0;
        for (std::size_t found; (found = findIn(text, needle, pos, ignoreCase, matchLength)) != npos;) {
            result.append(text.substr(pos, found - pos));
            result += substitute;
            pos = found + matchLength;
            ++replaced;
        }
        if (replaced == 0) return 0;
        result.append(text.substr(pos));
        assign(result);
        return replaced;
    }

    void normalize(std::int32_t form) override {
        UErrorCode error = U_ZERO_ERROR;
        const UNormalizer2* normalizer = form == 0   ? unorm2_getNFCInstance(&error)
                                         : form == 1 ? unorm2_getNFDInstance(&error)
                                                     : nullptr;
        if (!normalizer || U_FAILURE(error)) return;
        if (unorm2_isNormalized(normalizer, units(), length(), &error) || U_FAILURE(error)) return;
        const std::int32_t size = unorm2_normalize(normalizer, units(), length(), nullptr, 0, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR) return;
        std::u16string result(static_cast<std::size_t>(size), u'\0');
        error = U_ZERO_ERROR;
        unorm2_normalize(normalizer, units(), length(), result.data(), size, &error);
        if (U_SUCCESS(error)) assign(result);
    }

    std::int32_t find(const IString* text, std::int32_t flags) const override {
        const std::u16string_view mine = view(), needle = textView(text);
        const bool last = (flags & kFindLast) != 0;
        const bool ignoreCase = (flags & kFindIgnoreCase) != 0;
        std::size_t found = npos;
        if (!ignoreCase) {
            found = last ? mine.rfind(needle) : mine.find(needle);
        } else if (needle.empty()) {
            found = last ? mine.size() : 0;
        } else if (last) {
            for (std::size_t pos = mine.size(); pos-- > 0;) {
                if (matchIgnoringCase(mine, pos, needle) != npos) {
                    found = pos;
                    break;
                }
            }
        } else {
            std::size_t matchLength = 0;
            found = findIn(mine, needle, 0, true, matchLength);
        }
        return found == npos ? -1 : toIndex(found);
    }
    bool equals(const IString* other) const override { return textView(other) == view(); }
    std::int32_t compare(const IString* other, std::int32_t flags) const override {
        const std::u16string_view mine = view(), theirs = textView(other);
        if ((flags & kCollate) != 0) {
            if ((flags & kIgnoreCase) != 0)
                if (const std::int32_t quick = collateLettersAndDigits(mine, theirs); quick != 2)
                    return quick;
            if (UCollator* collator = sortingCollator((flags & kIgnoreCase) != 0)) {
                return sign(collation().strcoll(collator, mine.data(), toIndex(mine.size()), theirs.data(),
                                                toIndex(theirs.size())));
            }
        }
        if ((flags & kIgnoreCase) != 0) {
            UErrorCode error = U_ZERO_ERROR;
            const std::int32_t result = u_strCaseCompare(mine.data(), toIndex(mine.size()), theirs.data(),
                                                         toIndex(theirs.size()), U_FOLD_CASE_DEFAULT, &error);
            if (U_SUCCESS(error)) return sign(result);
        }
        return sign(mine.compare(theirs));
    }

    bool toCString(TextEncoding encoding, char* buffer, std::int32_t bufferSize) const override {
        return textcodec::encode(encoding, view(), buffer, bufferSize);
    }
    std::uint32_t hash() const override {
        std::uint32_t value = 2166136261u; // FNV-1a over the code units
        for (const char16_t unit : view()) {
            value = (value ^ (unit & 0xFF)) * 16777619u;
            value = (value ^ (unit >> 8)) * 16777619u;
        }
        return value;
    }

    // IStringNumbers
    tresult getIntValue(std::int64_t& out) const override {
        return numbertext::parseInteger(numbertext::trimmed(view()), out) ? kResultOk : kResultFailed;
    }
    tresult getFloatValue(double& out) const override {
        return numbertext::parseDouble(numbertext::trimmed(view()), out) ? kResultOk : kResultFailed;
    }
    void appendIntValue(std::int64_t value, std::int32_t minDigits) override {
        std::u16string digits;
        numbertext::appendInteger(digits, value, minDigits);
        insertCharacters(unitCount, digits);
    }
    void appendHexValue(std::int64_t value, std::int32_t digits) override {
        std::u16string hex;
        numbertext::appendHex(hex, value, digits);
        insertCharacters(unitCount, hex);
    }
    void appendFloatValue(std::int32_t decimals, double value) override {
        std::u16string number;
        numbertext::appendDouble(number, value, decimals);
        insertCharacters(unitCount, number);
    }
    void appendFormat(const IString* format, const VariantData* arguments, std::int32_t count) override {
        // Built aside: the format or an argument may be this text itself.
        const std::u16string_view pattern = textView(format);
        std::u16string result;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern.compare(i, 2, u"%(") == 0 && i + 3 < pattern.size() && pattern[i + 2] >= u'1' &&
                pattern[i + 2] <= u'9' && pattern[i + 3] == u')') {
                const std::int32_t index = pattern[i + 2] - u'1';
                if (arguments && index < count) {
                    appendArgument(result, arguments[index]);
                    i += 3;
                    continue;
                }
            }
            result.push_back(pattern[i]);
        }
        insertCharacters(unitCount, result);
    }

private:
    static constexpr std::int32_t kImmortalCount = 1 << 30;

    // Lengths stay within what length() can answer.
    static constexpr std::size_t kMaxUnits =
        static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

    struct Room {
        std::size_t bytes;   // the whole block: the object and its characters
        std::uint32_t units; // characters it holds besides the terminator
    };

    static Room roomFor(std::size_t capacity) {
        if (capacity > kMaxUnits) throw std::length_error("text too long");
        // Rounded up to what the heap hands out for the request anyway (16-byte steps, less an 8-byte
        // header), so the spare room is free and takes small appends in place.
        // There is always room for the address of a grown block.
        std::size_t bytes =
            sizeof(TextString) + std::max((capacity + 1) * sizeof(char16_t), sizeof(char16_t*));
        bytes = ((bytes + 7) & ~std::size_t{15}) + 8;
        const std::size_t units = std::min(kMaxUnits, (bytes - sizeof(TextString)) / sizeof(char16_t) - 1);
        return {bytes, static_cast<std::uint32_t>(units)};
    }

    static void* operator new(std::size_t, Room room) {
        if (void* block = core_malloc(room.bytes)) return block;
        throw std::bad_alloc();
    }
    static void operator delete(void* block, Room) { core_free(block); }
    static void operator delete(void* block) { core_free(block); }

    explicit TextString(Room room) : unitCapacity(room.units) { inlineUnits()[0] = u'\0'; }
    ~TextString() override {
        if (grown) core_free(grownUnits());
    }

    char16_t* inlineUnits() {
        return reinterpret_cast<char16_t*>(reinterpret_cast<unsigned char*>(this) + sizeof(TextString));
    }
    const char16_t* inlineUnits() const {
        return reinterpret_cast<const char16_t*>(reinterpret_cast<const unsigned char*>(this) +
                                                 sizeof(TextString));
    }
    // The address of the grown block, kept where the characters were.
    char16_t* grownUnits() const {
        char16_t* block;
        std::memcpy(&block, inlineUnits(), sizeof block);
        return block;
    }
    void setGrownUnits(char16_t* block) {
        std::memcpy(inlineUnits(), &block, sizeof block);
        grown = true;
    }
    char16_t* units() { return grown ? grownUnits() : inlineUnits(); }
    const char16_t* units() const { return grown ? grownUnits() : inlineUnits(); }
    std::u16string_view view() const { return {units(), unitCount}; }

    void setSize(std::size_t size) {
        unitCount = static_cast<std::uint32_t>(size);
        units()[size] = u'\0';
    }

    // Room for count units besides the terminator; the characters stay but may move.
    char16_t* reserve(std::size_t count) {
        if (count > unitCapacity) grow(count);
        return units();
    }

    void grow(std::size_t count) {
        if (count > kMaxUnits) throw std::length_error("text too long");
        const std::size_t capacity = std::max(count, std::min(kMaxUnits, std::size_t{unitCapacity} * 2));
        const std::size_t bytes = (capacity + 1) * sizeof(char16_t);
        if (grown) {
            void* block = core_realloc(grownUnits(), bytes);
            if (!block) throw std::bad_alloc();
            setGrownUnits(static_cast<char16_t*>(block));
        } else {
            auto* block = static_cast<char16_t*>(core_malloc(bytes));
            if (!block) throw std::bad_alloc();
            std::char_traits<char16_t>::copy(block, inlineUnits(), std::size_t{unitCount} + 1);
            setGrownUnits(block);
        }
        unitCapacity = static_cast<std::uint32_t>(capacity);
    }

    // Replaces the characters with text, which is not part of this text.
    void assign(std::u16string_view text) {
        char16_t* to = reserve(text.size());
        std::char_traits<char16_t>::copy(to, text.data(), text.size());
        setSize(text.size());
    }

    void insertCharacters(std::size_t at, std::u16string_view characters) {
        if (characters.empty()) return;
        // Characters inside this text would move with the storage: copy them first.
        const std::less_equal<const char16_t*> notAfter;
        const char16_t* mine = units();
        if (notAfter(mine, characters.data()) && notAfter(characters.data(), mine + unitCount)) {
            const std::u16string copy(characters);
            insertCharacters(at, copy);
            return;
        }
        char16_t* to = reserve(unitCount + characters.size());
        std::char_traits<char16_t>::move(to + at + characters.size(), to + at, unitCount - at);
        std::char_traits<char16_t>::copy(to + at, characters.data(), characters.size());
        setSize(unitCount + characters.size());
    }

    static void appendArgument(std::u16string& out, const VariantData& argument) {
        switch (argument.kind()) {
        case VariantData::kInt:
            numbertext::appendInteger(out, argument.intValue, -1);
            break;
        case VariantData::kFloat:
            numbertext::appendDouble(out, argument.floatValue, -1);
            break;
        case VariantData::kString:
            out += textView(argument.string);
            break;
        case VariantData::kObject:
            out += u"[OBJECT]";
            break;
        default:
            break;
        }
    }

    void mapCase(bool upper) {
        // ASCII maps letter for letter in the root locale: in place, without ICU's two passes and a copy
        // (names and extensions mostly are ASCII).
        char16_t* text = units();
        if (std::all_of(text, text + unitCount, [](char16_t c) { return c < 0x80; })) {
            const char16_t from = upper ? u'a' : u'A';
            const int shift = upper ? 'A' - 'a' : 'a' - 'A';
            for (char16_t* c = text; c != text + unitCount; ++c)
                if (*c >= from && *c <= from + 25) *c = static_cast<char16_t>(*c + shift);
            return;
        }
        // Full case mapping of the root locale: the result can be longer ("ß" becomes "SS").
        const auto map = upper ? u_strToUpper : u_strToLower;
        UErrorCode error = U_ZERO_ERROR;
        const std::int32_t size = map(nullptr, 0, units(), length(), "", &error);
        if (U_FAILURE(error) && error != U_BUFFER_OVERFLOW_ERROR) return;
        std::u16string result(static_cast<std::size_t>(size), u'\0');
        error = U_ZERO_ERROR;
        map(result.data(), size, units(), length(), "", &error);
        if (U_SUCCESS(error)) assign(result);
    }

    std::uint32_t unitCount = 0;
    std::uint32_t unitCapacity; // units the storage holds besides the terminator
    bool immortal = false;
    bool grown = false; // the characters outgrew the object's block
};

// A listing's titles are mostly short: eight bytes more here move an 11-character title a heap step up.
static_assert(sizeof(TextString) <= 32);

} // namespace

IString* ZorvCreateString() { return TextString::make(0); }

IString* ZorvCreateStringFromCString(TextEncoding encoding, const char* text, std::int32_t length) {
    return TextString::make(encoding, text, length);
}

IString* ZorvCreateStringFromCharacters(const char16_t* characters, std::int32_t count) {
    if (!characters || count == 0) return TextString::make(0);
    return TextString::make(
        std::u16string_view(characters, count < 0 ? std::char_traits<char16_t>::length(characters)
                                                  : static_cast<std::size_t>(count)));
}

IString* ZorvGetEmptyString() {
    static IString* const empty = [] {
        TextString* text = TextString::make(0);
        text->makeImmortal();
        return text;
    }();
    return empty;
}

namespace {

// The constant tables live until exit on purpose: callers keep their pointers for the whole run. Each
// is reached from a static pointer, so leak checkers see them as still in use.
struct ConstantStrings {
    Mutex lock;
    std::unordered_map<std::string, IString*> texts TZ_GUARDED_BY(lock);
};

struct ConstantCStrings {
    Mutex lock;
    std::unordered_set<std::string> texts TZ_GUARDED_BY(lock); // nodes never move, so c_str() stays valid
};

ConstantStrings& constantStrings() {
    static ConstantStrings* const table = new ConstantStrings;
    return *table;
}

ConstantCStrings& constantCStrings() {
    static ConstantCStrings* const table = new ConstantCStrings;
    return *table;
}

} // namespace

IString* ZorvGetConstantString(const char* ascii) {
    if (!ascii || !*ascii) return ZorvGetEmptyString();
    ConstantStrings& table = constantStrings();
    MutexLock guard(table.lock);
    auto [entry, added] = table.texts.try_emplace(ascii, nullptr);
    if (added) {
        TextString* text = TextString::make(kEncodingUTF8, ascii, -1);
        if (text) text->makeImmortal();
        entry->second = text ? static_cast<IString*>(text) : ZorvGetEmptyString();
    }
    return entry->second;
}

const char* ZorvGetConstantCString(const char* text) {
    ConstantCStrings& table = constantCStrings();
    MutexLock guard(table.lock);
    return table.texts.emplace(text ? text : "").first->c_str();
}

bool ZorvAppendSortKey(const char16_t* characters, std::int32_t count, std::vector<std::uint8_t>& keys) {
    UCollator* collator = sortingCollator(true);
    if (!collator) return false;
    const std::size_t offset = keys.size();
    std::int32_t room = 64;
    for (;;) {
        keys.resize(offset + static_cast<std::size_t>(room));
        const std::int32_t needed =
            collation().getSortKey(collator, reinterpret_cast<const UChar*>(characters ? characters : u""),
                                   characters ? count : 0, keys.data() + offset, room);
        if (needed <= 0) {
            keys.resize(offset);
            return false;
        }
        if (needed <= room) {
            keys.resize(offset + static_cast<std::size_t>(needed));
            return true;
        }
        room = needed;
    }
}

bool ZorvIsWrittenWithoutSpaces(char32_t codePoint) {
    if (codePoint == 0) return false;
    UErrorCode error = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(codePoint), &error);
    if (U_FAILURE(error)) return false;
    switch (script) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
        return true;
    default:
        return false;
    }
}

} // namespace tz

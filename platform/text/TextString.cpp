// The text object: UTF-16 storage with an atomic count, and its number face.

#include "platform/text/TextString.h"

#include "platform/base/Counted.h"
#include "platform/text/NumberText.h"
#include "platform/text/TextEncoding.h"

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tz {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

// Null counts as the empty text; ICU refuses null pointers even for empty texts.
std::u16string_view viewOf(const IString* text) {
    if (!text) return u"";
    return {text->getCharacters(), static_cast<std::size_t>(text->length())};
}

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

// Collators of the root locale, opened once and kept until exit; ICU allows concurrent comparisons.
UCollator* openCollator(UColAttributeValue strength) {
    UErrorCode error = U_ZERO_ERROR;
    UCollator* collator = ucol_open("", &error);
    if (U_FAILURE(error)) return nullptr;
    ucol_setStrength(collator, strength);
    return collator;
}

UCollator* sortingCollator(bool ignoreCase) {
    static UCollator* const withoutCase = openCollator(UCOL_SECONDARY);
    static UCollator* const withCase = openCollator(UCOL_TERTIARY);
    return ignoreCase ? withoutCase : withCase;
}

class TextString final : public Counted<IString, IStringNumbers> {
public:
    TextString() = default;
    explicit TextString(std::u16string_view text) : text_(text) {}

    // IString
    bool isEmpty() const override { return text_.empty(); }
    std::int32_t length() const override { return toIndex(text_.size()); }
    char16_t characterAt(std::int32_t index) const override {
        return index >= 0 && static_cast<std::size_t>(index) < text_.size()
                   ? text_[static_cast<std::size_t>(index)]
                   : u'\0';
    }
    const char16_t* getCharacters() const override { return text_.c_str(); }

    tresult lendCharacters(const char16_t*& holder) override {
        holder = text_.c_str();
        return kResultOk;
    }
    void returnCharacters(const char16_t*& holder) override { holder = nullptr; }

    IString* clone() const override { return new TextString(text_); }
    IString* subString(std::int32_t start, std::int32_t count) const override {
        if (start < 0 || static_cast<std::size_t>(start) > text_.size()) return nullptr;
        const std::size_t size = count < 0 ? npos : static_cast<std::size_t>(count);
        return new TextString(std::u16string_view(text_).substr(static_cast<std::size_t>(start), size));
    }

    bool appendCString(TextEncoding encoding, const char* text, std::int32_t length) override {
        std::u16string decoded;
        if (!textcodec::decode(encoding, text, length, decoded)) return false;
        text_ += decoded;
        return true;
    }
    void appendCharacters(const char16_t* characters, std::int32_t count) override {
        if (!characters || count == 0) return;
        const std::size_t size =
            count < 0 ? std::char_traits<char16_t>::length(characters) : static_cast<std::size_t>(count);
        insertCharacters(text_.size(), {characters, size});
    }
    void appendString(const IString* other) override { insertCharacters(text_.size(), viewOf(other)); }
    void insert(std::int32_t index, const IString* other) override {
        const std::size_t at = index < 0 ? 0 : std::min(static_cast<std::size_t>(index), text_.size());
        insertCharacters(at, viewOf(other));
    }
    void remove(std::int32_t index, std::int32_t count) override {
        if (index < 0 || static_cast<std::size_t>(index) >= text_.size() || count == 0) return;
        text_.erase(static_cast<std::size_t>(index), count < 0 ? npos : static_cast<std::size_t>(count));
    }
    void truncate(std::int32_t length) override {
        if (length >= 0 && static_cast<std::size_t>(length) < text_.size())
            text_.resize(static_cast<std::size_t>(length));
    }
    void trimWhitespace() override {
        const std::u16string_view kept = numbertext::trimmed(text_);
        if (kept.size() != text_.size()) text_ = std::u16string(kept);
    }
    void toLowercase() override { mapCase(false); }
    void toUppercase() override { mapCase(true); }

    std::int32_t replace(const IString* search, const IString* replacement, bool ignoreCase) override {
        const std::u16string needle(viewOf(search));
        const std::u16string substitute(viewOf(replacement));
        if (needle.empty()) return 0;
        std::u16string result;
        std::int32_t replaced = 0;
        std::size_t pos = 0, matchLength = 0;
        for (std::size_t found; (found = findIn(text_, needle, pos, ignoreCase, matchLength)) != npos;) {
            result.append(text_, pos, found - pos);
            result += substitute;
            pos = found + matchLength;
            ++replaced;
        }
        if (replaced == 0) return 0;
        result.append(text_, pos, npos);
        text_ = std::move(result);
        return replaced;
    }

    void normalize(std::int32_t form) override {
        UErrorCode error = U_ZERO_ERROR;
        const UNormalizer2* normalizer = form == 0   ? unorm2_getNFCInstance(&error)
                                         : form == 1 ? unorm2_getNFDInstance(&error)
                                                     : nullptr;
        if (!normalizer || U_FAILURE(error)) return;
        if (unorm2_isNormalized(normalizer, text_.c_str(), length(), &error) || U_FAILURE(error)) return;
        const std::int32_t size = unorm2_normalize(normalizer, text_.c_str(), length(), nullptr, 0, &error);
        if (error != U_BUFFER_OVERFLOW_ERROR) return;
        std::u16string result(static_cast<std::size_t>(size), u'\0');
        error = U_ZERO_ERROR;
        unorm2_normalize(normalizer, text_.c_str(), length(), result.data(), size, &error);
        if (U_SUCCESS(error)) text_ = std::move(result);
    }

    std::int32_t find(const IString* text, std::int32_t flags) const override {
        const std::u16string_view needle = viewOf(text);
        const bool last = (flags & kFindLast) != 0;
        const bool ignoreCase = (flags & kFindIgnoreCase) != 0;
        std::size_t found = npos;
        if (!ignoreCase) {
            found = last ? std::u16string_view(text_).rfind(needle) : std::u16string_view(text_).find(needle);
        } else if (needle.empty()) {
            found = last ? text_.size() : 0;
        } else if (last) {
            for (std::size_t pos = text_.size(); pos-- > 0;) {
                if (matchIgnoringCase(text_, pos, needle) != npos) {
                    found = pos;
                    break;
                }
            }
        } else {
            std::size_t matchLength = 0;
            found = findIn(text_, needle, 0, true, matchLength);
        }
        return found == npos ? -1 : toIndex(found);
    }
    bool equals(const IString* other) const override { return viewOf(other) == std::u16string_view(text_); }
    std::int32_t compare(const IString* other, std::int32_t flags) const override {
        const std::u16string_view mine = text_, theirs = viewOf(other);
        if ((flags & 16) != 0) {
            if (UCollator* collator = sortingCollator((flags & kIgnoreCase) != 0)) {
                return sign(ucol_strcoll(collator, mine.data(), toIndex(mine.size()), theirs.data(),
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
        return textcodec::encode(encoding, text_, buffer, bufferSize);
    }
    std::uint32_t hash() const override {
        std::uint32_t value = 2166136261u; // FNV-1a over the code units
        for (const char16_t unit : text_) {
            value = (value ^ (unit & 0xFF)) * 16777619u;
            value = (value ^ (unit >> 8)) * 16777619u;
        }
        return value;
    }

    // IStringNumbers
    tresult getIntValue(std::int64_t& out) const override {
        return numbertext::parseInteger(numbertext::trimmed(text_), out) ? kResultOk : kResultFailed;
    }
    tresult getFloatValue(double& out) const override {
        return numbertext::parseDouble(numbertext::trimmed(text_), out) ? kResultOk : kResultFailed;
    }
    void appendIntValue(std::int64_t value, std::int32_t minDigits) override {
        numbertext::appendInteger(text_, value, minDigits);
    }
    void appendHexValue(std::int64_t value, std::int32_t digits) override {
        numbertext::appendHex(text_, value, digits);
    }
    void appendFloatValue(std::int32_t decimals, double value) override {
        numbertext::appendDouble(text_, value, decimals);
    }
    void appendFormat(const IString* format, const VariantData* arguments, std::int32_t count) override {
        // Built aside: the format or an argument may be this text itself.
        const std::u16string_view pattern = viewOf(format);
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
        text_ += result;
    }

private:
    ~TextString() override = default;

    void insertCharacters(std::size_t at, std::u16string_view characters) {
        // Characters inside this text would move with the storage: copy them first.
        const std::less_equal<const char16_t*> notAfter;
        if (notAfter(text_.data(), characters.data()) &&
            notAfter(characters.data(), text_.data() + text_.size())) {
            const std::u16string copy(characters);
            text_.insert(at, copy);
        } else {
            text_.insert(at, characters);
        }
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
            out += viewOf(argument.string);
            break;
        case VariantData::kObject:
            out += u"[OBJECT]";
            break;
        default:
            break;
        }
    }

    void mapCase(bool upper) {
        // Full case mapping of the root locale: the result can be longer ("ß" becomes "SS").
        const auto map = upper ? u_strToUpper : u_strToLower;
        UErrorCode error = U_ZERO_ERROR;
        const std::int32_t size = map(nullptr, 0, text_.c_str(), length(), "", &error);
        if (U_FAILURE(error) && error != U_BUFFER_OVERFLOW_ERROR) return;
        std::u16string result(static_cast<std::size_t>(size), u'\0');
        error = U_ZERO_ERROR;
        map(result.data(), size, text_.c_str(), length(), "", &error);
        if (U_SUCCESS(error)) text_ = std::move(result);
    }

    std::u16string text_;
};

} // namespace

IString* ZorvCreateString() { return new TextString(); }

IString* ZorvGetEmptyString() {
    static IString* const empty = ZorvCreateString();
    return empty;
}

namespace {

// The constant tables live until exit on purpose: callers keep their pointers for the whole run. Each
// is reached from a static pointer, so leak checkers see them as still in use.
struct ConstantStrings {
    std::mutex lock;
    std::unordered_map<std::string, IString*> texts;
};

struct ConstantCStrings {
    std::mutex lock;
    std::unordered_set<std::string> texts; // nodes never move, so c_str() stays valid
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
    const std::lock_guard guard(table.lock);
    auto [entry, added] = table.texts.try_emplace(ascii, nullptr);
    if (added) {
        IString* text = ZorvCreateString();
        if (!text->appendCString(kEncodingUTF8, ascii, -1)) {
            text->release();
            text = ZorvGetEmptyString();
        }
        entry->second = text;
    }
    return entry->second;
}

const char* ZorvGetConstantCString(const char* text) {
    ConstantCStrings& table = constantCStrings();
    const std::lock_guard guard(table.lock);
    return table.texts.emplace(text ? text : "").first->c_str();
}

} // namespace tz

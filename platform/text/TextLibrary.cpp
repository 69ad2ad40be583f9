// The allocator, the shared constant texts and value parsing.

#include "platform/text/TextLibrary.h"

#include "platform/text/NumberText.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tz {

void* core_malloc(std::size_t size) { return std::malloc(size != 0 ? size : 1); }
void core_free(void* block) { std::free(block); }
// realloc to zero bytes would free the block; keep one byte so a null answer always means "no memory".
void* core_realloc(void* block, std::size_t size) { return std::realloc(block, size != 0 ? size : 1); }
int core_check_heap() { return 1; }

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

IString* ZorvGetEmptyString() {
    static IString* const empty = ZorvCreateString();
    return empty;
}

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

void ZorvParseVariantString(VariantData& out, const char16_t* text, std::int32_t length) {
    std::u16string_view view;
    if (text)
        view = length < 0 ? std::u16string_view(text)
                          : std::u16string_view(text, static_cast<std::size_t>(length));
    std::int64_t integer = 0;
    double real = 0;
    if (numbertext::parseInteger(view, integer)) {
        out.type = VariantData::kInt;
        out.intValue = integer;
    } else if (numbertext::parseDouble(view, real)) {
        out.type = VariantData::kFloat;
        out.floatValue = real;
    } else {
        IString* string = ZorvCreateString();
        string->appendCharacters(view.data(), static_cast<std::int32_t>(view.size()));
        out.type = VariantData::kString | VariantData::kOwned;
        out.string = string;
    }
}

} // namespace tz

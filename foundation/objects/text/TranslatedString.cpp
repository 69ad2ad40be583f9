#include "foundation/objects/text/TranslatedString.h"

#include <string_view>

namespace tz {

namespace {
// constinit: zero before any unit's translated strings are initialised.
constinit const char* currentTableID = nullptr;
} // namespace

const char* TranslatedString::getCurrentTableID() { return currentTableID; }
void TranslatedString::setCurrentTableID(const char* tableID) { currentTableID = tableID; }

TranslatedString::TranslatedString(const char* text) : tableID(currentTableID), text(text) {}

TranslatedString::TranslatedString(const char* tableID, const char* text) : tableID(tableID), text(text) {}

const String& TranslatedString::get(ITranslator* fallbackTable) {
    if (!cache.isEmpty()) return cache;
    const char* source = text ? text : "";
    if (ITranslator* translator = getTranslator()) {
        std::int32_t answer = translator->translate(cache, tableID, source);
        if (answer != ITranslator::kTranslated && fallbackTable)
            answer = fallbackTable->translate(cache, tableID, source);
        // An empty translation is asked for again next time; a miss shows the source text.
        if (answer == ITranslator::kTranslated || !cache.isEmpty()) return cache;
    }
    cache = String::fromUTF8(std::string_view(source));
    return cache;
}

} // namespace tz

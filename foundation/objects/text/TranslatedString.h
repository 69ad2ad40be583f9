// TranslatedString: a user-visible text written into the program, looked up in its string table in the
// user's language on first use and kept from then on.
#pragma once

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/String.h"

namespace tz {

/** Declared as a static variable. Its table is the one current when it is initialised (see
    BEGIN_TRANSLATIONS). Unlocked: the first get fills the kept text, so the program uses it on the main
    thread; this library sees no threads and does not check it. */
class TranslatedString {
public:
    /** text must be constant data that lives as long as the process. */
    explicit TranslatedString(const char* text);
    TranslatedString(const char* tableID, const char* text);
    TranslatedString(const TranslatedString&) = delete;
    TranslatedString& operator=(const TranslatedString&) = delete;

    /** The text in the user's language. The process-wide translator is asked while the kept answer is
        empty; a miss there is asked of fallbackTable (a second string table, or null). When no table has
        a translation and nothing was written, or when there is no translator at all, the source text is
        kept. */
    const String& get(ITranslator* fallbackTable = nullptr);
    operator const String&() { return get(); }

    const char* getTableID() const { return tableID; }
    const char* getText() const { return text; }

    /** The table that translated strings take when they are initialised; null: none. */
    static const char* getCurrentTableID();
    static void setCurrentTableID(const char* tableID);

private:
    const char* tableID;
    const char* text;
    String cache;
};

} // namespace tz

#define TRANSLATIONS_NAME2(a, b) a##b
#define TRANSLATIONS_NAME(a, b) TRANSLATIONS_NAME2(a, b)

// Every translated string defined between the two lines of a unit takes the table (names are numbered by
// __COUNTER__: a unity build joins sources whose blocks may share a line):
//   BEGIN_TRANSLATIONS("NetworkPresentation");
//   static TranslatedString deletePrompt("Do you want to delete this page?");
//   END_TRANSLATIONS;
#define BEGIN_TRANSLATIONS(tableID)                                                                          \
    [[maybe_unused]] static const bool TRANSLATIONS_NAME(translationsBegin_, __COUNTER__) =                  \
        (::tz::TranslatedString::setCurrentTableID(tableID), true)
#define END_TRANSLATIONS                                                                                     \
    [[maybe_unused]] static const bool TRANSLATIONS_NAME(translationsEnd_, __COUNTER__) =                    \
        (::tz::TranslatedString::setCurrentTableID(nullptr), true)

// A string table for the framework's tests: it answers listed texts, each from its own table only, so a
// text looked up in another table (or in none) shows untranslated.
#pragma once

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/String.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace tz::test {

class TableTranslator final : public ITranslator {
public:
    struct Entry {
        std::string table;
        std::string text;
        std::string answer;
    };

    explicit TableTranslator(std::vector<Entry> entries) : entries(std::move(entries)) {}

    std::int32_t translate(String& out, const char* table, const char* text) override {
        for (const Entry& entry : entries)
            if (table && text && entry.table == table && entry.text == text) {
                out = String::fromUTF8(entry.answer.c_str());
                return kTranslated;
            }
        return kNoTranslation;
    }

private:
    std::vector<Entry> entries;
};

/** Compares texts inside a forked check (a translated text keeps its first answer for the process, so such
    checks run in a process of their own): each difference goes to stderr, where the death test shows it. */
class TextChecks {
public:
    void expect(const std::string& got, const std::string& wanted) {
        if (got == wanted) return;
        std::cerr << "got \"" << got << "\", wanted \"" << wanted << "\"\n";
        same = false;
    }
    bool allSame() const { return same; }

private:
    bool same = true;
};

} // namespace tz::test

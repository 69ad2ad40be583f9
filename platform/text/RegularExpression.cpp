/*
 * Holds one compiled PCRE2 pattern and runs tests of texts against it. construct compiles the
 * pattern and sets up the match data and the limits that test then uses; both kinds of match go
 * through test and differ in their flags. A test overwrites lastResult and, once a pattern is
 * compiled, the shared match data, so an outcome must be read before the next test.
 */
#include "platform/text/RegularExpression.h"

#include "platform/base/Counted.h"

// Must come before pcre2.h: it maps the plain pcre2_ names to the 16-bit library, which the casts
// from char16_t rely on.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace tz {
namespace {

// Beside the step limit: how deep backtracking may nest, and how much memory (in KiB) one test may take.
constexpr std::uint32_t kDepthLimit = 10000;
constexpr std::uint32_t kHeapLimitKiB = 16 * 1024;
constexpr std::uint32_t kParenthesesNestLimit = 100;

class RegularExpression final : public Counted<IRegularExpression> {
public:
    RegularExpression() = default;

    bool construct(const IString* pattern, std::int32_t options) override {
        // Dropping the old pattern first means that a failure at any later step leaves the object
        // unconstructed.
        clear();
        const std::int32_t length = pattern ? pattern->length() : 0;
        if (length > kMaxPatternLength) return false;
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        if (!context) return false;
        pcre2_set_max_pattern_length(context, static_cast<PCRE2_SIZE>(kMaxPatternLength));
        pcre2_set_parens_nest_limit(context, kParenthesesNestLimit);
        // UTF reads a surrogate pair as one character, UCP gives \w and \d their Unicode meaning,
        // and MATCH_INVALID_UTF lets a text with lone surrogates be tested instead of refused. \C
        // is barred because it could split a pair.
        std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C;
        if (options & kIgnoreCase) flags |= PCRE2_CASELESS;
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        static const char16_t empty[1] = {0};
        const char16_t* characters = pattern ? pattern->getCharacters() : empty;
        code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(characters), static_cast<PCRE2_SIZE>(length), flags,
                             &error, &errorOffset, context);
        pcre2_compile_context_free(context);
        if (!code) return false;
        // Sized for this pattern's groups, so it cannot be kept when the pattern changes.
        matchData = pcre2_match_data_create_from_pattern(code, nullptr);
        matchContext = pcre2_match_context_create(nullptr);
        if (!matchData || !matchContext) {
            clear();
            return false;
        }
        pcre2_set_match_limit(matchContext, kMatchLimit);
        pcre2_set_depth_limit(matchContext, kDepthLimit);
        pcre2_set_heap_limit(matchContext, kHeapLimitKiB);
        return true;
    }

    bool isConstructed() const override { return code != nullptr; }
    bool isPartialMatch(const IString* text) override { return test(text, 0); }
    // The end anchor works inside the matcher, which can then backtrack: "a|ab" matches all of
    // "ab" through its second branch.
    bool isFullMatch(const IString* text) override { return test(text, PCRE2_ANCHORED | PCRE2_ENDANCHORED); }
    MatchResult getLastResult() const override { return lastResult; }

private:
    ~RegularExpression() override { clear(); }

    void clear() {
        if (matchContext) pcre2_match_context_free(matchContext);
        if (matchData) pcre2_match_data_free(matchData);
        if (code) pcre2_code_free(code);
        matchContext = nullptr;
        matchData = nullptr;
        code = nullptr;
    }

    bool test(const IString* text, std::uint32_t flags) {
        if (!code) {
            lastResult = kMatchAborted;
            return false;
        }
        static const char16_t empty[1] = {0};
        const char16_t* characters = text ? text->getCharacters() : empty;
        const PCRE2_SIZE length = text ? static_cast<PCRE2_SIZE>(text->length()) : 0;
        const int result = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(characters), length, 0, flags,
                                       matchData, matchContext);
        // A partial match passes no flags, so a hit anywhere is enough. A full match must also
        // span the text: a range of 0 to 2 in 5 units is kNoMatch.
        if (result >= 0)
            lastResult = (flags & PCRE2_ENDANCHORED) == 0 || coversAll(length) ? kMatch : kNoMatch;
        else if (result == PCRE2_ERROR_NOMATCH)
            lastResult = kNoMatch;
        else
            lastResult = kMatchAborted; // a limit was reached, or the test could not run
        return lastResult == kMatch;
    }

    /** Whether the match found spans the whole text. Text that is not well-formed UTF-16 is matched piece by
        piece between its broken units, so an anchored match may cover one piece only. */
    bool coversAll(PCRE2_SIZE length) const {
        const PCRE2_SIZE* range = pcre2_get_ovector_pointer(matchData);
        return range[0] == 0 && range[1] == length;
    }

    // Outside construct and clear these three are either all set or all null, so test need check
    // code alone.
    pcre2_code* code = nullptr;
    pcre2_match_data* matchData = nullptr;
    pcre2_match_context* matchContext = nullptr;
    MatchResult lastResult = kNoMatch;
};

} // namespace

IRegularExpression* ZorvCreateRegularExpression() { return new RegularExpression(); }

} // namespace tz

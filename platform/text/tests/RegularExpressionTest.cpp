/*
 * Drives a regular expression object through construct, a match call and getLastResult, in that
 * order, because the last result describes the most recent match. A bare false is ambiguous:
 * kNoMatch means the text did not fit, while kMatchAborted means that the pattern was unusable or
 * the search gave up. Several tests therefore check the code beside the false answer. Texts are
 * UTF-16 strings, so some cases place unpaired surrogates in the pattern or in the text.
 */
#include "platform/text/RegularExpression.h"

#include "platform/text/tests/TextTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using texttest::makeText;
using texttest::Ref;

// A pattern that fails to compile is reported with its text but does not stop the test, and the
// unusable object is still returned.
Ref<IRegularExpression> compile(const std::string& pattern, std::int32_t options = 0) {
    Ref<IRegularExpression> expression(ZorvCreateRegularExpression());
    EXPECT_TRUE(expression->construct(makeText(pattern).get(), options)) << pattern;
    return expression;
}

TEST(RegularExpression, MatchesPartsOrWholeTexts) {
    struct Case {
        const char* pattern;
        std::int32_t options;
        const char* text;
        bool partial;
        bool full;
    };
    const Case cases[] = {
        {".*\\.wav", 0, "kick.wav", true, true},
        {".*\\.wav", 0, "kick.wav.bak", true, false},
        {".*\\.wav", 0, "KICK.WAV", false, false},
        {".*\\.wav", IRegularExpression::kIgnoreCase, "KICK.WAV", true, true},
        {"\xC3\xA4rger", IRegularExpression::kIgnoreCase, "\xC3\x84RGER", true, true}, // "ärger", "ÄRGER"
        {"\xC3\xA4rger", 0, "\xC3\x84RGER", false, false},
        {"a.c", 0,
         "a\xF0\x9F\x98\x80"
         "c",
         true, true}, // one character, two UTF-16 units
        {"loop", 0, "drum loop 1", true, false},
        {"", 0, "", true, true},
        {"x", 0, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " on " << c.text);
        auto expression = compile(c.pattern, c.options);
        EXPECT_EQ(expression->isPartialMatch(makeText(c.text).get()), c.partial);
        // The full match runs last, so it decides the code read below: "kick.wav.bak" matches in
        // part, yet leaves kNoMatch.
        EXPECT_EQ(expression->isFullMatch(makeText(c.text).get()), c.full);
        EXPECT_EQ(expression->getLastResult(),
                  c.full ? IRegularExpression::kMatch : IRegularExpression::kNoMatch);
    }
}

TEST(RegularExpression, RefusesInvalidPatterns) {
    Ref<IString> unpaired(ZorvCreateString());
    // 0xD800 opens a surrogate pair, but 'b' cannot close it, so the pattern is not valid UTF-16.
    const char16_t lone[] = {u'a', 0xD800, u'b'};
    unpaired->appendCharacters(lone, 3);
    const Ref<IString> patterns[] = {makeText("("),
                                     makeText("[a"),
                                     makeText("a{2,1}"),
                                     makeText("\\C"),
                                     makeText(std::string(IRegularExpression::kMaxPatternLength + 1, 'a')),
                                     std::move(unpaired)};
    for (const auto& pattern : patterns) {
        Ref<IRegularExpression> expression(ZorvCreateRegularExpression());
        EXPECT_FALSE(expression->construct(pattern.get(), 0));
        EXPECT_FALSE(expression->isConstructed());
        EXPECT_FALSE(expression->isPartialMatch(makeText("a").get()));
        EXPECT_EQ(expression->getLastResult(), IRegularExpression::kMatchAborted);
    }
}

TEST(RegularExpression, FailedConstructionForgetsTheEarlierPattern) {
    // The same object is constructed twice; if the old "a" survived the failed second attempt, the
    // match on "a" would succeed.
    auto expression = compile("a");
    EXPECT_FALSE(expression->construct(makeText("(").get(), 0));
    EXPECT_FALSE(expression->isPartialMatch(makeText("a").get()));
}

/** Patterns that backtrack without end give up at the step limit instead of hanging. */
TEST(RegularExpression, CatastrophicBacktrackingIsCutOff) {
    // Forty letters can be split into groups in 2^39 ways, and the "!" behind them makes "$" fail
    // for each split.
    const std::string as(40, 'a');
    struct Case {
        const char* pattern;
        std::string text;
    };
    const Case cases[] = {
        {"(a+)+$", as + "!"},
        {"(a|aa)+$", as + "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto expression = compile(c.pattern);
        EXPECT_FALSE(expression->isPartialMatch(makeText(c.text).get()));
        EXPECT_EQ(expression->getLastResult(), IRegularExpression::kMatchAborted);
    }
}

TEST(RegularExpression, InvalidTextIsNoMatchAndNoCrash) {
    auto expression = compile("b.*");
    Ref<IString> text(ZorvCreateString());
    // 0xDC00 is a trail unit without a lead. The search still finds "bc" behind it, while a full
    // match fails because the text starts with 'a'.
    const char16_t units[] = {u'a', 0xDC00, u'b', u'c'};
    text->appendCharacters(units, 4);
    EXPECT_TRUE(expression->isPartialMatch(text.get()));
    EXPECT_FALSE(expression->isFullMatch(text.get()));
    EXPECT_FALSE(expression->isPartialMatch(nullptr));
    EXPECT_EQ(expression->getLastResult(), IRegularExpression::kNoMatch);
}

} // namespace
} // namespace tz

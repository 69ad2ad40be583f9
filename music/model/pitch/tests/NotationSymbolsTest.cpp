/*
 * Checks how four-character notation codes are packed into 32-bit numbers, unpacked again and
 * grouped by category. Text becomes a code through notationSymbolCode or symbolCodeFromText,
 * isNotationSymbol then tests it against the table, and the category found for it is itself such a
 * code, so symbolCodeText can print both.
 */
#include "music/model/pitch/NotationSymbols.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tz {
namespace {

TEST(NotationSymbolTest, CodesAndCategories) {
    // The first character lands in the top byte: 's' is 0x73, 't' 0x74, 'a' 0x61 and 'c' 0x63.
    EXPECT_EQ(notationSymbolCode("stac"), 0x73746163u);
    const struct {
        const char* code;
        const char* category; // "" for none, null for a code outside the table
    } cases[] = {
        {"stac", "NLen"}, {"slur", "NLen"},  {"marc", "NAcc"},  {"mrso", "Comp"},  {"sffp", "NDyn"},
        {"por7", "Orna"}, {"ontn", "Orna"},  {"trlF", "Orna"},  {"dyMF", "DynC"},  {"hpdi", "DynT"},
        {"oc2d", "Octa"}, {"gtsp", "PlTh"},  {"nhDi", "Head"},  {"vc08", "Voic"},  {"tab7", "TabS"},
        {"trHT", ""},     {"ccir", ""},      {"fngt", ""},      {"gts7", ""},      {"CutE", ""},
        {"Segn", ""},     {"gls0", nullptr}, {"xxxx", nullptr}, {"STAC", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::uint32_t code = notationSymbolCode(c.code);
        // Membership answers with the code itself or 0, so a symbol with an empty category still
        // counts as a member.
        EXPECT_EQ(isNotationSymbol(code), c.category ? code : 0u);
        if (c.category) {
            EXPECT_EQ(symbolCodeText(getNotationSymbolCategory(code)), std::string(c.category));
        }
    }
    // Outside the table only the glissando variants have a category.
    EXPECT_EQ(getNotationSymbolCategory(notationSymbolCode("gls0")), notationSymbolCode("Orna"));
    EXPECT_EQ(getNotationSymbolCategory(notationSymbolCode("gls7")), notationSymbolCode("Orna"));
    EXPECT_EQ(getNotationSymbolCategory(notationSymbolCode("gls8")), 0u);
    EXPECT_EQ(getNotationSymbolCategory(notationSymbolCode("xxxx")), 0u);
    EXPECT_EQ(getNotationSymbolCategory(0), 0u);
}

TEST(NotationSymbolTest, CodeText) {
    EXPECT_EQ(symbolCodeFromText(u"stac"), notationSymbolCode("stac"));
    EXPECT_EQ(symbolCodeFromText(u"stacc"), notationSymbolCode("stac"));
    // Three characters fill the low three bytes without padding, so a short text never matches a
    // four-character code.
    EXPECT_EQ(symbolCodeFromText(u"sta"), 0x737461u);
    EXPECT_EQ(isNotationSymbol(symbolCodeFromText(u"sta")), 0u);
    EXPECT_EQ(symbolCodeFromText(u""), 0u);
    // Each character keeps its low 8 bits: U+0173 reads as "s".
    EXPECT_EQ(symbolCodeFromText(u"\u0173tac"), notationSymbolCode("stac"));
    EXPECT_EQ(symbolCodeText(notationSymbolCode("nhTr")), "nhTr");
    // Zero bytes are left out at both ends, which leaves 0x73 and 0x74.
    EXPECT_EQ(symbolCodeText(0x00737400u), "st");
    EXPECT_EQ(symbolCodeText(0), "");
}

} // namespace
} // namespace tz

// The font value and the process-wide default font.
#include "framework/application/drawing/DefaultFont.h"

#include "platform/gui/graphics/GraphicsHelper.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace tz {
namespace {

/** Puts a font as the graphics helper's default for the scope, and the previous one back after. */
class HelperDefaultFont {
public:
    // The member initialiser runs before the body, so saved already holds the previous default
    // when setDefaultFont replaces it.
    explicit HelperDefaultFont(const Font& font) : saved(ZorvGetGraphicsHelper().getDefaultFont()) {
        ZorvGetGraphicsHelper().setDefaultFont(font);
    }
    ~HelperDefaultFont() { ZorvGetGraphicsHelper().setDefaultFont(saved); }
    // A copy would put the saved font back a second time, at the end of its own scope.
    HelperDefaultFont(const HelperDefaultFont&) = delete;
    HelperDefaultFont& operator=(const HelperDefaultFont&) = delete;

private:
    Font saved;
};

// Each field set here differs from a new Font's value, so one lost in copying does not pass for a
// default.
Font sampleFont() {
    Font font("Serif Sample", 17.5f, Font::kBold | Font::kItalic);
    font.styleName = "Condensed";
    font.word1 = 7;
    font.word2 = -3;
    font.lineSpacing = 1.25f;
    return font;
}

TEST(FontValue, NewFontHasEmptyNamesAndSingleLineSpacing) {
    const Font font;
    EXPECT_TRUE(font.face.empty());
    EXPECT_TRUE(font.styleName.empty());
    EXPECT_EQ(font.size, 0.0f);
    EXPECT_EQ(font.style, 0);
    EXPECT_EQ(font.word1, 0);
    EXPECT_EQ(font.word2, 0);
    EXPECT_EQ(font.lineSpacing, 1.0f);
}

TEST(FontValue, AssignmentCopiesEveryFieldAndStaysIndependent) {
    const Font source = sampleFont();
    Font copy;
    copy = source;
    EXPECT_EQ(copy, source);
    // Only the copy changes from here on; source would show the new names if the two shared their
    // text.
    copy.face = "Other";
    copy.styleName = "Wide";
    copy.lineSpacing = 2.0f;
    EXPECT_EQ(source.face, "Serif Sample");
    EXPECT_EQ(source.styleName, "Condensed");
    EXPECT_EQ(source.lineSpacing, 1.25f);
}

TEST(FontValue, AssigningAFontToItselfKeepsBothNames) {
    Font font = sampleFont();
    // Through the reference the object is assigned to itself; an assignment that cleared the
    // target's names before reading the source would lose them here.
    Font& same = font;
    font = same;
    EXPECT_EQ(font, sampleFont());
}

TEST(DefaultFont, StartsAsTheGraphicsHelpersDefault) {
    // Holds as long as the helper's default is the font copied on the first call, which is why
    // HelperDefaultFont must put the previous one back.
    EXPECT_EQ(getDefaultFont(), ZorvGetGraphicsHelper().getDefaultFont());
    EXPECT_FALSE(getDefaultFont().face.empty());
}

TEST(DefaultFont, IsOneObjectNeverRefreshedFromTheHelper) {
    // This call has to come before the swap below: were it the first in the process and made
    // later, the static would be copied from sampleFont.
    const Font& first = getDefaultFont();
    // A copy by value, since first is a reference and would follow a change of the object it is
    // compared with.
    const Font before = first;
    {
        HelperDefaultFont changed(sampleFont());
        ASSERT_EQ(ZorvGetGraphicsHelper().getDefaultFont(), sampleFont());
        const Font& again = getDefaultFont();
        EXPECT_EQ(&again, &first);
        EXPECT_EQ(again, before);
    }
    EXPECT_EQ(getDefaultFont(), before);
}

TEST(DefaultFont, ThreadsCallingAtOnceShareOneObject) {
    // Each thread writes only its own slot, so the array needs no lock.
    std::array<const Font*, 4> seen{};
    std::array<std::thread, 4> threads;
    for (std::size_t i = 0; i < threads.size(); ++i)
        threads[i] = std::thread([&seen, i] { seen[i] = &getDefaultFont(); });
    // Joining puts the threads' writes before the reads below; destroying a thread that is still
    // joinable would end the program.
    for (std::thread& thread : threads)
        thread.join();
    for (const Font* font : seen)
        EXPECT_EQ(font, &getDefaultFont());
}

} // namespace
} // namespace tz

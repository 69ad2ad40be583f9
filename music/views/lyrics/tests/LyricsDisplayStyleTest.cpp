/*
 * Checks how a display style is filled from a visual style: values the style has replace the
 * fields, a missing colour keeps the held one, and reading from null leaves the past colour alone.
 */
#include "music/views/lyrics/LyricsDisplayStyle.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

TEST(LyricsDisplayStyle, ReadsItsKeysKeepingWhatTheStyleLacks) {
    LyricsDisplayStyle defaults;
    EXPECT_EQ(defaults.current, Color(0, 0, 255, 255).toArgb());
    EXPECT_EQ(defaults.rulerFill >> 24, 20u);

    auto style = adoptRef(ZorvCreateVisualStyle("LyricsDisplayLeft"));
    ASSERT_TRUE(style);
    style->setColor("textcolor.past", Color(1, 2, 3, 255));
    // Paddings are whole numbers cut toward zero: 12.9 gives 12 and -3.7 gives -3, where rounding
    // down would give -4.
    style->setMetric("padding.left", 12.9f);
    style->setMetric("padding.top", -3.7f);
    style->setMetric("fontstyle.current", 1);
    style->setFont("textfont", Font("Serif", 99, Font::kItalic));
    LyricsDisplayStyle read;
    // Held before reading: 30 has to survive the font's 99, while 3 has to give way to 1.
    read.textFont.size = 30;
    read.currentFontScale = 3;
    read.read(style.get());
    EXPECT_EQ(read.past, Color(1, 2, 3, 255).toArgb());
    EXPECT_EQ(read.future, defaults.future);
    EXPECT_EQ(read.paddingLeft, 12);
    EXPECT_EQ(read.paddingTop, -3);
    EXPECT_EQ(read.currentFontStyle, 1);
    EXPECT_EQ(read.textFont.face, "Serif");
    EXPECT_EQ(read.textFont.style, Font::kItalic);
    EXPECT_FLOAT_EQ(read.textFont.size, 30);   // the size is the setup's
    EXPECT_FLOAT_EQ(read.currentFontScale, 1); // defaults to 1, not to what was held
    EXPECT_FLOAT_EQ(read.lineSpacing, 1.5f);

    LyricsDisplayStyle untouched;
    untouched.read(nullptr);
    EXPECT_EQ(untouched.past, defaults.past);
}

} // namespace
} // namespace tz

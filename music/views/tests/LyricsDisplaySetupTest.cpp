/*
 * Pins down the parameters, grid list, colour pickers and font size of LyricsDisplaySetup. Each
 * test builds its own setup and reaches the parameters by name, index or interface query. A text
 * colour is visible in two places, the colour parameter and getTextColor; applying a style fills
 * both, and resetColors restores the parameter after the user has changed it. The pickers are
 * child components that share those parameters.
 */
#include "music/views/LyricsDisplaySetup.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

// Reads a colour through the parameter's colour interface. queryInterface returns an owned
// reference, which adoptRef takes over and releases on leaving; a parameter without that interface
// yields 0.
std::uint32_t colorOf(const Component& owner, const char* name) {
    std::uint32_t word = 0;
    if (auto color = adoptRef(tz::queryInterface<IColorParameter>(owner.findParameter(name))))
        color->getColor(word);
    return word;
}

TEST(LyricsDisplaySetup, ParametersInCreationOrder) {
    // The rows stand in creation order, which parameterAt follows, and not in tag order: showRuler
    // with tag 106 comes second. A new parameter needs its row at the matching position. For the
    // list the value is an index, not a note length.
    const struct {
        const char* name;
        std::int32_t tag;
        std::int32_t type;
        bool storable;
        double value;
    } expected[] = {
        {"editMode", 102, IParameter::kBaseType, false, 0},
        {"showRuler", 106, IParameter::kBaseType, true, 1},
        {"showInputField", 107, IParameter::kBaseType, true, 0},
        {"inputMethodContent", 108, IParameter::kStringType, false, 0},
        {"displayCentered", 100, IParameter::kBaseType, true, 0},
        {"quartersAhead", 105, IParameter::kFloatType, true, 1},
        {"displayFontSize", 101, IParameter::kFloatType, true, 15},
        {"gridlist", 104, IParameter::kListType, true, 3}, // "1/4" is the fourth entry
        {"enlargeCurrentText", 103, IParameter::kBaseType, true, 0},
        {"textcolor.past", 109, IParameter::kColorType, false, 0},
        {"textcolor.current", 110, IParameter::kColorType, false, 0},
        {"textcolor.future", 111, IParameter::kColorType, false, 0},
        {"resetColors", 112, IParameter::kBaseType, false, 0},
    };
    auto setup = makeRef<LyricsDisplaySetup>();
    EXPECT_EQ(setup->getName(), String("LyricsDisplaySetup"));
    // Has to stop the test on a mismatch, since the loop below indexes both sequences by i.
    ASSERT_EQ(setup->parameterCount(), static_cast<std::int32_t>(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        IParameter* p = setup->parameterAt(static_cast<std::int32_t>(i));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p->getName().str()), e.name);
        EXPECT_EQ(p->getTag(), e.tag);
        EXPECT_EQ(p->getType(), e.type);
        EXPECT_EQ(p->hasFlag(IParameter::kStorable), e.storable);
        // The value column is a number, so text and colour rows are left out; their 0 is a filler.
        if (e.type != IParameter::kStringType && e.type != IParameter::kColorType) {
            EXPECT_DOUBLE_EQ(p->getValue().asDouble(), e.value);
        }
    }
    IParameter* ahead = setup->findParameter("quartersAhead");
    EXPECT_EQ(ahead->getPrecision(), 8);
    EXPECT_DOUBLE_EQ(ahead->getMax().asDouble(), 4);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getDefault().asDouble(), 15);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getMin().asDouble(), 10);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getMax().asDouble(), 60);
}

TEST(LyricsDisplaySetup, GridEntries) {
    auto setup = makeRef<LyricsDisplaySetup>();
    auto grid = adoptRef(tz::queryInterface<IListParameter>(setup->findParameter("gridlist")));
    ASSERT_TRUE(grid);
    // Lengths in quarters, so 1/2 is 2 and 1/32 is 0.125. The first two entries use -1 and 0 as
    // markers rather than lengths.
    const double values[] = {-1, 0, 2, 1, 0.5, 0.25, 0.125};
    const char* titles[] = {"Note Events", "Bars", "1/2", "1/4", "1/8", "1/16", "1/32"};
    IParameter* p = setup->findParameter("gridlist");
    EXPECT_EQ(p->getMax().asInt(), 6);
    for (std::int32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(titles[i]);
        EXPECT_DOUBLE_EQ(grid->getValueAt(i).asDouble(), values[i]);
        String text;
        // toString takes the index, as the parameter's own value does, and not the length.
        p->toString(text, Variant(i));
        EXPECT_EQ(text, String(titles[i]));
    }
    // The default index 3 leads to the length 1 of the 1/4 entry.
    EXPECT_DOUBLE_EQ(grid->getSelectedValue().asDouble(), 1.0);
}

TEST(LyricsDisplaySetup, ColourPickersShareTheColourParameters) {
    auto setup = makeRef<LyricsDisplaySetup>();
    const struct {
        const char* picker;
        const char* color;
    } pickers[] = {{"ColorPickerPast", "textcolor.past"},
                   {"ColorPickerCurrent", "textcolor.current"},
                   {"ColorPickerFuture", "textcolor.future"}};
    ASSERT_EQ(setup->countChildren(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(pickers[i].picker);
        Component* picker = Component::cast(setup->getChild(i));
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->getName(), String(pickers[i].picker));
        ASSERT_EQ(picker->parameterCount(), 1);
        // Pointers are compared: the picker holds the very same parameter, so a colour picked
        // there reaches the setup without copying.
        EXPECT_EQ(picker->parameterAt(0), setup->findParameter(pickers[i].color));
        EXPECT_EQ(colorOf(*setup, pickers[i].color), LyricsDisplaySetup::kOpaqueBlack);
    }
    // A name and tag that belong to no parameter give null and leave no half-made child behind.
    EXPECT_EQ(setup->addColorPicker("none", 999, "Nothing"), nullptr);
    EXPECT_EQ(setup->countChildren(), 3);
}

TEST(LyricsDisplaySetup, TextColoursFromTheStyleAndBackOnReset) {
    auto setup = makeRef<LyricsDisplaySetup>();
    setup->applyTextColors(nullptr); // no style: nothing changes
    EXPECT_EQ(setup->getTextColor(LyricsDisplaySetup::kPast), LyricsDisplaySetup::kOpaqueBlack);

    auto style = adoptRef(ZorvCreateVisualStyle(LyricsDisplaySetup::kStyleName));
    ASSERT_TRUE(style);
    const Color past{10, 20, 30, 255};
    const Color future{200, 100, 50, 128};
    // The current text gets no colour in this style, and the black it started with stays.
    style->setColor("textcolor.past", past);
    style->setColor("textcolor.future", future);
    setup->applyTextColors(style.get());
    EXPECT_EQ(setup->getTextColor(LyricsDisplaySetup::kPast), past.toArgb());
    EXPECT_EQ(setup->getTextColor(LyricsDisplaySetup::kCurrent),
              LyricsDisplaySetup::kOpaqueBlack); // key missing
    EXPECT_EQ(setup->getTextColor(LyricsDisplaySetup::kFuture), future.toArgb());
    EXPECT_EQ(colorOf(*setup, "textcolor.past"), past.toArgb());

    // The user picks another colour; "resetColors" brings the style's back.
    auto pastParam = adoptRef(tz::queryInterface<IColorParameter>(setup->findParameter("textcolor.past")));
    pastParam->setColor(0xFF00FF00, false);
    // The style is not passed again, so the setup must still know the colours from
    // applyTextColors.
    setup->findParameter("resetColors")->setValue(Variant(1), true);
    EXPECT_EQ(colorOf(*setup, "textcolor.past"), past.toArgb());
}

TEST(LyricsDisplaySetup, FontSizeIsSetWithUpdateAndHeldToItsRange) {
    auto setup = makeRef<LyricsDisplaySetup>();
    setup->setDisplayFontSize(48);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getValue().asDouble(), 48);
    // 200 lies above the maximum and is cut to 60 rather than refused, which would have left 48.
    setup->setDisplayFontSize(200);
    EXPECT_DOUBLE_EQ(setup->findParameter("displayFontSize")->getValue().asDouble(), 60);
}

} // namespace
} // namespace tz

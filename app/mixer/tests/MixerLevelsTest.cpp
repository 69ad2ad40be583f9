// What the host's meter records and the application theme give the mixer page, end to end: levels from an
// 'MR' record reach the strips the page lists and light their drawn meters, and the channel palette is filled
// from the theme's "ChannelPalette".
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/testing/MixerTesting.h"
#include "app/shell/host/HostPackets.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "zadavu/protocol/MeterPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

/** The 'MR' value of a level: dB = u * 154 / 65535 - 144. */
std::uint16_t entryOf(double decibels) {
    return static_cast<std::uint16_t>((decibels + 144.0) * 65535.0 / 154.0);
}

class MixerLevels : public ::testing::Test {
protected:
    static constexpr std::int32_t kStrips = 6; // the small model's normal channels
    static constexpr std::int32_t kStripWidth = 96;
    static constexpr std::int32_t kListTop = 48;
    static constexpr std::int32_t kListLeft = 96; // right of the main channel's strip

    void SetUp() override {
        test::startMixerGui(gui, backend);
        tree = std::make_unique<test::HostMixerTree>();
        ChannelPalette::reset();
    }
    void TearDown() override {
        ChannelPalette::reset();
        RootComponent::instance().setTheme(nullptr);
        tree.reset();
        for (ObjectRef<ITheme>& loaded : themes)
            ZorvGetThemeManager().unloadTheme(loaded.get());
        themes.clear();
        test::stopMixerGui();
    }

    ITheme* load(const char* location) {
        ObjectRef<ITheme> theme = adoptRef(ZorvGetThemeManager().loadTheme(location, "default", nullptr));
        if (theme) themes.push_back(theme);
        return theme.get();
    }

    /** The record as the host sends it: its bytes, read back by the one reader, applied to the mixer's
        groups as the host client does. */
    void hostSends(const MeterPacket& record) {
        const std::vector<std::uint8_t> bytes = record.write();
        MeterPacket read;
        ASSERT_TRUE(MeterPacket::read(bytes.data(), bytes.size(), read));
        MeterTargets targets;
        const char* groups[] = {"mixer/input", "mixer/channel", "mixer/sub", "mixer/main", "mixer/listen"};
        for (std::size_t i = 0; i < targets.groups.size(); ++i)
            targets.groups[i] = tree->at<DAWChannelGroup>(groups[i]);
        applyMeterRecord(read, targets);
    }

    ObjectRef<IBitmap> shoot(WindowId id, const char* name) {
        return test::shootWindow(gui, *backend, id, name);
    }

    /** The strips whose meter (x 62..86, y 112..432 in the strip) changed between two pictures, numbered
        from 1. */
    static std::vector<std::int32_t> litStrips(IBitmap* before, IBitmap* after) {
        BitmapPixels a;
        BitmapPixels b;
        std::vector<std::int32_t> lit;
        if (!before || !after || !ZorvGetBitmapPixels(before, a) || !ZorvGetBitmapPixels(after, b))
            return lit;
        for (std::int32_t strip = 0; strip < kStrips; ++strip) {
            bool changed = false;
            for (std::int32_t y = kListTop + 380; !changed && y < kListTop + 430 && y < a.height; y += 5) {
                const auto* rowA = reinterpret_cast<const std::uint32_t*>(a.data + y * a.stride);
                const auto* rowB = reinterpret_cast<const std::uint32_t*>(b.data + y * b.stride);
                const std::int32_t left = kListLeft + strip * kStripWidth;
                for (std::int32_t x = left + 62; !changed && x < left + 86; x += 2)
                    changed = (rowA[x] & 0xFFFFFF) != (rowB[x] & 0xFFFFFF);
            }
            if (changed) lit.push_back(strip + 1);
        }
        return lit;
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    std::vector<ObjectRef<ITheme>> themes;
    std::unique_ptr<test::HostMixerTree> tree;
};

TEST_F(MixerLevels, HostLevelsLightTheMetersOfTheStripsThePageLists) {
    ITheme* theme = load("resource:///themes/default/mixer.xml");
    ASSERT_TRUE(theme);
    RootComponent::instance().setTheme(theme);
    tree->hostSets("mixer/channel", 0, Variant(kStrips));
    ObjectRef<IView> window =
        adoptRef(gui.createWindow(Rect(0, 0, kListLeft + kStrips * kStripWidth, 600), 1));
    ASSERT_TRUE(window);
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Mixer", tree->mixer->asUnknown()));
    ASSERT_TRUE(page);
    ASSERT_TRUE(window->addChild(page.get()));
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    ObjectRef<IBitmap> silent = shoot(id, "mixer-page-silent.png");

    // Channel 7 lies past the six in use; then channel 1 at -6 dB and channel 3 at -3 dB.
    MeterPacket record;
    record.code = PacketCode::kMeterR;
    const MeterEntry entries[] = {
        {6, 0x01}, {entryOf(0), 0 << 2}, {0, 0x01}, {entryOf(-6), 0 << 2}, {2, 0x01}, {entryOf(-3), 0 << 2},
    };
    for (std::size_t i = 0; i < std::size(entries); ++i)
        ASSERT_TRUE(record.setEntry(i, entries[i]));
    ASSERT_TRUE(record.addDescriptor({1, 0, static_cast<std::uint16_t>(std::size(entries))}));
    hostSends(record);

    const auto level = [&](const char* path) {
        IParameter* meter =
            tree->channel(path)->getMeterModel().peekMeterObject(MeterDisplayModel::kLevelRow, 0);
        return meter ? meter->getValue().asDouble() : 0.0;
    };
    EXPECT_NEAR(level("mixer/channel/ch1"), -6.0, 0.01);
    EXPECT_NEAR(level("mixer/channel/ch3"), -3.0, 0.01);
    EXPECT_DOUBLE_EQ(level("mixer/channel/ch2"), -144.0);

    tree->root->onIdle(); // the strips hand their changed levels to the meters that show them
    ObjectRef<IBitmap> lit = shoot(id, "mixer-page-lit.png");
    EXPECT_EQ(litStrips(silent.get(), lit.get()), (std::vector<std::int32_t>{1, 3}));
    window->removeChild(page.get());
}

TEST_F(MixerLevels, ChannelPaletteComesFromTheApplicationTheme) {
    ITheme* theme = load("resource:///themes/default");
    ASSERT_TRUE(theme);
    ASSERT_TRUE(theme->getStyle("ChannelPalette")) << "the application theme includes the mixer's part";
    RootComponent::instance().setTheme(theme);
    // A host connection made with that theme: its channels take the palette when they bind.
    tree.reset();
    ChannelPalette::reset();
    tree = std::make_unique<test::HostMixerTree>();
    auto palette = adoptRef(tz::queryInterface<IColorPalette>(ChannelPalette::get()));
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->countColors(), 16);
    // Palette words hold red in the low byte: "#D94A4A" is 0xFF4A4AD9.
    const std::uint32_t expected[] = {0xFF4A4AD9, 0xFF397BE0, 0xFFD18F3F, 0xFF70625A};
    const std::int32_t at[] = {0, 1, 7, 15};
    for (std::size_t i = 0; i < std::size(at); ++i) {
        std::uint32_t color = 0;
        ASSERT_TRUE(palette->getColorAt(color, at[i]));
        EXPECT_EQ(color, expected[i]) << "colour " << at[i];
    }
    // The host's channel colours and the strips share that palette.
    auto colors =
        adoptRef(tz::queryInterface<IPaletteHolder>(tree->param("mixer/channel/ch1", DAWChannel::kColorTag)));
    ASSERT_TRUE(colors);
    EXPECT_TRUE(isSameObject(colors->getPalette(), palette.get()));
}

} // namespace
} // namespace tz

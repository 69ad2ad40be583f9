// The mixer page as the application theme builds it on a tree from the host model: its lists take the
// channel groups' item models from the mixer and show a strip per channel in use, the chosen kind of
// channels is the list shown, and a strip's value box shows only while its fader is dragged.
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/testing/MixerTesting.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/itemviews/ItemViewList.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/ScrollBar.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

class MixerPage : public test::MixerThemeFixture {
protected:
    /** The length the channel lists show at the page's own size (right of the main channel's strip). */
    static constexpr std::int32_t kListLength = 928;

    static IView* findView(IView* view, const std::string& name) { return test::findNamedView(view, name); }
    /** A channel list, which lies in the scroll view that shows it. */
    static IView* list(IView* page, const std::string& name) { return findView(page, name); }
    static IView* directChild(IView* view, const std::string& name) {
        for (std::int32_t n = 0; view && n < view->countChildren(); ++n)
            if (View::getName(view->getChild(n)).toUTF8() == name) return view->getChild(n);
        return nullptr;
    }
    /** The channel whose "volume" each strip of a list binds, as its path, in order. */
    std::vector<std::string> stripChannels(IView* list) const {
        std::vector<std::string> channels;
        for (std::int32_t n = 0; list && n < list->countChildren(); ++n) {
            IView* fader = findView(list->getChild(n), "volume");
            IParameterControl* control = fader ? getParameterControl(fader) : nullptr;
            IParameter* bound = control ? control->getParameter() : nullptr;
            // The owner is looked for among the channels by identity first: asking each for its "volume"
            // would build every channel before it, which no strip shows.
            const auto* owner = bound ? dynamic_cast<const Component*>(bound->getController()) : nullptr;
            std::string path = "?";
            for (const char* group : {"input", "channel", "sub"})
                for (std::int32_t i = 1; i <= 64 && path == "?"; ++i) {
                    const std::string candidate = std::string("mixer/") + group + "/ch" + std::to_string(i);
                    DAWChannel* channel = tree->channel(candidate.c_str());
                    if (channel && channel == owner && channel->findParameter("volume") == bound)
                        path = candidate;
                }
            channels.push_back(path);
        }
        return channels;
    }
    static std::vector<std::string> numbered(const char* group, std::int32_t count) {
        std::vector<std::string> paths;
        for (std::int32_t i = 1; i <= count; ++i)
            paths.push_back(std::string("mixer/") + group + "/ch" + std::to_string(i));
        return paths;
    }
    void chooseChannelType(std::int32_t type) {
        IParameter* types = tree->mixer->getOptions()->findParameter("channelTypes");
        ASSERT_NE(types, nullptr);
        types->setValue(Variant(type), true);
    }
};

TEST_F(MixerPage, ListsShowAStripPerChannelInUseOfTheChosenKind) {
    ASSERT_TRUE(theme);
    tree.reset();
    tree = std::make_unique<test::HostMixerTree>(false); // the whole model: 384 normal channels
    tree->hostSets("mixer/channel", 0, Variant(16));
    tree->hostSets("mixer/input", 0, Variant(3));
    tree->hostSets("mixer/sub", 0, Variant(2));
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Mixer", tree->mixer->asUnknown()));
    ASSERT_TRUE(page);
    IView* channels = list(page.get(), "channel");
    IView* inputs = list(page.get(), "input");
    IView* subs = list(page.get(), "sub");
    ASSERT_TRUE(channels && inputs && subs);

    EXPECT_EQ(stripChannels(channels), numbered("channel", 16));
    EXPECT_EQ(stripChannels(inputs), numbered("input", 3));
    EXPECT_EQ(stripChannels(subs), numbered("sub", 2));
    // Side by side, each strip as wide as its form; the list is as long as its strips.
    ASSERT_EQ(channels->countChildren(), 16);
    EXPECT_EQ(channels->getChild(15)->getSize(), Rect::fromSize(15 * 96, 0, 96, 480));
    EXPECT_EQ(channels->getSize().width(), 16 * 96);

    struct Shown {
        std::int32_t type;
        bool channel, input, sub;
    };
    for (const Shown& expected : {Shown{0, true, false, false}, Shown{1, false, true, false},
                                  Shown{2, false, false, true}, Shown{0, true, false, false}}) {
        chooseChannelType(expected.type);
        EXPECT_EQ(channels->getParent()->isVisible(), expected.channel) << "channel type " << expected.type;
        EXPECT_EQ(inputs->getParent()->isVisible(), expected.input) << "channel type " << expected.type;
        EXPECT_EQ(subs->getParent()->isVisible(), expected.sub) << "channel type " << expected.type;
    }

    // The host's count changes what the list shows.
    tree->hostSets("mixer/channel", 0, Variant(5));
    EXPECT_EQ(stripChannels(channels), numbered("channel", 5));
    tree->hostSets("mixer/channel", 0, Variant(-1));
    EXPECT_EQ(channels->countChildren(), 0);
}

// The main channel has a strip of its own, whichever kind of channels the lists show.
TEST_F(MixerPage, TheMainChannelsStripShowsBesideEveryKindOfChannels) {
    ASSERT_TRUE(theme);
    tree->hostSets("mixer/main", 0, Variant(1));
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Mixer", tree->mixer->asUnknown()));
    ASSERT_TRUE(page);
    IView* main = directChild(page.get(), "main");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->countChildren(), 1);
    IView* fader = findView(main->getChild(0), "volume");
    IParameterControl* control = fader ? getParameterControl(fader) : nullptr;
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getParameter(), tree->channel("mixer/main/ch1")->findParameter("volume"));
    for (std::int32_t type : {0, 1, 2}) {
        chooseChannelType(type);
        EXPECT_TRUE(main->isVisible()) << "channel type " << type;
    }
}

TEST_F(MixerPage, StripsAreTheChannelsFormWithItsOwnViews) {
    ASSERT_TRUE(theme);
    tree->hostSets("mixer/channel", 0, Variant(2));
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Mixer", tree->mixer->asUnknown()));
    ASSERT_TRUE(page);
    IView* channels = list(page.get(), "channel");
    ASSERT_TRUE(channels);
    ASSERT_EQ(channels->countChildren(), 2);
    IView* strip = channels->getChild(1);
    for (const char* made : {"ChannelColorView", "MeterScale", "MeterDisplay"})
        EXPECT_NE(findView(strip, made), nullptr) << made;
    IView* label = findView(strip, "label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(getParameterControl(label)->getParameter(),
              tree->channel("mixer/channel/ch2")->findParameter("label"));
}

TEST_F(MixerPage, ValueBoxShowsOnlyWhileTheFaderIsDragged) {
    ASSERT_TRUE(theme);
    FakeClock clock;
    DAWChannel* ch1 = tree->channel("mixer/channel/ch1");
    ASSERT_NE(ch1, nullptr);
    ObjectRef<IView> strip = adoptRef(theme->createView("DAWClient/DAWChannel", ch1->asUnknown()));
    ASSERT_TRUE(strip);
    IView* box = findView(strip.get(), "ValueEdit/editValue");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());

    IParameter* volume = ch1->findParameter("volume");
    IParameter* pan = ch1->findParameter("pan");
    ASSERT_TRUE(volume && pan);
    pan->beginEdit();
    pan->endEdit();
    EXPECT_FALSE(box->isVisible()) << "only the fader shows its value";

    volume->beginEdit();
    EXPECT_TRUE(box->isVisible());
    volume->setNormalized(0.4f, true);
    volume->endEdit();
    EXPECT_TRUE(box->isVisible()) << "the value stays a while after the release";
    clock.advance(400);
    gui.runPass();
    EXPECT_TRUE(box->isVisible());
    clock.advance(200);
    gui.runPass();
    EXPECT_FALSE(box->isVisible());
}

TEST_F(MixerPage, EachListScrollsByTheBarBelowIt) {
    ASSERT_TRUE(theme);
    tree.reset();
    tree = std::make_unique<test::HostMixerTree>(false);
    tree->hostSets("mixer/channel", 0, Variant(16)); // 16 strips of 96: 1536 in a list of 928
    tree->hostSets("mixer/input", 0, Variant(3));
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 1024, 552), 1));
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Mixer", tree->mixer->asUnknown()));
    ASSERT_TRUE(window && page);
    ASSERT_TRUE(window->addChild(page.get()));
    const WindowId id = NativeView::from(window.get())->windowState()->id;
    IView* channels = list(page.get(), "channel");
    IView* bar = findView(page.get(), "channel/channelScroll");
    IView* inputBar = findView(page.get(), "input/channelScroll");
    ASSERT_TRUE(channels && bar && inputBar);

    // The bar holds the group's scroll parameter, whose range the strips set.
    IParameter* scroll = getParameterControl(bar)->getParameter();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll, tree->at("mixer/channel")->findParameter("channelScroll"));
    EXPECT_EQ(scroll->getMax().asInt(), 1536 - kListLength);
    auto* scrollBar = dynamic_cast<ScrollBar*>(getParameterControl(bar));
    ASSERT_NE(scrollBar, nullptr);
    EXPECT_NEAR(scrollBar->getPageSize(), kListLength / 1536.0, 1e-6);
    const auto stripAt = [&](Point at) -> std::string {
        // The strip under a window point: the list's child on the way up from the deepest view.
        const std::vector<std::string> strips = stripChannels(channels);
        for (IView* view = window->findViewAt(at, true); view; view = view->getParent())
            for (std::int32_t n = 0; view->getParent() == channels && n < channels->countChildren(); ++n)
                if (channels->getChild(n) == view) return strips.at(static_cast<std::size_t>(n));
        return "none";
    };
    const Point right(1000, 520); // below the faders and meters of the strip at the page's right edge
    EXPECT_EQ(stripAt(right), "mixer/channel/ch10");

    // Presses on the bar's track right of the thumb page towards the end: the strips follow.
    for (int press = 0; press < 2; ++press) {
        backend->inject(test::pressAt(id, Point(1020, 540)));
        gui.runPass();
        backend->inject(test::releaseAt(id, Point(1020, 540)));
        gui.runPass();
        EXPECT_EQ(channels->getSize().left, -scroll->getValue().asInt());
    }
    EXPECT_EQ(scroll->getValue().asInt(), 1536 - kListLength);
    EXPECT_EQ(channels->getSize().left, -(1536 - kListLength));
    EXPECT_EQ(stripAt(right), "mixer/channel/ch16");

    // The wheel over the strips scrolls back.
    backend->inject(test::wheelAt(id, right, WheelEvent::kUp, 3));
    gui.runPass();
    EXPECT_EQ(scroll->getValue().asInt(), 1536 - kListLength - 3 * 40);
    EXPECT_EQ(channels->getSize().left, -(1536 - kListLength - 3 * 40));

    // The inputs' bar shows with their list; three strips fit, so it has nothing to scroll.
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(inputBar->isVisible());
    chooseChannelType(1);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(inputBar->isVisible());
    auto* inputScroll = dynamic_cast<ScrollBar*>(getParameterControl(inputBar));
    ASSERT_NE(inputScroll, nullptr);
    EXPECT_EQ(inputScroll->getPageSize(), 1.0);
    window->removeChild(page.get());
}

TEST_F(MixerPage, AChannelTheHostFocusesScrollsIntoTheStrips) {
    ASSERT_TRUE(theme);
    tree.reset();
    tree = std::make_unique<test::HostMixerTree>(false);
    tree->hostSets("mixer/channel", 0, Variant(16)); // 16 strips of 96: 1536 in a list of 928
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Mixer", tree->mixer->asUnknown()));
    ASSERT_TRUE(page);
    IView* channels = list(page.get(), "channel");
    ASSERT_NE(channels, nullptr);
    IParameter* scroll = tree->at("mixer/channel")->findParameter("channelScroll");
    ASSERT_NE(scroll, nullptr);
    struct Step {
        const char* path;
        std::int32_t scrolled; // as little as shows the strip whole
    };
    for (const Step& step :
         {Step{"mixer/channel/ch14", 14 * 96 - kListLength},
          Step{"mixer/channel/ch12", 14 * 96 - kListLength}, Step{"mixer/channel/ch2", 96}}) {
        SCOPED_TRACE(step.path);
        tree->hostSets("mixer/focus", 0, Variant(String(step.path)));
        test::HostMixerTree::deliver();
        EXPECT_EQ(scroll->getValue().asInt(), step.scrolled);
        EXPECT_EQ(channels->getSize().left, -step.scrolled);
    }
}

// The strips fill the page's width: a wider page shows more of them, and when all fit there is nothing left
// to scroll; a narrower page scrolls again, from where the strips were.
TEST_F(MixerPage, TheStripsFollowThePagesWidth) {
    ASSERT_TRUE(theme);
    tree.reset();
    tree = std::make_unique<test::HostMixerTree>(false);
    tree->hostSets("mixer/channel", 0, Variant(16)); // 16 strips of 96: 1536
    ObjectRef<IView> page = adoptRef(theme->createView("DAWClient/Mixer", tree->mixer->asUnknown()));
    ASSERT_TRUE(page);
    IView* channels = list(page.get(), "channel");
    IView* bar = findView(page.get(), "channel/channelScroll");
    ASSERT_TRUE(channels && bar);
    IParameter* scroll = tree->at("mixer/channel")->findParameter("channelScroll");
    ASSERT_NE(scroll, nullptr);
    auto* scrollBar = dynamic_cast<ScrollBar*>(getParameterControl(bar));
    ASSERT_NE(scrollBar, nullptr);
    const Rect designed = page->getSize();

    struct Width {
        std::int32_t page;
        std::int32_t hidden; // what the strips leave to scroll
    };
    for (const Width& step : {Width{1920, 0}, Width{1024, 1536 - kListLength}, Width{800, 1536 - 704},
                              Width{1640, 0}, Width{1024, 1536 - kListLength}}) {
        SCOPED_TRACE(step.page);
        page->setSize(Rect::fromSize(0, 0, step.page, designed.height()), kSizeAnnounce);
        const std::int32_t shows = step.page - 96;
        EXPECT_EQ(channels->getParent()->getSize().width(), shows);
        EXPECT_EQ(bar->getSize().width(), shows);
        EXPECT_EQ(scroll->getMax().asInt(), step.hidden);
        EXPECT_EQ(channels->getSize().width(), std::max(1536, shows));
        if (step.hidden == 0) {
            EXPECT_EQ(scrollBar->getPageSize(), 1.0);
        } else {
            EXPECT_NEAR(scrollBar->getPageSize(), shows / 1536.0, 1e-6);
        }
    }
    // Scrolled to the end, a wider page keeps the last strip at its right edge.
    scroll->setValue(Variant(1536 - kListLength), true);
    EXPECT_EQ(channels->getSize().left, -(1536 - kListLength));
    page->setSize(Rect::fromSize(0, 0, 1224, designed.height()), kSizeAnnounce);
    EXPECT_EQ(scroll->getMax().asInt(), 1536 - 1128);
    EXPECT_EQ(scroll->getValue().asInt(), 1536 - 1128);
    EXPECT_EQ(channels->getSize().left, -(1536 - 1128));
}

} // namespace
} // namespace tz

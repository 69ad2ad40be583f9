/*
 * Drives a PagesComponent over a headless scroll view and checks which page it holds active, where
 * the strip stands and what it tells its observers. PagesFixture::build() makes the component,
 * optionally loads a saved page, then hangs scroll view, content, strip and page views under the
 * component's container. Updates and signals are deferred, so tests call pump() before they look
 * at titles or at the effect of a scroll, while animate() advances a fake clock until the
 * scrolling ends. Positions have two signs: the scroll view reports negative x for content moved
 * left, while the "scroll" parameter and dragTo() count the same distance upwards from 0.
 */
#include "zadavu/views/PagesComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

/** Counts "propertyChanged" and "changed" signalled by the component. */
class PagesListener : public Object {
public:
    // The two counters rise at different times: "changed" is counted inside setValue(),
    // "propertyChanged" after pump(), so a test must pump before it reads propertyChanges.
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == MessageID::kPropertyChanged) propertyChanges++;
        if (message.getID() == MessageID::kChanged) changes++;
    }
    int propertyChanges = 0;
    int changes = 0;
};

constexpr std::int32_t kVisibleWidth = 500;
constexpr std::int32_t kPageHeight = 200;

/** A pages component over the headless scroll view: container (made by the component), scroll view,
    content, strip, pages. Unless skinBinds is false, the test binds the scroll view's position to "scroll"
    as a skin may, besides the component's own binding. */
struct PagesFixture : GUITest {
    // The order matters. State is loaded before any view exists, so a loaded page has to wait as
    // pending, and the listener joins after the load, so it counts nothing from it. Pages lie edge
    // to edge: widths {400, 400, 400} give left edges 0, 400, 800 and a strip of 1200. Nothing is
    // pumped here, so the caller still has the first update ahead of it and may change titles or
    // names before it runs.
    void build(const std::vector<std::int32_t>& widths, bool titlesFromViews = true,
               bool followScroll = false, std::vector<std::string> titles = {}) {
        pages = makeRef<PagesComponent>(String("Pages"), titlesFromViews, followScroll);
        // A negative loadedPage skips load() altogether, which differs from loading a state
        // without a page; 0 would be loaded as a real page.
        if (loadedPage >= 0) {
            auto state = makeRef<Attributes>();
            Attributes::setInt64Value(*state, PagesComponent::kPageKey, loadedPage);
            Storage storage(*state);
            pages->load(storage);
        }
        listener = makeRef<PagesListener>();
        pages->addObserver(listener.get());
        container = adoptRef(pages->makeView(PagesComponent::kContainerView, Variant(), Rect()));
        ASSERT_TRUE(container);
        container->setSize(Rect(0, 0, kVisibleWidth, kPageHeight), 0);
        scroller = makeView(kScrollViewClass, Rect(0, 0, kVisibleWidth, kPageHeight));
        container->addChild(scroller);
        std::int32_t total = 0;
        for (std::int32_t width : widths)
            total += width;
        content = makeView(Rect(0, 0, total, kPageHeight));
        scroller->addChild(content);
        strip = makeView(Rect(0, 0, total, kPageHeight));
        content->addChild(strip);
        std::int32_t left = 0;
        for (std::size_t n = 0; n < widths.size(); ++n) {
            ObjectRef<IView> page = makeView(Rect(left, 0, left + widths[n], kPageHeight));
            // Missing titles are filled in, but an empty title that was passed stays empty: {"A",
            // ""} for three pages gives "A", "" and "Page 2".
            const std::string title = n < titles.size() ? titles[n] : "Page " + std::to_string(n);
            View::setTitle(page.get(), String(title.c_str()));
            strip->addChild(page);
            left += widths[n];
        }
        scroll = adoptRef(tz::queryInterface<IScrollView>(scroller.get()));
        // Leaves binder null, which TearDown() checks before it detaches it.
        if (!skinBinds) return;
        // The maximum is how far the strip reaches past the view: four pages of 400 give 1600 -
        // 500 = 1100. A strip narrower than the view, such as {400}, would give -100 and is held
        // at 0.
        pages->getScrollParam()->setMax(Variant(std::max(0, total - kVisibleWidth)));
        binder = makeRef<MessageRecorder>("scroll", log);
        // Turns the view's position into the parameter's direction: x = -800 becomes "scroll" 800.
        // The reaction uses this fixture and its pages pointer, so it must not run once pages is
        // released.
        binder->reaction = [this](const std::string&) {
            pages->getScrollParam()->setValue(Variant(-scroll->getScrollPosition().x), true);
        };
        subjectOf(scroller)->addObserver(binder);
    }
    // The binder is detached first because its reaction dereferences pages. The component is then
    // released before the base class tears down the GUI. Both checks allow for tests that bind no
    // skin or release the component themselves.
    void TearDown() override {
        if (scroller && binder) subjectOf(scroller)->removeObserver(binder);
        if (pages) pages->removeObserver(listener.get());
        pages.reset();
        GUITest::TearDown();
    }

    /** Scrolls as a finger would: the position moves at once and "scroll" follows. */
    void dragTo(std::int32_t x) {
        scroll->moveTo(Point(-x, 0));
        pump();
    }
    void pump() { ZorvGetSignalHandler().pump(); }
    /** Runs the animation to its end, noting the active page after each pass. */
    std::vector<std::int32_t> animate() {
        // Each pass draws, delivers the signals, notes the page and only then moves the clock, so
        // the first entry belongs to the start of the animation. Fifty passes of 20 ms bound the
        // loop to one second of fake time, and the last pump() delivers what is still queued. If
        // nothing is scrolling on entry the result is empty, so a loop over it would check
        // nothing.
        std::vector<std::int32_t> seen;
        for (int pass = 0; pass < 50 && scroll->isScrolling(); ++pass) {
            gui.runPass();
            pump();
            seen.push_back(activePage());
            clock.advance(20);
        }
        pump();
        return seen;
    }
    std::int32_t activePage() const { return pages->getPagesParam()->getValue().asInt(); }
    // n must be 0 to 11. There is no "activePage12", and the null that findParameter() gives for
    // it would be dereferenced here.
    std::int32_t toggle(std::int32_t n) const {
        return pages->findParameter(("activePage" + std::to_string(n)).c_str())->getValue().asInt();
    }
    // Whatever is not a string is compared as a decimal number, so a true "hasPages" reads "1". A
    // malformed title name must therefore still be answered, and with an empty string: an
    // unanswered property fails the expectation.
    std::string property(const char* name) const {
        Variant value;
        EXPECT_TRUE(pages->getProperty(value, name)) << name;
        return value.isString() ? value.asString().toUTF8() : std::to_string(value.asInt());
    }

    FakeClock clock;
    // Must be set before build(), as must skinBinds; changing either afterwards has no effect.
    std::int32_t loadedPage = -1;
    bool skinBinds = true;
    ObjectRef<PagesComponent> pages;
    ObjectRef<PagesListener> listener;
    ObjectRef<IView> container, scroller, content, strip;
    ObjectRef<IScrollView> scroll;
    ObjectRef<MessageRecorder> binder;
};

// A single page is built, yet twelve toggles are expected: their number does not depend on the
// number of pages.
TEST_F(PagesFixture, ParametersInOrderWithTheirTagsAndFlags) {
    build({400});
    struct Expected {
        const char* name;
        std::int32_t tag;
    };
    std::vector<Expected> expected{{"pages", 100}, {"scroll", 101}};
    // A null name marks a toggle, whose name is made from its index less the two parameters before
    // it. Index 13 is "activePage11" with tag 102 + 11 = 113.
    for (int n = 0; n < 12; ++n)
        expected.push_back({nullptr, 102 + n});
    ASSERT_EQ(pages->parameterCount(), 14);
    for (int n = 0; n < 14; ++n) {
        IParameter* parameter = pages->parameterAt(n);
        const std::string name = expected[n].name ? expected[n].name : "activePage" + std::to_string(n - 2);
        EXPECT_EQ(std::string(parameter->getName().str()), name);
        EXPECT_EQ(parameter->getTag(), expected[n].tag) << name;
    }
    EXPECT_TRUE(pages->getPagesParam()->hasFlag(IParameter::kSignalAlways));
    EXPECT_TRUE(pages->getScrollParam()->hasFlag(IParameter::kNotifyController));
    EXPECT_EQ(pages->findParameter("activePage12"), nullptr);
    EXPECT_EQ(pages->makeView("Container", Variant(), Rect()), nullptr)
        << "only the scroll container is made";
}

TEST_F(PagesFixture, TheClassRecordMakesPagesWithTitlesFromTheViews) {
    auto made = adoptRef(PagesComponent::typeInfo.newObject());
    auto* component = static_cast<PagesComponent*>(made.get());
    ASSERT_TRUE(component);
    EXPECT_EQ(component->getName().toUTF8(), "Pages");
    // detach() gives up the reference without releasing it and adoptRef() takes it over, so the
    // count stays right and TearDown() lets the object go.
    pages = adoptRef(static_cast<PagesComponent*>(made.detach()));
    // titles from views: making the container posts the update that fills the list
    container = adoptRef(pages->makeView(PagesComponent::kContainerView, Variant(), Rect()));
    scroller = makeView(kScrollViewClass, Rect(0, 0, 100, 100));
    container->addChild(scroller);
    strip = makeView(Rect(0, 0, 200, 100));
    scroller->addChild(strip);
    for (const char* title : {"First", "Second"}) {
        ObjectRef<IView> page = makeView(Rect(0, 0, 100, 100));
        View::setTitle(page.get(), String(title));
        strip->addChild(page);
    }
    pump();
    EXPECT_EQ(property("title[1]"), "Second");
}

struct PropertyCase {
    const char* what;
    const char* name;
    const char* expected;
};

class PagesProperties : public PagesFixture, public ::testing::WithParamInterface<PropertyCase> {};

// The third page has an empty title and gets no view name from the fixture, so "title[2]" is empty
// although the page exists, while "title[3]" is empty because there is no fourth page.
TEST_P(PagesProperties, ReadFromThePageList) {
    build({400, 400, 400}, true, false, {"Transport", "View", ""});
    pump();
    EXPECT_EQ(property(GetParam().name), GetParam().expected);
}

// An index counts only when plain digits fill the brackets and the closing bracket ends the name.
// Leading zeros are harmless, "01" being 1, and a number too large for 64 bits must give an empty
// title instead of wrapping round to some valid index.
INSTANTIATE_TEST_SUITE_P(
    Names, PagesProperties,
    ::testing::Values(PropertyCase{"first title", "title[0]", "Transport"},
                      PropertyCase{"second title", "title[1]", "View"},
                      PropertyCase{"empty title gives the view name", "title[2]", ""},
                      PropertyCase{"past the end", "title[3]", ""}, PropertyCase{"negative", "title[-1]", ""},
                      PropertyCase{"not a number", "title[x]", ""},
                      PropertyCase{"nothing between the brackets", "title[]", ""},
                      PropertyCase{"a space before the number", "title[ 1]", ""},
                      PropertyCase{"no closing bracket", "title[1", ""},
                      PropertyCase{"a plus sign", "title[+1]", ""},
                      PropertyCase{"text after the bracket", "title[1]x", ""},
                      PropertyCase{"leading zeros", "title[01]", "View"},
                      PropertyCase{"beyond every integer", "title[99999999999999999999]", ""},
                      PropertyCase{"page count", "numPages", "3"},
                      PropertyCase{"has pages", "hasPages", "1"}),
    CaseName());

// With no pages the strip is 0 wide. Both properties must still be answered, with 0 and false, so
// the test asserts the return value before it reads the variant.
TEST_F(PagesFixture, AStripWithoutPagesHasNone) {
    build({});
    pump();
    Variant value;
    ASSERT_TRUE(pages->getProperty(value, "numPages"));
    EXPECT_EQ(value.asInt(), 0);
    ASSERT_TRUE(pages->getProperty(value, "hasPages"));
    EXPECT_FALSE(value.asBool());
}

TEST_F(PagesFixture, AnUntitledPageIsNamedByItsView) {
    build({400, 400}, true, false, {"A", ""});
    // Set after build() but before pump(): the title list is not filled until the posted update
    // runs, so it finds the name.
    strip->getChild(1)->setProperty(kViewName, Variant(String("named")));
    pump();
    EXPECT_EQ(property("title[1]"), "named");
}

TEST_F(PagesFixture, TitlesAreRefilledOnlyWhenTheyDiffer) {
    build({400, 400});
    pump(); // the update, then the deferred signal
    pump();
    EXPECT_EQ(listener->propertyChanges, 1);
    // A direct call runs the update at once and leaves just its deferred signal, so one pump is
    // enough here where the first filling needed two.
    pages->updateVisiblePage();
    pump();
    EXPECT_EQ(listener->propertyChanges, 1) << "same titles: the list is left alone";
    View::setTitle(strip->getChild(1), String("Renamed"));
    pages->updateVisiblePage();
    pump();
    EXPECT_EQ(listener->propertyChanges, 2);
    EXPECT_EQ(property("title[1]"), "Renamed");
}

// Two titled page views exist, yet the list stays empty and no "propertyChanged" is signalled.
TEST_F(PagesFixture, TitlesStayWhenTheyDoNotComeFromTheViews) {
    build({400, 400}, false);
    pump();
    EXPECT_EQ(property("numPages"), "0");
    EXPECT_EQ(listener->propertyChanges, 0);
}

struct VisibleCase {
    const char* what;
    std::vector<std::int32_t> widths;
    // The page active before the scroll. The outcome depends on it, since a page that is still
    // well in view is kept; scroll is the distance from the strip's left end.
    std::int32_t current;
    std::int32_t scroll;
    std::int32_t expected;
};

class VisiblePage : public PagesFixture, public ::testing::WithParamInterface<VisibleCase> {};

// The starting page is set first, then the strip is dragged. Checking all twelve toggles shows
// that the old page's toggle went off as the new one came on.
TEST_P(VisiblePage, FollowsTheScrollPosition) {
    const VisibleCase& c = GetParam();
    build(c.widths);
    pump();
    pages->getPagesParam()->setValue(Variant(c.current), false);
    dragTo(c.scroll);
    EXPECT_EQ(activePage(), c.expected);
    for (std::int32_t n = 0; n < 12; ++n)
        EXPECT_EQ(toggle(n), n == c.expected ? 1 : 0) << n;
}

// The cases take 60 as the left margin and 300 into the view as the probe. At scroll 61 the probe
// is at 361, still in page 0, but that page is 61 past the left edge and gives way to page 1. At
// 300 the probe is at 600, in page 1, whose edge at 400 is in view, so page 1 wins. With widths
// {1000, 400} and scroll 50 the probe is at 350 in page 0, only 50 past, so page 0 is taken.
INSTANTIATE_TEST_SUITE_P(
    Rules, VisiblePage,
    ::testing::Values(
        VisibleCase{"inside both margins the page stays", {400, 400, 400}, 0, 0, 0},
        VisibleCase{"still 60 inside on the left", {400, 400, 400}, 0, 60, 0},
        VisibleCase{"past the left margin the probe decides", {400, 400, 400}, 0, 61, 1},
        VisibleCase{"probe 300 in lands on the next page", {400, 400, 400}, 0, 360, 1},
        VisibleCase{"right margin not visible", {400, 400, 400}, 2, 300, 1},
        VisibleCase{"a page scrolled past by its margin gives way to the next", {1000, 400, 400}, 1, 100, 1},
        VisibleCase{"a wide page still under the probe gives way to the next", {1000, 400}, 0, 100, 1},
        VisibleCase{"a wide page whose margin is visible stays under the probe", {1000, 400}, 1, 50, 0},
        VisibleCase{"last page has no next", {1000}, 0, 100, 0}),
    CaseName());

TEST_F(PagesFixture, AChosenPageScrollsAnimatedAndSignalsChanged) {
    build({400, 400, 400, 400});
    pump();
    // Choosing a page acts inside setValue(): the signal, the target, the running scroll and the
    // toggle are checked before anything is pumped.
    pages->getPagesParam()->setValue(Variant(3), true);
    EXPECT_EQ(listener->changes, 1);
    EXPECT_EQ(pages->getScrollTarget(), 3);
    EXPECT_TRUE(scroll->isScrolling());
    EXPECT_EQ(toggle(3), 1);
    const std::vector<std::int32_t> seen = animate();
    // Without an entry the loop below would pass without having checked a page.
    ASSERT_FALSE(seen.empty());
    for (std::int32_t page : seen)
        EXPECT_EQ(page, 3) << "pages passed on the way do not become active";
    // the target is the smaller of the page's left edge (1200) and the scroll maximum (1100)
    EXPECT_EQ(scroll->getScrollPosition().x, -1100);
    EXPECT_EQ(activePage(), 3);
    EXPECT_EQ(pages->getScrollTarget(), -1) << "reaching the page ends the target";
}

// A page far along the strip (9600 px away) arrives as quickly as a near one, not at 2000 px a second.
TEST_F(PagesFixture, AFarPageArrivesWellWithinASecond) {
    // The strip is 12000 wide and scrolls up to 11500, so page 24 at 9600 is reached without
    // clamping. At 2000 px a second that way would take 4800 ms.
    build(std::vector<std::int32_t>(30, 400));
    pump();
    pages->getPagesParam()->setValue(Variant(24), true);
    std::int64_t elapsed = 0;
    // The clock moves before the pass, unlike in animate(), so elapsed includes the step that ends
    // the scroll. The limit of 10000 ms keeps a scroll that never ends from hanging the test.
    while (scroll->isScrolling() && elapsed < 10000) {
        clock.advance(20);
        elapsed += 20;
        gui.runPass();
        pump();
    }
    EXPECT_LE(elapsed, 500);
    EXPECT_EQ(scroll->getScrollPosition().x, -9600);
    EXPECT_EQ(activePage(), 24);
}

// The command bar's skin binds nothing to the scroll view: the component binds "scroll" itself, so that a
// page button goes to its page, a scroll makes the page in sight active, and a value set moves the strip.
TEST_F(PagesFixture, TheComponentBindsItsScrollViewItself) {
    // Must come before build(), so that neither the maximum nor the position is supplied by the
    // test.
    skinBinds = false;
    build({400, 400, 400, 400});
    pump();
    EXPECT_EQ(pages->getScrollParam()->getMax().asInt(), 1600 - kVisibleWidth) << "the reach past the view";
    pages->getPagesParam()->setValue(Variant(2), true);
    animate();
    EXPECT_EQ(scroll->getScrollPosition().x, -800) << "the chosen page's left edge";
    EXPECT_EQ(pages->getScrollParam()->getValue().asInt(), 800);
    EXPECT_EQ(activePage(), 2);

    // The wheel goes from 800 back by 400 to 400, the left edge of page 1. No page was chosen, so
    // the page in sight decides the active one.
    WheelEvent wheel;
    wheel.direction = WheelEvent::kLeft;
    wheel.delta = 10; // 400 points back, as a user scrolls
    scroller->handleDefault(wheel);
    pump();
    EXPECT_EQ(pages->getScrollParam()->getValue().asInt(), 400);
    EXPECT_EQ(activePage(), 1) << "the page in sight";
    EXPECT_EQ(toggle(1), 1);

    pages->getScrollParam()->setValue(Variant(0), false); // as the command bar restores its place
    pump();
    EXPECT_EQ(scroll->getScrollPosition().x, 0);
    EXPECT_EQ(activePage(), 0);
}

// The counterpart of the chosen page test with followScroll on. A 20 ms step may jump over a page,
// so seeing either page 1 or page 2 is enough.
TEST_F(PagesFixture, WithFollowScrollThePagesOnTheWayBecomeActive) {
    build({400, 400, 400, 400}, true, true);
    pump();
    pages->getPagesParam()->setValue(Variant(3), true);
    const std::vector<std::int32_t> seen = animate();
    bool passedOthers = false;
    for (std::int32_t page : seen)
        passedOthers = passedOthers || (page == 1 || page == 2);
    EXPECT_TRUE(passedOthers);
    EXPECT_EQ(activePage(), 3);
}

// The thirteenth page has index 12, one past the last toggle, so every toggle must be off while
// "pages" still holds 12.
TEST_F(PagesFixture, AThirteenthPageBecomesActiveWithoutAToggle) {
    build(std::vector<std::int32_t>(13, 400));
    pump();
    pages->getPagesParam()->setValue(Variant(12), true);
    animate();
    EXPECT_EQ(activePage(), 12);
    for (std::int32_t n = 0; n < 12; ++n)
        EXPECT_EQ(toggle(n), 0) << n;
}

TEST_F(PagesFixture, SavesTheActivePage) {
    build({400, 400, 400, 400});
    pump();
    pages->getPagesParam()->setValue(Variant(3), false);
    auto state = makeRef<Attributes>();
    Storage storage(*state);
    ASSERT_TRUE(pages->save(storage));
    std::int32_t page = -1;
    // Reads with the literal key, so a change of the key in saved states fails here. page starts
    // at -1 to tell a missing value from page 0.
    ASSERT_TRUE(Attributes::getIntValue(*state, page, "page"));
    EXPECT_EQ(page, 3);

    auto other = makeRef<PagesComponent>(String("Pages"), false, false);
    auto empty = makeRef<Attributes>();
    Storage emptyStorage(*empty);
    other->load(emptyStorage);
    EXPECT_EQ(other->getPendingPage(), -1) << "no saved page";
}

// Page 3 is held as pending until the first update finds the views. That update must apply it
// before the strip's position of 0 is taken as a choice of page 0.
TEST_F(PagesFixture, ALoadedPageBecomesActiveOnceTheViewsExist) {
    loadedPage = 3;
    build({400, 400, 400, 400, 400});
    EXPECT_EQ(pages->getPendingPage(), 3);
    EXPECT_EQ(activePage(), 0) << "no views yet when it was loaded";
    pump();
    animate();
    EXPECT_EQ(activePage(), 3) << "even though the strip showed page 0";
    EXPECT_EQ(pages->getPendingPage(), -1);
    EXPECT_EQ(toggle(3), 1);
}

TEST_F(PagesFixture, AScrollWhileAPageIsPendingMovesTheStripAtOnce) {
    loadedPage = 2;
    build({400, 400, 400, 400});
    // Nothing has been pumped, so page 2 is still pending. The incoming 10 must not win: the strip
    // jumps to the page's edge at 800, without an animation.
    pages->getScrollParam()->setValue(Variant(10), true); // the skin binding its scroll view
    EXPECT_FALSE(scroll->isScrolling());
    EXPECT_EQ(scroll->getScrollPosition().x, -800);
}

TEST_F(PagesFixture, TheLeftPageAndItsEdge) {
    build({400, 400, 400});
    pump();
    // 450 lies within page 1, which spans 400 to 800. The edge is given in strip coordinates, 400,
    // not as the -50 seen from the view.
    dragTo(450);
    std::int32_t page = -1, left = -1;
    ASSERT_TRUE(pages->getLeftPage(page, left));
    EXPECT_EQ(page, 1);
    EXPECT_EQ(left, 400);
}

// The component is released with updates still queued. The listener is detached here because
// TearDown() skips that step once pages is null.
TEST_F(PagesFixture, PendingUpdatesDieWithTheComponent) {
    build({400, 400});
    pages->updatePageViews();
    pages->removeObserver(listener.get());
    pages.reset();
    pump(); // nothing is delivered to the component that went
    EXPECT_FALSE(ZorvGetSignalHandler().hasPending());
}

} // namespace
} // namespace tz::test

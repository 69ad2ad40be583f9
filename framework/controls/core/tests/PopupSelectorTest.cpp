#include "framework/controls/core/PopupSelector.h"

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/testing/ValueFakes.h"
#include "framework/controls/core/PopupClientBase.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A popup owner that shows a palette of its colours and records what the selector tells it. */
class PaletteOwner : public Implements<Object, PopupClientBase> {
public:
    PaletteOwner(std::uint32_t flags, std::int32_t colors) : colors(colors) { setFlags(flags); }

    IUnknown* getPopupObject() override {
        std::vector<std::uint32_t> words;
        for (std::int32_t i = 0; i < colors; ++i)
            words.push_back(0xFF000000u | static_cast<std::uint32_t>(i));
        auto palette = makeRef<test::FakeColorPalette>(std::move(words));
        return static_cast<IColorPalette*>(palette.detach());
    }
    void popupOpened() override {
        PopupClientBase::popupOpened();
        log.push_back("opened");
        if (window) {
            IView* popup = ZorvGetPopup(window, ZorvCountPopups(window) - 1);
            shownAt = popup ? popup->getSize() : Rect();
        }
    }
    void popupClosed(std::int32_t result) override { log.push_back("closed " + std::to_string(result)); }
    std::int32_t onOtherEvent(const GUIEvent& event) override {
        if (event.eventClass != kWheelEvent) return kPass;
        log.push_back("wheel");
        return wheelAnswer;
    }

    std::int32_t colors;
    std::vector<std::string> log;
    IView* window = nullptr;
    Rect shownAt;
    std::int32_t wheelAnswer = kPass;
};

struct RunCase {
    const char* what;
    std::uint32_t flags;
    std::vector<BackendEvent (*)(WindowId)> input; // queued before the run
    bool chosen;
    std::vector<std::string> log;
    std::int32_t choice;
    std::int32_t wheelAnswer = IPopupSelectorClient::kPass;
};

// The palette popup lies below the anchor (20, 20, 60, 40): its cell 9 (second row, second column) is at
// window point (43, 63).
BackendEvent pressCell9(WindowId w) { return test::pressAt(w, Point(43, 63)); }
BackendEvent releaseCell9(WindowId w) { return test::releaseAt(w, Point(43, 63)); }
BackendEvent escape(WindowId w) { return test::keyInput(w, KeyEvent::kDown, kKeyEscape); }
BackendEvent enter(WindowId w) { return test::keyInput(w, KeyEvent::kDown, kKeyReturn); }
BackendEvent wheelCell9(WindowId w) { return test::wheelAt(w, Point(43, 63), WheelEvent::kDown); }

class PopupFixture : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        registerPopupSelector();
        window = makeWindow(Rect(0, 0, 300, 200));
        anchor = makeView(Rect(20, 20, 60, 40));
        window->addChild(anchor.get());
        gui.runPass();
    }
    void TearDown() override {
        anchor = nullptr;
        window = nullptr;
        unregisterPopupSelector();
        GUITest::TearDown();
    }
    PopupPlacement placement() const {
        PopupPlacement place;
        place.view = anchor.get();
        place.rect = Rect(0, 0, 40, 20);
        return place;
    }

    ObjectRef<IView> window;
    ObjectRef<IView> anchor;
};

class PopupSelectorRun : public PopupFixture, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PopupSelectorRun, TheClientsAnswersCloseThePopup) {
    const RunCase& c = GetParam();
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    ASSERT_TRUE(selector);
    auto owner = makeRef<PaletteOwner>(c.flags, 20);
    owner->window = window.get();
    owner->wheelAnswer = c.wheelAnswer;
    for (auto make : c.input)
        backend->inject(make(idOf(window.get())));
    EXPECT_EQ(selector->run(static_cast<IPopupSelectorClient*>(owner.get()), placement(), kPlaceBelow),
              c.chosen);
    EXPECT_EQ(owner->log, c.log);
    EXPECT_EQ(selector->getChoice(), c.choice);
    EXPECT_EQ(owner->shownAt, Rect(20, 40, 20 + 8 * 18, 40 + 3 * 18));
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PopupSelector, PopupSelectorRun,
    ::testing::Values(
        RunCase{"close on release picks the cell",
                PopupClientBase::kCloseOnRelease,
                {pressCell9, releaseCell9},
                true,
                {"opened", "closed 1"},
                9},
        RunCase{
            "close on press", PopupClientBase::kCloseOnPress, {pressCell9}, true, {"opened", "closed 1"}, 9},
        RunCase{"the press test closes on a press inside",
                PopupClientBase::kCloseOnRelease | PopupClientBase::kPressTest,
                {pressCell9},
                true,
                {"opened", "closed 1"},
                9},
        RunCase{
            "escape cancels", PopupClientBase::kCloseOnRelease, {escape}, false, {"opened", "closed 0"}, -1},
        RunCase{"return accepts", 0, {enter}, true, {"opened", "closed 1"}, -1},
        RunCase{"a wheel the client takes keeps the popup",
                0,
                {wheelCell9},
                false,
                {"opened", "wheel", "closed 0"},
                -1,
                IPopupSelectorClient::kHandled},
        RunCase{"a wheel the client accepts closes it",
                0,
                {wheelCell9},
                true,
                {"opened", "wheel", "closed 1"},
                -1,
                IPopupSelectorClient::kAccept},
        RunCase{"no input closes without a choice",
                PopupClientBase::kCloseOnRelease,
                {},
                false,
                {"opened", "closed 0"},
                -1}),
    test::CaseName());

// A popup a press asks for opens where that press was, in its window: not in another window that the
// pointer is over by then, or that a touch (which moves no pointer) left it over.
TEST_F(PopupFixture, APopupOpensWhereThePressThatAskedForItWas) {
    ObjectRef<IView> other = makeWindow(Rect(0, 0, 300, 200)); // made later, at the same place
    struct Case {
        const char* what;
        BackendEvent press;
        BackendEvent release;
    };
    for (const Case& c :
         {Case{"a press", test::pressAt(idOf(window.get()), Point(30, 25)),
               test::releaseAt(idOf(window.get()), Point(30, 25))},
          Case{"a touch", test::touchInput(idOf(window.get()), TouchEvent::kBegin, 1, Point(30, 25)),
               test::touchInput(idOf(window.get()), TouchEvent::kEnd, 1, Point(30, 25))}}) {
        SCOPED_TRACE(c.what);
        backend->inject(c.press);
        backend->inject(c.release);
        backend->inject(test::mouseInput(idOf(other.get()), MouseEvent::kMove, Point(200, 150)));
        gui.runPass();
        const PopupPlacement placement = placementAtPointer();
        EXPECT_EQ(placement.view, window.get());
        EXPECT_EQ(placement.rect.topLeft(), Point(30, 25));
    }
}

TEST_F(PopupFixture, OnlyThePopupClientFaceIsAClient) {
    // The view-host face {824D471A-…} is another face than the popup client {9B608C73-…}: an object that
    // answers only the former is no client.
    EXPECT_EQ(IPopupSelectorClient::iid,
              (UID{0x9B608C73, 0xA913, 0x4599, 0xB5, 0x6F, 0xEA, 0xCB, 0xB4, 0xD2, 0xA3, 0xED}));
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    ASSERT_TRUE(selector);
    auto plain = makeRef<Object>();
    EXPECT_FALSE(selector->run(plain->asUnknown(), placement(), kPlaceBelow));
    EXPECT_FALSE(selector->run(nullptr, placement(), kPlaceBelow));
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
}

TEST_F(PopupFixture, APaletteGridIsCutAtTheLargestPaletteAndTheLayerKeepsItInTheWindow) {
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    auto owner = makeRef<PaletteOwner>(PopupClientBase::kCloseOnRelease, 5000);
    owner->window = window.get();
    EXPECT_FALSE(selector->run(static_cast<IPopupSelectorClient*>(owner.get()), placement(), kPlaceBelow));
    // 4096 colours make 512 rows; the window (200 high) cuts the layer.
    EXPECT_EQ(owner->shownAt, Rect(20, 0, 20 + 8 * 18, 200));
}

// A popup asked for by a control inside another popup, where it does not fit below the control: pushed
// back by the window it would lie partly over that popup, a strip of it showing beside; asked to, it opens
// over that popup from its top-left corner instead. Where it fits below, it stays there.
TEST_F(PopupFixture, APopupThatDoesNotFitBelowCanOpenOverThePopupItWasAskedFrom) {
    struct Case {
        const char* what;
        Point outer; // the outer popup's top-left corner, 100 x 80
        bool overOwnPopup;
        Rect shown;
    };
    // The palette popup is 8 x 18 wide and 3 x 18 high; the control lies at (10, 50, 50, 70) in the outer
    // popup.
    const Case cases[] = {
        {"pushed back by the window", Point(180, 110), false, Rect(156, 146, 300, 200)},
        {"over its own popup", Point(180, 110), true, Rect(156, 110, 300, 164)},
        {"fits below", Point(10, 10), true, Rect(20, 80, 164, 134)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<IView> outer = makeView(Rect(0, 0, 100, 80));
        ObjectRef<IView> control = makeView(Rect(10, 50, 50, 70));
        outer->addChild(control.get());
        ASSERT_TRUE(
            ZorvShowPopup(window.get(), outer.get(), Rect::fromSize(c.outer.x, c.outer.y, 100, 80), 0));
        ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
        auto owner = makeRef<PaletteOwner>(PopupClientBase::kCloseOnRelease, 20);
        owner->window = window.get();
        PopupPlacement place;
        place.view = control.get();
        place.rect = Rect(0, 0, 40, 20);
        place.overOwnPopup = c.overOwnPopup;
        (void)selector->run(static_cast<IPopupSelectorClient*>(owner.get()), place, kPlaceBelow);
        EXPECT_EQ(owner->shownAt, c.shown);
        ZorvClosePopup(outer.get(), 0);
    }
}

/** A popup owner that shows a plain view of 100 x 60 points with a recording controller, and answers every
    wheel with wheelAnswer. */
class ViewOwner : public Implements<Object, PopupClientBase> {
public:
    ViewOwner(test::Log& log, std::int32_t wheelAnswer) : log(log), wheelAnswer(wheelAnswer) {}

    IUnknown* getPopupObject() override {
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out) != kResultOk)
            return nullptr;
        auto* view = static_cast<IView*>(out);
        view->setSize(Rect(0, 0, 100, 60), 0);
        shown = view;
        content = makeRef<test::RecordingViewController>("content", log);
        content->logHover = false;
        content->mouseHandler = handOut;
        content->attachTo(view);
        return view;
    }
    std::int32_t onOtherEvent(const GUIEvent& event) override {
        if (event.eventClass != kWheelEvent) return kPass;
        const auto& wheel = static_cast<const WheelEvent&>(event);
        log.push_back("client wheel at " + std::to_string(wheel.position.x) + "," +
                      std::to_string(wheel.position.y));
        return wheelAnswer;
    }
    void popupClosed(std::int32_t result) override { log.push_back("closed " + std::to_string(result)); }
    /** With heights to take, each press gives the view the next of them (a picker folding and
        unfolding), and records where the popup lies then. */
    std::int32_t onPress(const MouseEvent& event) override {
        if (shown && taken < heights.size()) {
            shown->setSize(Rect(0, 0, 100, heights[taken++]), kSizeAnnounce);
            if (IView* window = shown->getWindow()) places.push_back(ZorvGetPopup(window, 0)->getSize());
        }
        return PopupClientBase::onPress(event);
    }

    test::Log& log;
    std::int32_t wheelAnswer;
    IView* shown = nullptr; // the popup's view, while the popup holds it
    std::vector<std::int32_t> heights;
    std::size_t taken = 0;
    std::vector<Rect> places;
    ObjectRef<test::RecordingViewController> content;
    /** What the content's controller hands out for a press (none by default). */
    ObjectRef<IMouseHandler> handOut;
};

struct WheelCase {
    const char* what;
    std::int32_t answer;
    std::int32_t result;
    std::vector<std::string> log;
};

class PopupWheel : public PopupFixture, public ::testing::WithParamInterface<WheelCase> {};

// A wheel over a view's popup reaches the client first, in the popup's coordinates; one the client passes
// goes on to the view below the glass, and one it accepts closes the popup.
TEST_P(PopupWheel, TheClientHearsTheWheelFirst) {
    const WheelCase& c = GetParam();
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    auto owner = makeRef<ViewOwner>(log, c.answer);
    // The popup lies at (20, 40) below the anchor.
    backend->inject(test::wheelAt(idOf(window.get()), Point(50, 70), WheelEvent::kDown));
    (void)selector->run(static_cast<IPopupSelectorClient*>(owner.get()), placement(), kPlaceBelow);
    EXPECT_EQ(selector->getResult(), c.result);
    std::vector<std::string> seen;
    for (const std::string& line : log)
        if (line.rfind("content:3/", 0) == 0 || line.rfind("client", 0) == 0 || line.rfind("closed", 0) == 0)
            seen.push_back(line);
    EXPECT_EQ(seen, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    PopupSelector, PopupWheel,
    ::testing::Values(
        WheelCase{
            "passed", IPopupSelectorClient::kPass, 0, {"client wheel at 30,30", "content:3/0", "closed 0"}},
        WheelCase{"taken", IPopupSelectorClient::kHandled, 0, {"client wheel at 30,30", "closed 0"}},
        WheelCase{"accepted", IPopupSelectorClient::kAccept, 1, {"client wheel at 30,30", "closed 1"}}),
    test::CaseName());

// A press in a view's popup that the client passes is followed to its release by the handler of the control
// below, in that control's coordinates: buttons, toggles and sliders in a popup act as they do elsewhere.
TEST_F(PopupFixture, AControlInAViewsPopupFollowsItsPress) {
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    auto owner = makeRef<ViewOwner>(log, IPopupSelectorClient::kPass);
    auto handler = makeRef<test::RecordingMouseHandler>("control", log);
    owner->handOut = handler;
    // The popup lies at (20, 40) below the anchor; pressed at its (30, 30), released at (35, 30).
    backend->inject(test::pressAt(idOf(window.get()), Point(50, 70)));
    backend->inject(test::releaseAt(idOf(window.get()), Point(55, 70)));
    (void)selector->run(static_cast<IPopupSelectorClient*>(owner.get()), placement(), kPlaceBelow);
    std::vector<std::string> seen;
    for (const std::string& line : log)
        if ((line.rfind("control.", 0) == 0 && line.find(".track") == std::string::npos) ||
            line.rfind("content.", 0) == 0)
            seen.push_back(line);
    // One press, whole, in the control's own coordinates: a second (a button acting twice) would begin
    // again after the first was cancelled.
    EXPECT_EQ(seen, (std::vector<std::string>{"content.createMouseHandler 30,30", "control.begin 30,30",
                                              "control.end 35,30"}));
}

// A popup takes the size its view changes to, kept in its window: taller it moves up as far as it must,
// shorter it stays where it is.
TEST_F(PopupFixture, APopupTakesTheSizeItsViewChangesTo) {
    // The popup reads which message a view sends.
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    auto owner = makeRef<ViewOwner>(log, IPopupSelectorClient::kPass);
    owner->heights = {180, 30};
    // The popup lies at (20, 40) below the anchor, 100 x 60 at first.
    for (const Point at : {Point(50, 70), Point(50, 30)}) {
        backend->inject(test::pressAt(idOf(window.get()), at));
        backend->inject(test::releaseAt(idOf(window.get()), at));
    }
    (void)selector->run(static_cast<IPopupSelectorClient*>(owner.get()), placement(), kPlaceBelow);
    EXPECT_EQ(owner->places, (std::vector<Rect>{Rect(20, 20, 120, 200), Rect(20, 20, 120, 50)}));
}

/** Three rows; records the rows opened. */
class MenuRows : public Implements<Object, IItemModel> {
public:
    void connectView(IUnknown*) override {}
    void disconnectView(IUnknown*) override {}
    std::int32_t getItemCount() override { return 3; }
    bool getItemTitle(String& title, const ItemIndex& item) override {
        title = String::fromUTF8(("Entry " + std::to_string(item.getRow())).c_str());
        return true;
    }
    bool openItem(const ItemIndex& item, std::int32_t) override {
        opened.push_back(item.getRow());
        return true;
    }
    std::vector<std::int64_t> opened;
};

// A tree menu of an item source: a release on a row opens it and closes with a choice; without input the
// menu closes without one; a menu is shown only in the tree menu mode.
TEST_F(PopupFixture, ATreeMenuOpensTheRowReleasedOn) {
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    auto rows = makeRef<MenuRows>();
    IUnknown* content = static_cast<IItemModel*>(rows.get());
    // Row 1 of the menu lies at window y 40 + 18 .. 40 + 36.
    backend->inject(test::pressAt(idOf(window.get()), Point(30, 65)));
    backend->inject(test::releaseAt(idOf(window.get()), Point(30, 65)));
    EXPECT_TRUE(selector->showContent(content, "TreeMenu", placement()));
    EXPECT_EQ(rows->opened, (std::vector<std::int64_t>{1}));
    EXPECT_EQ(selector->getChoice(), 1);
    EXPECT_EQ(selector->getResult(), 1);
    EXPECT_FALSE(selector->showContent(content, "TreeMenu", placement()));
    EXPECT_FALSE(selector->showContent(content, "List", placement()));
    EXPECT_EQ(rows->opened.size(), 1u);
}

/** Three icons of 20 x 16 points in three columns. */
class IconPalette : public Implements<Object, IPalette> {
public:
    IconPalette() {
        for (auto& icon : icons)
            icon = adoptRef<IImage>(ZorvCreateBitmap(20, 16, kBitmapARGB32, 1));
    }
    std::int32_t countEntries() const override { return 3; }
    bool getCellSize(std::int32_t& columns, std::int32_t& width, std::int32_t& height) const override {
        columns = 3;
        width = std::max(width, 20);
        height = std::max(height, 16);
        return true;
    }
    IImage* getIcon(std::int32_t index) const override {
        return index >= 0 && index < 3 ? icons[static_cast<std::size_t>(index)].get() : nullptr;
    }
    ObjectRef<IImage> icons[3];
};

// A palette of icons, given as a palette parameter's palette, shows as a grid of its own cells (24 x 20
// with the margin): a release on the third cell chooses it. A palette without icons is no content.
TEST_F(PopupFixture, AnIconPaletteShowsItsCellsAndAReleaseChoosesOne) {
    ObjectRef<IPopupSelector> selector = adoptRef(createPopupSelector());
    auto icons = makeRef<IconPalette>();
    auto param = makeRef<PaletteParam>(MutableCString("palette"), icons.get());
    // The grid lies below the anchor at window (20, 40); cell 2 spans x 20 + 48 .. 20 + 72.
    backend->inject(test::pressAt(idOf(window.get()), Point(80, 50)));
    backend->inject(test::releaseAt(idOf(window.get()), Point(80, 50)));
    EXPECT_TRUE(selector->showContent(param->asUnknown(), "", placement()));
    EXPECT_EQ(selector->getChoice(), 2);

    auto plain = makeRef<test::FakeEntryPalette>(3);
    EXPECT_FALSE(selector->showContent(static_cast<IPalette*>(plain.get()), "", placement()));
}

struct PlaceCase {
    const char* what;
    Point size;
    Point minSize;
    Point maxSize;
    std::int32_t code;
    Rect expected;
};

class PopupPlace : public PopupFixture, public ::testing::WithParamInterface<PlaceCase> {};

// The limits of a placement; the no-limit value and its negative mean none, limits that make no sense
// change nothing, and the code says where the popup goes.
TEST_P(PopupPlace, SizeLimitsAndCodes) {
    const PlaceCase& c = GetParam();
    PopupPlacement place = placement();
    place.minSize = c.minSize;
    place.maxSize = c.maxSize;
    EXPECT_EQ(PopupSelector::placeFor(place, c.size, c.code, Point(100, 120)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    PopupSelector, PopupPlace,
    ::testing::Values(
        PlaceCase{"no limits",
                  {150, 90},
                  {-kPopupNoLimit, -kPopupNoLimit},
                  {kPopupNoLimit, kPopupNoLimit},
                  0x33,
                  Rect(20, 40, 170, 130)},
        PlaceCase{"a maximum", {150, 90}, {0, 0}, {50, 30}, 0x33, Rect(20, 40, 70, 70)},
        PlaceCase{
            "a minimum", {10, 10}, {40, 20}, {kPopupNoLimit, kPopupNoLimit}, 0x33, Rect(20, 40, 60, 60)},
        PlaceCase{"negative maximum limits nothing", {30, 30}, {0, 0}, {-5, -5}, 0x33, Rect(20, 40, 50, 70)},
        PlaceCase{"a huge size stops at the no limit value",
                  {0x7FFFFFFF, 10},
                  {0, 0},
                  {kPopupNoLimit, kPopupNoLimit},
                  0x33,
                  Rect(20, 40, 20 + kPopupNoLimit, 50)},
        PlaceCase{"at the pointer",
                  {30, 30},
                  {0, 0},
                  {kPopupNoLimit, kPopupNoLimit},
                  0x44,
                  Rect(100, 120, 130, 150)},
        PlaceCase{"another code places below",
                  {30, 30},
                  {0, 0},
                  {kPopupNoLimit, kPopupNoLimit},
                  0x12,
                  Rect(20, 40, 50, 70)}),
    test::CaseName());

// Peers find it by this identifier.
TEST(DesignIdentifiers, PopupSelectorClassIsTheAgreedOne) {
    String text;
    kPopupSelectorClass.toString(text);
    EXPECT_EQ(text.toUTF8(), "{FCDB7599-685E-4E20-9C7B-4CC21A2BDE00}");
}

} // namespace
} // namespace tz

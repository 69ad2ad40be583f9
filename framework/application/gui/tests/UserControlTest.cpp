/*
 * Checks the life of a control together with its native view, the events it answers itself or
 * passes on, and the set-up it gives a new view. Making a control returns a reference to the view,
 * which owns the control as its controller, so tests reach the control back through the view. Most
 * of the tests run on fake views that are listed as they are made, log what they receive, and can
 * be told to refuse creation or the controller. The last test repeats the ownership check on the
 * GUI's own view inside a window.
 */
#include "framework/application/gui/UserControl.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/testing/ServiceTesting.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tz {
namespace {

using test::FakeNativeView;
using Forwarded = FakeNativeView::Forwarded;

/** A theme that shows its reference count. */
class CountedTheme : public Counted<ITheme> {
public:
    // Null answers are enough for the lookups, since the tests use this theme only as an object
    // whose references can be counted.
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    IView* createView(const char*, IUnknown*) override { return nullptr; }
    std::int32_t count() const { return referenceCount(); }
};

/** A control that tells when it ends. */
class EndingControl : public UserControl {
public:
    // The flag belongs to the test and must outlive the control, because the destructor writes to
    // it.
    EndingControl(bool& ended, const Rect& size = Rect()) : UserControl(size), ended(ended) {}
    ~EndingControl() override { ended = true; }

private:
    bool& ended;
};

class UserControlTest : public test::ServicesTest {
protected:
    void TearDown() override {
        // The theme test installs a source that refers to one of its local variables, which is
        // gone by now. Clearing it before the base tears down keeps it from being called again.
        setApplicationThemeSource({});
        test::ServicesTest::TearDown();
    }

    /** A plain control and its view (the maker's reference). */
    ObjectRef<IView> makeControl(const Rect& size = Rect(), std::uint32_t style = 0, std::uint32_t style2 = 0,
                                 const String& title = String()) {
        return UserControl::make<UserControl>(size, style, style2, title);
    }
    // Needs at least one view made in the test, since back() on an empty vector is undefined.
    // After a second makeControl it means the newer view.
    FakeNativeView& lastView() { return *views.made.back(); }
    // The casts are unchecked, so this works only for fake views that still have a controller.
    static UserControl& controlOf(IView* view) {
        auto* host = static_cast<FakeNativeView*>(view);
        return *static_cast<UserControl*>(host->getController());
    }

    test::FakeViewScope views;
};

// Construction and lifetime

TEST_F(UserControlTest, BecomesTheControllerOfItsViewWhichKeepsItAlive) {
    bool ended = false;
    // Only the view is returned. Its reference to the controller is what keeps the control alive,
    // so the test holds no reference to the control itself.
    ObjectRef<IView> view = UserControl::make<EndingControl>(ended);
    ASSERT_TRUE(view);
    ASSERT_EQ(views.made.size(), 1u);
    EXPECT_EQ(static_cast<IView*>(views.made[0]), view.get());
    auto* control = static_cast<UserControl*>(lastView().getController());
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->getView(), view.get());
    EXPECT_FALSE(ended);

    view.reset(); // the view ends and drops its controller
    EXPECT_TRUE(ended);
}

TEST_F(UserControlTest, DestroyLeavesTheView) {
    bool ended = false;
    ObjectRef<IView> view = UserControl::make<EndingControl>(ended);
    ASSERT_TRUE(view);
    // The control makes its view drop it, and as that was the last reference the control ends
    // during this call. The view lives on because the test still holds it.
    lastView().getController()->destroy();
    EXPECT_TRUE(ended);
    EXPECT_EQ(lastView().getController(), nullptr);
}

TEST_F(UserControlTest, WithoutANativeViewTheControlKeepsTheMakersReferenceAndSkipsTheView) {
    views.refuse = true;
    bool ended = false;
    // Made directly rather than through make, which returns only a view and so comes back empty
    // when there is none, as the last line of the test shows. The reference held here is the only
    // thing keeping the control alive.
    ObjectRef<EndingControl> control = makeRef<EndingControl>(ended, Rect(0, 0, 10, 10));
    EXPECT_EQ(control->getView(), nullptr);
    EXPECT_FALSE(ended);

    // Every event that would reach the view answers as if the view declined.
    MouseEvent down = MouseEvent::make(MouseEvent::kDown, Point(1, 1), kLeftButton);
    EXPECT_FALSE(control->handleEvent(down));
    ViewEvent draw(ViewEvent::kDraw);
    // Draw and sized events count as handled whatever the view says, whereas a mouse down gives
    // back the view's own answer, here a refusal.
    EXPECT_TRUE(control->handleEvent(draw));
    ViewEvent sized(ViewEvent::kSized);
    EXPECT_TRUE(control->handleEvent(sized));
    // With no view to leave, destroy releases nothing. The maker's reference still decides when
    // the control ends.
    control->destroy();
    EXPECT_FALSE(ended);

    control.reset();
    EXPECT_TRUE(ended);

    EXPECT_FALSE(UserControl::make<EndingControl>(ended));
}

TEST_F(UserControlTest, AViewThatTakesNoControllerCountsAsNoView) {
    // The view is created but does not hold on to the controller given to it. A control that kept
    // such a view would depend on an owner that does not own it, so it reports no view and lives
    // by the maker's reference.
    views.prepare = [](FakeNativeView& view) { view.keepsController = false; };
    bool ended = false;
    ObjectRef<EndingControl> control = makeRef<EndingControl>(ended, Rect(0, 0, 10, 10));
    EXPECT_EQ(control->getView(), nullptr);
    EXPECT_FALSE(ended);
    control.reset();
    EXPECT_TRUE(ended);
}

TEST_F(UserControlTest, CloneSharesTheAttachedObjectWithoutAView) {
    ObjectRef<IView> view = makeControl();
    UserControl& control = controlOf(view.get());
    ObjectRef<CountedTheme> attached = makeRef<CountedTheme>();
    control.setAttachedObject(attached.get());
    // One reference is the test's and one the control's. The clone takes its own, making 3, and
    // gives it back when it ends.
    EXPECT_EQ(attached->count(), 2);

    ObjectRef<Object> copy = adoptRef(control.clone());
    auto* clone = static_cast<UserControl*>(copy.get());
    EXPECT_EQ(clone->getView(), nullptr);
    EXPECT_EQ(clone->getAttachedObject(), attached.get());
    EXPECT_EQ(attached->count(), 3);
    // Cloning must not create a second native view, so the number of views made stays at 1.
    EXPECT_EQ(views.made.size(), 1u);
    copy.reset();
    EXPECT_EQ(attached->count(), 2);
}

TEST_F(UserControlTest, AttachedControllerIsTheAttachedObjectsControllerFace) {
    ObjectRef<IView> view = makeControl();
    UserControl& control = controlOf(view.get());
    EXPECT_EQ(control.getAttachedController(), nullptr);

    ObjectRef<IView> other = makeControl();
    IViewController* otherController = lastView().getController();
    // The other view's controller serves as an attached object that does have the controller
    // interface. The theme attached later has none, so the answer is null although an object is
    // attached.
    control.setAttachedObject(otherController);
    EXPECT_EQ(control.getAttachedController(), otherController);

    ObjectRef<CountedTheme> plain = makeRef<CountedTheme>();
    control.setAttachedObject(plain.get());
    EXPECT_EQ(control.getAttachedController(), nullptr);
    control.setAttachedObject(nullptr);
}

// Event dispatch

struct DispatchCase {
    const char* what;
    std::int32_t eventClass;
    std::int32_t type;
    // What the fake view answers if asked. Mouse move sets it to false yet expects true, which
    // shows that the control gave the answer itself.
    bool viewAnswers;
    bool expected;
    // The exact class and type pairs the view must receive. An empty list means that the event may
    // not reach it at all.
    std::vector<Forwarded> forwarded;
};

class UserControlDispatchTest : public UserControlTest, public ::testing::WithParamInterface<DispatchCase> {};

/** A record of the class's own layout with class and type set. */
bool dispatch(UserControl& control, std::int32_t eventClass, std::int32_t type) {
    // Class and type are written over what the constructor set, so unknown types such as 2 for a
    // key can be sent in a record that still has the right layout for its class.
    auto send = [&](GUIEvent& event) {
        event.eventClass = eventClass;
        event.type = type;
        return control.handleEvent(event);
    };
    switch (eventClass) {
    case kKeyEvent: {
        KeyEvent event;
        return send(event);
    }
    case kMouseEvent: {
        MouseEvent event;
        return send(event);
    }
    case kWheelEvent: {
        WheelEvent event;
        return send(event);
    }
    case kGestureEvent: {
        GestureEvent event;
        return send(event);
    }
    case kTouchEvent: {
        TouchEvent event;
        return send(event);
    }
    case kDragEvent: {
        DragEvent event;
        return send(event);
    }
    case kViewEvent: {
        ViewEvent event;
        return send(event);
    }
    case kColorSchemeEvent: {
        ColorSchemeEvent event;
        return send(event);
    }
    // Classes without a case above, such as focus, and unknown numbers such as 14 or -1 go out as
    // a base record carrying only class and type.
    default: {
        GUIEvent event;
        return send(event);
    }
    }
}

TEST_P(UserControlDispatchTest, AnswersAndForwardsAsTheTableSays) {
    const DispatchCase& c = GetParam();
    ObjectRef<IView> view = makeControl();
    FakeNativeView& fake = lastView();
    // Drops whatever the making of the control may have forwarded, so that only the dispatched
    // event is compared.
    fake.forwarded.clear();
    fake.defaultAnswer = c.viewAnswers;
    EXPECT_EQ(dispatch(controlOf(view.get()), c.eventClass, c.type), c.expected);
    EXPECT_EQ(fake.forwarded, c.forwarded);
}

// Classes and types are written as numbers, so a change in the value of a constant would show up
// here as well. Mouse down, wheel and gesture return the view's answer. Draw and sized are
// forwarded too, but are answered true even when the view declines.
INSTANTIATE_TEST_SUITE_P(
    EveryClassAndType, UserControlDispatchTest,
    ::testing::Values(
        DispatchCase{"key down", 1, 0, true, false, {}}, DispatchCase{"key up", 1, 1, true, false, {}},
        DispatchCase{"key unknown type", 1, 2, true, false, {}},
        DispatchCase{"mouse down view takes", 2, 0, true, true, {{2, 0}}},
        DispatchCase{"mouse down view declines", 2, 0, false, false, {{2, 0}}},
        DispatchCase{"mouse up", 2, 1, true, false, {}}, DispatchCase{"mouse enter", 2, 2, true, false, {}},
        DispatchCase{"mouse move", 2, 3, false, true, {}}, DispatchCase{"mouse leave", 2, 4, false, true, {}},
        DispatchCase{"mouse unknown type", 2, 5, true, false, {}},
        DispatchCase{"wheel view takes", 3, 0, true, true, {{3, 0}}},
        DispatchCase{"wheel view declines", 3, 0, false, false, {{3, 0}}},
        DispatchCase{"wheel unknown type", 3, 1, true, false, {}},
        DispatchCase{"gesture view takes", 4, 0, true, true, {{4, 0}}},
        DispatchCase{"gesture view declines", 4, 0, false, false, {{4, 0}}},
        DispatchCase{"touch", 5, 0, true, false, {}}, DispatchCase{"focus", 6, 0, false, true, {}},
        DispatchCase{"drag enter", 7, 0, true, false, {}}, DispatchCase{"drag over", 7, 1, false, true, {}},
        DispatchCase{"drag leave", 7, 2, false, true, {}}, DispatchCase{"drop", 7, 3, true, false, {}},
        DispatchCase{"drag unknown type", 7, 4, true, false, {}},
        DispatchCase{"tooltip", 8, 0, true, false, {}}, DispatchCase{"context menu", 9, 0, true, false, {}},
        DispatchCase{"command", 10, 0, true, false, {}}, DispatchCase{"draw", 11, 0, false, true, {{11, 0}}},
        DispatchCase{"view update", 11, 1, true, false, {}}, DispatchCase{"activate", 11, 2, false, true, {}},
        DispatchCase{"deactivate", 11, 3, false, true, {}}, DispatchCase{"attached", 11, 4, false, true, {}},
        DispatchCase{"removed", 11, 5, false, true, {}}, DispatchCase{"sized", 11, 6, false, true, {{11, 6}}},
        DispatchCase{"refresh", 11, 7, false, true, {}},
        DispatchCase{"display changed", 11, 8, false, true, {}},
        DispatchCase{"style changed", 11, 9, false, true, {}},
        DispatchCase{"view unknown type", 11, 10, true, false, {}},
        DispatchCase{"window", 12, 0, false, true, {}}, DispatchCase{"colour scheme", 13, 0, false, true, {}},
        DispatchCase{"window unknown type", 12, 1, false, false, {}},
        DispatchCase{"focus unknown type", 6, 2, false, false, {}},
        DispatchCase{"class 14", 14, 0, true, false, {}}, DispatchCase{"class 0", 0, 0, true, false, {}},
        DispatchCase{"negative class", -1, 0, true, false, {}}),
    test::CaseName());

TEST_F(UserControlTest, SizedEventReachesTheViewWithItsPayload) {
    ObjectRef<IView> view = makeControl();
    ViewEvent sized(ViewEvent::kSized);
    sized.rect = Rect(1, 2, 30, 40);
    EXPECT_TRUE(controlOf(view.get()).handleEvent(sized));
    EXPECT_EQ(lastView().forwardedSize, Rect(1, 2, 30, 40));
}

// The set-up of a new view

struct SetupCase {
    const char* what;
    Rect size;
    std::uint32_t style;
    std::uint32_t style2;
    const char* title;
    Rect expectedFrame;
    bool sizeSet;
    // Signed and 64 bits wide, so it can hold both 32-bit style words and still leave -1 free as
    // the mark.
    std::int64_t expectedStyle; // -1: not set
    bool titleSet;
};

class SetupViewTest : public UserControlTest, public ::testing::WithParamInterface<SetupCase> {};

TEST_P(SetupViewTest, SetsOnlyWhatIsGiven) {
    const SetupCase& c = GetParam();
    // A frame of 20 by 30 away from the origin, so an edge that was kept can be told from one that
    // was set to zero.
    views.prepare = [](FakeNativeView& view) { view.frame = Rect(5, 6, 25, 36); };
    ObjectRef<IView> view = makeControl(c.size, c.style, c.style2, String(c.title));
    FakeNativeView& fake = lastView();
    EXPECT_EQ(fake.frame, c.expectedFrame);
    // One entry means the size was set a single time. An empty list shows that the setter was not
    // called, which comparing frames alone could not prove.
    EXPECT_EQ(fake.sizeFlags, c.sizeSet ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{});
    if (c.expectedStyle < 0) {
        EXPECT_EQ(fake.properties.count(kViewStyle), 0u);
    } else {
        ASSERT_EQ(fake.properties.count(kViewStyle), 1u);
        EXPECT_EQ(fake.properties[kViewStyle].intValue, c.expectedStyle);
        // Reading back must split the stored value into the same two words that were packed.
        const PackedOption read = PackedOption::read(view.get());
        EXPECT_EQ(read.first, c.style);
        EXPECT_EQ(read.second, c.style2);
    }
    EXPECT_EQ(fake.properties.count(kViewTitle), c.titleSet ? 1u : 0u);
    EXPECT_TRUE(View::getTitle(view.get()) == String(c.title));
    EXPECT_EQ(fake.properties.count(kViewTheme), 0u); // no application theme
}

// A size with only a width keeps position and height: 5 + 100 puts the right edge at 105 and the
// bottom stays 36. A height of 50 alone gives a bottom of 6 + 50 = 56. The inverted rectangle sets
// nothing. For styles the second word goes into the upper half, so 0x80000001 and 2 pack to
// 0x0000000280000001. Were the first word widened as a signed number, its top bit would fill the
// upper half and destroy the 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupViewTest,
    ::testing::Values(
        SetupCase{"nothing given", Rect(), 0, 0, "", Rect(5, 6, 25, 36), false, -1, false},
        SetupCase{"whole rectangle", Rect(1, 2, 11, 22), 0, 0, "", Rect(1, 2, 11, 22), true, -1, false},
        SetupCase{"width only", Rect(0, 0, 100, 0), 0, 0, "", Rect(5, 6, 105, 36), true, -1, false},
        SetupCase{"height only", Rect(0, 0, 0, 50), 0, 0, "", Rect(5, 6, 25, 56), true, -1, false},
        SetupCase{"inverted rectangle", Rect(10, 10, 5, 5), 0, 0, "", Rect(5, 6, 25, 36), false, -1, false},
        SetupCase{"first style word", Rect(), 0x21, 0, "", Rect(5, 6, 25, 36), false, 0x21, false},
        SetupCase{"second style word only", Rect(), 0, 7, "", Rect(5, 6, 25, 36), false,
                  std::int64_t{7} << 32, false},
        SetupCase{"first word with top bit keeps the second", Rect(), 0x80000001u, 2, "", Rect(5, 6, 25, 36),
                  false, 0x0000000280000001, false},
        SetupCase{"title", Rect(), 0, 0, "Level", Rect(5, 6, 25, 36), false, -1, true}),
    test::CaseName());

TEST_F(UserControlTest, SetupHandsTheApplicationThemeWithoutAReferenceOfItsOwn) {
    ObjectRef<CountedTheme> theme = makeRef<CountedTheme>();
    // No reference is added on the way, so whoever supplies the theme must keep it alive as long
    // as views use it. Here the theme is declared before the view and therefore outlives it.
    setApplicationThemeSource([&] { return static_cast<ITheme*>(theme.get()); });
    ObjectRef<IView> view = makeControl();
    FakeNativeView& fake = lastView();
    EXPECT_EQ(fake.setLog, std::vector<std::int32_t>{kViewTheme}); // nothing but the theme
    EXPECT_EQ(View::getTheme(view.get()), theme.get());
    EXPECT_EQ(theme->count(), 1); // the fake view keeps none either
}

TEST_F(UserControlTest, PackedOptionAppliesBothWordsUnsigned) {
    ObjectRef<IView> view = makeControl();
    PackedOption option = PackedOption::read(view.get());
    EXPECT_EQ(option.first, 0u);
    EXPECT_EQ(option.second, 0u);
    // Sets the top bit of the first word to show that it does not spill over: 0x10 shifted up by
    // 32 bits plus 0x80000000 gives 0x0000001080000000. The option remembers the view it was read
    // from, so apply needs no argument.
    option.first |= 0x80000000u;
    option.second = 0x10;
    option.apply();
    EXPECT_EQ(lastView().properties[kViewStyle].intValue, std::int64_t{0x0000001080000000});
    const PackedOption again = PackedOption::read(view.get());
    EXPECT_EQ(again.first, 0x80000000u);
    EXPECT_EQ(again.second, 0x10u);

    PackedOption none;
    none.apply(); // no target: nothing
}

// With the GUI's own native view

class RealViewTest : public test::ServicesTest {};

TEST_F(RealViewTest, ControlLivesWithTheGuisViewAndSetsItUp) {
    bool ended = false;
    {
        ObjectRef<IView> view = UserControl::make<EndingControl>(ended, Rect(0, 0, 50, 20));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->getSize(), Rect(0, 0, 50, 20));
        ObjectRef<IView> window = makeWindow(Rect(0, 0, 200, 100));
        // The window takes its own reference to the child, so dropping the test's reference does
        // not end the control.
        ASSERT_TRUE(window->addChild(view.get()));
        view.reset(); // the window keeps it
        EXPECT_FALSE(ended);
        gui.closeWindow(window.get());
    }
    // Checked outside the block because the local window reference lasts until the block closes.
    EXPECT_TRUE(ended);
}

} // namespace
} // namespace tz

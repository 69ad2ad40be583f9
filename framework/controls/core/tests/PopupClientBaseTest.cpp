// The popup client's closing rules: presses and releases by the flag bits, keys, gestures and the
// defaults of the other client operations.
#include "framework/controls/core/PopupClientBase.h"

#include "foundation/objects/core/Object.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Short names for the tables below. In the case labels, accepting counts as closing with the
// choice and passing as leaving the popup open.
constexpr std::int32_t kPass = IPopupSelectorClient::kPass;
constexpr std::int32_t kCancel = IPopupSelectorClient::kCancel;
constexpr std::int32_t kAccept = IPopupSelectorClient::kAccept;

/** A popup owner as the system's popups are: an object that lists the client part among its faces. */
class TestPopupOwner : public Implements<Object, PopupClientBase> {
public:
    // The initializer sets the member from the parameter of the same name. The flags go through
    // setFlags, as they would in a real subclass.
    explicit TestPopupOwner(std::uint32_t flags, bool accepts = true) : accepts(accepts) { setFlags(flags); }

    // Stands for whether the current choice is valid. The answer is fixed per owner, so each case
    // controls it without looking at the event.
    bool acceptsCurrent(const GUIEvent& /*event*/) override { return accepts; }

    bool accepts;
};

// Converts to the client interface, so the tests call the operations the way a popup selector does
// and not through the owner's class.
IPopupSelectorClient& clientOf(TestPopupOwner& owner) { return owner; }

// ---- presses and releases ------------------------------------------------------------------------------

enum class Step { kPress, kRelease, kOpened };

// The defaults describe a step without keys that is passed on, so {Step::kPress} alone means a
// plain press that must not close.
struct StepCase {
    Step step;
    std::uint32_t keys = 0;
    std::int32_t answer = kPass; // ignored for kOpened
};

struct PressCase {
    const char* what;
    // The low bits are independent rules: 1 closes on a press, 2 on a release, 4 turns on the
    // press test and 8 closes on a swipe.
    std::uint32_t flags;
    // False makes the owner refuse its current choice, which blocks every accepting answer.
    bool accepts;
    std::vector<StepCase> steps;
};

std::ostream& operator<<(std::ostream& out, const PressCase& c) { return out << c.what; }

class PopupPressRelease : public ::testing::TestWithParam<PressCase> {};

// One owner goes through all steps of a case, because the answer to a release can depend on the
// press before it.
TEST_P(PopupPressRelease, AnswersEachStepInTurn) {
    const PressCase& c = GetParam();
    auto owner = makeRef<TestPopupOwner>(c.flags, c.accepts);
    IPopupSelectorClient& client = clientOf(*owner);
    // Opening comes first, as it resets the ignored release; the kOpened steps repeat it in the
    // middle of a case.
    client.popupOpened();
    int index = 0;
    for (const StepCase& s : c.steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        if (s.step == Step::kOpened) {
            client.popupOpened();
            continue;
        }
        MouseEvent event(s.step == Step::kPress ? MouseEvent::kDown : MouseEvent::kUp);
        // Sets the button and key state directly, replacing whatever the event started with.
        event.keys = s.keys;
        const std::int32_t answer =
            s.step == Step::kPress ? client.onPress(event) : client.onRelease(event, nullptr);
        EXPECT_EQ(answer, s.answer);
    }
}

constexpr std::uint32_t kRight = kRightButton;

// With flags 2 | 4 a press passes and arms the owner. Both releases after it are then ignored, not
// just the first, until popupOpened clears the state and the next release accepts. With flag 1
// added, a press that closes does not arm, so the release after it still accepts. A right button
// press does not close, and therefore arms.
const PressCase kPressCases[] = {
    {"nothing closes without flags", 0, true, {{Step::kPress}, {Step::kRelease}}},
    {"press closes", 1, true, {{Step::kPress, 0, kAccept}}},
    {"press with other buttons and keys closes", 1, true, {{Step::kPress, 0x7B, kAccept}}},
    {"right button press stays", 1, true, {{Step::kPress, kRight, kPass}}},
    {"press stays when the choice is not valid", 1, false, {{Step::kPress}}},
    {"release closes after a press that passes", 2, true, {{Step::kPress}, {Step::kRelease, 0, kAccept}}},
    {"right button release stays", 2, true, {{Step::kRelease, kRight, kPass}}},
    {"release stays when the choice is not valid", 2, false, {{Step::kRelease}}},
    {"press arms and the next release is ignored until reopened",
     2 | 4,
     true,
     {{Step::kPress}, {Step::kRelease}, {Step::kRelease}, {Step::kOpened}, {Step::kRelease, 0, kAccept}}},
    {"press test alone arms nothing", 4, true, {{Step::kPress}, {Step::kRelease}}},
    {"closing press does not arm",
     1 | 2 | 4,
     true,
     {{Step::kPress, 0, kAccept}, {Step::kRelease, 0, kAccept}}},
    {"right button press arms", 1 | 2 | 4, true, {{Step::kPress, kRight}, {Step::kRelease}}},
    {"refused press still arms",
     1 | 2 | 4,
     false,
     {{Step::kPress}, {Step::kOpened}, {Step::kRelease, 0, kPass}}},
};

INSTANTIATE_TEST_SUITE_P(PopupClientBase, PopupPressRelease, ::testing::ValuesIn(kPressCases),
                         test::CaseName());

// The ignored release is kept as a bit in the same word as the public flags. Subclasses can see it
// through getFlags, but only a press and popupOpened may change it.
TEST(PopupFlags, TheInternalBitBelongsToTheBase) {
    auto owner = makeRef<TestPopupOwner>(2 | 4);
    MouseEvent press(MouseEvent::kDown);
    MouseEvent release(MouseEvent::kUp);
    EXPECT_EQ(owner->onPress(press), kPass);
    EXPECT_EQ(owner->getFlags(), 2u | 4u | PopupClientBase::kReleaseIgnored);

    owner->setFlags(2); // a subclass changing its rules while the release is ignored
    // Replacing the flags with 2 also drops the 4, yet the release stays ignored: the bit, once
    // set, does not depend on the flag that led to it.
    EXPECT_EQ(owner->getFlags(), 2u | PopupClientBase::kReleaseIgnored);
    EXPECT_EQ(owner->onRelease(release, nullptr), kPass);
    // Clearing the bit by name has no effect either, as the next release shows by still passing.
    owner->setFlag(PopupClientBase::kReleaseIgnored, false);
    EXPECT_EQ(owner->onRelease(release, nullptr), kPass);

    // Reopening is the way to clear the bit, and it leaves the public flag 2 in place.
    owner->popupOpened();
    EXPECT_EQ(owner->getFlags(), 2u);
    owner->setFlags(0xFF);
    // Only the low four bits are taken from the caller: 0xFF becomes 0x0F.
    EXPECT_EQ(owner->getFlags(), 0x0Fu);
    // Several flags can be changed in one call: 0x0F without 1 and 8 leaves 0x06.
    owner->setFlag(PopupClientBase::kCloseOnPress | PopupClientBase::kCloseOnSwipe, false);
    EXPECT_EQ(owner->getFlags(), 0x06u);
    // No press has come since the reopening, so the release is not ignored and flag 2 lets it
    // close.
    EXPECT_EQ(owner->onRelease(release, nullptr), kAccept);
}

// ---- keys ----------------------------------------------------------------------------------------------

struct KeyCase {
    const char* what;
    std::int32_t keyCode;
    // Matters for return and enter only; escape has to cancel without a valid choice too.
    bool accepts;
    std::int32_t answer;
};

std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.what; }

class PopupKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PopupKeys, ReturnAndEnterAcceptEscapeCancelsWhateverTheFlags) {
    const KeyCase& c = GetParam();
    // No flags and all four flags are the two extremes; the same answer from both shows that keys
    // do not depend on the closing rules.
    for (std::uint32_t flags : {0u, 0x0Fu}) {
        auto owner = makeRef<TestPopupOwner>(flags, c.accepts);
        KeyEvent key;
        key.keyCode = c.keyCode;
        EXPECT_EQ(clientOf(*owner).onKey(key), c.answer) << "flags " << flags;
    }
}

// Return and enter need a valid choice and otherwise pass, so the popup stays open. Every other
// key listed passes, which leaves it for someone else to handle.
const KeyCase kKeyCases[] = {
    {"return accepts", kKeyReturn, true, kAccept},
    {"enter accepts", kKeyEnter, true, kAccept},
    {"return passes when the choice is not valid", kKeyReturn, false, kPass},
    {"enter passes when the choice is not valid", kKeyEnter, false, kPass},
    {"escape cancels", kKeyEscape, true, kCancel},
    {"escape cancels even without a valid choice", kKeyEscape, false, kCancel},
    {"delete passes", kKeyDelete, true, kPass},
    {"tab passes", kKeyTab, true, kPass},
    {"space passes", kKeySpace, true, kPass},
    {"character passes", kKeyCharacter, true, kPass},
    {"no key passes", kKeyNone, true, kPass},
};

INSTANTIATE_TEST_SUITE_P(PopupClientBase, PopupKeys, ::testing::ValuesIn(kKeyCases), test::CaseName());

// ---- gestures ------------------------------------------------------------------------------------------

enum class Target { kNone, kPlainView, kScrollView };
// kNotAView passes a live object that has no view interface, which must be treated like no view at
// all and not be cast blindly.
enum class PopupView { kNone, kView, kNotAView };

struct GestureCase {
    const char* what;
    std::uint32_t flags;
    bool accepts;
    std::int32_t eventClass;
    // Read according to eventClass: for a mouse event 0 is a press and 1 a release, and for a
    // gesture it holds both kind and phase.
    std::int32_t typeOrCode; // mouse type, or gesture code
    Point where;             // press position
    PopupView view;
    // The view under the gesture. A scroll view there keeps the swipe for itself, so the popup
    // must stay open.
    Target target;
    std::int32_t answer;
};

std::ostream& operator<<(std::ostream& out, const GestureCase& c) { return out << c.what; }

// GUITest already brings the GoogleTest base class, so only the parameter interface is added.
// TestWithParam would bring in that base a second time.
class PopupGestures : public test::GUITest, public ::testing::WithParamInterface<GestureCase> {};

TEST_P(PopupGestures, ClosesOnTheGesturesItsFlagsName) {
    const GestureCase& c = GetParam();
    auto owner = makeRef<TestPopupOwner>(c.flags, c.accepts);
    // Press positions are measured in the view's own coordinates. (5, 5) counts as inside although
    // the view starts at (10, 10) in its parent, and (100, 5) is just past the right edge.
    ObjectRef<IView> popupView = makeView(Rect(10, 10, 110, 60)); // 100 x 50 in its own coordinates
    ObjectRef<Object> notAView = makeRef<TestPopupOwner>(0);
    ObjectRef<IView> target =
        makeView(c.target == Target::kScrollView ? kScrollViewClass : kPlainViewClass, Rect(0, 0, 20, 20));
    // The cast gives the branches of the conditional the common type IUnknown*.
    IUnknown* view = c.view == PopupView::kView       ? static_cast<IUnknown*>(popupView.get())
                     : c.view == PopupView::kNotAView ? notAView->asUnknown()
                                                      : nullptr;
    IUnknown* targetView = c.target == Target::kNone ? nullptr : target.get();

    std::int32_t answer = 0;
    if (c.eventClass == kMouseEvent) {
        MouseEvent press = MouseEvent::make(c.typeOrCode, c.where, kLeftButton);
        answer = clientOf(*owner).onGesture(press, view, targetView);
    } else if (c.eventClass == kGestureEvent) {
        GestureEvent gesture;
        gesture.code = static_cast<std::uint32_t>(c.typeOrCode);
        answer = clientOf(*owner).onGesture(gesture, view, targetView);
    } else {
        // For other event classes a bare event is enough, since the expected answer is to pass
        // whatever it holds.
        GUIEvent other(c.eventClass, c.typeOrCode);
        answer = clientOf(*owner).onGesture(other, view, targetView);
    }
    EXPECT_EQ(answer, c.answer);
}

// A gesture code joins a kind with a phase in its low three bits. 0xB is binary 1011, whose low
// three bits are 3, so kSwipe | 0xB counts as a moving swipe.
constexpr std::int32_t kSwipe = GestureEvent::kSwipe;
// A tap is judged by the rule for the press it stands for: its end, phase 4, needs flag 1, and its
// cancelling, phase 5, needs flag 4.
constexpr std::int32_t kTap = GestureEvent::kTap;

// A mouse press closes only with flag 4, a valid choice and a position inside a real view. A swipe
// needs flag 8 and closes in phases 0 and 3, but not in 2 or 4. The bit 0x200000 lies outside the
// kind and is ignored, while 0x140003 has other kind bits and so is no swipe. Rows with 0x0F show
// events that pass even when every flag is set.
const GestureCase kGestureCases[] = {
    {"press inside the view", 4, true, kMouseEvent, 0, {5, 5}, PopupView::kView, Target::kNone, kAccept},
    {"press on the last pixel", 4, true, kMouseEvent, 0, {99, 49}, PopupView::kView, Target::kNone, kAccept},
    {"press outside the view", 4, true, kMouseEvent, 0, {100, 5}, PopupView::kView, Target::kNone, kPass},
    {"press without the press test",
     1 | 2 | 8,
     true,
     kMouseEvent,
     0,
     {5, 5},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"press when the choice is not valid",
     4,
     false,
     kMouseEvent,
     0,
     {5, 5},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"release inside the view", 4, true, kMouseEvent, 1, {5, 5}, PopupView::kView, Target::kNone, kPass},
    {"press without a view", 4, true, kMouseEvent, 0, {5, 5}, PopupView::kNone, Target::kNone, kPass},
    {"press with an object that is no view",
     4,
     true,
     kMouseEvent,
     0,
     {5, 5},
     PopupView::kNotAView,
     Target::kNone,
     kPass},
    {"swipe starting", 8, true, kGestureEvent, kSwipe | 0, {}, PopupView::kView, Target::kPlainView, kAccept},
    {"swipe moving", 8, true, kGestureEvent, kSwipe | 3, {}, PopupView::kView, Target::kNone, kAccept},
    {"swipe phase from the low three bits",
     8,
     true,
     kGestureEvent,
     kSwipe | 0xB,
     {},
     PopupView::kView,
     Target::kNone,
     kAccept},
    {"swipe beginning", 8, true, kGestureEvent, kSwipe | 2, {}, PopupView::kView, Target::kNone, kPass},
    {"swipe ending", 8, true, kGestureEvent, kSwipe | 4, {}, PopupView::kView, Target::kNone, kPass},
    {"swipe over a scroll view",
     8,
     true,
     kGestureEvent,
     kSwipe | 3,
     {},
     PopupView::kView,
     Target::kScrollView,
     kPass},
    {"swipe without its flag",
     1 | 2 | 4,
     true,
     kGestureEvent,
     kSwipe | 3,
     {},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"swipe when the choice is not valid",
     8,
     false,
     kGestureEvent,
     kSwipe | 3,
     {},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"swipe with a bit beyond the kind",
     8,
     true,
     kGestureEvent,
     kSwipe | 0x200000 | 3,
     {},
     PopupView::kView,
     Target::kNone,
     kAccept},
    {"other kind in the kind bits",
     8,
     true,
     kGestureEvent,
     0x140003,
     {},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"tap ending closes on press",
     1,
     true,
     kGestureEvent,
     kTap | 4,
     {},
     PopupView::kView,
     Target::kNone,
     kAccept},
    {"tap ending without the press flag",
     2 | 4 | 8,
     true,
     kGestureEvent,
     kTap | 4,
     {},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"tap ending when the choice is not valid",
     1,
     false,
     kGestureEvent,
     kTap | 4,
     {},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"tap cancelled with the press test",
     4,
     true,
     kGestureEvent,
     kTap | 5,
     {},
     PopupView::kView,
     Target::kNone,
     kAccept},
    {"tap cancelled without the press test",
     1 | 2 | 8,
     true,
     kGestureEvent,
     kTap | 5,
     {},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"tap cancelled when the choice is not valid",
     4,
     false,
     kGestureEvent,
     kTap | 5,
     {},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"tap changing", 0x0F, true, kGestureEvent, kTap | 3, {}, PopupView::kView, Target::kNone, kPass},
    {"long press ending",
     0x0F,
     true,
     kGestureEvent,
     GestureEvent::kLongPress | 4,
     {},
     PopupView::kView,
     Target::kNone,
     kPass},
    {"key event", 0x0F, true, kKeyEvent, 0, {}, PopupView::kView, Target::kNone, kPass},
    {"wheel event", 0x0F, true, kWheelEvent, 0, {}, PopupView::kView, Target::kNone, kPass},
};

INSTANTIATE_TEST_SUITE_P(PopupClientBase, PopupGestures, ::testing::ValuesIn(kGestureCases),
                         test::CaseName());

// ---- the face and the other operations -----------------------------------------------------------------

TEST(PopupClientFace, TheOwnerAnswersTheClientFaceAndCountsItsReferences) {
    auto owner = makeRef<TestPopupOwner>(1);
    // Asks from the object's side, so the interface is found only if the owner lists it. The query
    // returns a counted reference, which adoptRef takes over.
    ObjectRef<IPopupSelectorClient> client =
        adoptRef(queryInterface<IPopupSelectorClient>(static_cast<Object*>(owner.get())->asUnknown()));
    ASSERT_TRUE(client);
    EXPECT_EQ(client.get(), static_cast<IPopupSelectorClient*>(owner.get()));
    // The owner and client references make two, so one more gives 3. This shows that the interface
    // counts on the object itself and has no counter of its own; the release below restores the
    // balance.
    EXPECT_EQ(client->retain(), 3);
    EXPECT_EQ(client->release(), 2);
    ObjectRef<IUnknown> back = adoptRef(queryInterface<IUnknown>(client.get()));
    // Going back from the client interface to IUnknown must lead to the same object, so identity
    // holds in both directions.
    EXPECT_TRUE(isSameObject(back.get(), static_cast<Object*>(owner.get())->asUnknown()));
}

TEST(PopupClientFace, OtherOperationsAnswerTheirDefaults) {
    auto owner = makeRef<TestPopupOwner>(0x0F);
    IPopupSelectorClient& client = clientOf(*owner);
    EXPECT_EQ(client.getPopupObject(), nullptr);
    // Even with all four flags set, onOtherEvent passes, for a mouse press as well; the closing
    // rules apply only in the dedicated operations.
    EXPECT_EQ(client.onOtherEvent(GUIEvent(kWheelEvent, 0)), kPass);
    EXPECT_EQ(client.onOtherEvent(GUIEvent(kMouseEvent, 0)), kPass);
    EXPECT_EQ(client.getSecondWord(), 0);
    owner->setSecondWord(-12);
    EXPECT_EQ(client.getSecondWord(), -12);
    EXPECT_FALSE(client.getFurtherAnswer10());
    EXPECT_EQ(client.getFurtherObject11(), nullptr);
    EXPECT_FALSE(client.getFurtherAnswer13());
    std::int32_t word = 5;
    // The owner hands back the same pointer it was given. Here it points to a local variable,
    // which is valid for the rest of the test.
    client.setContext(&word);
    EXPECT_EQ(owner->getContext(), &word);
    client.popupClosed(1);
    // Closing leaves the flags as they were, so an owner can be opened again under the same rules.
    EXPECT_EQ(owner->getFlags(), 0x0Fu);
}

TEST(PopupClientFace, TheBaseAcceptsEveryState) {
    // Adds nothing to the base, so the answers below are the defaults a subclass gets when it does
    // not override acceptsCurrent.
    class PlainOwner : public Implements<Object, PopupClientBase> {};
    auto owner = makeRef<PlainOwner>();
    EXPECT_TRUE(owner->acceptsCurrent(GUIEvent(kMouseEvent, 0)));
    KeyEvent key;
    key.keyCode = kKeyReturn;
    // Return accepts although no flags were set, because the default acceptsCurrent answers true.
    EXPECT_EQ(owner->onKey(key), kAccept);
}

} // namespace
} // namespace tz

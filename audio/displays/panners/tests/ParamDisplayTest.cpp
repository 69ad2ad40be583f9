// The parameter display base: its subject is told of the display once per attach, the style is read on
// every attach, the background, and a touch without a mouse handler.
#include "audio/displays/panners/ParamDisplay.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

/** A display subject that counts its observers' comings and goings. */
class CountingSubject : public Implements<Object, IParamDisplaySubject> {
public:
    // The observer itself is ignored; the tests only need to know how often a display subscribes
    // and unsubscribes.
    void addDisplayObserver(IObserver*) override { ++added; }
    void removeDisplayObserver(IObserver*) override { ++removed; }
    int added = 0;
    int removed = 0;
};

// Adds no behaviour. Its separate type lets the clone test tell whether a copy is of the derived
// class or of ParamDisplay itself.
class PlainDisplay : public ParamDisplay {
public:
    PlainDisplay(const Rect& size, IUnknown* subject, std::uint32_t customStyle)
        : ParamDisplay(size, subject, 16, customStyle) {}
};

class ParamDisplayTest : public ::testing::Test {
protected:
    void SetUp() override { style = adoptRef(ZorvCreateVisualStyle("display")); }

    // The caller's view owns the display, so the returned raw pointer is good only as long as that
    // view lives. The display is not attached yet: each test does that itself, after changing the
    // style if it needs to.
    PlainDisplay* make(ObjectRef<IView>& view, IUnknown* subject, std::uint32_t customStyle = 0) {
        view = UserControl::make<PlainDisplay>(Rect(0, 0, 40, 30), subject, customStyle);
        // This cast is unchecked and needs the created view to be a FakeNativeView.
        auto* fake = static_cast<test::FakeNativeView*>(view.get());
        fake->frame = Rect(0, 0, 40, 30);
        VariantData value;
        value.type = VariantData::kObject;
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
        fake->properties[kViewVisualStyle] = value;
        return static_cast<PlainDisplay*>(fake->getController());
    }

    // Members are destroyed in reverse order, so this scope outlives the style. Views held by a
    // test body are gone before either.
    test::FakeViewScope views;
    ObjectRef<IVisualStyle> style;
};

TEST_F(ParamDisplayTest, SubscribesOncePerAttachAndReadsTheStyleEachTime) {
    auto subject = makeRef<CountingSubject>();
    ObjectRef<IView> view;
    PlainDisplay* display = make(view, subject->asUnknown());
    ASSERT_EQ(display->getSubject(), static_cast<IParamDisplaySubject*>(subject.get()));
    display->onAttached(nullptr);
    style->setColor("displayback", Color(1, 2, 3, 255));
    // Attached again without a removal between: the count of subscriptions must stay at one, yet
    // the colour set since the first attach must be picked up.
    display->onAttached(nullptr);
    EXPECT_EQ(subject->added, 1);
    EXPECT_EQ(display->getDisplayBack(), Color(1, 2, 3, 255));
    display->onRemoved(nullptr);
    // The repeated removal must not unsubscribe a second time.
    display->onRemoved(nullptr);
    EXPECT_EQ(subject->removed, 1);
    EXPECT_FALSE(display->isAttached());
}

TEST_F(ParamDisplayTest, TheBackgroundIsTheStyleImageStretchedOrAPlainFill) {
    ObjectRef<IView> view;
    PlainDisplay* display = make(view, nullptr, ParamDisplay::kSmall | ParamDisplay::kPassive);
    EXPECT_TRUE(display->isSmall());
    EXPECT_TRUE(display->isPassive());
    display->onAttached(nullptr);
    auto port = makeRef<test::RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(5, 5, 10, 10);
    display->draw(event);
    ASSERT_EQ(port->calls().size(), 1u);
    EXPECT_EQ(port->calls()[0].operation, "fillRect");
    // The fill covers just the event's rectangle, not the 40 x 30 control, and is black because
    // the style names no colour.
    EXPECT_EQ(port->calls()[0].rect, RectF(5, 5, 10, 10));
    EXPECT_EQ(port->calls()[0].color, kColorBlack);

    auto image = adoptRef(ZorvCreateBitmap(8, 4, kBitmapARGB32, 1));
    style->setObject("backimage", image.get());
    // The image was set after the first attach, so the display has to be attached again to read
    // it.
    display->onAttached(nullptr);
    port->clear();
    display->draw(event);
    ASSERT_EQ(port->calls().size(), 1u);
    EXPECT_EQ(port->calls()[0].operation, "drawImage");
    EXPECT_EQ(port->calls()[0].source, RectF(0, 0, 8, 4));
    // The event still asks for 5..10 only, but the whole image goes over the whole control: 8 x 4
    // is stretched to 40 x 30, 5 times across and 7.5 times down.
    EXPECT_EQ(port->calls()[0].rect, RectF(0, 0, 40, 30));
}

TEST_F(ParamDisplayTest, ACloneIsAPlainDisplayThatSubscribesOnItsOwnAttach) {
    auto subject = makeRef<CountingSubject>();
    ObjectRef<IView> view;
    PlainDisplay* display = make(view, subject->asUnknown(), ParamDisplay::kSmall);
    style->setColor("displayback", Color(1, 2, 3, 255));
    display->onAttached(nullptr);
    ObjectRef<Object> copy = adoptRef(display->clone());
    // Releases the original's view, so display must not be used from here on; the checks below
    // show that the copy stands without it.
    view = nullptr;
    auto* plain = dynamic_cast<ParamDisplay*>(copy.get());
    ASSERT_NE(plain, nullptr);
    // PlainDisplay does not override clone, so the copy is of the base class.
    EXPECT_EQ(dynamic_cast<PlainDisplay*>(copy.get()), nullptr);
    EXPECT_EQ(plain->getView(), nullptr);
    EXPECT_EQ(plain->getSubject(), static_cast<IParamDisplaySubject*>(subject.get()));
    EXPECT_EQ(plain->getDisplayBack(), Color(1, 2, 3, 255));
    EXPECT_TRUE(plain->isSmall());
    EXPECT_FALSE(plain->isPassive());
    EXPECT_FALSE(plain->isAttached());
    // Dropping the original may already have changed the count, so the copy's own removal is
    // measured against the value at this point.
    const int removed = subject->removed;
    plain->onAttached(nullptr);
    // One subscription from the original and one from the copy, which made none while being
    // cloned.
    EXPECT_EQ(subject->added, 2);
    plain->onRemoved(nullptr);
    EXPECT_EQ(subject->removed, removed + 1);
}

TEST_F(ParamDisplayTest, ATouchWithoutAMouseHandlerGetsNoTouchHandler) {
    ObjectRef<IView> view;
    PlainDisplay* display = make(view, nullptr);
    TouchEvent touch;
    // The display has no mouse handler to offer, so there is nothing for a touch to be passed on
    // to.
    EXPECT_EQ(display->createTouchHandler(touch), nullptr);
}

} // namespace
} // namespace tz

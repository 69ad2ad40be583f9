/*
 * Checks how a colourised view draws, caches and shares what it derives from its style, its state
 * parameter and its colour parameter. The fixture builds each view over a fake native view, sends
 * it attach, draw and remove events by hand and reads the result from a recording port or a small
 * canvas. A test sets up the style first, then makes and attaches the view and only then draws,
 * because the view keeps the style values it has read. The attached views and the shared
 * manipulators are lists common to all views, so a test must leave both empty.
 */
#include "framework/controls/colors/ColorizedView.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/controls/colors/ColorManipulator.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using test::FakeNativeView;
using test::RecordingPort;

/** A colourised view as the mixer's strips make it: its parameters set by its maker. */
class TestView : public ColorizedView {
public:
    explicit TestView(const Rect& size) : ColorizedView(size) {}
    bool isColorizing() const override { return colorizing; }

    // Can be turned off between make() and attach(); the view then draws the plain look even with
    // a style that leaves colourising on.
    bool colorizing = true;
    std::int32_t refreshed = 0;
    // The base call has to stay: tests expect a counted refresh to show up among the fake view's
    // invalidated areas as well.
    void refresh() override {
        ++refreshed;
        ColorizedView::refresh();
    }
};

/** A colour parameter that changes without telling anyone. */
class SilentColor : public Implements<Object, IColorParameter> {
public:
    void getColor(std::uint32_t& out) const override { out = word; }
    // Stores the word and sends no message, so a view learns of the change only through a notify()
    // that the test makes itself.
    void setColor(std::uint32_t value, bool) override { word = value; }
    // ARGB with alpha in the highest byte: 0xFF0000FF is opaque blue.
    std::uint32_t word = 0;
};

/** A view, its control and its fake native view. */
struct Made {
    // The only owner in this struct. control and fake are plain pointers, so tests read them
    // before the view is reset.
    ObjectRef<IView> view;
    TestView* control = nullptr;
    FakeNativeView* fake = nullptr;
};

inline constexpr Color kRed{255, 0, 0, 255};
inline constexpr Color kDarkRed{63, 0, 0, 255}; // red in the selected set: value 1 pulled to 0.25 by black
inline constexpr Color kFore{0, 0, 255, 255};
inline constexpr Color kBack{240, 240, 240, 255};

class ColorizedViewTest : public test::ServicesTest {
protected:
    // The base fixture goes first, because the two message calls below replace what it has
    // installed.
    void SetUp() override {
        test::ServicesTest::SetUp();
        // The parameters' "changed" is read by its identifier: the object library's messages, not the
        // platform fixture's named ones.
        ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        // The normal set leaves red as it is; the selected set darkens it toward black.
        style->setColor("forecolor", kFore);
        style->setColor("backcolor", kBack);
        style->setMetric("luminanceWeight", 0);
        style->setColor("userReferenceColorSelected", kColorBlack);
        style->setMetric("luminanceWeightSelected", 0.5f);
        // Tests start from opaque red, and views share this one parameter unless a test gives them
        // another.
        color->setColor(kRed.toArgb(), false);
    }
    // The views are locals of the test bodies and go before this runs, while style, color and
    // state are members and may still be alive. An entry left in either list therefore means that
    // a view did not take itself out when it was destroyed.
    void TearDown() override {
        // Every view is gone: nothing may stay listed.
        EXPECT_TRUE(ColorizedView::getSharedManipulators().isEmpty());
        EXPECT_TRUE(ColorizedView::getAttachedViews().isEmpty());
        test::ServicesTest::TearDown();
    }

    // Builds a view over a fake native view and gives it its style, state and colour, but does not
    // attach it. A null state leaves the view without a state parameter, which draws as selected.
    // If no view could be made the returned struct is empty, and callers can tell by its view.
    Made make(IVisualStyle* viewStyle, IParameter* state = nullptr, Rect size = Rect(0, 0, 40, 20)) {
        Made made;
        made.view = UserControl::make<TestView>(size);
        if (!made.view) return made;
        // The newest entry is the native view just made, so it has to be picked before another
        // view is created.
        made.fake = views.made.back();
        made.control = static_cast<TestView*>(made.fake->getController());
        // The style must be there before attach(), when the view takes the manipulator that
        // belongs to it.
        setStyle(made, viewStyle);
        made.control->setStateParam(state);
        made.control->setColorParam(color.get());
        return made;
    }
    Made make(IParameter* state = nullptr) { return make(style.get(), state); }

    // Writes the property straight into the fake view and sends the controller no event, so a test
    // can also change the style of a view that is already attached without the view being told.
    static void setStyle(Made& made, IVisualStyle* viewStyle) {
        VariantData value;
        value.type = VariantData::kObject; // the test keeps the style alive
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(viewStyle));
        made.fake->properties[kViewVisualStyle] = value;
    }
    // The event goes directly to the control: a view is attached exactly when a test says so, and
    // a test can send the event twice.
    static void attach(Made& made) {
        ViewEvent attached(ViewEvent::kAttached);
        EXPECT_TRUE(made.control->handleEvent(attached));
    }
    // After this the view is off the list of attached views and no longer observes its parameters.
    static void remove(Made& made) {
        ViewEvent removed(ViewEvent::kRemoved);
        EXPECT_TRUE(made.control->handleEvent(removed));
    }
    // update is in the view's coordinates. The view judges by it whether filling that small area
    // is enough or the whole shape has to be drawn.
    static void draw(Made& made, IGraphicsPort& port, Rect update) {
        ViewEvent event(ViewEvent::kDraw);
        event.port = &port;
        event.rect = update;
        EXPECT_TRUE(made.control->handleEvent(event));
    }
    /** The colour of the first drawing call of an update. */
    Color fillOf(Made& made, Rect update = Rect(1, 1, 2, 2)) {
        // A fresh port for each call keeps earlier drawings out of the answer. The default update,
        // 1 1 2 2, gives a plain square view a single fillRect in the colour of its look.
        ObjectRef<RecordingPort> port = makeRef<RecordingPort>();
        draw(made, *port, update);
        const std::vector<test::RecordedCall> fills = port->callsOf({"fillRect", "fillRoundRect"});
        // Transparent stands for no fill at all, so a test that expects a colour fails cleanly
        // when nothing was drawn.
        return fills.empty() ? kColorTransparent : fills.front().color;
    }
    // Delivers messages that were held back. Tests call it before they look for a change and also
    // before they look for none, since a message still waiting would otherwise go unnoticed.
    static void pump() { ZorvGetSignalHandler().pump(); }

    test::FakeViewScope views;
    // adoptRef takes over the reference that the create function returns, so the fixture owns the
    // style.
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("Strip"));
    ObjectRef<ColorParam> color = makeRef<ColorParam>(MutableCString("color"));
    ObjectRef<IntParam> state = makeRef<IntParam>(MutableCString("state"));
};

// The drawing branches

struct Metric {
    const char* key;
    float value;
};

struct BranchCase {
    const char* what;
    std::vector<Metric> metrics;
    bool colorizing;
    // 0 picks the normal look and 1 the selected one; when the view does not colourise, they pick
    // the back and the fore colour.
    std::int32_t state;
    Rect update;
    std::string drawing;    // RecordingPort::describeDrawing
    float corner = 0;       // the radius of rounded calls
    float outlineWidth = 0; // the width of the second call's pen, when there is one
};

class ColorizedViewBranchTest : public ColorizedViewTest, public ::testing::WithParamInterface<BranchCase> {};

TEST_P(ColorizedViewBranchTest, Draws) {
    const BranchCase& c = GetParam();
    // Style values go in before the view is made, because a view does not look again by itself at
    // a style it has read.
    for (const Metric& metric : c.metrics)
        style->setMetric(metric.key, metric.value);
    // Green appears only in the outlines of gradients, so it cannot be confused with the colour of
    // a look.
    style->setColor("gradientBorderColor", Color(0, 255, 0, 255));
    state->setValue(Variant(c.state), false);
    Made made = make(state.get());
    ASSERT_TRUE(made.view);
    made.control->colorizing = c.colorizing;
    attach(made);

    ObjectRef<RecordingPort> port = makeRef<RecordingPort>();
    draw(made, *port, c.update);
    EXPECT_EQ(port->describeDrawing(), c.drawing);
    const std::vector<test::RecordedCall> calls =
        port->callsOf({"fillRect", "drawRect", "fillRoundRect", "drawRoundRect"});
    // Only rounded calls are checked for their radius, and the fill and its outline must agree on
    // it along both axes.
    for (const test::RecordedCall& call : calls)
        if (call.operation.ends_with("RoundRect")) {
            EXPECT_EQ(call.radiusX, c.corner);
            EXPECT_EQ(call.radiusY, c.corner);
        }
    // A lone fill is one call. When there are two, the second is the outline, whose pen is 1 wide
    // unless the case sets strokewidth.
    if (calls.size() > 1) {
        EXPECT_EQ(calls[1].penWidth, c.outlineWidth);
    }
    // The base drawing of the view follows the content.
    ASSERT_FALSE(made.fake->forwarded.empty());
    EXPECT_EQ(made.fake->forwarded.back(), (FakeNativeView::Forwarded{kViewEvent, ViewEvent::kDraw}));
}

// With radius 4 the middle of the 40 by 20 view runs from 4 to 36 across and 4 to 16 down. An
// update of 5 5 10 10 lies in it and is filled alone; 0 0 10 10 touches a corner and 5 5 36 10
// ends on the inner edge, so both draw the whole shape. Radius 3.5 counts as 4 and puts 3 3 10 10
// outside, while 3.4 counts as 3 and leaves it inside. Clip margins drop their fraction: 2.9 on
// the left moves the edge to -2.
INSTANTIATE_TEST_SUITE_P(
    Branches, ColorizedViewBranchTest,
    ::testing::Values(
        BranchCase{"square fill covers only the update",
                   {},
                   true,
                   0,
                   Rect(5, 5, 10, 10),
                   "fillRect 5 5 10 10 #FF0000FF\n"},
        BranchCase{"the state picks the selected look",
                   {},
                   true,
                   1,
                   Rect(5, 5, 10, 10),
                   "fillRect 5 5 10 10 #3F0000FF\n"},
        BranchCase{"rounded update inside fills only the update",
                   {{"radius", 4}},
                   true,
                   0,
                   Rect(5, 5, 10, 10),
                   "fillRect 5 5 10 10 #FF0000FF\n"},
        BranchCase{"rounded update touching a corner draws the whole shape",
                   {{"radius", 4}},
                   true,
                   0,
                   Rect(0, 0, 10, 10),
                   "fillRoundRect 0 0 40 20 #FF0000FF\ndrawRoundRect 0 0 40 20 #FF0000FF\n",
                   4,
                   1},
        BranchCase{"an update reaching the inner edge lies outside",
                   {{"radius", 4}},
                   true,
                   1,
                   Rect(5, 5, 36, 10),
                   "fillRoundRect 0 0 40 20 #3F0000FF\ndrawRoundRect 0 0 40 20 #3F0000FF\n",
                   4,
                   1},
        BranchCase{
            "clip margins widen the rounded shape",
            {{"radius", 4}, {"clip.left", 2.9f}, {"clip.top", 1}, {"clip.right", 3}, {"clip.bottom", 4}},
            true,
            0,
            Rect(0, 0, 10, 10),
            "fillRoundRect -2 -1 43 24 #FF0000FF\ndrawRoundRect -2 -1 43 24 #FF0000FF\n",
            4,
            1},
        BranchCase{"half a pixel of radius rounds up",
                   {{"radius", 3.5f}},
                   true,
                   0,
                   Rect(3, 3, 10, 10),
                   "fillRoundRect 0 0 40 20 #FF0000FF\ndrawRoundRect 0 0 40 20 #FF0000FF\n",
                   4,
                   1},
        BranchCase{"less than half a pixel of radius rounds down",
                   {{"radius", 3.4f}},
                   true,
                   0,
                   Rect(3, 3, 10, 10),
                   "fillRect 3 3 10 10 #FF0000FF\n"},
        BranchCase{"square gradient fills and outlines the whole view",
                   {{"gradient", 1}},
                   true,
                   0,
                   Rect(5, 5, 10, 10),
                   "fillRect 0 0 40 20 #000000FF\ndrawRect 0 0 40 20 #00FF00FF\n",
                   0,
                   1},
        BranchCase{"rounded gradient fills and outlines the rounded shape",
                   {{"radius", 4}, {"gradient", 1}},
                   true,
                   0,
                   Rect(5, 5, 10, 10),
                   "fillRoundRect 0 0 40 20 #000000FF\ndrawRoundRect 0 0 40 20 #00FF00FF\n",
                   4,
                   1},
        BranchCase{"plain fill takes the fore brush when on",
                   {{"colorize", 0}},
                   true,
                   1,
                   Rect(5, 5, 10, 10),
                   "fillRect 5 5 10 10 #0000FFFF\n"},
        BranchCase{"plain fill takes the back brush when off",
                   {{"colorize", 0}},
                   true,
                   0,
                   Rect(5, 5, 10, 10),
                   "fillRect 5 5 10 10 #F0F0F0FF\n"},
        BranchCase{"plain rounded outline takes the stroke width",
                   {{"colorize", 0}, {"radius", 4}, {"strokewidth", 2.5f}},
                   true,
                   1,
                   Rect(0, 0, 10, 10),
                   "fillRoundRect 0 0 40 20 #0000FFFF\ndrawRoundRect 0 0 40 20 #0000FFFF\n",
                   4,
                   2.5f},
        BranchCase{"plain rounded outline off takes the back colour",
                   {{"colorize", 0}, {"radius", 4}},
                   true,
                   0,
                   Rect(0, 0, 10, 10),
                   "fillRoundRect 0 0 40 20 #F0F0F0FF\ndrawRoundRect 0 0 40 20 #F0F0F0FF\n",
                   4,
                   1},
        BranchCase{"plain gradient is outlined with the border pen",
                   {{"colorize", 0}, {"gradient", 1}},
                   true,
                   1,
                   Rect(5, 5, 10, 10),
                   "fillRect 0 0 40 20 #000000FF\ndrawRect 0 0 40 20 #00FF00FF\n",
                   0,
                   1},
        BranchCase{"a view that does not colourise draws the plain look",
                   {},
                   false,
                   1,
                   Rect(5, 5, 10, 10),
                   "fillRect 5 5 10 10 #0000FFFF\n"}),
    test::CaseName());

struct GradientCase {
    const char* what;
    bool colorize;
    // top is the colour expected at the upper end of the gradient, bottom the one at its lower
    // end.
    Color top, bottom;
};

class ColorizedViewGradientTest : public ColorizedViewTest,
                                  public ::testing::WithParamInterface<GradientCase> {};

// The clip margin of 2 lifts the top of the shape from 0 to -2, and the gradient starts there and
// ends at the view's height, 20. Both points have x 0, so the colours change only downwards. The
// update 5 5 10 10 lies well inside, yet the gradient must span the whole shape, or its colours
// would shift with each update.
TEST_P(ColorizedViewGradientTest, RunsDownTheLeftEdge) {
    const GradientCase& c = GetParam();
    style->setMetric("gradient", 1);
    style->setMetric("colorize", c.colorize ? 1.0f : 0.0f);
    style->setMetric("radius", 4);
    style->setMetric("clip.top", 2);
    Made made = make();
    attach(made);
    ObjectRef<RecordingPort> port = makeRef<RecordingPort>();
    draw(made, *port, Rect(5, 5, 10, 10));
    // A gradient fills through a brush object, which the drawing text shows merely as #000000FF.
    // Its colours can only be checked on the object itself.
    const std::vector<test::RecordedCall> fills = port->callsOf({"fillRoundRect"});
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].brushKind, Brush::kObject);
    ObjectRef<IGradient> gradient = adoptRef(tz::queryInterface<IGradient>(fills[0].object.get()));
    ASSERT_TRUE(gradient);
    EXPECT_EQ(gradient->getStartPoint(), PointF(0, -2));
    EXPECT_EQ(gradient->getEndPoint(), PointF(0, 20));
    ASSERT_EQ(gradient->getStopCount(), 2);
    EXPECT_EQ(gradient->getStop(0).position, 0.0f);
    EXPECT_EQ(gradient->getStop(0).color, c.top);
    EXPECT_EQ(gradient->getStop(1).position, 1.0f);
    EXPECT_EQ(gradient->getStop(1).color, c.bottom);
}

// A colourised gradient holds both looks at once, the selected one on top, which is why these
// views need no state parameter.
INSTANTIATE_TEST_SUITE_P(Looks, ColorizedViewGradientTest,
                         ::testing::Values(GradientCase{"colourised from selected to normal", true, kDarkRed,
                                                        kRed},
                                           GradientCase{"plain from fore to back", false, kFore, kBack}),
                         test::CaseName());

// The look

struct LookCase {
    const char* what;
    enum Kind { kNone, kInt, kFloat, kString } kind;
    // Unused for kNone, cut to a 32-bit integer for kInt and passed on as a double for the other
    // kinds.
    double value;
    bool selected;
};

class ColorizedViewLookTest : public ColorizedViewTest, public ::testing::WithParamInterface<LookCase> {};

// The state counts as on when its whole part is not 0: 0.7 becomes 0 and reads as off, 1.5 becomes
// 1 and -1.2 becomes -1, and both read as on. Text reads as off. Having no parameter at all reads
// as on.
TEST_P(ColorizedViewLookTest, FollowsTheStateParameter) {
    const LookCase& c = GetParam();
    ObjectRef<IParameter> parameter;
    switch (c.kind) {
    case LookCase::kNone:
        break;
    case LookCase::kInt:
        parameter.assign(state.get());
        break;
    case LookCase::kFloat: {
        auto* floating = new FloatParam(MutableCString("float"));
        // The range has to take in the values of the cases, which reach from -1.2 to 1.5.
        floating->setMin(Variant(-10.0));
        floating->setMax(Variant(10.0));
        // The reference that came with new passes to the local, which keeps the parameter alive
        // for as long as the view is drawn.
        parameter = adoptRef(static_cast<IParameter*>(floating));
        break;
    }
    case LookCase::kString:
        parameter = adoptRef(static_cast<IParameter*>(new StringParam(MutableCString("text"))));
        break;
    }
    if (parameter)
        parameter->setValue(
            c.kind == LookCase::kInt ? Variant(static_cast<std::int32_t>(c.value)) : Variant(c.value), false);
    Made made = make(parameter.get());
    attach(made);
    EXPECT_EQ(fillOf(made), c.selected ? kDarkRed : kRed);
}

INSTANTIATE_TEST_SUITE_P(
    States, ColorizedViewLookTest,
    ::testing::Values(LookCase{"no parameter shows the selected look", LookCase::kNone, 0, true},
                      LookCase{"integer zero", LookCase::kInt, 0, false},
                      LookCase{"integer one", LookCase::kInt, 1, true},
                      LookCase{"float below one truncates to zero", LookCase::kFloat, 0.7, false},
                      LookCase{"float above one", LookCase::kFloat, 1.5, true},
                      LookCase{"negative float", LookCase::kFloat, -1.2, true},
                      LookCase{"text is never on", LookCase::kString, 0, false}),
    test::CaseName());

// Opacity 0.5 turns the alpha of red into 127. Of the grey, 100 × 128/255 = 50.2 remains, so red
// ends at 50.2 + 127 = 177.2 and the other channels at 50.2, and the fractions are dropped. The
// fill itself is opaque, with alpha 255.
TEST_F(ColorizedViewTest, ATranslucentColourIsLaidOverTheBackColourOpaque) {
    style->setMetric("opacity", 0.5f);
    style->setColor("backcolor", Color(100, 100, 100, 255));
    state->setValue(Variant(0), false);
    Made made = make(state.get());
    attach(made);
    // Red at alpha 127 over grey 100: 100 × (1 − 127/255) + 127 and 100 × (1 − 127/255).
    EXPECT_EQ(fillOf(made), Color(177, 50, 50, 255));
}

// A colour word of 0 is black with alpha 0. The view treats it as no colour and shows the style's
// backcolor.transparent instead; 1, 2, 3 occurs nowhere else in the fixture, so the match cannot
// be chance.
TEST_F(ColorizedViewTest, TransparentBlackShowsTheStylesTransparentColour) {
    style->setColor("backcolor.transparent", Color(1, 2, 3, 255));
    color->setColor(0, false);
    state->setValue(Variant(0), false);
    Made made = make(state.get());
    attach(made);
    EXPECT_EQ(fillOf(made), Color(1, 2, 3, 255));
}

// With radius 4 the update 5 5 10 10 needs only a fillRect, but the mask is still stretched over
// the complete shape: its 8 by 6 pixels go to 0 0 45 20, where 45 is the width of 40 plus the
// right clip margin of 5. It has to come second, or the fill would paint over it.
TEST_F(ColorizedViewTest, TheMaskIsDrawnLastOverTheWholeShape) {
    ObjectRef<IBitmap> mask = adoptRef(ZorvCreateBitmap(8, 6, kBitmapARGB32, 1));
    style->setObject("mask", mask.get());
    style->setMetric("radius", 4);
    style->setMetric("clip.right", 5);
    Made made = make();
    attach(made);
    ObjectRef<RecordingPort> port = makeRef<RecordingPort>();
    draw(made, *port, Rect(5, 5, 10, 10));
    ASSERT_EQ(port->operations(), (std::vector<std::string>{"fillRect", "drawImage"}));
    const test::RecordedCall& image = port->calls().back();
    EXPECT_EQ(image.object.get(), static_cast<IUnknown*>(mask.get()));
    EXPECT_EQ(image.source, RectF(0, 0, 8, 6));
    EXPECT_EQ(image.rect, RectF(0, 0, 45, 20));
    EXPECT_EQ(image.code, 0);
}

// Drawing for another party

struct OffsetCase {
    const char* what;
    Point offset;
    // The calls expected on the port in their order, with those that save, move and restore its
    // state.
    std::vector<std::string> operations;
    // Rectangles as they land after the port's transform: 2 2 6 6 moved by (5, -7) becomes 7 -5 11
    // -1.
    std::string drawing;
};

class ColorizedViewOffsetTest : public ColorizedViewTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(ColorizedViewOffsetTest, DrawsAtTheOffset) {
    const OffsetCase& c = GetParam();
    state->setValue(Variant(0), false);
    Made made = make(state.get());
    attach(made);
    // The drawing is asked for through the interface, as another party would do it, and not by a
    // draw event.
    ObjectRef<IContentDrawable> drawable =
        adoptRef(tz::queryInterface<IContentDrawable>(made.control->asUnknown()));
    ASSERT_TRUE(drawable);
    ObjectRef<RecordingPort> port = makeRef<RecordingPort>();
    drawable->drawAt(*port, Rect(2, 2, 6, 6), c.offset);
    EXPECT_EQ(port->operations(), c.operations);
    EXPECT_EQ(port->describeDrawing(), c.drawing);
    // The port belongs to the caller, so it must come back with no saved state left over and with
    // the transform it had before.
    EXPECT_EQ(port->saveDepth(), 0u);
    EXPECT_TRUE(port->getTransform().isIdentity());
    EXPECT_TRUE(made.fake->forwarded.empty()); // no base drawing: only the content
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ColorizedViewOffsetTest,
    ::testing::Values(OffsetCase{"no offset leaves the port alone",
                                 Point(0, 0),
                                 {"fillRect"},
                                 "fillRect 2 2 6 6 #FF0000FF\n"},
                      OffsetCase{"an offset moves the port for the drawing",
                                 Point(5, -7),
                                 {"saveState", "addTransform", "fillRect", "restoreState"},
                                 "fillRect 7 -5 11 -1 #FF0000FF\n"},
                      OffsetCase{"a horizontal offset alone",
                                 Point(3, 0),
                                 {"saveState", "addTransform", "fillRect", "restoreState"},
                                 "fillRect 5 2 9 6 #FF0000FF\n"}),
    test::CaseName());

TEST_F(ColorizedViewTest, AnswersTheDrawableAndTheControllerFaces) {
    Made made = make();
    for (const UID& iid : {IContentDrawable::iid, IViewController::iid, IObserver::iid}) {
        void* out = nullptr;
        EXPECT_EQ(made.control->queryInterface(iid, &out), kResultOk);
        ASSERT_NE(out, nullptr);
        // A successful query adds a reference that the caller has to give back; without this the
        // view would never be destroyed.
        static_cast<IUnknown*>(out)->release();
    }
}

// Pixels

TEST_F(ColorizedViewTest, PaintsOnlyTheUpdateAreaOfASquareView) {
    state->setValue(Variant(0), false);
    Made made = make(state.get());
    attach(made);
    test::Canvas canvas(40, 20);
    ASSERT_TRUE(canvas);
    canvas.port->setMode(0);
    draw(made, *canvas.port, Rect(10, 5, 20, 15));
    // Right and bottom edges are exclusive: the update 10 5 20 15 paints columns 10 to 19 and rows
    // 5 to 14. Pixel 19, 14 is therefore the last one painted, while columns 9 and 20 stay
    // untouched.
    EXPECT_EQ(canvas.at(10, 5), kRed);
    EXPECT_EQ(canvas.at(19, 14), kRed);
    EXPECT_EQ(canvas.at(20, 14), kColorTransparent);
    EXPECT_EQ(canvas.at(9, 5), kColorTransparent);
}

// The update covers the entire view, so only the rounded shape can keep the corner pixels open for
// what lies behind. The middle takes the red of the selected look, because the state is 1.
TEST_F(ColorizedViewTest, LeavesTheCornersOfARoundedViewOpen) {
    style->setMetric("radius", 6);
    state->setValue(Variant(1), false);
    Made made = make(state.get());
    attach(made);
    test::Canvas canvas(40, 20);
    ASSERT_TRUE(canvas);
    draw(made, *canvas.port, Rect(0, 0, 40, 20));
    EXPECT_EQ(canvas.at(0, 0), kColorTransparent);
    EXPECT_EQ(canvas.at(39, 19), kColorTransparent);
    EXPECT_EQ(canvas.at(20, 10), kDarkRed);
}

// Colours recomputed when dirty

TEST_F(ColorizedViewTest, RecomputesItsColoursOnlyAfterTheColourParameterChanged) {
    // The silent parameter splits a colour change into two steps, the new value and the message,
    // which ColorParam performs together in setColor().
    ObjectRef<SilentColor> silent = makeRef<SilentColor>();
    silent->word = kRed.toArgb();
    state->setValue(Variant(0), false);
    Made made = make(state.get());
    // Replaces the fixture's parameter before attach(), which is when the view starts to observe.
    made.control->setColorParam(silent.get());
    attach(made);
    EXPECT_EQ(fillOf(made), kRed);

    // A change nobody announced: the view keeps drawing the colours it computed.
    silent->word = 0xFF0000FFu; // blue
    EXPECT_EQ(fillOf(made), kRed);

    ObjectRef<Message> changed = makeRef<Message>(MutableCString("changed"));
    made.control->notify(static_cast<ISubject*>(silent.get()), *changed);
    // Exactly one area, the full view: neither attach() nor the two draws before may have
    // invalidated anything.
    EXPECT_EQ(made.fake->invalidated, (std::vector<Rect>{Rect(0, 0, 40, 20)}));
    EXPECT_EQ(fillOf(made), Color(0, 0, 255, 255));
}

// No pump() is needed: the view hears of the new colour while setColor() runs, invalidates itself
// once and recomputes for the next draw.
TEST_F(ColorizedViewTest, AnAnnouncedColourChangeRedrawsInTheNewColour) {
    state->setValue(Variant(0), false);
    Made made = make(state.get());
    attach(made);
    EXPECT_EQ(fillOf(made), kRed);
    color->setColor(0xFF0000FFu, false); // blue
    EXPECT_EQ(made.fake->invalidated.size(), 1u);
    EXPECT_EQ(fillOf(made), Color(0, 0, 255, 255));
}

// Once the messages are pumped, one state change must come to one refresh() and one invalidated
// area. The next draw then shows the selected red, 63 instead of 255, although the colour
// parameter has not changed.
TEST_F(ColorizedViewTest, AStateChangeOnlyInvalidates) {
    state->setValue(Variant(0), false);
    Made made = make(state.get());
    attach(made);
    EXPECT_EQ(fillOf(made), kRed);
    made.fake->invalidated.clear();
    state->setValue(Variant(1), false);
    pump();
    EXPECT_EQ(made.fake->invalidated.size(), 1u);
    EXPECT_EQ(made.control->refreshed, 1);
    EXPECT_EQ(fillOf(made), kDarkRed);
}

// Both halves change the parameters of a view that is not attached, first before attach() and then
// after remove(). A view that observed too early or too long would show it by an invalidated area.
TEST_F(ColorizedViewTest, ObservesItsParametersOnlyWhileAttached) {
    Made made = make(state.get());
    color->setColor(0xFF00FF00u, false);
    pump();
    EXPECT_TRUE(made.fake->invalidated.empty());

    attach(made);
    remove(made);
    state->setValue(Variant(1), false);
    color->setColor(0xFF0000FFu, false);
    pump();
    EXPECT_TRUE(made.fake->invalidated.empty());
}

TEST_F(ColorizedViewTest, ParametersThatGoFirstReadAsNone) {
    Made made = make(state.get());
    attach(made);
    // Drops the fixture's references for good. The view does not keep its parameters alive, so its
    // getters must answer null, and drawing and removal must manage without them. Each test has
    // its own fixture, so the others are not affected.
    state.reset();
    color.reset();
    EXPECT_EQ(made.control->getStateParam(), nullptr);
    EXPECT_EQ(made.control->getColorParam(), nullptr);
    fillOf(made); // draws without them
    remove(made); // stops observing neither parameter: both are gone
}

TEST_F(ColorizedViewTest, IgnoresOtherMessages) {
    ObjectRef<SilentColor> silent = makeRef<SilentColor>();
    silent->word = kRed.toArgb();
    state->setValue(Variant(0), false);
    Made made = make(state.get());
    made.control->setColorParam(silent.get());
    attach(made);
    EXPECT_EQ(fillOf(made), kRed);
    // Blue is set without notice, so a recomputation set off by the wrong message would show up in
    // the fill below.
    silent->word = 0xFF0000FFu; // blue
    ObjectRef<Message> other = makeRef<Message>(MutableCString("rangeChanged"));
    made.control->notify(static_cast<ISubject*>(silent.get()), *other);
    EXPECT_TRUE(made.fake->invalidated.empty());
    EXPECT_EQ(fillOf(made), kRed);
}

// Opacity and back colour change while the view is attached, and it goes on drawing from what it
// read before. Only the scheme event makes it read the style again. The expected mix is that of
// the translucent colour above: 177 for red, 50 for the rest.
TEST_F(ColorizedViewTest, AColourSchemeChangeReadsTheStyleAgain) {
    state->setValue(Variant(0), false);
    Made made = make(state.get());
    attach(made);
    EXPECT_EQ(fillOf(made), kRed);

    style->setMetric("opacity", 0.5f);
    style->setColor("backcolor", Color(100, 100, 100, 255));
    color->setColor(kRed.toArgb(), false); // unchanged: nothing to notice
    EXPECT_EQ(fillOf(made), kRed);

    ColorSchemeEvent scheme;
    EXPECT_TRUE(made.control->handleEvent(scheme));
    EXPECT_EQ(fillOf(made), Color(177, 50, 50, 255));
}

// Attached views

TEST_F(ColorizedViewTest, AttachedViewsAreListedOnceUntilRemoved) {
    Made first = make();
    Made second = make();
    // This refers to the live list, so the counts below follow each event without fetching it
    // again.
    const ObjectList& attached = ColorizedView::getAttachedViews();
    EXPECT_TRUE(attached.isEmpty());
    attach(first);
    attach(first); // a second attach lists nothing more
    attach(second);
    EXPECT_EQ(attached.count(), 2);
    EXPECT_EQ(attached.at(0), static_cast<Object*>(first.control));

    // Goes through the list once, so the double attach must not bring the first view two
    // refreshes.
    ColorizedView::refreshAttachedViews();
    EXPECT_EQ(first.control->refreshed, 1);
    EXPECT_EQ(second.control->refreshed, 1);

    // One remove undoes both attaches, since the view is listed only once.
    remove(first);
    EXPECT_EQ(attached.count(), 1);
    EXPECT_EQ(attached.at(0), static_cast<Object*>(second.control));

    // A view that goes while attached leaves the list too.
    second.view.reset();
    EXPECT_TRUE(attached.isEmpty());
}

// Shared manipulators

TEST_F(ColorizedViewTest, ViewsOfOneStyleShareOneManipulatorUntilTheLastGoes) {
    Made first = make();
    Made second = make();
    attach(first);
    attach(second);
    const ObjectList& shared = ColorizedView::getSharedManipulators();
    ASSERT_EQ(shared.count(), 1);
    // The pointer stays usable after the first view goes, because the list and the second view
    // still hold references.
    ColorManipulator* manipulator = first.control->getManipulator();
    EXPECT_EQ(second.control->getManipulator(), manipulator);
    EXPECT_EQ(manipulator->getStyle(), style.get());
    EXPECT_EQ(manipulator->countReferences(), 3); // the list and both views

    // The view gives its reference back, which takes the count from 3 to 2. When the second view
    // goes, only the list would still hold the manipulator, and the entry is dropped with it.
    first.view.reset();
    ASSERT_EQ(shared.count(), 1);
    EXPECT_EQ(shared.at(0), static_cast<Object*>(manipulator));
    EXPECT_EQ(manipulator->countReferences(), 2);

    second.view.reset();
    EXPECT_TRUE(shared.isEmpty());
}

// Sharing goes by style, so two views with different styles make two entries while both are alive.
TEST_F(ColorizedViewTest, EachStyleHasItsOwnManipulator) {
    ObjectRef<IVisualStyle> other = adoptRef(ZorvCreateVisualStyle("Other"));
    Made first = make();
    Made second = make(other.get());
    attach(first);
    attach(second);
    EXPECT_NE(first.control->getManipulator(), second.control->getManipulator());
    EXPECT_EQ(second.control->getManipulator()->getStyle(), other.get());
    EXPECT_EQ(ColorizedView::getSharedManipulators().count(), 2);
}

// Neither attaching nor drawing may create a manipulator when the style has colourising turned
// off.
TEST_F(ColorizedViewTest, AViewThatDoesNotColouriseMakesNoManipulator) {
    style->setMetric("colorize", 0);
    Made made = make();
    attach(made);
    fillOf(made);
    EXPECT_TRUE(ColorizedView::getSharedManipulators().isEmpty());
}

// The manipulator a view holds is that of the style it had when attached. On its way out the view
// must release that one; if it went by the style it shows now, it would give up the manipulator
// the second view still uses.
TEST_F(ColorizedViewTest, AViewWhoseStyleChangedGivesUpTheManipulatorItHolds) {
    ObjectRef<IVisualStyle> other = adoptRef(ZorvCreateVisualStyle("Other"));
    Made moving = make();
    attach(moving);
    ColorManipulator* held = moving.control->getManipulator();

    // The view now shows another style, whose manipulator a second view holds.
    setStyle(moving, other.get());
    Made staying = make(other.get());
    attach(staying);
    ColorManipulator* kept = staying.control->getManipulator();
    ASSERT_NE(held, kept);
    // The new style property alone changes nothing, as the view has received no event since.
    EXPECT_EQ(moving.control->getManipulator(), held);

    moving.view.reset();
    const ObjectList& shared = ColorizedView::getSharedManipulators();
    ASSERT_EQ(shared.count(), 1);
    EXPECT_EQ(shared.at(0), static_cast<Object*>(kept));
    // The list and the staying view: the moved view has neither taken nor released a reference
    // here.
    EXPECT_EQ(kept->countReferences(), 2);

    staying.view.reset();
    EXPECT_TRUE(shared.isEmpty());
}

} // namespace
} // namespace tz

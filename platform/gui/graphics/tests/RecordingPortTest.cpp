// The recording port that tests of drawing code use: what it keeps and the state it tracks.
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

using test::RecordingPort;

// Tests the port that stands in for a real one and keeps calls instead of painting. Each test
// makes a fresh port, drives it, then reads back the kept calls, either all of them, picked by
// operation name, or as one text of the drawing calls. State set by transforms, clips, mode and
// saves is shared by the calls that follow, so the order of calls in a test decides the device
// rectangles expected from it.
TEST(RecordingPort, KeepsCallsWithTheirDeviceRectangles) {
    ObjectRef<RecordingPort> port = makeRef<RecordingPort>();
    port->saveState();
    port->addTransform(Transform::translation(10, 20));
    port->fillRect(Rect(0, 0, 5, 5), Brush(Color(255, 0, 0)));
    port->drawLine(PointF(1, 1), PointF(4, 1), Pen(Color(0, 0, 255), 2));
    port->drawText("Hi", Rect(0, 0, 30, 10), Font("DejaVu Sans", 10), Brush(kColorBlack), kAlignCenter);
    port->restoreState();
    port->fillRoundRect(Rect(1, 2, 3, 4), 5, 6, Brush(kColorWhite));

    EXPECT_EQ(port->operations(),
              (std::vector<std::string>{"saveState", "addTransform", "fillRect", "drawLine", "drawText",
                                        "restoreState", "fillRoundRect"}));
    // Rectangles are in device units at the time of the call: the fill at 0 0 5 5 under the
    // translation by 10, 20 becomes 10 20 15 25. The last fill comes after the restore and so
    // keeps its own numbers. State calls are left out of this description, unlike in operations().
    EXPECT_EQ(port->describeDrawing(), "fillRect 10 20 15 25 #FF0000FF\n"
                                       "drawLine 11 21 14 21 #0000FFFF\n"
                                       "drawText 10 20 40 30 #000000FF \"Hi\"\n"
                                       "fillRoundRect 1 2 3 4 #FFFFFFFF\n");
    const std::vector<test::RecordedCall> lines = port->callsOf({"drawLine"});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].penWidth, 2.0f);
    const test::RecordedCall text = port->callsOf({"drawText"}).at(0);
    EXPECT_EQ(text.code, kAlignCenter);
    EXPECT_EQ(text.font.size, 10.0f);
    EXPECT_EQ(port->callsOf({"fillRoundRect"}).at(0).radiusY, 6.0f);
    EXPECT_EQ(port->saveDepth(), 0u);
}

TEST(RecordingPort, TracksClipsThroughTransforms) {
    ObjectRef<RecordingPort> port = makeRef<RecordingPort>(2);
    EXPECT_EQ(port->getContentScale(), 2.0f);
    port->clipRect(Rect(0, 0, 100, 50));
    port->addTransform(Transform::translation(30, 10));
    port->clipRect(Rect(0, 0, 100, 100));
    // In device units the second clip is 30 10 130 110. Cut by the first one it leaves 30 10 100
    // 50, and taking the translation off again gives 0 0 70 40.
    EXPECT_EQ(port->getClipBounds(), Rect(0, 0, 70, 40));
    port->addTransform(Transform::scaling(2, 2));
    // The device clip is unchanged, but its bounds are told in local units, which are now twice as
    // large: 70 by 40 becomes 35 by 20.
    EXPECT_EQ(port->getClipBounds(), Rect(0, 0, 35, 20));
    port->fillRect(Rect(0, 0, 1, 1), Brush(kColorBlack));
    EXPECT_EQ(port->calls().back().deviceClip, RectF(30, 10, 100, 50));
    // Only the transforms count here. The content scale of 2 is not multiplied in, or the box
    // would start at 60 20.
    EXPECT_EQ(port->calls().back().deviceRect, RectF(30, 10, 32, 12));
}

TEST(RecordingPort, MeasuresWithFixedMetrics) {
    ObjectRef<RecordingPort> port = makeRef<RecordingPort>();
    EXPECT_EQ(port->measureText("abcd", Font("", 10)), RectF(0, 0, 24, 12));
    // Characters are counted, not bytes: the longer line has three characters in four bytes, so 3
    // * 12 = 36 wide, and two lines of 24 make 48.
    EXPECT_EQ(port->measureText("ab\nc\xC3\xA9z", Font("", 20)), RectF(0, 0, 36, 48));
    // An empty text has no width but still the height of one line.
    EXPECT_EQ(port->measureText("", Font()), RectF(0, 0, 0, 12));
}

TEST(RecordingPort, ModeAndStateComeBackOnRestore) {
    ObjectRef<RecordingPort> port = makeRef<RecordingPort>();
    EXPECT_EQ(port->getMode(), IGraphicsPort::kAntialias);
    port->saveState();
    port->setMode(0);
    port->addTransform(Transform::translation(4, 5));
    EXPECT_EQ(port->getTransform(), Transform::translation(4, 5));
    EXPECT_EQ(port->saveDepth(), 1u);
    port->restoreState();
    port->restoreState(); // unmatched: recorded, changes nothing
    EXPECT_EQ(port->getMode(), IGraphicsPort::kAntialias);
    EXPECT_TRUE(port->getTransform().isIdentity());
    EXPECT_EQ(port->callsOf({"setMode"}).at(0).code, 0);
}

TEST(RecordingPort, KeepsTheObjectsItWasHanded) {
    ObjectRef<IBitmap> image = adoptRef(ZorvCreateBitmap(3, 2, kBitmapARGB32, 1));
    ObjectRef<RecordingPort> port = makeRef<RecordingPort>();
    port->drawImage(image, PointF(1, 1));
    port->drawImage(image, Rect(0, 0, 1, 1), Rect(5, 5, 9, 9), 0);
    port->drawImageFrame(image, 0, Rect(0, 0, 3, 2));
    const auto images = port->callsOf({"drawImage", "drawImageFrame"});
    ASSERT_EQ(images.size(), 3u);
    // Drawn at a point, the image brings its own size: 3 by 2 from (1, 1) ends at (4, 3).
    EXPECT_EQ(images[0].rect, RectF(1, 1, 4, 3));
    EXPECT_EQ(images[1].source, RectF(0, 0, 1, 1));
    EXPECT_EQ(images[2].object.get(), static_cast<IUnknown*>(image.get()));
}

} // namespace
} // namespace tz

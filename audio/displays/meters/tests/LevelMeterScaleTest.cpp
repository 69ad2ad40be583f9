// The level meter scale on a fake native view: key, orientation, one image for equal scales, a new one
// after a range change, and its listener registration.
#include "audio/displays/meters/LevelMeterScale.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "audio/displays/meters/tests/MeterControlTesting.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

// Builds scale controls on fake native views and checks what they derive from the model, the style
// and their rectangle: key, orientation, rendered image and listener registration. The fixture's
// make gives the view a pointer to the style, and the tests then call render or the attach methods
// by hand. The model has its extended flag and range before a control is made. Images can be
// shared between controls, so the cache is dropped before and after a test.
class LevelMeterScaleTest : public test::MeterControlTest {
protected:
    void SetUp() override {
        model = makeRef<MeterDisplayModel>();
        model->setFlags(MeterDisplayModel::kExtendedScale);
        model->setRange(-144, 10);
        style = adoptRef(ZorvCreateVisualStyle("scales"));
        resetGraphics();
    }
};

TEST_F(LevelMeterScaleTest, KeyAndOrientation) {
    LevelMeterScale* tall = nullptr;
    LevelMeterScale* wide = nullptr;
    auto a = make(tall, Rect(0, 0, 10, 200));
    auto b = make(wide, Rect(0, 0, 200, 10));
    // The range stands in the key with six decimals, and the key can be read before the first
    // render.
    EXPECT_EQ(tall->getCacheKey(), "0_1_-144.000000_10.000000_0_0");
    tall->render();
    wide->render();
    EXPECT_TRUE(tall->isVertical());
    EXPECT_FALSE(wide->isVertical());
    // The metric outranks the shape: the same 200 by 10 control is vertical after its next render.
    style->setMetric("verticalfixed", 1);
    wide->render();
    EXPECT_TRUE(wide->isVertical());
    ASSERT_NE(tall->getImage(), nullptr);
    EXPECT_EQ(tall->getImage()->getWidth(), 10);
    EXPECT_EQ(tall->getImage()->getHeight(), 200);
}

TEST_F(LevelMeterScaleTest, EqualScalesShareOneImageUntilTheRangeChanges) {
    style->setMetric("cached", 1);
    LevelMeterScale* first = nullptr;
    LevelMeterScale* second = nullptr;
    auto a = make(first, Rect(0, 0, 20, 200));
    auto b = make(second, Rect(0, 0, 20, 200));
    first->render();
    second->render();
    ASSERT_NE(first->getImage(), nullptr);
    EXPECT_EQ(first->getImage(), second->getImage());
    model->setRange(-60, 6);
    // Only the second control renders again; the first still holds the image drawn for -144 to 10.
    second->render();
    EXPECT_NE(first->getImage(), second->getImage());
    style->setMetric("cached", 0);
    first->render();
    second->render();
    EXPECT_NE(first->getImage(), second->getImage()) << "without the flag each renders its own";
}

TEST_F(LevelMeterScaleTest, ListensOnlyWhileAttachedAndLeavesWhenDestroyed) {
    LevelMeterScale* control = nullptr;
    auto view = make(control, Rect(0, 0, 20, 200));
    control->onAttached(nullptr);
    EXPECT_TRUE(control->isListening());
    EXPECT_NE(control->getImage(), nullptr);
    control->onRemoved(nullptr);
    EXPECT_FALSE(control->isListening());
    EXPECT_EQ(control->getImage(), nullptr);
    control->onAttached(nullptr);
    // Dropping the view takes the control with it, without onRemoved. From here the raw pointer
    // must not be used, and a registration left in the model would make the next notification call
    // a dead object.
    view = nullptr; // destroyed while attached
    model->notifyListeners(2);
    SUCCEED();
}

TEST_F(LevelMeterScaleTest, RendersMarksIntoItsImage) {
    // Black has no red, so a pixel with red above 100 must belong to a mark.
    style->setColor("backcolor", Color(0, 0, 0, 255));
    LevelMeterScale* control = nullptr;
    auto view = make(control, Rect(0, 0, 30, 200));
    control->render();
    auto* bitmap = static_cast<IBitmap*>(control->getImage());
    ASSERT_NE(bitmap, nullptr);
    bool marked = false;
    for (std::int32_t y = 0; y < 200 && !marked; ++y)
        for (std::int32_t x = 0; x < 30 && !marked; ++x)
            marked = bitmap->getPixel(x, y).red > 100;
    EXPECT_TRUE(marked) << "light grey marks on black";
}

} // namespace
} // namespace tz

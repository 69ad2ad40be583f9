// The fixture of the level meter controls' tests: a model, a style the test keeps alive, and controls made
// on fake native views with that style.
#pragma once

#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

namespace tz::test {

class MeterControlTest : public ::testing::Test {
protected:
    void TearDown() override { resetGraphics(); }

    /** Drops every cached meter image, as a change of graphics engine does. */
    static void resetGraphics() {
        Message reset(MutableCString("GraphicsEngineReset"));
        NamedSubject("GUI").signal(reset);
    }

    /** A control of the model on a fake view with the test's style. */
    template <class Control>
    ObjectRef<IView> make(Control*& control, Rect size = Rect(0, 0, 20, 100)) {
        ObjectRef<IView> view = UserControl::make<Control>(size, model.get());
        EXPECT_NE(view, nullptr);
        auto* fake = static_cast<FakeNativeView*>(view.get());
        VariantData value;
        value.type = VariantData::kObject; // the test keeps the style alive
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
        fake->properties[kViewVisualStyle] = value;
        control = static_cast<Control*>(fake->getController());
        return view;
    }

    FakeViewScope views;
    ObjectRef<MeterDisplayModel> model;
    ObjectRef<IVisualStyle> style;
};

} // namespace tz::test

// The fixture of the surround display tests: a fake panner, a style the test keeps alive, and displays
// made on fake native views with that style.
#pragma once

#include "audio/displays/panners/testing/FakeSurroundPanner.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace tz::test {

constexpr float kDegree = 0.017453294f;

class SurroundDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        panner = makeRef<FakeSurroundPanner>();
        style = adoptRef(ZorvCreateVisualStyle("surround"));
    }

    /** A display of class Control on a fake view of size with the test's style, attached. */
    template <class Control>
    ObjectRef<IView> make(Control*& control, Rect size, std::uint32_t customStyle = 0,
                          bool withModel = true) {
        ObjectRef<IView> view =
            UserControl::make<Control>(size, withModel ? panner.get() : nullptr, 16u, customStyle);
        EXPECT_NE(view, nullptr);
        if (!view) return view;
        auto* fake = static_cast<FakeNativeView*>(view.get());
        fake->frame = size;
        VariantData value;
        value.type = VariantData::kObject;
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
        fake->properties[kViewVisualStyle] = value;
        control = static_cast<Control*>(fake->getController());
        control->onAttached(nullptr);
        return view;
    }

    /** Speakers of a 5.1 layout in bit order: L, R, C, LFE (disabled), Ls, Rs. */
    void fivePointOneSpeakers() {
        using P = FakeSurroundPanner;
        panner->speakers = {P::speaker(-30 * kDegree, 0, true, "Left"),
                            P::speaker(30 * kDegree, 0, true, "Right"),
                            P::speaker(0, 0, true, "Center"),
                            P::speaker(0, 0, false, "Low Frequency"),
                            P::speaker(-110 * kDegree, 0, true, "Left Surround"),
                            P::speaker(110 * kDegree, 0, true, "Right Surround")};
    }
    void stereoChannels() {
        panner->channels = {FakeSurroundPanner::channel("L", -30 * kDegree, 0, true, "Left"),
                            FakeSurroundPanner::channel("R", 30 * kDegree, 0, true, "Right")};
    }

    FakeViewScope views;
    ObjectRef<FakeSurroundPanner> panner;
    ObjectRef<IVisualStyle> style;
};

} // namespace tz::test

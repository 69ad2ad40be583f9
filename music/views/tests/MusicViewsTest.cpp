#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/NoteInput.h"
#include "music/views/PitchScale.h"
#include "music/views/TimeLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

class RecordingNoteInput : public Implements<Object, INoteInput> {
public:
    void noteOn(std::int32_t pitch, std::int32_t source, float velocity) override {
        log.push_back("on " + std::to_string(pitch) + " " + std::to_string(source) + " " +
                      std::to_string(velocity).substr(0, 4));
    }
    void noteOff(std::int32_t pitch, std::int32_t source) override {
        log.push_back("off " + std::to_string(pitch) + " " + std::to_string(source));
    }
    const std::uint8_t* getKeyStates() const override { return states; }
    float getDefaultVelocity() const override { return 0.8f; }
    std::vector<std::string> log;
    std::uint8_t states[128] = {};
};

TEST(PitchScale, KeyStatesSignalOnlyWhenTheyChange) {
    auto model = makeRef<PitchScale>(1, nullptr);
    test::ScopedObserver observer(model->asUnknown());
    model->setKeyState(60, true);
    model->setKeyState(60, true);
    model->setKeyState(60, false);
    model->setKeyState(128, true);
    model->setKeyState(-1, true);
    EXPECT_EQ(observer.messages(), (std::vector<std::string>{"keyStateChanged", "keyStateChanged"}));
    EXPECT_FALSE(model->getKeyState(60));
    EXPECT_FALSE(model->getKeyState(128));
}

TEST(PitchScale, PlayedKeysGoToTheSinkAtItsDefaultVelocity) {
    auto sink = makeRef<RecordingNoteInput>();
    auto model = makeRef<PitchScale>(1, sink.get());
    model->playKey(64);
    EXPECT_TRUE(model->getKeyState(64));
    model->releaseKey(64);
    EXPECT_FALSE(model->getKeyState(64));
    EXPECT_EQ(sink->log, (std::vector<std::string>{"on 64 1 0.80", "off 64 1"}));
}

TEST(PitchScale, ScrollParameterIsMadeOnceWithItsTag) {
    auto model = makeRef<PitchScale>(1, nullptr);
    IParameter* scroll = model->getScrollParam();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll, model->getScrollParam());
    EXPECT_EQ(scroll->getTag(), 0x5363726C);
    EXPECT_STREQ(scroll->getName().str(), "scaleScroll");
}

TEST(TimeLine, ZoomIsClampedAndDamagedValuesKeepIt) {
    auto context = makeRef<MediaTimeContext>();
    auto line = makeRef<TimeLine>(context.get(), 300, 0.29296875);
    EXPECT_EQ(line->getTimePerPixel(), 0.29296875);
    EXPECT_EQ(line->timeToPixel(300), 1024);
    EXPECT_EQ(line->getContext(), context.get());
    line->setZoom(1e-9);
    EXPECT_EQ(line->getTimePerPixel(), TimeLine::kMinZoom);
    line->setZoom(1e9);
    EXPECT_EQ(line->getTimePerPixel(), TimeLine::kMaxZoom);
    line->setZoom(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(line->getTimePerPixel(), TimeLine::kMaxZoom);
    ASSERT_NE(line->getRuler(0), nullptr);
    EXPECT_EQ(line->getRuler(1), nullptr);
}

TEST(TimeRuler, TickSpacingLeavesRoomBetweenTicks) {
    auto owner = makeRef<TimeLine>(nullptr, 300, 0.02);
    TimeRuler& r = *owner->getRuler(0);
    for (double zoom : {0.0001, 0.02, 0.29296875, 1.0, 60.0}) {
        r.updateTickSpacing(zoom);
        EXPECT_GE(r.getTickSpacing(), zoom * TimeRuler::kMinTickPixels) << zoom;
        EXPECT_LT(r.getTickSpacing(), zoom * TimeRuler::kMinTickPixels * 2.5 + 0.001) << zoom;
    }
}

} // namespace
} // namespace tz

/*
 * Exercises PitchScale, which keeps the state of keys, plays them into a note sink and offers a
 * scroll parameter. The recording sink turns its calls into text lines, so a test can compare a
 * sequence of notes with plain strings. The model also works with no sink, as two of the tests
 * show.
 */
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "music/views/NoteInput.h"
#include "music/views/PitchScale.h"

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
        // to_string gives six decimals, 0.800000 for 0.8f, and the cut to four characters leaves
        // 0.80.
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
    // Five calls, two messages: repeating a state signals nothing, and the pitches 128 and -1 are
    // ignored as out of range.
    EXPECT_EQ(observer.messages(), (std::vector<std::string>{"keyStateChanged", "keyStateChanged"}));
    EXPECT_FALSE(model->getKeyState(60));
    EXPECT_FALSE(model->getKeyState(128));
}

TEST(PitchScale, PlayedKeysGoToTheSinkAtItsDefaultVelocity) {
    auto sink = makeRef<RecordingNoteInput>();
    auto model = makeRef<PitchScale>(1, sink.get());
    model->playKey(64);
    // The sink never writes its states array, so this state comes from the model itself.
    EXPECT_TRUE(model->getKeyState(64));
    model->releaseKey(64);
    EXPECT_FALSE(model->getKeyState(64));
    EXPECT_EQ(sink->log, (std::vector<std::string>{"on 64 1 0.80", "off 64 1"}));
}

TEST(PitchScale, ScrollParameterIsMadeOnceWithItsTag) {
    auto model = makeRef<PitchScale>(1, nullptr);
    IParameter* scroll = model->getScrollParam();
    ASSERT_NE(scroll, nullptr);
    // A second call must return the same object, or two users of the scroll position would drift
    // apart.
    EXPECT_EQ(scroll, model->getScrollParam());
    EXPECT_EQ(scroll->getTag(), 0x5363726C);
    EXPECT_STREQ(scroll->getName().str(), "scaleScroll");
}

} // namespace
} // namespace tz

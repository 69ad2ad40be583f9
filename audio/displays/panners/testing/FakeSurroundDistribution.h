// FakeSurroundDistribution: a surround distribution for display tests: the fake surround panner's speakers
// and channels, each channel with its own size and switch, and the calls of the distribution written to
// the same log.
#pragma once

#include "audio/displays/panners/SurroundDistribution.h"
#include "audio/displays/panners/testing/FakeSurroundPanner.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tz::test {

// Serves a panner and a distribution to displays from one object by adding the second interface to
// the fake panner and reusing its speakers, channels and call log. Sizes and switches live in two
// vectors that run parallel to channels, so a test fills channels first and calls
// resetChannelStates next. The channel setters store their value only for an index that valid
// accepts, but append to the log either way. Calls declared by both interfaces go straight to the
// panner's own versions.
class FakeSurroundDistribution : public Implements<FakeSurroundPanner, ISurroundDistribution> {
public:
    std::vector<float> sizes;
    std::vector<bool> enabled;

    /** Sizes 0 and every channel on, for the channels set so far. */
    void resetChannelStates() {
        // assign throws away earlier contents, so values from a previous setup do not survive.
        // Channels added afterwards lie beyond both vectors, and valid refuses them until this
        // runs again.
        sizes.assign(channels.size(), 0.0f);
        enabled.assign(channels.size(), true);
    }

    // The faces both interfaces share.
    std::int32_t countInputChannels() override { return FakeSurroundPanner::countInputChannels(); }
    std::int32_t countSpeakers() override { return FakeSurroundPanner::countSpeakers(); }
    float getSpeakerAzimuth(std::int32_t i) override { return FakeSurroundPanner::getSpeakerAzimuth(i); }
    float getSpeakerElevation(std::int32_t i) override { return FakeSurroundPanner::getSpeakerElevation(i); }
    bool isSpeakerEnabled(std::int32_t i) override { return FakeSurroundPanner::isSpeakerEnabled(i); }
    String getSpeakerTitle(std::int32_t i) override { return FakeSurroundPanner::getSpeakerTitle(i); }
    String getChannelLabel(std::int32_t i) override { return FakeSurroundPanner::getChannelLabel(i); }
    String getChannelTitle(std::int32_t i) override { return FakeSurroundPanner::getChannelTitle(i); }
    float getChannelAzimuth(std::int32_t i) override { return FakeSurroundPanner::getChannelAzimuth(i); }
    float getChannelElevation(std::int32_t i) override { return FakeSurroundPanner::getChannelElevation(i); }
    void selectChannel(std::int32_t i) override { FakeSurroundPanner::selectChannel(i); }
    bool isSnapEnabled() override { return FakeSurroundPanner::isSnapEnabled(); }
    void setSnapEnabled(bool state) override { FakeSurroundPanner::setSnapEnabled(state); }

    void setChannelAzimuth(std::int32_t i, float value) override {
        // Before resetChannelStates has run, sizes is empty and valid refuses every index, so even
        // the azimuth stays as it was while the call still reaches the log.
        if (valid(i)) channels[static_cast<std::size_t>(i)].azimuth = value;
        note("setChannelAzimuth", i, value);
    }
    void setChannelElevation(std::int32_t i, float value) override {
        if (valid(i)) channels[static_cast<std::size_t>(i)].elevation = value;
        note("setChannelElevation", i, value);
    }
    float getChannelSize(std::int32_t i) override {
        return valid(i) ? sizes[static_cast<std::size_t>(i)] : 0;
    }
    void setChannelSize(std::int32_t i, float value) override {
        if (valid(i)) sizes[static_cast<std::size_t>(i)] = value;
        note("setChannelSize", i, value);
    }
    bool isChannelEnabled(std::int32_t i) override {
        // An index out of range reads as switched off, and the test of valid must come first to
        // keep the vector access in bounds.
        return valid(i) && enabled[static_cast<std::size_t>(i)];
    }
    void setChannelEnabled(std::int32_t i, bool state) override {
        if (valid(i)) enabled[static_cast<std::size_t>(i)] = state;
        // Switches are logged as numbers: turning channel 2 off gives "setChannelEnabled 2 0".
        note("setChannelEnabled", i, state ? 1.0f : 0.0f);
    }
    void setChannelEditing(std::int32_t i, bool begin) override {
        note("setChannelEditing", i, begin ? 1.0f : 0.0f);
    }
    // Leaves a trace in the log only; the enabled flags of the other channels do not change.
    void soloChannel(std::int32_t i) override { calls.push_back("soloChannel " + std::to_string(i)); }

private:
    bool valid(std::int32_t i) const {
        // All three vectors are public and may differ in length, so each is checked: with 3
        // channels but 2 sizes, index 2 is refused. The sign is tested before the casts, which
        // would turn a negative index into a huge one.
        return i >= 0 && i < static_cast<std::int32_t>(channels.size()) &&
               static_cast<std::size_t>(i) < sizes.size() && static_cast<std::size_t>(i) < enabled.size();
    }
    void note(const char* name, std::int32_t channel, float value) {
        char text[80];
        // %g drops trailing zeros, so a size of 0.5 on channel 1 reads "setChannelSize 1 0.5";
        // expected strings in tests must use that form.
        std::snprintf(text, sizeof text, "%s %d %g", name, channel, static_cast<double>(value));
        calls.emplace_back(text);
    }
};

} // namespace tz::test

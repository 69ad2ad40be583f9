// FakeSurroundPanner: a surround panner for display tests: speakers and channels set by the test, the
// panner values as plain fields, and every setter and gesture call written to a log.
#pragma once

#include "audio/displays/panners/SurroundPanner.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tz::test {

// Plays the surround panner for a display from public vectors and fields that a test fills in
// directly. Getters answer from those fields, with 0, false or an empty string for an index
// outside the list. Setters store what they are given without clamping, and the panner values and
// gestures also leave a line in calls, which a test compares or filters with callsOf. Speaker
// muting and solo work on the muted flags of the speakers, so a display can read their effect
// back.
class FakeSurroundPanner : public Implements<Object, ISurroundPanner> {
public:
    struct Speaker {
        float azimuth = 0;
        float elevation = 0;
        bool enabled = true;
        // Not a parameter of speaker(), so a speaker built there starts unmuted; setSpeakerMuted
        // and soloSpeaker change it later.
        bool muted = false;
        std::string title;
    };
    struct Channel {
        std::string label;
        float azimuth = 0;
        float elevation = 0;
        // Answered by hasChannelPartner; true unless the test says otherwise.
        bool partner = true;
        std::string title;
    };

    static Speaker speaker(float azimuth, float elevation, bool enabled = true, std::string title = {}) {
        Speaker made;
        made.azimuth = azimuth;
        made.elevation = elevation;
        made.enabled = enabled;
        // The title came in by value, so moving it here avoids a second copy of the string.
        made.title = std::move(title);
        return made;
    }
    static Channel channel(std::string label, float azimuth, float elevation, bool partner = true,
                           std::string title = {}) {
        Channel made;
        made.label = std::move(label);
        made.azimuth = azimuth;
        made.elevation = elevation;
        made.partner = partner;
        made.title = std::move(title);
        return made;
    }

    std::vector<Speaker> speakers;
    std::vector<Channel> channels;
    float azimuth = 0, altitude = 0, spread = 1, size = 0, balanceAzimuth = 0, balanceAmount = 0;
    std::int32_t editMode = kPanMode;
    bool snap = false, sizeLocked = false;
    // Stays -1 until selectChannel is called, which makes an untouched selection different from
    // channel 0.
    std::int32_t selected = -1;
    /** The calls that change something, in order: "setSpread 0.5", "setEditing 1", ... */
    std::vector<std::string> calls;

    /** The calls whose name starts with prefix. */
    std::vector<std::string> callsOf(const std::string& prefix) const {
        std::vector<std::string> found;
        // rfind with start position 0 can match only at the very beginning of the call. A shared
        // prefix collects a family: "setBalance" finds both setBalanceAzimuth and
        // setBalanceAmount, in the order they were made.
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }

    std::int32_t countInputChannels() override { return static_cast<std::int32_t>(channels.size()); }
    std::int32_t countSpeakers() override { return static_cast<std::int32_t>(speakers.size()); }
    // The bounds check has to run before the subscript, since the display under test may ask for
    // any index.
    float getSpeakerAzimuth(std::int32_t i) override { return has(speakers, i) ? speakers[i].azimuth : 0; }
    float getSpeakerElevation(std::int32_t i) override {
        return has(speakers, i) ? speakers[i].elevation : 0;
    }
    bool isSpeakerEnabled(std::int32_t i) override { return has(speakers, i) && speakers[i].enabled; }
    String getSpeakerTitle(std::int32_t i) override {
        return String(has(speakers, i) ? speakers[i].title.c_str() : "");
    }
    String getChannelLabel(std::int32_t i) override {
        return String(has(channels, i) ? channels[i].label.c_str() : "");
    }
    String getChannelTitle(std::int32_t i) override {
        return String(has(channels, i) ? channels[i].title.c_str() : "");
    }
    float getChannelAzimuth(std::int32_t i) override { return has(channels, i) ? channels[i].azimuth : 0; }
    float getChannelElevation(std::int32_t i) override {
        return has(channels, i) ? channels[i].elevation : 0;
    }
    void selectChannel(std::int32_t i) override {
        // Stored without a range check, so a test sees exactly the index the display sent, even a
        // negative one.
        selected = i;
        log("selectChannel", static_cast<float>(i));
    }
    bool isSnapEnabled() override { return snap; }
    // Snap, edit mode and size lock change their field without a log line; a test reads the field
    // to see the effect.
    void setSnapEnabled(bool state) override { snap = state; }
    std::int32_t getEditMode() override { return editMode; }
    void setEditMode(std::int32_t mode) override { editMode = mode; }
    bool isSizeLocked() override { return sizeLocked; }
    void setSizeLocked(bool state) override { sizeLocked = state; }
    void setEditing(bool begin) override { log("setEditing", begin ? 1.0f : 0.0f); }
    // Recorded only: azimuth, spread and the other fields keep their values, so a test that needs
    // defaults afterwards sets them itself.
    void resetToDefaults() override { calls.push_back("resetToDefaults"); }
    float getAzimuth() override { return azimuth; }
    // The assignment inside the argument stores the value and passes the same value to the log, so
    // field and log entry cannot differ. The setters below follow this pattern.
    void setAzimuth(float value) override { log("setAzimuth", azimuth = value); }
    float getAltitude() override { return altitude; }
    void setAltitude(float value) override { log("setAltitude", altitude = value); }
    float getSpread() override { return spread; }
    void setSpread(float value) override { log("setSpread", spread = value); }
    float getSize() override { return size; }
    void setSize(float value) override { log("setSize", size = value); }
    float getBalanceAzimuth() override { return balanceAzimuth; }
    void setBalanceAzimuth(float value) override { log("setBalanceAzimuth", balanceAzimuth = value); }
    float getBalanceAmount() override { return balanceAmount; }
    void setBalanceAmount(float value) override { log("setBalanceAmount", balanceAmount = value); }
    void setSpeakerMuted(std::int32_t i, bool muted) override {
        if (has(speakers, i)) speakers[i].muted = muted;
        calls.push_back("setSpeakerMuted " + std::to_string(i) + " " + (muted ? "1" : "0"));
    }
    // Works as a toggle. With speakers 0, 1 and 2 all audible, solo of 1 finds another one
    // unmuted, mutes all, frees 1 and returns true. A second solo of 1 finds the others muted
    // already, unmutes everything and returns false.
    bool soloSpeaker(std::int32_t i) override {
        calls.push_back("soloSpeaker " + std::to_string(i));
        // Must be worked out before the loop below overwrites the muted flags it depends on.
        bool other = false;
        for (std::size_t j = 0; j < speakers.size(); ++j)
            if (static_cast<std::int32_t>(j) != i && !speakers[j].muted) other = true;
        for (Speaker& speaker : speakers)
            speaker.muted = other;
        // With an index outside the list nothing is freed again, so a solo of -1 while some
        // speaker is audible mutes all of them.
        if (has(speakers, i)) speakers[i].muted = false;
        return other;
    }
    bool isSpeakerMuted(std::int32_t i) override { return has(speakers, i) && speakers[i].muted; }
    bool hasChannelPartner(std::int32_t i) override { return has(channels, i) && channels[i].partner; }

private:
    template <class T>
    static bool has(const std::vector<T>& list, std::int32_t i) {
        // The sign check comes first, and size is cast to the signed type so that the comparison
        // is not done unsigned.
        return i >= 0 && i < static_cast<std::int32_t>(list.size());
    }
    void log(const char* name, float value) {
        char text[64];
        // Whole numbers print without a decimal point, which is why switches sent as 1.0f appear
        // as "setEditing 1".
        std::snprintf(text, sizeof text, "%s %g", name, static_cast<double>(value));
        calls.emplace_back(text);
    }
};

} // namespace tz::test

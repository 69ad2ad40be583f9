// ISurroundPanner: what the surround displays read and drive of a surround panner, and the angle
// conversions both sides share.
#pragma once

#include "foundation/objects/core/String.h"
#include "platform/base/UID.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** Angles in radians; input channels and speakers counted in the bit order of their speaker masks. Every
    getter answers its fallback when the panner lacks the parameter, every setter then does nothing. */
class ISurroundPanner : public IUnknown {
public:
    static constexpr UID iid{0x56BD72BD, 0x4076, 0x4416, 0xA3, 0xBF, 0xAC, 0x81, 0xC5, 0xC8, 0x4A, 0x01};
    /** The second identifier the panner answers with the same face. */
    static constexpr UID kOtherIID{0x588D0E2C, 0x9EF2, 0x41BE, 0xA7, 0x7F, 0x5F,
                                   0x06,       0xF8,   0x07,   0x78, 0x64};

    enum EditMode : std::int32_t { kPanMode = 0, kBalanceMode = 1 };

    virtual std::int32_t countInputChannels() = 0;
    virtual std::int32_t countSpeakers() = 0;
    virtual float getSpeakerAzimuth(std::int32_t speaker) = 0;
    virtual float getSpeakerElevation(std::int32_t speaker) = 0;
    virtual bool isSpeakerEnabled(std::int32_t speaker) = 0;
    virtual String getSpeakerTitle(std::int32_t speaker) = 0;
    virtual String getChannelLabel(std::int32_t channel) = 0;
    virtual String getChannelTitle(std::int32_t channel) = 0;
    virtual float getChannelAzimuth(std::int32_t channel) = 0;
    virtual float getChannelElevation(std::int32_t channel) = 0;
    /** −1 selects none. */
    virtual void selectChannel(std::int32_t channel) = 0;
    virtual bool isSnapEnabled() = 0;
    virtual void setSnapEnabled(bool state) = 0;
    virtual std::int32_t getEditMode() = 0;
    virtual void setEditMode(std::int32_t mode) = 0;
    virtual bool isSizeLocked() = 0;
    virtual void setSizeLocked(bool state) = 0;
    /** Begins (true) or ends an edit gesture on the parameters of the current edit mode. */
    virtual void setEditing(bool begin) = 0;
    virtual void resetToDefaults() = 0;
    virtual float getAzimuth() = 0;
    virtual void setAzimuth(float azimuth) = 0;
    virtual float getAltitude() = 0;
    virtual void setAltitude(float altitude) = 0;
    virtual float getSpread() = 0;
    virtual void setSpread(float spread) = 0;
    virtual float getSize() = 0;
    virtual void setSize(float size) = 0;
    virtual float getBalanceAzimuth() = 0;
    virtual void setBalanceAzimuth(float azimuth) = 0;
    virtual float getBalanceAmount() = 0;
    virtual void setBalanceAmount(float amount) = 0;
    virtual void setSpeakerMuted(std::int32_t speaker, bool muted) = 0;
    /** Mutes every other speaker and unmutes this one when another was unmuted (true); else unmutes all. */
    virtual bool soloSpeaker(std::int32_t speaker) = 0;
    virtual bool isSpeakerMuted(std::int32_t speaker) = 0;
    /** The channel's speaker is one side of a left/right pair: only such channels have handles. */
    virtual bool hasChannelPartner(std::int32_t channel) = 0;

protected:
    ~ISurroundPanner() = default;
};

inline constexpr float kDegreesToRadians = 0.017453294f;
inline constexpr float kRadiansToDegrees = 57.295776f;
inline constexpr float kPi = 3.1415927f;
inline constexpr float kTwoPi = 6.2831855f;
inline constexpr float kHalfPi = 1.5707964f;

/** The angle brought into −π..π by whole turns; a non-finite angle reads 0. */
float wrapAngle(float radians);

} // namespace tz

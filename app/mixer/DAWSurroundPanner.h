// DAWSurroundPanner: the mirror of a host surround panner plug-in (the "effect" of an audio panner): where
// each input channel sits, a line of format text, the ISurroundPanner face the surround displays drive, and
// its editor forms and displays. DAWSurroundPannerChannel: one output speaker with its mute switch.
#pragma once

#include "audio/displays/panners/SurroundPanner.h"
#include "platform/base/Result.h"
#include "zadavu/core/ZadavuComponent.h"

#include <array>
#include <cstdint>

namespace tz {

class DAWAudioPanner;
class DAWSurroundPannerChannel;
class IParameter;

class DAWSurroundPanner : public Implements<ZadavuComponent, ISurroundPanner> {
    DECLARE_CLASS(DAWSurroundPanner, ZadavuComponent)
public:
    /** Host parameter tags (positions in the model's list). */
    enum Tag : std::int32_t {
        kEditModeTag = 0,
        kAzimuthTag = 1,
        kAltitudeTag = 2,
        kSpreadTag = 3,
        kSizeTag = 4,
        kBalanceAzimuthTag = 5,
        kBalanceAmountTag = 6,
        kLfeLevelTag = 7,
        kCenterLevelTag = 8,
        kDisableCenterTag = 9,
        kMuteLfeTag = 10,
        kSendLfeTag = 11,
        kSnapTag = 12,
        kSizeLockTag = 13,
    };
    static constexpr std::int32_t kFocusSpeakerNameTag = static_cast<std::int32_t>(fourCC("fspn"));
    static constexpr std::int32_t kFormatInfoTag = static_cast<std::int32_t>(fourCC("pfis"));
    static constexpr std::int32_t kMaxPositions = 16;

    /** One input channel where the panner places it. */
    struct ChannelPosition {
        std::uint32_t bit = 0;
        float azimuth = 0;
        float elevation = 0;
    };

    explicit DAWSurroundPanner(const String& name = String());
    DAWSurroundPanner(const DAWSurroundPanner& other);
    DAWSurroundPanner& operator=(const DAWSurroundPanner&) = delete;
    ~DAWSurroundPanner() override;

    Object* clone() const override;
    /** Also answers ISurroundPanner's second identifier. */
    tresult queryInterface(const UID& iid, void** out) override;

    /** notifyController on every own parameter, angle formatters, positions and format text, then the
        base's initialize. */
    tresult initialize(IUnknown* context) override;
    void notify(ISubject* subject, IMessage& message) override;
    /** "selectedChannel", "useAltitude", "hasCenterSpeaker", "hasOutputLfe", "canSendLfe",
        "isMultiChannel"; else the base's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "editor", "micro", "PanView", "PanViewMicro", "ElevationView", "ChannelDetailsIcon". */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** Recomputes where each input channel sits (and the "channelAzimuth" list, without telling the
        host). */
    void computeChannelPositions();
    /** "formatInfo": input format title, " ➔ ", output format title (without telling the host). */
    void updateFormatInfo();

    std::int32_t getPositionCount() const { return positionCount; }
    const ChannelPosition& getPosition(std::int32_t index) const {
        return positions[static_cast<std::size_t>(index)];
    }
    std::int32_t getSelectedChannel() const { return selectedChannel; }
    std::uint32_t getInputMask() const;
    std::uint32_t getOutputMask() const;

    // ISurroundPanner
    std::int32_t countInputChannels() override;
    std::int32_t countSpeakers() override;
    float getSpeakerAzimuth(std::int32_t speaker) override;
    float getSpeakerElevation(std::int32_t speaker) override;
    bool isSpeakerEnabled(std::int32_t speaker) override;
    String getSpeakerTitle(std::int32_t speaker) override;
    String getChannelLabel(std::int32_t channel) override;
    String getChannelTitle(std::int32_t channel) override;
    float getChannelAzimuth(std::int32_t channel) override;
    float getChannelElevation(std::int32_t channel) override;
    void selectChannel(std::int32_t channel) override;
    bool isSnapEnabled() override;
    void setSnapEnabled(bool state) override;
    std::int32_t getEditMode() override;
    void setEditMode(std::int32_t mode) override;
    bool isSizeLocked() override;
    void setSizeLocked(bool state) override;
    void setEditing(bool begin) override;
    void resetToDefaults() override;
    float getAzimuth() override;
    void setAzimuth(float azimuth) override;
    float getAltitude() override;
    void setAltitude(float altitude) override;
    float getSpread() override;
    void setSpread(float spread) override;
    float getSize() override;
    void setSize(float size) override;
    float getBalanceAzimuth() override;
    void setBalanceAzimuth(float azimuth) override;
    float getBalanceAmount() override;
    void setBalanceAmount(float amount) override;
    void setSpeakerMuted(std::int32_t speaker, bool muted) override;
    bool soloSpeaker(std::int32_t speaker) override;
    bool isSpeakerMuted(std::int32_t speaker) override;
    bool hasChannelPartner(std::int32_t channel) override;

private:
    DAWAudioPanner* parentPanner() const;
    /** Output speaker i's channel component, or null. */
    DAWSurroundPannerChannel* speakerChannel(std::int32_t speaker) const;
    /** A host parameter's value as a float; fallback when it is missing (non-finite reads 0). */
    float readFloat(std::int32_t tag, float fallback) const;
    void writeFloat(std::int32_t tag, float value);
    /** The parameters an edit gesture of the current mode covers, in order; count answered. */
    std::int32_t editModeTags(std::int32_t* tags) const;

    std::array<ChannelPosition, kMaxPositions> positions{};
    std::int32_t positionCount = 0;
    std::int32_t selectedChannel = 0;
};

class DAWSurroundPannerChannel : public ZadavuComponent {
    DECLARE_CLASS(DAWSurroundPannerChannel, ZadavuComponent)
public:
    static constexpr std::int32_t kSpeakerMuteTag = 0;

    explicit DAWSurroundPannerChannel(const String& name = String()) : ZadavuComponent(name) {}
    DAWSurroundPannerChannel(const DAWSurroundPannerChannel& other) = default;
    DAWSurroundPannerChannel& operator=(const DAWSurroundPannerChannel&) = delete;
    Object* clone() const override;

    /** notifyController on each own parameter, then the base's. */
    tresult initialize(IUnknown* context) override;
    /** A change of its own parameter makes the parent panner's displays redraw. */
    void notify(ISubject* subject, IMessage& message) override;

    bool isMuted() const;
    void setMuted(bool muted);
};

} // namespace tz

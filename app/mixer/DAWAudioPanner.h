// DAWAudioPanner: the panner of a channel strip or of a send or cue-mix slot: its kind for the skin, the
// speaker layouts on both sides (told to its children), and the mixer's pan-effect editor on request. The
// panner plug-ins a host's panner may be mirrored as are in DAWSurroundPanner.h and DAWObjectPanner.h.
#pragma once

#include "app/mixer/DAWObjectPanner.h"
#include "app/mixer/DAWSurroundPanner.h"
#include "platform/base/Result.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class DAWChannel;

class DAWAudioPanner : public ZadavuComponent {
    DECLARE_CLASS(DAWAudioPanner, ZadavuComponent)
public:
    enum Tag : std::int32_t {
        kPannerTypeTag = 5,
        kInputSpeakerFormatTag = 6,
        kOutputSpeakerFormatTag = 7,
    };
    static constexpr std::int32_t kShowEffectEditorTag = static_cast<std::int32_t>(fourCC("efed"));
    static constexpr const char* kChannelType = "Channel";

    explicit DAWAudioPanner(const String& name = String());
    DAWAudioPanner(const DAWAudioPanner& other);
    DAWAudioPanner& operator=(const DAWAudioPanner&) = delete;
    ~DAWAudioPanner() override;

    Object* clone() const override;

    /** The base's initialize (its result ignored), then the formats; 0. */
    tresult initialize(IUnknown* context) override;
    /** 'efed' opens the mixer's pan-effect editor on a known effect, then switches back off; others go up. */
    bool paramChanged(IParameter* parameter) override;
    void notify(ISubject* subject, IMessage& message) override;
    /** "type", "isStereoPan", "hasKnownEffect"; else the base's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "channel", "mixer"; else the base's. */
    IObjectNode* findChildNode(const String& name) const override;
    /** After the base: an effect without identity closes the mixer's editor that shows this panner, and
        the channel's strip learns whether it still shows a micro view. */
    bool addChild(ObjectNode* child) override;

    /** The masks of both sides, then "speakerFormatChanged" to the whole subtree (changed or not). */
    void updateSpeakerFormats();
    /** "pannerType", or "Channel" when it is empty or missing. */
    String getPannerType() const;
    /** The child "effect" is a mirror with a host class identifier. */
    bool hasKnownEffect() const;
    /** The effect whose micro view a channel strip shows ("MultiChannel" and "SpatialObject" panners),
        or null. */
    ZadavuComponent* findMicroEffect() const;
    /** The nearest DAWChannel above, or null. */
    DAWChannel* findChannel() const;

    std::uint32_t getInputMask() const { return inputMask; }
    std::uint32_t getOutputMask() const { return outputMask; }

    static DAWAudioPanner* castFrom(IUnknown* object);

private:
    /** Tells the channel that the answer of findMicroEffect may have changed. */
    void signalMicroEffectChanged() const;

    IParameter* pannerTypeParam = nullptr;
    std::uint32_t inputMask = 0;
    std::uint32_t outputMask = 0;
};

} // namespace tz

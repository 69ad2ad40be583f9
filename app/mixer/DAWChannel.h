// DAWChannel: the client's mirror of one channel strip of the host's mixer — the host parameters it watches,
// its meters and formats, its colours, its device folders' forms, the value display while the fader is
// dragged, and the script methods of the strip (focus, slots, macro controls).
#pragma once

#include "framework/application/parameters/ParamRamp.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Result.h"
#include "zadavu/views/ChannelComponent.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tz {

class ColorManipulator;
class DAWAudioPanner;
class DAWHardwareChannel;
class DAWMixer;
class DAWSlotInspector;
class MeterDisplayModel;
struct MeterLevelBlock;
class ValueEditHelper;

class DAWChannel final : public ChannelComponent {
    DECLARE_CLASS(DAWChannel, ChannelComponent)
public:
    /** Host parameter tags of a channel strip. */
    enum Tag : std::int32_t {
        kTypeTag = 0,
        kLabelTag = 3,
        kColorTag = 5,
        kIconTag = 6,
        kSelectedTag = 7,
        kEditTag = 8,
        kStereoTag = 12,
        kLevel1Tag = 13,
        kLevel2Tag = 14,
        kMonitorTag = 18,
        kRecordArmedTag = 19,
        kAutomationModeTag = 20,
        kLevelHold1Tag = 21,
        kLevelHold2Tag = 22,
        kReductionTag = 23,
        kHardwarePathTag = 25,
        kSpeakerFormatTag = 32,
        kMeterFormatTag = 33,
    };
    /** Local parameters, never sent to the host. */
    static constexpr std::int32_t kFocusTag = static_cast<std::int32_t>(fourCC("Focu"));
    static constexpr std::int32_t kOwnMixFxColorTag = static_cast<std::int32_t>(fourCC("mfxc"));
    /** At most this many meter channels have a level ramp. */
    static constexpr std::int32_t kMeterChannels = 16;
    /** The channels the host's levels feed. */
    static constexpr std::int32_t kHostLevelChannels = 2;
    /** How long the value display stays after an edit begins or ends, in ms. */
    static constexpr std::int64_t kValueDisplayHold = 500;
    static constexpr const char* kDefaultForm = "DAWClient/DAWChannel";
    static constexpr const char* kNamePrefix = "Ch";
    /** The property that holds while the strip shows the micro view of the panner's effect. */
    static constexpr const char* kShowsPanEffectMicro = "showsPanEffectMicro";

    /** Empty name (the builder gives the model's); "focus", "ownMixFxColor", "SlotInspector" and
        "ValueEdit". Reloads the class-wide mix-FX manipulator from the theme. */
    explicit DAWChannel(const String& name = String());
    DAWChannel(const DAWChannel& other);
    DAWChannel& operator=(const DAWChannel&) = delete;
    ~DAWChannel() override;

    Object* clone() const override;

    /** Binds the host parameters (tags, flags, palette, folder forms, meters, formats, colour, hardware,
        icon selector). Runs first in initialize. */
    void bindChannelParameters(IUnknown* context) override;

    /** As UniversalComponent's, but a level or hold parameter (tags 13, 14, 21, 22) made as a plain
        FloatParam is kept as a MeterLevelParam in its place: same settings, kept beside the other strips'
        levels. */
    IParameter* createParameter(const ParamElement& element, const ComponentModel& model) override;
    /** The meter pass: ramps, then, while a view listens, the comparison of the meter values. */
    void onIdle() override;
    /** "changed" of a watched host parameter, by tag. */
    void notify(ISubject* subject, IMessage& message) override;
    /** The value display of "volume", then the edit goes up. */
    void paramEditing(IParameter* parameter, bool begin) override;
    /** "MeterDisplay", "MeterScale", "ChannelColorView"; else the base's. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** "HardwareChannel" and "mixer" (never the default lookup); other names as by Component. */
    IObjectNode* findChildNode(const String& name) const override;
    /** Every name but those two is found by Component's lookup, and parameters are (the class is final):
        a peer path through a channel to one of its parameters keeps its answer. */
    bool findsChildPlainly(const String& name) const override;
    bool findsParametersPlainly() const override { return true; }
    /** "type", "typeChanged", "shouldShowInputLevels", "hasZadavuFX", kShowsPanEffectMicro; else the
        base's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "focus", "defocusSlot", "openMacroControls", "closeMacroControls"; else the base's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    String getHardwarePath() const;
    /** The hardware channel "hardwarePath" names below the client root, or null. */
    DAWHardwareChannel* findHardwareChannel() const;
    /** The mixer two levels up (channel → group → mixer), or null. */
    DAWMixer* findParentMixer() const;
    /** The child panner, or null. */
    DAWAudioPanner* findPanner() const;
    void defocusSlot();

    void updateFormats();
    void updateMeterChannels();
    /** The meter shows mask (any 32 bits; ramps for the first 16 channels). */
    void setMeterMask(std::int32_t mask);
    void updateChannelType();
    void updateMixFxColor();

    std::int32_t getSpeakerMask() const { return speakerMask; }
    std::int32_t getMeterMask() const { return meterMask; }
    bool isShowingInput() const { return showsInput; }
    MeterDisplayModel& getMeterModel() const { return *meterModel; }
    /** The ramp of a metered channel (0 to 15); an unbound one for a channel the mask never reached. */
    const ParamRamp& getRamp(std::int32_t index) const;
    DAWSlotInspector* getSlotInspector() const { return slotInspector; }
    ValueEditHelper* getValueEdit() const { return valueEdit; }
    Component* getIconSelector() const { return iconSelector; }

    /** The class-wide manipulator of the mix-FX colour (made on first use). */
    static ColorManipulator& getMixFxManipulator();
    /** The DAWChannel behind any interface of an object, or null. */
    static DAWChannel* castFrom(IUnknown* object);
    static DAWChannel* castFrom(ChannelComponent* channel);

private:
    IParameter* typeParam = nullptr;
    IParameter* reductionParam = nullptr;
    IParameter* stereoParam = nullptr;
    IParameter* recordArmedParam = nullptr;
    IParameter* monitorParam = nullptr;
    IParameter* speakerFormatParam = nullptr;
    IParameter* meterFormatParam = nullptr;
    std::int32_t speakerMask = 1;
    std::int32_t meterMask = 1;
    bool showsInput = false;
    ObjectRef<MeterDisplayModel> meterModel;
    MeterLevelBlock* meterLevels; // the model's level block: an idle pass reads it beside the model
    // Made as the meter mask reaches them: most strips meter one or two of the 16 channels.
    std::vector<std::unique_ptr<ParamRamp>> ramps;
    DAWSlotInspector* slotInspector = nullptr; // a child
    ValueEditHelper* valueEdit = nullptr;      // a child
    Component* iconSelector = nullptr;         // a child, made at binding
    IParameter* focusParam = nullptr;
    IParameter* ownMixFxColor = nullptr;

    void setUpMeters();
    void makeIconSelector();
};

} // namespace tz

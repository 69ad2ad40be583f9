/*
 * Mirrors one host mixer strip by caching host parameters by tag, flagging those it watches, and
 * deriving its meter range, meter channels and colour from them. Binding fills the meter model and
 * runs each update once; afterwards notify picks the update that fits the changed tag. Those
 * updates write to one meter model, which the meter views share, and to the ramps that onIdle
 * moves forward. The parameter pointers stay null until binding has run, and a parameter the host
 * does not offer leaves its pointer null for good, so the readers here accept null.
 */
#include "app/mixer/DAWChannel.h"

#include "app/mixer/ChannelColorView.h"
#include "app/mixer/ChannelIconSelector.h"
#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWDeviceFolder.h"
#include "app/mixer/DAWHardwareChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWSlotInspector.h"
#include "app/mixer/PanEffectMicroView.h"
#include "audio/displays/meters/LevelMeterDisplay.h"
#include "audio/displays/meters/LevelMeterScale.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "audio/displays/meters/MeterLevelParam.h"
#include "audio/displays/meters/MeterValueFormatter.h"
#include "audio/displays/speakers/SpeakerLayouts.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colors/ColorManipulator.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/views/ValueEditHelper.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace tz {

namespace {

/** The device folders a channel may have and the form that draws their slots. */
struct FolderForm {
    // Serves twice: as the name of the child to look up and as the name under which the folder is
    // registered with addObject.
    const char* child;
    const char* form;
};

const FolderForm kFolderForms[] = {
    {"inserts", "DAWClient/DAWInsertSlot"}, {"posts", "DAWClient/DAWInsertSlot"},
    {"sends", "DAWClient/DAWSendSlot"},     {"cuemix", "DAWClient/DAWCueMixSlot"},
    {"mixfx", "DAWClient/DAWInsertSlot"},
};

// A missing parameter reads as empty text, so callers can compare the result without a null check
// of their own.
String channelParamText(const IParameter* parameter) {
    String text;
    if (parameter) parameter->getString(text);
    return text;
}

// A missing parameter counts as off, and any value other than zero counts as on.
bool isOn(const IParameter* parameter) { return parameter && parameter->getValue().asDouble() != 0.0; }

/** Set bits of a mask, as meter channels. */
std::int32_t channelsOf(std::int32_t mask) { return std::popcount(static_cast<std::uint32_t>(mask)); }

/** Keeps the class-wide manipulator until the kernel's clean-up releases it. */
class ManipulatorHolder : public Object {
public:
    ObjectRef<ColorManipulator> manipulator = makeRef<ColorManipulator>();
    ~ManipulatorHolder() override;
};

// Does not own the holder: the reference belongs to the kernel's clean-up list, and the holder's
// destructor resets this pointer.
ManipulatorHolder* theManipulator = nullptr;

ManipulatorHolder::~ManipulatorHolder() {
    // Without this reset, a call after the clean-up would use a destroyed holder; with it,
    // getMixFxManipulator makes a new one.
    if (theManipulator == this) theManipulator = nullptr;
}

} // namespace

DEFINE_CLASS(DAWChannel, ChannelComponent, "DAWChannel");

// Creation is not locked, hence the main-thread assertion. The holder's only reference passes to
// the clean-up list, so the returned reference is valid until the kernel's clean-up and must not
// be kept beyond it.
ColorManipulator& DAWChannel::getMixFxManipulator() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theManipulator) {
        auto holder = makeRef<ManipulatorHolder>();
        theManipulator = holder.get();
        Kernel::instance().addToCleanupList(holder.detach());
    }
    return *theManipulator->manipulator;
}

// The member order in the class matters here: meterModel is declared before meterLevels, so the
// model exists when the address of its level block is taken.
DAWChannel::DAWChannel(const String& name)
    : ChannelComponent(name), meterModel(makeRef<MeterDisplayModel>()),
      meterLevels(&meterModel->getLevelBlock()) {
    setForm(kDefaultForm);
    setNamePrefix(String(kNamePrefix));
    setNameStyle(kNumberedName);
    focusParam = getParams().addParam("focus", kFocusTag);
    ownMixFxColor = getParams().addColor("ownMixFxColor", kOwnMixFxColorTag);
    // The manipulator is shared by the whole class, so each new strip loads the style again for
    // all of them. Without a theme interface the current style stays.
    if (auto theme = adoptRef(tz::queryInterface<ITheme>(getTheme())))
        getMixFxManipulator().loadStyle(theme->getStyle("DAWMixFxColorIndicator"));
    auto inspector = makeRef<DAWSlotInspector>();
    // The raw pointer is set only if the child was accepted; the reference then stays with the
    // tree. If it is refused, the local reference frees the object and the member stays null,
    // which later users check.
    if (addChild(inspector.get())) slotInspector = inspector.detach();
    auto helper = makeRef<ValueEditHelper>();
    if (addChild(helper.get())) valueEdit = helper.detach();
}

// The copy gets a meter model of its own and finds its parameters and children again by tag or
// name, because the source's pointers lead into the source strip. Bound host parameters, ramps and
// the icon selector are not copied; they stay empty until the copy is bound.
DAWChannel::DAWChannel(const DAWChannel& other)
    : ChannelComponent(other), speakerMask(other.speakerMask), meterMask(other.meterMask),
      showsInput(other.showsInput), meterModel(makeRef<MeterDisplayModel>()),
      meterLevels(&meterModel->getLevelBlock()) {
    focusParam = findParameterByTag(kFocusTag);
    ownMixFxColor = findParameterByTag(kOwnMixFxColorTag);
    // Calling the base's lookup directly skips the special names handled by this class's
    // findChildNode, which are of no use here.
    slotInspector = unknown_cast<DAWSlotInspector>(ChannelComponent::findChildNode(String("SlotInspector")));
    valueEdit =
        ValueEditHelper::castFrom(ChannelComponent::findChildNode(String(ValueEditHelper::kDefaultName)));
}

DAWChannel::~DAWChannel() = default;

Object* DAWChannel::clone() const { return new DAWChannel(*this); }

// ---- binding -------------------------------------------------------------------------------------------

void DAWChannel::bindChannelParameters(IUnknown*) {
    TZ_ASSERT_MAIN_THREAD();
    setSelectParam(findParameterByTag(kSelectedTag));
    setNameParam(findParameterByTag(kLabelTag));
    // These pointers are cached because the update methods read them repeatedly;
    // findParameterByTag may give null for any of them.
    typeParam = findParameterByTag(kTypeTag);
    reductionParam = findParameterByTag(kReductionTag);
    stereoParam = findParameterByTag(kStereoTag);
    recordArmedParam = findParameterByTag(kRecordArmedTag);
    monitorParam = findParameterByTag(kMonitorTag);
    speakerFormatParam = findParameterByTag(kSpeakerFormatTag);
    meterFormatParam = findParameterByTag(kMeterFormatTag);

    // Each parameter flagged here and in the next loop has a case in notify. A newly watched tag
    // needs both the flag and a case, since notify ignores unknown tags.
    for (IParameter* watched :
         {stereoParam, typeParam, recordArmedParam, monitorParam, speakerFormatParam, meterFormatParam})
        if (watched) watched->setFlag(IParameter::kNotifyController, true);
    // These three have no member: the path and the colour are looked up by tag when needed, and
    // the automation mode is handled on the parameter that notify receives.
    for (std::int32_t tag : {kAutomationModeTag, kHardwarePathTag, kColorTag})
        if (IParameter* watched = findParameterByTag(tag))
            watched->setFlag(IParameter::kNotifyController, true);

    if (IParameter* color = findParameterByTag(kColorTag)) {
        // Both queries return a reference that adoptRef takes over, so it is released at the end
        // of the block. The palette is set only if both interfaces exist.
        auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(color));
        auto palette = adoptRef(tz::queryInterface<IPalette>(ChannelPalette::get()));
        if (holder && palette) holder->setPalette(palette.get());
    }

    for (const FolderForm& entry : kFolderForms) {
        DAWDeviceFolder* folder =
            DAWDeviceFolder::castFrom(ChannelComponent::findChildNode(String(entry.child)));
        // A strip need not have all five folders; missing ones are skipped.
        if (!folder) continue;
        folder->setSlotForm(entry.form);
        addObject(entry.child, folder->asUnknown());
    }

    // The order counts. setUpMeters must come first, as updateMeterChannels reads the parameters
    // back from the model. updateChannelType then binds the ramps unconditionally, which
    // setMeterMask would not do for a mono strip: its mask 1 equals the initial meterMask and
    // returns early.
    setUpMeters();
    updateChannelType();
    updateFormats();
    updateMixFxColor();

    if (Component* hardware = findChildComponent(String("hardware")))
        if (IParameter* connected = hardware->findParameter("connected"))
            connected->setFlag(IParameter::kSignalAlways, true);

    makeIconSelector();
}

IParameter* DAWChannel::createParameter(const ParamElement& element, const ComponentModel& model) {
    IParameter* made = ChannelComponent::createParameter(element, model);
    if (!made) return nullptr;
    const std::int32_t tag = made->getTag();
    // Only the four level and hold tags go on; every other parameter is returned as the base made
    // it.
    if (tag != kLevel1Tag && tag != kLevel2Tag && tag != kLevelHold1Tag && tag != kLevelHold2Tag) return made;
    const FloatParam* plain = unknown_cast<FloatParam>(made);
    // The cast also accepts subclasses, so the exact class is checked too: replacing a derived
    // parameter by a copy of its FloatParam part would lose what the subclass adds.
    if (!plain || !plain->isClass(FloatParam::typeInfo)) return made;
    // Made and added just now, so nothing holds it yet: the copy takes its place (and its title, kept by
    // name).
    auto level = makeRef<MeterLevelParam>(*plain);
    // If the list does not give up the original, it is returned unchanged and the copy is dropped
    // with its reference.
    if (!getParams().remove(made)) return made;
    auto replaced = adoptRef(made); // the reference the list held
    return getParams().add(level.detach()->asParameter(), tag);
}

// Follows the same ownership rule as the constructor's children: the member is set only when the
// tree has taken the selector.
void DAWChannel::makeIconSelector() {
    auto selector = makeRef<ChannelIconSelector>(findParameterByTag(kIconTag));
    if (addChild(selector.get())) iconSelector = selector.detach();
}

// ---- meters and formats --------------------------------------------------------------------------------

void DAWChannel::setUpMeters() {
    MeterDisplayModel& model = *meterModel;
    // The meter channels the mask asks for are added with it (each row's storage grows with the count).
    model.setChannelCount(kHostLevelChannels);
    // Host levels exist for channels 0 and 1 only. A strip without one of these tags passes null
    // for that place.
    model.setMeterObject(MeterDisplayModel::kLevelRow, 0, findParameterByTag(kLevel1Tag));
    model.setMeterObject(MeterDisplayModel::kLevelRow, 1, findParameterByTag(kLevel2Tag));
    model.setMeterObject(MeterDisplayModel::kPeakHoldRow, 0, findParameterByTag(kLevelHold1Tag));
    model.setMeterObject(MeterDisplayModel::kPeakHoldRow, 1, findParameterByTag(kLevelHold2Tag));
}

// Example: without a speaker format and with stereo on, speakers becomes 3; if there is no meter
// format either, the meter mask becomes 3 as well, which means two metered channels.
void DAWChannel::updateFormats() {
    auto maskOf = [](const IParameter* format) {
        return static_cast<std::int32_t>(format ? findSpeakerFormat(channelParamText(format)) : 0);
    };
    std::int32_t speakers = maskOf(speakerFormatParam);
    // Mask 0 means that no layout is known, so the stereo switch decides: 3 has two bits set for
    // two channels, 1 has one bit for mono.
    if (speakers == 0) speakers = isOn(stereoParam) ? 3 : 1;
    const std::int32_t metered = maskOf(meterFormatParam);
    if (speakers != speakerMask) {
        // Stored before the signal, so that a listener asking for the mask at once gets the new
        // one.
        speakerMask = speakers;
        if (DAWAudioPanner* panner = findPanner()) panner->signalPropertyChanged("type");
    }
    // A meter format of its own takes precedence; otherwise the meter follows the speaker layout.
    setMeterMask(metered == 0 ? speakers : metered);
}

void DAWChannel::setMeterMask(std::int32_t mask) {
    // An unchanged mask leaves ramps alone; going on would reset them all to off.
    if (mask == meterMask) return;
    meterMask = mask;
    updateMeterChannels();
}

const ParamRamp& DAWChannel::getRamp(std::int32_t index) const {
    // The sign is tested before the cast, because a negative index would turn into a huge unsigned
    // one.
    if (index >= 0 && static_cast<std::size_t>(index) < ramps.size())
        return *ramps[static_cast<std::size_t>(index)];
    // One shared ramp without a parameter, so the function can return a reference for any index.
    static const ParamRamp unbound;
    return unbound;
}

void DAWChannel::updateMeterChannels() {
    // Mask 3 gives 2 channels; a mask with all 32 bits set gives 32, which is cut to 16.
    const std::int32_t count = std::min(channelsOf(meterMask), kMeterChannels);
    // The model's channels and the ramps only grow here. After a change from six channels to two,
    // the four extra ramps remain for later use.
    if (meterModel->getChannelCount() < count) meterModel->setChannelCount(count);
    while (ramps.size() < static_cast<std::size_t>(count))
        ramps.push_back(std::make_unique<ParamRamp>());
    for (std::int32_t i = 0; i < count; ++i) {
        ParamRamp& ramp = *ramps[static_cast<std::size_t>(i)];
        ramp.setParameter(meterModel->getMeterObject(MeterDisplayModel::kLevelRow, i));
        ramp.setMirrorParameter(meterModel->getMeterObject(MeterDisplayModel::kPeakHoldRow, i));
        // A rebound ramp starts at rest, and onIdle passes over it until its state changes.
        ramp.setState(ParamRamp::kOff);
    }
    // The model gets the whole mask, including bits beyond the 16 channels that have ramps.
    meterModel->setChannelMask(static_cast<std::uint32_t>(meterMask));
}

void DAWChannel::updateChannelType() {
    const String type = channelParamText(typeParam);
    bool showsIn = false;
    // Only an audio track switches to its input, when it is armed or monitored. An "AudioInput"
    // strip has the input range below but leaves showsIn false, so its reduction meter stays on.
    if (type.equals(String("AudioTrack"))) showsIn = isOn(recordArmedParam) || isOn(monitorParam);
    // The range of all types not named below, and of a track that plays back. Arming a track
    // changes it from -144 to 10 into -60 to 0, and disarming with monitoring off changes it back.
    float minimum = -144.0f;
    float maximum = 10.0f;
    if (type.equals(String("AudioOutput")) || type.equals(String("AudioListenBus"))) {
        minimum = -60.0f;
        maximum = 6.0f;
    } else if (type.equals(String("AudioInput")) || showsIn) {
        minimum = -60.0f;
        maximum = 0.0f;
    }
    MeterDisplayModel& model = *meterModel;
    // Comparing floats exactly works because minimum is only ever assigned the literals above.
    const bool extended = minimum == -144.0f;
    model.setFlag(MeterDisplayModel::kShowLevel, true);
    model.setFlag(MeterDisplayModel::kShowPeakHold, true);
    model.setFlag(MeterDisplayModel::kShowReduction, !showsIn);
    model.setFlag(MeterDisplayModel::kExtendedScale, extended);
    model.setRange(minimum, maximum);
    // In loudness mode the formatter keeps the floor it has.
    if (!model.hasFlag(MeterDisplayModel::kLoudness)) model.getFormatter().setFloor(minimum);
    // Runs before the loop below, because it can raise the channel count over which that loop
    // goes.
    updateMeterChannels();
    // Installed again so that each takes the new range.
    for (std::int32_t row = 0; row < MeterDisplayModel::kRowCount; ++row)
        for (std::int32_t channel = 0; channel < model.getChannelCount(); ++channel)
            if (IParameter* meter = model.peekMeterObject(row, channel)) {
                // The same object is taken out and put back, so this extra reference keeps it
                // alive while the model replaces it.
                ObjectRef<IParameter> keep(meter);
                model.setMeterObject(row, channel, meter);
            }
    model.setReductionSource(reductionParam);
    // Sent after flags, range, meters and reduction source are set, so listeners find the finished
    // configuration.
    model.notifyListeners(IMeterListener::kConfigurationChanged);
    if (showsIn != showsInput) {
        // Stored before the signal, because getProperty answers from this member.
        showsInput = showsIn;
        signalPropertyChanged("shouldShowInputLevels");
    }
}

void DAWChannel::onIdle() {
    // A negative count is raised to 0 before the cast, and the number of ramps is the upper limit,
    // as a mask can have more channels than there are ramps.
    const std::size_t count =
        std::min(static_cast<std::size_t>(std::max(meterLevels->maskChannels, 0)), ramps.size());
    // Ramps usually rest: the clock is read only for one that moves.
    std::int64_t now = -1;
    for (std::size_t i = 0; i < count; ++i) {
        ParamRamp& ramp = *ramps[i];
        if (ramp.getState() == ParamRamp::kOff || ramp.getState() == ParamRamp::kIdle) continue;
        // Read once per pass, so that all moving ramps advance to the same moment; -1 marks the
        // clock as not yet read.
        if (now < 0) now = ZorvGetSystemTicks();
        ramp.tick(now);
    }
    // The ramps have already moved at this point, so they keep running without a listening view;
    // only the comparison of values is saved.
    if (meterLevels->listenerCount == 0) return;
    if (meterModel->takeChangedValues()) meterModel->notifyListeners(IMeterListener::kValuesChanged);
}

// ---- colours -------------------------------------------------------------------------------------------

void DAWChannel::updateMixFxColor() {
    auto color = adoptRef(tz::queryInterface<IColorParameter>(findParameterByTag(kColorTag)));
    if (!color) return;
    // Starts as 0, so a call that writes nothing leaves the "none" colour.
    std::uint32_t word = 0;
    color->getColor(word);
    // Colour 0 (none) gives the background's transparent colour; others are recoloured through the
    // manipulator's cache, which keeps a bounded number of results.
    Color result = Color::fromArgb(word);
    getMixFxManipulator().adjustColor(result, false);
    // The result goes into the strip's local parameter; the host's colour parameter is only read.
    if (auto own = adoptRef(tz::queryInterface<IColorParameter>(ownMixFxColor)))
        own->setColor(result.toArgb(), false);
}

// ---- notifications and edits ---------------------------------------------------------------------------

void DAWChannel::notify(ISubject* subject, IMessage& message) {
    // Other messages, and changes of subjects that are not parameters, go to the base. A changed
    // parameter is handled here alone, and one with an unlisted tag is dropped.
    if (message.getID() != MessageID::kChanged) {
        ChannelComponent::notify(subject, message);
        return;
    }
    auto parameter = adoptRef(tz::queryInterface<IParameter>(subject));
    if (!parameter) {
        ChannelComponent::notify(subject, message);
        return;
    }
    switch (parameter->getTag()) {
    case kTypeTag:
        signalPropertyChanged("type");
        updateChannelType();
        break;
    // Both only matter for an audio track, where they decide between input and playback range.
    case kMonitorTag:
    case kRecordArmedTag:
        updateChannelType();
        break;
    case kColorTag:
        updateMixFxColor();
        break;
    // All three feed the same masks; stereo counts only while the speaker format gives none.
    case kStereoTag:
    case kSpeakerFormatTag:
    case kMeterFormatTag:
        updateFormats();
        break;
    case kAutomationModeTag:
        // Hands the new mode, read as an integer, back to the same parameter as a user value; the
        // strip keeps no copy.
        parameter->setUserValue(parameter->getValue().asInt());
        break;
    case kHardwarePathTag:
        // A signal is enough, since getProperty follows the path afresh on each query.
        signalPropertyChanged("hasZadavuFX");
        break;
    default:
        break;
    }
}

void DAWChannel::paramEditing(IParameter* parameter, bool begin) {
    TZ_ASSERT_MAIN_THREAD();
    // Recognised by name and not by tag; edits of other parameters only go to the base.
    if (parameter && valueEdit && parameter->getName() == "volume") {
        const std::int64_t hide = ZorvGetSystemTicks() + kValueDisplayHold;
        if (begin) {
            valueEdit->setEditTarget(parameter);
            valueEdit->getTimer().start(0);
        }
        // Stays true when the edit ends too, so the display does not vanish at once: auto-end is
        // then switched on with a deadline 500 ms ahead. An edit ending at tick 10000 gets the
        // deadline 10500.
        valueEdit->setEditing(true);
        valueEdit->setAutoEnd(!begin);
        valueEdit->setDeadline(hide);
        // Signalled last, when target, flags and deadline are all in place.
        valueEdit->signalPropertyChanged(ValueEditHelper::kIsValueEditing);
    }
    ChannelComponent::paramEditing(parameter, begin);
}

// ---- views ---------------------------------------------------------------------------------------------

IView* DAWChannel::makeView(const char* name, const Variant& data, const Rect& bounds) {
    // Display and scale get the same model, so a new range from updateChannelType applies to both.
    // In each case detach passes the view's reference to the caller.
    if (name && std::strcmp(name, "MeterDisplay") == 0)
        return UserControl::make<LevelMeterDisplay>(bounds, meterModel.get()).detach();
    if (name && std::strcmp(name, "MeterScale") == 0)
        return UserControl::make<LevelMeterScale>(bounds, meterModel.get()).detach();
    if (name && std::strcmp(name, "ChannelColorView") == 0)
        return UserControl::make<ChannelColorView>(bounds, this).detach();
    if (name && std::strcmp(name, "PanEffectMicro") == 0)
        return UserControl::make<PanEffectMicroView>(bounds, findPanner()).detach();
    return ChannelComponent::makeView(name, data, bounds);
}

// ---- lookups and script --------------------------------------------------------------------------------

namespace {

// Made once: every peer path below a channel asks for them.
const String& hardwareChannelName() {
    static const String name("HardwareChannel");
    return name;
}

const String& mixerName() {
    static const String name("mixer");
    return name;
}

} // namespace

// The two special names lead out of the strip's own children, so they are tested before the base's
// lookup. A name added here must be excluded in findsChildPlainly as well.
IObjectNode* DAWChannel::findChildNode(const String& name) const {
    if (name.equals(hardwareChannelName())) return findHardwareChannel();
    if (name.equals(mixerName())) return findParentMixer();
    return ChannelComponent::findChildNode(name);
}

bool DAWChannel::findsChildPlainly(const String& name) const {
    return !name.equals(hardwareChannelName()) && !name.equals(mixerName());
}

String DAWChannel::getHardwarePath() const { return channelParamText(findParameterByTag(kHardwarePathTag)); }

DAWHardwareChannel* DAWChannel::findHardwareChannel() const {
    const String path = getHardwarePath();
    // Without a path there is no hardware channel, and the lookup is skipped.
    if (path.isEmpty()) return nullptr;
    return DAWHardwareChannel::castFrom(lookupHostPath(const_cast<DAWChannel*>(this), path));
}

DAWMixer* DAWChannel::findParentMixer() const {
    const IObjectNode* group = getParent();
    // A strip that is not yet in a group has no mixer, so callers must expect null.
    return DAWMixer::castFrom(group ? group->getParent() : nullptr);
}

DAWAudioPanner* DAWChannel::findPanner() const {
    ObjectNode* panner = findChildOfClass(DAWAudioPanner::typeInfo);
    return panner ? DAWAudioPanner::castFrom(panner->asUnknown()) : nullptr;
}

bool DAWChannel::getProperty(Variant& value, const char* name) const {
    // strcmp must not be given null, so a missing name goes to the base first.
    if (!name) return ChannelComponent::getProperty(value, name);
    if (std::strcmp(name, "type") == 0) {
        value.setStringShared(channelParamText(typeParam));
        return true;
    }
    if (std::strcmp(name, "typeChanged") == 0) {
        // A constant answer that does not depend on the strip's state.
        value = Variant(1);
        return true;
    }
    if (std::strcmp(name, "shouldShowInputLevels") == 0) {
        value = Variant(showsInput ? 1 : 0);
        return true;
    }
    if (std::strcmp(name, "hasZadavuFX") == 0) {
        const DAWHardwareChannel* hardware = findHardwareChannel();
        const DAWDeviceFolder* folder = hardware ? hardware->getZadavuFXFolder() : nullptr;
        // Gives 0 if the hardware channel, its folder or any device in it is missing.
        value = Variant(folder && folder->getDeviceCount() > 0 ? 1 : 0);
        return true;
    }
    if (std::strcmp(name, kShowsPanEffectMicro) == 0) {
        const DAWAudioPanner* panner = findPanner();
        value = Variant(panner && panner->findMicroEffect() ? 1 : 0);
        return true;
    }
    return ChannelComponent::getProperty(value, name);
}

bool DAWChannel::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == "focus") {
        if (DAWMixer* mixer = findParentMixer()) DAWMixer::setInspectorFocus(mixer->getInspector(), this);
    } else if (id == "defocusSlot") {
        defocusSlot();
    } else if (id == "openMacroControls") {
        DAWMixer* mixer = findParentMixer();
        // The mixer chooses which parameter opens the macro editor; a strip without a mixer uses
        // the default tag.
        const std::int32_t tag = mixer ? mixer->getMacroEditTag() : DAWMixer::kDefaultMacroEditTag;
        sendHostCommand(this, "Select Client", "{5F3B27A2-91F4-415E-B623-C580347ADEC6}");
        if (IParameter* edit = findParameterByTag(tag)) edit->setValue(Variant(1), true);
        if (slotInspector) slotInspector->setMacroControls(true);
    } else if (id == "closeMacroControls") {
        if (slotInspector) slotInspector->setMacroControls(false);
    } else {
        return ChannelComponent::invokeMethod(returnValue, message);
    }
    // Reached by the four known methods even when a mixer or inspector was missing, so true means
    // that the name was recognised, not that something changed.
    returnValue = Variant(true);
    return true;
}

// Clears both places that hold the slot focus: the strip's own inspector and the mixer's
// selection.
void DAWChannel::defocusSlot() {
    if (slotInspector) {
        slotInspector->clear();
        slotInspector->setMacroControls(false);
    }
    if (DAWMixer* mixer = findParentMixer()) mixer->deselectSlot();
}

DAWChannel* DAWChannel::castFrom(IUnknown* object) { return unknown_cast<DAWChannel>(object); }

DAWChannel* DAWChannel::castFrom(ChannelComponent* channel) {
    // The class is checked at run time first, which makes the static cast valid; null and other
    // channel classes give null.
    return channel && channel->canCast(typeInfo) ? static_cast<DAWChannel*>(channel) : nullptr;
}

} // namespace tz

/*
 * Holds the client's side of the host's mixer: which slot is selected, which panner the pan-effect
 * editor shows, and which channels and view mode the user looks at. Slots and the host's focus
 * channel reach it through findMixer and change its state by deselectSlot, setSelectedSlot and
 * setPanEffectTarget. Its options child watches the host's cue-mix labels, channel groups and
 * colour option, and derives from them the cue-mix list and the note shown for an empty view. The
 * helpers at the end find the mixer, resolve host paths and send commands from any component in
 * the tree.
 */
#include "app/mixer/DAWMixer.h"

#include "app/mixer/PanEffectEditorView.h"

#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/DAWDeviceFolder.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "app/mixer/DAWSlotInspector.h"
#include "app/mixer/PanEffectEditorView.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/controls/colors/ColorizedView.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/PacketHeader.h"
#include "zadavu/views/ChannelGroupComponent.h"
#include "zadavu/views/ChannelInspector.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tz {

namespace {

/** The toggle's value as on or off. */
bool mixerParamIsOn(const IParameter* parameter) {
    return parameter && parameter->getValue().asDouble() != 0.0;
}

/** The integer value of a parameter, a fraction truncated; 0 without one. */
std::int32_t intValueOf(const IParameter* parameter) { return parameter ? parameter->getValue().asInt() : 0; }

} // namespace

const UID DAWMixer::kItemModelIID = IItemModel::iid;

DEFINE_CLASS(DAWMixer, ZadavuComponent, "DAWMixer");
DEFINE_CLASS(DAWMixer::OptionsComponent, Component, "DAWMixer::OptionsComponent");

// ---- DAWMixer ------------------------------------------------------------------------------------------

DAWMixer::DAWMixer(const String& name) : ZadavuComponent(name) {
    auto madeOptions = makeRef<OptionsComponent>();
    // The reference is given up only when the tree has accepted the child; otherwise the holder
    // releases it and the member stays null. That is why the code below tests these pointers.
    if (addChild(madeOptions.get())) options = madeOptions.detach();
    auto madeInspector = makeRef<ChannelInspector>(String("ChannelInspector"));
    if (addChild(madeInspector.get())) inspector = madeInspector.detach();
    showPanEffectEditor = getParams().addParam("showPanEffectEditor", kShowPanEffectEditorTag);
    if (showPanEffectEditor) {
        showPanEffectEditor->setFlag(IParameter::kSignalAlways, true);
        // Only a panner's own view opens its editor; until then the switch has nothing to show.
        showPanEffectEditor->setEnabled(false);
    }
}

DAWMixer::DAWMixer(const DAWMixer& other)
    : ZadavuComponent(other), macroEditTag(other.macroEditTag), editorRequested(other.editorRequested) {
    // The copy's children are clones; its own pointers find them by name. The selected slot and the
    // pan-effect target lie in the source's tree, which may go first: the copy starts with neither.
    options = unknown_cast<OptionsComponent>(findChildNode(String("options")));
    inspector = ChannelInspector::castFrom(findChildNode(String("ChannelInspector")));
    showPanEffectEditor = findParameterByTag(kShowPanEffectEditorTag);
}

DAWMixer::~DAWMixer() = default;

Object* DAWMixer::clone() const { return new DAWMixer(*this); }

namespace {

// Made once: every peer path through the mixer asks for it.
const String& focusPannerName() {
    static const String name("focusPanner");
    return name;
}

} // namespace

// "focusPanner" names no real child: it stands for the current pan-effect target, so a path
// through it leads to whichever panner is being edited, or to null when there is none.
IObjectNode* DAWMixer::findChildNode(const String& name) const {
    if (name.equals(focusPannerName())) return panEffectTarget;
    return ZadavuComponent::findChildNode(name);
}

// Must stay in step with findChildNode: it answers false for exactly the name that is treated
// specially there.
bool DAWMixer::findsChildPlainly(const String& name) const { return !name.equals(focusPannerName()); }

IView* DAWMixer::makeView(const char* name, const Variant& data, const Rect& bounds) {
    if (name && std::strcmp(name, "PanEffectEditor") == 0)
        return UserControl::make<PanEffectEditorView>(bounds, this).detach();
    return ZadavuComponent::makeView(name, data, bounds);
}

// Finds a channel group as item model by the part of the name before the first dot: "channel.list"
// and "channel" both give the group "channel". The base lookup is used, so "focusPanner" is not
// resolved here. A name that is no channel group gives null.
IUnknown* DAWMixer::getObject(const char* name, const UID& iid) {
    if (iid != IItemModel::iid || !name) return ZadavuComponent::getObject(name, iid);
    const char* dot = std::strchr(name, '.');
    const std::size_t length = dot ? static_cast<std::size_t>(dot - name) : std::strlen(name);
    const String childName = String::fromUTF8(std::string(name, length).c_str());
    ChannelGroupComponent* group = ChannelGroupComponent::castFrom(ZadavuComponent::findChildNode(childName));
    return group ? static_cast<IItemModel*>(group) : nullptr;
}

bool DAWMixer::paramChanged(IParameter* parameter) {
    if (parameter && parameter->getTag() == kShowPanEffectEditorTag) {
        // Switching the editor off also forgets the target and disables the switch, so it cannot
        // be turned on again until setPanEffectTarget names a new panner.
        if (!mixerParamIsOn(parameter)) {
            panEffectTarget = nullptr;
            parameter->setEnabled(false);
        }
        return true;
    }
    // The base's answer is dropped: the mixer reports every parameter as handled.
    ZadavuComponent::paramChanged(parameter);
    return true;
}

bool DAWMixer::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() == "deselectSlot") {
        deselectSlot();
        returnValue = Variant(true);
        return true;
    }
    return ZadavuComponent::invokeMethod(returnValue, message);
}

// Releases the selected slot in the way its kind needs. A device slot has its "edit" set to 0 for
// the host; for a send or cue-mix slot the slot inspector of its channel is cleared instead. Both
// ways end with no selected slot, and a call without one does nothing.
void DAWMixer::deselectSlot() {
    TZ_ASSERT_MAIN_THREAD();
    DAWDeviceSlot* slot = selectedSlot;
    if (!slot) return;
    if (IParameter* selected = slot->getSelectedParam()) selected->setValue(Variant(0), true);
    if (slot->isDeviceSlot()) {
        // Closes the device's editor on the host.
        if (IParameter* edit = slot->findParameterByTag(DAWDeviceSlot::kEditTag))
            edit->setValue(Variant(0), true);
        selectedSlot = nullptr;
        return;
    }
    // Stops at the nearest channel above the slot, even when that channel has no slot inspector.
    for (IObjectNode* node = slot->getParent(); node; node = node->getParent()) {
        if (DAWChannel* channel = DAWChannel::castFrom(node)) {
            if (DAWSlotInspector* inspector = channel->getSlotInspector()) inspector->clear();
            break;
        }
    }
    selectedSlot = nullptr;
}

// Setting the same target again leaves the switch untouched. The target is stored before the
// switch changes, so that whatever reads "focusPanner" in response already finds the new one. Null
// sets the switch to 0 and disables it, which is how DAWFocusChannel closes the editor on a
// channel without a known effect.
void DAWMixer::setPanEffectTarget(Component* target) {
    if (target == panEffectTarget) return;
    panEffectTarget = target;
    if (!showPanEffectEditor) return;
    showPanEffectEditor->setValue(Variant(target ? 1 : 0), false);
    showPanEffectEditor->setEnabled(target != nullptr);
}

// Null without an inspector, and also when the focused channel is not a DAWChannel.
DAWChannel* DAWMixer::getFocusChannel() const {
    return inspector ? DAWChannel::castFrom(inspector->getFocusChannel()) : nullptr;
}

void DAWMixer::clearDeviceInspectors() {
    if (!inspector) return;
    for (std::int32_t i = 0, n = inspector->countChannels(); i < n; ++i) {
        DAWChannel* channel = DAWChannel::castFrom(inspector->getChannel(i));
        DAWSlotInspector* slots = channel ? channel->getSlotInspector() : nullptr;
        // Only inspectors that show a device slot are cleared; one that shows a send or cue-mix
        // slot keeps it.
        if (slots && slots->getSlot() && slots->getSlot()->isDeviceSlot()) slots->clear();
    }
}

void DAWMixer::setInspectorFocus(ChannelInspector* focus, DAWChannel* channel) {
    if (focus) focus->setFocusChannel(channel);
}

DAWMixer* DAWMixer::castFrom(IUnknown* object) { return unknown_cast<DAWMixer>(object); }

// ---- options -------------------------------------------------------------------------------------------

DAWMixer::OptionsComponent::OptionsComponent() : Component(String("options")) {
    ParamContainer& params = getParams();
    channelTypes = params.addList("channelTypes", kChannelTypesTag);
    channelViewMode = params.addList("channelViewMode", kChannelViewModeTag);
    // This list and "scroll" both have tag 0, so the tag cannot tell them apart; the code reaches
    // the list by pointer.
    cueMixSlotList = params.addList("cueMixSlotList", 0);
    emptyNote = params.addString("emptyNote", kEmptyNoteTag);
    if (emptyNote) emptyNote->setFlag(IParameter::kReadOnly, true);
    params.addScroll("scroll", 0);
    auto fill = [](IParameter* parameter, std::initializer_list<const char*> items) {
        auto list = adoptRef(tz::queryInterface<IListParameter>(parameter));
        if (!list) return;
        for (const char* item : items)
            list->addString(String(item), -1);
    };
    // The position of a text is the value of the parameter and must match kTypeGroups: "Inputs" is
    // 1 and shows the group "input", "Outputs" is 2 and shows "sub".
    fill(channelTypes, {"Channels", "Inputs", "Outputs"});
    // These positions index kFolders in updateEmptyNote: "Sends" is 3 and looks at the folder
    // "sends". A new mode needs an entry in both, and a text in noFolderDevices.
    fill(channelViewMode, {"Fader", "Inserts", "Post", "Sends", "Cue-Mix"});
    auto list = adoptRef(tz::queryInterface<IListParameter>(cueMixSlotList));
    cueMixList = list.get(); // the container keeps the parameter
}

// The router's outputs may already be gone here; terminate stops the observing, and an object that goes
// leaves the signal handler as observer anyway.
DAWMixer::OptionsComponent::~OptionsComponent() = default;

void DAWMixer::OptionsComponent::observeLabels(bool state) {
    // The flag keeps adding and removing in pairs: a second call with the same state does nothing,
    // so no label is observed twice.
    if (!cueMixRouter || observing == state) return;
    observing = state;
    for (std::int32_t i = 0, n = cueMixRouter->countChildren(); i < n; ++i) {
        Component* output = Component::cast(cueMixRouter->getChild(i));
        IParameter* label = output ? output->parameterAt(0) : nullptr;
        if (!label) continue;
        if (state)
            tz::addObserver(label, this);
        else
            tz::removeObserver(label, this);
    }
}

tresult DAWMixer::OptionsComponent::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    const IObjectNode* root = getRoot();
    // The router must be known before the next two calls, as both walk its children. Without one
    // no labels are observed and the cue-mix list stays empty.
    cueMixRouter = root ? Component::cast(root->findChildNode(String("cuemixrouter"))) : nullptr;
    observeLabels(true);
    updateCueMixSlotList();
    // This is the root's "options", from the host, not this component, which has the same name but
    // lies under the mixer. Its parameters are taken by position: 0 switches the channel colours,
    // 1 holds the palette.
    Component* hostOptions = root ? Component::cast(root->findChildNode(String("options"))) : nullptr;
    colorizeParam = hostOptions ? hostOptions->parameterAt(0) : nullptr;
    if (IParameter* colors = hostOptions ? hostOptions->parameterAt(1) : nullptr) {
        auto holder = adoptRef(tz::queryInterface<IPaletteHolder>(colors));
        // A palette that is already there is kept.
        if (holder && !holder->getPalette())
            if (auto palette = adoptRef(tz::queryInterface<IPalette>(ChannelPalette::get())))
                holder->setPalette(palette.get());
    }
    if (colorizeParam) tz::addObserver(colorizeParam, this);
    observeGroups(true);
    updateEmptyNote();
    return Component::initialize(context);
}

tresult DAWMixer::OptionsComponent::terminate() {
    if (colorizeParam) tz::removeObserver(colorizeParam, this);
    observeLabels(false);
    observeGroups(false);
    return Component::terminate();
}

namespace {

/** The groups the channel types show, in the order of ChannelType. */
constexpr const char* kTypeGroups[3] = {"channel", "input", "sub"};

BEGIN_TRANSLATIONS("Corvane");
// By channel type.
TranslatedString noChannels[3] = {TranslatedString("No channels on this host"),
                                  TranslatedString("No input channels on this host"),
                                  TranslatedString("No output channels on this host")};
TranslatedString noCueMixHere("No cue mix on this host");
// By view mode (none for the faders).
TranslatedString noFolderDevices[4] = {TranslatedString("No inserts on these channels"),
                                       TranslatedString("No post-fader inserts on these channels"),
                                       TranslatedString("No sends on these channels"),
                                       TranslatedString("No cue mix on these channels")};
END_TRANSLATIONS;

} // namespace

void DAWMixer::OptionsComponent::observeGroups(bool state) {
    // Each group is let go before it is looked up again, so calling with true twice does not
    // observe a group twice. The weak references give null for a group that has gone in the
    // meantime, and it is then skipped.
    for (std::size_t i = 0; i < 3; ++i) {
        if (Component* group = groups[i].get()) group->removeObserver(this);
        groups[i].reset(nullptr);
        if (!state) continue;
        Component* mixer = Component::cast(getParent());
        Component* group = mixer ? mixer->findChildComponent(String(kTypeGroups[i])) : nullptr;
        if (!group) continue;
        group->addObserver(this);
        groups[i].reset(group);
    }
}

// Chooses the text for an empty view, from the broadest reason to the narrowest: no channels of
// this type, then no cue mix on the host, then no devices of this mode on the channels in use. The
// fader view needs only channels, so its note is empty as soon as there is one.
void DAWMixer::OptionsComponent::updateEmptyNote() {
    if (!emptyNote) return;
    const std::int32_t type = intValueOf(channelTypes);
    const std::int32_t mode = intValueOf(channelViewMode);
    Component* mixer = Component::cast(getParent());
    DAWChannelGroup* group =
        mixer && type >= 0 && type < 3
            ? unknown_cast<DAWChannelGroup>(mixer->findChildNode(String(kTypeGroups[type])))
            : nullptr;
    const std::int32_t channels = group ? std::max(group->visibleCount(), 0) : 0;
    String note;
    if (channels == 0) {
        // A type outside 0 to 2 has no group, so it counts 0 channels and lands here; it takes the
        // first text instead of reading past the array.
        note = noChannels[type >= 0 && type < 3 ? type : 0].get();
    } else if (mode == kCueMix && !(cueMixList && !cueMixList->isEmpty())) {
        note = noCueMixHere.get();
    } else if (mode != kFader) {
        static constexpr const char* kFolders[] = {"", "inserts", "posts", "sends", "cuemix"};
        const bool known = mode > 0 && mode < static_cast<std::int32_t>(std::size(kFolders));
        // An unknown mode is treated as if devices were found. That leaves the note empty and also
        // guards the index below: only modes 1 to 4 reach noFolderDevices, as 0 to 3.
        bool any = !known;
        // One folder with a device is enough to end the search. With mode 3 and two channels whose
        // "sends" folders both count 0, the note becomes noFolderDevices[2], the one about sends.
        for (std::int32_t i = 0; known && !any && i < channels; ++i) {
            DAWChannel* channel = group->channelAt(i);
            DAWDeviceFolder* folder =
                channel ? DAWDeviceFolder::castFrom(channel->findChildNode(String(kFolders[mode]))) : nullptr;
            any = folder && folder->getDeviceCount() > 0;
        }
        if (!any) note = noFolderDevices[mode - 1].get();
    }
    String current;
    emptyNote->getString(current);
    // Written only when it differs, since this runs on every group, label and option change and
    // most of these leave the text as it was.
    if (current != note) emptyNote->setValue(Variant(note), true);
}

// Sorts a change by its subject: the colour option redraws the colorized views, a channel group
// renews the note. What remains of the subjects observed here are the router's labels, so the
// cue-mix list is rebuilt.
void DAWMixer::OptionsComponent::notify(ISubject* subject, IMessage& message) {
    if (message.getID() != MessageID::kChanged) return;
    if (colorizeParam && isSameObject(subject, colorizeParam)) {
        ColorizedView::refreshAttachedViews();
        return;
    }
    for (const WeakRef<Component>& group : groups)
        if (group.get() && isSameObject(subject, group.get()->asUnknown())) {
            updateEmptyNote();
            return;
        }
    updateCueMixSlotList();
}

// Gives the nearest view mode that a channel type offers: post-fader inserts on channels become
// inserts, sends on inputs become inserts, cue-mix on outputs becomes post. Other modes pass
// unchanged, and a corrected mode passes a second time without change.
std::int32_t DAWMixer::OptionsComponent::constrainViewMode(std::int32_t channelType, std::int32_t mode) {
    switch (channelType) {
    case kChannels:
        return mode == kPost ? kInserts : mode;
    case kInputs:
        return mode > kInserts ? kInserts : mode;
    case kOutputs:
        return mode > kPost ? kPost : mode;
    default:
        return mode;
    }
}

bool DAWMixer::OptionsComponent::paramChanged(IParameter* parameter) {
    // The view mode is corrected only when the channel type changes; a mode set on its own is not
    // checked here.
    if (parameter && parameter->getTag() == kChannelTypesTag && channelViewMode) {
        const std::int32_t mode = intValueOf(channelViewMode);
        const std::int32_t corrected = constrainViewMode(intValueOf(parameter), mode);
        if (corrected != mode) channelViewMode->setValue(Variant(corrected), true);
    }
    // Placed after the correction, so that the note is worked out from the mode that is really
    // shown.
    if (parameter && (parameter->getTag() == kChannelTypesTag || parameter->getTag() == kChannelViewModeTag))
        updateEmptyNote();
    return false;
}

bool DAWMixer::OptionsComponent::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "hasCueMix") == 0) {
        value = Variant(cueMixList && !cueMixList->isEmpty() ? 1 : 0);
        return true;
    }
    return Component::getProperty(value, name);
}

// False as well when the host has no such option.
bool DAWMixer::OptionsComponent::isColorizeChannels() const { return intValueOf(colorizeParam) != 0; }

// Rebuilds the list from the labels of the router's outputs, which are the first parameter of
// each. It ends with the note, whose cue-mix text depends on whether this list is empty.
void DAWMixer::OptionsComponent::updateCueMixSlotList() {
    if (!cueMixList) return;
    cueMixList->removeAll();
    for (std::int32_t i = 0, n = cueMixRouter ? cueMixRouter->countChildren() : 0; i < n; ++i) {
        Component* output = Component::cast(cueMixRouter->getChild(i));
        IParameter* label = output ? output->parameterAt(0) : nullptr;
        // Stops rather than skips, so that entry i of the list always belongs to output i of the
        // router. With the labels "A", "" and "C" the list holds only "A".
        if (!label) break;
        String text;
        label->getString(text);
        if (text.isEmpty()) break;
        cueMixList->addString(text, -1);
    }
    // Sent after the list is complete, because getProperty answers "hasCueMix" from the list
    // itself.
    signalPropertyChanged("hasCueMix");
    updateEmptyNote();
}

// ---- palette -------------------------------------------------------------------------------------------

namespace {

StylePalette channelPalette("ChannelPalette");

} // namespace

IUnknown* ChannelPalette::get() { return channelPalette.get(); }

void ChannelPalette::reset() { channelPalette.reset(); }

// ---- helpers -------------------------------------------------------------------------------------------

DAWMixer* findMixer(IObjectNode* component) {
    // Searched anew from the root at each call, so the result is null while the component is not
    // yet in a tree that has a "mixer".
    if (!component) return nullptr;
    IObjectNode* root = component->getRoot();
    if (!root) return nullptr;
    return DAWMixer::castFrom(root->findChildNode(String("mixer")));
}

IObjectNode* lookupHostPath(IObjectNode* component, const String& path) {
    // An empty path means no object: when the host's focus path is empty, DAWFocusChannel gets
    // null from here and passes no channel to the inspector.
    if (!component || path.isEmpty()) return nullptr;
    const UniversalComponent* root = UniversalComponent::castFrom(component->getRoot());
    return root ? root->lookupPeerPath(path) : nullptr;
}

// Sends a command by name to the host, addressed by the component's path in the tree. It returns
// false when there is no component or its root is not the client's root, and otherwise the result
// of sending. The slot's callers ignore that answer.
bool sendHostCommand(IObjectNode* component, const char* category, const char* name) {
    TZ_ASSERT_MAIN_THREAD();
    if (!component) return false;
    auto* root = unknown_cast<ClientRootComponent>(component->getRoot());
    if (!root) return false;
    MessageAttributes message("InvokeCommand");
    // The texts live until the message is written.
    const String url = UniversalComponent::makePath(component);
    // Null texts are sent as empty ones.
    const String categoryText(category ? category : "");
    const String nameText(name ? name : "");
    message.setAttribute("url", Variant(url));
    message.setAttribute("commandCategory", Variant(categoryText));
    message.setAttribute("commandName", Variant(nameText));
    return root->sendMessage(message, PacketCode::kJsonMessage);
}

} // namespace tz

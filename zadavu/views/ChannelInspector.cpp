/*
 * Keeps one channel of a list in focus and passes each change on to the focus list, the toggles,
 * the linked inspectors and the channel's own view. Steps and toggles write the list, and
 * paramChanged turns the chosen entry into a call of setFocusChannel; selection messages and
 * scripts call that method directly. It returns at once for the channel already in focus, which
 * ends the loops between linked inspectors and between focus and selection. A channel's index in
 * the list is also the index of its toggle.
 */
#include "zadavu/views/ChannelInspector.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/views/ChannelComponent.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tz {

namespace {

constexpr const char* kPrevious = "Previous";
constexpr const char* kNext = "Next";

// Both rows share one handler, which tells the direction from the name. declareCommands and
// interpretCommand read this same table, so a new row is both listed and dispatched.
const CommandRow<ChannelInspector> kCommands[] = {
    {ChannelInspector::kCategory, kPrevious, &ChannelInspector::onStepFocus},
    {ChannelInspector::kCategory, kNext, &ChannelInspector::onStepFocus},
};

bool isNamed(const char* name, const char* wanted) { return name && std::strcmp(name, wanted) == 0; }

/** N of a name "chN" with N all decimal digits; false for anything else. */
bool parseChannelIndex(const String& name, std::int32_t& index) {
    const MutableCString text(name, kEncodingUTF8);
    const std::string_view view(text.str());
    if (view.size() < 3 || view.substr(0, 2) != "ch") return false;
    std::int64_t number = 0;
    for (const char c : view.substr(2)) {
        if (c < '0' || c > '9') return false;
        // "ch12" goes 1, then 12. The limit is tested after each digit, so the 64-bit number
        // cannot overflow; "ch2147483648" is refused at its last digit.
        number = number * 10 + (c - '0');
        if (number > INT32_MAX) return false;
    }
    index = static_cast<std::int32_t>(number);
    return true;
}

} // namespace

// Made by its owner only: the record has a factory but stays out of the class list.
constinit ClassDescription ChannelInspector::typeInfo(&Component::typeInfo, &ChannelInspector::makeDefault,
                                                      "ChannelInspector");

Object* ChannelInspector::makeDefault() { return new ChannelInspector(); }

ChannelInspector::ChannelInspector(const String& name) : Component(name) {
    ParamContainer& params = getParams();
    focusList = ListParam::castFrom(params.addList(kFocusChannel, 0));
    // A step onto the entry the list already shows (the first, while nothing has the focus yet) still
    // moves the focus there.
    if (focusList) focusList->setFlag(IParameter::kSignalAlways, true);
    params.addCommand(kCategory, kPrevious, kPreviousChannel, 0);
    params.addCommand(kCategory, kNext, kNextChannel, 0);
}

ChannelInspector::ChannelInspector(const ChannelInspector& other)
    : Component(other), focusedChannel(other.focusedChannel),
      focusList(ListParam::castFrom(findParameter(kFocusChannel))), focusParams(other.focusParams) {
    // The parameters are shared with the source, so the toggles and the list's channels are the same.
    for (ChannelInspector* linked : other.linkedInspectors)
        addLinkedInspector(linked);
}

ChannelInspector::~ChannelInspector() {
    if (focusList)
        for (std::int32_t i = 0; i < focusList->countEntries(); ++i)
            if (ChannelComponent* channel = getChannel(i)) channel->removeObserver(this);
    // Linking refuses duplicates, so each removal shrinks the vector and the loop ends. An
    // inspector that went earlier is no longer in it: notify unlinked it on its "destroyed"
    // message.
    while (!linkedInspectors.empty())
        removeLinkedInspector(linkedInspectors.back());
    // Before the handler forgets this subject, so that inspectors linked to it let go of it.
    auto destroyed = makeRef<Message>(MessageID::kDestroyed);
    signal(*destroyed);
    cancelSignals();
}

Object* ChannelInspector::clone() const { return new ChannelInspector(*this); }

void ChannelInspector::declareCommands() {
    // The initializer of a function-local static runs once, so repeated calls do not add the
    // commands again.
    static const bool declared = [] {
        for (const CommandRow<ChannelInspector>& row : kCommands)
            CommandDefinitionList::instance().add({row.category, row.name, "", 0});
        return true;
    }();
    (void)declared;
}

// ---- filling -------------------------------------------------------------------------------------------

IParameter* ChannelInspector::addChannel(ChannelComponent* channel) {
    TZ_ASSERT_MAIN_THREAD();
    if (!channel || !focusList) return nullptr;
    channel->addObserver(this);
    channel->retain(); // the list's reference
    // Appended at the end, as the toggle is below, so entry i and focusParams[i] belong to the
    // same channel; setFocusChannel and paramChanged rely on that.
    focusList->insertEntry(channel, -1);
    String unique;
    channel->getUniqueName(unique);
    MutableCString name(kFocusPrefix);
    name.appendString(unique, kEncodingUTF8);
    IParameter* toggle = getParams().addParam(name, kFocusTag);
    if (toggle) focusParams.push_back(toggle);
    return toggle;
}

// One link works in both directions: setFocusChannel passes this inspector's focus to other, and
// observing other lets notify take over its focus. The pointer is not retained, so the "destroyed"
// message has to remove it.
void ChannelInspector::addLinkedInspector(ChannelInspector* other) {
    TZ_ASSERT_MAIN_THREAD();
    if (!other || other == this || isLinked(other)) return;
    linkedInspectors.push_back(other);
    other->addObserver(this);
}

void ChannelInspector::removeLinkedInspector(ChannelInspector* other) {
    TZ_ASSERT_MAIN_THREAD();
    const auto found = std::find(linkedInspectors.begin(), linkedInspectors.end(), other);
    if (found == linkedInspectors.end()) return;
    linkedInspectors.erase(found);
    other->removeObserver(this);
}

bool ChannelInspector::isLinked(const ChannelInspector* other) const {
    return std::find(linkedInspectors.begin(), linkedInspectors.end(), other) != linkedInspectors.end();
}

// ---- the focus -----------------------------------------------------------------------------------------

void ChannelInspector::setFocusChannel(ChannelComponent* channel) {
    TZ_ASSERT_MAIN_THREAD();
    // With A and B linked, A stores the channel and calls B; B's change comes back to A, which
    // returns here.
    if (channel == focusedChannel) return;
    // The old toggle has to be found while focusedChannel still names the old channel.
    if (focusedChannel)
        if (IParameter* toggle = getFocusParam(indexOfChannel(focusedChannel)))
            toggle->setValue(Variant(static_cast<std::int32_t>(0)), false);
    // Stored before the others are told, since the calls below can lead back here. For null just
    // the signal follows: the list keeps its selection and linked inspectors keep their focus.
    focusedChannel = channel;
    if (channel) {
        // Once selected, the list's value is the entry's index: for a channel at entry 3 it reads
        // 3, and focusParams[3] is switched on.
        if (focusList && focusList->selectEntry(channel, false))
            if (IParameter* toggle = getFocusParam(focusList->getValue().asInt()))
                toggle->setValue(Variant(static_cast<std::int32_t>(1)), false);
        // A copy: a linked inspector may unlink itself while it follows.
        const std::vector<ChannelInspector*> linked(linkedInspectors);
        // The link is tested again before other is used, because an earlier call in this loop may
        // have removed it. An inspector that does not list the channel keeps its own focus.
        for (ChannelInspector* other : linked)
            if (isLinked(other) && other->indexOfChannel(channel) >= 0) other->setFocusChannel(channel);
        // The focused channel shows in its group's strip, wherever that was scrolled.
        channel->makeVisible();
    }
    signalPropertyChanged(kFocusChannel);
}

std::int32_t ChannelInspector::countChannels() const {
    return focusList ? focusList->getMax().asInt() + 1 : 0;
}

ChannelComponent* ChannelInspector::getChannel(std::int32_t index) const {
    if (!focusList || index < 0 || index >= focusList->countEntries()) return nullptr;
    Object* entry = focusList->getEntry(index);
    return entry ? ChannelComponent::castFrom(entry->asUnknown()) : nullptr;
}

std::int32_t ChannelInspector::indexOfChannel(const ChannelComponent* channel) const {
    if (!channel || !focusList) return -1;
    for (std::int32_t i = 0; i < focusList->countEntries(); ++i)
        if (focusList->getEntry(i) == channel) return i;
    return -1;
}

IParameter* ChannelInspector::getFocusList() const { return focusList; }

// Accepts the -1 that indexOfChannel gives for an unlisted channel and answers null.
IParameter* ChannelInspector::getFocusParam(std::int32_t index) const {
    return index >= 0 && index < countFocusParams() ? focusParams[static_cast<std::size_t>(index)] : nullptr;
}

// ---- faces ---------------------------------------------------------------------------------------------

IObjectNode* ChannelInspector::findChildNode(const String& name) const {
    TZ_ASSERT_MAIN_THREAD();
    // Both kinds of name are settled here: without a focus, or for "ch7" among three channels, the
    // result is null and the base is not asked.
    if (name.equals(String(kFocusChannel))) return focusedChannel;
    std::int32_t index = 0;
    if (parseChannelIndex(name, index)) return getChannel(index);
    return Component::findChildNode(name);
}

bool ChannelInspector::getProperty(Variant& value, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    if (isNamed(name, "hasChannel")) {
        value = Variant(focusedChannel != nullptr);
        return true;
    }
    if (isNamed(name, "numChannels")) {
        value = Variant(countChannels());
        return true;
    }
    return Component::getProperty(value, name);
}

bool ChannelInspector::setProperty(const char* name, const Variant& value) {
    TZ_ASSERT_MAIN_THREAD();
    if (!isNamed(name, kFocusChannel)) return Component::setProperty(name, value);
    const String wanted = value.asString();
    // The first channel with the wanted short name gets the focus. A name that no channel has
    // changes nothing, and the property still counts as handled.
    for (std::int32_t i = 0; focusList && i < focusList->countEntries(); ++i) {
        ChannelComponent* channel = getChannel(i);
        if (channel && channel->getShortName().equals(wanted)) {
            setFocusChannel(channel);
            break;
        }
    }
    return true;
}

bool ChannelInspector::checkCommandCategory(const CommandRequest& command) {
    return std::strcmp(command.getCategory(), kCategory) == 0 || countChildren() > 0;
}

bool ChannelInspector::interpretCommand(const CommandRequest& command) {
    if (interpretCommandRows(*this, kCommands, command)) return true;
    return Component::interpretCommand(command);
}

bool ChannelInspector::onStepFocus(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    if (command.checkOnly) return true;
    if (!focusList) return true;
    const bool forward = std::strncmp(command.getName(), kNext, std::strlen(kNext)) == 0;
    // Without a focus this is -1: Next asks for entry 0, and Previous for -2, which the list holds
    // at 0. Of three channels, Next on the last asks for 3 and stays at 2. The write passes true
    // so that paramChanged makes the move.
    const std::int32_t current = indexOfChannel(focusedChannel);
    // The list holds the value within its range: no wrap-around at either end.
    focusList->setValue(Variant(forward ? current + 1 : current - 1), true);
    return true;
}

bool ChannelInspector::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter) return Component::paramChanged(parameter);
    if (parameter == focusList) {
        Object* entry = focusList->getSelectedEntry();
        if (ChannelComponent* channel = entry ? ChannelComponent::castFrom(entry->asUnknown()) : nullptr) {
            // Focus first, selection second: a selection message caused by select then finds the
            // focus in place and ends in the early return of setFocusChannel.
            setFocusChannel(channel);
            if (!channel->isSelected()) channel->select();
        }
        return true;
    }
    if (parameter->getTag() == kFocusTag) {
        if (parameter->getValue().asInt() != 0) {
            // The toggle's position is the channel's entry: switching on toggle 2 sets the list to
            // 2, and the list's own change then switches the previous toggle off.
            const auto found = std::find(focusParams.begin(), focusParams.end(), parameter);
            const std::int32_t index =
                found == focusParams.end() ? -1 : static_cast<std::int32_t>(found - focusParams.begin());
            if (focusList) focusList->setValue(Variant(index), true);
        } else {
            // A focus toggle cannot be switched off by the user.
            parameter->setValue(Variant(static_cast<std::int32_t>(1)), false);
        }
        return true;
    }
    return Component::paramChanged(parameter);
}

void ChannelInspector::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const MutableCString& id = message.getID();
    if (id == ChannelComponent::kSelectionChanged) {
        // A channel that loses its selection sends 0 and does not move the focus.
        if (message.getArgCount() > 0 && message.getArg(0).asInt() != 0)
            if (ChannelComponent* channel = ChannelComponent::castFrom(subject)) setFocusChannel(channel);
        return;
    }
    if (id == ChannelComponent::kNameChanged) {
        if (focusList) {
            // The entries are the same channel objects under new names, so none is replaced; the
            // list just announces a change.
            auto changed = makeRef<Message>(MessageID::kChanged);
            focusList->signal(*changed);
        }
        return;
    }
    if (id == MessageID::kPropertyChanged || id == MessageID::kDestroyed) {
        // The loop has to be left right after a match: unlinking erases from the vector being
        // walked, and a focus move can lead to the same. A linked inspector that has lost its
        // focus gives null here and is not followed.
        for (ChannelInspector* linked : linkedInspectors) {
            if (subject != static_cast<ISubject*>(linked)) continue;
            if (id == MessageID::kDestroyed) {
                removeLinkedInspector(linked);
            } else if (ChannelComponent* channel = linked->getFocusChannel();
                       channel && indexOfChannel(channel) >= 0) {
                setFocusChannel(channel);
            }
            return;
        }
    }
    Component::notify(subject, message);
}

ChannelInspector* ChannelInspector::castFrom(IUnknown* object) {
    return unknown_cast<ChannelInspector>(object);
}

} // namespace tz

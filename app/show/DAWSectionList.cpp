/*
 * Builds one component for each section in the range of a set-list item and keeps three marks on
 * them: current, jump target and next. Rebuilding replaces the children and then takes the marks
 * from the transport's indices. Changes of the current section or the target both end in
 * updateNext, because the next section depends on the two together. In the other direction, a
 * section's "locate" method performs an arranger command. Positions count from 0 within this list,
 * while the command counts from 1.
 */
#include "app/show/DAWSectionList.h"

#include "app/show/DAWDataModel.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/DAWShowTransport.h"
#include "app/show/SectionPadsView.h"
#include "app/show/ShowCommands.h"
#include "app/show/ShowValues.h"
#include "app/show/TimeEntry.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "music/model/params/MediaTimeParam.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>

namespace tz {

DEFINE_CLASS(DAWSection, Component, "DAWSection");
DEFINE_CLASS(DAWSectionList, Component, "DAWSectionList");

// ---- DAWSection
// ---------------------------------------------------------------------------------------------

DAWSection::DAWSection() = default;

DAWSection::DAWSection(const TimeEntry& entry, std::int32_t position)
    : start(entry.start), end(entry.end), index(position) {
    // The number makes the first section "Section0", the child that the list's
    // "hasChild[Section0]" property asks about.
    setName(String("Section").appendIntValue(position));
    ParamContainer& params = getParams();
    if (IParameter* title = params.addString("title", kTitleTag))
        title->fromString(String::fromUTF8(entry.getName()), false);
    if (IParameter* color = params.addColor("color", kColorTag))
        if (auto face = adoptRef(tz::queryInterface<IColorParameter>(color)))
            face->setColor(entry.color, false);
    params.addParam("isCurrent", kIsCurrentTag);
    params.addParam("isJumpTarget", kIsJumpTargetTag);
    params.addParam("isNext", kIsNextTag);
    if (IParameter* mode = params.addMenu("playbackMode", kPlaybackModeTag)) {
        // The modes are added in enum order before the value is set, so a mode's number is also
        // its place in the menu; kSkip, 4, is the fifth entry.
        if (ListParam* list = ListParam::castFrom(mode))
            for (std::int32_t value = kContinue; value <= kSkip; ++value)
                list->addValue(Variant(value), -1);
        mode->setValue(Variant(entry.playbackMode()), false);
    }
    // The host's count is a signed byte: the parameter holds all it can say, and a negative one reads 0.
    if (IParameter* repeats = params.addInteger(0, kMaxRepeatCount, "repeatCount", kRepeatCountTag))
        repeats->setValue(Variant(std::max(entry.repeatCount(), 0)), false);
}

DAWSection::~DAWSection() = default;

// Reads the parameter and not the original entry, so a mode changed since construction counts.
std::int32_t DAWSection::getPlaybackMode() const {
    const IParameter* mode = findParameterByTag(kPlaybackModeTag);
    return mode ? truncatedInteger(mode->getValue()) : 0;
}

void DAWSection::setState(std::int32_t tag, bool on) {
    if (IParameter* state = findParameterByTag(tag)) state->setValue(Variant(on ? 1 : 0), false);
}

bool DAWSection::locate(bool immediately) {
    // A default-constructed section has index -1 and no place in the arrangement to jump to.
    if (index < 0) return true;
    // "Immediately" is left out when not wanted, not sent as 0. The section at index 0 is sent as
    // "Number" 1.
    if (immediately)
        performShowCommand("Arranger", "Goto Section",
                           {{"Number", index + 1}, {"Play", 1}, {"Immediately", 1}});
    else
        performShowCommand("Arranger", "Goto Section", {{"Number", index + 1}, {"Play", 1}});
    return true;
}

bool DAWSection::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() != kLocateMethod) return Component::invokeMethod(returnValue, message);
    bool immediately = false;
    // The argument is cut to an integer before the test, so 0.9 counts as false and 1 as true.
    if (message.getArgCount() > 0) immediately = truncatedInteger(message.getArg(0)) != 0;
    returnValue = Variant(locate(immediately));
    return true;
}

// Answers with the transport as if it were a child, so that code holding a section can reach it by
// name.
ObjectNode* DAWSection::findChild(const String& childName) const {
    if (childName == kTransportHandler) {
        const ObjectNode* parent = getParentNode();
        // The class check must come before the cast below, since a section may have another kind
        // of parent or none.
        if (!parent || !parent->canCast(DAWSectionList::typeInfo)) return nullptr;
        return static_cast<const DAWSectionList*>(parent)->getTransport();
    }
    return Component::findChild(childName);
}

// ---- DAWSectionList ---------------------------------------------------------------------------------------

DAWSectionList::DAWSectionList() : Component(String("Sections")) {}

DAWSectionList::~DAWSectionList() = default;

void DAWSectionList::setTransport(DAWShowTransport* newTransport) { transport = newTransport; }

// Callers may pass -1 or a stale index to mean "none"; the range check turns both into null.
DAWSection* DAWSectionList::getSection(std::int32_t position) const {
    if (position < 0 || position >= countChildren()) return nullptr;
    return unknown_cast<DAWSection>(getChild(position));
}

IView* DAWSectionList::makeView(const char* name, const Variant& data, const Rect& bounds) {
    if (name && std::strcmp(name, kPadsView) == 0)
        return UserControl::make<SectionPadsView>(this, bounds).detach();
    return Component::makeView(name, data, bounds);
}

void DAWSectionList::rebuild(const DAWDataModel* model, const DAWSetListItemComponent* item) {
    TZ_ASSERT_MAIN_THREAD();
    // Clearing comes first, so a null model or item leaves an empty list and not the previous
    // item's sections.
    removeAll();
    if (model && item) {
        // Numbering starts again for each item, which keeps a section's index equal to its child
        // position here, not its place in the model.
        std::int32_t count = 0;
        // The host sends sections in time order: the first one past the item ends the scan.
        for (const TimeEntry& entry : model->sections.all()) {
            // The test looks for overlap. For an item from 10 to 20, a section from 5 to 10 is
            // skipped, one from 8 to 12 is kept, and one starting at 20 ends the scan. The margin
            // keeps rounding errors from pulling in a neighbour that just touches the range.
            if (entry.end < item->start + kTimeMargin) continue;
            if (entry.start >= item->end - kTimeMargin) break;
            addChild(new DAWSection(entry, count++));
        }
    }
    // The new sections carry no marks yet, so they are set again from the transport.
    if (DAWShowTransport* owner = transport.get()) updateCurrentSection(owner->currentSectionIndex());
    updateJumpTarget();
    signalPropertyChanged(kHasFirstSection);
}

// An out-of-range position such as -1 matches no child and so clears the mark everywhere.
void DAWSectionList::markOnly(std::int32_t tag, std::int32_t position) {
    for (std::int32_t i = 0; i < countChildren(); ++i)
        if (DAWSection* section = getSection(i)) section->setState(tag, i == position);
}

// updateNext asks the transport for the current index and does not use position, so the transport
// must hold the new index before this call.
void DAWSectionList::updateCurrentSection(std::int32_t position) {
    markOnly(DAWSection::kIsCurrentTag, position);
    updateNext();
}

void DAWSectionList::updateJumpTarget() {
    DAWShowTransport* owner = transport.get();
    if (!owner) return;
    markOnly(DAWSection::kIsJumpTargetTag, owner->targetSectionIndex());
    updateNext();
}

void DAWSectionList::updateNext() {
    DAWShowTransport* owner = transport.get();
    if (!owner) return;
    // A section the user chose to jump to plays next, whatever the current one does.
    std::int32_t next = owner->targetSectionIndex();
    // No valid target was chosen, so the next section follows from playback. A valid target
    // bypasses both the skip and the stop rules below.
    if (!getSection(next)) {
        const DAWSection* current = getSection(owner->currentSectionIndex());
        // Without a current section or a song position the search starts from 0.
        double from = 0;
        if (current) {
            from = current->end;
        } else if (const MediaTimeParam* position = owner->getPrimaryMediaTime()) {
            from = position->getValue().asDouble();
        }
        next = -1;
        // Taking the first match relies on the sections being in time order.
        for (std::int32_t i = 0; i < countChildren(); ++i) {
            const DAWSection* section = getSection(i);
            if (section && section->start >= from) {
                next = i;
                break;
            }
        }
        // Runs past consecutive skipped sections and ends with -1 after the last. With sections 0
        // to 8, 8 to 16 (skip) and 16 to 24 and the first one current, the search finds index 1
        // and this loop moves on to 2.
        while (next >= 0 && getSection(next) && getSection(next)->getPlaybackMode() == DAWSection::kSkip)
            next = next + 1 < countChildren() ? next + 1 : -1;
        // The current section's own mode has the last word: if it stops or loops, the section
        // found above is discarded.
        if (current) {
            const std::int32_t mode = current->getPlaybackMode();
            if (mode == DAWSection::kStop || mode == DAWSection::kLoop ||
                mode == DAWSection::kLoopAndContinue)
                next = -1;
        }
    }
    // Runs for -1 too, which removes a mark left from before.
    markOnly(DAWSection::kIsNextTag, next);
}

} // namespace tz

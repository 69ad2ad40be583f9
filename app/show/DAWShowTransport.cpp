/*
 * Derives the show's local times from the main transport's position and passes on the host's index
 * changes. initialize finds the position parameter, observes it, and creates the time parameters
 * or reconnects those already made. From then on notify sorts incoming changes: a new position
 * recalculates the times from the current item and section, while a new index becomes a named
 * message, which the set list listens for. The set list is also where some child names are
 * resolved, so it has to be linked before item and section times mean anything.
 */
#include "app/show/DAWShowTransport.h"

#include "app/show/DAWSectionList.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/ShowValues.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/AliasParam.h"
#include "framework/application/parameters/IParameter.h"
#include "music/model/params/MediaTimeParam.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

DEFINE_CLASS(DAWShowTransport, ZadavuComponent, "DAWShowTransport");

DAWShowTransport::DAWShowTransport() = default;

// The time pointers go along with the base class's copy. The followed position and the set list do
// not: the copy gets them from its own initialize and from setSetList.
DAWShowTransport::DAWShowTransport(const DAWShowTransport& other)
    : ZadavuComponent(other), itemTime(other.itemTime), remainingTime(other.remainingTime),
      sectionTime(other.sectionTime) {}

// Ends the observation, so that the position parameter does not keep a pointer to a destroyed
// observer.
DAWShowTransport::~DAWShowTransport() { follow(nullptr); }

Object* DAWShowTransport::clone() const { return new DAWShowTransport(*this); }

void DAWShowTransport::setSetList(DAWSetListComponent* setList) { setListComponent = setList; }

// A missing parameter reads as 0, the first entry, and not as -1.
std::int32_t DAWShowTransport::indexOfTag(std::int32_t tag) const {
    const IParameter* parameter = findParameterByTag(tag);
    return parameter ? truncatedInteger(parameter->getValue()) : 0;
}

std::int32_t DAWShowTransport::currentItemIndex() const { return indexOfTag(kCurrentItemTag); }
std::int32_t DAWShowTransport::currentSectionIndex() const { return indexOfTag(kCurrentSectionTag); }
std::int32_t DAWShowTransport::targetSectionIndex() const { return indexOfTag(kTargetSectionTag); }

void DAWShowTransport::follow(MediaTimeParam* parameter) {
    MediaTimeParam* previous = primaryMediaTime.get();
    // Returning early for the same parameter keeps a repeated initialize from registering this
    // observer twice.
    if (previous == parameter) return;
    // Unsubscribed while the reference still holds the old parameter, since the reset may release
    // it.
    if (previous) previous->removeObserver(this);
    primaryMediaTime.reset(parameter);
    if (parameter) parameter->addObserver(this);
}

tresult DAWShowTransport::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    MediaTimeParam* position = nullptr;
    // When the component or its parameter is not found, position stays null. The local times are
    // still created, without a time context, and updateTimes leaves them alone.
    if (Component* main = lookupComponent(String(kMainTransportPath)))
        position = unknown_cast<MediaTimeParam>(main->findParameter(kPrimaryMediaTime));
    follow(position);
    IMediaTimeContext* timeContext = position ? position->getTimeContext() : nullptr;

    ParamContainer& params = getParams();
    // Initialized again, the transport keeps the local times it made before, once each: they follow the
    // position found now.
    if (auto* kept = unknown_cast<AliasParam>(findParameter("totalTime"))) {
        kept->setOriginal(position);
    } else {
        auto* total = new AliasParam(MutableCString("totalTime"));
        if (position) total->setOriginal(position);
        params.add(total, kLocalTimeTag);
    }
    if (itemTime) {
        itemTime->setTimeContext(timeContext);
    } else {
        // The container takes over each first reference; the length holds its start with one of its own.
        auto* item = new MediaTimeParam(MutableCString("itemTime"), timeContext);
        auto* remaining = new MediaTimeLengthParam(MutableCString("remainingTime"), item);
        // The pointers are kept only for parameters the container accepted; updateTimes tests each
        // for null before using it.
        itemTime = params.add(item, kLocalTimeTag) ? item : nullptr;
        remainingTime = params.add(remaining, kLocalTimeTag) ? remaining : nullptr;
    }
    if (sectionTime) {
        sectionTime->setTimeContext(timeContext);
    } else {
        auto* section = new MediaTimeParam(MutableCString("sectionTime"), timeContext);
        sectionTime = params.add(section, kLocalTimeTag) ? section : nullptr;
    }

    // notify depends on this flag: it makes the three index parameters report their changes to
    // this component.
    for (const std::int32_t tag : {kCurrentItemTag, kCurrentSectionTag, kTargetSectionTag})
        if (IParameter* index = findParameterByTag(tag)) index->setFlag(IParameter::kNotifyController, true);
    return ZadavuComponent::initialize(context);
}

tresult DAWShowTransport::terminate() {
    follow(nullptr);
    return ZadavuComponent::terminate();
}

void DAWShowTransport::notify(ISubject* subject, IMessage& message) {
    // The code below deals only with "changed"; other messages go directly to the base class.
    if (message.getID() != MessageID::kChanged) return ZadavuComponent::notify(subject, message);
    if (MediaTimeParam* position = primaryMediaTime.get())
        if (isSameObject(subject, position->asUnknown())) {
            updateTimes();
            return;
        }
    for (const std::int32_t tag : {kCurrentItemTag, kCurrentSectionTag, kTargetSectionTag}) {
        IParameter* index = findParameterByTag(tag);
        if (!index || !isSameObject(subject, index)) continue;
        // The index is taken from the parameter, not from the message, and sent along as the
        // argument the set list reads.
        const Variant value(truncatedInteger(index->getValue()));
        if (tag == kCurrentItemTag) {
            // The specific message goes first, so the set list has moved its mark before the
            // general one makes listeners read again. findChild's answers for the current and the
            // next item shift with this index too.
            Message changed{MutableCString(kCurrentItemChanged), value};
            signal(changed);
            Message property{MutableCString(MessageID::kPropertyChanged)};
            signal(property);
        } else {
            Message changed{
                MutableCString(tag == kCurrentSectionTag ? kCurrentSectionChanged : kJumpTargetChanged),
                value};
            signal(changed);
        }
        return;
    }
    ZadavuComponent::notify(subject, message);
}

// Three names are resolved through the set list instead of the transport's own children. With
// current index 2, "NextSetListItem" is the item at index 3, or null when the list ends at 2.
// Without a linked set list these names give null, and the base class is not asked.
ObjectNode* DAWShowTransport::findChild(const String& childName) const {
    const bool current = childName == "CurrentSetListItem";
    if (current || childName == "NextSetListItem") {
        DAWSetListComponent* setList = setListComponent.get();
        if (!setList) return nullptr;
        const std::int32_t index = currentItemIndex();
        // With no current item there is no next one either: the host names none.
        if (index < 0) return nullptr;
        return setList->getItem(current ? index : index + 1);
    }
    if (childName == "SectionList") {
        DAWSetListComponent* setList = setListComponent.get();
        return setList ? setList->getSectionList() : nullptr;
    }
    return ZadavuComponent::findChild(childName);
}

// Example: at position 14, with an item from 10 to 30 and a section from 12 to 20, the item time
// is 4 of 20, the remaining time 16 and the section time 2 of 8.
void DAWShowTransport::updateTimes() {
    MediaTimeParam* position = primaryMediaTime.get();
    if (!position || !itemTime) return;
    const double now = position->getValue().asDouble();
    // Starting with both ends at the present position makes lengths and times come out as 0 when
    // there is no current item or section.
    double itemStart = now;
    double itemEnd = now;
    double sectionStart = now;
    double sectionEnd = now;
    if (DAWSetListComponent* setList = setListComponent.get()) {
        // The index may point outside the list, for instance when no item is current; getItem then
        // returns null and the defaults stand.
        if (const DAWSetListItemComponent* item = setList->getItem(currentItemIndex())) {
            itemStart = item->start;
            itemEnd = item->end;
        }
        if (const DAWSectionList* sections = setList->getSectionList())
            if (const DAWSection* section = sections->getSection(currentSectionIndex())) {
                sectionStart = section->start;
                sectionEnd = section->end;
            }
    }
    // Each maximum first: a view that follows the value reads it against the new length.
    itemTime->setMax(Variant(itemEnd - itemStart));
    itemTime->setValue(Variant(now - itemStart), false);
    if (remainingTime) remainingTime->setValue(Variant(itemEnd - now), false);
    if (sectionTime) {
        sectionTime->setMax(Variant(sectionEnd - sectionStart));
        sectionTime->setValue(Variant(now - sectionStart), false);
    }
}

} // namespace tz

// DAWShowTransport "show/transport": the host's show transport (current item, current section, jump target,
// repeat counter, start and stop) with four local times derived from the song position, and the hub through
// which the show views reach the current and next set-list item and the section list.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class DAWSetListComponent;
class MediaTimeLengthParam;
class MediaTimeParam;

class DAWShowTransport : public ZadavuComponent {
    DECLARE_CLASS(DAWShowTransport, ZadavuComponent)
public:
    enum Tag : std::int32_t {
        kSectionRepeatsTag = 0,
        kCurrentItemTag = 1,
        kCurrentSectionTag = 2,
        kTargetSectionTag = 3,
        kStartTag = 4,
        kStopTag = 5,
        /** The local times share it with "sectionRepeats", which a lookup by tag finds first. */
        kLocalTimeTag = 0,
    };
    static constexpr const char* kMainTransportPath = "../../transport";
    static constexpr const char* kPrimaryMediaTime = "primaryMediaTime";
    static constexpr const char* kCurrentItemChanged = "currentItemChanged";
    static constexpr const char* kCurrentSectionChanged = "currentSectionChanged";
    static constexpr const char* kJumpTargetChanged = "jumpTargetChanged";

    DAWShowTransport();
    /** ZadavuComponent's copy with the own time parameters (shared, as the copy shares parameters); the
        set list and the song position are not taken over: they belong to the source's tree. */
    DAWShowTransport(const DAWShowTransport& other);
    DAWShowTransport& operator=(const DAWShowTransport&) = delete;
    ~DAWShowTransport() override;

    Object* clone() const override;

    /** The values of tags 1, 2 and 3: an integer as it is, a number's integer part, 0 otherwise (and
        without the parameter). */
    std::int32_t currentItemIndex() const;
    std::int32_t currentSectionIndex() const;
    std::int32_t targetSectionIndex() const;

    /** Not retained; reads null once the set list is gone. */
    DAWSetListComponent* getSetList() const { return setListComponent.get(); }
    void setSetList(DAWSetListComponent* setList);

    /** The song position it follows (null when initialize found none) and the local times (null before
        initialize). */
    MediaTimeParam* getPrimaryMediaTime() const { return primaryMediaTime.get(); }
    MediaTimeParam* getItemTime() const { return itemTime; }
    MediaTimeLengthParam* getRemainingTime() const { return remainingTime; }
    MediaTimeParam* getSectionTime() const { return sectionTime; }

    /** Follows "primaryMediaTime" of "../../transport"; adds "totalTime" (an alias of it), "itemTime",
        "remainingTime" and "sectionTime" with tag 0 on its time context; the index parameters report each
        change at once. */
    tresult initialize(IUnknown* context) override;
    /** Stops following the song position, then Component's. */
    tresult terminate() override;
    /** "changed" of the song position: updateTimes. "changed" of tag 1: "currentItemChanged" (value), then
        "propertyChanged"; of tag 2: "currentSectionChanged" (value); of tag 3: "jumpTargetChanged" (value).
     */
    void notify(ISubject* subject, IMessage& message) override;
    /** "CurrentSetListItem", "NextSetListItem" and "SectionList" through the set list (null without one,
        outside the list, and both items without a current one); other names as for any component. */
    ObjectNode* findChild(const String& name) const override;

    /** The item, remaining and section times from the song position: each maximum (the item's or
        section's length) stored before its value; 0 with maximum 0 without a current item or section. */
    void updateTimes();

private:
    WeakRef<DAWSetListComponent> setListComponent;
    WeakRef<MediaTimeParam> primaryMediaTime; // observed, owned by the main transport
    MediaTimeParam* itemTime = nullptr;       // the parameter container's
    MediaTimeLengthParam* remainingTime = nullptr;
    MediaTimeParam* sectionTime = nullptr;

    std::int32_t indexOfTag(std::int32_t tag) const;
    void follow(MediaTimeParam* parameter);
};

} // namespace tz

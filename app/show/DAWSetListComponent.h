// DAWSetListComponent "setlist" and DAWSetListItemComponent: the show's set list as client components,
// rebuilt from the data model's set-list entries; it keeps the current item and the current item's sections
// in step with the show transport, and an item's "locate" asks the host to select that item.
#pragma once

#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class DAWDataModel;
class DAWSectionList;
class DAWShowTransport;
struct TimeEntry;

class DAWSetListItemComponent : public Component {
    DECLARE_CLASS(DAWSetListItemComponent, Component)
public:
    enum Tag : std::int32_t {
        kEnabledTag = 0,
        kTitleTag = 100,
        kPlaybackModeTag = 101,
        kColorTag = 102,
        kIsCurrentTag = 103,
        kLocateTag = 106,
    };
    enum PlaybackMode : std::int32_t { kContinue = 0, kStopAtEnd = 1, kLoop = 2 };

    /** Unnamed, no parameters. */
    DAWSetListItemComponent();
    /** Unnamed, the entry's times and the six parameters in their order: "title", "enabled" (1),
        "playbackMode" (0 to 2), "color", "isCurrent" (0), "locate" (0). None is sent to the host. */
    explicit DAWSetListItemComponent(const TimeEntry& entry);
    DAWSetListItemComponent(const DAWSetListItemComponent&) = delete;
    DAWSetListItemComponent& operator=(const DAWSetListItemComponent&) = delete;
    /** "locate" is detached first, so that going away asks the host for nothing. */
    ~DAWSetListItemComponent() override;

    double start = 0;
    double end = 0;

    /** The position among the parent's children, or -1. */
    std::int32_t getPosition() const;
    /** Sets "isCurrent" (nothing without it). */
    void setCurrent(bool current);
    bool isCurrent() const;

    /** "locate" (tag 106), whatever its new value: "Show"/"Select Setlist Item" with {"Number": position
        + 1} performed through the command table, when the item is still among its parent's children; true.
        Any other parameter: false. */
    bool paramChanged(IParameter* parameter) override;
};

class DAWSetListComponent : public Component {
    DECLARE_CLASS(DAWSetListComponent, Component)
public:
    static constexpr const char* kPath = "show/setlist";

    /** Named "setlist", no model, transport or section list. */
    DAWSetListComponent();
    /** Component's copy; no model, no transport, and a section list of its own (empty) when other has
        one: nothing of the source's tree is shared. */
    DAWSetListComponent(const DAWSetListComponent& other);
    DAWSetListComponent& operator=(const DAWSetListComponent&) = delete;
    /** Stops observing the model and the transport; releases them and the section list. */
    ~DAWSetListComponent() override;

    Object* clone() const override;

    DAWDataModel* getDataModel() const { return dataModel.get(); }
    /** Observes and retains model instead of the one before (null: none), then rebuild. Main thread. */
    void setDataModel(DAWDataModel* model);
    DAWShowTransport* getTransport() const { return transport.get(); }
    /** Observes and retains transport instead of the one before (null: none); no rebuild. Main thread. */
    void setTransport(DAWShowTransport* newTransport);
    DAWSectionList* getSectionList() const { return sectionList.get(); }
    /** Takes over the section list (owned; not a child). */
    void setSectionList(DAWSectionList* list);

    /** The item at index, or null. */
    DAWSetListItemComponent* getItem(std::int32_t index) const;

    /** New items from the model's set list (none without a model); with a transport, the current item and
        section from it; then "changed". Main thread. */
    void rebuild();
    /** Marks the item at index current and every other not (none for an index outside the list); with a
        model, the section list is rebuilt for it, even when the index did not change. */
    void updateCurrentItem(std::int32_t index);

    /** The model's "setListChanged" and "sectionsChanged"; the transport's "currentItemChanged",
        "currentSectionChanged" and "jumpTargetChanged". */
    void notify(ISubject* subject, IMessage& message) override;
    /** Lets go of the model (the items go with the rebuild) and of the transport, then Component's. */
    tresult terminate() override;

    /** The set list at "show/setlist" below clientRoot, given model (as the host client gives its own set
        list once per new "show"). The set list, or null when there is none. */
    static DAWSetListComponent* bindDataModel(Component& clientRoot, DAWDataModel* model);

private:
    ObjectRef<DAWDataModel> dataModel;
    ObjectRef<DAWShowTransport> transport;
    ObjectRef<DAWSectionList> sectionList;

    void rebuildSections();
};

} // namespace tz

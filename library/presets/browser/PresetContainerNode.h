// PresetContainerNode: the browser folder of one preset class (its favourites folder, its sort folders
// and a node per preset), kept current by the preset manager's announcements; PresetQuery, the presets of
// the class loaded at once or in the background and narrowed by filter words; the container face that its
// descendants find by walking up.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "library/browser/sorting/SortedNode.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class IAttributes;
class IPreset;
class ObjectArray;
class PresetNode;

/** What the folders and nodes below a preset container ask it. */
class IPresetContainer : public IUnknown {
public:
    static constexpr UID iid{0xD9C44A17, 0x05CD, 0x44FC, 0x94, 0x95, 0x6E, 0xC5, 0xA4, 0x79, 0xE2, 0xC6};

    /** The class's meta information (no new reference), or null. */
    virtual IAttributes* getClassMetaInfo() const = 0;
    /** "Class:ID", else "Class:Category"; empty without meta information. */
    virtual String getContainerClassKey() const = 0;
    virtual bool favouritesEnabled() const = 0;
    /** The query (no new reference). */
    virtual Object* getQueryOwner() const = 0;

protected:
    ~IPresetContainer() = default;
};

/** The presets of one class. Signals "changed" when a background query starts or stops and
    "presetsChanged" when its result arrived. Main thread only. */
class PresetQuery : public Object {
public:
    static constexpr const char* kPresetsChanged = "presetsChanged";

    explicit PresetQuery(IAttributes* metaInfo);
    /** Cancels a running query. */
    ~PresetQuery() override;

    /** Loads once: at once, or in the background (nothing while one runs). Without an index store
        attached to the manager a background query could never answer, so it loads at once then. */
    void load(bool synchronous);
    /** Cancels a running query and drops what it posted; "changed" unless quiet. */
    void stop(bool quiet);
    /** Forgets the list (cancelling first); the next load asks again. */
    void reset();
    /** "GetPresetsCompleted" from the manager. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Whether filter words exclude preset: none of them in its "Class:SubCategory", ignoring case. */
    bool isFilteredOut(IPreset& preset) const;
    void applyFilter();

    IAttributes* getMetaInfo() const { return metaInfo.get(); }
    ObjectArray* getList() const {
        TZ_ASSERT_MAIN_THREAD();
        return list.get();
    }
    /** Appends preset unless the list holds it or another of its location; makes the list when missing.
     */
    void addToList(IPreset& preset);
    bool isPending() const {
        TZ_ASSERT_MAIN_THREAD();
        return pending;
    }
    bool isNotifying() const {
        TZ_ASSERT_MAIN_THREAD();
        return notifying;
    }

    bool synchronous = false;
    String filter;

private:
    ObjectRef<IAttributes> metaInfo;
    ObjectRef<ObjectArray> list TZ_GUARDED_BY(theMainThread);
    bool pending TZ_GUARDED_BY(theMainThread) = false;
    bool notifying TZ_GUARDED_BY(theMainThread) = false;
};

/** Main thread only. */
class PresetContainerNode : public Implements<SortedNode, IPresetContainer, IDataTarget> {
    DECLARE_CLASS(PresetContainerNode, SortedNode)
public:
    enum Options : std::uint32_t { kFavoritesEnabled = 1 };
    static constexpr const char* kPendingOverlay = "OverlayIcon:PresetPending";

    /** metaInfo is retained (may be null); the node sorts by a PresetNodeSorter and listens to the query
        and to "Zorv.PresetManager". */
    PresetContainerNode(const String& title, IAttributes* metaInfo, std::uint32_t options = 0);
    ~PresetContainerNode() override;

    /** A container of the same class and options, listed anew. */
    Object* clone() const override;

    /** Without meta information false; else the list's answer, or the manager's while a background load
        would be needed. */
    bool hasSubNodes() const override;
    /** The pending image at the icon's corner, or a light blue fill, only while a query runs. */
    bool drawOverlay(const CellDrawInfo& info) override;
    /** Drops the list (unless the query is announcing it) and populates again when populated. */
    bool refresh(bool keepExpansion) override;
    bool interpretCommand(const CommandRequest& command, Container* selection) override;
    using SortedNode::interpretCommand;
    /** "New Folder...". */
    tresult appendContextMenu(IContextMenu* menu, Container* selection) override;
    void populate() override;
    SortFolderNode* createSortFolder(const String& name) override;
    /** Folders the manager lists stay when they run empty. */
    bool canRemoveSortFolder(SortFolderNode* folder) override;

    virtual bool acceptsPreset(IAttributes& presetMetaInfo) const;
    virtual void addPreset(IPreset& preset);
    virtual void removePreset(IPreset& preset);

    /** The node that shows preset (no new reference), or null. */
    PresetNode* findPresetNode(IPreset& preset);
    /** Whether loads run at once now: the query's flag or the browser's update flag. */
    bool loadsSynchronously() const;
    PresetQuery& getQuery() const { return *query; }

    // IPresetContainer
    IAttributes* getClassMetaInfo() const override;
    String getContainerClassKey() const override;
    bool favouritesEnabled() const override { return (options & kFavoritesEnabled) != 0; }
    Object* getQueryOwner() const override { return query.get(); }

    // IDataTarget: presets and folders move to the top level.
    bool canInsertData(IUnknown* data) override;
    bool insertData(IUnknown* data) override;

    /** The query's messages and the manager's announcements. */
    void notify(ISubject* subject, IMessage& message) override;

    std::uint32_t options = 0;

private:
    void subFolderAdded(const String& path);
    void subFolderRemoved(const String& path);
    void favoritesChanged(IMessage& message);
    /** The sort folder at path (matched exactly), or null. */
    SortFolderNode* findSortFolder(const String& path) const;

    ObjectRef<PresetQuery> query;
    NamedSubscription managerChannel TZ_GUARDED_BY(theMainThread);
};

} // namespace tz

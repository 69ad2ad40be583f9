// PathListComponent: edits a PathList through "addPath" (the folder selector) and "removePath" (the selected
// row), and offers the list to list views as "pathList", folders dropped onto it included.
#pragma once

#include "framework/application/components/Component.h"
#include "framework/application/paths/PathList.h"
#include "framework/controls/listmodels/ItemModel.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>

namespace tz {

/** The list model of a PathListComponent: one row per location. Main thread only. */
class PathListModel : public ItemModel {
public:
    /** Asked before a folder is added; false keeps it out. */
    using AddCheck = std::function<bool(const Url& folder)>;

    PathListModel() = default;
    PathListModel(const PathListModel&) = delete;
    PathListModel& operator=(const PathListModel&) = delete;
    /** Stops observing the list and signals "changed". */
    ~PathListModel() override;

    /** The list shown (retained; null shows nothing). */
    void setPathList(PathList* list) TZ_REQUIRES(theMainThread);
    PathList* getPathList() const TZ_REQUIRES(theMainThread) { return list.get(); }
    std::int32_t getSelectedRow() const TZ_REQUIRES(theMainThread) { return selectedRow; }
    void setAddCheck(AddCheck check) TZ_REQUIRES(theMainThread) { addCheck = std::move(check); }

    std::int32_t getItemCount() override;
    bool getItemTitle(String& title, const ItemIndex& item) override;
    bool itemFocused(const ItemIndex& item) override;
    bool canRemoveItem(const ItemIndex&) override { return true; }
    bool removeItem(const ItemIndex& item) override;
    /** The drop test (the dragged data as an object index): true when an item is a location. */
    bool itemOperation21(const ItemIndex& data) override;
    /** The drop: each location, a file replaced by its folder, added when the check agrees; true when
        one was added. */
    bool itemOperation22(const ItemIndex& data) override;

    /** The list's "changed" goes on to the model's observers. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    ObjectRef<PathList> list TZ_GUARDED_BY(theMainThread);
    std::int32_t selectedRow TZ_GUARDED_BY(theMainThread) = -1;
    AddCheck addCheck TZ_GUARDED_BY(theMainThread);
};

/** Main thread only. */
class PathListComponent : public Component {
    DECLARE_CLASS(PathListComponent, Component)
public:
    enum Tags : std::int32_t { kAddPathTag = 100, kRemovePathTag = 101 };

    /** An empty name gives "PathList". */
    explicit PathListComponent(const String& name = String());
    PathListComponent(const PathListComponent& other);
    PathListComponent& operator=(const PathListComponent&) = delete;
    Object* clone() const override { return new PathListComponent(*this); }

    PathListModel& getModel() const { return *model; }
    void setPathList(PathList* list) TZ_REQUIRES(theMainThread) { model->setPathList(list); }

    /** "addPath": the folder selector, run modally; a confirmed folder is added (a volume root only after
        the user agreed). "removePath": the selected row goes. Always true. */
    bool paramChanged(IParameter* parameter) override;

    /** Whether a folder may be added: a volume root asks the user first. */
    static bool confirmFolder(const Url& folder);
    /** Whether the location is the root of a volume. Replaceable (tests); by default "/" and the mount
        points of the local file system (ZorvIsVolumeRoot). */
    using VolumeRootTest = std::function<bool(const Url& folder)>;
    static void setVolumeRootTest(VolumeRootTest test);

private:
    ObjectRef<PathListModel> model;
};

/** Lists PathListComponent in the class list, once. */
void registerPathListClasses();

} // namespace tz

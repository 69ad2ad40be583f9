// BrowserViews: a browser's views and what feeds them: the tree object and the two item models, the columns
// they share, the path bar, the named views skins ask for ("Browser", "BrowserView", "TreeView", "ListView"),
// the side-by-side layout of tree, divider and list, the option words and zoom the item views get, and the
// holder view it puts into a host.
#pragma once

#include "library/browser/core/BrowserPathBar.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class Browser;
class BrowserExtender;
class BrowserListModel;
class BrowserTreeModel;
class IColumnList;
class IItemView;
class ITreeObject;
class IUnknown;
class ITreeView;
class IView;
class Variant;
struct Rect;

/** A part of its browser, which it reaches through the browser's public face; it owns the tree object and
    the models. Main thread only. */
class BrowserViews {
public:
    /** Makes the tree object (through the plug-in manager; may be null), the models and the child
        "BrowserExtender" that adds to the item menus. */
    explicit BrowserViews(Browser& browser);
    /** For a clone of the browser: models and a tree object of its own, other's columns shared, and the
        extender among the children the clone's component part copied. */
    BrowserViews(Browser& browser, const BrowserViews& other);
    BrowserViews(const BrowserViews&) = delete;
    BrowserViews& operator=(const BrowserViews&) = delete;
    ~BrowserViews();

    /** The tree object and the models forget the browser (views may hold them a little longer) and are let
        go. */
    void release();

    BrowserTreeModel* getTreeModel() const {
        TZ_ASSERT_MAIN_THREAD();
        return treeModel.get();
    }
    BrowserListModel* getListModel() const {
        TZ_ASSERT_MAIN_THREAD();
        return listModel.get();
    }
    ITreeObject* getTreeControl() const TZ_REQUIRES(theMainThread) { return treeControl.get(); }
    BrowserExtender* getExtender() const TZ_REQUIRES(theMainThread) { return extender; }
    /** The link to the path bar (dormant: nothing in the program sets a bar). */
    BrowserPathBar& getPathBar() { return pathBar; }
    /** The first views attached to the tree and list model (no references), or null. */
    IItemView* getTreeView() const;
    IItemView* getListView() const;
    /** Sets the columns of both models (null: none). */
    void setColumns(IColumnList* list);
    IColumnList* getColumns() const TZ_REQUIRES(theMainThread) { return columns.get(); }
    /** Whether the list view, not the tree view, is the active view. */
    bool isListMode() const TZ_REQUIRES(theMainThread) { return listMode; }
    void setListMode(bool on) TZ_REQUIRES(theMainThread) { listMode = on; }
    /** Whether the nearest object of view that answers the focus face holds the focus. */
    static bool isViewFocused(IUnknown* view);

    /** The view of a name, or null for a name it does not know; a new reference. */
    IView* make(const char* name, const Variant& data, const Rect& bounds);
    /** The tree view bound to the tree model; a new reference, or null. */
    IView* createTree(const Rect& bounds);
    /** The list view bound to the list model; a new reference, or null. */
    IView* createList(const Rect& bounds);
    /** Replaces the host view's children by a holder of the "Browser" view; 0. */
    std::int32_t fillHost(IUnknown* host);
    /** The option words the item views get. */
    std::uint64_t treeOptionWord() const;
    std::uint64_t listOptionWord() const;
    /** The tree view's tree face, or null. */
    ITreeView* treeViewFace() const;

    /** Sets an integer view property. */
    static void setIntProperty(IView& view, std::int32_t property, std::int64_t value);

private:
    void makeModels() TZ_REQUIRES(theMainThread);

    Browser& browser;
    ObjectRef<ITreeObject> treeControl TZ_GUARDED_BY(theMainThread);
    ObjectRef<BrowserListModel> listModel TZ_GUARDED_BY(theMainThread);
    ObjectRef<BrowserTreeModel> treeModel TZ_GUARDED_BY(theMainThread);
    ObjectRef<IColumnList> columns TZ_GUARDED_BY(theMainThread);
    bool listMode TZ_GUARDED_BY(theMainThread) = false;
    BrowserExtender* extender TZ_GUARDED_BY(theMainThread) = nullptr; // a child component of the browser
    BrowserPathBar pathBar{browser};
};

} // namespace tz

// Drops onto the browser's tab bar: a child component that hands out its data-target face to the tab view,
// and the drag handler that carries a drop over a tab view to it. A drop opens a new root tab.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/Component.h"
#include "framework/controls/drag/DragHandler.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/DragDrop.h"

namespace tz {

class Browser;
class BrowserNode;
class IView;

/** Added to a browser under the name "TabsDropTarget" (the browser's named object "tabsDropTarget"). The
    browser is not retained: it owns this child, but the tab view it is handed to may keep it after the
    browser has gone, and then no drop is accepted. With the default hooks no drop is accepted. */
class TabsDropTarget : public Implements<Component, IDataTarget> {
public:
    explicit TabsDropTarget(Browser* browser);

    Browser* getBrowser() const { return browser.get(); }
    /** Whether the dragged data opens a tab; false here. */
    virtual bool acceptsDrop(Browser* browser, IUnknown* data);
    /** The node the new tab shows as its root, or null for the tree root; null here. */
    virtual BrowserNode* nodeForDrop(Browser* browser, IUnknown* data);

    // IDataTarget: false without a browser or when acceptsDrop refuses.
    bool canInsertData(IUnknown* data) override;
    /** A new root tab; the node for the drop, when there is one, becomes its root and names it. */
    bool insertData(IUnknown* data) override;
    /** As canInsertData; over a view, a session without a target handler gets this target's handler
        (createDropHandler), and the drop will copy. */
    bool canInsertDrag(IUnknown* data, IDragSession* session, IView* view) override;

    /** A handler for a tab view showing "New Tab" under the pointer, whose drop inserts here; null without
        a view or when the data is refused. */
    ObjectRef<DragHandler> createDropHandler(IUnknown* data, IView* view);

private:
    WeakRef<Browser> browser;
};

/** Passes a drop over the tab view on to its target (not retained: the target outlives the drag). */
class TabDropHandler : public DragHandler {
public:
    TabDropHandler(IView* view, IDataTarget* target);

    /** What every handler's drop does, then the target's insertData with the items collected, else the
        session's; false without target. */
    bool drop(DragEvent& event) override;

private:
    IDataTarget* target;
};

} // namespace tz

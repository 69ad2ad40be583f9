/*
 * Decides whether data dragged onto the tab bar may open a new tab, and opens it on the drop. A
 * drag first reaches canInsertDrag, which may give the session a TabDropHandler; that handler's
 * drop then calls back into insertData. Acceptance rests on the acceptsDrop hook and is tested
 * again at each stage, as the browser may disappear in between.
 */
#include "library/browser/core/TabsDropTarget.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/controls/drag/DragItemList.h"
#include "library/browser/core/Browser.h"
#include "platform/base/Commands.h"
#include "platform/gui/views/Events.h"

namespace tz {

namespace {
BEGIN_TRANSLATIONS("Browser");
TranslatedString newTabSpriteText("New Tab");
END_TRANSLATIONS;
} // namespace

// ---- TabsDropTarget ---------------------------------------------------------------------------------------

TabsDropTarget::TabsDropTarget(Browser* browser) : Implements(String("TabsDropTarget")), browser(browser) {}

bool TabsDropTarget::acceptsDrop(Browser*, IUnknown*) { return false; }

BrowserNode* TabsDropTarget::nodeForDrop(Browser*, IUnknown*) { return nullptr; }

bool TabsDropTarget::canInsertData(IUnknown* data) {
    Browser* owner = browser.get();
    return owner && acceptsDrop(owner, data);
}

bool TabsDropTarget::insertData(IUnknown* data) {
    // The lock keeps the browser alive while the tab is opened and its root set.
    ObjectRef<Browser> owner = browser.lock();
    if (!owner || !acceptsDrop(owner.get(), data)) return false;
    // The tab is opened first so that setRoot applies to it and not to the tab shown before.
    owner->getTabs().openRootTab();
    if (BrowserNode* node = nodeForDrop(owner.get(), data)) owner->getNodeTree().setRoot(node, false, true);
    return true;
}

bool TabsDropTarget::canInsertDrag(IUnknown* data, IDragSession* session, IView* view) {
    if (!canInsertData(data)) return false;
    if (!session) return true;
    // A handler already set by someone else is kept; the copy result is set in either case.
    if (view && !session->getTargetHandler())
        if (ObjectRef<DragHandler> handler = createDropHandler(data, view))
            session->setTargetHandler(static_cast<IDragHandler*>(handler.get()));
    session->setResult(IDragSession::kDropCopy);
    return true;
}

ObjectRef<DragHandler> TabsDropTarget::createDropHandler(IUnknown* data, IView* view) {
    if (!view || !canInsertData(data)) return {};
    auto handler = makeRef<TabDropHandler>(view, static_cast<IDataTarget*>(this));
    handler->addSpriteText(newTabSpriteText.get(), 0);
    handler->buildSprite();
    return handler;
}

// ---- TabDropHandler ---------------------------------------------------------------------------------------

TabDropHandler::TabDropHandler(IView* view, IDataTarget* target) : DragHandler(view), target(target) {}

bool TabDropHandler::drop(DragEvent& event) {
    // The base class goes first, and the collected items are read only after it has run. If there
    // are none, the session's items are used, or null without a session.
    DragHandler::drop(event);
    if (!target) return false;
    if (!getItems().empty()) {
        auto collected = makeRef<DragItemList>(getItems());
        return target->insertData(static_cast<IDragItems*>(collected.get()));
    }
    return target->insertData(event.session ? event.session->getItems() : nullptr);
}

} // namespace tz

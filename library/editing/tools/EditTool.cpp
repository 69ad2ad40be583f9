/*
 * Holds edit tools, the modes a tool can work in and the collection an editor keeps its tools in.
 * A collection owns its tools and a tool owns its modes, through lists that own their items, and
 * the add methods hand a reference over to them. The input methods of EditTool are neutral
 * defaults for subclasses, except that entering a view fetches the cursor. The active tool is not
 * stored but looked up by name through the tool bar on each request.
 */
#include "library/editing/tools/EditTool.h"

#include "foundation/objects/core/ClassDescription.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Image.h"

#include <cstring>
#include <mutex>

namespace tz {

DEFINE_CLASS(EditToolMode, Object, "EditToolMode");
DEFINE_CLASS(EditTool, Object, "EditTool");
DEFINE_CLASS(ToolCollection, Object, "ToolCollection");

void registerEditToolClasses() {
    TZ_ASSERT_MAIN_THREAD();
    // Needed because registerToolBarClasses() calls this function on each of its own calls.
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(EditToolMode::typeInfo).done();
        ClassDescription::Initializer(EditTool::typeInfo).done();
        ClassDescription::Initializer(ToolCollection::typeInfo).registerClass();
    });
}

// ---- EditToolMode ---------------------------------------------------------------------------------------

EditToolMode::EditToolMode(const EditToolMode& other)
    : Object(other), title(other.title), icon(other.icon), handler(other.handler) {
    // Icon and handler are shared with the source, as only their references are copied. The names
    // are copied as text.
    name.assign(other.getName());
    iconName.assign(other.getIconName());
}

void EditToolMode::setHandler(ObjectRef<EditTool> tool) { handler = std::move(tool); }

// ---- EditTool -------------------------------------------------------------------------------------------

EditTool::EditTool(const char* name, const String& title) : title(title) {
    this->name.assign(name);
    modes.setOwnsItems(true);
}

EditTool::EditTool(const EditTool& other)
    : Object(other), title(other.title), icon(other.icon), flags(other.flags),
      ignoreModifier(other.ignoreModifier), cursor(other.cursor) {
    name.assign(other.getName());
    cursorName.assign(other.getCursorName());
    iconName.assign(other.getIconName());
    // Set before the clones go in, since the list is what has to release them.
    modes.setOwnsItems(true);
    // The copy's active mode is its own clone of the source's, never a link into the source's modes.
    for (const ObjectList::Node* node = other.modes.getHead(); node; node = node->next) {
        auto* mode = static_cast<EditToolMode*>(node->element->clone());
        modes.add(mode);
        // If the source's active mode is not in its list, which setActiveMode() does not check, no
        // clone matches and the copy has no active mode.
        if (node->element == other.activeMode) activeMode = mode;
    }
}

void EditTool::addMode(ObjectRef<EditToolMode> mode) {
    // detach() gives the reference to the list. The active mode does not change, even for the
    // first mode added.
    if (mode) modes.add(mode.detach());
}

void EditTool::setActiveMode(EditToolMode* mode) { activeMode = mode; }
void EditTool::onAttached(EditToolView&, bool) {}
bool EditTool::onContextMenu(IMenu&) { return false; }
bool EditTool::extendModeMenu(IMenu&) { return false; }

void EditTool::onMouseEnter(EditToolView& view, const MouseEvent&) {
    // A cursor already held stays, so after a change of theme updateCursor() has to be called.
    // After a failed fetch the next enter tries again.
    if (!cursor) fetchCursor(view);
}

void EditTool::onMouseMove(EditToolView&, const MouseEvent&) {}
void EditTool::onMouseLeave(EditToolView&, const MouseEvent&) {}
ObjectRef<IMouseHandler> EditTool::createEditHandler(EditToolView&, const MouseEvent&) { return nullptr; }
ObjectRef<ITouchHandler> EditTool::createTouchHandler(EditToolView&, const TouchEvent&) { return nullptr; }
String EditTool::getTooltip() { return String(); }
ObjectRef<IUnknown> EditTool::findHelp(EditToolView&, const MouseEvent&) { return nullptr; }

void EditTool::updateCursor(EditToolView& view) { fetchCursor(view); }

void EditTool::fetchCursor(EditToolView& view) {
    // Without a cursor name the held cursor is kept, which protects one a subclass chose through
    // setCursor().
    if (cursorName.isEmpty()) return;
    const ITheme* theme = view.getToolTheme();
    ThemeCursor record;
    if (theme && theme->getCursor(cursorName.str(), record))
        cursor = makeRef<ToolCursor>(cursorName.str(), record);
    else
        cursor = nullptr;
}

// ---- ToolCollection -------------------------------------------------------------------------------------

ToolCollection::ToolCollection() { tools.setOwnsItems(true); }

ToolCollection::ToolCollection(const ToolCollection& other) : Object(other) {
    // No tool bar: a copy is in no tool bar's list, so nothing would clear a link taken over.
    tools.setOwnsItems(true);
    // The order is kept, because the first tool is the one getActiveTool() falls back on.
    for (const ObjectList::Node* node = other.tools.getHead(); node; node = node->next)
        tools.add(node->element->clone());
}

void ToolCollection::addTool(ObjectRef<EditTool> tool) {
    if (tool) tools.add(tool.detach());
}

EditTool* ToolCollection::findTool(const char* wanted) const {
    // getActiveTool() relies on this test, as the tool bar answers null when it has no current
    // item.
    if (!wanted) return nullptr;
    for (const ObjectList::Node* node = tools.getHead(); node; node = node->next) {
        auto* tool = static_cast<EditTool*>(node->element);
        if (std::strcmp(tool->getName(), wanted) == 0) return tool;
    }
    return nullptr;
}

EditTool* ToolCollection::getActiveTool() const {
    // If the bar's current item is called "Draw" and this collection has no tool of that name, the
    // first tool is used.
    if (toolBar)
        if (EditTool* chosen = findTool(toolBar->getCurrentToolName())) return chosen;
    const ObjectList::Node* head = tools.getHead();
    return head ? static_cast<EditTool*>(head->element) : nullptr;
}

} // namespace tz

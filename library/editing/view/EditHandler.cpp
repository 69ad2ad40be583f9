/*
 * Carries out what happens in an edit view between a mouse press and its release. The base class
 * handles cursor, cross-hair and tooltip, asks an optional hook for its wishes, and restores the
 * view's tool in onEnd, which the overriding handlers here call as well. The script-driven handler
 * copies the mouse events into shared objects before it forwards a step. It gathers the script's
 * changes in an action group that is first open on the journal, then ended, and finally committed
 * or undone at the release. The other handlers swallow a press, select with a rubber band, or
 * erase under the pointer.
 */
#include "library/editing/view/EditHandler.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/actions/ActionExecuter.h"
#include "framework/application/app/FrameworkServices.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "library/editing/model/EditModel.h"
#include "library/editing/model/ScriptValues.h"
#include "library/editing/model/Selection.h"
#include "library/editing/view/EditView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ThemeCursors.h"
#include "platform/gui/views/WindowFlag.h"
#include "platform/system/plugins/PlugInManager.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tz {

DEFINE_CLASS_ABSTRACT(EditHandler, UserControl::MouseHandler, "EditHandler");
DEFINE_CLASS_ABSTRACT(NullEditHandler, EditHandler, "NullEditHandler");
DEFINE_CLASS_ABSTRACT(ConfigEditHandler, EditHandler, "ConfigEditHandler");
namespace {
// The tables carry names only; the calls are told apart by string comparison in invokeMethod, so a
// method added here needs a branch there too. The null row marks the end.
const MethodDefinition handlerMethods[] = {{"setEditTooltip", nullptr, nullptr}, {nullptr, nullptr, nullptr}};
const MethodDefinition configHandlerMethods[] = {
    {"beginManipulation", nullptr, nullptr},
    {"endManipulation", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};
} // namespace
// Handlers are made by their tools and the model only: none is listed for making by name.
CLASS_INITIALIZER(EditHandler) =
    ClassDescription::Initializer(EditHandler::typeInfo).methods(handlerMethods).done();
CLASS_INITIALIZER(ConfigEditHandler) =
    ClassDescription::Initializer(ConfigEditHandler::typeInfo).methods(configHandlerMethods).done();

EditHandler::EditHandler(EditView* view, std::uint32_t extraFlags)
    : MouseHandler(view, kBaseFlags | extraFlags) {
    if (view) view->setHandlerActive(true);
}

// The copy shares the hook with its source. It also takes over tooltipShown, so whichever of the
// two ends will take the tooltip down.
EditHandler::EditHandler(const EditHandler& other)
    : MouseHandler(other), wantsCrossCursor(other.wantsCrossCursor), ignoreModifier(other.ignoreModifier),
      hook(other.hook), tooltipShown(other.tooltipShown) {}

EditView* EditHandler::getView() const { return static_cast<EditView*>(getControl()); }

void EditHandler::onEnd(bool canceled) {
    EditView* view = getView();
    // Without a view the hook is not told of the release either, since its onRelease needs a view
    // to be passed.
    if (!view) return;
    if (hook) hook->onRelease(*view, canceled);
    view->restoreToolAfterHandler(current);
    if (tooltipShown) {
        view->hideEditTooltip();
        tooltipShown = false;
    }
}

bool EditHandler::getHelpInfo(IHelpInformation& help) { return hook && hook->getHelp(help); }

void EditHandler::updateCursor() {
    EditView* view = getView();
    if (!view) return;
    if (hook) {
        const String name = hook->getCursor(*view, current);
        if (!name.isEmpty()) ZorvShowThemeCursor(view->getToolTheme(), MutableCString(name).str());
    }
    if (CrossHairCursor* cross = view->getCrossCursor()) {
        // The handler's own wish is the default; the hook gets it by reference and may overwrite
        // it or leave it as it is.
        bool show = wantsCrossCursor;
        if (hook) hook->getCrossCursor(show);
        cross->setVisible(show);
    }
}

bool EditHandler::setProperty(const char* name, const Variant& value) {
    if (name && std::strcmp(name, "ignoreModifier") == 0) ignoreModifier = scriptInt(value);
    if (name && std::strcmp(name, "wantsCrossCursor") == 0) wantsCrossCursor = scriptFlag(value);
    if (name && std::strcmp(name, "hook") == 0) {
        // A value that is no object, or an object that does not answer the hook interface, clears
        // the hook. The query hands over a reference, so it is adopted and not retained a second
        // time.
        IUnknown* object = value.isObject() ? value.asUnknown() : nullptr;
        hook = object ? adoptRef(tz::queryInterface<IEditHandlerHook>(object)) : nullptr;
    }
    return true;
}

bool EditHandler::invokeMethod(Variant& returnValue, IMessage& message) {
    if (std::strcmp(message.getID().str(), "setEditTooltip") != 0) return false;
    // A call without arguments counts as empty text and so hides the tooltip.
    const String text = message.getArgCount() > 0 ? scriptText(message.getArg(0)) : String();
    if (EditView* view = getView()) {
        if (!text.isEmpty())
            view->showEditTooltip(text);
        else
            view->hideEditTooltip();
    }
    // Tells onEnd whether there is still something to hide; a script that cleared its own tooltip
    // leaves nothing to do there.
    tooltipShown = !text.isEmpty();
    returnValue.setBool(true);
    return true;
}

// ---- ConfigEditHandler ----------------------------------------------------------------------------------

namespace {

/** The "first", "previous" and "current" objects every configured handler hands its script: handler calls
    never overlap, so one set serves them all. Made on first use, gone at exit. */
struct SharedMouseEvents {
    ObjectRef<Boxed::MouseEvent> first = makeRef<Boxed::MouseEvent>();
    ObjectRef<Boxed::MouseEvent> previous = makeRef<Boxed::MouseEvent>();
    ObjectRef<Boxed::MouseEvent> current = makeRef<Boxed::MouseEvent>();
};

SharedMouseEvents& sharedMouseEvents() {
    static SharedMouseEvents events;
    return events;
}

void setObjectProperty(IScriptable& target, const char* name, Object* object) {
    Variant value;
    value.setObject(object);
    target.setProperty(name, value);
}

/** Sets the window's flag for the time it lives, then puts the old one back. */
class WindowFlagScope {
public:
    // A null window makes the whole scope do nothing, so callers need not check for one.
    WindowFlagScope(IView* window, std::int32_t flag)
        : window(window), previous(window ? ZorvSetWindowFlag(window, flag) : 0) {}
    ~WindowFlagScope() {
        if (window) ZorvSetWindowFlag(window, previous);
    }
    WindowFlagScope(const WindowFlagScope&) = delete;
    WindowFlagScope& operator=(const WindowFlagScope&) = delete;

private:
    // Held by reference so that the destructor can still put the flag back if the window is let go
    // of elsewhere in the meantime.
    ObjectRef<IView> window;
    std::int32_t previous;
};

} // namespace

ConfigEditHandler::ConfigEditHandler(EditView* view, IUnknown* script, std::uint32_t extraFlags)
    : EditHandler(view, extraFlags) {
    // The two interfaces are queried separately and either may be missing: without IScriptable the
    // script gets no event objects, without IEditHandler it gets no calls and onMove returns
    // false.
    if (script) {
        scriptHandler = adoptRef(tz::queryInterface<IEditHandler>(script));
        scriptObject = adoptRef(tz::queryInterface<IScriptable>(script));
    }
}

ConfigEditHandler::~ConfigEditHandler() {
    // The collection is requested before the references below are dropped, so whatever they still
    // hold stays referenced while it runs.
    getFrameworkServices().collectGarbage(1);
    executer = nullptr;
    manipulation = nullptr;
    scriptObject = nullptr;
    scriptHandler = nullptr;
}

// Must run before each call into the script, because another handler may have filled the shared
// objects since. A script that keeps one of them sees its contents change at the next call; to
// remember a position it has to copy the values.
void ConfigEditHandler::updateEvents() {
    if (!scriptObject) return;
    SharedMouseEvents& events = sharedMouseEvents();
    events.first->setEvent(first);
    events.previous->setEvent(previous);
    events.current->setEvent(current);
    setObjectProperty(*scriptObject, "first", events.first.get());
    setObjectProperty(*scriptObject, "previous", events.previous.get());
    setObjectProperty(*scriptObject, "current", events.current.get());
}

void ConfigEditHandler::onBegin() {
    updateEvents();
    // The local reference keeps the script object alive during its own call, even if that call
    // leads to onEnd, which clears the member.
    if (ObjectRef<IEditHandler> script = scriptHandler) script->onBegin();
}

bool ConfigEditHandler::onMove(std::int32_t moveFlags) {
    EditView* view = getView();
    IView* native = view ? view->getView() : nullptr;
    // Lives until the function returns, so the flag covers both the property updates and the
    // script's move and is put back on every return path.
    WindowFlagScope moving(native ? native->getWindow() : nullptr, 1);
    updateEvents();
    ObjectRef<IEditHandler> script = scriptHandler;
    return script && script->onMove(moveFlags);
}

void ConfigEditHandler::onEnd(bool canceled) {
    // The hook's release and the return to the view's tool come before the script's onRelease. The
    // event update has to precede the clearing of scriptObject, without which it would do nothing.
    EditHandler::onEnd(canceled);
    updateEvents();
    if (ObjectRef<IEditHandler> script = scriptHandler) script->onRelease(canceled);
    scriptHandler = nullptr;
    scriptObject = nullptr;
    // Looked at only after the script's onRelease, so a manipulation that the script begins or
    // ends in there is still committed or undone.
    if (!manipulation || !executer) return;
    if (canceled) {
        undoManipulation();
        return;
    }
    // Committing a group the journal still holds open would file it inside itself: it is ended first.
    if (isManipulationOpen()) endManipulation();
    executer->execute(std::move(manipulation));
}

// Turns false once endManipulation has run, since manipulation is then a new group that was never
// opened on the journal. The callers use this to tell the two states apart.
bool ConfigEditHandler::isManipulationOpen() const {
    ActionJournal* journal = executer ? executer->getJournal() : nullptr;
    return journal && manipulation && manipulation->isClass(MultiAction::typeInfo) &&
           journal->isGroupOpen(static_cast<const MultiAction&>(*manipulation));
}

// Expects a manipulation to be present; both callers check for it first.
void ConfigEditHandler::undoManipulation() {
    if (isManipulationOpen()) {
        // Not ended yet: its groups are closed canceled, which undoes what ran in them, the executer's
        // own group inside it first.
        ActionJournal* journal = executer->getJournal();
        // One endMultiple closes only the innermost group. With the two groups that
        // beginManipulation opens, the first pass closes the executer's and the second the
        // manipulation's; further groups left open inside take further passes.
        while (isManipulationOpen())
            journal->endMultiple(true);
        manipulation = nullptr;
        return;
    }
    // Moved to a local first, so the member is already null while the undo runs.
    ObjectRef<Action> undone = std::move(manipulation);
    ActionProgress none;
    undone->undo(none);
}

void ConfigEditHandler::beginManipulation(IMessage& message) {
    auto* newExecuter =
        message.getArgCount() > 0 ? unknown_cast<ActionExecuter>(message.getArg(0).asUnknown()) : nullptr;
    // Without an executer as first argument nothing changes, and a manipulation already running
    // goes on.
    if (!newExecuter) return;
    const String title = message.getArgCount() > 1 ? scriptText(message.getArg(1)) : String();
    // Has to happen before the executer is replaced: the old manipulation's groups are open on the
    // old executer's journal, and that is where they are looked up and closed.
    if (manipulation) undoManipulation();
    executer = retainRef(newExecuter);
    // The group on the journal holds the manipulation; the executer's own group inside it catches what the
    // script runs through the executer (a subclass may open its group differently).
    auto plain = makeRef<ActionExecuter>(executer->getProvider());
    manipulation = retainRef<Action>(plain->beginMultipleGroup(title, String()));
    executer->beginMultiple(String(), String());
}

void ConfigEditHandler::endManipulation() {
    if (!manipulation || !executer) return;
    // The inner group is closed first and kept, then the whole manipulation is executed while it
    // still has its members.
    executer->endMultiple(false);
    ActionProgress none;
    manipulation->execute(none);
    // The journal's group closes empty: its members move to a group of our own, which the release commits.
    auto group = makeRef<MultiAction>(manipulation->getTitle());
    ObjectList& members = manipulation->getSubActions();
    // The head is fetched anew on each turn because the last one was removed; members A, B and C
    // are thus handed over in that order. If a removal fails the loop stops, as it would otherwise
    // meet the same head forever.
    while (ObjectList::Node* head = members.getHead()) {
        auto* member = static_cast<Action*>(head->element);
        if (!members.remove(member)) break;
        group->addSubAction(adoptRef(member)); // the list handed its reference back
    }
    // Closing as canceled undoes what a group holds, so this must follow the move of the members:
    // done earlier, it would take back the script's changes.
    makeRef<ActionExecuter>(executer->getProvider())->endMultiple(true);
    // The members have already run, but as part of the old group; the new one has not been
    // executed itself and is marked by hand.
    group->setFlag(Action::kExecuted);
    manipulation = std::move(group);
}

// Names not known here go on to the base class. The result is true even when beginManipulation
// found no executer and did nothing.
bool ConfigEditHandler::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* name = message.getID().str();
    if (std::strcmp(name, "beginManipulation") == 0) {
        beginManipulation(message);
        returnValue.setBool(true);
        return true;
    }
    if (std::strcmp(name, "endManipulation") == 0) {
        endManipulation();
        returnValue.setBool(true);
        return true;
    }
    return EditHandler::invokeMethod(returnValue, message);
}

// ---- NullEditHandler ------------------------------------------------------------------------------------

NullEditHandler::NullEditHandler(EditView* view) : EditHandler(view, kNullFlag) {
    if (view) nativeView = retainRef(view->getView());
}

NullEditHandler::~NullEditHandler() {
    // Also covers a handler that is dropped without onEnd, which would otherwise leave the view
    // marked as busy with a handler.
    if (EditView* view = getView()) view->setHandlerActive(false);
}

// ---- DrawSelectionHandler -------------------------------------------------------------------------------

void DrawSelectionHandler::onBegin() {
    EditView* view = getView();
    if (!view) return;
    if (!rubberBand) {
        const ITheme* theme = View::getTheme(view->getView());
        auto drawable = makeRef<SolidDrawable>(theme ? theme->getColorByNumber(2, kColorBlack) : kColorBlack);
        void* out = nullptr;
        // If no sprite can be made, rubberBand stays null: the drag goes on without a visible
        // band, and onEnd selects nothing because it takes the rectangle from the sprite.
        if (ZorvGetPlugInManager().createInstance(kSpriteClass, ISprite::iid, &out) == kResultOk && out) {
            auto sprite = adoptRef(static_cast<ISprite*>(out));
            if (sprite->construct(view->getView(), Rect(), drawable.get(), 0)) {
                sprite->setDrawable(drawable.get());
                sprite->show();
                rubberBand = sprite;
            }
        }
    }
    EditModel* model = view->getEditModel();
    // With shift held at the press, the existing selection is kept.
    if (!model || (first.keys & kShiftKey) != 0) return;
    Selection::SuspendScope clearing(model->getSelection());
    model->getSelection().unselectAll();
}

bool DrawSelectionHandler::onMove(std::int32_t) {
    // The corners are sorted, so dragging up or left works too: a press at (50, 40) with the
    // pointer at (20, 60) gives 20, 40, 50, 60.
    if (rubberBand)
        rubberBand->setRect(Rect(
            std::min(first.position.x, current.position.x), std::min(first.position.y, current.position.y),
            std::max(first.position.x, current.position.x), std::max(first.position.y, current.position.y)));
    return true;
}

void DrawSelectionHandler::onEnd(bool canceled) {
    if (rubberBand) {
        // Read before the sprite is let go, as the band is stored nowhere else.
        const Rect band = rubberBand->getRect();
        rubberBand->hide();
        rubberBand = nullptr;
        EditView* view = getView();
        EditModel* model = view ? view->getEditModel() : nullptr;
        // An empty band selects nothing. That is the case for a press without a move, and also for
        // an exactly horizontal or vertical drag, where two edges coincide.
        if (model && !canceled && band.left < band.right && band.top < band.bottom)
            if (model->selectItemsInRect(*view, band)) model->getSelection().show(true);
    }
    EditHandler::onEnd(canceled);
}

// ---- DragEraserHandler ----------------------------------------------------------------------------------

bool DragEraserHandler::onMove(std::int32_t) {
    EditView* view = getView();
    EditModel* model = view ? view->getEditModel() : nullptr;
    if (!model) return true;
    // The item is held while the model is asked: deleting may release the model's own reference.
    ObjectRef<Object> item = model->findItem(*view, current.position);
    // Empty space under the pointer does not end the drag; erasing goes on with the next item met.
    if (!item) return true;
    Selection& selection = model->getSelection();
    if (selection.isSelected(item.get())) {
        // Deleted items must leave the selection, which holds them without a reference.
        Selection::SuspendScope deleting(selection);
        // The selection is emptied only if the deletion succeeded, so after a refusal the items
        // stay selected.
        if (model->deleteSelected()) selection.unselectAll();
    } else
        model->deleteItem(item.get());
    return true;
}

} // namespace tz

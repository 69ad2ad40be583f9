/*
 * Answers an editor's questions and commands by walking lists of extensions in order and combining
 * what they say. Hit tests, item sizes and tooltips go to the extensions of the view asking;
 * deleting, pasting, navigating and drag handlers go to the model's own. A walk ends at the first
 * extension that answers, except for selecting all, deleting the selection and highlighting, which
 * reach the whole list. The selection is made on first request and attached then to the extensions
 * present, so extensions are best added before anything asks for it. Scripts reach the model by
 * name through getProperty and invokeMethod.
 */
#include "library/editing/model/EditModel.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "library/editing/model/EditExtension.h"
#include "library/editing/model/Selection.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace tz {

namespace {

// Each name here is compared again as a string in invokeMethod, so a new script method needs an
// entry in both places.
const MethodDefinition modelMethods[] = {
    {"updateHighlightItem", "view: object, point: object", nullptr},
    {"hideHighlight", nullptr, nullptr},
    {"setDocumentDirty", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

/** Calls ask on each extension of list in order; stops when ask answers true, and answers whether one did.
    The next node is read before each call, so an extension may leave the list while it is asked. (Walked
    by node rather than by a registered iterator: item queries run once per item of a selection.) */
template <class Ask>
bool askUntil(const ObjectList& list, Ask ask) {
    for (const ObjectList::Node* node = list.getHead(); node;) {
        // next is held across the call, so the extension after the one being asked must stay in
        // the list until ask returns.
        const ObjectList::Node* next = node->next;
        if (ask(*static_cast<EditModelExtension*>(node->element))) return true;
        node = next;
    }
    return false;
}

/** Calls ask on every extension; answers whether any answered true. */
template <class Ask>
bool askAll(const ObjectList& list, Ask ask) {
    bool any = false;
    askUntil(list, [&](EditModelExtension& extension) {
        // ask stands left of the || on purpose: the other way round, the first true would
        // short-circuit and the later extensions would not be called.
        any = ask(extension) || any;
        return false;
    });
    return any;
}

/** The first non-null answer, or null. */
template <class T, class Ask>
ObjectRef<T> firstAnswer(const ObjectList& list, Ask ask) {
    ObjectRef<T> answer;
    // The assignment is also the test: a null answer converts to false and the walk goes on, a
    // non-null one stops it and stays in answer with its reference.
    askUntil(list, [&](EditModelExtension& extension) { return static_cast<bool>(answer = ask(extension)); });
    return answer;
}

} // namespace

DEFINE_CLASS(EditModelExtension, Object, "EditModelExtension");
DEFINE_CLASS(EditModel, Object, "EditModel");

// The selection classes are registered outside the once block, so that call is repeated each time;
// the four classes below are registered a single time however often this runs.
bool registerEditModelClasses() {
    TZ_ASSERT_MAIN_THREAD();
    registerSelectionClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(EditModelExtension::typeInfo).registerClass();
        ClassDescription::Initializer(EditModel::typeInfo).methods(modelMethods).registerClass();
        ClassDescription::Initializer(EditExtension::typeInfo).registerClass();
        ClassDescription::Initializer(EditExtensionRegistry::typeInfo).registerClass();
    });
    return true;
}

// Skins and scripts make models, extensions and selections by name in every program that links them.
KERNEL_INIT_HOOK(registerEditModelClasses, "EditModel", 100);

// EditModelView does not derive from Object, so this is a cast across to a sibling base: it
// succeeds only for an object whose class derives from both, and gives null for other objects.
EditModelView* EditModelView::cast(IUnknown* object) {
    return dynamic_cast<EditModelView*>(Object::castFrom(object));
}

// ---- EditModelExtension ---------------------------------------------------------------------------------

EditModelExtension::EditModelExtension(const char* name) {
    if (name && *name) this->name.assign(name);
}

EditModelExtension::EditModelExtension(const EditModelExtension& other) : Object(other) {
    name.assign(other.getName());
}

// These defaults are what the walks in EditModel read as no answer: false, null or an output left
// alone. An extension therefore overrides just the operations it handles, and the walk passes over
// it for the others.
bool EditModelExtension::attachView(EditModelView&) { return false; }
void EditModelExtension::attachSelection(Selection&) {}
bool EditModelExtension::canSelectAll() { return false; }
ObjectRef<Object> EditModelExtension::findItem(EditModelView&, Point) { return nullptr; }
void EditModelExtension::reserved5() {}
ObjectRef<Object> EditModelExtension::findItemDeep(EditModelView&, Point) { return nullptr; }
ObjectRef<Object> EditModelExtension::getFocusItem() { return nullptr; }
void EditModelExtension::getItemType(String&, Object*) {}
bool EditModelExtension::getItemSize(Rect&, EditModelView&, Object*) { return false; }
bool EditModelExtension::getItemTooltip(String&, EditModelView&, Object*) { return false; }
void EditModelExtension::getEditArea(String&, EditModelView&, Point) {}
bool EditModelExtension::canSelect(Object*) { return false; }
bool EditModelExtension::selectItemsInRect(EditModelView&, const Rect&) { return false; }
bool EditModelExtension::selectAll() { return false; }
bool EditModelExtension::setFocusItem(Object*, EditModelView*) { return false; }
bool EditModelExtension::editItem(Object*, EditModelView&) { return false; }
bool EditModelExtension::navigate(std::int32_t, std::int32_t) { return false; }
bool EditModelExtension::deleteSelected() { return false; }
bool EditModelExtension::deleteItem(Object*) { return false; }
ObjectRef<Object> EditModelExtension::copySelection(std::int32_t) { return nullptr; }
bool EditModelExtension::canPaste(Object*) { return false; }
bool EditModelExtension::paste(Object*) { return false; }
ObjectRef<IDragHandler> EditModelExtension::createDragHandler(EditModelView&, const DragEvent&) {
    return nullptr;
}
void EditModelExtension::updateHighlightItem(EditModelView&, Point) {}
void EditModelExtension::hideHighlight() {}

// ---- EditModel ------------------------------------------------------------------------------------------

EditModel::EditModel(SelectionViewer* owner) : owner(owner) { extensions.setOwnsItems(true); }

// The extensions are shared, not cloned, so state kept inside one is seen by both models. With a
// null owner, the copy's selection gets no viewer when it is made.
EditModel::EditModel(const EditModel& other) : Object(other), owner(nullptr) {
    // The copy takes its own references to the extensions; its selection is made on first request.
    extensions.setOwnsItems(true);
    for (const ObjectList::Node* node = other.extensions.getHead(); node; node = node->next) {
        // The list owns its items and gives up one reference for each, so the copy needs a
        // reference of its own before adding; without it both models would release the same one.
        node->element->retain();
        extensions.add(node->element);
    }
}

EditModel::~EditModel() {
    // Observers are told first, while the selection and the extensions still exist; the members
    // are released only after this body ends.
    if (hasSignalsKept()) {
        auto destroyed = makeRef<Message>(MessageID::kDestroyed);
        signal(*destroyed);
    }
    // The selection is reference counted and can outlive the model, so the owner's viewer must not
    // stay on it. A selection that was never requested has no viewer to remove.
    if (selection && owner) selection->removeViewer(owner);
}

Selection& EditModel::getSelection() {
    if (!selection) {
        // The member is set before the extensions are attached, so one that calls getSelection
        // from attachSelection gets this selection instead of starting a second one.
        selection = createSelection();
        if (!selection) selection = makeRef<SimpleSelection>(); // a model always has one
        Selection& made = *selection;
        // Runs only when the selection is made: an extension added later is not given
        // attachSelection by this model.
        ListIterator walker(extensions);
        while (auto* extension = static_cast<EditModelExtension*>(walker.next()))
            extension->attachSelection(made);
        if (owner) made.addViewer(owner);
    }
    return *selection;
}

bool EditModel::addExtension(ObjectRef<EditModelExtension> extension) {
    // A null extension ends the test before detach; otherwise detach hands the caller's reference
    // to the list, which owns it from then on.
    return extension && extensions.add(extension.detach());
}

EditModelExtension* EditModel::findExtension(const char* wanted) const {
    if (!wanted) return nullptr;
    // The comparison is exact, case included. Names are not checked for duplicates on adding, so
    // of two equal names the one added first is found.
    for (const ObjectList::Node* node = extensions.getHead(); node; node = node->next) {
        auto* extension = static_cast<EditModelExtension*>(node->element);
        if (std::strcmp(extension->getName(), wanted) == 0) return extension;
    }
    return nullptr;
}

bool EditModel::canSelectAll() {
    return askUntil(extensions, [](EditModelExtension& e) { return e.canSelectAll(); });
}

ObjectRef<Object> EditModel::findItem(EditModelView& view, Point where) {
    // Only the view's extensions are asked; the model's own are not a fallback.
    return firstAnswer<Object>(view.getViewExtensions(),
                               [&](EditModelExtension& e) { return e.findItem(view, where); });
}

// By default items have no parts. An override is used by findItemDeep, which calls this with the
// item it has found.
ObjectRef<Object> EditModel::findItemPart(EditModelView&, Object*, Point) { return nullptr; }

ObjectRef<Object> EditModel::findItemDeep(EditModelView& view, Point where) {
    // Goes from the most specific answer to the least: an extension's own deep answer, then the
    // part under the point of the item findItem gives, then that whole item. Null comes back only
    // when no item is found either.
    if (ObjectRef<Object> deep = firstAnswer<Object>(
            view.getViewExtensions(), [&](EditModelExtension& e) { return e.findItemDeep(view, where); }))
        return deep;
    ObjectRef<Object> item = findItem(view, where);
    if (!item) return nullptr;
    if (ObjectRef<Object> part = findItemPart(view, item.get(), where)) return part;
    return item;
}

ObjectRef<Object> EditModel::getFocusItem() {
    return firstAnswer<Object>(extensions, [](EditModelExtension& e) { return e.getFocusItem(); });
}

void EditModel::getItemType(String& type, Object* item) {
    askUntil(extensions, [&](EditModelExtension& e) {
        // Each extension gets a fresh string, so empty reliably means no answer, whatever the
        // caller had in type. When nobody answers, type keeps its earlier value.
        String answer;
        e.getItemType(answer, item);
        if (answer.isEmpty()) return false;
        type = answer;
        return true;
    });
}

bool EditModel::getItemSize(Rect& size, EditModelView& view, Object* item) {
    if (askUntil(view.getViewExtensions(),
                 [&](EditModelExtension& e) { return e.getItemSize(size, view, item); }))
        return true;
    // An extension may have written to size and still answered false, so the rectangle is cleared
    // rather than left half filled.
    size = Rect();
    return false;
}

bool EditModel::getItemTooltip(String& text, EditModelView& view, Object* item) {
    return askUntil(view.getViewExtensions(),
                    [&](EditModelExtension& e) { return e.getItemTooltip(text, view, item); });
}

void EditModel::getEditArea(String& area, EditModelView& view, Point where) {
    askUntil(view.getViewExtensions(), [&](EditModelExtension& e) {
        String answer;
        e.getEditArea(answer, view, where);
        if (answer.isEmpty()) return false;
        area = answer;
        return true;
    });
}

bool EditModel::canSelect(Object* item) {
    return askUntil(extensions, [&](EditModelExtension& e) { return e.canSelect(item); });
}

bool EditModel::select(Object* item) {
    Selection& current = getSelection();
    current.hide(false);
    // The result is kept so that show runs before returning, also when nothing was selected; each
    // hide needs its matching show.
    const bool result = current.select(item);
    current.show(true);
    return result;
}

bool EditModel::unselect(Object* item) {
    Selection& current = getSelection();
    current.hide(false);
    const bool result = current.unselect(item);
    current.show(true);
    return result;
}

bool EditModel::selectItemsInRect(EditModelView& view, const Rect& rect) {
    return askUntil(view.getViewExtensions(),
                    [&](EditModelExtension& e) { return e.selectItemsInRect(view, rect); });
}

bool EditModel::selectAll() {
    // Every extension selects its own items, even after one has answered true, whereas
    // canSelectAll needs only one to agree.
    return askAll(extensions, [](EditModelExtension& e) { return e.selectAll(); });
}

bool EditModel::invertSelection() { return false; }

bool EditModel::editItem(Object* item, EditModelView& view) {
    return askUntil(view.getViewExtensions(), [&](EditModelExtension& e) { return e.editItem(item, view); });
}

ObjectRef<Object> EditModel::createEditHandler(Object*, EditModelView&, const MouseEvent&) { return nullptr; }

bool EditModel::reserved18() { return false; }

bool EditModel::setFocusItem(Object* item, EditModelView* view) {
    // With a view, only its extensions are asked, and a false from them is final. The model's
    // extensions are asked only when view is null, and they are passed that null.
    if (view)
        return askUntil(view->getViewExtensions(),
                        [&](EditModelExtension& e) { return e.setFocusItem(item, view); });
    return askUntil(extensions, [&](EditModelExtension& e) { return e.setFocusItem(item, nullptr); });
}

void EditModel::setAnchorItem(Object*, EditModelView&) {}

ObjectRef<Object> EditModel::reserved21() { return nullptr; }

bool EditModel::getSelectionSize(Rect& size, EditModelView& view) {
    // The bounds grow in locals: written through size, they would go back to memory after every item's
    // virtual call, which might reach size.
    Rect bounds(kNoSize, kNoSize, -kNoSize, -kNoSize);
    Selection& current = getSelection();
    std::vector<Object*> items;
    // countTypes is read again on each round because sizing an item may change the selection.
    for (std::int32_t index = 0; index < current.countTypes(); ++index) {
        // A copy: an extension asked for a size may change the selection.
        current.collectItemsAt(index, items);
        for (Object* item : items) {
            Rect itemSize;
            // An item that no extension can size adds nothing; the cleared rectangle it leaves
            // would otherwise pull the bounds towards it.
            if (!getItemSize(itemSize, view, item)) continue;
            bounds.left = std::min(bounds.left, itemSize.left);
            bounds.top = std::min(bounds.top, itemSize.top);
            bounds.right = std::max(bounds.right, itemSize.right);
            bounds.bottom = std::max(bounds.bottom, itemSize.bottom);
        }
    }
    // Written even when the answer is false. If no item contributed, size still holds the
    // inside-out start values, which getDragImage looks for.
    size = bounds;
    return size.left < size.right && size.top < size.bottom;
}

EditModel::DragImage EditModel::getDragImage(EditModelView& view, Point where) {
    DragImage image;
    // False has two meanings here. With left and top still at kNoSize nothing was sized, and the
    // rectangle is cleared; a flat one such as (10, 5, 10, 40) has a real position and is kept.
    if (!getSelectionSize(image.size, view) && image.size.left == kNoSize && image.size.top == kNoSize)
        image.size = Rect();
    // The pointer relative to the image's corner: a point at (35, 30) over an image whose left and
    // top are 10 and 5 gives (25, 25).
    image.offset = Point(where.x - image.size.left, where.y - image.size.top);
    return image;
}

ObjectRef<IDragOperation> EditModel::createDragOperation(EditModelView& view, Point where) {
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out) != kResultOk ||
        !out)
        return nullptr;
    // createInstance hands over a reference, and adoptRef takes it without adding another, so the
    // operation is released once.
    auto operation = adoptRef(static_cast<IDragOperation*>(out));
    operation->setSource(view.getViewObject());
    // Passes the model's own selection object, making it first if nobody has asked for it yet.
    operation->addData(static_cast<IScriptable*>(&getSelection()), 1);
    const DragImage image = getDragImage(view, where);
    operation->setImageSize(image.size);
    operation->setImageOffset(image.offset);
    return operation;
}

bool EditModel::dragSelection(EditModelView& view, Point where, bool touch) {
    ObjectRef<IDragOperation> operation = createDragOperation(view, where);
    // False means only that no operation could be made. Once one has run the answer is true
    // however the drag ended, since the result of run is dropped.
    if (!operation) return false;
    operation->setTouchInput(touch);
    (void)operation->run();
    return true;
}

bool EditModel::dragSelection(EditModelView& view, const MouseEvent& event) {
    // Goes through the virtual overload taking a point, so a subclass that overrides that one also
    // handles drags started by a mouse event.
    return dragSelection(view, event.position, event.inputSource == MouseEvent::kTouchInput);
}

namespace {
// One factory for all models in the process; null until set, and setting it again replaces the
// earlier one.
EditModel::EditTaskDragFactory editTaskDragFactory = nullptr;
}

void EditModel::setEditTaskDragFactory(EditTaskDragFactory factory) { editTaskDragFactory = factory; }

ObjectRef<IDragHandler> EditModel::createDragHandler(EditModelView& view, const DragEvent& event) {
    // A null handler from the factory is not a refusal: the model's extensions are then asked in
    // order.
    if (editTaskDragFactory)
        if (ObjectRef<IDragHandler> handler = editTaskDragFactory(*this, view, event)) return handler;
    return firstAnswer<IDragHandler>(extensions,
                                     [&](EditModelExtension& e) { return e.createDragHandler(view, event); });
}

ObjectRef<Object> EditModel::drawSelection(EditModelView& view, const MouseEvent& event, const String&) {
    return view.newStandardHandler(StandardEditHandler::drawSelection, event);
}

ObjectRef<Object> EditModel::dragEraser(EditModelView& view, const MouseEvent& event) {
    return view.newStandardHandler(StandardEditHandler::dragEraser, event);
}

bool EditModel::navigate(std::int32_t direction, std::int32_t mode) {
    return askUntil(extensions, [&](EditModelExtension& e) { return e.navigate(direction, mode); });
}

bool EditModel::deleteSelected() {
    // Each extension deletes its own part of the selection, so the walk does not stop at the first
    // success; true means at least one deleted something.
    return askAll(extensions, [](EditModelExtension& e) { return e.deleteSelected(); });
}

// Asking this makes the selection, with its attached extensions and viewer, if there was none.
bool EditModel::hasSelection() { return !getSelection().isEmpty(); }

bool EditModel::deleteItem(Object* item) {
    return askUntil(extensions, [&](EditModelExtension& e) { return e.deleteItem(item); });
}

ObjectRef<Object> EditModel::copySelection(std::int32_t mode) {
    return firstAnswer<Object>(extensions, [&](EditModelExtension& e) { return e.copySelection(mode); });
}

bool EditModel::canPaste(Object* data) {
    return askUntil(extensions, [&](EditModelExtension& e) { return e.canPaste(data); });
}

bool EditModel::paste(Object* data) {
    // A separate walk from canPaste: the extension that takes the data is the first whose paste
    // answers true, not necessarily the one that said it could.
    return askUntil(extensions, [&](EditModelExtension& e) { return e.paste(data); });
}

void EditModel::reserved35() {}
bool EditModel::canAcceptEditTask(EditModelView&, Object*) { return false; }
bool EditModel::collectEditTaskTargets(ObjectList&, EditModelView&, Object*) { return false; }
void EditModel::reserved38() {}
void EditModel::reserved39() {}

void EditModel::setDocumentDirty() {
    TZ_ASSERT_MAIN_THREAD();
    // Built on the first call and kept for the later ones. The message carries only its name, so
    // observers are not told which model sent it.
    static NamedSubject documentManager("Zorv.DocumentManager");
    auto message = makeRef<Message>(MutableCString("DocumentDirty"));
    documentManager.signal(*message);
}

void EditModel::updateHighlightItem(EditModelView& view, Point where) {
    // The lambda answers false because the hook has no result to report; askAll visits every
    // extension in any case.
    askAll(extensions, [&](EditModelExtension& e) {
        e.updateHighlightItem(view, where);
        return false;
    });
}

void EditModel::hideHighlight() {
    askAll(extensions, [](EditModelExtension& e) {
        e.hideHighlight();
        return false;
    });
}

// Override this to give a model another kind of selection; getSelection calls it once and falls
// back to a SimpleSelection if it returns null.
ObjectRef<Selection> EditModel::createSelection() { return makeRef<SimpleSelection>(); }

bool EditModel::getProperty(Variant& value, const char* name) const {
    if (!name) return false;
    // Tested before the model's extensions, so one named "extensions" cannot be reached by this
    // route. Asking for it makes the registry if there is none.
    if (std::strcmp(name, "extensions") == 0) {
        value.setObject(&EditExtensionRegistry::instance());
        return true;
    }
    // An extension's name hides a property of the same name in Object, which is asked last.
    if (EditModelExtension* extension = findExtension(name)) {
        value.setObject(extension);
        return true;
    }
    return Object::getProperty(value, name);
}

bool EditModel::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* name = message.getID().str();
    if (std::strcmp(name, "updateHighlightItem") == 0) {
        EditModelView* view =
            message.getArgCount() > 0 ? EditModelView::cast(message.getArg(0).asUnknown()) : nullptr;
        Boxed::Point* point =
            message.getArgCount() > 1 ? Boxed::Point::cast(message.getArg(1).asUnknown()) : nullptr;
        // With either argument unusable nothing is highlighted, yet the call counts as handled and
        // is not passed on to Object.
        if (view && point) updateHighlightItem(*view, point->getValue());
        return true;
    }
    if (std::strcmp(name, "hideHighlight") == 0) {
        hideHighlight();
        return true;
    }
    if (std::strcmp(name, "setDocumentDirty") == 0) {
        setDocumentDirty();
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

} // namespace tz

#include "framework/controls/listmodels/ItemModel.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/Subject.h"
#include "platform/gui/views/View.h"

#include <cstring>

namespace tz {

// Subclasses are made by their owners; the base class is not registered for creation by name.
DEFINE_CLASS(ItemModel, Object, "ItemModel");

ItemModel::ItemModel(const ItemModel& other) : Implements(other) {}

ItemModel::~ItemModel() {
    while (!views.empty())
        unlink(views.begin());
}

std::list<IUnknown*>::iterator ItemModel::findView(IUnknown* face) {
    if (!face) return views.end();
    for (auto node = views.begin(); node != views.end(); ++node)
        if (*node == face || isSameObject(*node, face)) return node;
    return views.end();
}

void ItemModel::unlink(std::list<IUnknown*>::iterator node) {
    IUnknown* view = *node;
    views.erase(node);
    tz::removeObserver(view, this);
}

void ItemModel::connectView(IUnknown* view) {
    if (!view || findView(view) != views.end()) return;
    views.push_back(view);
    tz::addObserver(view, this);
}

void ItemModel::disconnectView(IUnknown* view) {
    auto node = findView(view);
    if (node != views.end()) unlink(node);
}

void ItemModel::invalidateViews() {
    for (IUnknown* view : getViews())
        if (auto frame = adoptRef(tz::queryInterface<IView>(view))) {
            const Rect size = frame->getSize();
            frame->invalidate(Rect(0, 0, size.width(), size.height()));
        }
}

void ItemModel::sendUpdateColumns() {
    Message message{MutableCString("updateColumns")};
    // Copied: a view may disconnect while it takes the columns again.
    for (IUnknown* view : getViews())
        if (auto observer = adoptRef(tz::queryInterface<IObserver>(view))) observer->notify(this, message);
}

void ItemModel::notify(ISubject* subject, IMessage& message) {
    const char* id = message.getID().str();
    const bool attached = std::strcmp(id, "viewAttached") == 0;
    const bool focused = std::strcmp(id, "viewFocused") == 0;
    const bool removed = std::strcmp(id, "viewRemoved") == 0;
    const bool destroyed = std::strcmp(id, "destroyed") == 0;
    if (!attached && !focused && !removed && !destroyed) return;
    auto node = findView(subject);
    if (node == views.end()) return;
    if (destroyed) {
        unlink(node);
        return;
    }
    if (focused && !followsFocus()) return;
    if (removed) {
        if (std::next(node) != views.end()) views.splice(views.end(), views, node);
    } else if (node != views.begin()) {
        views.splice(views.begin(), views, node);
    }
}

} // namespace tz

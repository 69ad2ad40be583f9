#include "framework/controls/listmodels/ItemModel.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/colors/ColorConversion.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "platform/gui/views/Theme.h"

#include "platform/base/Subject.h"
#include "platform/gui/views/View.h"
#include <algorithm>

#include <cmath>
#include <cstring>

namespace tz {

// Subclasses are made by their owners; the base class is not registered for creation by name.
DEFINE_CLASS(ItemModel, Object, "ItemModel");
// Known to the class library by name, but made only by the models.
DEFINE_CLASS_ABSTRACT(ItemModel::BoxedEditInfo, Object, "ItemModel::BoxedEditInfo");
CLASS_INITIALIZER(BoxedEditInfo) =
    ClassDescription::Initializer(ItemModel::BoxedEditInfo::typeInfo).registerClass();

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

// ---- cell drawing
// ---------------------------------------------------------------------------------------------

Rect ItemModel::checkBoxRect(const Rect& cell, std::int32_t side, std::uint32_t placement) {
    // Worked out in 64 bits: a cell at the edge of the coordinate range must not overflow.
    auto clamp = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    const std::int64_t s = std::max(side, 0);
    const std::int64_t left = cell.left, right = cell.right, top = cell.top, bottom = cell.bottom;
    std::int64_t x = left + (right - left) / 2 - s / 2;
    if (placement & kCheckBoxLeft)
        x = left;
    else if (placement & kCheckBoxRight)
        x = right - s;
    const std::int64_t y = top + (bottom - top) / 2 - s / 2;
    return Rect(clamp(x), clamp(y), clamp(x + s), clamp(y + s));
}

bool ItemModel::drawCheckBox(ITheme* theme, const CellDrawInfo& info, bool checked, bool enabled,
                             std::uint32_t placement) {
    if (!theme || !info.port) return false;
    const float metric = theme->getThemeMetric(ITheme::kMetricCheckBoxSize);
    const auto side =
        std::isfinite(metric) ? static_cast<std::int32_t>(std::clamp(metric, 0.0f, 4096.0f)) : 0;
    return theme->drawElement(*info.port, checkBoxRect(info.rect, side, placement), ITheme::kElementCheckBox,
                              2 + (checked ? 1 : 0), enabled ? ITheme::kLookNormal : ITheme::kLookDisabled);
}

Color ItemModel::titleColor(const CellDrawInfo& info, bool enabled) {
    Color color = info.style.textColor;
    if (enabled) return color;
    if (info.state & CellDrawInfo::kSelected) {
        color.alpha = 127;
        return color;
    }
    blendPixelRGBA(color, info.style.backColor, 0.5f);
    return color;
}

// ---- ItemModel::BoxedEditInfo
// --------------------------------------------------------------------------------

ItemModel::BoxedEditInfo::BoxedEditInfo(const CellEditInfo& info) : reserved(info.reserved) {
    // Only objects can be held weakly; any other view reads empty.
    if (info.view && Object::castFrom(info.view)) view = info.view;
    if (info.rect) rect = *info.rect;
    if (info.event && info.event->eventClass == kMouseEvent) {
        event = *static_cast<const MouseEvent*>(info.event);
        hasEvent = true;
    }
}

CellEditInfo ItemModel::BoxedEditInfo::getEditInfo() const {
    CellEditInfo info;
    info.view = view.get();
    info.rect = &rect;
    info.reserved = reserved;
    info.event = hasEvent ? &event : nullptr;
    return info;
}

bool ItemModel::BoxedEditInfo::getProperty(Variant& value, const char* name) const {
    if (!name) return false;
    if (std::strcmp(name, "view") == 0) {
        value.clear();
        if (auto face = adoptRef(tz::queryInterface<IScriptable>(view.get())))
            value.setObjectShared(face.get());
        return true;
    }
    if (std::strcmp(name, "rect") == 0) {
        value.clear();
        value.adoptObject(new Boxed::Rect(rect));
        return true;
    }
    if (std::strcmp(name, "editEvent") == 0) {
        value.clear();
        if (hasEvent) value.adoptObject(new Boxed::MouseEvent(event));
        return true;
    }
    return Object::getProperty(value, name);
}

bool ItemModel::BoxedEditInfo::setProperty(const char*, const Variant&) { return false; }

} // namespace tz

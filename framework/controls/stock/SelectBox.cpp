#include "framework/controls/stock/SelectBox.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/MouseTracker.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/stock/MenuLayer.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(SelectBox, StockControl, "SelectBox");

namespace {

std::string entryText(IParameter& parameter, std::int32_t entry) {
    String text;
    parameter.toString(text, Variant(parameter.getMin().asInt64() + entry));
    return text.toUTF8();
}

} // namespace

IImage* SelectBox::entryIcon(IParameter& parameter, std::int32_t entry) {
    auto list = adoptRef(tz::queryInterface<IListParameter>(&parameter));
    if (!list) return nullptr;
    const Variant value = list->getValueAt(entry);
    IUnknown* object = value.asUnknown();
    auto provider = adoptRef(object ? tz::queryInterface<IImageProvider>(object) : nullptr);
    // The list holds the entry, which holds its image.
    return provider ? provider->getImage() : nullptr;
}

namespace {

/** Draws an entry's icon, when it has one, fitted into a square at the left of line; the room taken. */
float drawEntryIcon(IGraphicsPort& port, IImage* icon, const RectF& line) {
    if (!icon || icon->getWidth() <= 0 || icon->getHeight() <= 0) return 0;
    const float side = std::max(0.0f, line.height() - 2);
    port.drawImage(icon,
                   RectF(0, 0, static_cast<float>(icon->getWidth()), static_cast<float>(icon->getHeight())),
                   RectF(line.left + 2, line.top + 1, line.left + 2 + side, line.top + 1 + side), 0);
    return side + 4;
}

class OpenHandler : public StockHandler {
public:
    using StockHandler::StockHandler;

    void onEnd(bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        auto* box = static_cast<SelectBox*>(getStockControl());
        if (!box || canceled || !box->getView()) return;
        const Rect size = box->getView()->getSize();
        if (Rect(0, 0, size.width(), size.height()).contains(current.position)) box->openMenu();
    }
};

} // namespace

SelectBox::~SelectBox() { closeMenu(); }

bool SelectBox::accepts(IParameter& parameter) const {
    return parameter.getType() == IParameter::kListType || parameter.getType() == IParameter::kIntType;
}

std::int32_t SelectBox::countEntries() const {
    if (!param) return 0;
    const std::int64_t count = param->getMax().asInt64() - param->getMin().asInt64() + 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, kMaxEntries));
}

bool SelectBox::openMenu() {
    IView* view = getView();
    IView* window = view ? view->getWindow() : nullptr;
    if (!window || !canEdit()) return false;
    IParameter& parameter = *param.get();
    // A menu built when it opens (a parameter that extends it) may have no entries of its own.
    auto extension = adoptRef(tz::queryInterface<IMenuExtension>(&parameter));
    if (countEntries() == 0 && !extension) return false;
    closeMenu();
    ObjectRef<IMenu> made = adoptRef(ZorvCreateMenu());
    if (!made) return false;
    // A parameter with menu hooks hears the menu open (it may refresh its entries first) and close.
    ObjectRef<IParameter> hooked;
    if (auto hooks = adoptRef(tz::queryInterface<IParamObjectList>(&parameter))) {
        hooked.assign(&parameter);
        hooks->menuOpening();
        if (!canEdit() || (countEntries() == 0 && !extension)) {
            hooks->menuClosed();
            return false;
        }
    }
    const auto closed = [hooked] {
        if (auto hooks = adoptRef(hooked ? tz::queryInterface<IParamObjectList>(hooked.get()) : nullptr))
            hooks->menuClosed();
    };
    made->setMenuName(parameter.getName().str());
    const std::int64_t selected = parameter.getValue().asInt64() - parameter.getMin().asInt64();
    std::vector<IMenuItem*> entries;
    for (std::int32_t entry = 0; entry < countEntries(); ++entry) {
        IMenuItem* item = made->addCommandItem(entryText(parameter, entry).c_str(), "", "", nullptr);
        if (!item) break;
        item->setChecked(entry == selected);
        if (IImage* icon = entryIcon(parameter, entry)) {
            VariantData value;
            value.type = VariantData::kObject; // the item keeps its own reference
            value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(icon));
            item->setItemProperty(IMenuItem::kItemIcon, value);
        }
        entries.push_back(item);
    }
    // The parameter (or its controller) may add to the menu before it shows.
    if (extension) extension->extendMenu(made.get(), made->getMenuName());
    if (made->countItems() == 0) {
        closed();
        return false;
    }
    auto type = adoptRef(tz::queryInterface<IMenuType>(&parameter));
    auto* control = new MenuLayer(made.get(), MenuLayer::styleOf(type ? type->getMenuType() : ""));
    ObjectRef<IView> layer = adoptRef(control->getView());
    if (!layer) {
        ObjectRef<MenuLayer> dropped = adoptRef(control);
        closed();
        return false;
    }
    WeakRef<SelectBox> self(this);
    ObjectRef<IMenu> items = made;
    control->setChosenHandler([self, items, entries](IMenuItem* chosen) {
        TZ_ASSERT_MAIN_THREAD();
        const auto found = std::find(entries.begin(), entries.end(), chosen);
        if (found != entries.end()) {
            if (SelectBox* box = self.get()) box->choose(static_cast<std::int32_t>(found - entries.begin()));
            return;
        }
        // An item the extension added. The menu goes first: its command may run a modal dialog, which
        // must not show over a menu that is no longer open.
        if (SelectBox* box = self.get()) box->closeMenu();
        items->runItem(chosen);
    });
    const Point at = view->viewToWindow(Point(0, view->getSize().height()));
    // As wide as the box, and as its longest entry: titles are not cut.
    const std::int32_t width = std::max({view->getSize().width(), 80, control->contentWidth()});
    Rect place(at.x, at.y, at.x + width, at.y + control->contentHeight());
    // A box at the bottom of its window opens its menu upwards when it fits there.
    const std::int32_t above = at.y - view->getSize().height() - control->contentHeight();
    if (place.bottom > window->getSize().height() && above >= 0)
        place = Rect(place.left, above, place.right, above + control->contentHeight());
    if (!ZorvShowPopup(window, layer.get(), place, kPopupCloseOutside)) {
        closed();
        return false;
    }
    // However the menu goes (a choice, a press outside, the box going), the box lets go of it.
    control->setClosedHandler([self, closed, shown = layer.get()] {
        TZ_ASSERT_MAIN_THREAD();
        closed();
        if (SelectBox* box = self.get(); box && box->menu.get() == shown) {
            box->menu = nullptr;
            box->menuObject = nullptr;
        }
    });
    menu = layer;
    menuObject = made;
    return true;
}

MenuLayer* SelectBox::getMenuLayer() const {
    auto host = adoptRef(menu ? tz::queryInterface<IViewControllerHost>(menu.get()) : nullptr);
    return host ? dynamic_cast<MenuLayer*>(host->getController()) : nullptr;
}

void SelectBox::choose(std::int32_t entry) {
    closeMenu();
    if (entry < 0 || entry >= countEntries()) return;
    const std::uint32_t gesture = beginGesture();
    if (!gesture) return;
    setPlainValue(gesture, Variant(param->getMin().asInt64() + entry));
    endGesture(gesture);
}

void SelectBox::closeMenu() {
    menuObject = nullptr;
    if (ObjectRef<IView> open = std::move(menu)) ZorvClosePopup(open.get(), 1);
}

void SelectBox::onRemoved(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    closeMenu();
    StockControl::onRemoved(object);
}

UserControl::MouseHandler* SelectBox::makeHandler(bool touch) { return new OpenHandler(this, touch); }

void SelectBox::drawControl(IGraphicsPort& port, const Rect& bounds) {
    const RectF box(bounds);
    port.fillRect(box, Brush(styleColor("backcolor", Color(48, 48, 52))));
    port.drawRect(box, Pen(styleColor("framecolor", Color(110, 110, 118))));
    const Brush text(styleColor("textcolor", Color(236, 236, 240)));
    bool shown = false;
    if (param && countEntries() > 0) {
        const std::int64_t selected = param->getValue().asInt64() - param->getMin().asInt64();
        if (selected >= 0 && selected < countEntries()) {
            const auto entry = static_cast<std::int32_t>(selected);
            const float icon = drawEntryIcon(port, entryIcon(*param.get(), entry), box);
            port.drawText(entryText(*param.get(), entry),
                          RectF(box.left + 6 + icon, box.top, box.right - 16, box.bottom),
                          VisualStyle::getTextFont(getVisualStyle()), text, 0x10);
            shown = true;
        }
    }
    // A menu without entries of its own (built as it opens) shows the view's title.
    if (const std::string title = getTitle().toUTF8(); !shown && !title.empty())
        port.drawText(title, RectF(box.left + 6, box.top, box.right - 16, box.bottom),
                      VisualStyle::getTextFont(getVisualStyle()), text, 0x10);
    // The menu mark: a small triangle at the right end.
    const float x = box.right - 12, y = box.top + box.height() / 2 - 2;
    for (int i = 0; i < 4; ++i)
        port.fillRect(RectF(x + static_cast<float>(i), y + static_cast<float>(i),
                            x + 7 - static_cast<float>(i), y + static_cast<float>(i) + 1),
                      text);
}

} // namespace tz

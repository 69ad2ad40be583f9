/*
 * Chooses the icon of each menu entry and hands it to the menu's items and to whoever displays the
 * parameter. The choice is made in getIcon: a mode menu asks its controller by index, other menus
 * turn the index into a name and look it up in the controller's theme or, without such a
 * controller, through one lookup shared by all these parameters. Filling the menu and giving the
 * current image both build on that. Until the shared lookup is installed, menus that depend on it
 * get no icons.
 */
#include "framework/application/parameters/IconMenuParam.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/ParamValues.h"
#include "platform/uibase/Menus.h"

#include <utility>

namespace tz {

namespace {

IconMenuParam::IconLookup& iconLookup() {
    // Made on first use, so it exists whichever of setIconLookup and getIcon comes first.
    static IconMenuParam::IconLookup lookup;
    return lookup;
}

/** The controller's icon-menu face (no new reference), or null. */
IIconMenuController* controllerOf(const IParameter& param) {
    IParamListener* controller = param.getController();
    if (!controller) return nullptr;
    // The reference from queryInterface is dropped on return, so the caller gets a borrowed
    // pointer, good only while the controller lives.
    ObjectRef<IIconMenuController> face = adoptRef(tz::queryInterface<IIconMenuController>(controller));
    return face.get(); // the controller holds the face
}

} // namespace

IconMenuParam::IconMenuParam(const MutableCString& name, bool modeMenu)
    : Implements(name), modeMenu(modeMenu) {}

Object* IconMenuParam::clone() const { return new IconMenuParam(*this); }

void IconMenuParam::appendIconName(const char* name) { iconNames.emplace_back(name ? name : ""); }

const char* IconMenuParam::getIconName(std::int32_t index) const {
    if (index < 0 || index >= countIconNames()) return nullptr;
    return iconNames[static_cast<std::size_t>(index)].str();
}

ObjectRef<IImage> IconMenuParam::getIcon(std::int32_t index) const {
    IIconMenuController* controller = controllerOf(*this);
    // The controller gives no new reference, so one is added here for the returned holder.
    if (modeMenu) return controller ? retainRef(controller->getModeIcon(*this, index)) : nullptr;
    if (index >= countIconNames()) return nullptr;
    const char* name = index < 0 ? "" : getIconName(index);
    if (controller) return retainRef(controller->findThemeIcon(name));
    const IconLookup& lookup = iconLookup();
    return lookup ? lookup(name) : nullptr;
}

tresult IconMenuParam::extendMenu(IMenu* menu, const char* name) {
    if (!menu) return kResultOk;
    menu->setMenuProperty(IMenu::kMenuStyleProperty, Variant("large"));
    for (std::int32_t i = 0; i < menu->countItems(); i++) {
        IMenuItem* item = menu->getItem(i);
        ObjectRef<IImage> icon = getIcon(i);
        if (!item || !icon) continue;
        // An item without an icon has been skipped by now, so a property it already has is not
        // overwritten with an empty one.
        const Variant value = objectValue(icon.get());
        item->setItemProperty(IMenuItem::kItemIcon, value);
    }
    if (modeMenu)
        if (IIconMenuController* controller = controllerOf(*this)) controller->extendModeMenu(*menu, name);
    return kResultOk;
}

IImage* IconMenuParam::getImage() const {
    IImage* fixed = nullptr;
    IIconMenuController* controller = modeMenu ? controllerOf(*this) : nullptr;
    // Held in a member because the caller gets a bare pointer: a local holder would drop its
    // reference on return.
    currentIcon =
        controller && controller->getFixedIcon(*this, fixed) ? retainRef(fixed) : getIcon(getIntValue());
    return currentIcon.get();
}

void IconMenuParam::setImage(IImage*, bool) {}

void IconMenuParam::setIconLookup(IconLookup lookup) { iconLookup() = std::move(lookup); }

} // namespace tz

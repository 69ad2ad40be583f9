#include "framework/application/parameters/IconMenuParam.h"

#include "framework/application/parameters/ParamValues.h"
#include "platform/uibase/Menus.h"

#include <utility>

namespace tz {

namespace {

IconMenuParam::IconLookup& iconLookup() {
    static IconMenuParam::IconLookup lookup;
    return lookup;
}

} // namespace

IconMenuParam::IconMenuParam(const MutableCString& name) : Implements(name) {}

Object* IconMenuParam::clone() const { return new IconMenuParam(*this); }

void IconMenuParam::appendIconName(const char* name) { iconNames.emplace_back(name ? name : ""); }

const char* IconMenuParam::getIconName(std::int32_t index) const {
    if (index < 0 || index >= countIconNames()) return nullptr;
    return iconNames[static_cast<std::size_t>(index)].str();
}

ObjectRef<IImage> IconMenuParam::getIcon(std::int32_t index) const {
    if (index >= countIconNames()) return nullptr;
    const IconLookup& lookup = iconLookup();
    if (!lookup) return nullptr;
    return lookup(index < 0 ? "" : getIconName(index));
}

tresult IconMenuParam::extendMenu(IMenu* menu, const char*) {
    if (!menu) return kResultOk;
    for (std::int32_t i = 0; i < menu->countItems(); i++) {
        IMenuItem* item = menu->getItem(i);
        ObjectRef<IImage> icon = getIcon(i);
        if (!item || !icon) continue;
        const Variant value = objectValue(icon.get());
        item->setItemProperty(IMenuItem::kItemIcon, value);
    }
    return kResultOk;
}

IImage* IconMenuParam::getImage() const {
    currentIcon = getIcon(getIntValue());
    return currentIcon.get();
}

void IconMenuParam::setImage(IImage*, bool) {}

void IconMenuParam::setIconLookup(IconLookup lookup) { iconLookup() = std::move(lookup); }

} // namespace tz

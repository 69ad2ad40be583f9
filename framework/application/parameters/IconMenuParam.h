// IconMenuParam: a menu parameter whose entries each show an icon, named per entry by its creator.
#pragma once

#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/ListParam.h"
#include "platform/uibase/Image.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tz {

/** Answers as a MenuParam (no class record of its own). The icons are images of the application's theme,
    found by name through the lookup the GUI installs with setIconLookup. */
class IconMenuParam : public Implements<MenuParam, IImageProvider> {
public:
    /** An image of the theme by name, with a new reference for the caller, or null. */
    using IconLookup = std::function<ObjectRef<IImage>(const char* name)>;

    explicit IconMenuParam(const MutableCString& name = MutableCString());
    IconMenuParam(const IconMenuParam& other) = default;
    IconMenuParam& operator=(const IconMenuParam&) = delete;

    Object* clone() const override;

    /** Appends the icon name of the next entry (entries and names are appended in the same order). */
    void appendIconName(const char* name);
    std::int32_t countIconNames() const { return static_cast<std::int32_t>(iconNames.size()); }
    /** The icon name of entry index; null outside the names. */
    const char* getIconName(std::int32_t index) const;
    /** The icon of entry index: none past the names, the theme's image of the empty name for a negative
        index, else the theme's image of the entry's name. */
    ObjectRef<IImage> getIcon(std::int32_t index) const;

    /** Sets the icon of each menu item that has one, in item order; the controller is not asked. */
    tresult extendMenu(IMenu* menu, const char* name) override;

    // IImageProvider: the current entry's icon.
    /** No new reference: the icon stays held by the parameter until the next call. */
    IImage* getImage() const override;
    /** The icons come from the names: nothing to set. */
    void setImage(IImage* image, bool update) override;

    /** Main thread; the GUI installs it once its theme is loaded. An empty lookup finds nothing. */
    static void setIconLookup(IconLookup lookup);

private:
    std::vector<MutableCString> iconNames;
    mutable ObjectRef<IImage> currentIcon;
};

} // namespace tz

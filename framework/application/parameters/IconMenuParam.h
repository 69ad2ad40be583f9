// IconMenuParam: a menu parameter whose entries each show an icon, named per entry by its creator.
#pragma once

#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/ListParam.h"
#include "platform/uibase/Image.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tz {

class IconMenuParam;

/** What an icon menu asks of a controller with a theme of its own whose entries may be tool modes (the tool
    bar). */
class IIconMenuController : public IUnknown {
public:
    static constexpr UID iid{0x1D4061C0, 0x99DC, 0x44BC, 0x95, 0x1D, 0x34, 0x8F, 0x94, 0x27, 0xB5, 0x25};

    /** The image of the controller's theme by name, or null; no new reference. */
    virtual IImage* findThemeIcon(const char* name) const = 0;
    /** The icon of the mode at index of a mode menu, or null; no new reference. */
    virtual IImage* getModeIcon(const IconMenuParam& menu, std::int32_t index) const = 0;
    /** True, with icon (may be null; no new reference), when the menu's tool shows its own icon whatever
        its mode. */
    virtual bool getFixedIcon(const IconMenuParam& menu, IImage*& icon) const = 0;
    /** Offers the menu to the tools named name; true when one extended it. */
    virtual bool extendModeMenu(IMenu& menu, const char* name) = 0;

protected:
    ~IIconMenuController() = default;
};

/** Answers as a MenuParam (no class record of its own). The icons are images of the controller's theme
    when it answers IIconMenuController, else of the application's theme, found by name through the lookup
    the GUI installs with setIconLookup. A mode menu's entries are a tool's modes, and its controller gives
    their icons. */
class IconMenuParam : public Implements<MenuParam, IImageProvider> {
public:
    /** An image of the theme by name, with a new reference for the caller, or null. */
    using IconLookup = std::function<ObjectRef<IImage>(const char* name)>;

    explicit IconMenuParam(const MutableCString& name = MutableCString(), bool modeMenu = false);
    IconMenuParam(const IconMenuParam& other) = default;
    IconMenuParam& operator=(const IconMenuParam&) = delete;

    Object* clone() const override;

    /** Appends the icon name of the next entry (entries and names are appended in the same order). */
    void appendIconName(const char* name);
    std::int32_t countIconNames() const { return static_cast<std::int32_t>(iconNames.size()); }
    /** The icon name of entry index; null outside the names. */
    const char* getIconName(std::int32_t index) const;
    bool isModeMenu() const { return modeMenu; }
    /** The icon of entry index. A mode menu: the controller's icon of the mode. Otherwise none past the
        names, the theme's image of the empty name for a negative index, else the theme's image of the
        entry's name. */
    ObjectRef<IImage> getIcon(std::int32_t index) const;

    /** Sets the "large" style and the icon of each menu item that has one, in item order; a mode menu then
        offers the menu to the controller's tools named name. */
    tresult extendMenu(IMenu* menu, const char* name) override;

    // IImageProvider: the current entry's icon, or the tool's own for a tool that ignores mode icons.
    /** No new reference: the icon stays held by the parameter until the next call. */
    IImage* getImage() const override;
    /** The icons come from the names: nothing to set. */
    void setImage(IImage* image, bool update) override;

    /** Main thread; the GUI installs it once its theme is loaded. An empty lookup finds nothing. */
    static void setIconLookup(IconLookup lookup);

private:
    bool modeMenu;
    std::vector<MutableCString> iconNames;
    mutable ObjectRef<IImage> currentIcon;
};

} // namespace tz

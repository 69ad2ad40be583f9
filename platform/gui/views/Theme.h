// The theme and the visual style faces the views read their look from, and the dictionary-backed style.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class IView;
class IImage;

/** Colours, metrics, fonts and objects by key, each read with a default. */
class IVisualStyle : public IUnknown {
public:
    static constexpr UID iid{0x6A0F3D52, 0x8C4E, 0x4B7A, 0xB1, 0x9D, 0x3E, 0x52, 0x07, 0xC4, 0x6F, 0x18};

    virtual const char* getName() const = 0;
    virtual Color getColor(const char* key, Color defaultColor) const = 0;
    virtual float getMetric(const char* key, float defaultValue) const = 0;
    /** Fills font and answers true when the style has one under the key; otherwise false, font as it was. */
    virtual bool getFont(const char* key, Font& font) const = 0;
    /** The object under the key (not retained), or null. */
    virtual IUnknown* getObject(const char* key) const = 0;
    /** The image under the key (not retained), or null. */
    virtual IImage* getImage(const char* key) const = 0;

    /** Setting a key replaces what it held, of any kind; a null object removes it. */
    virtual void setColor(const char* key, Color color) = 0;
    virtual void setMetric(const char* key, float value) = 0;
    virtual void setFont(const char* key, const Font& font) = 0;
    virtual void setObject(const char* key, IUnknown* object) = 0;

protected:
    ~IVisualStyle() = default;
};

/** A theme: named visual styles, images and view forms. Themes come from skins. */
class ITheme : public IUnknown {
public:
    static constexpr UID iid{0x9D9E7CB6, 0xFE4A, 0x426E, 0x86, 0x41, 0xBD, 0xDA, 0x45, 0x84, 0x84, 0x3B};

    /** The style of that name (not retained), or null. */
    virtual IVisualStyle* getStyle(const char* name) const = 0;
    /** The image of that name (not retained), or null. */
    virtual IImage* getImage(const char* name) const = 0;
    /** A new view (count 1) of the form with the controller, or null. */
    virtual IView* createView(const char* form, IUnknown* controller) = 0;

protected:
    ~ITheme() = default;
};

/** A new empty visual style (count 1), keys kept in a dictionary. Also made by class identifier
    IVisualStyle::iid through the plug-in manager. */
IVisualStyle* ZorvCreateVisualStyle(const char* name);

} // namespace tz

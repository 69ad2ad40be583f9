// The theme and the visual style faces the views read their look from, and the dictionary-backed style.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/graphics/ImageModifier.h"

#include <cstdint>

namespace tz {

class IView;
class IImage;
class IGraphicsPort;

/** Colours, metrics, fonts and objects by key, each read with a default. A style may inherit another:
    a key it does not hold is read from the style it inherits (and so on up). */
class IVisualStyle : public IUnknown {
public:
    static constexpr UID iid{0xB5B3485E, 0x1549, 0x483E, 0xB7, 0x58, 0xCE, 0x62, 0x16, 0xFD, 0x7E, 0x58};

    virtual const char* getName() const = 0;
    virtual Color getColor(const char* key, Color defaultColor) const = 0;
    virtual float getMetric(const char* key, float defaultValue) const = 0;
    /** Fills font and answers true when the style has one under the key; otherwise false, font as it was. */
    virtual bool getFont(const char* key, Font& font) const = 0;
    /** The object under the key (not retained: a gradient or an image), or null. */
    virtual IUnknown* getObject(const char* key) const = 0;
    /** The image under the key (not retained), or null. */
    virtual IImage* getImage(const char* key) const = 0;

    /** Setting a key replaces what it held, of any kind; a null object removes it. */
    virtual void setColor(const char* key, Color color) = 0;
    virtual void setMetric(const char* key, float value) = 0;
    virtual void setFont(const char* key, const Font& font) = 0;
    virtual void setObject(const char* key, IUnknown* object) = 0;

    /** The style this one inherits (not retained), or null. */
    virtual IVisualStyle* getInherited() const { return nullptr; }
    /** A number that names this style for caches: unique among the styles alive in the process. Themes'
        styles never reuse one; the default answers the object's address. */
    virtual std::uint64_t getIdentity() const { return reinterpret_cast<std::uintptr_t>(this); }
    /** Whether a colour scheme change can change what the style answers (it reads a scheme colour,
        itself or through the style it inherits). */
    virtual bool isSchemeDependent() const { return false; }

protected:
    ~IVisualStyle() = default;
};

/** One colour of a theme that a colour scheme re-colours. */
struct ThemeSchemeColor {
    const char* name = "";   // the theme colour's name
    const char* scheme = ""; // the colour scheme it follows ("Main", ...)
    Color original;          // as the theme document gives it
    Color current;           // as the scheme made it (original until a scheme sets it)
};

/** A cursor of a theme: an image with its hot spot, or (no image) a system cursor by number. */
struct ThemeCursor {
    IImage* image = nullptr; // not retained
    Point hotSpot;
    std::int32_t systemCursor = 0;
};

/** A theme: named visual styles, images, fonts, colours, metrics, palettes, cursors and view forms. */
class ITheme : public IUnknown {
public:
    static constexpr UID iid{0x9D9E7CB6, 0xFE4A, 0x426E, 0x86, 0x41, 0xBD, 0xDA, 0x45, 0x84, 0x84, 0x3B};

    /** Numbered theme metrics (getThemeMetric). */
    enum ThemeMetric : std::int32_t { kMetricCheckBoxSize = 5 };
    /** Numbered theme elements (drawElement). */
    /** kElementExpandMark: the expand mark of a collapsible row (state 1 open, 0 closed). */
    enum ThemeElement : std::int32_t { kElementCheckBox = 6, kElementExpandMark = 16 };
    /** Looks of drawElement. */
    enum ElementLook : std::int32_t { kLookNormal = 0, kLookDisabled = 3 };

    /** The style of that name (not retained), or null. */
    virtual IVisualStyle* getStyle(const char* name) const = 0;
    /** The image of that name (not retained), or null. */
    virtual IImage* getImage(const char* name) const = 0;
    /** A new view (count 1) of the form with the controller, or null. */
    virtual IView* createView(const char* form, IUnknown* controller) = 0;

    /** The theme's name ("zorvgui" for the built-in one). */
    virtual const char* getThemeName() const { return ""; }
    /** Whether the theme itself has the form (without the built-in fallback). */
    virtual bool hasForm(const char* /*form*/) const { return false; }
    /** Fills font with the theme font of that name; false, font as it was, when there is none. */
    virtual bool getFont(const char* /*name*/, Font& /*font*/) const { return false; }
    /** The theme colour of that name (as the colour scheme made it), or defaultColor. */
    virtual Color getColor(const char* /*name*/, Color defaultColor) const { return defaultColor; }
    /** The theme colour of that number, or defaultColor. */
    virtual Color getColorByNumber(std::int32_t /*number*/, Color defaultColor) const { return defaultColor; }
    /** The theme metric of that name, or defaultValue. */
    virtual float getMetric(const char* /*name*/, float defaultValue) const { return defaultValue; }
    /** A numbered metric (ThemeMetric); 0 for an unknown number. */
    virtual float getThemeMetric(std::int32_t /*metric*/) const { return 0; }
    /** The colours of the palette of that name (lent while the theme lives) and their count; 0 for none. */
    virtual std::int32_t getPalette(const char* /*name*/, const Color** colors) const {
        if (colors) *colors = nullptr;
        return 0;
    }
    /** Fills cursor with the cursor of that name; false when there is none. */
    virtual bool getCursor(const char* /*name*/, ThemeCursor& /*cursor*/) const { return false; }
    /** What draws icons for this theme (not retained for the caller): the GUI's icon painter. */
    virtual IIconPainter* getIconPainter() const { return ZorvGetIconPainter(); }
    /** Draws a numbered element (ThemeElement) into rect in state (the check box: 2 unchecked, 3
        checked) with a look (ElementLook); false for an unknown element. */
    virtual bool drawElement(IGraphicsPort& /*port*/, const Rect& /*rect*/, std::int32_t /*element*/,
                             std::int32_t /*state*/, std::int32_t /*look*/) {
        return false;
    }

    /** The colours a colour scheme re-colours, by index 0 .. count-1. */
    virtual std::int32_t countSchemeColors() const { return 0; }
    virtual bool getSchemeColor(std::int32_t /*index*/, ThemeSchemeColor& /*color*/) const { return false; }
    /** Gives a scheme colour a new current value, which every style reading it answers from now on. */
    virtual bool setSchemeColor(std::int32_t /*index*/, Color /*color*/) { return false; }

protected:
    ~ITheme() = default;
};

/** A new empty visual style (count 1), keys kept in a dictionary. Also made by class identifier
    IVisualStyle::iid through the plug-in manager. */
IVisualStyle* ZorvCreateVisualStyle(const char* name);

} // namespace tz

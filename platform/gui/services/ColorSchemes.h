// Colour schemes by name: six levels that re-colour the themes' scheme colours, announced at once to the
// schemes' observers and, as event class 13, to the views of the windows the service knows.
#pragma once

#include "platform/base/Subject.h"
#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class IView;

inline constexpr UID kColorSchemesClass{0xE7E2611A, 0xDD45, 0x4FE1, 0xAF, 0x76, 0x6F,
                                        0x78,       0x00,   0x28,   0x80, 0x1E};

/** Level values at which a scheme leaves its colours as the theme gives them. */
struct ColorSchemeLevels {
    float hue = 0;           // a turn of the hue circle, 0..1
    float saturation = 0.5f; // 0.5 neutral
    float luminance = 0.5f;  // 0.5 neutral
    float contrast = 0.5f;   // 0.5 neutral
    float inversion = 0;     // 1: the light look (lightness mirrored)
};

/** Re-colours a theme colour by the levels (alpha kept):
      hue' = hue + 360 × levels.hue (mod 360)
      b = 2 × level − 1 for saturation and luminance: x' = x + (1 − x) × b when b ≥ 0, else x × (1 + b)
      lightness'' = clamp(0.5 + (lightness' − 0.5) × (1 + (2 × contrast − 1)))
      inverted (inversion ≥ 0.5): lightness''' = 1 − lightness''
    in hue, saturation and lightness; neutral levels give the colour back unchanged. */
Color ZorvApplyColorScheme(Color color, const ColorSchemeLevels& levels);

/** A colour scheme: levels by name, each 0..1 ("hueLevel", "saturationLevel", "luminanceLevel",
    "contrastLevel", "colorInversion", "mainSchemeDependent"). Also a subject: "changed" goes to its
    observers at once after a change. Main thread only. */
class IColorScheme : public IUnknown {
public:
    static constexpr UID iid{0xB877A98B, 0xA4B9, 0x4F99, 0xAB, 0x27, 0x24, 0xDB, 0x1D, 0x39, 0xD0, 0xFC};

    virtual const char* getName() const = 0;
    /** What setLevel stored (the default for a level never set); 0 for an unknown name. */
    virtual float getLevel(const char* name) const = 0;
    /** Stores the level (held to 0..1; NaN and unknown names ignored). A change re-colours the themes'
        colours of this scheme, announces "changed" and sends class 13 to the views. mode: -1 live, 0 set,
        1 set as the last of a series; all take effect at once. */
    virtual void setLevel(const char* name, float value, std::int32_t mode) = 0;
    /** The levels as the re-colouring reads them. */
    virtual ColorSchemeLevels getLevels() const = 0;

protected:
    ~IColorScheme() = default;
};

/** The colour schemes (the service made by class identifier; every instance speaks of the same
    schemes). Main thread only, as the schemes are. */
class IColorSchemes : public IUnknown {
public:
    static constexpr UID iid{0x6CB3EFEF, 0x0C27, 0x492B, 0xA7, 0xC4, 0x3D, 0x8B, 0x54, 0x65, 0x8C, 0x36};

    /** The scheme of that name (not retained; the service keeps it), made when create is set; null for
        an empty name or when it does not exist and create is not set. */
    virtual IColorScheme* getScheme(const char* name, bool create) = 0;
    /** Views besides the GUI's open windows whose trees get class 13 (retained until removed). */
    virtual bool addWindow(IView* window) = 0;
    virtual bool removeWindow(IView* window) = 0;

protected:
    ~IColorSchemes() = default;
};

/** The process's colour schemes (never destroyed before exit). */
IColorSchemes& ZorvGetColorSchemes();

} // namespace tz

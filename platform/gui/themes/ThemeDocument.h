// ThemeDocument: what a theme document (docs/theme-format.md) holds, read with limits into plain data.
#pragma once

#include "platform/base/Stream.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tz {

/** A colour as written: a value, or a reference to a named theme colour. */
struct ThemeColorValue {
    Color color;
    std::string reference; // a theme colour's name; empty: color stands
};

struct ThemeColorData {
    Color color;
    std::optional<std::int32_t> number;
    std::string scheme; // the colour scheme that re-colours it; empty: none
};

struct ThemeFontData {
    Font font;
};

struct ThemeImageData {
    std::string path;                // inside the theme's folder
    std::vector<std::string> frames; // names of the frames, top to bottom (or left to right)
    bool vertical = true;
};

struct ThemeCursorData {
    std::string image; // a theme image's name; empty: a system cursor
    Point hotSpot;
    std::int32_t systemCursor = 0;
};

struct ThemeGradientData {
    enum Kind { kLinear, kRadial } kind = kLinear;
    PointF start{0, 0};
    PointF end{0, 1};
    PointF centre{0.5f, 0.5f};
    float radius = 0.5f;
    std::vector<std::pair<float, ThemeColorValue>> stops;
};

/** One entry of a style, by key. */
struct ThemeStyleEntry {
    enum Kind { kColor, kMetric, kFont, kImage, kGradient } kind = kColor;
    std::string key;
    ThemeColorValue color;
    float metric = 0;
    Font font;
    std::string fontReference; // a theme font's name
    std::string image;         // a theme image's name
    ThemeGradientData gradient;
};

struct ThemeStyleData {
    std::string inherit;
    std::vector<ThemeStyleEntry> entries; // in document order; a later entry of a key replaces an earlier
};

/** A view of a form, with the views nested in it. */
struct ThemeViewData {
    std::string className; // "View" when not given
    std::string name;
    std::optional<Rect> rect;
    std::uint32_t styleWords[2] = {0, 0};
    /** "attach": the parent's edges the view follows (ViewSizing bits of View.h); 0: it stays. */
    std::int32_t sizing = 0;
    /** "minsize": the smallest width and height the view takes ("width,height"). */
    std::optional<Point> minimum;
    std::string visualStyle; // a style of the theme given to the view
    std::string title;
    /** "if": the view is shown only while this holds, as the form condition hook judges it; empty: always. */
    std::string condition;
    std::vector<ThemeViewData> children;
};

struct ThemeData {
    std::string name;
    std::map<std::string, ThemeColorData, std::less<>> colors;
    std::map<std::string, ThemeFontData, std::less<>> fonts;
    std::map<std::string, float, std::less<>> metrics;
    std::map<std::int32_t, float> numberedMetrics;
    std::map<std::string, ThemeImageData, std::less<>> images;
    std::map<std::string, std::vector<ThemeColorValue>, std::less<>> palettes;
    std::map<std::string, ThemeCursorData, std::less<>> cursors;
    std::map<std::string, ThemeStyleData, std::less<>> styles;
    std::map<std::string, ThemeViewData, std::less<>> forms; // a form is its root view
    /** Part documents this one includes (Include "url"), in document order: "resource:///" locations, or
        paths relative to the document's folder. The reader only lists them; the theme manager reads them. */
    std::vector<std::string> includes;
};

/** Limits of a theme document; breaking one refuses the whole document. */
struct ThemeLimits {
    std::int64_t maxBytes = 4 * 1024 * 1024;
    std::int32_t maxDepth = 32;        // element nesting
    std::int32_t maxElements = 100000; // elements of the document
    std::int32_t maxInheritance = 16;  // styles in one inheritance chain
};

/** Reads a theme document. A malformed, too large or too deep document, or one whose root is not
    "Theme", is refused: false, error says why, data is left as it was. Unknown elements and attributes
    are skipped; a bad colour takes the default (opaque black) and a bad number 0, each with a warning
    in warnings; an image path that would leave the theme's folder is left out with a warning. The
    conditional processing instructions of the document are obeyed. */
bool readThemeDocument(IStream& stream, ThemeData& data, std::string& error,
                       std::vector<std::string>& warnings, const ThemeLimits& limits = ThemeLimits());

/** Adds the named entries of part that data lacks (the including document wins over its parts; a form,
    style or colour of a name data has already stays data's). Its includes are not followed. */
void mergeThemeData(ThemeData& data, ThemeData&& part);

/** Whether a path written in a theme stays inside its folder: relative, no "." or ".." or empty
    components, no backslash. */
bool isThemeRelativePath(const std::string& path);

} // namespace tz

// Text of the drawing code on pango: one layout with its font, measured and drawn in user units.
#pragma once

#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace tz::graphics {

/** Measures and draws single texts; ports and the graphics helper each keep one, set up alike, so a text
    measures the same everywhere. Font size is the em size in user units. Not thread-safe. */
class TextEngine {
public:
    TextEngine();
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    /** The logical box of the text at the origin: right is its width, bottom its height. Text must be
        valid UTF-8. */
    RectF measure(std::string_view utf8, const Font& font);
    /** Draws the text with the context's current source, placed in rect by the alignment code and clipped
        to it when it does not fit. Call matchContext first when the context's transform changed. */
    void draw(cairo_t* context, std::string_view utf8, const RectF& rect, const Font& font,
              std::int32_t alignment);
    /** Lets the layout follow the context's transform (glyph rendering; metrics are not hinted). */
    void matchContext(cairo_t* context);
    /** See IGraphicsHelper::shortenText. */
    bool shorten(std::string& out, std::string_view utf8, const Font& font, float maxWidth,
                 std::int32_t mode);

    /** The face and size that an empty face or a size of 0 stand for. */
    static void setDefaults(std::string_view face, float size);

private:
    /** Makes the pango context and layout at the first text (ports that draw no text need none). */
    void ensureLayout();
    void prepare(std::string_view utf8, const Font& font);
    float widthOf(std::string_view utf8, const Font& font);

    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    PangoFontDescription* description = nullptr;
    Font currentFont;
    bool fontSet = false;
    std::string currentText;
    bool textSet = false;
    std::int32_t currentAlignment = -1;
};

} // namespace tz::graphics

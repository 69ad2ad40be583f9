// ITextLayout: a laid-out text of several lines with runs of their own size, colour, style and spacing;
// it answers where lines and characters are and which character lies at a point, and ports draw it.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>
#include <string_view>

namespace tz {

/** Positions in a layout are byte offsets into its UTF-8 text; a range is (start, length) in bytes and must
    lie inside the text on character boundaries. Geometry is in user units from the layout's top-left
    corner. Unlocked: a layout belongs to one thread, in the program the main thread that draws the views;
    this library sees no threads and does not check it. */
class ITextLayout : public IUnknown {
public:
    static constexpr UID iid{0x7C0E4F3A, 0x1D62, 0x4B85, 0x9F, 0x27, 0xA8, 0x31, 0x5C, 0xE0, 0x46, 0x9B};

    /** The largest text a layout takes (a longer one is refused). */
    static constexpr std::size_t kMaxTextBytes = 1024 * 1024;
    /** The most ranges a layout keeps (later ones are refused). */
    static constexpr std::int32_t kMaxRanges = 16384;

    /** Replaces the text (the ranges go with the old one); false, nothing changed, for text past
        kMaxTextBytes or not valid UTF-8. */
    virtual bool setText(std::string_view utf8) = 0;
    /** The text (valid until the next setText). */
    virtual std::string_view getText() const = 0;
    /** The font of every character no range changes. */
    virtual void setFont(const Font& font) = 0;
    /** Lines break at words to stay within the width (0 or less: only at line feeds). */
    virtual void setWidth(float width) = 0;
    /** How lines line up within the width (the low four bits of a text alignment code). */
    virtual void setAlignment(std::int32_t alignment) = 0;

    /** Ranges; false for a range outside the text or off a character boundary, a value out of range, or
        past kMaxRanges. Later ranges win where they overlap. */
    virtual bool setFontSize(std::int32_t start, std::int32_t length, float size) = 0;
    virtual bool setColor(std::int32_t start, std::int32_t length, Color color) = 0;
    /** Font style bits (Font::kBold, kItalic, kUnderline, kStrikeout). */
    virtual bool setFontStyle(std::int32_t start, std::int32_t length, std::int32_t style) = 0;
    /** Extra space between the characters (user units, -1000 .. 1000). */
    virtual bool setSpacing(std::int32_t start, std::int32_t length, float spacing) = 0;

    virtual std::int32_t countLines() = 0;
    /** A line's range (without its line break) and its box; false outside 0 .. count - 1. */
    virtual bool getLine(std::int32_t index, std::int32_t& start, std::int32_t& length, RectF& bounds) = 0;
    /** The box of the character at a position (an empty box at the end of the text: the caret's place). */
    virtual RectF getCharacterBounds(std::int32_t position) = 0;
    /** The position of the caret nearest the point: before the character under it, or after it when the
        point lies in its second half; inside tells whether the point lies on a character. */
    virtual std::int32_t hitTest(PointF point, bool* inside) = 0;
    /** The bottom of the last line and the width of the widest. */
    virtual float getBottom() = 0;
    virtual float getWidth() = 0;

protected:
    ~ITextLayout() = default;
};

/** A new, empty layout (count 1) with the default font. */
ITextLayout* ZorvCreateTextLayout();

} // namespace tz

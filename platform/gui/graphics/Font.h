// The font value of drawing calls: face, size, style bits, style name, two words passed through, line
// spacing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace tz {

struct Font {
    enum Style : std::int32_t {
        kBold = 1,
        kItalic = 2,
        kUnderline = 4,
        kStrikeout = 8,
        kStyleBits = kBold | kItalic | kUnderline | kStrikeout,
    };

    /** Typeface name (UTF-8); empty means the default face. */
    std::string face;
    /** Size in points; 0 or less means the default font's size. */
    float size = 0;
    /** Style bits (kBold, ...). */
    std::int32_t style = 0;
    /** Second name (UTF-8), kept and passed through; drawing does not read it. */
    std::string styleName;
    /** Two words the drawing does not read, passed through unchanged. */
    std::int32_t word1 = 0;
    std::int32_t word2 = 0;
    /** Line spacing factor of multi-line text. */
    float lineSpacing = 1.0f;

    Font() = default;
    Font(std::string face_, float size_, std::int32_t style_ = 0)
        : face(std::move(face_)), size(size_), style(style_) {}

    bool isBold() const { return (style & kBold) != 0; }
    bool operator==(const Font&) const = default;
};

/** The default face, the only one the tests rely on. */
inline constexpr const char* kDefaultFontFace = "DejaVu Sans";
inline constexpr float kDefaultFontSize = 10.0f;

} // namespace tz

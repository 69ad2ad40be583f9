// The value types of drawing: points, rectangles, colours, the 2x3 transform, pens and brushes.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/uibase/ColorText.h"

#include <algorithm>
#include <cstdint>

namespace tz {

/** An integer point (pixels at scale 1, or points of a scaled surface). */
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    constexpr Point() = default;
    constexpr Point(std::int32_t x_, std::int32_t y_) : x(x_), y(y_) {}

    constexpr Point& offset(std::int32_t dx, std::int32_t dy) {
        x += dx;
        y += dy;
        return *this;
    }
    constexpr Point& offset(const Point& by) { return offset(by.x, by.y); }
    constexpr bool operator==(const Point&) const = default;
};

/** A point of fractional coordinates; integer points convert to it. */
struct PointF {
    float x = 0;
    float y = 0;

    constexpr PointF() = default;
    constexpr PointF(float x_, float y_) : x(x_), y(y_) {}
    constexpr PointF(const Point& p) : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)) {}
    constexpr bool operator==(const PointF&) const = default;
};

/** An integer rectangle: left and top inside, right and bottom just outside (width = right - left). */
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
        : left(l), top(t), right(r), bottom(b) {}
    static constexpr Rect fromSize(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        return Rect(x, y, x + width, y + height);
    }

    constexpr std::int32_t width() const { return right - left; }
    constexpr std::int32_t height() const { return bottom - top; }
    /** No pixel inside (also when right < left or bottom < top). */
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    constexpr Point topLeft() const { return Point(left, top); }

    constexpr Rect& offset(std::int32_t dx, std::int32_t dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    constexpr Rect& offset(const Point& by) { return offset(by.x, by.y); }
    constexpr Rect offsetBy(std::int32_t dx, std::int32_t dy) const { return Rect(*this).offset(dx, dy); }

    /** Becomes the common part with other; answers whether it holds a pixel. With no common pixel the
        rectangle becomes empty (all zero). */
    constexpr bool intersect(const Rect& other) {
        left = std::max(left, other.left);
        top = std::max(top, other.top);
        right = std::min(right, other.right);
        bottom = std::min(bottom, other.bottom);
        if (isEmpty()) {
            *this = Rect();
            return false;
        }
        return true;
    }
    /** Becomes the smallest rectangle holding both; an empty side takes the other as it is. */
    constexpr Rect& join(const Rect& other) {
        if (other.isEmpty()) return *this;
        if (isEmpty()) return *this = other;
        left = std::min(left, other.left);
        top = std::min(top, other.top);
        right = std::max(right, other.right);
        bottom = std::max(bottom, other.bottom);
        return *this;
    }
    constexpr bool intersects(const Rect& other) const { return Rect(*this).intersect(other); }
    constexpr bool contains(const Point& p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    /** Whether every pixel of other lies inside; an empty other is contained by everything. */
    constexpr bool contains(const Rect& other) const {
        return other.isEmpty() ||
               (other.left >= left && other.top >= top && other.right <= right && other.bottom <= bottom);
    }
    constexpr bool operator==(const Rect&) const = default;
};

/** A rectangle of fractional coordinates; integer rectangles convert to it. */
struct RectF {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;

    constexpr RectF() = default;
    constexpr RectF(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
    constexpr RectF(const Rect& r)
        : left(static_cast<float>(r.left)), top(static_cast<float>(r.top)),
          right(static_cast<float>(r.right)), bottom(static_cast<float>(r.bottom)) {}

    constexpr float width() const { return right - left; }
    constexpr float height() const { return bottom - top; }
    constexpr bool isEmpty() const { return !(right > left) || !(bottom > top); }
    constexpr bool operator==(const RectF&) const = default;
};

/** A colour: red, green, blue, alpha bytes in this order in memory; as a 32-bit word red is the lowest
    byte and alpha the highest ("#RRGGBB" is 0xFFBBGGRR). Alpha 255 is opaque; colours are not
    premultiplied. */
struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 0;

    constexpr Color() = default;
    constexpr Color(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
        : red(r), green(g), blue(b), alpha(a) {}

    static constexpr Color fromWord(std::uint32_t word) {
        return Color(static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                     static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24));
    }
    constexpr std::uint32_t toWord() const {
        return static_cast<std::uint32_t>(red) | (static_cast<std::uint32_t>(green) << 8) |
               (static_cast<std::uint32_t>(blue) << 16) | (static_cast<std::uint32_t>(alpha) << 24);
    }
    /** From a colour parameter's ARGB word (0xAARRGGBB, the host's layout), and back. */
    static constexpr Color fromArgb(std::uint32_t argb) { return fromWord(colorWordFromArgb(argb)); }
    constexpr std::uint32_t toArgb() const { return argbFromColorWord(toWord()); }
    constexpr Color withAlpha(std::uint8_t a) const { return Color(red, green, blue, a); }
    constexpr bool isOpaque() const { return alpha == 255; }
    constexpr bool operator==(const Color&) const = default;
};

static_assert(sizeof(Color) == 4);

inline constexpr Color kColorBlack{0, 0, 0, 255};
inline constexpr Color kColorWhite{255, 255, 255, 255};
inline constexpr Color kColorTransparent{0, 0, 0, 0};

/** The 2x3 affine transform: x' = a x + c y + tx, y' = b x + d y + ty (cairo's xx, yx, xy, yy, x0, y0).
    addTransform(1, 0, 0, 1, x, y) moves the origin to (x, y). */
struct Transform {
    float a = 1;
    float b = 0;
    float c = 0;
    float d = 1;
    float tx = 0;
    float ty = 0;

    constexpr Transform() = default;
    constexpr Transform(float a_, float b_, float c_, float d_, float tx_, float ty_)
        : a(a_), b(b_), c(c_), d(d_), tx(tx_), ty(ty_) {}
    static constexpr Transform translation(float x, float y) { return Transform(1, 0, 0, 1, x, y); }
    static constexpr Transform scaling(float sx, float sy) { return Transform(sx, 0, 0, sy, 0, 0); }

    constexpr PointF apply(const PointF& p) const {
        return PointF(a * p.x + c * p.y + tx, b * p.x + d * p.y + ty);
    }
    constexpr bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    constexpr bool operator==(const Transform&) const = default;
};

/** A pen: kind (0, the only kind: solid), colour and width in user units. */
struct Pen {
    std::int32_t kind = 0;
    Color color = kColorBlack;
    float width = 1.0f;

    constexpr Pen() = default;
    constexpr Pen(Color c, float w = 1.0f) : color(c), width(w) {}
    constexpr bool operator==(const Pen&) const = default;
};

/** A brush: kind 0 fills with the colour; kind 1 with its object, a gradient (IGradient or
    IRadialGradient) or an image (IImage, tiled from the origin). A kind-1 brush whose object is neither
    paints nothing. Copies share the object. */
struct Brush {
    enum Kind : std::int32_t { kSolid = 0, kObject = 1 };

    std::int32_t kind = kSolid;
    Color color = kColorBlack;
    ObjectRef<IUnknown> object;

    Brush() = default;
    Brush(Color c) : color(c) {}
    /** A kind-1 brush holding (and retaining) object. */
    static Brush withObject(IUnknown* o) {
        Brush brush;
        brush.kind = kObject;
        brush.object.assign(o);
        return brush;
    }
};

} // namespace tz

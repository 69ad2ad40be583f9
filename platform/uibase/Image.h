// The image face: what parameters and models hold of an image without the graphics library that makes and
// draws it.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

/** An image: a size in points, a scale (pixels per point) and one or more frames of that size. */
class IImage : public IUnknown {
public:
    static constexpr UID iid{0x184C6791, 0x8392, 0x4569, 0xA1, 0x5D, 0x88, 0x3E, 0xA9, 0x5A, 0x6D, 0xC5};

    /** The size of one frame in points. */
    virtual std::int32_t getWidth() const = 0;
    virtual std::int32_t getHeight() const = 0;
    /** Pixels per point (2 for a double-resolution image). */
    virtual float getScale() const = 0;
    virtual std::int32_t getFormat() const = 0;
    /** One for a plain image. */
    virtual std::int32_t getFrameCount() const = 0;
    /** The frame of that name, or -1. */
    virtual std::int32_t getFrameIndex(const char* name) const = 0;
    /** The name of a frame (empty for an unnamed one or an index outside). */
    virtual const char* getFrameName(std::int32_t index) const = 0;

protected:
    ~IImage() = default;
};

} // namespace tz

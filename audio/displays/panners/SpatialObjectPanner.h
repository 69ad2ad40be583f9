// ISpatialObjectPanner: what the spatial object pan displays read and drive of an object panner.
#pragma once

#include "platform/base/UID.h"
#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

/** A handle's point in the unit square (u rightwards, v downwards, both 0..1) and its halo radius as a
    share of the square's side (0: no halo). */
struct SpatialHandlePosition {
    float u = 0;
    float v = 0;
    float radius = 0;
};

class ISpatialObjectPanner : public IUnknown {
public:
    static constexpr UID iid{0x96D631B2, 0xB70E, 0x4642, 0x84, 0xDF, 0x36, 0x87, 0xC2, 0xFC, 0xB6, 0xAA};

    /** The handles: the object seen from above and from behind, the left and the right input channel. */
    enum Handle : std::int32_t {
        kObjectTop = 0,
        kObjectFront = 1,
        kLeftChannel = 2,
        kRightChannel = 3,
        kNoHandle = 4,
    };

    /** Input channels of the panned signal. */
    virtual std::int32_t countChannels() = 0;
    virtual bool getHandlePosition(SpatialHandlePosition& position, std::int32_t handle) = 0;
    virtual bool setHandlePosition(std::int32_t handle, float u, float v) = 0;
    /** Begins (true) or ends an edit gesture on the parameters the handle moves. */
    virtual bool setHandleEditing(std::int32_t handle, bool editing) = 0;
    /** Position, size and spread back to their defaults, in one edit gesture. */
    virtual bool resetToDefaults() = 0;
    /** The colour of the channel that owns the panner; color stays as given when there is none. */
    virtual bool getPannerColor(Color& color) = 0;

protected:
    ~ISpatialObjectPanner() = default;
};

} // namespace tz

// The two process-wide caches of rendered meter images (level meter displays: 128 looks; meter scales: 16),
// newest first, the oldest dropped, both emptied on "GraphicsEngineReset" of the "GUI" channel while the
// images that controls hold live on; and the scale's cache key.
#pragma once

#include "audio/displays/meters/MeterLayout.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <deque>
#include <string>

namespace tz {

class MeterDisplayModel;

/** What makes two meter displays look alike. */
struct MeterDisplayLook {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 0;
    float contentScale = 1;
    Color backColor;
    std::uint64_t style = 0; ///< the style's identity
    bool extendedScale = false;
    float minimum = 0;
    float maximum = 0;
    float warnLevel = 0;
    float clipLevel = 0;
    bool operator==(const MeterDisplayLook&) const = default;
};

struct MeterDisplayImages {
    MeterDisplayLook look;
    ObjectRef<IVisualStyle> style; ///< held so that its identity is not reused while the entry lives
    MeterLayout layout;
    ObjectRef<IImage> stripImage;
    ObjectRef<IImage> backgroundImage;
};

/** What makes two meter scales look alike. */
struct MeterScaleLook {
    std::int32_t width = 0;
    std::int32_t height = 0;
    float contentScale = 1;
    Color backColor;
    std::uint64_t style = 0;
    std::string cacheKey;
    float minimum = 0;
    float maximum = 0;
    bool operator==(const MeterScaleLook&) const = default;
};

struct MeterScaleImage {
    MeterScaleLook look;
    ObjectRef<IVisualStyle> style;
    ObjectRef<IImage> image;
};

/** A list of rendered looks, newest first, holding at most its capacity. Unlocked: the two shared lists
    below are the main thread's, and their accessors assert it. */
template <class Entry>
class MeterImageList {
public:
    explicit MeterImageList(std::size_t capacity) : capacity(capacity) {}

    /** The newest entry with that look, or null. */
    template <class Look>
    const Entry* find(const Look& look) const TZ_REQUIRES(theMainThread) {
        for (const Entry& entry : entries)
            if (entry.look == look) return &entry;
        return nullptr;
    }
    /** Puts the entry first, dropping the oldest one when the list is full. */
    void add(Entry entry) TZ_REQUIRES(theMainThread) {
        entries.push_front(std::move(entry));
        while (entries.size() > capacity)
            entries.pop_back();
    }
    void clear() TZ_REQUIRES(theMainThread) { entries.clear(); }
    std::size_t size() const TZ_REQUIRES(theMainThread) { return entries.size(); }
    std::size_t getCapacity() const { return capacity; }

private:
    std::size_t capacity;
    std::deque<Entry> entries TZ_GUARDED_BY(theMainThread);
};

inline constexpr std::size_t kMeterDisplayCacheSize = 128;
inline constexpr std::size_t kMeterScaleCacheSize = 16;

/** The displays' cache, made on first use; it listens to the "GUI" channel from then on. Main thread
    only. */
MeterImageList<MeterDisplayImages>& meterDisplayCache();
/** The scales' cache, made on first use; it listens to the "GUI" channel from then on. Main thread
    only. */
MeterImageList<MeterScaleImage>& meterScaleCache();

/** The scale's cache key "%x_%d_%f_%f_%d_%d": the curve's interpolator number (0 without one), the
    extendedScale flag, minimum and maximum with six decimals, the number of custom ticks and a hash of
    the first 16 of them (h = h * 65599 + the value's bits, unsigned 32-bit). */
std::string meterScaleCacheKey(const MeterDisplayModel& model);

} // namespace tz

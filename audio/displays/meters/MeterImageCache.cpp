// The meter image caches and the listener that empties them when the graphics engine is reset.
#include "audio/displays/meters/MeterImageCache.h"

#include "audio/displays/formats/FormatText.h"
#include "audio/displays/meters/MeterCurve.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "platform/base/Subject.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <bit>
#include <charconv>

namespace tz {
namespace {

/** Empties both caches on "GraphicsEngineReset" of the "GUI" channel. It lives as long as the process. */
class GraphicsResetListener : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        TZ_ASSERT_MAIN_THREAD();
        if (message.getID() != "GraphicsEngineReset") return;
        meterDisplayCache().clear();
        meterScaleCache().clear();
    }
};

void listenForResets() {
    static const bool listening = [] {
        // Kept for the process, as the caches are: the channel must never call a listener that went.
        static GraphicsResetListener& listener = *makeRef<GraphicsResetListener>().detach();
        addNamedObserver("GUI", &listener);
        return true;
    }();
    (void)listening;
}

} // namespace

MeterImageList<MeterDisplayImages>& meterDisplayCache() {
    TZ_ASSERT_MAIN_THREAD();
    static MeterImageList<MeterDisplayImages> cache(kMeterDisplayCacheSize);
    listenForResets();
    return cache;
}

MeterImageList<MeterScaleImage>& meterScaleCache() {
    TZ_ASSERT_MAIN_THREAD();
    static MeterImageList<MeterScaleImage> cache(kMeterScaleCacheSize);
    listenForResets();
    return cache;
}

std::string meterScaleCacheKey(const MeterDisplayModel& model) {
    const MeterCurve& curve = model.getCurve();
    const std::vector<float>& custom = curve.getCustomTicks();
    std::uint32_t hash = 0;
    const std::size_t hashed = std::min<std::size_t>(custom.size(), 16);
    for (std::size_t i = 0; i < hashed; ++i)
        hash = hash * 65599u + std::bit_cast<std::uint32_t>(custom[i]);

    std::string key;
    char digits[16];
    const auto hex = std::to_chars(digits, digits + sizeof digits, curve.getInterpolatorIdentity(), 16);
    key.append(digits, hex.ptr);
    key += '_';
    key += model.hasFlag(MeterDisplayModel::kExtendedScale) ? '1' : '0';
    key += '_';
    formattext::appendFixed(key, model.getMinimum(), 6);
    key += '_';
    formattext::appendFixed(key, model.getMaximum(), 6);
    key += '_';
    formattext::appendInt(key, static_cast<std::int64_t>(custom.size()));
    key += '_';
    formattext::appendInt(key, static_cast<std::int32_t>(hash)); // "%d" of the word
    return key;
}

} // namespace tz

// The meter image caches: newest first, the oldest dropped at capacity, emptied by "GraphicsEngineReset"
// while held images live on; and the scale's cache key.
#include "audio/displays/meters/MeterImageCache.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "audio/displays/meters/MeterCurve.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "platform/gui/graphics/Bitmap.h"

#include <gtest/gtest.h>

#include <memory>

namespace tz {
namespace {

ObjectRef<IImage> smallImage() { return adoptRef<IImage>(ZorvCreateBitmap(2, 2, kBitmapARGB32, 1.0f)); }

// The caches are shared by the tests in this process, so each cache test resets before it counts
// and again when it is done.
void resetGraphics() {
    Message reset(MutableCString("GraphicsEngineReset"));
    NamedSubject("GUI").signal(reset);
}

TEST(MeterImageCaches, DisplaysKeepTheNewest128) {
    auto& cache = meterDisplayCache();
    resetGraphics();
    EXPECT_EQ(cache.size(), 0u);
    // Widths 10 to 138 give 129 different looks, one more than fits. Width 10 is dropped and width
    // 11 is the oldest one left.
    for (std::int32_t i = 0; i < 129; ++i) {
        MeterDisplayImages entry;
        entry.look.width = 10 + i;
        entry.stripImage = smallImage();
        cache.add(entry);
    }
    EXPECT_EQ(cache.size(), 128u);
    MeterDisplayLook first;
    first.width = 10;
    EXPECT_EQ(cache.find(first), nullptr) << "the oldest went";
    MeterDisplayLook second;
    second.width = 11;
    EXPECT_NE(cache.find(second), nullptr);

    // Two entries of one look: the newer is found.
    MeterDisplayImages again;
    again.look = second;
    // The strip size serves as a mark: the loop left it at its default, so 99 identifies the entry
    // added last.
    again.layout.stripSize = 99;
    cache.add(again);
    ASSERT_NE(cache.find(second), nullptr);
    EXPECT_EQ(cache.find(second)->layout.stripSize, 99);
    resetGraphics();
}

TEST(MeterImageCaches, ScalesKeepSixteenAndResetLeavesHeldImages) {
    auto& cache = meterScaleCache();
    resetGraphics();
    ObjectRef<IImage> held;
    // The key is the same throughout, so the height alone tells the 17 looks apart; the first,
    // 100, is the one pushed out.
    for (std::int32_t i = 0; i < 17; ++i) {
        MeterScaleImage entry;
        entry.look.height = 100 + i;
        entry.look.cacheKey = "0_1_-144.000000_10.000000_0_0";
        entry.image = smallImage();
        // The last entry is still cached when the reset comes, so its image loses the cache's
        // reference and lives on through this one.
        if (i == 16) held = entry.image;
        cache.add(entry);
    }
    EXPECT_EQ(cache.size(), 16u);
    MeterScaleLook oldest;
    oldest.height = 100;
    oldest.cacheKey = "0_1_-144.000000_10.000000_0_0";
    EXPECT_EQ(cache.find(oldest), nullptr);
    resetGraphics();
    EXPECT_EQ(cache.size(), 0u);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->getWidth(), 2) << "a control's own reference outlives the cache";
    Message other(MutableCString("SomethingElse"));
    MeterScaleImage entry;
    // One entry has to be present, or a cache wrongly emptied by the other message would look the
    // same.
    cache.add(entry);
    NamedSubject("GUI").signal(other);
    EXPECT_EQ(cache.size(), 1u);
    resetGraphics();
}

TEST(MeterScaleKey, NamesCurveRangeAndCustomTicks) {
    MeterDisplayModel model;
    model.setFlags(MeterDisplayModel::kExtendedScale);
    model.setRange(-144, 10);
    // The fields are the curve, the extended flag, minimum and maximum with six decimals, the
    // number of custom ticks and their hash.
    EXPECT_EQ(meterScaleCacheKey(model), "0_1_-144.000000_10.000000_0_0");

    MeterDisplayModel other;
    EXPECT_EQ(meterScaleCacheKey(other), "0_0_-60.000000_6.000000_0_0");
    other.getCurve().setCustomTicks({-20.0f, 0.0f});
    // -20.0f is 0xC1A00000, 0.0f is 0: h = 0xC1A00000 * 65599 (mod 2^32), read as a signed word.
    const std::uint32_t hash = 0xC1A00000u * 65599u;
    EXPECT_EQ(meterScaleCacheKey(other),
              "0_0_-60.000000_6.000000_2_" + std::to_string(static_cast<std::int32_t>(hash)));

    // Both Flat objects map values identically, yet their keys must differ: the key goes by the
    // interpolator set, not by how it behaves.
    struct Flat : ValueInterpolator {
        float denormalize(float n) const override { return n; }
        float normalize(float v) const override { return v; }
        std::unique_ptr<ValueInterpolator> copy() const override { return std::make_unique<Flat>(*this); }
    };
    other.getCurve().setCustomTicks({});
    other.getCurve().setInterpolator(std::make_unique<Flat>());
    const std::string first = meterScaleCacheKey(other);
    other.getCurve().setInterpolator(std::make_unique<Flat>());
    EXPECT_NE(meterScaleCacheKey(other), first) << "another interpolator, another key";
    EXPECT_NE(first.substr(0, 2), "0_");
}

TEST(MeterScaleKey, SixteenCustomValuesAtMostAreHashed) {
    MeterDisplayModel a, b;
    std::vector<float> values(16, 3.0f);
    a.getCurve().setCustomTicks(values);
    values.push_back(5.0f);
    b.getCurve().setCustomTicks(values);
    // The text from the last underscore on is the hash. The 17th value, 5, does not enter it, so
    // only the counts 16 and 17 separate the keys.
    const std::string ka = meterScaleCacheKey(a), kb = meterScaleCacheKey(b);
    EXPECT_EQ(ka.substr(ka.rfind('_')), kb.substr(kb.rfind('_')));
    EXPECT_NE(ka, kb) << "the count still differs";
}

} // namespace
} // namespace tz

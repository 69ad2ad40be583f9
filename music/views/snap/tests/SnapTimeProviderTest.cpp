/*
 * Checks what snap providers share apart from the snapping itself: the saved on/off state, the
 * ordering by priority and the class record. Two factory functions build a grid and a relative
 * provider with differing priorities and defaults, and the tests load, save and compare them. No
 * snapper takes part.
 */
#include "music/views/snap/SnapTimeProvider.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

class NoSnapProvider : public SnapTimeProvider {
public:
    using SnapTimeProvider::SnapTimeProvider;
    bool getSnapTime(MediaTime&, const MediaTime&, SnapFilter*) override { return false; }
};

ObjectRef<NoSnapProvider> gridProvider() {
    auto provider = makeRef<NoSnapProvider>(SnapProviderName::kGrid, String("Snap To Grid"), "Snap To Grid");
    // -90 sorts ahead of the relative provider's -100, because a higher priority comes first.
    provider->priority = -90;
    provider->enabledByDefault = true;
    return provider;
}

ObjectRef<NoSnapProvider> relativeProvider() {
    auto provider =
        makeRef<NoSnapProvider>(SnapProviderName::kRelative, String("Relative Grid"), "Snap Relative Grid");
    provider->priority = -100;
    // Names the provider this one depends on. enabledByDefault stays untouched, and the first test
    // expects off as the default.
    provider->requiredName.assign(SnapProviderName::kGrid);
    return provider;
}

TEST(SnapTimeProvider, SettingsWithoutKeysGiveTheDefaultsWhateverWasBefore) {
    auto grid = gridProvider();
    auto relative = relativeProvider();
    // Both states start opposite to their defaults, so a load that did nothing would fail here.
    grid->enabled = false;
    relative->enabled = true;
    Attributes empty;
    EXPECT_TRUE(grid->load(Storage(empty)));
    EXPECT_TRUE(relative->load(Storage(empty)));
    EXPECT_TRUE(grid->enabled);
    EXPECT_FALSE(relative->enabled);
}

TEST(SnapTimeProvider, TheStateRoundTripsUnderNameDotEnabled) {
    auto relative = relativeProvider();
    relative->enabled = true;
    Attributes saved;
    relative->save(Storage(saved));
    Variant value;
    ASSERT_TRUE(saved.getAttribute(value, "relativeSnapper.enabled"));
    EXPECT_TRUE(value.asBool());
    auto other = relativeProvider();
    other->load(Storage(saved));
    EXPECT_TRUE(other->enabled);

    Attributes off;
    // The grid is on by default, so reading off here can only come from the stored 0, an integer
    // read as a flag.
    off.setAttribute("gridSnapper.enabled", Variant(0));
    auto grid = gridProvider();
    grid->load(Storage(off));
    EXPECT_FALSE(grid->enabled) << "the stored value wins over the default";
}

TEST(SnapTimeProvider, CompareOrdersHigherPrioritiesFirst) {
    auto grid = gridProvider();
    auto relative = relativeProvider();
    EXPECT_LT(grid->compare(*relative), 0);
    EXPECT_GT(relative->compare(*grid), 0);
    auto twin = gridProvider();
    EXPECT_EQ(grid->compare(*twin), 0) << "equal priorities keep the order of insertion";
}

TEST(SnapTimeProvider, TheRecordIsNeitherCreatableNorListed) {
    EXPECT_EQ(SnapTimeProvider::typeInfo.getFactory(), nullptr);
    EXPECT_EQ(ClassList::instance().findByName("SnapTimeProvider"), nullptr);
    EXPECT_STREQ(SnapTimeProvider::typeInfo.getName(), "SnapTimeProvider");
}

} // namespace
} // namespace tz

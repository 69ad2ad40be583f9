/*
 * Checks a table that maps names to reference-counted objects, mostly by watching the counts rise
 * and fall. The tests all use the table that ZorvGetAtomTable returns, so the fixture empties it
 * around each one and then expects no test object to be alive. A reference left behind therefore
 * fails in the teardown.
 */
#include "platform/system/core/AtomTable.h"
#include "platform/system/threads/tests/TestObjects.h"

#include <gtest/gtest.h>

namespace tz::test {
namespace {

class AtomTableTest : public ::testing::Test {
protected:
    void SetUp() override { atoms.removeAll(); }
    void TearDown() override {
        atoms.removeAll();
        EXPECT_EQ(Thing::live, 0);
    }
    IAtomTable& atoms = ZorvGetAtomTable();
};

TEST_F(AtomTableTest, RegisteredObjectIsHeldAndLookedUpRetained) {
    auto settings = makeRef<Thing>();
    atoms.registerAtom("Zorv.Settings", settings);
    // One reference is the test's own and one the table's; the lookup below adds a third, which
    // the caller has to release.
    EXPECT_EQ(settings->count(), 2);

    IUnknown* found = atoms.lookupAtom("Zorv.Settings");
    EXPECT_EQ(found, settings.get());
    EXPECT_EQ(settings->count(), 3);
    found->release();

    EXPECT_EQ(atoms.lookupAtom("Zorv.settings"), nullptr) << "names are case-sensitive";
    EXPECT_EQ(atoms.lookupAtom(""), nullptr);
    EXPECT_EQ(atoms.lookupAtom(nullptr), nullptr);
}

TEST_F(AtomTableTest, ReplacingRemovingAndClearingReleaseTheOldObjects) {
    auto first = makeRef<Thing>();
    auto second = makeRef<Thing>();
    auto other = makeRef<Thing>();
    atoms.registerAtom("x", first);
    atoms.registerAtom("y", other);

    atoms.registerAtom("x", second);
    EXPECT_EQ(first->count(), 1);
    EXPECT_EQ(second->count(), 2);

    atoms.registerAtom("x", second); // the same object again keeps one reference
    EXPECT_EQ(second->count(), 2);

    atoms.registerAtom("x", nullptr);
    EXPECT_EQ(second->count(), 1);
    EXPECT_EQ(atoms.lookupAtom("x"), nullptr);
    atoms.registerAtom("never there", nullptr);

    atoms.removeAll();
    EXPECT_EQ(other->count(), 1);
    EXPECT_EQ(atoms.lookupAtom("y"), nullptr);
}

// The destructor calls registerAtom while the outer registerAtom is still running: a table that
// released the old object under a non-recursive lock would hang here.
TEST_F(AtomTableTest, ReleasedObjectMayUseTheTableFromItsDestructor) {
    auto replacement = makeRef<Thing>();
    auto* old = new Thing([&] { atoms.registerAtom("successor", replacement); });
    atoms.registerAtom("x", old);
    // Leaves the table holding the last reference, so that unregistering the name destroys the
    // object.
    old->release();

    atoms.registerAtom("x", nullptr); // destroys old, which registers its successor
    IUnknown* found = atoms.lookupAtom("successor");
    EXPECT_EQ(found, replacement.get());
    if (found) found->release();
}

} // namespace
} // namespace tz::test

/*
 * Tests the process-wide object table by registering counted test objects and checking lookups,
 * names and reference counts. The table outlives each test, so the fixture empties it afterwards
 * and expects no test object to be left alive. A separate test compares the two module references.
 */
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/threads/tests/TestObjects.h"

#include <gtest/gtest.h>

namespace tz::test {
namespace {

constexpr UID kManagerClass{0x861A7175, 0xAC7B, 0x457C, 0x8B, 0x35, 0x8D, 0x29, 0x86, 0x6E, 0x9C, 0x5A};
constexpr UID kRegistryClass{0x6C19F466, 0xC0C3, 0x4C91, 0x8B, 0x1E, 0x5E, 0x00, 0x29, 0xC6, 0x74, 0xA8};
constexpr UID kCategoryMapClass{0x5C75B5D8, 0xD2CD, 0x4F40, 0xB1, 0x3D, 0x38, 0x9E, 0x7B, 0x10, 0xCF, 0xB4};

class ClassObjectTableTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are gone, so what the table still holds are the last
    // references, and removeAll has to bring the live count to zero.
    void TearDown() override {
        table.removeAll();
        EXPECT_EQ(Thing::live, 0) << "the table let go of its objects";
    }
    IClassObjectTable& table = ZorvGetObjectTable();
};

TEST_F(ClassObjectTableTest, ObjectsAreFoundByTheirClass) {
    auto manager = makeRef<Thing>();
    auto registry = makeRef<Thing>();
    ASSERT_TRUE(table.registerObject(manager.get(), kManagerClass, "PresetManager"));
    ASSERT_TRUE(table.registerObject(registry.get(), kRegistryClass, "PresetFileRegistry"));

    struct Case {
        const char* name;
        UID classID;
        IUnknown* object;
        const char* objectName;
    };
    // The last two rows have no entry in the table, so the lookup gives a null reference and an
    // empty name.
    const Case cases[] = {
        {"the manager", kManagerClass, manager.get(), "PresetManager"},
        {"the registry", kRegistryClass, registry.get(), "PresetFileRegistry"},
        {"the category map nobody registers", kCategoryMapClass, nullptr, ""},
        {"the null class", kNullUID, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(table.getObjectByClass(c.classID).get(), c.object);
        EXPECT_EQ(table.getObjectName(c.classID), c.objectName);
    }
    // One reference is manager's own and one the table's. Those answered by getObjectByClass in
    // the loop were temporaries and are gone by now.
    EXPECT_EQ(manager->count(), 2) << "the table holds one reference";
}

TEST_F(ClassObjectTableTest, TheFirstObjectOfAClassStaysUntilUnregistered) {
    auto first = makeRef<Thing>();
    auto second = makeRef<Thing>();
    ASSERT_TRUE(table.registerObject(first.get(), kManagerClass, "PresetManager"));
    EXPECT_FALSE(table.registerObject(second.get(), kManagerClass, "Other"));
    EXPECT_FALSE(table.registerObject(nullptr, kRegistryClass, "Nothing"));
    EXPECT_FALSE(table.registerObject(second.get(), kNullUID, "No class"));
    EXPECT_EQ(second->count(), 1) << "nothing kept of the refused ones";
    EXPECT_EQ(table.getObjectByClass(kManagerClass).get(), first.get());
    EXPECT_EQ(table.getObjectName(kManagerClass), "PresetManager");

    EXPECT_TRUE(table.unregisterObject(kManagerClass));
    // Back from 2 to 1, as unregisterObject has released the table's reference by the time it
    // returns.
    EXPECT_EQ(first->count(), 1);
    EXPECT_FALSE(table.unregisterObject(kManagerClass));
    EXPECT_FALSE(table.getObjectByClass(kManagerClass));
    // The identifier is free again, so second is accepted this time; its null name is stored as
    // empty text.
    EXPECT_TRUE(table.registerObject(second.get(), kManagerClass, nullptr));
    EXPECT_EQ(table.getObjectName(kManagerClass), "");
}

TEST(ModuleTest, EveryCallerIsTheMainModule) {
    EXPECT_NE(ZorvGetMainModuleRef(), nullptr);
    EXPECT_EQ(ZorvGetCurrentModuleRef(), ZorvGetMainModuleRef());
}

} // namespace
} // namespace tz::test

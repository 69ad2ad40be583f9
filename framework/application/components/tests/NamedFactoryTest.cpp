/*
 * Checks how a registry maps names to creation functions and what it falls back on when a name is
 * unknown. The creation functions write their arguments to the shared list calls, so a test can
 * tell which ones ran, in which order, and not just whether an object came out. That list outlives
 * a single test, so the fixture clears it before registering its entries and fallbacks. The other
 * tests use registries of their own to check lookup, entry order and the current registry.
 */
#include "framework/application/components/NamedFactory.h"

#include "foundation/objects/attributes/Attributes.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** What the creation functions were called with, in order. */
std::vector<std::string> calls;

ObjectRef<Object> makeAttributes(const char* name, IUnknown*, std::int32_t flags) {
    calls.push_back(std::string("attributes:") + name + ":" + std::to_string(flags));
    return makeRef<Attributes>();
}
ObjectRef<Object> makeNothing(const char* name, IUnknown*, std::int32_t) {
    calls.push_back(std::string("nothing:") + name);
    return nullptr;
}
ObjectRef<Object> makeSecond(const char* name, IUnknown*, std::int32_t) {
    calls.push_back(std::string("second:") + name);
    return makeRef<Attributes>();
}

struct CreateCase {
    const char* what;
    const char* name;
    bool made;
    std::vector<std::string> calls;
};

// Two names are registered, one of which makes nothing, followed by three fallbacks. The first
// fallback makes nothing and the second succeeds, so a log entry from the third would mean that
// the search went on after a success.
class CreateByNameTest : public ::testing::TestWithParam<CreateCase> {
protected:
    void SetUp() override {
        calls.clear();
        NamedFactory::registerWith(registry, "Mixer", &makeAttributes);
        NamedFactory::registerWith(registry, "Empty", &makeNothing);
        registry.addFallback("first", &makeNothing);
        registry.addFallback("second", &makeSecond);
        registry.addFallback("third", &makeAttributes);
    }

    FactoryRegistry registry;
};

TEST_P(CreateByNameTest, ExactEntryDecidesElseFallbacksInOrder) {
    const CreateCase& c = GetParam();
    ObjectRef<Object> made = createByName(registry, c.name, nullptr);
    EXPECT_EQ(static_cast<bool>(made), c.made);
    // The left side is the shared log, the right side the row's expectation. "Empty" has to log a
    // single call: its entry matches, so making nothing is the final answer and no fallback is
    // asked. "Mix" matches no entry and logs "nothing:Mix", then "second:Mix", where the search
    // ends.
    EXPECT_EQ(calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, CreateByNameTest,
    ::testing::Values(CreateCase{"registered name", "Mixer", true, {"attributes:Mixer:0"}},
                      CreateCase{"registered name making nothing", "Empty", false, {"nothing:Empty"}},
                      CreateCase{"empty name skips the table", "", true, {"nothing:", "second:"}},
                      CreateCase{"unknown name", "Mix", true, {"nothing:Mix", "second:Mix"}},
                      CreateCase{"names compare exactly", "mixer", true, {"nothing:mixer", "second:mixer"}}),
    test::CaseName());

TEST(NamedFactory, FindsTheFirstEntryOfTheExactName) {
    FactoryRegistry registry;
    EXPECT_FALSE(NamedFactory::registerWith(registry, "Null", nullptr));
    EXPECT_TRUE(NamedFactory::registerWith(registry, "Strip", &makeAttributes));
    // A second entry of the same name is accepted and counted, but lookup keeps finding the first.
    // The refused null function adds no entry, which leaves a count of 2.
    EXPECT_TRUE(NamedFactory::registerWith(registry, "Strip", &makeNothing));
    const NamedFactory* found = findFactory(registry, "Strip", nullptr);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "Strip");
    EXPECT_EQ(found->create, &makeAttributes);
    EXPECT_EQ(findFactory(registry, "Strip ", nullptr), nullptr);
    EXPECT_EQ(findFactory(registry, nullptr, nullptr), nullptr);
    EXPECT_EQ(registry.countEntries(), 2);

    FactoryRegistry empty;
    EXPECT_FALSE(createByName(empty, nullptr, nullptr));
}

TEST(NamedFactory, EntriesKeepTheOrderOfRegistration) {
    FactoryRegistry registry;
    const char* names[] = {"Zeta", "Alpha", "Mixer", "Alpha", "Beta"};
    for (const char* name : names)
        ASSERT_TRUE(registry.add(name, &makeAttributes));
    // The pointer is taken before 200 more entries are added. Callers may hold on to a found
    // entry, so growing the table must not move it.
    const NamedFactory* firstAlpha = registry.findFactory("Alpha", nullptr);
    for (std::int32_t i = 0; i < 200; ++i) // found entries stay put as the table grows
        registry.add(("Extra" + std::to_string(i)).c_str(), &makeNothing);
    EXPECT_EQ(registry.findFactory("Alpha", nullptr), firstAlpha);
    for (std::int32_t i = 0; i < 5; ++i) {
        ASSERT_NE(registry.getEntry(i), nullptr);
        EXPECT_EQ(registry.getEntry(i)->name, names[i]);
    }
    EXPECT_EQ(registry.getEntry(1), firstAlpha);
    // Indexes outside 0 to countEntries() - 1 give null, on both sides of the range.
    EXPECT_EQ(registry.getEntry(-1), nullptr);
    EXPECT_EQ(registry.getEntry(registry.countEntries()), nullptr);
}

TEST(NamedFactory, CurrentRegistryIsClearedWhenItGoes) {
    // The current registry is shared beyond this test, so the earlier one is remembered here and
    // put back at the end.
    auto* before = FactoryRegistry::getCurrent();
    {
        FactoryRegistry registry;
        FactoryRegistry::setCurrent(&registry);
        EXPECT_EQ(FactoryRegistry::getCurrent(), &registry);
        // Locals are destroyed in reverse order, so this reference goes before the registry that
        // was given the same object.
        ObjectRef<Attributes> kept = makeRef<Attributes>();
        registry.keep(static_cast<IAttributes*>(kept.get()));
    }
    EXPECT_EQ(FactoryRegistry::getCurrent(), nullptr);
    FactoryRegistry::setCurrent(before);
}

} // namespace
} // namespace tz

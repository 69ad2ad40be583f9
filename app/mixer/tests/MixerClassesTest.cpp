// The mixer classes made by name through the remote class registry, as the host connection makes them.
#include "app/mixer/MixerClasses.h"

#include "foundation/objects/core/ClassDescription.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/builder/ZadavuClassRegistry.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/views/ChannelComponent.h"
#include "zadavu/views/ChannelGroupComponent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

namespace tz {
namespace {

// Makes objects from class name strings and checks that each reports that same name, casts to the
// expected base and, where the row gives one, lists the expected script method. The table feeds
// one parameterised test. Two further tests register a second time to compare class counts, and
// make one class through ClassList instead of ZadavuClassRegistry. Each test calls
// registerMixerClasses() first, so none relies on another having run.
struct ClassCase {
    const char* what; // the class name the model uses
    const ClassDescription* base;
    const char* method; // one script method of its record, or null
};

// GoogleTest finds this by argument-dependent lookup and prints the class name in failure messages
// in place of the struct's bytes.
void PrintTo(const ClassCase& entry, std::ostream* out) { *out << entry.what; }

const ClassCase kClassCases[] = {
    {"DAWMixer", &ZadavuComponent::typeInfo, "deselectSlot"},
    {"DAWChannelGroup", &ChannelGroupComponent::typeInfo, nullptr},
    {"DAWChannel", &ChannelComponent::typeInfo, "openMacroControls"},
    {"DAWFocusChannel", &ZadavuComponent::typeInfo, nullptr},
    {"DAWSurfaceFocusComponent", &ZadavuComponent::typeInfo, nullptr},
    {"DAWDeviceFolder", &ZadavuComponent::typeInfo, nullptr},
    {"DAWDeviceSlot", &ZadavuComponent::typeInfo, "focus"},
    {"DAWHardwareChannel", &ZadavuComponent::typeInfo, "defocusSlot"},
    {"DAWChannelClick", &ZadavuComponent::typeInfo, nullptr},
    {"DAWAudioPanner", &ZadavuComponent::typeInfo, nullptr},
    {"DAWSurroundPanner", &ZadavuComponent::typeInfo, nullptr},
    {"DAWSurroundPannerChannel", &ZadavuComponent::typeInfo, nullptr},
    {"DAWObjectPanner", &ZadavuComponent::typeInfo, nullptr},
};

class MixerClassByName : public ::testing::TestWithParam<ClassCase> {};

TEST_P(MixerClassByName, MakesItsOwnClass) {
    registerMixerClasses();
    const ClassCase& entry = GetParam();
    ObjectRef<ZadavuComponent> made = ZadavuClassRegistry::createZadavuComponent(entry.what);
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->getTypeInfo().getName(), entry.what);
    EXPECT_TRUE(made->canCast(*entry.base));
    const MethodDefinition* methods = made->getTypeInfo().getMethods();
    bool found = false;
    // The table ends at an entry with a null name. A null table, or a row with no method, skips
    // the loop and leaves found false.
    for (const MethodDefinition* m = methods; entry.method && m && m->name; ++m)
        found = found || std::strcmp(m->name, entry.method) == 0;
    // For a row with a null method both sides are false, so it passes without saying whether the
    // class has methods.
    EXPECT_EQ(found, entry.method != nullptr);
}

INSTANTIATE_TEST_SUITE_P(Names, MixerClassByName, ::testing::ValuesIn(kClassCases), test::CaseName());

TEST(MixerClasses, ASecondCallAddsNothing) {
    registerMixerClasses();
    // Counted after the first call, so the comparison holds whether or not an earlier test in the
    // process had already registered the classes.
    const std::int32_t count = ZadavuClassRegistry::instance().countClasses();
    registerMixerClasses();
    EXPECT_EQ(ZadavuClassRegistry::instance().countClasses(), count);
}

TEST(MixerClasses, SlotInspectorIsMadeByClassName) {
    registerMixerClasses();
    const ClassDescription* record = ClassList::instance().findByName("DAWSlotInspector");
    ASSERT_NE(record, nullptr);
    ObjectRef<Object> made = adoptRef(record->newObject());
    EXPECT_TRUE(made);
}

} // namespace
} // namespace tz

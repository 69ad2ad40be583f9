// Class and category icons: the names they ask the themes for, and what a class without identifier or an
// empty category finds.
#include "framework/application/presentation/PlugInClass.h"

#include "foundation/objects/kernel/ClassRegistry.h"
#include "framework/application/presentation/tests/PresentationTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr const char* kClassText = "{7D3A0B51-2C44-4E8F-A1B2-0C9D8E7F6A01}";

UID classUid() {
    UID id;
    id.fromCString(kClassText);
    return id;
}

struct IconCase {
    const char* what;
    std::vector<std::string> images; // in the application's theme
    const char* category;
    const char* subCategory;
    const char* classIcon;    // found for the class, or null
    const char* categoryIcon; // found for the category, or null
};

std::ostream& operator<<(std::ostream& out, const IconCase& c) { return out << c.what; }

class PlugInRecords : public test::PresentationTest {};

class Icons : public test::PresentationTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(Icons, AreLookedUpByTheirNames) {
    const IconCase& c = GetParam();
    for (const std::string& name : c.images)
        theme->addImage(name);
    const auto expect = [this](const ObjectRef<IImage>& found, const char* name) {
        if (name)
            EXPECT_EQ(found.get(), theme->getImage(name)) << name;
        else
            EXPECT_FALSE(found);
    };
    const PlugInClass record(classUid(), String("Mixer"), String(c.category), String(c.subCategory));
    expect(record.findIcon(), c.classIcon);
    expect(PlugInCategory(String(c.category), String(c.subCategory)).findIcon(), c.categoryIcon);
}

const std::string kClassIcon = std::string("ClassIcon:") + kClassText;

INSTANTIATE_TEST_SUITE_P(
    PlugInClass, Icons,
    ::testing::Values(
        IconCase{"class and category",
                 {kClassIcon, "ClassIcon:ControlPanel"},
                 "ControlPanel",
                 "",
                 kClassIcon.c_str(),
                 "ClassIcon:ControlPanel"},
        IconCase{
            "category only", {"ClassIcon:MidiDevice"}, "MidiDevice", "", nullptr, "ClassIcon:MidiDevice"},
        IconCase{"first folder of the sub-category first",
                 {"ClassIcon:Instrument:Synth", "ClassIcon:Instrument"},
                 "Instrument",
                 "Synth/Analog",
                 nullptr,
                 "ClassIcon:Instrument:Synth"},
        IconCase{"then the category alone",
                 {"ClassIcon:Instrument"},
                 "Instrument",
                 "Synth/Analog",
                 nullptr,
                 "ClassIcon:Instrument"},
        IconCase{"a sub-category without folders",
                 {"ClassIcon:Effect:Delay"},
                 "Effect",
                 "Delay",
                 nullptr,
                 "ClassIcon:Effect:Delay"},
        IconCase{"an empty category finds nothing", {"ClassIcon:", "ClassIcon::"}, "", "", nullptr, nullptr},
        IconCase{"another category's icon is not taken",
                 {"ClassIcon:AudioDevice"},
                 "MidiDevice",
                 "",
                 nullptr,
                 nullptr}),
    test::CaseName());

TEST_F(PlugInRecords, AClassWithoutIdentifierHasNoIcon) {
    theme->addImage("ClassIcon:{00000000-0000-0000-0000-000000000000}");
    EXPECT_FALSE(PlugInClass(UID(), String("Mixer"), String("ControlPanel")).findIcon());
}

TEST_F(PlugInRecords, AClassRecordOfTheRegistryKeepsItsTexts) {
    ClassInfo info;
    info.classID = classUid();
    info.name = String("Mixer");
    info.category = String("ControlPanel");
    info.subCategory = String("Tools");
    PlugInClass record(info);
    EXPECT_EQ(record.getClassId(), classUid());
    EXPECT_EQ(record.getName().toUTF8(), "Mixer");
    EXPECT_EQ(record.getSubCategory().toUTF8(), "Tools");
    record.setCategory(String("AudioDevice"));
    EXPECT_EQ(record.getCategory().toUTF8(), "AudioDevice");
    theme->addImage(kClassIcon);
    EXPECT_TRUE(record.findIcon()) << "the class icon does not depend on the category";
}

} // namespace
} // namespace tz

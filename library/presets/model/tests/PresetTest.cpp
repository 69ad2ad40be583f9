/*
 * Exercises the preset model without touching the disk: presets themselves, the meta information
 * beside them, the handler base class and the registration of classes by name. A plain preset
 * holds a name, flags and an attachment but no meta information, so most questions to it are
 * answered with false or null. Names and titles are kept in two places, and the table-driven cases
 * fix which side wins when they differ. The handler tests show how a subclass that overrides a few
 * answers gets the remaining ones from the base class. Objects made by a clone, a factory or the
 * class list arrive with a reference the caller owns, which is why they are adopted.
 */
#include "library/presets/model/Preset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/model/MemoryPreset.h"
#include "library/presets/model/PresetCategory.h"
#include "library/presets/model/PresetFile.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Counts its own life, to see who holds it. */
class Attachment : public Object {
public:
    // Keeps a reference to the test's counter, so the counter must outlive every holder of the
    // attachment.
    explicit Attachment(int& alive) : alive(alive) { ++alive; }
    ~Attachment() override { --alive; }
    int& alive;
};

// Fixes the answers a subclass inherits if it overrides nothing.
TEST(PresetTest, DefaultPresetAnswersNothing) {
    auto preset = makeRef<Preset>();
    EXPECT_TRUE(preset->getPresetName().isEmpty());
    EXPECT_EQ(preset->getMetaInfo(), nullptr);
    // Starts with a recognisable value, so the check after the refused call shows that the output
    // was left alone and not cleared.
    Url location(String("file:///kept"));
    EXPECT_FALSE(preset->getUrl(location));
    EXPECT_TRUE(location.equals(Url(String("file:///kept"))));
    auto object = makeRef<Object>();
    EXPECT_FALSE(preset->store(object->asUnknown()));
    EXPECT_FALSE(preset->restore(object->asUnknown()));
    EXPECT_FALSE(preset->isReadOnly());
    EXPECT_FALSE(preset->isFlag1Set());
    EXPECT_EQ(preset->getAttachment(), nullptr);
}

// The flags are independent bits: setting the first flag does not make the preset read-only.
TEST(PresetTest, FlagsAnswerReadOnlyAndFlag1) {
    EXPECT_TRUE(makeRef<Preset>(Preset::kReadOnly)->isReadOnly());
    EXPECT_TRUE(makeRef<Preset>(Preset::kFlag1)->isFlag1Set());
    EXPECT_FALSE(makeRef<Preset>(Preset::kFlag1)->isReadOnly());
}

// The counter shows who still holds the attachment. It rises when the object is made and falls
// only when the last reference to it goes.
TEST(PresetTest, AttachmentIsHeldClearedAndKeptByACopy) {
    int alive = 0;
    auto preset = makeRef<Preset>(0u, String("One"));
    {
        // The inner block ends the test's own reference, so a count of 1 afterwards can only come
        // from the preset.
        auto attachment = makeRef<Attachment>(alive);
        EXPECT_TRUE(preset->setAttachment(attachment->asUnknown()));
    }
    EXPECT_EQ(alive, 1) << "the preset holds its attachment";
    // Null is a valid argument that clears the attachment. It is reported as success, not as a
    // refusal.
    EXPECT_TRUE(preset->setAttachment(nullptr));
    EXPECT_EQ(alive, 0) << "clearing releases it";
    EXPECT_EQ(preset->getAttachment(), nullptr);

    {
        auto attachment = makeRef<Attachment>(alive);
        EXPECT_TRUE(preset->setAttachment(attachment->asUnknown()));
    }
    ObjectRef<Object> copy = adoptRef(preset->clone());
    // Drops the original first. From here the copy is the only possible holder, so a copy that had
    // merely borrowed the pointer would leave the count at 0.
    preset = nullptr;
    auto* copied = static_cast<Preset*>(copy.get());
    EXPECT_EQ(alive, 1) << "the copy keeps the attachment after the original is gone";
    ASSERT_NE(copied->getAttachment(), nullptr);
    EXPECT_NE(Object::castFrom(copied->getAttachment()), nullptr);
    EXPECT_EQ(copied->getPresetName(), String("One"));
    copy = nullptr;
    // Releasing the copy brings the count back to 0, so cloning left no extra reference behind.
    EXPECT_EQ(alive, 0);
}

// The class is asserted before the casts below, which are unchecked and rely on the clone being a
// real preset.
TEST(PresetTest, CloneKeepsFlagsAndName) {
    auto preset = makeRef<Preset>(Preset::kReadOnly, String("Keep"));
    ObjectRef<Object> copy = adoptRef(preset->clone());
    ASSERT_TRUE(copy->isClass(Preset::typeInfo));
    EXPECT_TRUE(static_cast<Preset*>(copy.get())->isReadOnly());
    EXPECT_EQ(static_cast<Preset*>(copy.get())->getPresetName(), String("Keep"));
}

// A script reaches the name through one exact key. Reading it again after a rename gives the new
// name, so the value is looked up on each call.
TEST(PresetTest, ScriptPropertyPresetNameOnly) {
    auto preset = makeRef<Preset>(0u, String("Warm Pad"));
    Variant value;
    ASSERT_TRUE(preset->getProperty(value, "presetName"));
    EXPECT_EQ(value.asString(), String("Warm Pad"));
    preset->setPresetName(String("Cold Pad"));
    ASSERT_TRUE(preset->getProperty(value, "presetName"));
    EXPECT_EQ(value.asString(), String("Cold Pad"));
    Variant other;
    EXPECT_FALSE(preset->getProperty(other, "name"));
    // Differs from the real key only in the case of one letter, so the lookup must be
    // case-sensitive.
    EXPECT_FALSE(preset->getProperty(other, "presetname"));
}

/** The names a script is offered. */
class NameCollector final : public IPropertyCollector {
public:
    // Stores the name as a string of its own, so the list can be examined after the enumeration
    // has finished.
    void addProperty(const PropertyDefinition& property) override { names.emplace_back(property.name); }
    std::vector<std::string> names;
};

// One class of preset and how to make it. The function returns a fresh object whose first
// reference belongs to the caller.
struct KindCase {
    const char* what;
    Object* (*make)();
};

// The test framework finds this through the argument's type and prints the label in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const KindCase& entry, std::ostream* out) { *out << entry.what; }

const KindCase kKindCases[] = {
    {"Preset", []() -> Object* { return new Preset(0u, String("Warm Pad")); }},
    {"PresetFile", []() -> Object* { return new PresetFile; }},
    {"MemoryPreset", []() -> Object* { return new MemoryPreset; }},
};

class PresetPropertyNames : public ::testing::TestWithParam<KindCase> {};

// Runs for the base class and two other kinds of preset. A kind that added the name again on top
// of what it inherits would give a count of 2.
TEST_P(PresetPropertyNames, ScriptsAreOfferedPresetNameOnce) {
    // Adopts the new object without adding a reference, so it is destroyed when the test ends.
    ObjectRef<Object> preset = adoptRef(GetParam().make());
    NameCollector collector;
    EXPECT_TRUE(preset->getPropertyNames(collector));
    EXPECT_EQ(std::count(collector.names.begin(), collector.names.end(), "presetName"), 1);
    // Every offered name can be read.
    for (const std::string& name : collector.names) {
        Variant value;
        EXPECT_TRUE(preset->getProperty(value, name.c_str())) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PresetPropertyNames, ::testing::ValuesIn(kKindCases), test::CaseName());

// A preset name and a title before reconciling, and both after it. The two expected values are
// equal in each case, because the call ends with name and title in agreement.
struct NameCase {
    const char* what;
    const char* name;
    const char* title; // null: no title at all
    const char* expectedName;
    const char* expectedTitle;
};

class SyncNameTest : public ::testing::TestWithParam<NameCase> {};

// The list is passed in separately, so a plain preset without meta information of its own is
// enough. Either side may be the one that changes.
TEST_P(SyncNameTest, ReconcilesNameAndTitle) {
    const NameCase& c = GetParam();
    auto preset = makeRef<Preset>(0u, String::fromUTF8(c.name));
    auto metaInfo = makeRef<Attributes>();
    // Skipped for a null title, so that case works on a list without the key, while the empty
    // title case stores an empty string.
    if (c.title) MetaInfo::setTitle(*metaInfo, String::fromUTF8(c.title));
    preset->syncNameWithMetaInfo(*metaInfo);
    EXPECT_EQ(preset->getPresetName().toUTF8(), c.expectedName);
    EXPECT_EQ(MetaInfo::getTitle(*metaInfo).toUTF8(), c.expectedTitle);
}

// The title wins only when the name is exactly its legal file name form. "Pad: 1?2" becomes "Pad_
// 1_2" once the colon and the question mark are replaced, so that name gives way to the title.
// "A/B" becomes "A_B", which is not "A_C", so the name "A_C" is kept and written over the title.
// Otherwise the name is always the one kept, even when it is empty or differs only in letter case.
INSTANTIATE_TEST_SUITE_P(
    Presets, SyncNameTest,
    ::testing::Values(NameCase{"equal", "Bright Lead", "Bright Lead", "Bright Lead", "Bright Lead"},
                      NameCase{"legal form with underscore takes the title", "A_B", "A/B", "A/B", "A/B"},
                      NameCase{"legal form of several characters", "Pad_ 1_2", "Pad: 1?2", "Pad: 1?2",
                               "Pad: 1?2"},
                      NameCase{"underscore but not the legal form", "A_C", "A/B", "A_C", "A_C"},
                      NameCase{"renamed file wins", "Renamed", "Original", "Renamed", "Renamed"},
                      NameCase{"case differs", "bright", "Bright", "bright", "bright"},
                      NameCase{"empty title", "Name", "", "Name", "Name"},
                      NameCase{"missing title", "Name_", nullptr, "Name_", "Name_"},
                      NameCase{"empty name writes empty title", "", "Title", "", ""}),
    test::CaseName());

// The sources are tried in order: the title, then the class name. The first preset has both, so it
// shows the order; the second has only the class name and shows the fallback.
TEST(PresetTest, TakeNameFromMetaInfoUsesTitleThenClassName) {
    auto withTitle = makeRef<MemoryPreset>();
    MetaInfo::setTitle(*withTitle->getMetaInfo(), String("Title"));
    Attributes::setString(*withTitle->getMetaInfo(), MetaInfo::kClassName, String("Synth"));
    withTitle->takeNameFromMetaInfo();
    EXPECT_EQ(withTitle->getPresetName(), String("Title"));

    auto withClass = makeRef<MemoryPreset>();
    Attributes::setString(*withClass->getMetaInfo(), MetaInfo::kClassName, String("Synth"));
    withClass->takeNameFromMetaInfo();
    EXPECT_EQ(withClass->getPresetName(), String("Synth"));

    // A plain preset has no list to read from, so its name must survive the call unchanged.
    auto bare = makeRef<Preset>(0u, String("Kept"));
    bare->takeNameFromMetaInfo();
    EXPECT_EQ(bare->getPresetName(), String("Kept"));
}

// A missing key reads as an empty string in each getter, so callers need no separate check for it.
TEST(MetaInfoTest, KeysAndMissingValues) {
    auto list = makeRef<Attributes>();
    EXPECT_TRUE(MetaInfo::getTitle(*list).isEmpty());
    EXPECT_TRUE(MetaInfo::getCategory(*list).isEmpty());
    EXPECT_TRUE(MetaInfo::getClassName(*list).isEmpty());
    EXPECT_TRUE(MetaInfo::getVendor(*list).isEmpty());
    EXPECT_TRUE(MetaInfo::getDataFile(*list).isEmpty());

    MetaInfo::setTitle(*list, String("T"));
    // Writes with literal keys and reads through the getters, so a changed key constant fails
    // here. The title goes the other way round: it is written by its setter and its key is looked
    // up by text.
    Attributes::setString(*list, "Class:Category", String("C"));
    Attributes::setString(*list, "Class:Name", String("N"));
    Attributes::setString(*list, "Class:Vendor", String("V"));
    Attributes::setString(*list, "Preset:DataFile", String("data.xml"));
    EXPECT_EQ(MetaInfo::getTitle(*list), String("T"));
    EXPECT_TRUE(list->contains("Document:Title"));
    EXPECT_EQ(MetaInfo::getCategory(*list), String("C"));
    EXPECT_EQ(MetaInfo::getClassName(*list), String("N"));
    EXPECT_EQ(MetaInfo::getVendor(*list), String("V"));
    EXPECT_EQ(MetaInfo::getDataFile(*list), String("data.xml"));
}

// The vendor of a class is optional. The first copy has only the module's vendor to fall back on;
// the second runs after the class has been given one of its own.
TEST(MetaInfoTest, CopyClassInfoTakesTheVendorOfTheClassElseOfItsModule) {
    PlugInClassDescription description;
    description.classID = UID{0x01020304, 0x0506, 0x0708, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};
    description.name = "Palette";
    description.category = "ColorPalette";
    description.subCategory = "Swatches";
    description.moduleVendor = "Module Maker";

    auto fromModule = makeRef<Attributes>();
    MetaInfo::copyClassInfo(*fromModule, description);
    String text;
    // The ID is stored as text in braces with upper-case hexadecimal digits. The first two of the
    // eight single bytes, 09 and 0A, form the fourth group and the other six the last one.
    EXPECT_EQ(Attributes::readString(*fromModule, text, "Class:ID"),
              String("{01020304-0506-0708-090A-0B0C0D0E0F10}"));
    EXPECT_EQ(MetaInfo::getClassName(*fromModule), String("Palette"));
    EXPECT_EQ(MetaInfo::getCategory(*fromModule), String("ColorPalette"));
    EXPECT_EQ(Attributes::readString(*fromModule, text, "Class:SubCategory"), String("Swatches"));
    EXPECT_EQ(MetaInfo::getVendor(*fromModule), String("Module Maker"));

    description.attributes.emplace_back("Class:Vendor", "Class Maker");
    // A fresh list, so the vendor read below cannot be left over from the first copy.
    auto fromClass = makeRef<Attributes>();
    MetaInfo::copyClassInfo(*fromClass, description);
    EXPECT_EQ(MetaInfo::getVendor(*fromClass), String("Class Maker"));
}

/** A handler that can store one kind of object, to see the defaults built on its answers. */
class PickyHandler : public PresetHandler {
public:
    std::uint32_t getFlags() override { return 3; }
    // Compares identity and not type, so two plain objects can get different answers. The test has
    // to set the accepted object before it asks.
    bool canHandle(IUnknown* object) override { return Object::castFrom(object) == accepted; }
    FileType getFileType() override { return FileType("Picky", "picky", "application/x-picky"); }
    // Not owned: the test keeps the object alive for as long as the handler may compare against
    // it.
    Object* accepted = nullptr;
};

// The base handler refuses everything. The second half overrides only the file type and relies on
// the base class to turn that single answer into a list.
TEST(PresetHandlerTest, DefaultsAndFileTypeEnumeration) {
    auto handler = makeRef<PresetHandler>();
    Url location;
    String folder;
    EXPECT_EQ(handler->getFlags(), 0u);
    EXPECT_FALSE(handler->canHandle(nullptr));
    EXPECT_FALSE(handler->getWriteLocation(location, nullptr));
    EXPECT_FALSE(handler->getLocation(location, nullptr, 0));
    EXPECT_FALSE(handler->getSubFolder(folder, nullptr));
    EXPECT_TRUE(handler->getFileType().isEmpty());
    EXPECT_TRUE(handler->getFileTypeAt(0).isEmpty()) << "the default type ends the list at once";
    EXPECT_FALSE(handler->openPreset(location, nullptr));
    EXPECT_FALSE(handler->createPreset(location, nullptr));

    auto picky = makeRef<PickyHandler>();
    std::int32_t count = 0;
    // The limit stops an enumeration that would never end. A handler that returned its type for
    // each index would reach 10 and fail the check on the count.
    while (count < 10) {
        const FileType type = picky->getFileTypeAt(count);
        // The end of the list is marked by a type with neither an extension nor a MIME type.
        if (type.getExtension().isEmpty() && type.getMimeType().isEmpty()) break;
        EXPECT_EQ(type.getExtension(), String("picky"));
        ++count;
    }
    EXPECT_EQ(count, 1) << "index 0 is the handler's type, index 1 ends the enumeration";
}

// The flags for an object are the handler's own flags if it can handle the object, and 0 if it
// cannot. The subclass never overrides that question itself.
TEST(PresetHandlerTest, FlagsForFollowCanHandle) {
    auto picky = makeRef<PickyHandler>();
    auto accepted = makeRef<Object>();
    auto other = makeRef<Object>();
    picky->accepted = accepted.get();
    EXPECT_EQ(picky->getFlagsFor(accepted->asUnknown()), 3u);
    EXPECT_EQ(picky->getFlagsFor(other->asUnknown()), 0u);
}

TEST(PresetClassesTest, RegisteredClassesAreMadeByNameOthersOnlyKnown) {
    registerPresetClasses();
    // Called twice before anything is looked up, so the loop below also proves that repeated
    // registration does no harm.
    registerPresetClasses(); // a second call changes nothing
    ClassList& classes = Kernel::instance().getClassList();
    for (const char* name : {"Preset", "PresetFile", "MemoryPreset", "PresetCategory"}) {
        ObjectRef<Object> made = adoptRef(classes.createObject(name));
        ASSERT_TRUE(made) << name;
        // Compares the name the object reports with the one asked for, which catches a class
        // registered under another class's name.
        EXPECT_STREQ(made->getTypeInfo().getClassName(), name);
    }
    ObjectRef<Object> handler = adoptRef(classes.createObject("PresetHandler"));
    EXPECT_FALSE(handler) << "a handler is never made by name";
    // The class still has its type record, so only creation by name is withheld.
    EXPECT_STREQ(PresetHandler::typeInfo.getClassName(), "PresetHandler");
}

} // namespace
} // namespace tz

// What a settings file can hold: every plain data class comes back from it, and nothing else is written.
#include "foundation/storage/settings/XmlSettings.h"

#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/tests/ArchiveTestSupport.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

using archivetest::describe;
using filetest::TemporaryFolder;

/** A sample of each data class, with some content where the class keeps any. */
struct Sample {
    const char* className; // as the class filter names it
    // Makes a new object on each call and leaves it to the caller. The round trip gives its object
    // away, so a test that also needs one to compare with has to call this twice.
    std::function<Object*()> make;
};

// Serves the object containers that share setOwnsItems and add. Ownership is switched on before
// the first item goes in, so that the container is responsible for the strings created here and
// nobody else has to release them.
template <typename Container>
Object* containerOf(std::initializer_list<const char*> texts) {
    auto* container = new Container;
    container->setOwnsItems(true);
    for (const char* text : texts)
        container->add(new Boxed::String(String::fromUTF8(text)));
    return container;
}

// Wraps the object in a Variant because the archive tests' describe works on values. Comparing the
// resulting texts compares contents, which is needed since a restored object is a different
// instance.
std::string describeObject(Object* object) {
    Variant holder;
    holder.setObject(object);
    return describe(holder);
}

// Built once, on first use. The list has to name the same classes as ClassFilter::dataClasses(): a
// class added there without a sample here makes TheSamplesCoverEveryDataClass fail.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = {
        {"Attributes",
         [] {
             auto* list = new Attributes;
             list->setAttribute("a", Variant(1));
             list->setAttribute("b", Variant("x"));
             return list;
         }},
        {"AttributeQueue",
         [] {
             auto* queue = new AttributeQueue;
             queue->addValue(Variant(1));
             queue->addValue(Variant("two"));
             return queue;
         }},
        {"PersistentAttributes",
         [] {
             auto* list = new PersistentAttributes;
             list->setAttribute("p", Variant(1));
             list->setAttribute("q", Variant("two"));
             return list;
         }},
        {"Attribute", [] { return new Attribute("width", Variant(640)); }},
        {"UID",
         [] {
             return new Boxed::UID(
                 UID(0x12345678, 0x9ABC, 0xDEF0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF));
         }},
        {"Variant", [] { return new Boxed::Variant; }},
        {"String", [] { return new Boxed::String(String::fromUTF8("caf\xC3\xA9 & <co>")); }},
        {"DateTime", [] { return new Boxed::DateTime(DateTime(2024, 3, 5, 7, 8, 9, 10)); }},
        {"Formatter", [] { return new Boxed::Formatter; }},
        {"StringList",
         [] {
             auto* list = new StringList;
             list->add(String("one"));
             list->add(String::fromUTF8("zw\xC3\xB6lf"));
             return list;
         }},
        {"StringDictionary",
         [] {
             auto* dictionary = new StringDictionary;
             dictionary->set(String("key"), String("value"));
             dictionary->set(String::fromUTF8("cl\xC3\xA9"), String::fromUTF8("\xC3\xA9t\xC3\xA9"));
             return dictionary;
         }},
        {"CStringDictionary",
         [] {
             auto* dictionary = new CStringDictionary;
             dictionary->setEntry("key", "value");
             dictionary->setEntry("other", "text");
             return dictionary;
         }},
        {"Association", [] { return new Association(String("key"), String("value")); }},
        {"ObjectArray",
         [] {
             return containerOf<ObjectArray>({"a", "b"});
         }},
        {"ObjectList",
         [] {
             return containerOf<ObjectList>({"c", "d"});
         }},
        {"ObjectStack",
         [] {
             return containerOf<ObjectStack>({"e", "f"});
         }},
        {"Url", [] { return new Url(String("file:///home/user/Song.wav")); }},
        {"UrlWithTitle",
         [] {
             return new UrlWithTitle(Url(String("file:///home/user/Songs/")),
                                     String::fromUTF8("Lieder \xC3\xBC"));
         }},
        {"FileType", [] { return new Boxed::FileType(FileType("Wave", "wav", "audio/wav")); }},
    };
    return all;
}

class SettingsDataClassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so nothing is written when
        // there is no valid folder for the settings.
        ASSERT_TRUE(config.home.isValid());
        ZorvSetDebugOutput([this](std::string_view text) { output += text; });
    }
    // The callback holds a pointer to this fixture, which is destroyed after each test, so it must
    // not stay installed.
    void TearDown() override { ZorvSetDebugOutput(nullptr); }

    // Each call gives a separate object under the same name "Data". That is how a second one can
    // read what the first has written.
    static ObjectRef<XmlSettings> make() {
        ObjectRef<XmlSettings> settings;
        settings = makeRef<XmlSettings>(String("Data"));
        return settings;
    }

    /** Saves object under key in a section of new settings, beside a plain entry, and reads the file back
        into other new settings: the entry's object as it came back, or null. */
    ObjectRef<Object> roundTrip(const char* key, Object* object) {
        ObjectRef<XmlSettings> settings = make();
        Attributes& section = settings->getAttributes(String("data"));
        // The control entry: if it returns while the object does not, the object was left out on
        // purpose and the file as a whole was still written and read.
        section.setAttribute("plain", Variant(1));
        Variant holder;
        holder.setObject(object);
        // kAdopt passes the object to the section, so a caller must not use its pointer after the
        // call and has to ask it for names or types beforehand.
        section.setAttribute(key, holder, IAttributes::kAdopt);
        EXPECT_TRUE(settings->flush());

        // Reading through a new object makes sure that the result comes from the file and not from
        // what the first settings hold in memory.
        ObjectRef<XmlSettings> restored = make();
        EXPECT_TRUE(restored->restore());
        const Settings::Section* found = restored->findSection(String("data"));
        const Attributes* list = found ? found->getAttributes() : nullptr;
        ObjectRef<Object> back;
        // The ASSERT macros cannot be used in a function that returns a value, so the failure is
        // recorded by hand and the null reference is returned.
        if (!list) {
            ADD_FAILURE() << "the section did not come back";
            return back;
        }
        EXPECT_NE(list->find("plain"), nullptr);
        // A missing entry leaves back null, which is the expected answer for classes that the file
        // refuses. Otherwise back keeps the object alive after restored, which owns the entry, is
        // gone at the end of this function.
        if (const Attribute* entry = list->find(key))
            back.assign(Object::castFrom(entry->getValue().asUnknown()));
        return back;
    }

    test::ConfigurationHome config{"SettingsDataClassesTestApp"};
    // Collects debug output for the whole test; loops clear it on each pass so that a warning is
    // charged to the right class.
    std::string output;
};

TEST_F(SettingsDataClassesTest, TheSamplesCoverEveryDataClass) {
    std::set<std::string> sampled;
    for (const Sample& sample : samples())
        sampled.insert(sample.className);
    std::set<std::string> listed;
    for (const MutableCString& name : ClassFilter::dataClasses().getNames())
        listed.insert(name.str());
    // Equal sets check both directions: no data class lacks a sample, and no sample names a class
    // outside the filter. Sets also make the order of the two lists irrelevant.
    EXPECT_EQ(sampled, listed);
    EXPECT_FALSE(ClassFilter::dataClasses().allows("Configuration"));
}

TEST_F(SettingsDataClassesTest, EveryDataClassComesBackFromTheFile) {
    for (const Sample& sample : samples()) {
        SCOPED_TRACE(sample.className);
        output.clear();
        ObjectRef<Object> original;
        original.adopt(sample.make());
        const std::string expected = describeObject(original.get());
        // A second sample goes into the file, as the round trip takes over what it is given; the
        // first remains valid as the original.
        const ObjectRef<Object> restored = roundTrip("value", sample.make());
        ASSERT_NE(restored.get(), nullptr);
        EXPECT_EQ(describeObject(restored.get()), expected);
        // No output at all is expected, so a class that comes back correctly but with a warning
        // fails as well.
        EXPECT_EQ(output, "");
    }
}

TEST_F(SettingsDataClassesTest, EveryOtherClassIsLeftOutOfTheFileWithAWarning) {
    // Over the whole class list: what the file takes comes back, everything else is never written.
    const ClassList& classes = ClassList::instance();
    // Counts the refused classes so that the test cannot pass merely because the loop met none of
    // them.
    std::int32_t leftOut = 0;
    for (std::int32_t i = 0; i < classes.count(); ++i) {
        const ClassDescription* record = classes.at(i);
        // Classes without a factory cannot be created from their record, so there is no object to
        // try.
        if (!record->getFactory()) continue;
        SCOPED_TRACE(record->getClassName());
        output.clear();
        Object* original = record->newObject();
        ASSERT_NE(original, nullptr);
        // The name the object is stored under, which is not always its record's.
        const std::string name = Archive::getClassName(*original);
        // "Section" is not among the filter's data classes, yet the settings file takes it, so it
        // is counted here with the classes that come back.
        const bool data = ClassFilter::dataClasses().allows(name.c_str()) || name == "Section";
        // An object fresh from its factory has no content, so a queue found here is an empty one.
        // It must be asked now, because the round trip below takes the object over.
        const bool emptyQueue = original->canCast(AttributeQueue::typeInfo);

        const ObjectRef<Object> restored = roundTrip("object", original);
        if (!data) {
            ++leftOut;
            EXPECT_EQ(restored.get(), nullptr);
            // The warning has to name the class under which the object would be stored; the full
            // output is shown on failure.
            EXPECT_NE(output.find("class \"" + name + "\" is not read back"), std::string::npos) << output;
        } else if (emptyQueue) {
            // The queue sample in the other test holds two values and does come back; only one
            // without values leaves no trace in the file.
            EXPECT_EQ(restored.get(), nullptr) << "an empty queue writes nothing";
        } else {
            ASSERT_NE(restored.get(), nullptr);
            // Only the class is compared, since a fresh object has no contents to speak of;
            // EveryDataClassComesBackFromTheFile compares those.
            EXPECT_STREQ(Archive::getClassName(*restored), name.c_str());
        }
    }
    EXPECT_GT(leftOut, 0);
}

} // namespace
} // namespace tz

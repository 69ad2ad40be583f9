// Plug-in class records: the names their icons are looked up by, their order, equality and storage, the
// vendor, and the filter that accepts everything.
#include "framework/application/presentation/PlugInClass.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ClassRegistry.h"
#include "framework/application/presentation/tests/PresentationTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Also compared with the text that save() and setClassID() write, so it must keep the exact form
// they produce: braces, hyphens and upper-case digits.
constexpr const char* kClassText = "{7D3A0B51-2C44-4E8F-A1B2-0C9D8E7F6A01}";

UID classUid(const char* text = kClassText) {
    UID id;
    id.fromCString(text);
    return id;
}

// One theme and one class record, with the images that the class and its category should find.
// Both lookups run against the same images, so a case also shows which of the two does not find an
// icon.
struct IconCase {
    const char* what;
    std::vector<std::string> images; // in the application's theme
    const char* category;
    const char* subCategory;
    const char* name;
    const char* classIcon;    // found for the class, or null
    const char* categoryIcon; // found for the category, or null
};

std::ostream& operator<<(std::ostream& out, const IconCase& c) { return out << c.what; }

// Adds nothing to the fixture; it gives the tests without parameters a suite name of their own.
class PlugInRecords : public test::PresentationTest {};

class Icons : public test::PresentationTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(Icons, AreLookedUpByTheirNames) {
    const IconCase& c = GetParam();
    // The theme starts empty for each case, so an icon can be found only under a name listed in
    // images.
    for (const std::string& name : c.images)
        theme->addImage(name);
    // Compares image pointers, not names. An expected name must therefore be listed in the case's
    // images: for any other name getImage() answers null, and the check would compare with null.
    const auto expect = [this](IImage* found, const char* name) {
        if (name)
            EXPECT_EQ(found, theme->getImage(name)) << name;
        else
            EXPECT_EQ(found, nullptr);
    };
    // The record takes the name first, then category and sub-category, whereas IconCase lists the
    // name last.
    const PlugInClass record(classUid(), String(c.name), String(c.category), String(c.subCategory));
    expect(record.findIcon(), c.classIcon);
    expect(PlugInCategory(String(c.category), String(c.subCategory)).findIcon(), c.categoryIcon);
}

// The class key is "ClassIcon:", category, sub-category and name joined by colons, with "/" turned
// into "-": "EditTask", "Effects/Filter" and "Band/Pass" give
// "ClassIcon:EditTask:Effects-Filter:Band-Pass". An empty sub-category drops out with its colon,
// an empty name keeps its colon. The category cuts its sub-category at the first "/", giving
// "ClassIcon:EditTask:Effects", and falls back to "ClassIcon:EditTask". With "/Lead" the part
// before the "/" is empty, which leaves "ClassIcon:Cat:". A class does not fall back to its
// category's icon.
INSTANTIATE_TEST_SUITE_P(PlugInClass, Icons,
                         ::testing::Values(IconCase{"every / of the class key becomes -",
                                                    {"ClassIcon:EditTask:Effects-Filter:Band-Pass",
                                                     "ClassIcon:EditTask:Effects"},
                                                    "EditTask",
                                                    "Effects/Filter",
                                                    "Band/Pass",
                                                    "ClassIcon:EditTask:Effects-Filter:Band-Pass",
                                                    "ClassIcon:EditTask:Effects"},
                                           IconCase{"one colon without sub-category",
                                                    {"ClassIcon:Cat:Nm", "ClassIcon:Cat"},
                                                    "Cat",
                                                    "",
                                                    "Nm",
                                                    "ClassIcon:Cat:Nm",
                                                    "ClassIcon:Cat"},
                                           IconCase{"the colon stays for an empty name",
                                                    {"ClassIcon:Cat:"},
                                                    "Cat",
                                                    "",
                                                    "",
                                                    "ClassIcon:Cat:",
                                                    nullptr},
                                           IconCase{"the category takes the first folder first",
                                                    {"ClassIcon:Instrument:Synth", "ClassIcon:Instrument"},
                                                    "Instrument",
                                                    "Synth/Analog",
                                                    "Mono",
                                                    nullptr,
                                                    "ClassIcon:Instrument:Synth"},
                                           IconCase{"then the category alone",
                                                    {"ClassIcon:Instrument"},
                                                    "Instrument",
                                                    "Synth/Analog",
                                                    "Mono",
                                                    nullptr,
                                                    "ClassIcon:Instrument"},
                                           IconCase{"the category key keeps its /",
                                                    {"ClassIcon:Instrument:Synth-Analog"},
                                                    "Instrument",
                                                    "Synth/Analog",
                                                    "",
                                                    nullptr,
                                                    nullptr},
                                           IconCase{"the category cuts even at a leading /",
                                                    {"ClassIcon:Cat:", "ClassIcon:Cat"},
                                                    "Cat",
                                                    "/Lead",
                                                    "Nm",
                                                    nullptr,
                                                    "ClassIcon:Cat:"},
                                           IconCase{"an empty category finds nothing",
                                                    {"ClassIcon:", "ClassIcon::"},
                                                    "",
                                                    "",
                                                    "",
                                                    "ClassIcon::",
                                                    nullptr},
                                           IconCase{"another category's icon is not taken",
                                                    {"ClassIcon:AudioDevice"},
                                                    "MidiDevice",
                                                    "",
                                                    "Box",
                                                    nullptr,
                                                    nullptr}),
                         test::CaseName());

// The first two records share the identifier and differ in name and category; the third differs
// from the first in the last digit of its identifier alone.
TEST_F(PlugInRecords, EqualityIsByClassIdentifierAlone) {
    const auto a = makeRef<PlugInClass>(classUid(), String("One"), String("Cat"));
    const auto b = makeRef<PlugInClass>(classUid(), String("Other name"), String("Dog"));
    const auto c = makeRef<PlugInClass>(classUid("{7D3A0B51-2C44-4E8F-A1B2-0C9D8E7F6A02}"), String("One"),
                                        String("Cat"));
    const auto category = makeRef<PlugInCategory>(String("Cat"));
    EXPECT_TRUE(a->equals(*b));
    EXPECT_FALSE(a->equals(*c));
    // A class and a category are unequal whichever side is asked, although both have the category
    // "Cat".
    EXPECT_FALSE(a->equals(*category));
    EXPECT_FALSE(category->equals(*a));
    // Categories have no identifier and compare by category and sub-category; a different title
    // does not make them unequal.
    EXPECT_TRUE(category->equals(*makeRef<PlugInCategory>(String("Cat"), String(), String("A title"))));
    EXPECT_FALSE(category->equals(*makeRef<PlugInCategory>(String("Cat"), String("Sub"))));
}

// The entries are chosen so that each sorting rule decides at least one position, and they are
// listed in an order that differs from the expected one.
TEST_F(PlugInRecords, SortByPriorityCategoryFirstFolderAndText) {
    struct Entry {
        std::int32_t priority;
        const char* category;
        const char* subCategory;
        const char* name;
        const char* title;
    };
    // Priority comes first, so "Aaa" with priority 1 ends up last although its category would
    // lead. "Effect" then goes before "Instrument". Inside "Effect" the sub-category puts "Delay"
    // before "Comp", against the order of their names. The record named "Mid" is placed and
    // printed by its title "beta".
    const Entry entries[] = {
        {1, "Aaa", "", "first by name, but priority 1", ""},
        {0, "instrument", "synth/Digital", "Zeta", ""},
        {0, "Instrument", "Synth/Analog", "alpha", ""},
        {0, "Instrument", "Synth/Analog", "Mid", "beta"},
        {0, "Effect", "/Leading", "Delay", ""},
        {0, "Effect", "Dynamics", "Comp", ""},
    };
    std::vector<ObjectRef<PlugInClass>> classes;
    for (const Entry& e : entries) {
        // The records have null class identifiers, so the order cannot come from those.
        auto record = makeRef<PlugInClass>(UID(), String(e.name), String(e.category), String(e.subCategory));
        record->setSortPriority(e.priority);
        record->setTitle(String(e.title));
        classes.push_back(record);
    }
    // compare() answers a negative number when the left record goes first. A stable sort leaves
    // records that compare as equal in the order of the table, which keeps the result predictable.
    std::stable_sort(classes.begin(), classes.end(),
                     [](const auto& x, const auto& y) { return x->compare(*y) < 0; });
    std::vector<std::string> order;
    for (const auto& record : classes) {
        // toString() gives the title if there is one, otherwise the name.
        String text;
        record->toString(text);
        order.push_back(text.toUTF8());
    }
    // "/Leading" is not cut (its "/" comes first) and sorts before "Dynamics".
    EXPECT_EQ(order, (std::vector<std::string>{"Delay", "Comp", "alpha", "beta", "Zeta",
                                               "first by name, but priority 1"}));
    // Comparing a class with a plain category must not answer 0, which would mean that they are
    // the same in sorting.
    EXPECT_EQ(classes[0]->compare(*makeRef<PlugInCategory>(String("Cat"))) != 0, true);
}

// Covers a full round trip, a record with empty fields, and a document with bad values.
TEST_F(PlugInRecords, SaveAndLoadKeepTheFourPersistentFields) {
    auto record =
        makeRef<PlugInClass>(classUid(), String("Mono"), String("Instrument"), String("Synth/Analog"));
    // Title and priority are set so that the record holds more than it stores; the title is then
    // checked to be absent from the list.
    record->setTitle(String("not stored"));
    record->setSortPriority(3);
    auto list = makeRef<Attributes>();
    EXPECT_TRUE(record->save(Storage(*list)));
    Variant value;
    ASSERT_TRUE(list->getAttribute(value, "classID"));
    // The identifier is stored as text, in the same form as kClassText, and not as raw bytes.
    EXPECT_EQ(value.asString().toUTF8(), kClassText);
    EXPECT_FALSE(list->contains("title"));

    // Starts from an empty record, so what the checks below find can only have come from the list.
    auto loaded = makeRef<PlugInClass>();
    EXPECT_TRUE(loaded->load(Storage(*list)));
    EXPECT_EQ(loaded->getClassId(), classUid());
    EXPECT_EQ(loaded->getName().toUTF8(), "Mono");
    EXPECT_EQ(loaded->getCategory().toUTF8(), "Instrument");
    EXPECT_EQ(loaded->getSubCategory().toUTF8(), "Synth/Analog");

    auto sparse = makeRef<Attributes>();
    // A null identifier and an empty sub-category are left out of the storage, while name and
    // category are written.
    EXPECT_TRUE(makeRef<PlugInClass>(UID(), String("Nm"), String("Cat"))->save(Storage(*sparse)));
    EXPECT_FALSE(sparse->contains("classID"));
    EXPECT_FALSE(sparse->contains("subCategory"));
    EXPECT_TRUE(sparse->contains("name"));
    EXPECT_TRUE(sparse->contains("category"));

    auto broken = makeRef<Attributes>();
    // Each field meets a different problem: the identifier is a text that cannot be parsed, the
    // name is a number, and the category is missing.
    broken->setAttribute("classID", Variant(String("not a class id")));
    broken->setAttribute("name", Variant(7));
    auto kept = makeRef<PlugInClass>(classUid(), String("Old"), String("Cat"));
    EXPECT_TRUE(kept->load(Storage(*broken)));
    EXPECT_EQ(kept->getClassId(), classUid()) << "an unparsable class id leaves the old one";
    // The number 7 is read as the text "7". The missing category comes back empty, so load() does
    // not keep the old "Cat", unlike the identifier, which stays when it cannot be parsed.
    EXPECT_EQ(kept->getName().toUTF8(), "7");
    EXPECT_TRUE(kept->getCategory().isEmpty());
}

// The vendor is looked up in the record's own attributes first, then in the description registered
// for its class identifier.
TEST_F(PlugInRecords, TheVendorComesFromTheAttributesThenTheDescription) {
    const UID described = classUid("{7D3A0B51-2C44-4E8F-A1B2-0C9D8E7F6A0E}");
    PlugInClassDescription description;
    description.classID = described;
    description.name = "Described";
    description.attributes = {{"Class:Vendor", "Maker Ltd"}};
    IPlugInManager& manager = ZorvGetPlugInManager();
    // The factory makes nothing, as the vendor is taken from the description and no instance is
    // needed.
    manager.registerFactory(description, [] { return nullptr; });

    struct Case {
        const char* what;
        UID classId;
        const char* attribute; // "Class:Vendor" of the class's list; null: no list
        const char* vendor;
    };
    const Case cases[] = {
        {"the attributes win", described, "Own Vendor", "Own Vendor"},
        {"else the description", described, nullptr, "Maker Ltd"},
        {"an unknown class has none", classUid("{7D3A0B51-2C44-4E8F-A1B2-0C9D8E7F6A0F}"), nullptr, ""},
        {"a null class has none", UID(), nullptr, ""},
    };
    // The first two cases use the same registered class and differ only in the attribute list:
    // with it the answer is "Own Vendor", without it "Maker Ltd".
    for (const Case& c : cases) {
        auto record = makeRef<PlugInClass>(c.classId, String("x"), String("y"));
        if (c.attribute) {
            auto list = makeRef<Attributes>();
            list->setAttribute(PlugInKeys::kClassVendor, Variant(String(c.attribute)));
            record->setAttributeList(list.get());
        }
        // Starts with a text in it, so the cases that expect "" also show that getVendor() clears
        // the string when it finds no vendor.
        String vendor("stale");
        record->getVendor(vendor);
        EXPECT_EQ(vendor.toUTF8(), c.vendor) << c.what;
    }
    // The plug-in manager is shared by the whole process and the fixture does not reset it, so the
    // description must be taken out here or later tests would find it.
    manager.unregisterFactory(described);
}

// The setters are static and write straight into a list, with no record involved. Their keys
// "Class:ID" and "Class:SubCategory" differ from "classID" and "subCategory", which save() uses.
TEST_F(PlugInRecords, ClassAttributeSettersWriteTheTextForms) {
    auto list = makeRef<Attributes>();
    PlugInClass::setClassID(*list, classUid());
    PlugInClass::setSubCategory(*list, String("Synth/Analog"));
    String text;
    ASSERT_TRUE(list->getString("Class:ID", text));
    EXPECT_EQ(text.toUTF8(), kClassText);
    ASSERT_TRUE(list->getString("Class:SubCategory", text));
    EXPECT_EQ(text.toUTF8(), "Synth/Analog");
}

TEST_F(PlugInRecords, OnlyTheClassIsMadeByName) {
    const ClassDescription* made = ClassList::instance().findByName("PlugInClass");
    ASSERT_NE(made, nullptr);
    // newObject() returns a reference that belongs to the caller, hence the release() further
    // down. The cast relies on the description having been found under the name "PlugInClass".
    Object* object = made->newObject();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(static_cast<PlugInClass*>(object)->getClassId().isNull());
    object->release();
    // Categories and meta info are absent from the class list, so they cannot be made from a
    // stored class name.
    EXPECT_EQ(ClassList::instance().findByName("PlugInCategory"), nullptr);
    EXPECT_EQ(ClassList::instance().findByName("PlugInMetaInfo"), nullptr);
}

TEST_F(PlugInRecords, ClonesShareTheAttributesAndMetaInfoKeepsItsImage) {
    auto record = makeRef<PlugInClass>(classUid(), String("Mono"), String("Instrument"));
    auto list = makeRef<Attributes>();
    record->setAttributeList(list.get());
    // clone() returns a new object with one reference, which adoptRef() takes over without adding
    // another. The copy points to the same attribute list, so a change to the list shows in both
    // records.
    const auto copy = adoptRef(static_cast<PlugInClass*>(record->clone()));
    EXPECT_EQ(copy->getAttributeList(), list.get());

    IImage* image = theme->addImage("Meta");
    const auto info = makeRef<PlugInMetaInfo>(image, String("Text"));
    const auto infoCopy = adoptRef(static_cast<PlugInMetaInfo*>(info->clone()));
    EXPECT_EQ(infoCopy->getImage(), image);
    EXPECT_EQ(infoCopy->getText().toUTF8(), "Text");
}

// Has no interface besides IUnknown, so a filter that asked for more would refuse it.
class Probe final : public Counted<IUnknown> {};

TEST(SimpleFilterObjects, AcceptEverythingAndAnswerTheirTwoFaces) {
    auto filter = adoptRef(new SimpleFilterObject);
    auto probe = adoptRef(new Probe);
    EXPECT_TRUE(filter->matches(probe.get()));
    EXPECT_TRUE(filter->matches(nullptr));
    void* face = nullptr;
    // A successful query adds a reference, which has to be released through the returned pointer;
    // otherwise the filter would outlive the test.
    EXPECT_EQ(filter->queryInterface(IObjectFilter::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<IObjectFilter*>(filter.get()));
    static_cast<IUnknown*>(face)->release();
    EXPECT_EQ(filter->queryInterface(IUnknown::iid, &face), kResultOk);
    static_cast<IUnknown*>(face)->release();
    // A value other than null, never dereferenced, shows that a failed query sets the pointer to
    // null itself.
    face = reinterpret_cast<void*>(1);
    EXPECT_EQ(filter->queryInterface(ITheme::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
    // The value is that of COM's E_NOINTERFACE. It is compared as unsigned because its top bit is
    // set.
    EXPECT_EQ(static_cast<std::uint32_t>(kNoInterface), 0x80004002u);
}

} // namespace
} // namespace tz

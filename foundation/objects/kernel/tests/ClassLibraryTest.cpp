/*
 * Checks the class library of a kernel: its name and faces, its walk over the registered class
 * records, its search by name and its listing of properties. Some tests read the process-wide
 * kernel with the classes registered there; others build a Kernel of their own and add two test
 * records, so the expected order and contents are known exactly. The test records get their
 * property tables during static initialization, before a test runs.
 */
#include "foundation/objects/kernel/ClassLibrary.h"

#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

// The rows cover the sources of a property's type name: a written name, a type record, an empty
// name beside a type record, and neither. The row with a null name ends the table.
const PropertyDefinition faderProperties[] = {
    {"value", kTypeVariant, nullptr, nullptr},
    {"target", kTypeObject, "Component", nullptr},
    {"owner", kTypeObject, nullptr, &Message::typeInfo},
    {"blank", kTypeObject, "", &Message::typeInfo},
    {"loose", kTypeObject, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
const PropertyDefinition knobProperties[] = {
    {"angle", kTypeInt, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// Knob has Fader as its parent, which lets the tests tell own properties from inherited ones. Its
// fourth argument is a stored name that differs from the class name; Fader has none.
constinit ClassDescription faderRecord(&Object::typeInfo, nullptr, "Test::Fader");
constinit ClassDescription knobRecord(&faderRecord, nullptr, "Test::Knob", "Knob");
// The flag exists so that the initializer chain runs at program start; its value is not read.
[[maybe_unused]] const bool faderDone =
    ClassDescription::Initializer(faderRecord).properties(faderProperties).done();
[[maybe_unused]] const bool knobDone =
    ClassDescription::Initializer(knobRecord).properties(knobProperties).done();

class Collector : public IPropertyCollector {
public:
    virtual ~Collector() = default;
    // Writes a property as name:type:code, with a dash when no type name arrives, so a whole
    // listing compares as plain strings.
    void addProperty(const PropertyDefinition& property) override {
        std::string entry = property.name;
        entry += ":";
        entry += property.typeName ? property.typeName : "-";
        entry += ":" + std::to_string(property.typeCode);
        entries.push_back(entry);
    }
    std::vector<std::string> entries;
};

// Collects the rest of the iteration and leaves the iterator at its end, which later checks rely
// on.
std::vector<const ClassDescription*> walk(ClassIterator& iterator) {
    std::vector<const ClassDescription*> records;
    while (!iterator.done())
        records.push_back(iterator.nextClass());
    return records;
}

TEST(ClassLibrary, FaceAndName) {
    ClassLibrary& library = Kernel::instance().getClassLibrary();
    EXPECT_STREQ(library.getName(), "Native Classes");
    for (const UID& iid : {IClassLibrary::iid, IUnknown::iid}) {
        void* out = nullptr;
        EXPECT_EQ(library.queryInterface(iid, &out), kResultOk);
        // Both identifiers lead to the same pointer, so the library can be compared by address
        // through either face.
        EXPECT_EQ(out, static_cast<IClassLibrary*>(&library));
    }
    // Starts non-null so that the check below proves a refused query clears it.
    void* out = &library;
    EXPECT_EQ(library.queryInterface(IIterator::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    // The library is not counted: retain and release both answer 1. That is why the references
    // from the queries above need no release.
    EXPECT_EQ(library.retain(), 1);
    EXPECT_EQ(library.release(), 1);

    library.setName("Renamed");
    EXPECT_STREQ(library.getName(), "Renamed");
    // A null name brings the default back, which also leaves the shared library as the other tests
    // expect it.
    library.setName(nullptr);
    EXPECT_STREQ(library.getName(), "Native Classes");
}

TEST(ClassLibrary, IteratesTheRegisteredRecordsInOrder) {
    const ClassList& list = ClassList::instance();
    ObjectRef<ClassIterator> iterator;
    iterator.adopt(Kernel::instance().getClassLibrary().newClassIterator());
    const auto records = walk(*iterator);
    ASSERT_EQ(static_cast<std::int32_t>(records.size()), list.count());
    for (std::int32_t i = 0; i < list.count(); ++i)
        EXPECT_EQ(records[i], list.at(i)) << i;
    // Asking beyond the end is allowed and keeps answering null.
    EXPECT_EQ(iterator->nextClass(), nullptr);
    EXPECT_EQ(iterator->nextObject(), nullptr);
    EXPECT_TRUE(iterator->done());

    // Through the iterator face the records arrive as their type-information faces.
    ObjectRef<ClassIterator> faces;
    faces.adopt(Kernel::instance().getClassLibrary().newClassIterator());
    ASSERT_GT(list.count(), 0);
    // The cast to ITypeInfo matters, because nextObject hands out that face of the record and the
    // comparison is by address.
    EXPECT_EQ(faces->nextObject(), static_cast<ITypeInfo*>(const_cast<ClassDescription*>(list.at(0))));

    std::vector<std::string> names;
    for (const ClassDescription* record : records)
        names.push_back(record->getClassName());
    EXPECT_NE(std::find(names.begin(), names.end(), "Object"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Message"), names.end());
    // A class can be in use and still be absent from the list; this one is not found by the walk.
    EXPECT_EQ(std::find(names.begin(), names.end(), "MessageArgument"), names.end());
}

TEST(ClassLibrary, TypeDescriptionRecordsExistUnlistedAndWithoutFactory) {
    const struct {
        const ClassDescription& record;
        const char* name;
        const ClassDescription* parent;
    } cases[] = {
        {typeInfoRecord, "TypeInfo", &Object::typeInfo},
        {typeInfoWithMembersRecord, "TypeInfoWithMembers", &typeInfoRecord},
        {enumTypeInfoRecord, "EnumTypeInfo", &Object::typeInfo},
        {typeLibraryRecord, "TypeLibrary", &Object::typeInfo},
    };
    const ClassLibrary& library = Kernel::instance().getClassLibrary();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.record.getClassName(), c.name);
        EXPECT_EQ(c.record.getParentType(), c.parent);
        // An abstract record has nothing to create, so the answer is null rather than an object.
        EXPECT_EQ(c.record.createInstance(), nullptr);
        EXPECT_NE(c.record.getFlags() & 1u, 0u); // abstract
        EXPECT_EQ(library.findClass(c.name), nullptr);
    }
    EXPECT_TRUE(typeInfoWithMembersRecord.derivesFrom(typeInfoRecord));
}

TEST(ClassLibrary, IteratorOfAKernelOfItsOwn) {
    Kernel kernel;
    // The child is added before its parent on purpose: the walk follows the order of adding, not
    // the order of inheritance.
    kernel.getClassList().add(knobRecord);
    kernel.getClassList().add(faderRecord);
    IIterator* face = kernel.getClassLibrary().newIterator();
    ASSERT_NE(face, nullptr);
    auto* iterator = static_cast<ClassIterator*>(face);
    EXPECT_EQ(walk(*iterator), (std::vector<const ClassDescription*>{&knobRecord, &faderRecord}));

    IIterator* again = queryInterface<IIterator>(face);
    EXPECT_EQ(again, face);
    again->release();
    // The query added one reference and it was given back, so a count of 0 here shows that
    // newIterator handed over exactly one.
    EXPECT_EQ(face->release(), 0);

    kernel.getClassList().removeAll();
    ObjectRef<ClassIterator> none;
    none.adopt(kernel.getClassLibrary().newClassIterator());
    // Over an empty list an iterator is done from the start, so a loop that tests done() first
    // never sees a null record.
    EXPECT_TRUE(none->done());
}

TEST(ClassLibrary, FindClassByStoredName) {
    Kernel kernel;
    kernel.getClassList().add(knobRecord);
    const ClassLibrary& library = kernel.getClassLibrary();
    EXPECT_EQ(library.findClass("Knob"), &knobRecord);
    EXPECT_EQ(library.findClass("Test::Knob"), nullptr); // only the persistent name is listed
    EXPECT_EQ(library.findClass(nullptr), nullptr);
    EXPECT_EQ(Kernel::instance().getClassLibrary().findClass("Message"), &Message::typeInfo);
}

TEST(ClassLibrary, EnumeratesOwnPropertiesOnly) {
    const ClassLibrary& library = Kernel::instance().getClassLibrary();
    Collector fader;
    EXPECT_EQ(library.enumerateProperties(fader, &faderRecord), kResultOk);
    // The type name reaches the collector already resolved. For example, owner has no written
    // name, so the name of Message's record is passed and the entry reads owner:Message:65538. An
    // empty name, as in blank, counts as none, while loose has no source and stays null.
    EXPECT_EQ(fader.entries,
              (std::vector<std::string>{"value:-:5", "target:Component:65538", "owner:Message:65538",
                                        "blank:Message:65538", "loose:-:65538"}));
    Collector knob;
    EXPECT_EQ(library.enumerateProperties(knob, &knobRecord), kResultOk);
    EXPECT_EQ(knob.entries, (std::vector<std::string>{"angle:-:257"})); // not the parent's

    Collector none;
    // A class without properties and a null class both succeed and report nothing, so a caller
    // need not test for either.
    EXPECT_EQ(library.enumerateProperties(none, &Object::typeInfo), kResultOk);
    EXPECT_EQ(library.enumerateProperties(none, nullptr), kResultOk);
    EXPECT_TRUE(none.entries.empty());
}

} // namespace
} // namespace tz

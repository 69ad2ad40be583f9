/*
 * Checks the runtime class records and the lists that find them by name or class ID and create
 * objects from them. The macros below define a record for each test class, and the initialisers
 * complete some of them and enter them in the shared list during static initialisation. The
 * shared-list tests depend on those entries, while the test of duplicates fills a list of its own.
 * Reference counts returned by release() show who owns a created object.
 */
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

// Middle link of a three-step chain, Widget to Gadget to Object, which lets the tests check both a
// direct parent and a more distant ancestor.
class Gadget : public Object {
    DECLARE_CLASS(Gadget, Object)
};
class Widget : public Gadget {
    DECLARE_CLASS(Widget, Gadget)
};
class AbstractTool : public Object {
    DECLARE_CLASS(AbstractTool, Object)
};

// The row of nulls closes the table, which is handed to methods() without a count.
const MethodDefinition toolMethods[] = {{"use", "times: int", "bool"}, {nullptr, nullptr, nullptr}};
constexpr UID kWidgetID{0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};

} // namespace

// The fourth argument is a stored name that replaces the qualified one: getClassName() answers
// "Gadget", and a lookup of "Test::Gadget" finds nothing. Widget has no stored name, so it is
// known as "Test::Widget".
DEFINE_CLASS_PERSISTENT(Gadget, Object, "Test::Gadget", "Gadget");
DEFINE_CLASS(Widget, Gadget, "Test::Widget");
DEFINE_CLASS_ABSTRACT(AbstractTool, Object, "Test::AbstractTool");
CLASS_INITIALIZER(Gadget) = ClassDescription::Initializer(Gadget::typeInfo).registerClass();
CLASS_INITIALIZER(Widget) =
    ClassDescription::Initializer(Widget::typeInfo).classID(kWidgetID).classNamespace("Zorv").registerClass();
// Ending with done() instead of registerClass() completes the record but leaves it out of the
// list. Its flags and parent can be read, yet a lookup by name answers null.
CLASS_INITIALIZER(AbstractTool) =
    ClassDescription::Initializer(AbstractTool::typeInfo).methods(toolMethods).flags(4).done();

namespace {

TEST(ClassDescription, NamesAndFlags) {
    EXPECT_STREQ(Gadget::typeInfo.getClassName(), "Gadget");
    EXPECT_STREQ(Widget::typeInfo.getClassName(), "Test::Widget");
    EXPECT_STREQ(Widget::typeInfo.getClassNamespace(), "Zorv");
    EXPECT_EQ(Widget::typeInfo.getParentType(), &Gadget::typeInfo);
    EXPECT_STREQ(Object::typeInfo.getClassName(), "Object");
    EXPECT_EQ(Object::typeInfo.getParentType(), nullptr);
    EXPECT_STREQ(Object::typeInfo.getClassNamespace(), "Zorv");
    EXPECT_EQ(Widget::typeInfo.getFlags(), 0u);
    // Only 4 was passed to flags(), so the abstract and scriptable bits must be combined with the
    // caller's bits, not overwritten by them.
    EXPECT_EQ(AbstractTool::typeInfo.getFlags(),
              4u | ClassDescription::kAbstract | ClassDescription::kScriptable);
}

TEST(ClassDescription, DerivesFrom) {
    // A class counts as deriving from itself, so a caller that needs a strict subclass must
    // compare the records as well.
    EXPECT_TRUE(Widget::typeInfo.derivesFrom(Widget::typeInfo));
    EXPECT_TRUE(Widget::typeInfo.derivesFrom(Object::typeInfo));
    EXPECT_FALSE(Object::typeInfo.derivesFrom(Widget::typeInfo));
    EXPECT_FALSE(Gadget::typeInfo.derivesFrom(Widget::typeInfo));
}

TEST(ClassDescription, RecordIsStaticTypeInfoFace) {
    ClassDescription& record = Widget::typeInfo;
    for (const UID& iid : {ITypeInfo::iid, ITypeInfo::iid2, IUnknown::iid}) {
        void* out = nullptr;
        EXPECT_EQ(record.queryInterface(iid, &out), kResultOk);
        EXPECT_EQ(out, static_cast<ITypeInfo*>(&record));
    }
    // Starting from a non-null pointer proves that a failed query writes null to it.
    void* out = &record;
    EXPECT_EQ(record.queryInterface(IObject::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    // Both calls answer 1 because the record is a static object whose count does not move. That is
    // why the queries above need no matching release.
    EXPECT_EQ(record.retain(), 1);
    EXPECT_EQ(record.release(), 1);
}

TEST(ClassDescription, CreateInstanceAnswersScriptingFaceWithFirstReference) {
    IScriptable* instance = Widget::typeInfo.createInstance();
    ASSERT_NE(instance, nullptr);
    // The cast adds no reference: the single release below still brings the count to 0, after
    // which neither pointer may be used.
    Object* object = Object::castFrom(instance);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isClass(Widget::typeInfo));
    EXPECT_EQ(&instance->getTypeInfo(), static_cast<ITypeInfo*>(&Widget::typeInfo));
    EXPECT_EQ(instance->release(), 0);
    // An abstract class has nothing to instantiate and answers null, so callers must check the
    // result.
    EXPECT_EQ(AbstractTool::typeInfo.createInstance(), nullptr);
}

TEST(ClassList, FindsByStoredNameOnly) {
    ClassList& list = ClassList::instance();
    EXPECT_EQ(list.findByName("Gadget"), &Gadget::typeInfo);
    EXPECT_EQ(list.findByName("Test::Gadget"), nullptr);
    EXPECT_EQ(list.findByName("Test::Widget"), &Widget::typeInfo);
    EXPECT_EQ(list.findByName("Object"), &Object::typeInfo);
    EXPECT_EQ(list.findByName("Test::AbstractTool"), nullptr); // complete but not listed
    EXPECT_EQ(list.findByName("gadget"), nullptr);
    EXPECT_EQ(list.findByName("NoSuchClass"), nullptr);
    EXPECT_EQ(list.findByName(nullptr), nullptr);
}

TEST(ClassList, FindsByClassID) {
    ClassList& list = ClassList::instance();
    EXPECT_EQ(list.findByClassID(kWidgetID), &Widget::typeInfo);
    // Gadget was registered without a class ID. Looking up the null ID must find nothing, not a
    // class that lacks one.
    EXPECT_EQ(list.findByClassID(kNullUID), nullptr);
    EXPECT_EQ(list.findByClassID(IObject::iid), nullptr);

    ObjectRef<Object> made;
    // createObject answers a reference that the caller owns, so it is adopted; assigning it would
    // retain it once more and leak the object.
    made.adopt(list.createObject(kWidgetID));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isClass(Widget::typeInfo));
    made.adopt(list.createObject("Gadget"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isClass(Gadget::typeInfo));
    EXPECT_EQ(list.createObject("Unknown"), nullptr);
}

TEST(ClassList, NameHash) {
    // Worked out apart from this code, in a Python one-off with unbounded integers reduced modulo 2^32:
    // bytes are signed; a name of four bytes or more keeps only b0, b1, b[n-2] and b[n-1] as
    // h = ((b0 * 257 + b1) * 257 + b[n-2]) * 257 + b[n-1], a shorter one folds every byte as h = h * 257 + b;
    // then h = (h << (n % 32)) + h, and the bucket is (h & 0x7FFFFFFF) % buckets. For example "ab":
    // 97 * 257 + 98 = 25027, (25027 << 2) + 25027 = 125135, bucket 35 of 100. With 0x7FFFFFFF buckets the
    // answer is the whole 31-bit hash.
    const struct {
        const char* key;
        std::int32_t hash;
        std::int32_t bucketOf100;
    } cases[] = {
        {"", 0, 0},
        {"A", 195, 95}, // 65, then (65 << 1) + 65
        {"ab", 125135, 35},
        {"abc", 57888342, 42},
        {"Object", 1687582600, 0},
        {"Boxed::String", 631755654, 54},
        {"\xE9t\xE9", 2134079606, 6}, // negative bytes: -23, 116, -23
        {"FileFilter.File", 1341985152, 52},
        {"a-very-long-class-name-that-overflows-thirty-two-bits", 821162613, 13},
    };
    // The name with negative bytes, worked through: -23 * 257 + 116 = -5795, then -5795 * 257 - 23
    // = -1489338. Shifted by its length 3 and added to itself this is -13404042, which is
    // 4281563254 modulo 2^32. Masking to 31 bits leaves 2134079606, bucket 6 of 100. Unsigned
    // bytes would give another result.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ClassList::hashName(c.key, 0x7FFFFFFF), c.hash);
        EXPECT_EQ(ClassList::hashName(c.key, 100), c.bucketOf100);
    }
    // Only the length and the first two and last two bytes of longer names count.
    EXPECT_EQ(ClassList::hashName("abXXyz", 100), ClassList::hashName("abYYyz", 100));
}

class Duplicate1 : public Object {
    DECLARE_CLASS(Duplicate1, Object)
};
class Duplicate2 : public Object {
    DECLARE_CLASS(Duplicate2, Object)
};

} // namespace

// The two classes share one stored name on purpose. No initialiser registers them here; the test
// below adds them by hand.
DEFINE_CLASS_PERSISTENT(Duplicate1, Object, "Test::Duplicate1", "abMIDDLE1yz");
DEFINE_CLASS_PERSISTENT(Duplicate2, Object, "Test::Duplicate2", "abMIDDLE1yz");

namespace {

TEST(ClassList, SharedBucketsAndDuplicates) {
    // A separate list, so the duplicates do not enter the shared one. Adding a second class under
    // a taken name is not refused: it counts and keeps its place, but a lookup by name does not
    // reach it.
    ClassList list;
    list.add(Duplicate1::typeInfo);
    list.add(Duplicate2::typeInfo);
    list.add(Gadget::typeInfo);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.findByName("abMIDDLE1yz"), &Duplicate1::typeInfo); // the first registered wins
    EXPECT_EQ(list.findByName("abMIDDLE2yz"), nullptr);               // same bucket, told apart in full
    EXPECT_EQ(list.at(1), &Duplicate2::typeInfo);

    // The iterator follows the order of adding, not the order of buckets. Once done it answers
    // null and can still be called.
    ClassList::Iterator it(list);
    EXPECT_EQ(it.next(), &Duplicate1::typeInfo);
    EXPECT_EQ(it.next(), &Duplicate2::typeInfo);
    EXPECT_EQ(it.next(), &Gadget::typeInfo);
    EXPECT_TRUE(it.done());
    EXPECT_EQ(it.next(), nullptr);

    // Emptying must clear the name lookup along with the sequence, or findByName would still
    // answer a removed class.
    list.removeAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.findByName("Gadget"), nullptr);
}

} // namespace
} // namespace tz

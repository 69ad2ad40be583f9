/*
 * Checks the run-time class records and the list that finds them by name or by ID. The three
 * classes at the top are defined in different ways: one has a stored name apart from its qualified
 * name, one has a class ID and a namespace, and one is abstract and completed without being
 * listed. Their initializers stand at namespace scope, so the tests find the records filled and
 * the shared list populated. The last test builds a list of its own, so it can add records with
 * clashing names and empty it again.
 */
#include "foundation/objects/ClassDescription.h"
#include "foundation/objects/Object.h"
#include "foundation/objects/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

class Gadget : public Object {
    DECLARE_CLASS(Gadget, Object)
};
class Widget : public Gadget {
    DECLARE_CLASS(Widget, Gadget)
};
class AbstractTool : public Object {
    DECLARE_CLASS(AbstractTool, Object)
};

// The all-null row marks the end of the table; no count is handed to methods().
const MethodDefinition toolMethods[] = {{"use", "times: int", "bool"}, {nullptr, nullptr, nullptr}};
constexpr UID kWidgetID{0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};

} // namespace

DEFINE_CLASS_PERSISTENT(Gadget, Object, "Test::Gadget", "Gadget");
DEFINE_CLASS(Widget, Gadget, "Test::Widget");
DEFINE_CLASS_ABSTRACT(AbstractTool, Object, "Test::AbstractTool");
CLASS_INITIALIZER(Gadget) = ClassDescription::Initializer(Gadget::typeInfo).registerClass();
CLASS_INITIALIZER(Widget) =
    ClassDescription::Initializer(Widget::typeInfo).classID(kWidgetID).classNamespace("Zorv").registerClass();
// flags(4) does not replace the bits the record gets from the rest of its definition: the test
// below expects 4 together with kAbstract and kScriptable, while Widget, neither abstract nor
// given methods, reports 0.
CLASS_INITIALIZER(AbstractTool) =
    ClassDescription::Initializer(AbstractTool::typeInfo).methods(toolMethods).flags(4).done();

namespace {

TEST(ClassDescription, NamesAndFlags) {
    EXPECT_STREQ(Gadget::typeInfo.getClassName(), "Gadget");
    EXPECT_STREQ(Widget::typeInfo.getClassName(), "Test::Widget");
    EXPECT_STREQ(Widget::typeInfo.getClassNamespace(), "Zorv");
    EXPECT_EQ(Widget::typeInfo.getParentType(), &Gadget::typeInfo);
    EXPECT_EQ(Object::typeInfo.getParentType(), nullptr);
    EXPECT_EQ(Widget::typeInfo.getFlags(), 0u);
    EXPECT_EQ(AbstractTool::typeInfo.getFlags(),
              4u | ClassDescription::kAbstract | ClassDescription::kScriptable);
}

TEST(ClassDescription, DerivesFrom) {
    EXPECT_TRUE(Widget::typeInfo.derivesFrom(Widget::typeInfo));
    EXPECT_TRUE(Widget::typeInfo.derivesFrom(Object::typeInfo));
    EXPECT_FALSE(Object::typeInfo.derivesFrom(Widget::typeInfo));
    EXPECT_FALSE(Gadget::typeInfo.derivesFrom(Widget::typeInfo));
}

TEST(ClassDescription, RecordIsStaticTypeInfoFace) {
    ClassDescription& record = Widget::typeInfo;
    // None of the references obtained here is released. That is harmless because the record's
    // count does not move: retain and release both answer 1 below.
    for (const UID& iid : {ITypeInfo::iid, ITypeInfo::iid2, IUnknown::iid}) {
        void* out = nullptr;
        EXPECT_EQ(record.queryInterface(iid, &out), kResultOk);
        // out is an untyped pointer, so it must be compared with the ITypeInfo face; another base
        // of the record may lie at a different address.
        EXPECT_EQ(out, static_cast<ITypeInfo*>(&record));
    }
    // Starts non-null, so the null check below proves that a failed query clears the pointer.
    void* out = &record;
    EXPECT_EQ(record.queryInterface(IObject::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(record.retain(), 1);
    EXPECT_EQ(record.release(), 1);
}

TEST(ClassDescription, CreateInstanceAnswersScriptingFaceWithFirstReference) {
    IScriptable* instance = Widget::typeInfo.createInstance();
    ASSERT_NE(instance, nullptr);
    Object* object = Object::castFrom(instance);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->isClass(Widget::typeInfo));
    EXPECT_EQ(&instance->getTypeInfo(), static_cast<ITypeInfo*>(&Widget::typeInfo));
    // An answer of 0 shows that createInstance handed out the one reference and that castFrom
    // added none.
    EXPECT_EQ(instance->release(), 0);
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
    // Gadget is registered without a class ID, so the null ID must not lead to it.
    EXPECT_EQ(list.findByClassID(kNullUID), nullptr);
    EXPECT_EQ(list.findByClassID(IObject::iid), nullptr);

    ObjectRef<Object> made;
    made.adopt(list.createObject(kWidgetID));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isClass(Widget::typeInfo));
    made.adopt(list.createObject("Gadget"));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isClass(Gadget::typeInfo));
    EXPECT_EQ(list.createObject("Unknown"), nullptr);
}

// Bytes count as signed and are joined in base 257; the sum is then shifted by the key length and
// added to itself. For "ab": 97 * 257 + 98 = 25027, (25027 << 2) + 25027 = 125135, and 125135 %
// 100 = 35. buckets must be positive.
std::int32_t referenceHash(const std::string& key, std::int32_t buckets) {
    // The same rule written with 64-bit intermediates reduced to 32 bits.
    auto c = [&](std::size_t i) { return static_cast<std::int64_t>(static_cast<signed char>(key[i])); };
    const std::size_t n = key.size();
    std::uint64_t h = 0;
    // At exactly four bytes both branches agree, since the last two bytes are then the third and
    // fourth.
    if (n >= 4)
        h = static_cast<std::uint64_t>(((c(0) * 257 + c(1)) * 257 + c(n - 2)) * 257 + c(n - 1));
    else
        for (std::size_t i = 0; i < n; ++i)
            h = h * 257 + static_cast<std::uint64_t>(c(i));
    const auto h32 = static_cast<std::uint32_t>(h);
    // n % 32 keeps the shift below the width of the type, where a larger one would be undefined. A
    // 53-byte key shifts by 21.
    const std::uint32_t shifted = (h32 << (n % 32)) + h32;
    // Clearing the top bit keeps the result in 0 to buckets - 1 after the cast.
    return static_cast<std::int32_t>((shifted & 0x7FFFFFFFu) % static_cast<std::uint32_t>(buckets));
}

TEST(ClassList, NameHash) {
    EXPECT_EQ(ClassList::hashName("", 100), 0);
    EXPECT_EQ(ClassList::hashName("A", 100), (65 * 3) % 100); // h = 65, then (h << 1) + h
    for (const char* key : {"A", "ab", "abc", "Object", "Boxed::String", "\xE9t\xE9", "FileFilter.File",
                            "a-very-long-class-name-that-overflows-thirty-two-bits"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(ClassList::hashName(key, 100), referenceHash(key, 100));
    }
    // Only the length and the first two and last two bytes of longer names count.
    EXPECT_EQ(ClassList::hashName("abXXyz", 100), ClassList::hashName("abYYyz", 100));
}

// Shares its stored name with Duplicate2, so the order of adding is all that decides which one a
// lookup by name finds.
class Duplicate1 : public Object {
    DECLARE_CLASS(Duplicate1, Object)
};
class Duplicate2 : public Object {
    DECLARE_CLASS(Duplicate2, Object)
};

} // namespace

DEFINE_CLASS_PERSISTENT(Duplicate1, Object, "Test::Duplicate1", "abMIDDLE1yz");
DEFINE_CLASS_PERSISTENT(Duplicate2, Object, "Test::Duplicate2", "abMIDDLE1yz");

namespace {

TEST(ClassList, SharedBucketsAndDuplicates) {
    ClassList list;
    list.add(Duplicate1::typeInfo);
    list.add(Duplicate2::typeInfo);
    list.add(Gadget::typeInfo);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.findByName("abMIDDLE1yz"), &Duplicate1::typeInfo); // the first registered wins
    EXPECT_EQ(list.findByName("abMIDDLE2yz"), nullptr);               // same bucket, told apart in full
    EXPECT_EQ(list.at(1), &Duplicate2::typeInfo);

    ClassList::Iterator it(list);
    EXPECT_EQ(it.next(), &Duplicate1::typeInfo);
    EXPECT_EQ(it.next(), &Duplicate2::typeInfo);
    EXPECT_EQ(it.next(), &Gadget::typeInfo);
    EXPECT_TRUE(it.done());
    EXPECT_EQ(it.next(), nullptr);

    // The name lookup must miss as well, so emptying has to reach the hash buckets and not just
    // the count.
    list.removeAll();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.findByName("Gadget"), nullptr);
}

} // namespace
} // namespace tz

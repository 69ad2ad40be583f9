/*
 * Checks the nodes of a Condition tree: what each create function builds, what it refuses, and who
 * holds which reference. A create function hands back a node with one reference through its out
 * parameter; the tests either pass that to make, which takes it over, or release it by hand.
 * Reference counts are read from the return value of retain or release, so a retain made only to
 * look at the count is paired with a release. CountingLeaf stands in for a real leaf where the
 * destruction of nodes has to be observed.
 */
#include "foundation/storage/data/Condition.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/testing/ObjectTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace tz {
namespace {

using test::make;

/** A leaf that counts how often it is destroyed, to see what a tree releases. */
class CountingLeaf final : public Condition {
public:
    // Shared by all leaves and not reset by itself, so a test sets it to 0 before it counts.
    static inline int destroyed = 0;

    // Clears the out pointer before refusing, so a caller never reads a stale one.
    tresult queryInterface(const UID&, void** out) override {
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return ++count; }
    std::int32_t release() override {
        // The new count is kept in a local because the object may be gone by the time it is
        // returned.
        const std::int32_t left = --count;
        if (left == 0) {
            ++destroyed;
            delete this;
        }
        return left;
    }
    std::int32_t getKind() const override { return kEquals; }
    Condition* getFirst() const override { return nullptr; }
    Condition* getSecond() const override { return nullptr; }
    const char* getName() const override { return "leaf"; }
    const Variant& getValue() const override { return Variant::empty(); }
    std::int32_t getSpare() const override { return 0; }

private:
    // Private, so a leaf can't live on the stack or be deleted from outside; release is the one
    // way to end it.
    ~CountingLeaf() = default;
    // Starts at 1, the reference that belongs to whoever called new.
    std::atomic<std::int32_t> count{1};
};

// Builds or(and(equals, differs), matches) and compares each node with a row of the table. One raw
// pointer can serve all five calls because make has taken over each node before the next call
// overwrites it.
TEST(ConditionTest, EachCreateFunctionMakesItsKindOfNode) {
    Condition* made = nullptr;
    ASSERT_TRUE(Condition::createPropertyEquals(&made, "title", Variant("Warm")));
    auto equals = make(made);
    ASSERT_TRUE(Condition::createPropertyDiffers(&made, "classID", Variant("")));
    auto differs = make(made);
    ASSERT_TRUE(Condition::createPropertyMatches(&made, "subFolder", String("Pads/%")));
    auto matches = make(made);
    ASSERT_TRUE(Condition::createAnd(&made, equals, differs));
    auto both = make(made);
    ASSERT_TRUE(Condition::createOr(&made, both, matches));
    auto either = make(made);

    struct Case {
        const char* name;
        Condition* node;
        std::int32_t kind;
        const char* property;
        Variant value;
        Condition* first;
        Condition* second;
    };
    const Case cases[] = {
        {"equals", equals, Condition::kEquals, "title", Variant("Warm"), nullptr, nullptr},
        {"differs", differs, Condition::kDiffers, "classID", Variant(""), nullptr, nullptr},
        {"matches", matches, Condition::kMatches, "subFolder", Variant("Pads/%"), nullptr, nullptr},
        {"and", both, Condition::kAnd, "", Variant(), equals, differs},
        {"or", either, Condition::kOr, "", Variant(), both, matches},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(test.node->getKind(), test.kind);
        EXPECT_STREQ(test.node->getName(), test.property);
        // The kind is compared as well as the value, so an and/or node must hold an empty Variant
        // and not, say, an empty text.
        EXPECT_EQ(test.node->getValue().kind(), test.value.kind());
        EXPECT_TRUE(test.node->getValue().equals(test.value));
        EXPECT_EQ(test.node->getFirst(), test.first);
        EXPECT_EQ(test.node->getSecond(), test.second);
        EXPECT_EQ(test.node->getSpare(), 0);
    }
    EXPECT_TRUE(matches->getValue().isString()) << "a pattern is held as text";
}

TEST(ConditionTest, MissingOperandsAndNamesMakeNothing) {
    Condition* leaf = nullptr;
    ASSERT_TRUE(Condition::createPropertyEquals(&leaf, "title", Variant(1)));
    auto kept = make(leaf);

    struct Case {
        const char* name;
        bool made;
    };
    // Starts out non-null, so the null check after the loop shows that failing calls clear it. It
    // is a plain copy of the pointer and owns nothing, so overwriting it loses no reference.
    Condition* out = leaf;
    // The calls run here, in order, while the table is built; the loop only looks at their
    // answers.
    const Case cases[] = {
        {"and without a second operand", Condition::createAnd(&out, leaf, nullptr)},
        {"or without a first operand", Condition::createOr(&out, nullptr, leaf)},
        {"equals without a name", Condition::createPropertyEquals(&out, nullptr, Variant(1))},
        {"differs with an empty name", Condition::createPropertyDiffers(&out, "", Variant(1))},
        {"matches without a name", Condition::createPropertyMatches(&out, nullptr, String("a"))},
        {"nowhere to put it", Condition::createPropertyEquals(nullptr, "title", Variant(1))},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(test.made);
    }
    EXPECT_EQ(out, nullptr);
    // One reference is held by kept and one comes from this retain; a failed createAnd or createOr
    // that held on to its operand would make it 3.
    EXPECT_EQ(leaf->retain(), 2) << "the failed calls kept no reference to the operand";
    leaf->release();
}

// A node answers for Condition and IUnknown but not for IObject. Each successful answer carries a
// reference, which is released through the type that was asked for.
TEST(ConditionTest, QueryInterfaceAnswersTheConditionAndTheObject) {
    Condition* made = nullptr;
    ASSERT_TRUE(Condition::createPropertyEquals(&made, "title", Variant(1)));
    auto node = make(made);

    void* out = nullptr;
    ASSERT_EQ(node->queryInterface(Condition::iid, &out), kResultOk);
    EXPECT_EQ(out, static_cast<void*>(node.get()));
    static_cast<Condition*>(out)->release();

    ASSERT_EQ(node->queryInterface(IUnknown::iid, &out), kResultOk);
    ASSERT_NE(out, nullptr);
    static_cast<IUnknown*>(out)->release();

    // Any non-null value will do: it shows that the refused query itself sets the pointer to null.
    out = &out;
    EXPECT_EQ(node->queryInterface(IObject::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(node->retain(), 2) << "each answer was given back";
    node->release();
}

TEST(ConditionTest, ReleasingTheRootReleasesEveryNodeOnce) {
    CountingLeaf::destroyed = 0;
    Condition* a = new CountingLeaf;
    Condition* b = new CountingLeaf;
    Condition* c = new CountingLeaf;
    Condition* both = nullptr;
    Condition* root = nullptr;
    ASSERT_TRUE(Condition::createAnd(&both, a, b));
    ASSERT_TRUE(Condition::createOr(&root, both, c));
    // Only the tree holds the nodes now.
    a->release();
    b->release();
    c->release();
    both->release();
    EXPECT_EQ(CountingLeaf::destroyed, 0);

    EXPECT_EQ(root->release(), 0);
    // Three leaves are counted; the and node between them is not a CountingLeaf, but a and b can
    // only go once it has gone.
    EXPECT_EQ(CountingLeaf::destroyed, 3);
}

TEST(ConditionTest, ComparisonsKeepTheirOwnValue) {
    Condition* made = nullptr;
    {
        // Both the text and the Variant end with this block, so the node can answer afterwards
        // only from a value it holds itself.
        String title = String::fromUTF8("Grüße");
        Variant borrowed(title); // holds no reference of its own
        ASSERT_TRUE(Condition::createPropertyEquals(&made, "title", borrowed));
    }
    auto text = make(made);
    EXPECT_EQ(text->getValue().asString().toUTF8(), "Grüße");

    Object* object = new Object;
    Variant value;
    value.setObject(object);
    ASSERT_TRUE(Condition::createPropertyDiffers(&made, "owner", value));
    // Creation gives 1, the node 1 and this retain 1. The Variant adds none, which is why the last
    // release below reaches 0 while value is still in scope.
    EXPECT_EQ(object->retain(), 3) << "the node retained the object";
    object->release();
    EXPECT_EQ(made->release(), 0);
    EXPECT_EQ(object->release(), 0) << "the node let go of it";
}

} // namespace
} // namespace tz

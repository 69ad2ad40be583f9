/*
 * Exercises a tree of reference-counted nodes: adding, moving and removing children, paths and
 * lookup, cloning, notification and the script method "find". Ownership runs through it: a
 * successful addChild takes over the caller's reference, removeChild hands it back, and a child
 * that outlives its parent ends up without one. Two parameterized groups build a parent, apply one
 * change from a table and check the node's answers afterwards, so that neither a remembered
 * position nor another form of the list may alter them. Helper nodes write to strings owned by the
 * test, which turns the order of notification and destruction into comparable text.
 */
#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/tests/ContainerTestSupport.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/core/tests/TestMessage.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

using test::referencesOf;
using test::ScriptCall;

/** A node that records, in one shared log, when it is notified. */
class LoggingNode : public ObjectNode {
public:
    // The log is kept by reference, so the string must still exist whenever the node is notified.
    LoggingNode(const char* name, std::string& log) : ObjectNode(String(name)), log(log) {}
    // Each name ends in ";", so one string comparison checks both who was told and in which order.
    // The node does not pass the message on; reaching its children is left to notifyChildren.
    void notify(ISubject*, IMessage&) override { log += getName().toUTF8() + ";"; }

private:
    std::string& log;
};

/** A small tree: root / {a / {b}, c}. The root holds the only reference to each child. */
class ObjectNodeTest : public testing::Test {
protected:
    void SetUp() override {
        // The members a, b and c are plain pointers, because addChild takes over the reference
        // that new gives. They stay valid as long as the tree, or a reference a test adds, holds
        // the nodes.
        root = makeRef<ObjectNode>(String("root"));
        a = new ObjectNode(String("a"));
        b = new ObjectNode(String("b"));
        c = new ObjectNode(String("c"));
        ASSERT_TRUE(root->addChild(a));
        ASSERT_TRUE(a->addChild(b));
        ASSERT_TRUE(root->addChild(c));
    }

    static std::string pathOf(const ObjectNode* node) {
        String path;
        // A failed getPath still leaves text in path, so the failure is marked and the partial
        // text shown with it.
        return node->getPath(path) ? path.toUTF8() : "<false: " + path.toUTF8() + ">";
    }

    ObjectRef<ObjectNode> root;
    ObjectNode* a = nullptr;
    ObjectNode* b = nullptr;
    ObjectNode* c = nullptr;
};

TEST_F(ObjectNodeTest, NewNodeHasNothing) {
    ObjectRef<ObjectNode> node;
    node = makeRef<ObjectNode>();
    EXPECT_EQ(node->countChildren(), 0);
    EXPECT_EQ(node->getChild(0), nullptr);
    EXPECT_EQ(node->findChild(String("a")), nullptr);
    // A node that has never had a child has no array to give. One whose children were removed
    // gives an empty array instead.
    EXPECT_EQ(node->getChildren(), nullptr);
    EXPECT_EQ(node->getParent(), nullptr);
    // A node without a parent is its own root.
    EXPECT_EQ(node->getRoot(), static_cast<IObjectNode*>(node.get()));
    // The node a is a child of root and not of this node, so the removal is refused.
    EXPECT_FALSE(node->removeChild(a));
    ObjectRef<Iterator> it;
    it.adopt(node->newIterator());
    EXPECT_TRUE(it->done());
    EXPECT_EQ(it->next(), nullptr);
    EXPECT_EQ(it->previous(), nullptr);
}

TEST_F(ObjectNodeTest, AddingIsRefusedForNullParentedSelfAndAncestors) {
    // A refused call leaves the tree and the references as they were, so b and root are not
    // released after these calls. insertChild and addChildSorted refuse a child that has a parent
    // just as addChild does.
    EXPECT_FALSE(root->addChild(nullptr));
    EXPECT_FALSE(root->addChild(b));    // has a parent already
    EXPECT_FALSE(a->addChild(b));       // the same child twice
    EXPECT_FALSE(b->addChild(root));    // an ancestor would close a cycle
    EXPECT_FALSE(root->addChild(root)); // itself
    EXPECT_FALSE(root->insertChild(0, b));
    EXPECT_FALSE(root->addChildSorted(b));
    EXPECT_EQ(root->countChildren(), 2);
    EXPECT_EQ(b->getParentNode(), a);
}

TEST_F(ObjectNodeTest, InsertRemoveAndMoveToAnotherParent) {
    ObjectNode* d = new ObjectNode(String("d"));
    // root has two children, so 0 to 2 are the positions that can be inserted at, and 3 would
    // leave a gap.
    EXPECT_FALSE(root->insertChild(3, d));
    EXPECT_EQ(d->getParent(), nullptr); // refused: still the caller's, without parent
    // Goes between the two present children, giving a, d, c.
    EXPECT_TRUE(root->insertChild(1, d));
    EXPECT_EQ(root->getChild(1), static_cast<IObjectNode*>(d));
    EXPECT_EQ(d->getParentNode(), root.get());

    EXPECT_TRUE(a->removeChild(b));
    EXPECT_FALSE(a->removeChild(b));
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(referencesOf(b), 1); // the caller's now
    // The reference that removeChild handed back goes straight to the new parent, so no retain or
    // release is needed for the move.
    EXPECT_TRUE(c->addChild(b));
    EXPECT_EQ(pathOf(b), "root/c/b");
}

TEST_F(ObjectNodeTest, SortedChildrenAndLookupByClass) {
    ObjectRef<ObjectNode> parent;
    parent = makeRef<ObjectNode>(String("p"));
    std::string log;
    auto* logging = new LoggingNode("x", log);
    ASSERT_TRUE(parent->addChild(new ObjectNode(String("y"))));
    ASSERT_TRUE(parent->addChildSorted(logging));
    // Both children count as ObjectNode, the LoggingNode through its base class, so the first in
    // the list must come back, whatever order the sorted insertion gave.
    EXPECT_EQ(parent->findChildOfClass(ObjectNode::typeInfo), parent->getChild(0));
    EXPECT_EQ(parent->findChildOfClass(ObjectArray::typeInfo), nullptr);
    EXPECT_EQ(parent->findChild(String("x")), logging);
    EXPECT_EQ(parent->nameOf(logging).toUTF8(), "x");
    EXPECT_TRUE(parent->nameOf(nullptr).isEmpty());
}

TEST_F(ObjectNodeTest, PathsAndLookup) {
    EXPECT_EQ(pathOf(root.get()), "root");
    EXPECT_EQ(pathOf(b), "root/a/b");
    EXPECT_EQ(b->getRoot(), static_cast<IObjectNode*>(root.get()));

    // Lookup starts below the node it is called on, so "root/a" asks root for a child named root
    // and finds none. ".." steps to the parent and gives null above the root, while "." has no
    // such meaning and is not found. "a/" fails because a has no unnamed child for the empty last
    // part.
    const struct {
        const char* path;
        ObjectNode* expected;
    } cases[] = {
        {"a", a},      {"a/b", b},       {"a/../a", a},       {"a/b/../../c", c}, {"..", nullptr},
        {"", nullptr}, {"a/x", nullptr}, {"root/a", nullptr}, {"a/", nullptr},    {"./a", nullptr},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(root->lookupChild(String(row.path)), static_cast<IObjectNode*>(row.expected));
    }
    // From b this climbs to a, then to root, and goes down to c.
    EXPECT_EQ(b->lookupChild(String("../../c")), static_cast<IObjectNode*>(c));

    // An unnamed node stops the path.
    ObjectNode* unnamed = new ObjectNode;
    ObjectNode* below = new ObjectNode(String("leaf"));
    ASSERT_TRUE(c->addChild(unnamed));
    ASSERT_TRUE(unnamed->addChild(below));
    EXPECT_EQ(pathOf(below), "<false: /leaf>"); // what was built up to the unnamed node
    // The empty part between the slashes matches the unnamed child, so a node whose path cannot be
    // given in full can still be looked up.
    EXPECT_EQ(root->lookupChild(String("c//leaf")), static_cast<IObjectNode*>(below));
}

// Children found by name among siblings that share a start, differ in case or length, have none, or hold a
// 0 unit of their own (the units' own end is no end of theirs); in a short list, and in a long one that is
// looked up through its index.
class ObjectNodeFind : public testing::TestWithParam<int> {};

TEST_P(ObjectNodeFind, FindsTheChildOfExactlyThatName) {
    auto parent = makeRef<ObjectNode>(String("p"));
    // The padding takes the first positions and shares no name with those asked for below, so it
    // changes the length of the list but not the expected answers.
    for (int i = 0; i < GetParam(); ++i)
        ASSERT_TRUE(parent->addChild(new ObjectNode(String(("pad" + std::to_string(i)).c_str()))));
    // Builds a String from a counted run of units, because a terminated text would end at the
    // first 0 unit.
    const auto units = [](std::u16string_view text) {
        String made;
        made.appendCharacters(text.data(), static_cast<std::int32_t>(text.size()));
        return made;
    };
    // The eleven names differ pairwise, so each one has a single right answer. "n", "n\0x" and
    // "n\0y" can be told apart only by their full length and by the units after the 0, and the
    // default String stands for a child without a name.
    const String names[] = {String("gain"),
                            String("gains"),
                            String("Gain"),
                            String("gate"),
                            String(),
                            String("g"),
                            units(u"\u00e9q"),
                            units(u"\U0001F3B5"),
                            units(std::u16string_view(u"n\0x", 3)),
                            String("n"),
                            units(std::u16string_view(u"n\0y", 3))};
    std::vector<ObjectNode*> children;
    for (const String& name : names) {
        children.push_back(new ObjectNode(name));
        ASSERT_TRUE(parent->addChild(children.back()));
    }
    // Runs after the last child was added, so each name is sought among the complete set of
    // siblings.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(testing::Message() << "name " << i << ": " << names[i].toUTF8());
        EXPECT_EQ(parent->findChild(names[i]), children[i]);
        // A copy of another text object finds it too.
        const String copy =
            units(std::u16string_view(names[i].getCharacters(), static_cast<std::size_t>(names[i].length())));
        EXPECT_EQ(parent->findChild(copy), children[i]);
    }
    // Near misses: "gai" and "ga" are starts of present names, "gainz" has the length of "gains"
    // but another last letter, and "GAIN" differs from "gain" and "Gain" only in case.
    for (const char* absent : {"gai", "gainz", "GAIN", "x", "ga"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(parent->findChild(String(absent)), nullptr);
    }
    // The sizes are given explicitly because a view made from the pointer alone would stop at the
    // 0. "n\0" must match neither "n" nor "n\0x", and a lone 0 unit must not be taken for the
    // empty name.
    for (const std::u16string_view absent : {std::u16string_view(u"n\0", 2), std::u16string_view(u"n\0z", 3),
                                             std::u16string_view(u"g\0", 2), std::u16string_view(u"\0", 1)}) {
        SCOPED_TRACE(testing::Message()
                     << "absent, " << absent.size() << " units: " << units(absent).toUTF8());
        EXPECT_EQ(parent->findChild(units(absent)), nullptr);
    }
}

// With the eleven names above, this gives parents of 11 and of 51 children.
INSTANTIATE_TEST_SUITE_P(PaddedBy, ObjectNodeFind, testing::Values(0, 40));

// A child found in a long list (looked up through its index) is found where the list says after any
// change, as a walk over the list finds it: the first child of that name, or none.
struct FindAfterChangeCase {
    const char* what;
    /** Changes the list of parent after "ch5" was found; children holds "ch0" to "ch23" as they were. */
    std::function<void(ObjectNode& parent, const std::vector<ObjectNode*>& children)> change;
    const char* asked;
};

// GoogleTest calls this to print the parameter; the text tells more than the raw bytes of the
// struct would.
void PrintTo(const FindAfterChangeCase& c, std::ostream* os) { *os << c.what; }

/** Removes child from parent and lets go of the reference that comes back (the test keeps its own). */
void takeOut(ObjectNode& parent, ObjectNode* child) {
    // A failed ASSERT leaves this helper but not the test that called it. The release is then
    // skipped, which is right, as no reference came back.
    ASSERT_TRUE(parent.removeChild(child));
    child->release();
}

class ObjectNodeFindAfterChange : public testing::TestWithParam<FindAfterChangeCase> {};

TEST_P(ObjectNodeFindAfterChange, FindsTheFirstChildOfThatNameAsTheListIsNow) {
    const FindAfterChangeCase& c = GetParam();
    auto parent = makeRef<ObjectNode>(String("mixer"));
    std::vector<ObjectNode*> children;
    for (int i = 0; i < 24; ++i) {
        // Position and number agree at the start: children[5] is "ch5" and stands at index 5.
        children.push_back(new ObjectNode(String(("ch" + std::to_string(i)).c_str())));
        ASSERT_TRUE(parent->addChild(children.back()));
    }
    // This search has to come before the change: it gives the parent a position to remember, which
    // the change may then make wrong.
    ASSERT_EQ(parent->findChild(String("ch5")), children[5]);
    ASSERT_EQ(parent->findChild(String("ch5")), children[5]); // found again where it was
    // Kept alive whatever the change does, so that no freed node is looked at below.
    std::vector<ObjectRef<ObjectNode>> kept(children.begin(), children.end());
    // The vector children keeps the original order, so the cases can name a node by its old number
    // even after the list has shifted.
    c.change(*parent, children);

    const String asked(c.asked);
    // The expected child is found by a plain walk over the present names, stopping at the first
    // match. The cases therefore need not state it, and null is expected when no child has the
    // name.
    ObjectNode* expected = nullptr;
    for (std::int32_t i = 0; i < parent->countChildren() && !expected; ++i)
        if (parent->getChild(i)->getName().equals(asked))
            expected = static_cast<ObjectNode*>(parent->getChild(i));
    EXPECT_EQ(parent->findChild(asked), expected);
    EXPECT_EQ(parent->findChild(asked), expected); // and again, from where it was found
}

// The cases make a remembered result wrong in different ways: the name at that place changes, the
// place shifts, the child leaves the list, or a namesake appears before or after it. The first two
// change nothing and serve as the plain case.
const FindAfterChangeCase kFindAfterChangeCases[] = {
    {"nothing changed", [](ObjectNode&, const std::vector<ObjectNode*>&) {}, "ch5"},
    {"another name asked", [](ObjectNode&, const std::vector<ObjectNode*>&) {}, "ch6"},
    {"the found child renamed", [](ObjectNode&, const auto& children) { children[5]->setName(String("x")); },
     "ch5"},
    {"the found child renamed, asked by its new name",
     [](ObjectNode&, const auto& children) { children[5]->setName(String("x")); }, "x"},
    {"another child takes the found child's name",
     [](ObjectNode&, const auto& children) {
         // The name moves from index 5 to index 7 while the list keeps its order and length, so
         // only the renaming can show that the old answer no longer holds.
         children[5]->setName(String("x"));
         children[7]->setName(String("ch5"));
     },
     "ch5"},
    {"a child of that name put before it",
     [](ObjectNode& parent, const auto&) {
         // The new child stands at index 1 and pushes the old "ch5" to 6. Both have the name, and
         // the earlier one must be returned.
         ASSERT_TRUE(parent.insertChild(1, new ObjectNode(String("ch5"))));
     },
     "ch5"},
    {"an earlier child renamed to that name",
     [](ObjectNode&, const auto& children) { children[2]->setName(String("ch5")); }, "ch5"},
    {"the found child removed",
     [](ObjectNode& parent, const auto& children) { takeOut(parent, children[5]); }, "ch5"},
    {"a child before it removed",
     [](ObjectNode& parent, const auto& children) { takeOut(parent, children[0]); }, "ch5"},
    {"the found child moved to the end",
     [](ObjectNode& parent, const auto& children) {
         // The reference handed back by removeChild is the one addChild takes over. Index 5 now
         // holds "ch6", and the child asked for is at 23, the last place.
         ASSERT_TRUE(parent.removeChild(children[5]));
         ASSERT_TRUE(parent.addChild(children[5]));
     },
     "ch5"},
    {"the list cut short, the found child with it",
     [](ObjectNode& parent, const auto& children) {
         // Three children remain, so the remembered index 5 lies past the end. The loop runs over
         // the original vector, whose positions do not shift as the parent's list shrinks.
         for (std::size_t i = 3; i < children.size(); ++i)
             takeOut(parent, children[i]);
     },
     "ch5"},
    {"every child removed", [](ObjectNode& parent, const auto&) { parent.removeAll(); }, "ch5"},
    {"every child removed, then one of that name added",
     [](ObjectNode& parent, const auto&) {
         // The old "ch5" is still alive through the test's references, but it is no child any
         // more; the new node at index 0 is the answer.
         parent.removeAll();
         ASSERT_TRUE(parent.addChild(new ObjectNode(String("ch5"))));
     },
     "ch5"},
    {"a namesake appended, then the found child removed",
     [](ObjectNode& parent, const auto& children) {
         // The namesake is appended at index 24 and moves to 23 when the original leaves, which
         // makes it the first of that name.
         ASSERT_TRUE(parent.addChild(new ObjectNode(String("ch5"))));
         takeOut(parent, children[5]);
     },
     "ch5"},
    {"a namesake appended, then the found child renamed",
     [](ObjectNode& parent, const auto& children) {
         // Nothing shifts here: the namesake stays at index 24 and becomes the answer once the
         // original is called "x".
         ASSERT_TRUE(parent.addChild(new ObjectNode(String("ch5"))));
         children[5]->setName(String("x"));
     },
     "ch5"},
    {"a namesake removed from after it",
     [](ObjectNode& parent, const auto& children) {
         // For a moment two children have the name. Removing the later one must not lose the
         // earlier one, which never left index 5.
         children[9]->setName(String("ch5"));
         takeOut(parent, children[9]);
     },
     "ch5"},
    {"a child of that name added sorted",
     [](ObjectNode& parent, const auto&) {
         // Where the sorted insertion puts the node is left open; the walk in the test decides
         // which of the two namesakes comes first.
         ASSERT_TRUE(parent.addChildSorted(new ObjectNode(String("ch5"))));
     },
     "ch5"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ObjectNodeFindAfterChange, testing::ValuesIn(kFindAfterChangeCases),
                         test::CaseName{});

// The children read the same through every face, whichever form the list has taken: a node keeps a plain
// list until something asks for it as an array.
struct ChildListCase {
    const char* what;
    /** Changes parent, which holds "n0" to "n4"; children are those five. */
    std::function<void(ObjectNode& parent, const std::vector<ObjectNode*>& children)> change;
    // The expected order is written out here, so every way of reading the children is checked
    // against the same text and not just against each other.
    const char* names; // the names in list order afterwards, joined by ","
};

void PrintTo(const ChildListCase& c, std::ostream* os) { *os << c.what; }

class ObjectNodeChildList : public testing::TestWithParam<ChildListCase> {};

TEST_P(ObjectNodeChildList, ReadsTheSameThroughEveryFace) {
    const ChildListCase& c = GetParam();
    auto parent = makeRef<ObjectNode>(String("p"));
    std::vector<ObjectNode*> children;
    for (int i = 0; i < 5; ++i) {
        children.push_back(new ObjectNode(String(("n" + std::to_string(i)).c_str())));
        ASSERT_TRUE(parent->addChild(children.back()));
    }
    // Each child now has two references, the parent's and this one. A case that takes a child out
    // gives up the parent's share, and this one keeps the node readable.
    std::vector<ObjectRef<ObjectNode>> kept(children.begin(), children.end());
    c.change(*parent, children);

    // The reads by index come before the test calls getChildren, so they see the list in the form
    // the change left it in.
    std::string byIndex;
    for (std::int32_t i = 0; i < parent->countChildren(); ++i) {
        byIndex += (i ? "," : "") + parent->getChild(i)->getName().toUTF8();
        EXPECT_EQ(parent->getChild(i)->getParent(), static_cast<IObjectNode*>(parent.get()));
    }
    EXPECT_EQ(byIndex, c.names);
    // The index one past the end and a negative index both give null.
    EXPECT_EQ(parent->getChild(parent->countChildren()), nullptr);
    EXPECT_EQ(parent->getChild(-1), nullptr);

    std::string byIterator;
    ObjectRef<Iterator> it;
    // The iterator comes with a reference of its own, which adopt takes over without adding
    // another.
    it.adopt(parent->newIterator());
    while (Object* item = it->next())
        byIterator += (byIterator.empty() ? "" : ",") + static_cast<ObjectNode*>(item)->getName().toUTF8();
    EXPECT_EQ(byIterator, c.names);

    const ObjectArray* array = parent->getChildren();
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->count(), parent->countChildren());
    // The array holds Object pointers and getChild returns an IObjectNode, so the pointer goes
    // through ObjectNode to be compared as the same base.
    for (std::int32_t i = 0; i < array->count(); ++i)
        EXPECT_EQ(array->at(i), static_cast<Object*>(static_cast<ObjectNode*>(parent->getChild(i))));
    EXPECT_EQ(parent->getChildren(), array) << "made once";

    parent.reset(); // lets go of exactly its own references
    // Covers the children taken out earlier as well: whatever the case did, one reference must be
    // left, the one in kept, and no parent.
    for (const auto& child : kept) {
        EXPECT_EQ(child->getParent(), nullptr);
        EXPECT_EQ(referencesOf(child.get()), 1) << child->getName().toUTF8();
    }
}

const ChildListCase kChildListCases[] = {
    {"appended only", [](ObjectNode&, const auto&) {}, "n0,n1,n2,n3,n4"},
    {"one taken from the middle", [](ObjectNode& p, const auto& c) { takeOut(p, c[2]); }, "n0,n1,n3,n4"},
    {"the first and the last taken",
     [](ObjectNode& p, const auto& c) {
         // Taken by their original numbers, so removing the first does not change which node is
         // meant by the second call.
         takeOut(p, c[0]);
         takeOut(p, c[4]);
     },
     "n1,n2,n3"},
    {"appended after it was read as an array",
     [](ObjectNode& p, const auto& c) {
         // Asking for the array first makes the later removal and append work on the list in its
         // array form.
         ASSERT_NE(p.getChildren(), nullptr);
         takeOut(p, c[1]);
         // takeOut released the parent's reference, and addChild takes over a new one. Without
         // this retain, the parent would use up the reference that kept holds.
         c[1]->retain();
         ASSERT_TRUE(p.addChild(c[1]));
     },
     "n0,n2,n3,n4,n1"},
    {"inserted",
     [](ObjectNode& p, const auto&) { ASSERT_TRUE(p.insertChild(1, new ObjectNode(String("x")))); },
     "n0,x,n1,n2,n3,n4"},
    {"all taken, then one appended",
     [](ObjectNode& p, const auto& c) {
         // Afterwards the list starts again from empty, so the child that stood at index 3 is
         // found at index 0.
         p.removeAll();
         c[3]->retain();
         ASSERT_TRUE(p.addChild(c[3]));
     },
     "n3"},
    {"grown well past its first room",
     [](ObjectNode& p, const auto&) {
         // The list grows from 5 to 40 children and shrinks back to 5.
         for (int i = 5; i < 40; ++i)
             ASSERT_TRUE(p.addChild(new ObjectNode(String(("n" + std::to_string(i)).c_str()))));
         // Removing index 5 moves the next child into its place, so the same index is used 35
         // times. The release in takeOut frees these nodes, since nothing else holds them.
         for (int i = 5; i < 40; ++i)
             takeOut(p, static_cast<ObjectNode*>(p.getChild(5)));
     },
     "n0,n1,n2,n3,n4"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ObjectNodeChildList, testing::ValuesIn(kChildListCases), test::CaseName{});

TEST_F(ObjectNodeTest, EmptiedListIsReadAsAnEmptyArray) {
    // Takes out b, the one child of a. The list exists by now, so getChildren gives an array with
    // no elements where a new node gives null.
    a->removeAll();
    ASSERT_NE(a->getChildren(), nullptr);
    EXPECT_EQ(a->getChildren()->count(), 0);
}

TEST_F(ObjectNodeTest, UIDIsMadeOnceAndNotCopied) {
    // The second call must return the same UID, so whatever getUID made first has to be stored in
    // the node.
    const UID first = a->getUID();
    EXPECT_FALSE(first.isNull());
    EXPECT_EQ(a->getUID(), first);
    ObjectRef<Object> copy;
    copy.adopt(a->clone());
    auto* copied = static_cast<ObjectNode*>(copy.get());
    // A clone identifies itself as another node, but its class ID stays that of ObjectNode.
    EXPECT_NE(copied->getUID(), first);
    EXPECT_EQ(copied->getClassID(), ObjectNode::typeInfo.getClassID());
}

TEST_F(ObjectNodeTest, CloneCopiesTheSubtreeWithoutParent) {
    ObjectRef<Object> made;
    // Cloning starts at a, which has a parent; the copy must not point to it. For that reason the
    // path of the copied child is "a/b" and not "root/a/b".
    made.adopt(a->clone());
    auto* copy = static_cast<ObjectNode*>(made.get());
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->getName().toUTF8(), "a");
    ASSERT_EQ(copy->countChildren(), 1);
    auto* copiedB = static_cast<ObjectNode*>(copy->getChild(0));
    EXPECT_NE(copiedB, b);
    // The copied child must point to the copied parent, or its path and root would lead back into
    // the original tree.
    EXPECT_EQ(copiedB->getParentNode(), copy);
    EXPECT_EQ(pathOf(copiedB), "a/b");
}

// A child that something else keeps alive must not point at a parent that let it go.
TEST_F(ObjectNodeTest, SurvivingChildrenForgetTheirParent) {
    // Constructing from the pointer adds a reference, so these nodes outlive their removal or the
    // destruction of their parent.
    ObjectRef<ObjectNode> keptB(b);
    ObjectRef<ObjectNode> keptC(c);

    a->removeAll();
    EXPECT_EQ(a->countChildren(), 0);
    EXPECT_EQ(keptB->getParent(), nullptr);
    EXPECT_EQ(keptB->getRoot(), static_cast<IObjectNode*>(keptB.get()));

    // Given a child while it has no parent, to show below that a whole subtree moves along when
    // its top is added elsewhere.
    ASSERT_TRUE(keptB->addChild(new ObjectNode(String("grandchild"))));
    root.reset(); // destroys root and a; c survives
    EXPECT_EQ(keptC->getParent(), nullptr);
    EXPECT_EQ(keptC->getParentNode(), nullptr);
    // The destroyed root gave back the one reference it held, leaving the test's own.
    EXPECT_EQ(referencesOf(keptC), 1);

    ObjectRef<ObjectNode> newParent;
    newParent = makeRef<ObjectNode>(String("home"));
    keptB->retain(); // addChild takes over a reference
    ASSERT_TRUE(newParent->addChild(keptB));
    keptC->retain();
    ASSERT_TRUE(newParent->addChild(keptC));
    EXPECT_EQ(pathOf(keptC), "home/c");
    // Nothing in the grandchild was changed by the move; its path follows the parents as they are
    // now.
    EXPECT_EQ(pathOf(static_cast<ObjectNode*>(keptB->getChild(0))), "home/b/grandchild");
}

TEST_F(ObjectNodeTest, NotifyChildrenDepthFirst) {
    std::string log;
    ObjectRef<ObjectNode> top;
    top = makeRef<ObjectNode>(String("top"));
    auto* first = new LoggingNode("1", log);
    top->addChild(first);
    first->addChild(new LoggingNode("1.1", log));
    first->addChild(new LoggingNode("1.2", log));
    top->addChild(new LoggingNode("2", log));
    test::TestMessage message("changed");
    // Without recursion the two direct children are told and the nodes under "1" are not.
    top->notifyChildren(nullptr, message, false);
    EXPECT_EQ(log, "1;2;");
    log.clear();
    // With recursion a node is told before its own children, and its whole subtree before its next
    // sibling.
    top->notifyChildren(nullptr, message, true);
    EXPECT_EQ(log, "1;1.1;1.2;2;");
}

/** Logs its notification, then lets go of the reference that holder keeps (its parent's only one). */
class DroppingNode : public LoggingNode {
public:
    DroppingNode(const char* name, std::string& log, ObjectRef<ObjectNode>& holder)
        : LoggingNode(name, log), holder(holder) {}
    void notify(ISubject* subject, IMessage& message) override {
        // Logging comes first because the reset may free the parent and this node with it; nothing
        // of the node is used after it.
        LoggingNode::notify(subject, message);
        holder.reset();
    }

private:
    // Refers to the test's own ObjectRef, so that resetting it here empties the variable in the
    // test.
    ObjectRef<ObjectNode>& holder;
};

/** Writes its name to the log when it is destroyed. */
class MortalNode : public ObjectNode {
public:
    MortalNode(const char* name, std::string& deaths) : ObjectNode(String(name)), deaths(deaths) {}
    // The base part is still whole while this destructor runs, so the name can be read. The string
    // must outlive the node.
    ~MortalNode() override { deaths += getName().toUTF8() + ";"; }

private:
    std::string& deaths;
};

// The node lives until the walk is over, so the children after the one that dropped it are told too.
TEST_F(ObjectNodeTest, NotifyChildrenSurvivesAChildThatDropsTheNode) {
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "flat");
        std::string log;
        std::string deaths;
        ObjectRef<ObjectNode> holder;
        holder = makeRef<MortalNode>("top", deaths);
        // A plain pointer is needed for the call, as holder becomes empty in the middle of the
        // walk. It is not used again after notifyChildren returns, since the node is gone by then.
        ObjectNode* top = holder.get();
        top->addChild(new LoggingNode("1", log));
        auto* dropping = new DroppingNode("2", log, holder);
        top->addChild(dropping);
        // In the recursive run this node is told after its parent has dropped the top node, so the
        // walk must also get safely down into that subtree.
        dropping->addChild(new LoggingNode("2.1", log));
        top->addChild(new LoggingNode("3", log));

        test::TestMessage message("changed");
        top->notifyChildren(nullptr, message, recursive);
        EXPECT_EQ(log, recursive ? "1;2;2.1;3;" : "1;2;3;");
        // A single entry shows that the top node was destroyed exactly once, and by the time the
        // call returned.
        EXPECT_EQ(deaths, "top;"); // and freed once the walk was over
    }
}

TEST_F(ObjectNodeTest, ScriptFind) {
    // A path that is not found, an argument that is no text and an empty argument all count as
    // handled calls: invokeMethod returns true and the result is a null object.
    const struct {
        const char* what;
        Variant argument;
        IScriptable* expected;
    } cases[] = {
        {"path", Variant("a/b"), b},
        {"missing", Variant("a/z"), nullptr},
        {"number", Variant(std::int32_t(1)), nullptr},
        {"nothing", Variant(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptCall call("find", {c.argument});
        // Starts as a number, so a call that left the result untouched would fail the isObject
        // check.
        Variant result(std::int32_t(5));
        ASSERT_TRUE(root->invokeMethod(result, call));
        EXPECT_TRUE(result.isObject());
        // The result only refers to the child, whose reference stays with the parent.
        EXPECT_FALSE(result.isOwned());
        EXPECT_EQ(result.asObject(), c.expected);
    }
    ScriptCall other("lookup", {Variant("a")});
    Variant result;
    // A method name the node does not know is reported by false.
    EXPECT_FALSE(root->invokeMethod(result, other));
}

TEST_F(ObjectNodeTest, ScriptFindForAPeerOnlyDescends) {
    // local is what the full lookup finds and peer what may be reached inside a PeerCallScope.
    // They differ for paths with "..": "a/../c" ends at a child of the starting node and is still
    // not given to a peer, as it goes up on the way.
    const struct {
        const char* what;
        const char* path;
        IScriptable* local;
        IScriptable* peer;
    } cases[] = {
        {"a path down", "a/b", b, b},
        {"up and down again", "a/../c", c, nullptr},
        {"above the node", "..", nullptr, nullptr},
        {"a sibling from below", "../c", c, nullptr},
        {"a dot segment", "./a", nullptr, nullptr},
        {"an empty segment", "a//b", nullptr, nullptr},
        {"a trailing slash", "a/", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Paths that begin with "../" are asked from a, so that there is a parent to climb to. The
        // bare ".." does not match this test and is asked from root, above which there is nothing.
        ObjectNode* from = std::string(c.path).rfind("../", 0) == 0 ? a : root.get();
        ScriptCall call("find", {Variant(c.path)});
        Variant result;
        ASSERT_TRUE(from->invokeMethod(result, call));
        EXPECT_EQ(result.asObject(), c.local) << "a local caller";
        {
            // Two scopes are nested on purpose; isActive must be false again after both have
            // ended.
            const PeerCallScope peer;
            const PeerCallScope nested;
            // Uses the same result variable, so a child found by the local call has to be
            // overwritten with null where the peer gets nothing.
            ASSERT_TRUE(from->invokeMethod(result, call));
        }
        EXPECT_EQ(result.asObject(), c.peer) << "a peer";
        EXPECT_FALSE(PeerCallScope::isActive());
    }
}

TEST_F(ObjectNodeTest, DescendingPaths) {
    // Only a part that is exactly "." or ".." is special. Longer parts made of or starting with
    // dots, such as "..." and "..c", are ordinary names.
    for (const char* path : {"a", "a/b", "a.b/..c", "...", ".a"})
        EXPECT_TRUE(ObjectNode::isDescendingPath(String(path))) << path;
    // An empty part is refused at the start, in the middle and at the end, and so is the empty
    // path.
    for (const char* path : {"", ".", "..", "a/..", "/a", "a/", "a//b", "a/./b"})
        EXPECT_FALSE(ObjectNode::isDescendingPath(String(path))) << path;
    EXPECT_EQ(root->lookupDescendant(String("a/b")), static_cast<IObjectNode*>(b));
    // b does have a parent, so null here comes from the rule against going up and not from a
    // missing node.
    EXPECT_EQ(b->lookupDescendant(String("..")), nullptr);
}

TEST_F(ObjectNodeTest, FaceAndRecord) {
    IObjectNode* face = queryInterface<IObjectNode>(root->asUnknown());
    ASSERT_EQ(face, static_cast<IObjectNode*>(root.get()));
    // queryInterface added a reference for the caller, which the release below gives back.
    EXPECT_EQ(referencesOf(root), 2);
    face->release();
    EXPECT_EQ(ClassList::instance().findByName("ObjectNode"), &ObjectNode::typeInfo);
    // The method table names "find" first, the same name the script tests call through
    // invokeMethod.
    EXPECT_STREQ(ObjectNode::typeInfo.getMethods()[0].name, "find");
    ObjectRef<Object> made;
    // Creation by class name takes no node name, so the new node is unnamed.
    made.adopt(ClassList::instance().createObject("ObjectNode"));
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(static_cast<ObjectNode*>(made.get())->getName().isEmpty());
}

} // namespace
} // namespace tz

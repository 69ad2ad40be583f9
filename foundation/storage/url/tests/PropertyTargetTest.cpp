/*
 * Tests how a dotted path is walked, from a start object or a registered location, to the object
 * that holds the last property and to that property's name. Scriptable nodes play the objects;
 * they answer from their maps and record the names they were asked for. The fixture builds a small
 * tree and registers a second document in the shared object table, which it empties afterwards.
 * The last test drives the table directly and follows its reference counts.
 */
#include "foundation/storage/url/PropertyTarget.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/ObjectTable.h"
#include "foundation/storage/url/Url.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A scriptable node: object properties lead to child nodes, plain values are numbers. "fresh" answers a
    new node that only the answer keeps alive. */
class Node : public Object {
public:
    explicit Node(const char* label) : label(label) {}
    bool getProperty(Variant& value, const char* name) const override {
        // Recorded before the lookup, so names that lead nowhere are seen too; the list is mutable
        // because this method is const.
        asked.push_back(name);
        if (std::string(name) == "fresh") {
            Node* made = new Node("fresh");
            value.setObjectShared(made);
            // The value holds a reference of its own by now, so the one from new is given up and
            // the node lives as long as the answer or whoever retains it.
            made->release();
            return true;
        }
        if (const auto child = children.find(name); child != children.end()) {
            value.setObject(child->second.get());
            return true;
        }
        if (const auto number = numbers.find(name); number != numbers.end()) {
            value.setInt(number->second);
            return true;
        }
        return false;
    }
    Node* add(const char* name, const char* childLabel) {
        Node* child = new Node(childLabel);
        // The map entry takes over the reference from new, so the returned pointer is borrowed and
        // stays valid while this node holds the child.
        children[name].adopt(child);
        return child;
    }

    std::string label;
    std::map<std::string, ObjectRef<Node>> children;
    std::map<std::string, std::int32_t> numbers;
    mutable std::vector<std::string> asked;
};

std::string labelOf(const PropertyTarget& target) {
    Object* object = Object::castFrom(target.object.get());
    // The cast relies on Node being the one class these tests resolve to.
    return object ? static_cast<Node*>(object)->label : "(none)";
}

class PropertyTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = makeRef<Node>("X");
        // add returns the child, so b goes below a and not below the root.
        root->add("a", "A")->add("b", "B");
        root->add("x[1.5]", "XB");
        root->add("x[a.b[c.d]]", "Nested");
        root->numbers["n"] = 3;
        document = makeRef<Node>("Doc");
        document->add("a", "DocA");
        // Lets a path such as "://root/doc.a.c" start at this document instead of the start
        // object.
        getObjectTable().registerObject(Url(String("://root/doc")), document->asUnknown());
    }
    void TearDown() override { getObjectTable().removeAll(); }

    ObjectRef<Node> root;
    ObjectRef<Node> document;
};

TEST_F(PropertyTargetTest, ResolvesPathsFromAStartObject) {
    // Steps before the last separating dot are followed, and the rest becomes the name: "a.b.c"
    // asks X for a and A for b, then leaves c to the caller. When a step fails, object and name
    // both come back empty, so no half-resolved target is returned.
    const struct {
        const char* path;
        const char* object;
        const char* name;
    } cases[] = {
        {"a.b.c", "B", "c"},
        {"c", "X", "c"},
        {"a.b", "A", "b"},
        {"x[1.5].y", "XB", "y"},          // the dot in brackets does not separate
        {"x[a.b[c.d]].y", "Nested", "y"}, // nor in nested brackets
        {"x[1.5", "X", "x[1.5"},          // an open bracket keeps the rest together
        {"a.", "A", ""},
        {"", "X", ""},
        {nullptr, "X", ""},
        {"missing.c", "(none)", ""},
        {"n.c", "(none)", ""}, // a number is no object
        {"a.missing.c", "(none)", ""},
        {"a].b", "(none)", ""}, // a stray bracket stays in the segment
        {"://root/doc.a.c", "DocA", "c"},
        {"://root/doc.c", "Doc", "c"},
        {"://root/doc", "(none)", ""}, // no property after the location
        {"://nowhere/x.c", "(none)", ""},
        {"://root/doc.missing.c", "(none)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        const PropertyTarget target = PropertyTarget::resolve(root.get(), c.path);
        EXPECT_EQ(labelOf(target), c.object);
        EXPECT_STREQ(target.name.str(), c.name);
    }
}

TEST_F(PropertyTargetTest, SegmentsAreAskedWithTheirBrackets) {
    PropertyTarget::resolve(root.get(), "x[1.5].y");
    // The name y is missing because resolving does not read the last property.
    EXPECT_EQ(root->asked, std::vector<std::string>{"x[1.5]"});
}

TEST_F(PropertyTargetTest, WithoutStartTheWholePathIsTheName) {
    for (const char* path : {"a.b.c", "://root/doc.a.c", ""}) {
        SCOPED_TRACE(path);
        // Without a start object, not even a registered location is looked up.
        const PropertyTarget target = PropertyTarget::resolve(nullptr, path);
        EXPECT_EQ(target.object.get(), nullptr);
        EXPECT_STREQ(target.name.str(), path);
    }
}

TEST_F(PropertyTargetTest, ResultKeepsAnObjectThatOnlyThePropertyAnswerHeld) {
    // Both nodes on the way are made on request; the second would vanish with its answer if the
    // result did not retain it.
    const PropertyTarget target = PropertyTarget::resolve(root.get(), "fresh.fresh.value");
    ASSERT_EQ(labelOf(target), "fresh");
    EXPECT_STREQ(target.name.str(), "value");
    EXPECT_EQ(target.object->retain(), 2); // the result's reference and this one
    target.object->release();
}

TEST(ObjectTable, RegisterReplaceAndRemove) {
    IObjectTable& table = getObjectTable();
    ObjectRef<Object> first;
    first = makeRef<Object>();
    ObjectRef<Object> second;
    second = makeRef<Object>();
    const Url location(String("memory://host/item"));

    EXPECT_EQ(table.lookupObject(location), nullptr);
    table.registerObject(location, first->asUnknown());
    table.registerObject(location, second->asUnknown());
    // A second Url with the same text finds the entry, so the key is the location's value. The
    // result carries a reference, which is released below.
    IUnknown* found = table.lookupObject(Url(String("memory://host/item")));
    EXPECT_EQ(found, second->asUnknown());
    if (found) found->release();
    // retain returns the new count: the test's own reference plus this one make 2, and a table
    // still holding the object would make it 3.
    EXPECT_EQ(first->retain(), 2); // the table let go of the replaced object
    first->release();

    // Registering null removes the entry and releases its object.
    table.registerObject(location, nullptr);
    EXPECT_EQ(table.lookupObject(location), nullptr);
    EXPECT_EQ(second->retain(), 2);
    second->release();
    table.removeAll();
}

} // namespace
} // namespace tz

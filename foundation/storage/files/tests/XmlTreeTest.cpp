/*
 * Checks XML nodes and trees through their C++ interface and through script messages and
 * properties. Most tests build a tree in code or load it from a string, then compare a one-line
 * description, the saved bytes or an error text with a literal. The helpers at the top carry that
 * path: text goes through a memory stream into the tree and back out, and script calls go through
 * a message and a variant. Reference counts are checked by calling retain, whose result includes
 * that very call, and releasing again. Tables of cases run in order, and some cases build on
 * earlier ones.
 */
#include "foundation/storage/files/XmlTree.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

/** name[key=value,...](children) for a node and its subtree; attributes and children only when present. */
std::string describe(const ObjectNode& node) {
    // An element a with attributes b=3 and a=2 and a child c gives "a[b=3,a=2](c)". Texts and
    // comments are left out, so tests must check those separately.
    std::string text = node.getName().toUTF8();
    // The tree may also hold plain ObjectNodes, which have no attributes, so the class is checked
    // before the cast.
    if (node.canCast(XmlNode::typeInfo)) {
        if (const StringDictionary* attributes = static_cast<const XmlNode&>(node).getAttributes()) {
            text += "[";
            for (std::int32_t i = 0; i < attributes->countEntries(); ++i) {
                if (i > 0) text += ",";
                text += String(const_cast<IString*>(attributes->getKeyAt(i)), false).toUTF8() + "=" +
                        String(const_cast<IString*>(attributes->getValueAt(i)), false).toUTF8();
            }
            text += "]";
        }
    }
    if (node.countChildren() > 0) {
        text += "(";
        for (std::int32_t i = 0; i < node.countChildren(); ++i) {
            if (i > 0) text += " ";
            // This cast is unchecked: a described tree may hold only children derived from
            // ObjectNode.
            text += describe(*static_cast<ObjectNode*>(node.getChild(i)));
        }
        text += ")";
    }
    return text;
}

// Answers what loadFromStream answers, so a test can expect either outcome. The length is passed
// explicitly, which lets an empty document through as zero bytes.
bool load(XmlTree& tree, const std::string& document) {
    MemoryStream stream;
    stream.write(document.data(), static_cast<std::int32_t>(document.size()));
    // Writing leaves the position behind the last byte. Without going back to the start, the load
    // would find nothing to read.
    stream.seek(0, IStream::kSeekSet);
    return tree.loadFromStream(stream);
}

/** The saved document, or "<failed>" when saving answered false. */
std::string save(const XmlTree& tree) {
    MemoryStream stream;
    if (!tree.saveToStream(stream)) return "<failed>";
    // Built from pointer and size, since the buffer need not end in a zero byte.
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

// Puts depth elements of the same name into one another: nested("n", 2) gives "<n><n></n></n>".
// The closing tags need no reversing because the names are all equal.
std::string nested(const char* name, int depth) {
    std::string open, close;
    for (int i = 0; i < depth; ++i) {
        open += std::string("<") + name + ">";
        close += std::string("</") + name + ">";
    }
    return open + close;
}

// Invokes a method as a script would, with at most two arguments. A refused message is a test
// failure that names the method, so calls expected to be refused must use invokeMethod directly.
Variant call(Object& object, const char* method, const std::vector<Variant>& arguments = {}) {
    ObjectRef<Message> message;
    if (arguments.empty())
        message = makeRef<Message>(MutableCString(method));
    else if (arguments.size() == 1)
        message = makeRef<Message>(MutableCString(method), arguments[0]);
    else
        message = makeRef<Message>(MutableCString(method), arguments[0], arguments[1]);
    Variant result;
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void.
    EXPECT_TRUE(object.invokeMethod(result, *message)) << method;
    return result;
}

// Reads a property as a script would. An unknown name fails the test but still returns the
// variant, so the caller carries on with whatever it holds.
Variant property(const Object& object, const char* name) {
    Variant value;
    EXPECT_TRUE(object.getProperty(value, name)) << name;
    return value;
}

// The value adds no reference: the counts at the end of AddChildTakesOnlyXmlNodesWithoutParent
// leave no room for one while its table still lives. The object must therefore outlive the value.
Variant objectValue(Object* object) {
    Variant value;
    value.setObject(object);
    return value;
}

// The pointer is borrowed from the variant. Using it on a temporary result works only within the
// same expression, while that result still lives.
XmlNode* nodeOf(const Variant& value) { return unknown_cast<XmlNode>(value.asUnknown()); }

// A plain character pointer, so one operand of a + must be a std::string; where both sides are
// literals, the tests wrap one of them.
constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// ---- nodes -------------------------------------------------------------------------------------------

TEST(XmlNodeTest, NewNodeIsEmptyAndAnswersBothFaces) {
    // Covers a node's starting state, its two interfaces and creation by class name.
    ObjectRef<XmlNode> node;
    node = makeRef<XmlNode>("a");
    EXPECT_EQ(node->getName(), "a");
    EXPECT_TRUE(node->getText().isEmpty());
    EXPECT_TRUE(node->getComment().isEmpty());
    EXPECT_EQ(node->getAttributes(), nullptr);
    EXPECT_TRUE(node->getAttribute("x").isEmpty());
    EXPECT_EQ(node->getAttributes(), nullptr); // reading makes no dictionary
    EXPECT_EQ(node->countChildren(), 0);

    // Each successful queryInterface adds a reference, which is released at once. A leftover one
    // would raise the count checked below above 2.
    void* face = nullptr;
    ASSERT_EQ(node->queryInterface(IXmlNode::iid, &face), kResultOk);
    // The expected pointer is cast to the interface first, because each base of an object can have
    // an address of its own and face is an untyped pointer.
    EXPECT_EQ(face, static_cast<IXmlNode*>(node.get()));
    static_cast<IUnknown*>(face)->release();
    ASSERT_EQ(node->queryInterface(IObjectNode::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<IObjectNode*>(node.get()));
    static_cast<IUnknown*>(face)->release();
    EXPECT_EQ(node->retain(), 2);
    node->release();

    ObjectRef<Object> made;
    // The created object arrives with a reference that adopt takes over without adding another.
    made.adopt(ClassList::instance().createObject("XmlNode"));
    ASSERT_TRUE(made && made->canCast(XmlNode::typeInfo));
    EXPECT_TRUE(static_cast<XmlNode*>(made.get())->getName().isEmpty());
    made.adopt(ClassList::instance().createObject("XmlTree"));
    ASSERT_TRUE(made && made->canCast(XmlTree::typeInfo));
    // A new tree already has a root, though one without a name. Many tests below rely on this and
    // merely name it.
    ASSERT_NE(static_cast<XmlTree*>(made.get())->getRoot(), nullptr);
    EXPECT_TRUE(static_cast<XmlTree*>(made.get())->getRoot()->getName().isEmpty());
}

// Setting b a second time replaces its value in place: b=1, a=2, b=3 ends as b=3, a=2 and not as
// a=2, b=3.
TEST(XmlNodeTest, AttributesKeepTheOrderOfTheirFirstSetting) {
    XmlNode node("a");
    node.setAttribute("b", "1");
    node.setAttribute("a", "2");
    node.setAttribute("b", "3");
    EXPECT_EQ(describe(node), "a[b=3,a=2]");
    EXPECT_EQ(node.getAttribute("b"), "3");
    EXPECT_TRUE(node.getAttribute("B").isEmpty()); // keys are case-sensitive
}

// Two children may share a name; looking up by name then stops at the first, so "item" answers
// "one" and never "two".
TEST(XmlNodeTest, NewChildAppendsAndChildTextReadsTheFirstOfAName) {
    ObjectRef<XmlNode> node;
    node = makeRef<XmlNode>("list");
    IXmlNode* first = node->newChild("item");
    IXmlNode* second = node->newChild("item");
    ASSERT_TRUE(first && second);
    first->setText("one");
    second->setText("two");
    // The parent takes over the reference that new gives, so nothing here releases the node.
    node->addChild(new ObjectNode("plain"));

    EXPECT_EQ(describe(*node), "list(item item plain)");
    EXPECT_EQ(node->getChildText("item"), "one");
    // A plain ObjectNode has no text, and a name without a child gives the same empty answer, so
    // callers cannot tell the two apart.
    EXPECT_TRUE(node->getChildText("plain").isEmpty());
    EXPECT_TRUE(node->getChildText("none").isEmpty());
    EXPECT_EQ(static_cast<XmlNode*>(node->getChild(1))->getParentNode(), node.get());
}

// Children are duplicated, but the attribute dictionary is one object used by both nodes. Code
// that changes a clone's attributes must expect the original to change too.
TEST(XmlNodeTest, CloneCopiesTheSubtreeAndSharesTheAttributeDictionary) {
    ObjectRef<XmlNode> original;
    original = makeRef<XmlNode>("doc");
    original->setComment("note");
    original->setText("body");
    original->setAttribute("k", "v");
    original->newChild("child")->setAttribute("c", "1");

    ObjectRef<XmlNode> copy;
    // clone answers a new object with one reference, which adopt takes over.
    copy.adopt(static_cast<XmlNode*>(original->clone()));
    EXPECT_EQ(describe(*copy), "doc[k=v](child[c=1])");
    EXPECT_EQ(copy->getComment(), "note");
    EXPECT_EQ(copy->getText(), "body");
    EXPECT_NE(copy->getChild(0), original->getChild(0));
    EXPECT_EQ(copy->getAttributes(), original->getAttributes());

    // Set through the copy, yet found on the original. The text set next stays with the copy.
    copy->setAttribute("added", "x");
    EXPECT_EQ(original->getAttribute("added"), "x");
    copy->setText("changed");
    EXPECT_EQ(original->getText(), "body");

    XmlTree tree;
    tree.setRoot(original);
    ObjectRef<XmlTree> treeCopy;
    treeCopy.adopt(static_cast<XmlTree*>(tree.clone()));
    // Cloning a tree goes less deep than cloning a node: both trees point to the same root.
    EXPECT_EQ(treeCopy->getRoot(), original.get());
}

// ---- reading and writing -----------------------------------------------------------------------------

TEST(XmlTreeTest, LoadMakesNodesInDocumentOrderAndDropsEverythingElse) {
    // The document mixes elements with text, CDATA, comments and a processing instruction. Only
    // the elements and their attributes survive, and whitespace between elements makes no nodes
    // either.
    XmlTree tree;
    ASSERT_TRUE(load(tree, "<?xml version=\"1.0\"?>\n"
                           "<!-- lost -->\n"
                           "<doc version=\"2\" id=\"x\">text<?platform win?>\n"
                           "  <a><b one=\"1\"/><![CDATA[data]]></a>\n"
                           "  <!-- lost too --><c/>tail\n"
                           "</doc>"));
    const XmlNode* root = tree.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(describe(*root), "doc[version=2,id=x](a(b[one=1]) c)");
    EXPECT_TRUE(root->getText().isEmpty());
    EXPECT_TRUE(root->getComment().isEmpty());
    // The comment right before c is not attached to it, although saving would write a node's
    // comment in that very place. Comments therefore do not survive a load.
    EXPECT_TRUE(static_cast<XmlNode*>(root->getChild(1))->getComment().isEmpty());
    // An element without attributes has no dictionary at all, not an empty one, so readers must
    // test for null.
    EXPECT_EQ(static_cast<XmlNode*>(root->getChild(1))->getAttributes(), nullptr);
}

// Fixes the exact bytes of the output: one tab per level, a line break after each tag, childless
// elements closed with "/>", and a comment on a line of its own at the depth of its element.
TEST(XmlTreeTest, SaveWritesElementsAttributesAndComments) {
    struct Case {
        const char* name;
        std::function<void(XmlNode&)> build;
        std::string expected;
    };
    const Case cases[] = {
        {"a root alone is one empty element", [](XmlNode&) {}, "<doc/>\n"},
        {"a comment goes in front of its element", [](XmlNode& root) { root.setComment("made by hand"); },
         "<!--made by hand-->\n<doc/>\n"},
        {"attributes in their order, texts never",
         [](XmlNode& root) {
             // Set so that the expected output proves its absence: the element is still written as
             // empty.
             root.setText("not written");
             root.setAttribute("z", "1");
             root.setAttribute("a", "<&\">");
         },
         "<doc z=\"1\" a=\"&lt;&amp;&quot;&gt;\"/>\n"},
        {"children in order, each with its comment",
         [](XmlNode& root) {
             // Two levels below the root, so inner is expected behind two tabs and first gets a
             // closing tag on its own line.
             root.newChild("first")->newChild("inner");
             static_cast<XmlNode*>(root.newChild("second"))->setComment("second one");
         },
         "<doc>\n\t<first>\n\t\t<inner/>\n\t</first>\n\t<!--second one-->\n\t<second/>\n</doc>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlTree tree;
        // The starting root has no name, and a tree in that state cannot be saved.
        tree.getRoot()->setName("doc");
        c.build(*tree.getRoot());
        EXPECT_EQ(save(tree), kDeclaration + c.expected);
    }
}

// Loads, saves, loads again and saves again. Equal descriptions show that nothing kept in them was
// lost, and equal bytes show that a saved document is already in its final form.
TEST(XmlTreeTest, SaveAndReloadKeepNamesAttributesAndOrder) {
    struct Case {
        const char* name;
        std::string document;
        std::string description;
    };
    // In the escaped case, XML turns a literal tab or line break inside an attribute value into a
    // space on reading. The reload matches only if saving writes them as character references.
    const Case cases[] = {
        {"nested", "<doc><a x=\"1\"><b/><c/></a><d/></doc>", "doc(a[x=1](b c) d)"},
        {"escaped values", "<doc v=\"&lt;&amp;&quot;'&#9;&#10;&gt;\"/>", "doc[v=<&\"'\t\n>]"},
        {"non-ASCII names and values", "<d\xC3\xBC \xC3\xA4=\"\xE2\x82\xAC\xE5\x90\x8D\"/>",
         "d\xC3\xBC[\xC3\xA4=\xE2\x82\xAC\xE5\x90\x8D]"},
        {"prefixes stay raw names",
         "<x:doc xmlns:x=\"urn:a\" x:id=\"1\"><x:item y:k=\"2\" xmlns:y=\"urn:b\"/></x:doc>",
         "x:doc[xmlns:x=urn:a,x:id=1](x:item[y:k=2,xmlns:y=urn:b])"},
        {"as deep as reading allows", nested("n", XmlTree::kMaxDepth), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlTree tree;
        ASSERT_TRUE(load(tree, c.document)) << tree.getErrorMessage().toUTF8();
        const std::string before = describe(*tree.getRoot());
        // The deepest case leaves its description empty, as it would be a long run of brackets; it
        // is still compared with its own reload.
        if (!c.description.empty()) {
            EXPECT_EQ(before, c.description);
        }

        const std::string saved = save(tree);
        XmlTree reloaded;
        ASSERT_TRUE(load(reloaded, saved)) << reloaded.getErrorMessage().toUTF8();
        EXPECT_EQ(describe(*reloaded.getRoot()), before);
        EXPECT_EQ(save(reloaded), saved);
    }
}

/** Takes nothing: every write fails. */
class RefusingStream : public SimpleInterfaceObject<IStream> {
public:
    std::int32_t read(void*, std::int32_t) override { return 0; }
    // A negative count reports failure, which saveToStream must pass on as false.
    std::int32_t write(const void*, std::int32_t) override { return -1; }
    std::int64_t tell() override { return 0; }
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return 0; }
};

// Each table entry leaves the tree without a root or with a name XML does not allow: empty,
// starting with a digit, or containing a space.
TEST(XmlTreeTest, SaveFailsWithoutRootOrWhenTheWriterFails) {
    struct Case {
        const char* name;
        std::function<void(XmlTree&)> build;
    };
    const Case cases[] = {
        {"no root", [](XmlTree& tree) { tree.setRoot(nullptr); }},
        {"the new tree's unnamed root", [](XmlTree&) {}},
        {"a child that is no XML name",
         [](XmlTree& tree) {
             tree.getRoot()->setName("doc");
             tree.getRoot()->newChild("ok");
             // The bad child follows a good one, so the save must also fail on a name it meets
             // after the first child.
             tree.getRoot()->newChild("1st");
         }},
        {"an attribute that is no XML name",
         [](XmlTree& tree) {
             tree.getRoot()->setName("doc");
             tree.getRoot()->setAttribute("a b", "1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlTree tree;
        c.build(tree);
        EXPECT_EQ(save(tree), "<failed>");
    }

    // This tree could be saved to a memory stream, so the false answer comes from the stream
    // alone.
    XmlTree tree;
    tree.getRoot()->setName("doc");
    ObjectRef<RefusingStream> refusing;
    refusing = makeRef<RefusingStream>();
    EXPECT_FALSE(tree.saveToStream(*refusing));
}

// A failed load must leave the very same root object in place and say what went wrong. The limits
// default to 0, which sets none of the tree's own; the built-in depth of 256 still applies, as the
// case with one level more shows.
TEST(XmlTreeTest, BadDocumentsKeepTheTreeAndReportWhy) {
    struct Case {
        const char* name;
        std::string document;
        // Matched as a part of the whole message, so most entries leave out the position. Where it
        // is given, columns count from 1: in "<a><b></a>" column 9 is the name in the closing tag.
        std::string message;
        std::int32_t maxDepth = 0;
        std::int64_t maxBytes = 0;
        std::int32_t maxElements = 0;
    };
    const Case cases[] = {
        {"mismatched tag", "<a><b></a>", "mismatched tag (line 1, column 9)"},
        {"unclosed element", "<a><b/>", "no element found"},
        {"empty document", "", "no element found"},
        {"text only", "hello", "syntax error"},
        {"second top-level element", "<a/><b/>", "junk after document element"},
        {"unquoted attribute", "<a x=1/>", "not well-formed"},
        {"duplicate attribute", "<a x='1' x='2'/>", "duplicate attribute"},
        {"undefined entity", "<a>&e;</a>", "undefined entity"},
        {"entity declaration", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
         "entity declarations are not allowed"},
        {"invalid UTF-8", "<a>\xFF</a>", "not well-formed (invalid token)"},
        {"nested too deep", nested("n", XmlTree::kMaxDepth + 1), "nested deeper than 256 levels"},
        {"deeper than the tree allows", "<a><b><c/></b></a>", "nested deeper than 2 levels", 2},
        {"longer than the tree allows", "<a><b/><c/></a>", "longer than 10 bytes", 0, 10},
        {"more elements than the tree allows", "<a><b/><c/><d/></a>", "the document has more than 3 elements",
         0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        XmlTree tree;
        // Loaded before the limits are set, because its 28 bytes would already break the limit of
        // 10 used by one case.
        ASSERT_TRUE(load(tree, "<old kept=\"1\"><child/></old>"));
        XmlNode* root = tree.getRoot();
        tree.setReadLimits(c.maxDepth, c.maxBytes, c.maxElements);

        EXPECT_FALSE(load(tree, c.document));
        EXPECT_NE(tree.getErrorMessage().toUTF8().find(c.message), std::string::npos)
            << tree.getErrorMessage().toUTF8();
        // Compares addresses: an equal tree built anew would not do.
        EXPECT_EQ(tree.getRoot(), root);
        EXPECT_EQ(describe(*root), "old[kept=1](child)");
    }
}

TEST(XmlTreeTest, ReadLimitsLetDocumentsUpToThemThrough) {
    XmlTree tree;
    // The document meets each limit exactly: two levels, 15 bytes and three elements. A limit is
    // therefore the largest value allowed, not the first one refused.
    tree.setReadLimits(2, 15, 3);
    EXPECT_TRUE(load(tree, "<a><b/><c/></a>")) << tree.getErrorMessage().toUTF8();
    EXPECT_EQ(describe(*tree.getRoot()), "a(b c)");
}

TEST(XmlTreeTest, ASuccessfulLoadReplacesTheRootAndKeepsTheLastError) {
    XmlTree tree;
    // Holding the old root keeps its memory in use. Otherwise the new root could land at the same
    // address and the comparison below would prove nothing.
    ObjectRef<XmlNode> old(tree.getRoot());
    EXPECT_FALSE(load(tree, "<a>"));
    const String message = tree.getErrorMessage();
    EXPECT_FALSE(message.isEmpty());

    ASSERT_TRUE(load(tree, "<b/>"));
    EXPECT_EQ(describe(*tree.getRoot()), "b");
    EXPECT_NE(tree.getRoot(), old.get());
    EXPECT_EQ(old->retain(), 2); // the tree let the old root go
    old->release();
    // Success does not clear the message, so callers must go by the answer of the load and not by
    // whether a message is there.
    EXPECT_EQ(tree.getErrorMessage(), message);
}

/** Marks each node it makes with its order of making. */
class CountingReader : public XmlTreeReader {
protected:
    // The reader calls this for the elements in the order of their start tags, so
    // "<a><b/><c/></a>" numbers a, b and c as 1, 2 and 3.
    XmlNode* newNode(const String& name) override {
        auto* node = new XmlNode(name);
        // The text is free to carry the number, since loading never fills it from the document.
        node->setText(String().appendIntValue(++made));
        return node;
    }

private:
    std::int64_t made = 0;
};

TEST(XmlTreeTest, AReaderOfTheCallersMakesTheNodes) {
    XmlTree tree;
    ObjectRef<CountingReader> reader;
    reader = makeRef<CountingReader>();
    const std::string document = "<a><b/><c/></a>";
    MemoryStream stream;
    stream.write(document.data(), static_cast<std::int32_t>(document.size()));
    stream.seek(0, IStream::kSeekSet);
    // This overload builds the tree with the reader passed in, so the numbers set by its newNode
    // turn up in the nodes.
    ASSERT_TRUE(tree.loadFromStream(stream, *reader));
    EXPECT_EQ(tree.getRoot()->getText(), "1");
    EXPECT_EQ(tree.getRoot()->getChildText("c"), "3");
    EXPECT_EQ(reader->detachRoot(), nullptr); // handed over to the tree
}

TEST(XmlTreeTest, SavesToAndLoadsFromFiles) {
    filetest::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    XmlTree tree;
    tree.getRoot()->setName("doc");
    tree.getRoot()->setAttribute("k", "v");
    ASSERT_TRUE(tree.saveToFile(folder.url("tree.xml")));
    // Read as raw bytes and not through XmlTree, so a mistake shared by saving and loading cannot
    // hide.
    EXPECT_EQ(folder.read("tree.xml"), std::string(kDeclaration) + "<doc k=\"v\"/>\n");

    XmlTree reloaded;
    ASSERT_TRUE(reloaded.loadFromFile(folder.url("tree.xml")));
    EXPECT_EQ(describe(*reloaded.getRoot()), "doc[k=v]");
    EXPECT_FALSE(reloaded.loadFromFile(folder.url("missing.xml")));
    // Saving does not create the missing folders on the way; it answers false.
    EXPECT_FALSE(tree.saveToFile(folder.url("no/such/folder/tree.xml")));
}

// ---- scripts -----------------------------------------------------------------------------------------

TEST(XmlNodeScriptTest, PropertiesReadAndWriteNameTextAndComment) {
    ObjectRef<XmlNode> root;
    root = makeRef<XmlNode>("root");
    XmlNode* child = static_cast<XmlNode*>(root->newChild("child"));

    EXPECT_EQ(property(*child, "name").asString(), "child");
    struct Case {
        const char* property;
        Variant value;
        const char* expected;
    };
    // The entries run in order on the same child, and the later ones overwrite: a number is stored
    // as its digits, and an empty variant clears the field. That leaves the text at "42" and the
    // comment empty.
    const Case cases[] = {
        {"name", Variant("renamed"), "renamed"},
        {"text", Variant("words"), "words"},
        {"comment", Variant("remark"), "remark"},
        {"text", Variant(42), "42"},
        {"comment", Variant(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.property);
        EXPECT_TRUE(child->setProperty(c.property, c.value));
        const Variant value = property(*child, c.property);
        EXPECT_TRUE(value.isString());
        EXPECT_EQ(value.asString(), c.expected);
    }
    EXPECT_EQ(child->getName(), "renamed");
    EXPECT_EQ(child->getText(), "42");

    EXPECT_EQ(nodeOf(property(*child, "parent")), root.get());
    // A node without a parent answers an object value holding null, not an empty variant. Scripts
    // can thus count on the type.
    const Variant none = property(*root, "parent");
    EXPECT_TRUE(none.isObject());
    EXPECT_EQ(none.asObject(), nullptr);
    // The parent can only be read; changing it takes addChild or removeChild.
    EXPECT_FALSE(child->setProperty("parent", objectValue(child)));
    EXPECT_EQ(child->getParentNode(), root.get());

    // Below a parent that is no XmlNode, the property answers null even though the node is
    // attached.
    ObjectRef<ObjectNode> plain;
    plain = makeRef<ObjectNode>("plain");
    ObjectRef<XmlNode> below;
    below = makeRef<XmlNode>("below");
    ASSERT_TRUE(plain->addChild(below.get()));
    below->retain(); // the plain node took over our reference
    EXPECT_EQ(property(*below, "parent").asObject(), nullptr);
    // The counts balance only if removeChild leaves the parent's reference to the caller: 1 at
    // first, 2 after the retain, 1 after the release below, and that last one belongs to below.
    plain->removeChild(below.get());
    below->release();
}

TEST(XmlNodeScriptTest, NewNodeMakesAnUnattachedNodeThatTheResultHolds) {
    XmlNode node("doc");
    // Despite its place on a node, newNode attaches nothing: the variant holds the only reference
    // until the node is added somewhere.
    Variant result = call(node, "newNode");
    XmlNode* made = nodeOf(result);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->getName().isEmpty());
    EXPECT_EQ(made->getParentNode(), nullptr);
    EXPECT_EQ(node.countChildren(), 0);
    EXPECT_EQ(made->retain(), 2); // the result's reference and this one
    made->release();

    EXPECT_EQ(nodeOf(call(node, "newNode", {Variant("item")}))->getName(), "item");

    // The script's addChild takes a reference of its own, unlike the C++ addChild, which takes
    // over the caller's. That is why the node survives the clearing of result.
    EXPECT_EQ(call(node, "addChild", {result}).asInt(), 1);
    EXPECT_EQ(made->getParentNode(), &node);
    result.clear(); // the tree keeps it
    EXPECT_EQ(node.getChild(0), made);
    node.removeAll();
}

// Numbers are turned into text when set, so 5 reads back as the string "5". A missing attribute
// answers an empty string rather than an empty variant.
TEST(XmlNodeScriptTest, AttributesAreSetAndReadAsText) {
    XmlNode node("doc");
    call(node, "setAttribute", {Variant("count"), Variant(5)});
    call(node, "setAttribute", {Variant("ratio"), Variant(0.5)});
    call(node, "setAttribute", {Variant("name"), Variant("n")});
    EXPECT_EQ(describe(node), "doc[count=5,ratio=0.5,name=n]");
    EXPECT_EQ(call(node, "getAttribute", {Variant("count")}).asString(), "5");
    const Variant missing = call(node, "getAttribute", {Variant("never")});
    EXPECT_TRUE(missing.isString());
    EXPECT_TRUE(missing.asString().isEmpty());
}

// A refusal answers 0 and changes nothing; success answers 1.
TEST(XmlNodeScriptTest, AddChildTakesOnlyXmlNodesWithoutParent) {
    ObjectRef<XmlNode> root;
    root = makeRef<XmlNode>("root");
    XmlNode* child = static_cast<XmlNode*>(root->newChild("child"));
    ObjectRef<XmlNode> free;
    free = makeRef<XmlNode>("free");
    ObjectRef<ObjectNode> plain;
    plain = makeRef<ObjectNode>("plain");

    struct Case {
        const char* name;
        XmlNode& target;
        Variant argument;
        std::int32_t expected;
    };
    // The order matters: the first entry puts free below child, which is why the second one is
    // refused. Root has no parent, so the ancestor and itself cases need a check of their own
    // against a cycle.
    const Case cases[] = {
        {"a free node", *child, objectValue(free.get()), 1},
        {"the same node again", *root, objectValue(free.get()), 0},
        {"its own ancestor", *child, objectValue(root.get()), 0},
        {"itself", *root, objectValue(root.get()), 0},
        {"a node of another class", *root, objectValue(plain.get()), 0},
        {"a text", *root, Variant("free"), 0},
        {"nothing", *root, Variant(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.target, "addChild", {c.argument}).asInt(), c.expected);
    }
    EXPECT_EQ(describe(*root), "root(child(free))");
    EXPECT_EQ(free->retain(), 3); // ours, the parent's and this call's
    free->release();
    // Ours and this call's: the refused node must not keep a reference from the attempt.
    EXPECT_EQ(plain->retain(), 2);
    plain->release();
}

TEST(XmlNodeScriptTest, FindNodeAnswersXmlNodeChildrenOnly) {
    ObjectRef<XmlNode> root;
    root = makeRef<XmlNode>("root");
    // Node b is a grandchild, so findNode must miss it, while the path "a/b" given to find reaches
    // it.
    root->newChild("a")->newChild("b");
    root->addChild(new ObjectNode("plain"));

    EXPECT_EQ(nodeOf(call(*root, "findNode", {Variant("a")})), root->getChild(0));
    for (const char* name : {"b", "plain", "none"}) {
        SCOPED_TRACE(name);
        const Variant found = call(*root, "findNode", {Variant(name)});
        EXPECT_TRUE(found.isObject());
        EXPECT_EQ(found.asObject(), nullptr);
    }
    // The node's other methods are still there.
    EXPECT_EQ(nodeOf(call(*root, "find", {Variant("a/b")}))->getName(), "b");
}

// Reads until next answers null, which leaves the iterator at its end; call first before walking
// again. The items stay owned by the list.
std::vector<std::string> walk(Iterator& iterator) {
    std::vector<std::string> names;
    while (Object* item = iterator.next())
        names.push_back(static_cast<ObjectNode*>(item)->getName().toUTF8());
    return names;
}

TEST(XmlNodeScriptTest, NewIteratorWalksTheChildrenAndOutlivesTheNode) {
    // A bare pointer, because the test destroys the node halfway by giving up its one reference.
    auto* root = new XmlNode("root");
    const Variant iterated = call(*root, "newIterator");
    auto* iterator = unknown_cast<Iterator>(iterated.asUnknown());
    ASSERT_NE(iterator, nullptr);
    EXPECT_TRUE(iterator->done());

    // Made on a node without children, it still sees the children that come later.
    root->newChild("a");
    root->newChild("b");
    EXPECT_EQ(walk(*iterator), (std::vector<std::string>{"a", "b"}));
    // Rewound on purpose: at its end the iterator would answer done anyway, and the check after
    // the release would show nothing.
    iterator->first();

    root->release(); // the iterator's list loses the children, but stays
    EXPECT_TRUE(iterator->done());
    EXPECT_EQ(iterator->next(), nullptr);
}

TEST(XmlTreeScriptTest, RootCanBeReadReplacedAndRemoved) {
    XmlTree tree;
    XmlNode* first = tree.getRoot();
    EXPECT_EQ(nodeOf(property(tree, "root")), first);

    ObjectRef<XmlNode> other;
    other = makeRef<XmlNode>("other");
    EXPECT_TRUE(tree.setProperty("root", objectValue(other.get())));
    EXPECT_EQ(tree.getRoot(), other.get());
    EXPECT_EQ(save(tree), kDeclaration + std::string("<other/>\n"));

    ObjectRef<Url> notANode;
    notANode = makeRef<Url>();
    // Setting an object of another class is accepted and removes the root, just as a null would;
    // it is not refused.
    EXPECT_TRUE(tree.setProperty("root", objectValue(notANode.get())));
    EXPECT_EQ(tree.getRoot(), nullptr);
    const Variant none = property(tree, "root");
    EXPECT_TRUE(none.isObject());
    EXPECT_EQ(none.asObject(), nullptr);
    EXPECT_EQ(save(tree), "<failed>");
    // Ours and this call's: the tree gave up its reference when the root was replaced.
    EXPECT_EQ(other->retain(), 2);
    other->release();
}

TEST(XmlTreeScriptTest, ErrorMessageCanOnlyBeRead) {
    XmlTree tree;
    EXPECT_TRUE(property(tree, "errorMessage").asString().isEmpty());
    EXPECT_FALSE(load(tree, "<a></b>"));
    const Variant message = property(tree, "errorMessage");
    EXPECT_TRUE(message.isString());
    EXPECT_EQ(message.asString(), tree.getErrorMessage());
    // The write is refused and the message stays, so a script cannot reset it.
    EXPECT_FALSE(tree.setProperty("errorMessage", Variant("cleared")));
    EXPECT_EQ(message.asString(), tree.getErrorMessage());
}

TEST(XmlTreeScriptTest, FilesAreSavedAndLoadedThroughLocations) {
    filetest::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    ObjectRef<Url> location;
    location = makeRef<Url>(folder.url("script.xml"));

    XmlTree tree;
    tree.getRoot()->setName("doc");
    // A path given as text is not taken for a location: the call answers 0 and writes no file.
    // Scripts have to pass a Url object.
    EXPECT_EQ(call(tree, "saveToFile", {Variant(folder.at("text.xml").c_str())}).asInt(), 0);
    EXPECT_FALSE(folder.exists("text.xml"));
    EXPECT_EQ(call(tree, "saveToFile", {objectValue(location.get())}).asInt(), 1);

    XmlTree reloaded;
    EXPECT_EQ(call(reloaded, "loadFromFile", {objectValue(location.get())}).asInt(), 1);
    EXPECT_EQ(describe(*reloaded.getRoot()), "doc");
    EXPECT_EQ(call(reloaded, "loadFromFile", {Variant()}).asInt(), 0);

    ObjectRef<Message> unknown;
    unknown = makeRef<Message>(MutableCString("save"));
    Variant result;
    // Sent without the call helper, which would count the refusal of an unknown method as a
    // failure.
    EXPECT_FALSE(tree.invokeMethod(result, *unknown));
}

TEST(XmlTreeScriptTest, PropertyNamesAreListed) {
    struct Collector final : IPropertyCollector {
        std::vector<std::string> names;
        // Declaring the copy constructor, even as deleted, removes the implicit default
        // constructor, so it is asked for here.
        Collector() = default;
        Collector(const Collector&) = delete;
        virtual ~Collector() = default;
        void addProperty(const PropertyDefinition& property) override { names.push_back(property.name); }
    };
    Collector nodeProperties, treeProperties;
    XmlNode node;
    XmlTree tree;
    node.getPropertyNames(nodeProperties);
    tree.getPropertyNames(treeProperties);
    // The whole list is compared, so adding, renaming or reordering a property shows up here.
    EXPECT_EQ(nodeProperties.names, (std::vector<std::string>{"name", "parent", "text", "comment"}));
    EXPECT_EQ(treeProperties.names, (std::vector<std::string>{"root", "errorMessage"}));
}

} // namespace
} // namespace tz

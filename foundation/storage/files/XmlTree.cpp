/*
 * Keeps an XML document as a tree of nodes that scripts can walk and change, and converts it from
 * and to a stream. On loading, XmlTree gives its limits to a parser and a reader; the parser's
 * start and end events make the reader build nodes, and the finished root moves into the tree only
 * when the whole parse succeeded. Saving walks the nodes with an explicit stack and feeds an XML
 * writer. A parent owns its children, so pointers to nodes within the tree, such as the reader's
 * current element, are borrowed.
 */
#include "foundation/storage/files/XmlTree.h"

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

const MethodDefinition nodeMethods[] = {
    {"newNode", "title=''", "XmlNode"}, {"setAttribute", "key, value", nullptr},
    {"getAttribute", "key", "string"},  {"addChild", "node", nullptr},
    {"findNode", "name", "XmlNode"},    {"newIterator", nullptr, "Iterator"},
    {nullptr, nullptr, nullptr},
};

const PropertyDefinition nodeProperties[] = {
    {"name", kTypeUnspecified, nullptr, nullptr},
    {"parent", kTypeUnspecified, nullptr, nullptr},
    {"text", kTypeUnspecified, nullptr, nullptr},
    {"comment", kTypeUnspecified, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

const PropertyDefinition treeProperties[] = {
    {"root", kTypeUnspecified, nullptr, nullptr},
    {"errorMessage", kTypeUnspecified, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

bool xmlMemberNamed(const char* name, const char* expected) {
    return name && std::strcmp(name, expected) == 0;
}

/** Numbers printed, texts as they are, nothing for an empty value. */
String textOf(const Variant& value) {
    String text;
    value.toString(text);
    return text;
}

/** A private copy of a text the parser only lends. */
String copyOf(const IString* text) { return text ? String(text->clone(), true) : String(); }

} // namespace

// ---- XmlNode -----------------------------------------------------------------------------------------

DEFINE_CLASS(XmlNode, ObjectNode, "XmlNode");
CLASS_INITIALIZER(XmlNode) = ClassDescription::Initializer(XmlNode::typeInfo)
                                 .classNamespace("Zorv")
                                 .methods(nodeMethods)
                                 .properties(nodeProperties)
                                 .registerClass();

XmlNode::XmlNode(const String& name) : Implements(name) {}

XmlNode::XmlNode(const XmlNode& other)
    : Implements(other), comment(other.comment), attributes(other.attributes), text(other.text) {}

XmlNode::~XmlNode() = default;

Object* XmlNode::clone() const { return new XmlNode(*this); }

// The dictionary is made by the first attribute set, so a node without one answers with the empty
// text.
String XmlNode::getAttribute(const String& key) const { return attributes ? attributes->get(key) : String(); }

void XmlNode::setAttribute(const String& key, const String& value) {
    if (!attributes) attributes = makeRef<StringDictionary>();
    attributes->set(key, value);
}

void XmlNode::setAttributes(const IStringDictionary& entries) {
    const std::int32_t count = entries.countEntries();
    // Returning here keeps a node without attributes free of a dictionary. Otherwise the entries
    // are added to those the node already has.
    if (count == 0) return;
    if (!attributes) attributes = makeRef<StringDictionary>();
    for (std::int32_t i = 0; i < count; ++i)
        attributes->setEntry(entries.getKeyAt(i), entries.getValueAt(i));
}

String XmlNode::getChildText(const String& name) const {
    ObjectNode* child = findChild(name);
    // A child may be a plain ObjectNode, which has no text, so its class is checked before the
    // cast.
    return child && child->canCast(typeInfo) ? static_cast<XmlNode*>(child)->text : String();
}

IXmlNode* XmlNode::newChild(const String& name) {
    ObjectRef<XmlNode> child = makeRef<XmlNode>(name);
    // When addChild refuses, the local reference frees the new node. When it accepts, that same
    // reference passes to this node, and the caller gets a borrowed pointer that it must not
    // release.
    if (!ObjectNode::addChild(child)) return nullptr;
    return child.detach(); // the node keeps the reference
}

bool XmlNode::getProperty(Variant& value, const char* name) const {
    if (xmlMemberNamed(name, "name")) {
        value.setStringShared(getName());
    } else if (xmlMemberNamed(name, "text")) {
        value.setStringShared(text);
    } else if (xmlMemberNamed(name, "comment")) {
        value.setStringShared(comment);
    } else if (xmlMemberNamed(name, "parent")) {
        ObjectNode* parent = getParentNode();
        // The root, or a node below something other than an XmlNode, answers with a null object.
        value.setObject(parent && parent->canCast(typeInfo) ? static_cast<IScriptable*>(parent) : nullptr);
    } else {
        return ObjectNode::getProperty(value, name);
    }
    return true;
}

// Values go through textOf, so a script may assign a number: 12 is stored as the text "12". The
// parent is not settable here and goes to the base class.
bool XmlNode::setProperty(const char* name, const Variant& value) {
    if (xmlMemberNamed(name, "name"))
        setName(textOf(value));
    else if (xmlMemberNamed(name, "text"))
        text = textOf(value);
    else if (xmlMemberNamed(name, "comment"))
        comment = textOf(value);
    else
        return ObjectNode::setProperty(name, value);
    return true;
}

bool XmlNode::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* method = message.getID().str();
    if (xmlMemberNamed(method, "newNode")) {
        returnValue.adoptObject(new XmlNode(message.getArg(0).asString())); // the new node's first reference
    } else if (xmlMemberNamed(method, "setAttribute")) {
        setAttribute(message.getArg(0).asString(), textOf(message.getArg(1)));
        returnValue.clear();
    } else if (xmlMemberNamed(method, "getAttribute")) {
        returnValue.setStringShared(getAttribute(message.getArg(0).asString()));
    } else if (xmlMemberNamed(method, "addChild")) {
        // The message only lends its argument, so a reference is taken first; this is the one the
        // node keeps after a successful add. An object of another class gives null and the answer
        // false.
        ObjectRef<XmlNode> child = retainRef(unknown_cast<XmlNode>(message.getArg(0).asUnknown()));
        const bool added = child && ObjectNode::addChild(child);
        if (added) child.detach(); // the node keeps the reference
        returnValue = Variant(added);
    } else if (xmlMemberNamed(method, "findNode")) {
        ObjectNode* child = findChild(message.getArg(0).asString());
        returnValue.setObject(child && child->canCast(typeInfo) ? static_cast<IScriptable*>(child) : nullptr);
    } else if (xmlMemberNamed(method, "newIterator")) {
        if (!getChildren()) {
            // The child list only comes with a first child; the iterator must hold the list that later
            // children go into.
            const ObjectRef<XmlNode> placeholder = makeRef<XmlNode>();
            // Unlike in newChild, the local reference is not detached: the placeholder leaves the
            // list at once and is freed with this scope.
            if (ObjectNode::addChild(placeholder)) removeChild(placeholder);
        }
        returnValue.clear();
        if (const ObjectArray* children = getChildren()) {
            // The list goes along with the iterator so that it lives as long as the iterator, even
            // if the script lets the node go first. The cast drops const because holding the list
            // counts a reference on it.
            returnValue.adoptObject(new RetainingIterator(newIterator(), const_cast<ObjectArray*>(children)));
        }
    } else {
        return ObjectNode::invokeMethod(returnValue, message);
    }
    return true;
}

// ---- XmlTreeReader -----------------------------------------------------------------------------------

XmlTreeReader::~XmlTreeReader() = default;

XmlNode* XmlTreeReader::detachRoot() {
    // This pointer leads into the tree being given away and must not outlive the reader's hold on
    // it. The caller takes over the root's reference.
    current = nullptr;
    return root.detach();
}

XmlNode* XmlTreeReader::newNode(const String& name) { return new XmlNode(name); }

// Puts the reader back to its starting state, so one reader can serve several documents. It also
// erases stopReason, which has to be read before this is called to drop a partial tree.
tresult XmlTreeReader::startDocument() {
    root.reset();
    current = nullptr;
    elementCount = 0;
    stopReason.clear();
    return kResultOk;
}

tresult XmlTreeReader::startElement(const IString* name, const IStringDictionary* attributes) {
    // A limit of 0 or less turns counting off. With a limit of 3, the third element gives 3 > 3
    // and passes, while the fourth gives 4 > 3 and stops the parse.
    if (maxElements > 0 && ++elementCount > maxElements) {
        stopReason =
            String::fromUTF8("the document has more than " + std::to_string(maxElements) + " elements");
        return kResultFailed;
    }
    ObjectRef<XmlNode> node = adoptRef(newNode(copyOf(name)));
    if (!node) return kResultFailed;
    if (attributes) node->setAttributes(*attributes);
    // The current node is the innermost element still open; it is null before the root starts and
    // again after the root has ended.
    if (current) {
        // The node must be attached before its reference is detached; a refused child is still
        // held by the local reference and is freed on return.
        if (!current->addChild(node)) return kResultFailed;
        current = node.detach(); // the parent keeps the reference
    } else {
        if (root) return kResultFailed; // a second top-level element
        root = std::move(node);
        current = root.get();
    }
    return kResultOk;
}

// Steps back to the parent. For a root a with one child b, current goes a, b, then a at the end of
// b and null at the end of a.
tresult XmlTreeReader::endElement(const IString*) {
    // Every node of the tree was made here and attached to an XmlNode.
    if (current) current = static_cast<XmlNode*>(current->getParentNode());
    return kResultOk;
}

// ---- XmlTree -----------------------------------------------------------------------------------------

DEFINE_CLASS(XmlTree, StorableObject, "XmlTree");
CLASS_INITIALIZER(XmlTree) = ClassDescription::Initializer(XmlTree::typeInfo)
                                 .classNamespace("Zorv")
                                 .properties(treeProperties)
                                 .registerClass();

// A new tree starts with an unnamed empty root, so scripts can fill it straight away.
XmlTree::XmlTree() : root(makeRef<XmlNode>()) {}

// The copy refers to the same root node, so changes to the nodes show in both trees. Setting or
// loading a root afterwards changes only the tree it is done on.
XmlTree::XmlTree(const XmlTree& other)
    : StorableObject(other), root(other.root), errorMessage(other.errorMessage),
      readMaxDepth(other.readMaxDepth), readMaxBytes(other.readMaxBytes),
      readMaxElements(other.readMaxElements) {}

XmlTree::~XmlTree() = default;

Object* XmlTree::clone() const { return new XmlTree(*this); }

void XmlTree::setRoot(XmlNode* node) { root.assign(node); }

// Zero or less selects the default for depth and element count, while maxBytes is passed on as
// given: (0, 1000, 50) stores kMaxDepth, 1000 and 50. The values take effect at the next load.
void XmlTree::setReadLimits(std::int32_t maxDepth, std::int64_t maxBytes, std::int32_t maxElements) {
    readMaxDepth = maxDepth > 0 ? maxDepth : kMaxDepth;
    readMaxBytes = maxBytes;
    readMaxElements = maxElements > 0 ? maxElements : kMaxElements;
}

bool XmlTree::saveToStream(IStream& stream) const {
    if (!root) return false;
    const ObjectRef<IXmlWriter> writer = adoptRef(ZorvCreateXmlWriter());
    if (!writer || writer->beginDocument(&stream, kEncodingUTF8) != kResultOk) return false;

    // Written with a stack of its own: a tree built in memory may be nested deeper than the call stack
    // allows.
    struct Frame {
        const ObjectNode* node;
        // Index of the next child to write; once it reaches the child count, the end tag is due.
        std::int32_t next;
    };
    std::vector<Frame> open;
    // Writes the node's comment and either the whole empty element or its start tag (then it is open).
    auto begin = [&](const ObjectNode& node) {
        const IStringDictionary* attributes = nullptr;
        // Nodes of other classes are written too, with just their name and children.
        if (node.canCast(XmlNode::typeInfo)) {
            const auto& element = static_cast<const XmlNode&>(node);
            if (!element.getComment().isEmpty() &&
                writer->writeComment(element.getComment().getText()) != kResultOk)
                return false;
            attributes = element.getAttributes();
        }
        const IString* name = node.getName().getText();
        // A childless element is complete here and is not pushed, so it gets no endElement later.
        // For a root with children a and b, the order is start root, a, b, end root.
        if (node.countChildren() == 0) return writer->writeElement(name, attributes, nullptr) == kResultOk;
        open.push_back({&node, 0});
        return writer->startElement(name, attributes) == kResultOk;
    };
    if (!begin(*root)) return false;
    while (!open.empty()) {
        Frame& top = open.back();
        const ObjectArray* children = top.node->getChildren();
        if (children && top.next < children->count()) {
            // The index moves on before begin runs, because begin may push a frame and move the
            // vector's storage, which would leave top dangling. It is not used after that call.
            const auto* child = static_cast<const ObjectNode*>(children->at(top.next++));
            if (!begin(*child)) return false;
        } else {
            if (writer->endElement(top.node->getName().getText()) != kResultOk) return false;
            open.pop_back();
        }
    }
    return writer->endDocument() == kResultOk;
}

bool XmlTree::loadFromStream(IStream& stream) {
    const ObjectRef<XmlTreeReader> reader = makeRef<XmlTreeReader>();
    return loadFromStream(stream, *reader);
}

bool XmlTree::loadFromStream(IStream& stream, XmlTreeReader& reader) {
    const ObjectRef<IXmlParser> parser = adoptRef(ZorvCreateXmlParser());
    if (!parser) {
        errorMessage = "no XML parser";
        return false;
    }
    // Limits have to be set before parse: the parser watches depth and bytes, the reader the
    // number of elements.
    parser->setLimits(readMaxDepth, readMaxBytes);
    reader.setMaxElements(readMaxElements);
    reader.setParser(parser);
    const tresult result = parser->parse(&stream);
    // The parser is freed when this function returns, while a caller's reader may live on, so the
    // link is cut on success and failure alike.
    reader.setParser(nullptr);
    if (result != kResultOk) {
        // The reader's own reason comes first, since the parser sees just a failed result when the
        // element limit is hit. The parser's message is copied because it goes away with the
        // parser. The tree's previous root stays in place on this path.
        errorMessage =
            reader.getStopReason().isEmpty() ? copyOf(parser->getErrorMessage()) : reader.getStopReason();
        reader.startDocument(); // lets the partial tree go now
        return false;
    }
    // Takes over the reference that detachRoot gave up and lets the former root go.
    root = adoptRef(reader.detachRoot());
    return true;
}

bool XmlTree::getProperty(Variant& value, const char* name) const {
    if (xmlMemberNamed(name, "root"))
        value.setObject(root ? static_cast<IScriptable*>(root.get()) : nullptr);
    else if (xmlMemberNamed(name, "errorMessage"))
        value.setStringShared(errorMessage);
    else
        return StorableObject::getProperty(value, name);
    return true;
}

bool XmlTree::setProperty(const char* name, const Variant& value) {
    if (!xmlMemberNamed(name, "root")) return StorableObject::setProperty(name, value);
    // An object that is not an XmlNode leaves the tree without a root, and saveToStream then
    // answers false.
    setRoot(unknown_cast<XmlNode>(value.asUnknown()));
    return true;
}

} // namespace tz

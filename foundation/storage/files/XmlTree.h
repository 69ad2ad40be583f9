// XmlTree and XmlNode: a plain document model of XML for scripts — named elements with attributes and a
// comment — read from a stream through the XML parser and written to one through the XML writer.
#pragma once

#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/XmlContentHandler.h"
#include "foundation/storage/files/StorableObject.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"

#include <cstdint>

namespace tz {

class StringDictionary;
class Url;

/** The element face of a node. */
class IXmlNode : public IUnknown {
public:
    static constexpr UID iid{0x36D41645, 0x93FD, 0x4F4E, 0x9E, 0x73, 0xAC, 0xA9, 0xD9, 0xA3, 0x2E, 0x44};

    /** The attribute's value; empty when the node has no such attribute. */
    virtual String getAttribute(const String& key) const = 0;
    virtual void setAttribute(const String& key, const String& value) = 0;
    virtual String getText() const = 0;
    virtual void setText(const String& text) = 0;
    /** The text of the first child of that name; empty when there is none. */
    virtual String getChildText(const String& name) const = 0;
    /** Appends a new node of that name as the last child; the result carries no new reference. */
    virtual IXmlNode* newChild(const String& name) = 0;

protected:
    ~IXmlNode() = default;
};

/** An element: its name is the node's name, its children the child elements in document order.
    Attributes keep the order in which they were first set; a node has no dictionary until then. The text
    is kept in memory only: reading a document drops character data and writing never writes it. A clone
    copies the subtree but shares the attribute dictionary with the node it was cloned from. */
class XmlNode : public Implements<ObjectNode, IXmlNode> {
    DECLARE_CLASS(XmlNode, ObjectNode)
public:
    explicit XmlNode(const String& name = String());
    XmlNode(const XmlNode& other);
    XmlNode& operator=(const XmlNode&) = delete;
    ~XmlNode() override;

    Object* clone() const override;

    String getAttribute(const String& key) const override;
    void setAttribute(const String& key, const String& value) override;
    String getText() const override { return text; }
    void setText(const String& newText) override { text = newText; }
    String getChildText(const String& name) const override;
    IXmlNode* newChild(const String& name) override;

    /** Written as an XML comment in front of the element; empty writes none. */
    const String& getComment() const { return comment; }
    void setComment(const String& newComment) { comment = newComment; }
    /** The attribute dictionary, or null before the first attribute. */
    const StringDictionary* getAttributes() const { return attributes.get(); }
    /** Sets every entry of entries, in its order. */
    void setAttributes(const IStringDictionary& entries);

    /** "name", "text" and "comment" as text; "parent": the parent when it is an XmlNode (holding no
        reference), else an object value holding nothing. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "name", "text" and "comment", from any value's text form; "parent" cannot be set. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "newNode"(name = ""): a new unattached node (the result holds the reference); "setAttribute"(key,
        value); "getAttribute"(key); "addChild"(node): appends an XmlNode without parent (1 or 0);
        "findNode"(name): the child of that name (no reference) or an object value holding nothing;
        "newIterator": an iterator over the children that keeps them alive; then ObjectNode's "find". */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    String comment;
    ObjectRef<StringDictionary> attributes; // shared with clones
    String text;
};

/** Builds a tree from the parser's events: the first element becomes the root, every later one the last
    child of the element it stands in. Character data, processing instructions and comments are dropped.
    A second top-level element or more elements than allowed stop the parse. */
class XmlTreeReader : public XmlContentHandler {
public:
    XmlTreeReader() = default;
    ~XmlTreeReader() override;

    /** The number of elements a document may have; values below 1 allow any number. */
    void setMaxElements(std::int32_t count) { maxElements = count; }
    /** The root of the document read, handed over with its reference; null when it had no element. */
    XmlNode* detachRoot();
    /** Why this reader stopped the parse itself, when the parser cannot know; empty otherwise. */
    const String& getStopReason() const { return stopReason; }

    /** Forgets what an earlier parse built. */
    tresult startDocument() override;
    tresult startElement(const IString* name, const IStringDictionary* attributes) override;
    tresult endElement(const IString* name) override;

protected:
    /** The node of a new element (count 1); subclasses make nodes of their own classes. */
    virtual XmlNode* newNode(const String& name);

private:
    ObjectRef<XmlNode> root;
    XmlNode* current = nullptr; // within root
    std::int32_t elementCount = 0;
    std::int32_t maxElements = 0;
    String stopReason;
};

/** A document: one root node (a new tree has one with an empty name) and the message of the last load that
    failed. A clone shares the root. Loading replaces the root only when the whole document was read, so a
    failed load changes nothing but the error message; a successful load keeps the message of an earlier
    failure. */
class XmlTree : public StorableObject {
    DECLARE_CLASS(XmlTree, StorableObject)
public:
    static constexpr std::int32_t kMaxDepth = IXmlParser::kDefaultMaxDepth;
    /** Each element read becomes a node many times its size, so their number is bounded too. */
    static constexpr std::int32_t kMaxElements = 1000000;

    XmlTree();
    XmlTree(const XmlTree& other);
    XmlTree& operator=(const XmlTree&) = delete;
    ~XmlTree() override;

    Object* clone() const override;

    /** The root, or null. */
    XmlNode* getRoot() const { return root.get(); }
    /** Retains node (null leaves the tree without root) and releases the old root. */
    void setRoot(XmlNode* node);
    const String& getErrorMessage() const { return errorMessage; }

    /** Writes the tree in UTF-8: each node as an element with its attributes, its comment in front; the
        texts are not written. False without root or when a writer step fails (what was written stays). */
    [[nodiscard]] bool saveToStream(IStream& stream) const override;
    /** Reads a document from the stream's position; see the class comment. */
    [[nodiscard]] bool loadFromStream(IStream& stream) override;
    /** The same with a reader of the caller's, which makes the nodes; the tree's read limits apply. */
    [[nodiscard]] bool loadFromStream(IStream& stream, XmlTreeReader& reader);

    /** Reading limits: element nesting, document size and number of elements (values below 1 keep the
        defaults: 256 levels, the parser's size limit, a million elements). */
    void setReadLimits(std::int32_t maxDepth, std::int64_t maxBytes, std::int32_t maxElements = 0);

    /** "root": the root node (holding no reference) or an object value holding nothing; "errorMessage". */
    bool getProperty(Variant& value, const char* name) const override;
    /** "root": an XmlNode becomes the root, anything else leaves the tree without root. */
    bool setProperty(const char* name, const Variant& value) override;

private:
    ObjectRef<XmlNode> root; // shared with clones
    String errorMessage;
    std::int32_t readMaxDepth = kMaxDepth;
    std::int64_t readMaxBytes = 0;
    std::int32_t readMaxElements = kMaxElements;
};

} // namespace tz

/*
 * Keeps a command bar as a tree of items, reads and writes it as XML and reports changes to
 * observers. Loading parses into a separate tree that replaces the current one only after the
 * whole document was accepted; saving walks the current tree recursively. Parents own their
 * children by reference, while a child points back with a plain pointer, so each step that links
 * or unlinks an item has to update both sides. Edits made through the model check their arguments,
 * change the tree and then signal, so an observer sees the finished state. Nearly all methods must
 * run on the main thread.
 */
#include "framework/controls/commandbar/CommandBarModel.h"

#include "foundation/objects/core/Debug.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/FileType.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/commandbar/HostCommandList.h"
#include "platform/base/Counted.h"
#include "platform/base/Hex.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Xml.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tz {

DEFINE_CLASS(CommandBarItem, Object, "CommandBarItem");
DEFINE_CLASS(CommandBarModel, Object, "CommandBarModel");

namespace {

// Shared by all models in the process, so no two items get the same id, even in different trees.
// Ids are neither written nor read with a document: loading it again gives its items new ones.
std::atomic<std::int64_t> nextItemNumber{1};

String makeItemId() {
    String id("item");
    id.appendIntValue(nextItemNumber.fetch_add(1));
    return id;
}

// The array alternates names and values and ends with a null name, hence the step of 2. A null
// array has no attributes. The value returned still belongs to the array.
const char* findAttribute(const char* const* attributes, const char* name) {
    for (const char* const* a = attributes; a && a[0]; a += 2)
        if (std::strcmp(a[0], name) == 0) return a[1];
    return nullptr;
}

/** The class name without "CommandBar."; null for none of ours. */
CommandBarItem::Kind kindOfClass(const char* itemClass, bool& known) {
    known = true;
    std::string_view name = itemClass ? itemClass : "";
    if (name.starts_with("CommandBar.")) name.remove_prefix(std::strlen("CommandBar."));
    if (name == "Group") return CommandBarItem::kGroup;
    if (name == "Button") return CommandBarItem::kButton;
    if (name == "CustomItem") return CommandBarItem::kCustom;
    known = false;
    return CommandBarItem::kButton;
}

/** A whole decimal integer (an optional minus sign, digits only, within 64 bits). */
bool parseInteger(const char* text, std::int64_t& value) {
    if (!text || !*text) return false;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (!*p) return false;
    std::int64_t result = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Tests for overflow before it multiplies. At 922337203685477580, a further 7 gives
        // exactly INT64_MAX and passes, while an 8 lowers the limit to 922337203685477579 and is
        // refused.
        if (result > (INT64_MAX - (*p - '0')) / 10) return false;
        result = result * 10 + (*p - '0');
    }
    value = negative ? -result : result;
    return true;
}

// Builds the tree of one document into a detached root; the model takes it only when the whole document
// was read.
class DocumentReader final : public Uncounted<IXmlContentHandler, IXmlUtf8ContentHandler> {
public:
    // Stays null until the root element arrives; it is the owner of the new tree until the model
    // takes it over.
    ObjectRef<CommandBarItem> root;
    // Set when the reader itself refused the document and has already given the reason, so the
    // loader does not warn a second time.
    bool failed = false;

    // Handles an opening tag in one of three ways: it counts it within a skipped subtree, makes it
    // the root, or adds it as an item to the innermost open element. An unknown or misplaced
    // element costs only its own subtree; a wrong root or too many items ends the load.
    tresult startElementUtf8(const char* name, const char* const* attributes) override {
        // Inside a skipped subtree only the depth matters. A skipped element with one child goes
        // 1, 2 and back to 1, 0, and the stack of items is not touched meanwhile.
        if (skipDepth > 0) {
            ++skipDepth;
            return kResultOk;
        }
        if (!root) {
            if (std::strcmp(name, CommandBarModel::kRootElement) != 0) {
                debugWarning("Command bar document refused: its root is \"%s\"\n", name);
                failed = true;
                return kResultFailed;
            }
            root = makeRef<CommandBarItem>(CommandBarItem::kRoot);
            readRevision(*root, attributes);
            stack.push_back(root.get());
            return kResultOk;
        }
        // The root stays on the stack until its closing tag, so in a well-formed document there is
        // a parent here.
        CommandBarItem* parent = stack.back();
        bool known = false;
        const CommandBarItem::Kind kind = kindOfClass(name, known);
        // Groups stand only in the root and buttons only in groups; a custom item may stand in
        // either. Nothing may stand in a button or a custom item.
        const bool placeable =
            known && ((kind == CommandBarItem::kGroup && parent->getKind() == CommandBarItem::kRoot) ||
                      (kind == CommandBarItem::kButton && parent->getKind() == CommandBarItem::kGroup) ||
                      (kind == CommandBarItem::kCustom && parent->getKind() != CommandBarItem::kButton &&
                       parent->getKind() != CommandBarItem::kCustom));
        if (!placeable) {
            debugWarning("Command bar document: element \"%s\" skipped where it stands\n", name);
            skipDepth = 1;
            return kResultOk;
        }
        // Counts accepted items only: neither the root nor skipped elements add to it.
        if (++items > CommandBarModel::kMaxItems) {
            debugWarning("Command bar document refused: more than %d items\n", CommandBarModel::kMaxItems);
            failed = true;
            return kResultFailed;
        }
        auto item = makeRef<CommandBarItem>(kind);
        readAttributes(*item, attributes);
        // Linking comes before the push: the parent's reference keeps the item alive once this
        // local is gone, and the stack holds plain pointers.
        parentOf(*item, *parent);
        stack.push_back(item.get());
        return kResultOk;
    }
    // Mirrors the opening tag: within a skipped subtree it lowers the depth, otherwise it closes
    // the innermost item. Popping for a skipped element would attach later items to the wrong
    // parent.
    tresult endElementUtf8(const char*) override {
        if (skipDepth > 0) {
            --skipDepth;
            return kResultOk;
        }
        if (!stack.empty()) stack.pop_back();
        return kResultOk;
    }
    // The work is done in the UTF-8 callbacks above. These answer that all is well and do nothing,
    // so text between the tags has no effect.
    tresult startElement(const IString*, const IStringDictionary*) override { return kResultOk; }
    tresult endElement(const IString*) override { return kResultOk; }
    tresult characterData(const char16_t*, std::int32_t, bool) override { return kResultOk; }
    tresult processingInstruction(const IString*, const IString*) override { return kResultOk; }
    tresult startDocument() override { return kResultOk; }
    tresult endDocument() override { return kResultOk; }

    /** Set by the model, which alone may link items. */
    void (*link)(CommandBarItem& child, CommandBarItem& parent) = nullptr;

private:
    // The open elements from the root inwards; the last one is the parent of the next item.
    std::vector<CommandBarItem*> stack;
    // Number of open elements in the subtree being skipped, its top included; 0 means that items
    // are being read.
    std::int32_t skipDepth = 0;
    std::int32_t items = 0;

    void parentOf(CommandBarItem& child, CommandBarItem& parent) { link(child, parent); }

    // A revision that is no number is reported and left unset, and loading goes on. The root takes
    // this attribute and no other.
    static void readRevision(CommandBarItem& item, const char* const* attributes) {
        if (const char* revision = findAttribute(attributes, "revision")) {
            std::int64_t value = 0;
            if (parseInteger(revision, value))
                item.setProperty("revision", Variant(value));
            else
                debugWarning("Command bar document: revision \"%s\" is no number; taken as none\n", revision);
        }
    }

    // Stores the attributes as properties, where "command.category" and "command.name" become
    // commandCategory and commandName; the writer turns them back. Values that cannot be read are
    // reported and left out, and never make the load fail.
    static void readAttributes(CommandBarItem& item, const char* const* attributes) {
        readRevision(item, attributes);
        for (const char* text : {"title", "name"})
            if (const char* value = findAttribute(attributes, text))
                item.setProperty(text, Variant(String::fromUTF8(value)).share());
        if (const char* value = findAttribute(attributes, "command.category"))
            item.setProperty("commandCategory", Variant(String::fromUTF8(value)).share());
        if (const char* value = findAttribute(attributes, "command.name"))
            item.setProperty("commandName", Variant(String::fromUTF8(value)).share());
        // Kept as a 64-bit integer so that a colour with its top bit set stays positive: FF0000FF
        // is stored as 4278190335.
        if (const char* color = findAttribute(attributes, "color")) {
            std::uint32_t value = 0;
            if (CommandBarModel::parseColor(color, value))
                item.setProperty("color", Variant(static_cast<std::int64_t>(value)));
            else
                debugWarning("Command bar document: colour \"%s\" is no hex colour; taken as none\n", color);
        }
        if (const char* flags = findAttribute(attributes, "flags")) {
            std::int64_t value = 0;
            if (parseInteger(flags, value))
                item.setProperty("flags", Variant(value));
            else
                debugWarning("Command bar document: flags \"%s\" are no number; taken as none\n", flags);
        }
        // Only a custom item keeps its type. A button with another type becomes an ordinary
        // button, and the type is lost after the warning; a group's type is ignored.
        if (const char* type = findAttribute(attributes, "type")) {
            if (item.getKind() == CommandBarItem::kCustom)
                item.setProperty("type", Variant(String::fromUTF8(type)).share());
            else if (item.getKind() == CommandBarItem::kButton && std::strcmp(type, "Button") != 0)
                debugWarning("Command bar document: a button of type \"%s\" is read as a button\n", type);
        }
        // A missing title is only reported. getText() gives an empty string for an absent title as
        // well as for an empty one, so both lead here.
        if (item.getKind() != CommandBarItem::kCustom && item.getText("title").isEmpty())
            debugWarning("Command bar document: an item without a title\n");
    }
};

} // namespace

// ---- CommandBarItem ---------------------------------------------------------------------------------------

CommandBarItem::CommandBarItem(Kind kind) : kind(kind), id(makeItemId()) {}

// Children can outlive their parent when someone else holds a reference. Their back pointers are
// plain, so they are cleared here or they would point to a destroyed item.
CommandBarItem::~CommandBarItem() {
    for (auto& child : children)
        child->parent = nullptr;
}

// The type is fixed for three of the kinds; a custom item leaves the switch and answers with the
// type it was given, which may be empty.
String CommandBarItem::getType() const {
    TZ_ASSERT_MAIN_THREAD();
    switch (kind) {
    case kRoot:
        return String("Root");
    case kGroup:
        return String("Group");
    case kButton:
        return String("Button");
    case kCustom:
        break;
    }
    return customType;
}

// Gives null for an index out of range. The pointer is borrowed from the tree, so a caller that
// keeps it beyond a removal needs its own reference.
CommandBarItem* CommandBarItem::getChild(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= countChildren()) return nullptr;
    return children[static_cast<std::size_t>(index)].get();
}

// Looks only at direct children and compares by identity; -1 means that the item is not among
// them.
std::int32_t CommandBarItem::indexOf(const CommandBarItem* child) const {
    TZ_ASSERT_MAIN_THREAD();
    for (std::size_t n = 0; n < children.size(); ++n)
        if (children[n].get() == child) return static_cast<std::int32_t>(n);
    return -1;
}

// value is cleared first, so after a false result it is empty and never holds an old value. "type"
// and "id" do not live in the property map and are answered from their own fields.
bool CommandBarItem::getProperty(Variant& value, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    value.clear();
    if (!name) return false;
    if (std::strcmp(name, "type") == 0) {
        value.setStringShared(getType());
        return true;
    }
    if (std::strcmp(name, "id") == 0) {
        value.setStringShared(id);
        return true;
    }
    auto found = properties.find(name);
    if (found == properties.end()) return false;
    value = found->second;
    return true;
}

// Changes the item without telling anyone; CommandBarModel::setItemProperty() is the way that also
// signals. The id can never be set. For "type" the answer is true with any kind, but only a custom
// item takes the new value. An empty value removes the property, and removing one that is not
// there succeeds too.
bool CommandBarItem::setProperty(const char* name, const Variant& value) {
    TZ_ASSERT_MAIN_THREAD();
    if (!name || std::strcmp(name, "id") == 0) return false;
    if (std::strcmp(name, "type") == 0) {
        if (kind == kCustom) customType = value.asString();
        customType.makeUnique();
        return true;
    }
    if (value.isEmpty()) {
        properties.erase(name);
        return true;
    }
    Variant kept(value);
    kept.share();
    properties[name] = kept;
    return true;
}

// A missing property and one that is not text both read as an empty string; numbers are not
// converted.
String CommandBarItem::getText(const char* name) const {
    Variant value;
    if (!getProperty(value, name) || !value.isString()) return String();
    return value.asString();
}

// A float loses its fraction, so 2.9 reads as 2 and -2.9 as -2. Text and missing properties read
// as 0, which callers cannot tell from a stored 0.
std::int64_t CommandBarItem::getInteger(const char* name) const {
    Variant value;
    if (!getProperty(value, name)) return 0;
    if (value.isInt()) return value.asInt64();
    if (value.isFloat()) return static_cast<std::int64_t>(value.asDouble());
    return 0;
}

// ---- CommandBarModel --------------------------------------------------------------------------------------

CommandBarModel::CommandBarModel() : root(makeRef<CommandBarItem>(CommandBarItem::kRoot)) {}

CommandBarModel::~CommandBarModel() = default;

bool CommandBarModel::getFormat(FileType& format) const {
    format = FileType("Command Bar", "xml", "text/xml");
    return true;
}

std::string CommandBarModel::colorText(std::uint32_t color) {
    // Eight digits and the closing zero. The format pads on the left, so 0xFF00 becomes
    // "0000FF00".
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(color));
    return text;
}

bool CommandBarModel::parseColor(const std::string& text, std::uint32_t& color) {
    return parseHexWord(text, color);
}

// Gives true only when the new tree is in place. A refused document leaves the current tree
// untouched and signals nothing.
bool CommandBarModel::loadFromStream(IStream& stream) {
    TZ_ASSERT_MAIN_THREAD();
    try {
        DocumentReader reader;
        // Written inside a member function so that it may reach the private parent and children.
        // It captures nothing, which lets it become the plain function pointer the reader expects.
        reader.link = [](CommandBarItem& child, CommandBarItem& parent) {
            TZ_ASSERT_MAIN_THREAD();
            child.parent = &parent;
            parent.children.emplace_back(&child);
        };
        const ObjectRef<IXmlParser> parser = adoptRef(ZorvCreateXmlParser());
        if (!parser) return false;
        parser->setHandler(&reader);
        parser->setLimits(kMaxDepth, kMaxBytes);
        const tresult result = parser->parse(&stream);
        // The reader is a local that the parser does not own, so it is detached as soon as parsing
        // ends.
        parser->setHandler(nullptr);
        // The load fails on a parser error, on a refusal by the reader, or when no root element
        // turned up.
        if (result != kResultOk || reader.failed || !reader.root) {
            if (!reader.failed) {
                std::string why = "not a command bar document";
                if (const IString* message = parser->getErrorMessage(); message && !message->isEmpty())
                    why = String(const_cast<IString*>(message), false).toUTF8();
                debugWarning("Command bar document refused: %s\n", why.c_str());
            }
            return false;
        }
        // The model lets go of the old tree here, so items that nobody else holds are destroyed
        // and pointers kept to them become invalid. The signal follows with no item, which stands
        // for a change of the whole tree.
        root = reader.root;
        signalItemChanged(nullptr);
        return true;
    } catch (...) {
        debugWarning("Command bar document refused: out of memory\n");
        return false;
    }
}

namespace {

struct Writer {
    IXmlWriter& xml;
    // Turns false at the first failed write and stays so; every later step then does nothing.
    bool ok = true;

    // Writes one item and, by calling itself, its children. A custom item is left out together
    // with whatever hangs below it.
    void item(const CommandBarItem& item) {
        if (!ok || item.getKind() == CommandBarItem::kCustom) return; // placeholders are never written
        std::vector<std::u16string> texts;
        // Room is set aside first so that adding a text does not move the earlier strings while
        // attributes refer to them. A button uses the most, five; an element with more than eight
        // would need a larger number.
        texts.reserve(8);
        std::vector<XmlAttribute> attributes;
        auto text = [&](const char* name, const String& value) {
            texts.emplace_back(value.getCharacters(), static_cast<std::size_t>(value.length()));
            attributes.push_back({name, texts.back()});
        };
        auto integer = [&](const char* name, std::int64_t value) {
            XmlAttribute attribute{name, {}};
            attribute.kind = XmlAttribute::kInteger;
            attribute.integer = value;
            attributes.push_back(attribute);
        };
        Variant value;
        const char* element = CommandBarModel::kRootElement;
        // Titles and the two command attributes are written even when empty. A colour or flags
        // value of 0 and an empty group name are omitted, and read back the same through
        // getInteger() and getText().
        switch (item.getKind()) {
        case CommandBarItem::kRoot:
            if (item.getProperty(value, "revision")) writeNumberOrText(text, integer, "revision", value);
            break;
        case CommandBarItem::kGroup:
            element = CommandBarModel::kGroupElement;
            text("title", item.getText("title"));
            if (const std::int64_t color = item.getInteger("color"))
                text("color", String(CommandBarModel::colorText(static_cast<std::uint32_t>(color)).c_str()));
            if (const String name = item.getText("name"); !name.isEmpty()) text("name", name);
            if (item.getProperty(value, "revision")) writeNumberOrText(text, integer, "revision", value);
            if (const std::int64_t flags = item.getInteger("flags")) integer("flags", flags);
            break;
        case CommandBarItem::kButton:
            element = CommandBarModel::kButtonElement;
            text("type", String("Button"));
            if (const std::int64_t color = item.getInteger("color"))
                text("color", String(CommandBarModel::colorText(static_cast<std::uint32_t>(color)).c_str()));
            text("command.category", item.getText("commandCategory"));
            text("command.name", item.getText("commandName"));
            text("title", item.getText("title"));
            if (const std::int64_t flags = item.getInteger("flags")) integer("flags", flags);
            break;
        case CommandBarItem::kCustom:
            return;
        }
        const auto count = static_cast<std::int32_t>(attributes.size());
        std::int32_t written = 0;
        // Custom children do not count, so a group that holds nothing else is written as an empty
        // element. The root always gets an opening and a closing tag.
        for (std::int32_t n = 0; n < item.countChildren(); ++n)
            if (item.getChild(n)->getKind() != CommandBarItem::kCustom) written++;
        if (written == 0 && item.getKind() != CommandBarItem::kRoot) {
            ok = xml.writeEmptyElementUtf8(element, attributes.data(), count) == kResultOk;
            return;
        }
        ok = xml.startElementUtf8(element, attributes.data(), count) == kResultOk;
        // Stops at the first child that fails, and the closing tag is then not written either.
        for (std::int32_t n = 0; ok && n < item.countChildren(); ++n)
            this->item(*item.getChild(n));
        ok = ok && xml.endElementUtf8(element) == kResultOk;
    }

    template <class Text, class Integer>
    static void writeNumberOrText(Text& text, Integer& integer, const char* name, const Variant& value) {
        // A revision read from a document is an integer, but setProperty() takes other types too.
        // A float loses its fraction, text is written as it stands, and a value of another type
        // leaves the attribute out.
        if (value.isInt())
            integer(name, value.asInt64());
        else if (value.isFloat())
            integer(name, static_cast<std::int64_t>(value.asDouble()));
        else if (value.isString())
            text(name, value.asString());
    }
};

} // namespace

bool CommandBarModel::saveToStream(IStream& stream) const {
    TZ_ASSERT_MAIN_THREAD();
    try {
        const ObjectRef<IXmlWriter> xml = adoptRef(ZorvCreateXmlWriter());
        if (!xml) return false;
        Writer writer{*xml};
        // If the document cannot be begun, ok is false and the walk below returns at once. After a
        // later failure the stream may already hold part of the document.
        writer.ok = xml->beginDocument(&stream, kEncodingUTF8) == kResultOk;
        if (root) writer.item(*root);
        return writer.ok && xml->endDocument() == kResultOk;
    } catch (...) {
        return false;
    }
}

CommandBarItem* CommandBarModel::getParent(CommandBarItem* item) const {
    TZ_ASSERT_MAIN_THREAD();
    // Null stands for the top level and gives the root; the root itself has no parent and gives
    // null.
    return item ? item->getParentItem() : root.get();
}

CommandBarItem* CommandBarModel::findItem(const String& id) const {
    TZ_ASSERT_MAIN_THREAD();
    if (!root || id.isEmpty()) return nullptr;
    // Walks the tree with its own list instead of recursion. It visits later children first, which
    // makes no difference because ids are unique.
    std::vector<CommandBarItem*> pending{root.get()};
    while (!pending.empty()) {
        CommandBarItem* item = pending.back();
        pending.pop_back();
        if (item->getId() == id) return item;
        for (std::int32_t n = 0; n < item->countChildren(); ++n)
            pending.push_back(item->getChild(n));
    }
    return nullptr;
}

// Includes the root and custom items, so an empty model counts 1.
std::int32_t CommandBarModel::countItems() const {
    TZ_ASSERT_MAIN_THREAD();
    std::int32_t count = 0;
    std::vector<const CommandBarItem*> pending;
    if (root) pending.push_back(root.get());
    while (!pending.empty()) {
        const CommandBarItem* item = pending.back();
        pending.pop_back();
        count++;
        for (std::int32_t n = 0; n < item->countChildren(); ++n)
            pending.push_back(item->getChild(n));
    }
    return count;
}

// Makes an item below parent, or below the root when parent is null, and signals it. An unknown
// class, a parent outside this model or a full tree gives null. An index below 0 or past the end
// appends: with 3 children, 5 becomes 3. The tree owns the item; the caller gets a borrowed
// pointer.
CommandBarItem* CommandBarModel::createItem(const char* itemClass, const String& title,
                                            CommandBarItem* parent, std::int32_t index) {
    TZ_ASSERT_MAIN_THREAD();
    bool known = false;
    const CommandBarItem::Kind kind = kindOfClass(itemClass, known);
    if (!known || !root) return nullptr;
    if (!parent) parent = root.get();
    const CommandBarItem* top = parent;
    // Climbs to the top to see whether the parent belongs to this model. An item that was removed
    // has no parent, is its own top and is refused.
    while (top->getParentItem())
        top = top->getParentItem();
    if (top != root.get() || countItems() >= kMaxItems) return nullptr;
    auto item = makeRef<CommandBarItem>(kind);
    // Set on the item directly, before it is in the tree, so that observers hear of one change and
    // not two.
    if (!title.isEmpty()) item->setProperty("title", Variant(title));
    item->parent = parent;
    const auto count = static_cast<std::int32_t>(parent->children.size());
    const std::int32_t at = index < 0 || index > count ? count : index;
    parent->children.insert(parent->children.begin() + at, item);
    signalItemChanged(item.get());
    return item.get();
}

// The root cannot be removed, as it has no parent, and items of another tree are refused. The
// removed item keeps its own children.
bool CommandBarModel::removeItem(CommandBarItem* item) {
    TZ_ASSERT_MAIN_THREAD();
    if (!item || !item->parent) return false;
    const CommandBarItem* top = item;
    while (top->getParentItem())
        top = top->getParentItem();
    if (top != root.get()) return false;
    CommandBarItem* parent = item->parent;
    const std::int32_t index = parent->indexOf(item);
    if (index < 0) return false;
    // Holds the item through the erase; without it the last reference could go and the next access
    // would hit a destroyed item.
    ObjectRef<CommandBarItem> kept = parent->children[static_cast<std::size_t>(index)];
    parent->children.erase(parent->children.begin() + index);
    kept->parent = nullptr;
    // The parent is reported, since the item is no longer part of the tree.
    signalItemChanged(parent);
    return true;
}

// All checks come before the first change, so a refused move leaves the tree as it was. The root
// has no parent and cannot be moved.
bool CommandBarModel::moveItem(CommandBarItem* item, CommandBarItem* parent, std::int32_t index) {
    TZ_ASSERT_MAIN_THREAD();
    if (!item || !item->parent || !parent) return false;
    // Into its own subtree, or between trees, is no move.
    for (const CommandBarItem* up = parent; up; up = up->getParentItem())
        if (up == item) return false;
    const CommandBarItem* top = parent;
    while (top->getParentItem())
        top = top->getParentItem();
    const CommandBarItem* itemTop = item;
    while (itemTop->getParentItem())
        itemTop = itemTop->getParentItem();
    if (top != root.get() || itemTop != root.get()) return false;
    CommandBarItem* from = item->parent;
    const std::int32_t at = from->indexOf(item);
    if (at < 0) return false;
    // Keeps the item alive while no parent holds it. Its children move along, as only the link to
    // the item itself changes.
    ObjectRef<CommandBarItem> kept = from->children[static_cast<std::size_t>(at)];
    from->children.erase(from->children.begin() + at);
    const auto count = static_cast<std::int32_t>(parent->children.size());
    std::int32_t to = index < 0 || index > count ? count : index;
    if (from == parent && index > at) --to; // the index counted the item itself
    parent->children.insert(parent->children.begin() + to, kept);
    kept->parent = parent;
    signalItemChanged(kept.get());
    return true;
}

// A refused property sends no signal. An accepted one does, even when the value is the same as
// before.
bool CommandBarModel::setItemProperty(CommandBarItem* item, const char* name, const Variant& value) {
    TZ_ASSERT_MAIN_THREAD();
    if (!item || !item->setProperty(name, value)) return false;
    signalItemChanged(item);
    return true;
}

// With an item, the message carries it as its argument; without one, the message has no argument
// and means that the whole tree changed.
void CommandBarModel::signalItemChanged(CommandBarItem* item) {
    Variant argument;
    if (item) argument.setObject(static_cast<IScriptable*>(item));
    auto message =
        item ? makeRef<Message>(MessageID::kChanged, argument) : makeRef<Message>(MessageID::kChanged);
    signal(*message);
}

// ---- registration -----------------------------------------------------------------------------------------

void registerCommandBarClasses() {
    // A local static is initialised once, so repeated calls register the factories only the first
    // time. Each factory returns a new object whose reference passes to the caller.
    static const bool registered = [] {
        IPlugInManager& manager = ZorvGetPlugInManager();
        manager.registerFactory(CommandBarModel::kClassID,
                                []() -> IUnknown* { return static_cast<IStorable*>(new CommandBarModel); });
        manager.registerFactory(HostCommandList::kClassID,
                                []() -> IUnknown* { return static_cast<ISubject*>(new HostCommandList); });
        manager.registerFactory(CommandBarView::kClassID,
                                []() -> IUnknown* { return UserControl::make<CommandBarView>().detach(); });
        return true;
    }();
    (void)registered;
    // Forms make the bar view by its class name (a second registration of the name is refused).
    ZorvGetThemeManager().registerControlClass(CommandBarView::kFormClass, CommandBarView::kClassID);
}

} // namespace tz

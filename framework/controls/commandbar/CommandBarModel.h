// CommandBarModel: the command bar's tree of pages ("CommandBar.Group") and buttons ("CommandBar.Button")
// with the editor's placeholders ("CommandBar.CustomItem"), read from and written to its XML document.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/files/StorableObject.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tz {

/** One item of the tree: the root, a group, a button or a placeholder. Properties are held by name; "type"
    and "id" are answered by the item itself. Main thread only. */
class CommandBarItem : public Object {
    DECLARE_CLASS(CommandBarItem, Object)
public:
    enum Kind : std::int32_t { kRoot, kGroup, kButton, kCustom };

    explicit CommandBarItem(Kind kind = kButton);
    CommandBarItem(const CommandBarItem&) = delete;
    CommandBarItem& operator=(const CommandBarItem&) = delete;
    ~CommandBarItem() override;

    Kind getKind() const { return kind; }
    /** "Root", "Group", "Button", or a placeholder's "type". */
    String getType() const;
    /** The run-time identifier text ("item17"), unique in the process. */
    const String& getId() const { return id; }
    CommandBarItem* getParentItem() const {
        TZ_ASSERT_MAIN_THREAD();
        return parent;
    }

    std::int32_t countChildren() const {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(children.size());
    }
    /** No new reference; null outside the list. */
    CommandBarItem* getChild(std::int32_t index) const;
    /** -1 when child is not a child of this item. */
    std::int32_t indexOf(const CommandBarItem* child) const;

    /** "type", "id", else the stored property; false (value empty) when absent. */
    bool getProperty(Variant& value, const char* name) const override;
    /** Stores the value directly (an empty value removes the property); "type" of a placeholder is its
        kind text. "id" cannot be written. No notification. */
    bool setProperty(const char* name, const Variant& value) override;

    /** The property as a text; empty when absent or not a text. */
    String getText(const char* name) const;
    /** The property as an integer: a floating-point value truncated, anything else 0. */
    std::int64_t getInteger(const char* name) const;

    /** The CommandBarItem behind an interface, or null. */
    static CommandBarItem* castFrom(IUnknown* object) { return unknown_cast<CommandBarItem>(object); }

private:
    friend class CommandBarModel;

    Kind kind;
    String id;
    String customType TZ_GUARDED_BY(theMainThread);
    // not retained: the parent holds its children
    CommandBarItem* parent TZ_GUARDED_BY(theMainThread) = nullptr;
    std::vector<ObjectRef<CommandBarItem>> children TZ_GUARDED_BY(theMainThread);
    std::map<std::string, Variant> properties TZ_GUARDED_BY(theMainThread);
};

/** The model: the root item and its document. Publishes "changed" to its observers when its tree or an
    item changes through it, with the changed item as the argument when there is one. The document is
    outside input: read with limits (depth, size, item count), values that do not parse are defaulted with
    a warning, and a document that fails leaves the model as it was. Main thread only. */
class CommandBarModel : public Implements<Object, IStorable> {
    DECLARE_CLASS(CommandBarModel, Object)
public:
    /** Our class identifier, under which the plug-in manager makes the model. */
    static constexpr UID kClassID{0x3E1B7C52, 0x90A4, 0x4D6E, 0xB1, 0x2F, 0x6C, 0x48, 0x0D, 0x93, 0xA7, 0x15};

    static constexpr const char* kRootElement = "CommandBarModel";
    static constexpr const char* kGroupElement = "CommandBar.Group";
    static constexpr const char* kButtonElement = "CommandBar.Button";
    static constexpr const char* kCustomElement = "CommandBar.CustomItem";
    /** Limits of a document. */
    static constexpr std::int32_t kMaxDepth = 8;
    static constexpr std::int64_t kMaxBytes = 4 * 1024 * 1024;
    static constexpr std::int32_t kMaxItems = 20000;
    /** Bit 0 of "flags": the title was chosen by the user, not taken from the host. */
    static constexpr std::int64_t kCustomTitleFlag = 1;

    CommandBarModel();
    CommandBarModel(const CommandBarModel&) = delete;
    CommandBarModel& operator=(const CommandBarModel&) = delete;
    ~CommandBarModel() override;

    CommandBarItem* getRoot() const {
        TZ_ASSERT_MAIN_THREAD();
        return root.get();
    }

    // IStorable
    bool getFormat(FileType& format) const override;
    /** Writes the document; placeholders are never written. False when the stream fails. */
    [[nodiscard]] bool saveToStream(IStream& stream) const override;
    /** Replaces the content when the whole document was read; false, content unchanged, for a malformed,
        too deep, too large or foreign document. */
    [[nodiscard]] bool loadFromStream(IStream& stream) override;

    /** The parent of item; with null, the root. */
    CommandBarItem* getParent(CommandBarItem* item) const;
    /** The item with that "id" text, or null. */
    CommandBarItem* findItem(const String& id) const;
    /** A new item of class "Group", "Button" or "CustomItem" ("CommandBar." may precede it) with the title
        (none when empty) inserted in parent (null: the root) at index (-1 or past the end: appended); null
        for an unknown class, a parent of another model, or a tree at kMaxItems. */
    CommandBarItem* createItem(const char* itemClass, const String& title, CommandBarItem* parent,
                               std::int32_t index);
    /** Removes the item with its children; false for the root or an item of another tree. */
    bool removeItem(CommandBarItem* item);
    /** Moves the item (with its children) into parent before index (counted before the move; -1 or past
        the end: appended) and publishes "changed" with it; false for the root, an item or parent of
        another tree, or a parent inside the item. */
    bool moveItem(CommandBarItem* item, CommandBarItem* parent, std::int32_t index);
    /** Sets the property and publishes "changed" with the item. */
    bool setItemProperty(CommandBarItem* item, const char* name, const Variant& value);
    /** Items of the tree, the root included. */
    std::int32_t countItems() const;

    /** Our colour text: eight upper-case hex digits, alpha first. */
    static std::string colorText(std::uint32_t color);
    /** A colour from its text: one to eight hex digits; false for anything else. */
    static bool parseColor(const std::string& text, std::uint32_t& color);

    static CommandBarModel* castFrom(IUnknown* object) { return unknown_cast<CommandBarModel>(object); }

private:
    ObjectRef<CommandBarItem> root TZ_GUARDED_BY(theMainThread);

    void signalItemChanged(CommandBarItem* item);
};

/** Start-up call: the plug-in manager makes the command bar model, the host command list and the bar view
    by our class identifiers, and forms make the bar view by the class name "CommandBarView". */
void registerCommandBarClasses();

} // namespace tz

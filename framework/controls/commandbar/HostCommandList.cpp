/*
 * Turns a host message into a table of categories and commands, writes that table back in the same
 * nested form, and answers lookups by category and name. Filling goes through addCategory and
 * addCommand, so a list built by hand and one read from a message obey the same limit. A command
 * joins the category added last, which makes the order of calls part of the data. commandCount is
 * the total over the categories, so code that adds or clears commands must change it and the
 * vectors together.
 */
#include "framework/controls/commandbar/HostCommandList.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

DEFINE_CLASS(HostCommandList, Object, "HostCommandList");

namespace {

/** The list's entries as values: an attribute queue of nameless entries. */
template <class Visit>
void forEachValue(const Variant& list, Visit visit) {
    // A value that holds no queue gets no visits, so a category without a command list simply ends
    // up empty. The visitor returns false to stop early.
    auto* queue = unknown_cast<AttributeQueue>(list.asUnknown());
    if (!queue) return;
    for (std::int32_t n = 0, count = queue->count(); n < count; ++n) {
        // An element that is no Attribute still reaches the visitor, as an empty value, so
        // fillFrom can count it as skipped.
        const auto* entry = unknown_cast<Attribute>(queue->at(n) ? queue->at(n)->asUnknown() : nullptr);
        if (!visit(entry ? entry->getValue() : Variant::empty())) return;
    }
}

/** The text under name of a nested list; false when it is missing or no text. */
bool readText(const Attributes& list, const char* name, std::string& out) {
    Variant value;
    if (!list.getAttribute(value, name) || !value.isString()) return false;
    out = value.asString().toUTF8();
    return true;
}

} // namespace

void HostCommandList::initialize() {
    TZ_ASSERT_MAIN_THREAD();
    categories.clear();
    commandCount = 0;
}

void HostCommandList::addCategory(const std::string& name, const std::string& title) {
    TZ_ASSERT_MAIN_THREAD();
    categories.push_back({name, title, {}});
}

bool HostCommandList::addCommand(const std::string& name, const std::string& title) {
    TZ_ASSERT_MAIN_THREAD();
    // The limit is on the total: with 10000 commands stored, the next is refused even for a fresh
    // category. The empty check comes first because back() needs an element.
    if (categories.empty() || commandCount >= kMaxCommands) return false;
    Category& category = categories.back();
    CommandDescription command;
    command.category = category.name;
    command.displayCategory = category.title;
    command.name = name;
    command.displayName = title;
    category.commands.push_back(std::move(command));
    commandCount++;
    return true;
}

bool HostCommandList::fillFrom(const IAttributes& message) {
    TZ_ASSERT_MAIN_THREAD();
    // Clearing comes before the check, so a message without a category list leaves this list empty
    // and not with its old content.
    initialize();
    Variant list;
    if (!message.getAttribute(list, kCategoriesKey) || !unknown_cast<AttributeQueue>(list.asUnknown())) {
        debugWarning("Host commands: no category list\n");
        return false;
    }
    bool skipped = false;
    bool truncated = false;
    forEachValue(list, [&](const Variant& value) {
        const Attributes* category = Attributes::cast(value.asUnknown());
        std::string name, title;
        if (!category || !readText(*category, "name", name)) {
            skipped = true;
            return true;
        }
        if (!readText(*category, "title", title)) title = name;
        addCategory(name, title);
        Variant commands;
        category->getAttribute(commands, "commands");
        forEachValue(commands, [&](const Variant& entry) {
            const Attributes* command = Attributes::cast(entry.asUnknown());
            std::string commandName, commandTitle;
            if (!command || !readText(*command, "name", commandName)) {
                skipped = true;
                return true;
            }
            if (!readText(*command, "title", commandTitle)) commandTitle = commandName;
            // A category was added just above, so false can only mean that the limit is reached.
            if (!addCommand(commandName, commandTitle)) {
                truncated = true;
                return false;
            }
            return true;
        });
        // Ends the outer walk too: when command 10001 turns up in the third category, that
        // category stays with what fitted and a fourth is not added.
        return !truncated;
    });
    if (skipped) debugWarning("Host commands: entries of the wrong kind skipped\n");
    if (truncated) debugWarning("Host commands: more than %d commands; the rest ignored\n", kMaxCommands);
    return true;
}

void HostCommandList::writeTo(IAttributes& message) const {
    TZ_ASSERT_MAIN_THREAD();
    auto list = makeRef<AttributeQueue>();
    for (const Category& category : categories) {
        auto entry = makeRef<Attributes>();
        Attributes::setString(*entry, "name", String::fromUTF8(category.name));
        Attributes::setString(*entry, "title", String::fromUTF8(category.title));
        auto commands = makeRef<AttributeQueue>();
        for (const CommandDescription& command : category.commands) {
            auto item = makeRef<Attributes>();
            Attributes::setString(*item, "name", String::fromUTF8(command.name));
            Attributes::setString(*item, "title", String::fromUTF8(command.getDisplayName()));
            Variant value;
            value.setObjectShared(item.get());
            commands->addValue(value);
        }
        Variant value;
        value.setObjectShared(commands.get());
        entry->setAttribute("commands", value);
        Variant categoryValue;
        categoryValue.setObjectShared(entry.get());
        list->addValue(categoryValue);
    }
    Variant value;
    value.setObjectShared(list.get());
    message.setAttribute(kCategoriesKey, value);
}

const CommandDescription* HostCommandList::findCommand(const char* category, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    const std::string_view wantedCategory = category ? category : "";
    const std::string_view wantedName = name ? name : "";
    // Categories may share a name, so the search goes on past the first one that fits, and the
    // first matching command wins. The pointer leads into the list's own vectors: refilling or
    // clearing the list ends its life, and adding commands may too.
    for (const Category& entry : categories)
        for (const CommandDescription& command : entry.commands)
            if (command.category == wantedCategory && command.name == wantedName) return &command;
    return nullptr;
}

} // namespace tz

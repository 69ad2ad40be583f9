// HostCommandList: the host's commands by category, as the host announces them in "AdviseCommands"; the
// command bar looks titles up in it and the command selector shows it.
#pragma once

#include "foundation/objects/core/Object.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class IAttributes;

/** The attribute form (ours, docs/host-messages.md): "categories" is a list of objects with "name" (the
    category the commands carry), "title" (its display title) and "commands", a list of objects with
    "name" and "title". Host texts are kept as given and never interpreted. Main thread only. */
class HostCommandList : public Object {
    DECLARE_CLASS(HostCommandList, Object)
public:
    /** Our class identifier, under which the plug-in manager makes the list. */
    static constexpr UID kClassID{0x7D2E41A8, 0x5C6B, 0x4F93, 0x9A, 0x1E, 0xB0, 0x37, 0x64, 0xC2, 0x8D, 0x5F};
    /** Commands beyond this many are ignored. */
    static constexpr std::int32_t kMaxCommands = 10000;
    static constexpr const char* kCategoriesKey = "categories";

    struct Category {
        std::string name;
        std::string title;
        std::vector<CommandDescription> commands;
    };

    HostCommandList() = default;
    HostCommandList(const HostCommandList&) = delete;
    HostCommandList& operator=(const HostCommandList&) = delete;

    /** Prepares an empty list (called once after creation). */
    void initialize();
    /** Replaces the content with the message's; entries of the wrong kind are skipped, commands past
        kMaxCommands ignored (both with a warning). False when the message has no category list. */
    bool fillFrom(const IAttributes& message);
    /** Writes the content in the same form (the host side, and tests). */
    void writeTo(IAttributes& message) const;

    void addCategory(const std::string& name, const std::string& title);
    /** Appends to the last category; false at kMaxCommands or without a category. */
    bool addCommand(const std::string& name, const std::string& title);

    /** The command with that category and name (byte for byte), or null. */
    const CommandDescription* findCommand(const char* category, const char* name) const;
    std::int32_t countCategories() const {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(categories.size());
    }
    const Category& getCategory(std::int32_t index) const {
        TZ_ASSERT_MAIN_THREAD();
        return categories[static_cast<std::size_t>(index)];
    }
    std::int32_t countCommands() const {
        TZ_ASSERT_MAIN_THREAD();
        return commandCount;
    }

    static HostCommandList* castFrom(IUnknown* object) { return unknown_cast<HostCommandList>(object); }

private:
    std::vector<Category> categories TZ_GUARDED_BY(theMainThread);
    std::int32_t commandCount TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace tz

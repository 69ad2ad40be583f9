// Command files: our XML form of key assignments (docs/command-format.md), read with limits and written.
#pragma once

#include "platform/gui/commands/CommandTable.h"

#include <string>
#include <vector>

namespace tz {

/** One command of a command file with its keys. */
struct CommandFileEntry {
    std::string category;
    std::string name;
    std::vector<KeyStroke> keys;
};

/** What a command file holds. */
struct CommandFileContent {
    std::string schemeName; // the root's "name"; may be empty
    std::vector<CommandFileEntry> entries;
};

/** Limits of a command file beyond depth and size (ICommandTable). */
inline constexpr std::size_t kMaxCommandFileEntries = 10000;

/** Reads a command file. A malformed, too deep or too large document, or one whose root is not
    "Commands", is refused (false, warning, out untouched). Inside a good document, unknown elements are
    skipped with their content, and commands without category or name, unreadable keys and keys past
    the limit are skipped, each with a warning. */
bool readCommandFile(const std::string& bytes, CommandFileContent& out);

/** The document of content (entries in order); false only when it cannot be written. */
bool writeCommandFile(const CommandFileContent& content, std::string& out);

} // namespace tz

// PresetManagerCommands: the commands of category "Presets" the preset manager offers (re-indexing, the
// plug-in list, the blocklist, the plug-in settings), as a table.
#pragma once

namespace tz {

struct CommandRequest;
class PresetManager;

class PresetManagerCommands {
public:
    /** Lists the commands in the process-wide command definitions, once. */
    static void declare();
    /** The first row whose category is the command's and whose name is empty or the command's runs for
        manager, and answers true (a check-only request does no work); false when no row takes it. Main
        thread. */
    static bool interpret(const CommandRequest& command, PresetManager& manager);
};

} // namespace tz

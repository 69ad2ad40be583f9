// PresetManagerCommands: the commands of category "Presets" the preset manager offers (re-indexing, the
// plug-in list, the blocklist, the plug-in settings), as a table.
#pragma once

namespace tz {

struct CommandRequest;
class PresetManager;

class PresetManagerCommands {
public:
    static constexpr const char* kCategory = "Presets";
    static constexpr const char* kReindexPresets = "Re-Index Presets";
    static constexpr const char* kUpdatePlugInList = "Update Plug-In List";
    static constexpr const char* kResetBlocklist = "Reset Blocklist";
    static constexpr const char* kRemovePlugInSettings = "Remove Plug-In Settings";
    /** Where the plug-in commands go: the channel, its rescan message, and the file that asks the next
        start to remove the plug-in settings. */
    static constexpr const char* kPlugInsChannel = "Zorv.PlugIns";
    static constexpr const char* kRescanPlugIns = "RescanPlugIns";
    static constexpr const char* kRemoveSettingsMarker = "remove-plugin-settings-marker";

    /** Lists the commands in the process-wide command definitions, once. */
    static void declare();
    /** The first row whose category is the command's and whose name is empty or the command's runs for
        manager, and answers true (a check-only request does no work); false when no row takes it. Main
        thread. */
    static bool interpret(const CommandRequest& command, PresetManager& manager);
};

} // namespace tz

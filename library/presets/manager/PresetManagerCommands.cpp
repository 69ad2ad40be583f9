/*
 * Runs the preset commands from one table: declare() copies its rows into the process-wide command
 * definitions, and interpret() walks the same rows and calls the handler of the one that fits. The
 * handlers hold little logic of their own. Re-indexing goes to the manager it is given, while
 * plug-in work is handed on as messages on the plug-ins channel or as a marker file in the
 * application folder. Questions and results reach the user through alert boxes.
 */
#include "library/presets/manager/PresetManagerCommands.h"

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/actions/Action.h"
#include "framework/application/actions/ProgressConfiguration.h"
#include "framework/application/app/Application.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/gui/GuiServices.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetScanner.h"
#include "platform/gui/services/Alerts.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace tz {

namespace {

constexpr const char* kResetBlocklistMessage = "ResetBlocklist";
/** The most plug-in names the notice after "Update Plug-In List" shows. */
constexpr std::int32_t kMaxListedPlugIns = 6;

TranslatedString scanningPlugIns("Presets", "Scanning Plug-Ins...");
// The $APPNAME placeholder has to survive translation unchanged, because withApplicationTitle()
// looks for exactly that text when the message is shown.
TranslatedString plugInsUpdated("Presets", "Some plug-ins will be updated next time you start $APPNAME.");
TranslatedString rescanBlocked("Presets",
                               "Do you want to rescan blocked plug-ins next time you start $APPNAME?");
TranslatedString removePlugInSettings(
    "Presets",
    "Do you want to remove all plug-in settings and perform a full rescan next time you start $APPNAME?");

String withApplicationTitle(const String& text) {
    String result(text);
    result.replace(String("$APPNAME"), getApplicationTitle());
    return result;
}

/** Asks a yes/no question; true on yes (0). */
bool askYes(const String& question) {
    ObjectRef<IAlertBox> alert = AlertBox::create();
    // No alert box counts as a no. For removeSettings() that is not neutral: a no also deletes a
    // marker left there before.
    if (!alert) return false;
    // Kept in a local so that the characters getText() points to last until runModal() has
    // returned.
    const String text = withApplicationTitle(question);
    alert->initializeQuestion(text.getText(), IAlertBox::kYesNo);
    return alert->runModal() == 0;
}

void signalPlugIns(const char* messageID) {
    NamedSubject channel(PresetManagerCommands::kPlugInsChannel);
    Message message{MutableCString(messageID)};
    channel.signal(message);
}

bool reindexPresets(PresetManager& manager) {
    manager.updatePresets(false);
    return true;
}

bool updatePlugInList(PresetManager&) {
    // Filled by whoever receives the rescan message, and read once the signal has returned. It
    // owns its entries, so they go when the collector goes.
    auto collector = makeRef<ObjectArray>();
    collector->setOwnsItems(true);
    {
        // The inner scope drops the progress indicator before the notice below opens. Without an
        // indicator the scan still runs, and the message's second argument stays empty.
        ObjectRef<IProgressIndicator> progress = createProgressIndicator();
        if (progress) {
            setProgressShowDelay(*progress, 1.0);
            progress->setTitle(scanningPlugIns.get());
        }
        Variant first, second;
        first.setObject(collector.get());
        if (progress) second.setObject(Object::castFrom(progress.get()));
        NamedSubject channel(PresetManagerCommands::kPlugInsChannel);
        Message message(MutableCString(PresetManagerCommands::kRescanPlugIns), first, second);
        channel.signal(message);
    }
    if (collector->count() == 0) return true;
    String text = withApplicationTitle(plugInsUpdated.get());
    text.append(String("\n\n"));
    std::int32_t listed = 0;
    for (Object* entry : collector->getItems()) {
        const auto* url = unknown_cast<Url>(entry->asUnknown());
        // Entries that are not locations are passed over before the count, so they use up none of
        // the listed places.
        if (!url) continue;
        // Compares before it increments: with eight locations, numbers 0 to 5 are written and the
        // seventh, at 6, ends the loop. Nothing in the notice tells that names were left out.
        if (listed++ == kMaxListedPlugIns) break;
        String name;
        url->getName(name, false);
        text.append(name).append(String("\n"));
    }
    AlertBox::showInformation(text);
    return true;
}

bool resetBlocklist(PresetManager&) {
    // A no sends nothing, yet the command still counts as handled.
    if (askYes(rescanBlocked.get())) signalPlugIns(kResetBlocklistMessage);
    return true;
}

// Both answers act: yes leaves the marker and requests a restart, no takes back a marker from an
// earlier yes.
bool removeSettings(PresetManager&) {
    const bool yes = askYes(removePlugInSettings.get());
    std::string folder;
    const bool hasFolder = ZorvGetSystemFolder(kSystemFolderApplication, folder);
    // Only meaningful when hasFolder is true, so each branch checks that before touching the path.
    const std::string marker = folder + "/" + PresetManagerCommands::kRemoveSettingsMarker;
    IFileSystem& files = ZorvGetFileSystem();
    if (yes) {
        // Failures are not reported: the restart request goes out all the same.
        if (hasFolder && files.createFolder(folder.c_str())) {
            // The file is closed without a byte written; its presence is the whole message.
            if (FILE* made = std::fopen(marker.c_str(), "wb")) std::fclose(made);
        }
        NamedSubject channel(Application::kChannelName);
        // detach() gives up the local reference, so the message outlives this function until the
        // deferred signal is delivered.
        channel.deferSignal(makeRef<Message>(MutableCString(Application::kRequestRestart)).detach());
    } else if (hasFolder && files.fileExists(marker.c_str())) {
        (void)files.removeFile(marker.c_str(), 0);
    }
    return true;
}

struct CommandRow {
    const char* category; // null ends the table
    const char* name;
    bool (*handler)(PresetManager& manager);
    const char* arguments;
    std::int32_t flags;
};

// Only handed on to the command definitions; interpret() does not look at it.
constexpr std::int32_t kDeclared = 1;

// Rows are tried from the top, and the closing row's null category stops both loops, so new rows
// go above it. A name may be empty but not null, since interpret() reads its first character.
const CommandRow commandTable[] = {
    {PresetManagerCommands::kCategory, PresetManagerCommands::kReindexPresets, reindexPresets, "", kDeclared},
    {PresetManagerCommands::kCategory, PresetManagerCommands::kUpdatePlugInList, updatePlugInList, "",
     kDeclared},
    {PresetManagerCommands::kCategory, PresetManagerCommands::kResetBlocklist, resetBlocklist, "", kDeclared},
    {PresetManagerCommands::kCategory, PresetManagerCommands::kRemovePlugInSettings, removeSettings, "",
     kDeclared},
    {nullptr, nullptr, nullptr, nullptr, 0},
};

} // namespace

void PresetManagerCommands::declare() {
    // The initializer of a local static runs once, even with several threads calling, so repeated
    // calls add no duplicate definitions.
    static const bool declared = [] {
        for (const CommandRow* row = commandTable; row->category; row++)
            CommandDefinitionList::instance().add({row->category, row->name, row->arguments, row->flags});
        return true;
    }();
    (void)declared;
}

bool PresetManagerCommands::interpret(const CommandRequest& command, PresetManager& manager) {
    TZ_ASSERT_MAIN_THREAD();
    for (const CommandRow* row = commandTable; row->category; row++) {
        if (std::strcmp(row->category, command.getCategory()) != 0) continue;
        // An empty name takes any command of its category, so such a row would have to stand below
        // the named ones.
        if (*row->name && std::strcmp(row->name, command.getName()) != 0) continue;
        // Every row answers true; a check does no work.
        if (command.checkOnly || row->handler(manager)) return true;
        // A handler that answers false ends the search; later rows are not tried.
        break;
    }
    return false;
}

} // namespace tz

/*
 * Presents the preset commands in menus and carries them out: loading one file into the owner's
 * target, importing by copying files into preset folders, and exporting the target through a
 * preset handler. Each command arrives through interpretCommand, which picks a handler from a
 * table; the handler refills the shared fileTypes list and then asks for locations with
 * chooseFiles. That list holds either loadable or savable types, whichever collectTypes was last
 * asked for, so it has to be collected again before each selector. Import runs in two phases,
 * first opening every source to plan the copies, then opening each finished copy to register it
 * and perhaps apply it.
 */
#include "library/presets/browser/PresetTrader.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/IPresetMediator.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/url/FileType.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/MenuCommands.h"
#include "framework/application/parameters/ListParam.h"
#include "library/browser/files/tasks/BatchOperation.h"
#include "library/browser/files/tasks/FileTasks.h"
#include "library/presets/browser/PresetRenamer.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/model/Preset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/system/core/ErrorHandler.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/FileUtilities.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Menus.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace tz {

DEFINE_CLASS_ABSTRACT(PresetTrader, Component, "PresetTrader");

namespace {

TranslatedString importTitle("Presets", "Import Preset");
TranslatedString importingTitle("Presets", "Importing Preset");
TranslatedString exportTitle("Presets", "Export Preset");
TranslatedString exportTypeTitle("Presets", "Export %(1)");
TranslatedString loadTitle("Presets", "Load Preset");
TranslatedString loadFileTitle("Presets", "Load Preset File");
TranslatedString oneImported("Presets", "One preset file was imported.");
TranslatedString manyImported("Presets", "%(1) preset files were imported.");
TranslatedString oneForeign("Presets", "But it's not a preset for %(1)!");
TranslatedString allForeign("Presets", "But none of them is a preset for %(1)!");
TranslatedString oneFailed("Presets", "This file could not be imported:");
TranslatedString manyFailed("Presets", "These %(1) files could not be imported:");
TranslatedString exportFailed("Presets", "Preset file export failed.");

// Commands, menu items and the category tests all share this one string, so a menu item finds its
// way back to interpretCommand only while they agree.
constexpr const char* kCategory = "Presets";
/** Folders nested deeper than this below a chosen folder are not imported (as the index's scans). */
constexpr std::int32_t kMaxFolderDepth = 64;

// Fills the %(1) placeholder of a translated pattern: with the argument 3, "%(1) preset files were
// imported." becomes "3 preset files were imported."
String format1(const String& format, const Variant& argument) {
    String text;
    text.appendFormat(format, argument);
    return text;
}

/** The path of a location on disk; empty for any other. */
std::string filePathOf(const Url& url) {
    std::string path;
    return toFilePath(url, path) ? path : std::string();
}

/** Whether two folders are the same location, ignoring case. */
bool sameFolder(const Url& a, const Url& b) {
    // Trailing slashes are dropped first, so "/Presets/Synth/" equals "/presets/synth"; the size
    // test keeps the root "/" from becoming empty. A location that is not on disk gives an empty
    // path and never counts as the same, not even as another such location.
    std::string left = filePathOf(a), right = filePathOf(b);
    while (left.size() > 1 && left.back() == '/')
        left.pop_back();
    while (right.size() > 1 && right.back() == '/')
        right.pop_back();
    return !left.empty() &&
           String::fromUTF8(left.c_str()).compare(String::fromUTF8(right.c_str()), IString::kIgnoreCase) == 0;
}

Url folderOf(const Url& file) {
    Url folder(file);
    (void)folder.ascend();
    return folder;
}

/** path, or every file below it when it is a folder (depth first, in the order the file system lists
    them); a folder linked twice, or nested too deep, is walked once or not at all. */
void collectFiles(const std::string& path, std::vector<Url>& out, std::set<std::string>& walked,
                  std::int32_t depth) {
    FileInfo info;
    // A path whose information cannot be read is passed on as a file rather than dropped, so that
    // the import can name it among the failures when it does not open.
    if (!ZorvGetFileSystem().getFileInfo(path.c_str(), info) || !info.isFolder) {
        Url file;
        if (file.fromPosixPath(path.c_str(), IUrl::kFile)) out.push_back(file);
        return;
    }
    // The chosen location has depth 0, so folders down to depth 64 are listed and one at depth 65
    // is not. Files are taken before this test, so those directly inside a folder at depth 64
    // still count.
    if (depth > kMaxFolderDepth) return;
    // The identity rather than the path is remembered, because a link gives the same folder a
    // second path. A folder without an identity is walked anyway, and then only the depth limit
    // ends a loop of links.
    const std::string identity = ZorvGetFolderIdentity(path.c_str());
    if (!identity.empty() && !walked.insert(identity).second) return;
    ObjectRef<IFolderIterator> entries =
        adoptRef(ZorvGetFileSystem().newIterator(path.c_str(), IFileSystem::kIterateAll));
    if (!entries) return;
    FileInfo entry;
    while (entries->next(entry))
        collectFiles(entry.path, out, walked, depth + 1);
}

template <class Face>
ObjectRef<Face> createService(const UID& classID) {
    // A successful createInstance hands over a reference, which adoptRef takes without adding
    // another. On failure the caller gets an empty reference and has to test for it.
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(classID, Face::iid, &made) != kResultOk) return {};
    return adoptRef(static_cast<Face*>(made));
}

void showAlert(const String& text, std::int32_t kind) {
    ObjectRef<IAlertBox> box = AlertBox::create();
    if (!box) return;
    box->initialize(text.getText(), kind);
    (void)box->runModal();
}

} // namespace

// ---- the import report -----------------------------------------------------------------------------------

PresetImportReport PresetImportReport::build(std::int32_t imported, bool applied, bool hasOwner,
                                             const String& ownerClass, const std::vector<String>& failed) {
    // Builds the text in two optional parts, successes and then failures. With 3 imported, none
    // applied, an owner and one failed file, it reads "3 preset files were imported.", the line
    // that none of them is a preset for the owner's class, a blank line, and the failure heading
    // with the name; the kind ends as a warning.
    PresetImportReport report;
    if (imported >= 1) {
        report.text = imported == 1 ? oneImported.get() : format1(manyImported.get(), Variant(imported));
        report.kind = IAlertBox::kInformation;
        // Without an owner there was nothing to apply a preset to, so the missing application is
        // not mentioned.
        if (hasOwner && !applied) {
            report.text.append(String("\n"));
            report.text.append(
                format1(imported == 1 ? oneForeign.get() : allForeign.get(), Variant(ownerClass)));
            report.kind = IAlertBox::kWarning;
        }
    }
    if (failed.empty()) return report;
    // The kind still being kNoReport means that nothing was imported, which makes the failures an
    // error; next to successes they are only a warning. This has to be read before the kind is
    // overwritten.
    report.kind = report.kind == kNoReport ? IAlertBox::kError : IAlertBox::kWarning;
    if (!report.text.isEmpty()) report.text.append(String("\n\n"));
    const auto count = static_cast<std::int32_t>(failed.size());
    report.text.append(count == 1 ? oneFailed.get() : format1(manyFailed.get(), Variant(count)));
    report.text.append(String("\n\n"));
    // The heading gives the full count while the list is cut: 25 failures say 25, show the first
    // 20 names and end with "...".
    for (std::int32_t index = 0; index < count && index < PresetTrader::kMaxReportedNames; index++) {
        if (index > 0) report.text.append(String("\n"));
        report.text.append(failed[static_cast<std::size_t>(index)]);
    }
    if (count > PresetTrader::kMaxReportedNames) report.text.append(String("\n..."));
    return report;
}

// ---- PresetTrader ----------------------------------------------------------------------------------------

PresetTrader::PresetTrader(PresetComponent* owner)
    : Component(String("PresetTrader")), owner(owner), fileTypes(makeRef<FileTypeFilter>()) {}

PresetTrader::~PresetTrader() = default;

void PresetTrader::declareCommands() {
    // The initializer of a function-local static runs once, so calling this again does not add the
    // commands to the list a second time.
    static const bool declared = [] {
        for (const char* name : {kImportCommand, kExportCommand, kLoadCommand})
            CommandDefinitionList::instance().add({kCategory, name, "", 0});
        return true;
    }();
    (void)declared;
}

bool PresetTrader::checkCommandCategory(const CommandRequest& command) {
    return std::strcmp(command.getCategory(), kCategory) == 0 || countChildren() > 0;
}

bool PresetTrader::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCategory) == 0) {
        using Handler = bool (PresetTrader::*)(const CommandRequest&);
        struct Row {
            // A null name matches every command, so its row has to stay last; placed earlier it
            // would hide the rows after it.
            const char* name; // null: any
            Handler handler;
        };
        static constexpr Row rows[] = {
            {kImportCommand, &PresetTrader::importPresets},
            {kExportCommand, &PresetTrader::exportPresetCommand},
            {kLoadCommand, &PresetTrader::loadPresetFile},
            {nullptr, &PresetTrader::exportAsType},
        };
        for (const Row& row : rows) {
            // The comparison is case-sensitive: "Export Preset" takes the general export row,
            // while "Export preset" falls through to exportAsType as the type with the extension
            // "preset".
            if (row.name && std::strcmp(row.name, command.getName()) != 0) continue;
            if ((this->*row.handler)(command)) return true;
            // Only the first matching row is tried. When its handler declines, the command goes on
            // to Component like one of a foreign category.
            break;
        }
    }
    return Component::interpretCommand(command);
}

void PresetTrader::notify(ISubject* subject, IMessage& message) {
    if (!(message.getID() == MutableCString(MenuParam::kExtendMenu))) {
        Component::notify(subject, message);
        return;
    }
    if (message.getArgCount() < 1) return;
    // The query yields a reference of its own, which adoptRef releases at the end of the scope. An
    // argument that is not a menu gives null and the message is dropped.
    ObjectRef<IMenu> menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown()));
    if (menu) extendMenu(*menu);
}

// Puts a new filter in place of the old one, so a reference obtained from getFileTypes must not be
// kept across this call. The target is checked before the replacement, which is why the previous
// list survives when the owner, its mediator or its target is missing.
void PresetTrader::collectTypes(bool forSave) {
    TZ_ASSERT_MAIN_THREAD();
    IPresetMediator* mediator = owner ? owner->getMediator() : nullptr;
    IUnknown* target = mediator ? mediator->getPresetTarget() : nullptr;
    if (!target) return;
    fileTypes = makeRef<FileTypeFilter>();
    presetFileRegistryInstance().collectFileTypes(
        *fileTypes, target, forSave ? IPresetHandler::kCanSave : IPresetHandler::kCanLoad);
}

void PresetTrader::extendMenu(IMenu& menu) {
    TZ_ASSERT_MAIN_THREAD();
    auto* handler = static_cast<ICommandHandler*>(this);
    if (menu.countItems() > 0) menu.addSeparator();
    // The loading entries have to be added before the list is collected for saving, since both
    // calls fill the same fileTypes.
    collectTypes(false);
    if (fileTypes->count() > 0) {
        menu.addCommandItem(loadFileTitle.get().toUTF8().c_str(), kCategory, kLoadCommand, handler);
        menu.addCommandItem(importTitle.get().toUTF8().c_str(), kCategory, kImportCommand, handler);
    }
    collectTypes(true);
    for (std::int32_t index = 0; index < fileTypes->count(); index++) {
        const FileType& type = fileTypes->at(index);
        // The command name carries the extension, which exportAsType later cuts off and looks up
        // again, while the user sees the type's description. An extension "preset" gives the
        // command "Export preset".
        const std::string name =
            std::string(kExportPrefix) + MutableCString(type.getExtension(), kEncodingASCII).str();
        (void)addMenuCommandItem(menu, kCategory, name.c_str(),
                                 format1(exportTypeTitle.get(), Variant(type.getDescription())), handler);
    }
}

// Relies on the caller having run collectTypes for the matching direction, because the types
// offered and the handler lookup come from that list. When the selector is missing or does not
// complete, out stays as it was, and callers take an empty list as nothing chosen.
void PresetTrader::chooseFiles(std::vector<Url>& out, std::int32_t mode, const String& title,
                               const FileType* type, IAttributes* metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (fileTypes->count() == 0) return;
    ObjectRef<IFileSelector> selector = createService<IFileSelector>(kFileSelectorClass);
    if (!selector) return;
    selector->setTitle(title.toUTF8().c_str());
    const auto offer = [&selector](const FileType& offered) {
        selector->addFileType(offered.getDescription().toUTF8().c_str(),
                              offered.getExtension().toUTF8().c_str());
    };
    if (type) {
        offer(*type);
    } else {
        for (std::int32_t index = 0; index < fileTypes->count(); index++)
            offer(fileTypes->at(index));
    }
    // Without a given type the first collected one decides whose folder the selector starts in;
    // the count test at the top guarantees that there is one.
    const FileType& lookup = type ? *type : fileTypes->at(0);
    if (metaInfo)
        if (IPresetHandler* handler = presetFileRegistryInstance().getHandlerForFileType(lookup)) {
            Url folder;
            // Saving asks for the folder the handler writes to, opening for the one it reads from;
            // these are separate questions to the handler.
            const bool found = mode == IFileSelector::kSave ? handler->getWriteLocation(folder, metaInfo)
                                                            : handler->getLocation(folder, metaInfo, 0);
            if (found) {
                // The kind's folder may not be made yet: start in the nearest one above that is.
                for (std::int32_t step = 0; step < 2; step++)
                    if (!ZorvGetFileSystem().fileExists(filePathOf(folder).c_str())) (void)folder.ascend();
                // If neither /C/Presets/V nor /C/Presets is found, both steps ascend and the
                // selector starts in /C. No level above that is tried.
                selector->setFolder(filePathOf(folder).c_str());
            }
        }
    if (!selector->run(mode)) return;
    for (std::int32_t index = 0; index < selector->countPaths(); index++) {
        Url chosen;
        if (const char* path = selector->getPath(index); path && chosen.fromPosixPath(path))
            out.push_back(chosen);
    }
}

// Returns false only without a target, which passes the command on to Component. Once the selector
// has been offered the command counts as handled, also when the user chose nothing or the file did
// not open as a preset.
bool PresetTrader::loadPresetFile(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    IPresetMediator* mediator = owner ? owner->getMediator() : nullptr;
    if (!mediator || !mediator->getPresetTarget()) return false;
    // A check only asks whether the command is available, so it has to be answered before any
    // selector appears.
    if (command.checkOnly) return true;
    collectTypes(false);
    std::vector<Url> chosen;
    chooseFiles(chosen, IFileSelector::kOpen, loadTitle.get(), nullptr, nullptr);
    if (chosen.empty()) return true;
    if (ObjectRef<IPreset> preset = presetManagerInstance()->openPreset(chosen.front()))
        (void)owner->restorePreset(preset.get());
    return true;
}

bool PresetTrader::exportPresetCommand(const CommandRequest& command) {
    if (command.checkOnly) return true;
    // The desktop is offered the command first; if it takes it, no selector is shown here.
    if (ZorvGetDesktop().offerCommand(command.getCategory(), command.getName(), asUnknown())) return true;
    collectTypes(true);
    exportPreset(exportTitle.get(), nullptr);
    return true;
}

bool PresetTrader::exportAsType(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    const std::size_t prefix = std::strlen(kExportPrefix);
    const char* name = command.getName();
    if (std::strncmp(name, kExportPrefix, prefix) != 0) return false;
    const String suffix = String::fromUTF8(name + prefix);
    // The list is collected anew even for a check, because fileTypes may hold the loadable types
    // from an earlier command.
    collectTypes(true);
    for (std::int32_t index = 0; index < fileTypes->count(); index++) {
        // Taken as a copy, so that the type handed to exportPreset does not depend on the filter
        // staying in place while the selector is open.
        const FileType type = fileTypes->at(index);
        if (!(type.getExtension() == suffix)) continue;
        if (!command.checkOnly)
            exportPreset(format1(exportTypeTitle.get(), Variant(type.getDescription())), &type);
        return true;
    }
    return false;
}

// Asks for the location, settles which handler writes it, and stores through the mediator. The
// type comes from the caller when one was given, otherwise from the chosen file name.
void PresetTrader::exportPreset(const String& title, const FileType* type) {
    TZ_ASSERT_MAIN_THREAD();
    IPresetMediator* mediator = owner ? owner->getMediator() : nullptr;
    if (!mediator) return;
    auto metaInfo = makeRef<PackageInfo>();
    (void)mediator->getPresetMetaInfo(*metaInfo);
    std::vector<Url> chosen;
    chooseFiles(chosen, IFileSelector::kSave, title, type, metaInfo.get());
    if (chosen.empty()) return;
    Url location = chosen.front();
    String name;
    location.getName(name, false);
    // The name the user chose becomes the preset's title, and it has to be set before storing
    // because the same metadata is handed to the store.
    MetaInfo::setTitle(*metaInfo, name);
    FileType fileType = type ? *type : location.getFileType();
    PresetFileRegistry& registry = presetFileRegistryInstance();
    IPresetHandler* handler = registry.getHandlerForFileType(fileType);
    if (!handler) {
        // A file name whose type no handler knows is written by the default handler. The type is
        // then replaced by that handler's own, so that the location set below matches the format
        // written.
        handler = registry.getDefaultHandler();
        if (!handler) return;
        fileType = handler->getFileType();
    }
    // What goes wrong from here is this export's to report.
    ZorvGetErrorHandler().clearErrors();
    location.setFileType(fileType, false);
    if (!storePresetWithMediator(location, metaInfo.get(), *handler, *mediator,
                                 IPresetNotification::kStoreExport))
        AlertBox::showErrorReport(exportFailed.get());
    // Cleared after success as well, so that errors gathered during this export do not turn up in
    // a later report.
    ZorvGetErrorHandler().clearErrors();
}

// Only a cancelled batch gives false. One in which some copies failed still gives true, so that
// the caller goes through the tasks and counts those that succeeded.
bool PresetTrader::runBatch(BatchOperation& batch, const String& title) {
    if (batch.run(title)) return true;
    return batch.getResult() != kBatchCanceled;
}

bool PresetTrader::importPresets(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    if (command.checkOnly) return true;
    if (ZorvGetDesktop().offerCommand(command.getCategory(), command.getName(), asUnknown())) return true;
    IPresetMediator* mediator = owner ? owner->getMediator() : nullptr;
    auto metaInfo = makeRef<PackageInfo>();
    if (mediator) (void)mediator->getPresetMetaInfo(*metaInfo);
    collectTypes(false);
    std::vector<Url> chosen;
    chooseFiles(chosen, IFileSelector::kOpenMultiple, importTitle.get(), nullptr, metaInfo.get());

    PresetFileRegistry& registry = presetFileRegistryInstance();
    // One handler, that of the owner's preset type or else the default one, works out the
    // destination of every file in this import; the file's own metadata then selects the folder.
    IPresetHandler* handler = owner ? &PresetComponent::handlerForMimeType(owner->getPresetMimeType().str())
                                    : registry.getDefaultHandler();
    if (!handler) return false;
    // The owner's kind: what its current preset told, else what its mediator tells.
    IAttributes* ownerMeta =
        owner && owner->getPresetMetaInfo() ? owner->getPresetMetaInfo() : metaInfo.get();
    // Kept for the comparison after the copying: a preset is applied to the owner only if it
    // landed in this folder.
    Url ownerFolder;
    const bool hasOwnerFolder = owner && handler->getWriteLocation(ownerFolder, ownerMeta);

    std::vector<Url> files;
    std::set<std::string> walked;
    // The set of walked folders is shared by all chosen locations, so choosing a folder together
    // with one of its subfolders does not list the subfolder twice.
    for (const Url& location : chosen)
        collectFiles(filePathOf(location), files, walked, 0);

    BatchOperation batch;
    std::vector<String> failed;
    IPresetManager& manager = *presetManagerInstance();
    for (const Url& file : files) {
        String name;
        file.getName(name, true);
        ObjectRef<IPreset> preset = manager.openPreset(file);
        IAttributes* presetMeta = preset ? preset->getMetaInfo() : nullptr;
        // Files that do not open as presets, or that carry no metadata, are recorded before any
        // copying, so they come first in the report and are named there even if the batch is
        // cancelled.
        if (!presetMeta) {
            failed.push_back(name);
            continue;
        }
        Url destination;
        // Files skipped here count neither as imported nor as failed; choosing only presets that
        // are already in their folder therefore ends without an alert.
        if (!handler->getWriteLocation(destination, presetMeta) || sameFolder(folderOf(file), destination))
            continue; // nowhere to go, or there already
        // The kind's folder is made when its first preset comes.
        if (const std::string folder = filePathOf(destination); !folder.empty())
            (void)ZorvGetFileSystem().createFolder(folder.c_str());
        destination.descend(name, IUrl::kFile);
        auto* copy = new FileCopyTask;
        copy->getSource() = file;
        copy->getDestination() = destination; // made unique when the copy begins
        copy->setTitle(name);
        batch.addTask(copy);
    }

    std::int32_t imported = 0;
    bool applied = false;
    // A cancelled batch takes its copies back: nothing of it counts as imported.
    if (batch.countTasks() > 0 && runBatch(batch, importingTitle.get())) {
        for (std::int32_t index = 0; index < batch.countTasks(); index++) {
            BatchOperation::Task* task = batch.getTask(index);
            if (task->getState() != BatchOperation::Task::kSucceeded) {
                failed.push_back(task->getDisplayTitle());
                continue;
            }
            // Read back from the task rather than taken from the plan, since making the name
            // unique may have changed it.
            const Url& destination = task->getDestination();
            // The copy is opened, not the source, so what is registered and perhaps applied is the
            // preset in its new place. A copy that does not open is reported as a failure although
            // the copying itself succeeded.
            ObjectRef<IPreset> preset = manager.openPreset(destination);
            if (!preset) {
                failed.push_back(task->getDisplayTitle());
                continue;
            }
            manager.presetCreated(destination, *preset);
            imported++;
            // At most one preset is applied, the first that fits the owner's folder. If restoring
            // it fails, applied stays false and the next fitting one is tried.
            if (owner && !applied && hasOwnerFolder && sameFolder(folderOf(destination), ownerFolder))
                applied = owner->restorePreset(preset.get());
        }
    }
    const PresetImportReport report =
        PresetImportReport::build(imported, applied, owner.get() != nullptr,
                                  ownerMeta ? MetaInfo::getClassName(*ownerMeta) : String(), failed);
    if (report.kind != PresetImportReport::kNoReport) showAlert(report.text, report.kind);
    return true;
}

// ---- start-up --------------------------------------------------------------------------------------------

namespace {

/** The creation hook until the preset browser fills its own: the trader only. */
class TraderHooks final : public IPresetComponentHooks {
public:
    Component* createPresetBrowser(PresetComponent&) override { return nullptr; }
    Component* createPresetTrader(PresetComponent& component) override {
        // The trader refers back to the component only weakly, so being its child forms no
        // ownership cycle.
        return new PresetTrader(&component);
    }
    void revealCurrentPreset(Component&) override {}
};

} // namespace

void startPresetTrader() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    // The class records are registered once per process, while the hook test below runs on each
    // call and installs the hooks again if they were reset to null in between.
    std::call_once(once, [] {
        ClassDescription::Initializer(PresetTrader::typeInfo).registerClass();
        ClassDescription::Initializer(PresetRenamer::typeInfo).registerClass();
    });
    PresetTrader::declareCommands();
    // Static because only its address is handed over, so the object has to outlive this function.
    // Hooks that are already installed are left in place.
    static TraderHooks hooks;
    if (!getPresetComponentHooks()) setPresetComponentHooks(&hooks);
}

} // namespace tz

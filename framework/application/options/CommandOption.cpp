/*
 * Provides option pages for keyboard shortcuts: a shared base collects the selectable command
 * schemes, and two pages use them differently. CommandSchemeOption loads the chosen scheme into
 * the global command table on apply and stores its title in the settings. CommandEditorOption
 * works on an editor that it holds between opened and closed: a scheme goes into that editor after
 * a question, and apply commits the editor before the table is saved to the user's file. Import,
 * export and the HTML shortcut list are commands that it adds to the menu of the scheme selector.
 */
#include "framework/application/options/CommandOption.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/StringList.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/commands/CommandEditor.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/commands/GUIHelper.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Desktop.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/locale/LocaleManager.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/text/TextWriter.h"

#include <cstring>

namespace tz {

namespace {

BEGIN_TRANSLATIONS(UserOption::kTranslationScope);
TranslatedString commandGeneralText("General");
TranslatedString keyboardShortcutsText("Keyboard Shortcuts");
TranslatedString importText("Import");
TranslatedString exportTitle("Export");
TranslatedString exportAsText("Export as Text");
// The placeholder takes the scheme title in confirmAndLoadScheme.
TranslatedString revertQuestion("Do you want to revert the keyboard mapping scheme to \"%(1)\"?");
END_TRANSLATIONS;

// Asking for Face::iid is what makes the cast from void* to Face valid. The new reference is
// adopted, so callers release nothing, and a failed creation gives an empty reference that they
// have to test.
template <class Face>
ObjectRef<Face> createService(const UID& classID) {
    void* made = nullptr;
    if (ZorvGetPlugInManager().createInstance(classID, Face::iid, &made) != kResultOk) return {};
    return adoptRef(static_cast<Face*>(made));
}

// Gives the list side of a parameter, holding its own reference for as long as the result lives.
// The result is empty when the parameter offers no list interface.
ObjectRef<IListParameter> listOf(IParameter* parameter) {
    return adoptRef(tz::queryInterface<IListParameter>(parameter));
}

// The one settings section in which CommandSchemeOption both looks up and stores the scheme title.
Attributes& commandSettings() {
    return XmlSettings::instance().getAttributes(String(CommandOption::kSettingsSection));
}

bool isMessage(const IMessage& message, const char* id) { return message.getID() == MutableCString(id); }

// Null gives an empty string, which readSchemeList uses to skip entries without a key.
std::string utf8Of(const IString* text) {
    return text ? String(const_cast<IString*>(text), false).toUTF8() : std::string();
}

} // namespace

// Covers the elements that exportShortcutList produces: the body, the category headings and the
// two cells per command, which share one fixed width so that the columns of successive tables line
// up.
const char* const CommandOption::kShortcutListStyle =
    "body { color: #313131; font: 8pt \"Lucida Grande\", Lucida, Verdana, sans-serif; }"
    "td { font: 8pt \"Lucida Grande\", Lucida, Verdana, sans-serif; width: 200px; vertical-align: top; "
    "border-bottom: 1px solid #e9ebeb; }"
    "h2 { font: bold 10pt \"Lucida Grande\", Lucida, Verdana, sans-serif; margin-bottom: 4; }";

DEFINE_CLASS(CommandOption, UserOption, "CommandOption");
CLASS_INITIALIZER(CommandOption) =
    ClassDescription::Initializer(CommandOption::typeInfo).classNamespace("Zorv").registerClass();
DEFINE_CLASS(CommandSchemeOption, CommandOption, "CommandSchemeOption");
CLASS_INITIALIZER(CommandSchemeOption) =
    ClassDescription::Initializer(CommandSchemeOption::typeInfo).classNamespace("Zorv").registerClass();
DEFINE_CLASS(CommandEditorOption, CommandOption, "CommandEditorOption");
CLASS_INITIALIZER(CommandEditorOption) =
    ClassDescription::Initializer(CommandEditorOption::typeInfo).classNamespace("Zorv").registerClass();

// ---- CommandOption ----

CommandOption::CommandOption(const String& name) : UserOption(name) {
    // Registered on a named channel, so the destructor has to remove the observer under the same
    // name.
    addNamedObserver(kLocalesChannel, static_cast<IObserver*>(this));
    getParams().addString("language", kLanguageTag);
    // Has to follow addString, since it finds the parameter by its tag and does nothing when there
    // is none.
    updateLanguage();
    getParams().addMenu("scheme", kSchemeTag);
    // Added before the list is read, so that the default commands take index 0, the entry that
    // syncSchemeSelector falls back to.
    addScheme(Url(String(kDefaultCommands)), getApplicationTitle());
    readSchemeList(kSchemeList);
}

CommandOption::~CommandOption() { removeNamedObserver(kLocalesChannel, static_cast<IObserver*>(this)); }

// The name stands in for an empty title, so the default scheme and the exported list still get a
// label.
String CommandOption::getApplicationTitle() {
    RootComponent& root = RootComponent::instance();
    return root.getTitle().isEmpty() ? root.getName() : root.getTitle();
}

IParameter* CommandOption::getSchemeParam() const { return getParams().findParameterByTag(kSchemeTag); }

// The maximum is the last valid index, as addScheme sets it: a maximum of 2 means three schemes.
// Without the parameter there are none.
std::int32_t CommandOption::countSchemes() const {
    IParameter* scheme = getSchemeParam();
    return scheme ? scheme->getMax().asInt() + 1 : 0;
}

// The result is a plain pointer that the caller does not release. It can be null, so callers test
// it before they use the entry.
UrlWithTitle* CommandOption::getScheme(std::int32_t index) const {
    auto list = listOf(getSchemeParam());
    if (!list) return nullptr;
    const Variant entry = list->getValueAt(index);
    return unknown_cast<UrlWithTitle>(entry.asUnknown());
}

void CommandOption::addScheme(const Url& url, const String& title) {
    IParameter* scheme = getSchemeParam();
    auto list = listOf(scheme);
    if (!list) return;
    Variant entry;
    entry.adoptObject(new UrlWithTitle(url, title));
    list->addValue(entry, -1);
    // The length is found by probing until an empty value turns up. With two entries, indices 0
    // and 1 are filled and 2 is empty, so the maximum becomes 1. countSchemes depends on this
    // being updated after each addition.
    std::int32_t count = 0;
    while (!list->getValueAt(count).isEmpty())
        ++count;
    scheme->setMax(Variant(count - 1));
}

// Adds the schemes of a stored dictionary whose keys are resource paths and whose values are
// titles. A list that does not exist is passed over silently; one that is too large or unreadable
// leaves a warning. In these cases the schemes added earlier stay in place.
void CommandOption::readSchemeList(const char* location) {
    IFileSystem& files = ZorvGetFileSystem();
    FileInfo info;
    if (!location || !files.getFileInfo(location, info)) return;
    // The size is tested before the stream is opened, so an oversized list is not parsed at all.
    if (info.size > kMaxSchemeListBytes) {
        debugWarning("Scheme list \"%s\" is too large: ignored.\n", location);
        return;
    }
    ObjectRef<IStream> stream = adoptRef(files.openStream(location, IFileSystem::kModeRead));
    if (!stream) return;
    // The filter limits the classes the archive may create to the data classes and the two that
    // make up the dictionary. It has to be set before loadInstance to have an effect on it.
    ClassFilter filter = ClassFilter::dataClasses();
    filter.allow("StringDictionary").allow("Association");
    XmlArchive archive(*stream);
    archive.setClassFilter(&filter);
    StringDictionary schemes;
    if (!archive.loadInstance("StringDictionary", schemes)) {
        debugWarning("Scheme list \"%s\" cannot be read: ignored.\n", location);
        return;
    }
    for (std::int32_t index = 0; index < schemes.countEntries(); ++index) {
        const std::string key = utf8Of(schemes.getKeyAt(index));
        if (key.empty()) continue;
        // A trailing slash in the key marks a folder; other keys are taken as files.
        Url url(String("resource"), String(), String::fromUTF8(key),
                key.back() == '/' ? IUrl::kFolder : IUrl::kFile);
        const std::string location = locationOf(url);
        // An entry whose target does not exist is left out, so it does not show up in the menu.
        if (!files.fileExists(location.c_str())) continue;
        addScheme(url, String(const_cast<IString*>(schemes.getValueAt(index)), false));
    }
}

std::string CommandOption::locationOf(const Url& url) {
    if (url.getProtocol() == String("resource")) {
        std::string path = url.getPath().toUTF8();
        while (!path.empty() && path.front() == '/')
            path.erase(path.begin());
        return "resource:///" + path;
    }
    char buffer[4096];
    return url.toPosixPath(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

// Runs once on construction and again on each "InputLanguageChanged" message, so the parameter
// follows the language of the locale manager.
void CommandOption::updateLanguage() {
    if (IParameter* language = getParams().findParameterByTag(kLanguageTag))
        language->fromString(String(ZorvGetLocaleManager().getLanguage()), false);
}

// Adds nothing here; notify calls it when the scheme selector builds its menu, and
// CommandEditorOption overrides it to add its commands.
void CommandOption::extendSchemeMenu(IMenu* /*menu*/) {}

void CommandOption::notify(ISubject* subject, IMessage& message) {
    if (isMessage(message, "InputLanguageChanged")) {
        updateLanguage();
        return;
    }
    // The message is taken only if it comes from the scheme parameter; menus of other parameters
    // go to the base class. isSameObject compares the objects, since two interface pointers to one
    // object may differ.
    if (isMessage(message, "extendMenu") && message.getArgCount() > 0) {
        IParameter* scheme = getSchemeParam();
        ObjectRef<IParameter> sender = adoptRef(tz::queryInterface<IParameter>(subject));
        if (scheme && sender && isSameObject(sender.get(), scheme)) {
            ObjectRef<IMenu> menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown()));
            if (menu) extendSchemeMenu(menu.get());
            return;
        }
    }
    UserOption::notify(subject, message);
}

// Joins folder, "user." and the extension of the command table: "/data/app" with extension "keys"
// gives "/data/app/user.keys". An empty result means there is no folder, and callers must not use
// it as a path.
std::string CommandOption::getUserCommandsPath() {
    std::string folder;
    if (!ZorvGetSystemFolder(kSystemFolderApplication, folder) || folder.empty()) return {};
    if (folder.back() != '/') folder += '/';
    return folder + "user." + ZorvGetCommandTable().getFileExtension();
}

// Writes the global command table, not the editor, so pending edits have to be committed first.
// The path has a slash before "user.", so cutting at the last one yields the folder. Returns false
// when the path is unknown or the folder cannot be created.
bool CommandOption::saveUserCommands() {
    const std::string path = getUserCommandsPath();
    if (path.empty()) return false;
    // The settings folder may not exist before the first save.
    const std::string folder = path.substr(0, path.find_last_of('/'));
    IFileSystem& files = ZorvGetFileSystem();
    if (!files.fileExists(folder.c_str()) && !files.createFolder(folder.c_str())) return false;
    return ZorvGetCommandTable().saveCommands(path.c_str());
}

String CommandOption::getShortcutListTitle() {
    String title(getApplicationTitle());
    title.append(String(" "));
    title.append(keyboardShortcutsText.get());
    return title;
}

// Writes one table per category, with a row per command: its description on the left, its keys on
// the right. With data the given categories are listed, otherwise those of the command table.
// Returns false, with the target untouched, if its type is not that of an HTML document.
bool CommandOption::exportShortcutList(const std::string& target, const std::vector<CommandCategory>* data) {
    const std::string title = getShortcutListTitle().toUTF8();
    // The type first: creating the target empties it, and a target of another type must stay as it is.
    FileTypeRecord html{};
    FileTypeRecord type{};
    IFileTypeRegistry& types = ZorvGetFileTypeRegistry();
    if (target.empty() || !types.getFileTypeByNumber(IFileTypeRegistry::kHtmlDocument, html) ||
        !types.getFileTypeOfPath(target.c_str(), type) || std::strcmp(type.mimeType, html.mimeType) != 0)
        return false;
    ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(target.c_str(), IFileSystem::kModeCreate));
    if (!stream) return false;
    ObjectRef<ITextWriter> writer = adoptRef(ZorvCreateTextWriter(ITextWriter::kHtml));
    if (!writer || writer->beginDocument(stream.get(), kEncodingUTF8) != kResultOk) return false;
    writer->setStyleSheet(kShortcutListStyle);
    writer->startElement("html");
    writer->writeTitle(title);
    writer->startElement("body");

    // Holds the table's data just when the caller passed none. It is a named local because
    // categories refers to it until the end of the function, and a list from the caller is used
    // without copying.
    const std::vector<CommandCategory> tableData =
        data ? std::vector<CommandCategory>() : ZorvGetCommandTable().getCommandData();
    const std::vector<CommandCategory>& categories = data ? *data : tableData;
    ObjectRef<IMarkupBuilder> body = adoptRef(writer->createMarkupBuilder());
    if (body) {
        const IGUIHelper& keyTexts = ZorvGetGUIHelper();
        for (const CommandCategory& category : categories) {
            // A category without a display name is headed by its internal name.
            body->heading(2, category.displayName.empty() ? category.name : category.displayName);
            body->beginTable();
            for (const CommandEntry& command : category.commands) {
                body->beginRow();
                body->beginCell();
                body->text(command.description.getDisplayName());
                body->endElement();
                body->beginCell();
                bool first = true;
                for (const KeyStroke& key : command.keys) {
                    // The break goes between keys, not after them: two keys give one break, and a
                    // command without keys leaves the cell empty.
                    if (!first) body->lineBreak();
                    first = false;
                    body->text(keyTexts.keyToText(key));
                }
                // endElement closes the innermost open element, so the calls must mirror the begin
                // calls: here the key cell, then the row, and after the loop the table.
                body->endElement();
                body->endElement();
            }
            body->endElement();
        }
        // The builder's content is inserted while the body element is still open, so this has to
        // come before endElement("body").
        writer->writeMarkup(body.get());
    }
    writer->endElement("body");
    writer->endElement("html");
    return writer->endDocument() == kResultOk;
}

// ---- CommandSchemeOption ----

CommandSchemeOption::CommandSchemeOption() : CommandOption(String("CommandSchemeOption")) {
    setTitle(commandGeneralText.get());
    setFormName("Zorv/CommandSchemeOption");
    // Only a stored text names a scheme; anything else is ignored.
    String wanted;
    if (!getStringAttribute(commandSettings(), wanted, kSchemeAttribute) || wanted.isEmpty()) return;
    for (std::int32_t index = 0; index < countSchemes(); ++index) {
        UrlWithTitle* entry = getScheme(index);
        // Schemes are matched by title, so a stored choice is still found when its index in the
        // list has changed. The first match wins; without one no scheme is loaded here.
        if (entry && entry->getTitle() == wanted) {
            applyScheme(index);
            break;
        }
    }
}

CommandSchemeOption::~CommandSchemeOption() = default;

// Loads a scheme into the command table and records it in the settings, the selector and
// currentScheme. The scheme already current is not loaded again, and an index without an entry
// changes nothing. The selector is set without an update, so this does not come back as a user's
// choice.
void CommandSchemeOption::applyScheme(std::int32_t index) {
    if (index == currentScheme) return;
    UrlWithTitle* entry = getScheme(index);
    if (!entry) return;
    const std::string location = locationOf(*entry);
    ZorvGetCommandTable().loadCommands(location.c_str(), ICommandTable::kReplaceAssignments);
    Attributes::setString(commandSettings(), kSchemeAttribute, entry->getTitle());
    if (IParameter* scheme = getSchemeParam()) scheme->setValue(Variant(index), false);
    currentScheme = index;
    setModified(false);
}

bool CommandSchemeOption::paramChanged(IParameter* parameter) {
    if (!parameter || parameter->getTag() != kSchemeTag) return false;
    // Choosing only marks the page; the command table changes in apply. With scheme 1 current,
    // picking 2 sets the mark and going back to 1 clears it.
    setModified(parameter->getValue().asInt() != currentScheme);
    Message changed(MutableCString("changed"));
    signal(changed);
    return true;
}

bool CommandSchemeOption::apply() {
    if (IParameter* scheme = getSchemeParam()) applyScheme(scheme->getValue().asInt());
    return CommandOption::apply();
}

// Puts the selector back to the scheme in use, so a choice left unapplied last time is not shown
// as current.
void CommandSchemeOption::opened() {
    CommandOption::opened();
    if (IParameter* scheme = getSchemeParam()) scheme->setValue(Variant(currentScheme), false);
}

// ---- CommandEditorOption ----

CommandEditorOption::CommandEditorOption() : CommandOption(String("CommandEditorOption")) {
    String title(commandGeneralText.get());
    title.append(String::lineEnd(0));
    title.append(keyboardShortcutsText.get());
    setTitle(title);
    setFormName("Zorv/CommandEditorOption");
    if (IParameter* scheme = getSchemeParam()) scheme->setFlag(IParameter::kSignalAlways, true);
    // The user's saved assignments are loaded when the page is constructed, so they take effect
    // without the page being opened.
    const std::string user = getUserCommandsPath();
    if (!user.empty() && ZorvGetFileSystem().fileExists(user.c_str()))
        ZorvGetCommandTable().loadCommands(user.c_str(), ICommandTable::kReplaceAssignments);
}

// Covers a page destroyed while open; after closed the editor is null and there is nothing to
// remove.
CommandEditorOption::~CommandEditorOption() {
    if (editor) tz::removeObserver(editor.get(), static_cast<IObserver*>(this));
}

// Has to be called before opened, which passes both names to the new editor.
void CommandEditorOption::setInitialCommand(const char* category, const char* command) {
    initialCategory.assign(category);
    initialCommand.assign(command);
}

void CommandEditorOption::opened() {
    // Opening again without closed in between replaces the editor, so the page first stops
    // observing the old one.
    if (editor) tz::removeObserver(editor.get(), static_cast<IObserver*>(this));
    editor = createService<ICommandEditor>(kCommandEditorClass);
    if (editor) {
        // The command is selected before the page starts observing, so a message sent by the
        // selection cannot mark the page as modified.
        editor->selectCommand(initialCategory.str(), initialCommand.str());
        tz::addObserver(editor.get(), static_cast<IObserver*>(this));
    }
    syncSchemeSelector();
    CommandOption::opened();
}

// Nothing is committed here: edits reach the command table through apply, which has to run while
// the editor still exists.
void CommandEditorOption::closed() {
    if (!editor) return;
    tz::removeObserver(editor.get(), static_cast<IObserver*>(this));
    editor = nullptr;
}

bool CommandEditorOption::apply() {
    if (editor) {
        // The order matters: the file is written from the command table, so saving before the
        // commit would leave out the edits just made.
        editor->commit();
        saveUserCommands();
    }
    return CommandOption::apply();
}

// Selects index 0 first, the default commands, which stays selected when the table names no
// current scheme. Both steps are done without an update, so paramChanged does not ask its question
// again.
void CommandEditorOption::syncSchemeSelector() {
    IParameter* scheme = getSchemeParam();
    if (!scheme) return;
    scheme->setValue(Variant(0), false);
    const char* current = ZorvGetCommandTable().getCurrentSchemeName();
    if (current && *current) scheme->fromString(String::fromUTF8(current), false);
}

// Asks before the assignments in the editor are replaced. A missing editor is noticed before the
// question appears. True means the user agreed and the editor loaded the file; refusal, a missing
// alert service and a failed load all give false.
bool CommandEditorOption::confirmAndLoadScheme(const std::string& location, const String& title) {
    if (!editor) return false;
    String question;
    question.appendFormat(revertQuestion.get(), Variant(title));
    ObjectRef<IAlertBox> alert = createService<IAlertBox>(kAlertBoxClass);
    if (!alert) return false;
    alert->initializeQuestion(question.getText(), IAlertBox::kYesNo);
    // Zero is the answer that goes on with loading; other results count as a refusal.
    if (alert->runModal() != 0) return false;
    return editor->loadCommands(location.c_str());
}

bool CommandEditorOption::paramChanged(IParameter* parameter) {
    if (!parameter || parameter->getTag() != kSchemeTag) return false;
    UrlWithTitle* entry = getScheme(parameter->getValue().asInt());
    // When nothing was loaded, the selector goes back to the scheme of the command table, so it
    // does not show a choice that had no effect. The parameter still counts as handled.
    if (!entry || !confirmAndLoadScheme(locationOf(*entry), entry->getTitle())) syncSchemeSelector();
    return true;
}

// An edit in the editor marks the page as modified and is passed on as the page's own "changed"
// message. Other messages from the editor stop here.
void CommandEditorOption::notify(ISubject* subject, IMessage& message) {
    if (editor && isSameObject(subject, editor.get())) {
        if (isMessage(message, "changed")) {
            setModified(true);
            Message changed(MutableCString("changed"));
            signal(changed);
        }
        return;
    }
    CommandOption::notify(subject, message);
}

// Only the labels are translated. The command names must match the strings compared in
// interpretCommand, and the page passes itself as the handler that receives them.
void CommandEditorOption::extendSchemeMenu(IMenu* menu) {
    if (!menu) return;
    auto* handler = static_cast<ICommandHandler*>(this);
    menu->addCommandItem(importText.get().toUTF8().c_str(), kCommandCategory, "Import", handler);
    menu->addCommandItem(exportTitle.get().toUTF8().c_str(), kCommandCategory, "Export", handler);
    menu->addCommandItem(exportAsText.get().toUTF8().c_str(), kCommandCategory, "Export Text", handler);
}

bool CommandEditorOption::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCommandCategory) == 0) return true;
    return CommandOption::checkCommandCategory(command);
}

bool CommandEditorOption::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCommandCategory) == 0) {
        const char* name = command.getName();
        const bool import = std::strcmp(name, "Import") == 0;
        const bool exportFile = std::strcmp(name, "Export") == 0;
        const bool exportHtml = std::strcmp(name, "Export Text") == 0;
        if (import || exportFile || exportHtml) {
            // A check reports the command as available without opening a dialog. Unknown names in
            // this category go on to the base class.
            if (command.checkOnly) return true;
            if (import) importCommands();
            if (exportFile) exportCommands();
            if (exportHtml) exportText();
            return true;
        }
    }
    return CommandOption::interpretCommand(command);
}

void CommandEditorOption::importCommands() {
    ObjectRef<IFileSelector> selector = createService<IFileSelector>(kFileSelectorClass);
    if (!selector) return;
    ICommandTable& table = ZorvGetCommandTable();
    selector->addFileType(table.getFileType(), table.getFileExtension());
    if (!selector->run(IFileSelector::kOpen) || selector->countPaths() < 1) return;
    const std::string path = selector->getPath(0);
    // The title for the question is the file name without its last extension: "/x/My.Set.keys"
    // gives "My.Set". A dot in first place is kept, so ".keys" does not become an empty title. A
    // path without a slash is used whole, because npos + 1 is 0.
    std::string title = path.substr(path.find_last_of('/') + 1);
    if (const std::size_t dot = title.find_last_of('.'); dot != std::string::npos && dot > 0)
        title.resize(dot);
    confirmAndLoadScheme(path, String::fromUTF8(title));
}

// The file is written by the editor and not from the command table, so without an open editor
// nothing is saved even if a path was chosen.
void CommandEditorOption::exportCommands() {
    ObjectRef<IFileSelector> selector = createService<IFileSelector>(kFileSelectorClass);
    if (!selector) return;
    ICommandTable& table = ZorvGetCommandTable();
    selector->addFileType(table.getFileType(), table.getFileExtension());
    selector->setFileName(getApplicationTitle().getText());
    if (!selector->run(IFileSelector::kSave) || selector->countPaths() < 1) return;
    if (editor) editor->saveCommands(selector->getPath(0));
}

void CommandEditorOption::exportText() {
    ObjectRef<IFileSelector> selector = createService<IFileSelector>(kFileSelectorClass);
    if (!selector) return;
    FileTypeRecord html{};
    if (!ZorvGetFileTypeRegistry().getFileTypeByNumber(IFileTypeRegistry::kHtmlDocument, html)) return;
    selector->addFileType(html.description, html.extension);
    selector->setFileName(getShortcutListTitle().getText());
    if (!selector->run(IFileSelector::kSave) || selector->countPaths() < 1) return;
    const std::string path = selector->getPath(0);
    // With an open editor the list shows its data, otherwise that of the command table.
    // exportShortcutList tests the type of the chosen path itself, and the document is opened only
    // after it was written completely.
    if (exportShortcutList(path, editor ? &editor->getCommandData() : nullptr))
        ZorvGetSystemShell().openUrl(path.c_str(), 0);
}

// Gives out the editor under the name "CommandEditor" without adding a reference; the result is
// null while the page is not open.
IUnknown* CommandEditorOption::getObject(const char* name, const UID& iid) {
    if (name && std::strcmp(name, "CommandEditor") == 0) return editor.get();
    return CommandOption::getObject(name, iid);
}

} // namespace tz

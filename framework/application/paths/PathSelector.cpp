/*
 * Holds one folder location and lets it come in by a direct call, from the asynchronous folder
 * selector or by a drop. These ways end in the virtual setPath, so the variant with a history
 * records the folder however it arrived. The selector's answer comes later, through a completion
 * handler that holds both the component and the dialog until then. In the history variant, menu
 * choices and the default command go through setPath too, and addToHistory finds or makes the
 * matching entry. The path, the folder check and the default path belong to the main thread.
 */
#include "framework/application/paths/PathSelector.h"

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/paths/FolderSelector.h"
#include "framework/application/paths/PathList.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/Menu.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>
#include <string>

namespace tz {

DEFINE_CLASS(PathSelector, Component, "PathSelector");
DEFINE_CLASS(PathSelectorWithHistory, PathSelector, "PathSelectorWithHistory");

namespace {

const char kRunSelector[] = "runSelector";
const char kStringTable[] = "PathList";

// Without a translator, or when it has no translation, the text itself is returned, so callers can
// show the result as it is.
String translated(const char* text) {
    String out;
    if (ITranslator* translator = getTranslator())
        if (translator->translate(out, kStringTable, text) == ITranslator::kTranslated) return out;
    return String::fromUTF8(text);
}

std::string posixPathOf(const Url& url) {
    // The 4096 bytes include the terminating zero; the string is then cut at the first zero. A
    // location that cannot be written as a POSIX path gives an empty string.
    std::string buffer(4096, '\0');
    if (!url.toPosixPath(buffer.data(), static_cast<std::int32_t>(buffer.size()))) return {};
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

// Values that are neither integer nor float count as zero, so an operation that finished without a
// numeric result is taken as no choice.
bool isNonZeroNumber(const VariantData& value) {
    if (value.kind() == VariantData::kInt) return value.intValue != 0;
    if (value.kind() == VariantData::kFloat) return value.floatValue != 0;
    return false;
}

/** Keeps the selector and the folder selector alive until the dialog finishes; a choice sets the path. */
class SelectorCompletion final : public Counted<IAsyncCompletionHandler> {
public:
    SelectorCompletion(PathSelector* selector, IFolderSelector* dialog)
        : selector(selector), dialog(dialog) {}

    void onCompletion(IAsyncOperation* operation) override {
        Variant result;
        operation->getResult(result);
        if (!isNonZeroNumber(result) || !selector) return;
        Url chosen;
        // The dialog is asked for its folder only after a non-zero result. A path that does not
        // parse leaves the selector's path as it was.
        if (chosen.fromPosixPath(dialog->getFolder(), Url::kFolder)) selector->setPath(chosen);
    }

private:
    ObjectRef<PathSelector> selector;
    ObjectRef<IFolderSelector> dialog;
};

} // namespace

void registerPathClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    // Repeated calls are harmless: the flag is static, so the three classes are registered by the
    // first call alone.
    std::call_once(once, [] {
        ClassDescription::Initializer(PathList::typeInfo).registerClass();
        ClassDescription::Initializer(PathSelector::typeInfo).registerClass();
        ClassDescription::Initializer(PathSelectorWithHistory::typeInfo).registerClass();
    });
}

// ---- PathSelector --------------------------------------------------------------------------------------

PathSelector::PathSelector(const String& name) : Implements(name.isEmpty() ? String("PathSelector") : name) {
    getParams().addString("pathString", kPathStringTag);
    getParams().addParam("selectPath", kSelectPathTag);
}

PathSelector::PathSelector(const PathSelector& other)
    : Implements(other), path(other.path), folderCheck(other.folderCheck) {}

void PathSelector::setPath(const Url& url) {
    TZ_ASSERT_MAIN_THREAD();
    // The path is stored before the text is shown and observers are signalled, so an observer that
    // calls getPath already gets the new one.
    path = url;
    String text;
    url.toDisplayString(text, 1);
    if (IParameter* shown = findParameterByTag(kPathStringTag)) shown->fromString(text, false);
    signalChanged();
}

void PathSelector::setSelectEnabled(bool state) {
    if (IParameter* select = findParameterByTag(kSelectPathTag)) select->setEnabled(state);
}

bool PathSelector::isSelectEnabled() const {
    IParameter* select = findParameterByTag(kSelectPathTag);
    // There is no separate flag for drops: the state of the "selectPath" parameter decides, and a
    // missing parameter counts as disabled.
    return select && select->isEnabled();
}

void PathSelector::runSelector() {
    TZ_ASSERT_MAIN_THREAD();
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(kFolderSelectorClass, IFolderSelector::iid, &out) !=
            kResultOk ||
        !out)
        return;
    // createInstance hands over a reference, which adoptRef takes without adding another. If no
    // folder selector can be made, the method has already returned and the path is unchanged.
    ObjectRef<IFolderSelector> dialog = adoptRef(static_cast<IFolderSelector*>(out));
    dialog->setFolder(posixPathOf(path).c_str());
    ObjectRef<IAsyncOperation> operation;
    // runAsync may return null; ensure then supplies an operation, so a handler can be set in
    // either case.
    AsyncOperation::ensure(operation, dialog->runAsync(String().getText()));
    // The local reference to the dialog ends with this method. From here on the handler's
    // references keep the dialog and this selector alive while the user decides.
    operation->setCompletionHandler(makeRef<SelectorCompletion>(this, dialog.get()).get());
}

// The message comes back through notify, which calls runSelector, so the caller has returned
// before the dialog appears.
void PathSelector::postRunSelector() { (new Message(kRunSelector))->post(static_cast<IObserver*>(this), 0); }

bool PathSelector::paramChanged(IParameter* parameter) {
    if (parameter && parameter->getTag() == kSelectPathTag) runSelector();
    return true;
}

void PathSelector::notify(ISubject* subject, IMessage& message) {
    if (message.getID() == kRunSelector) {
        runSelector();
        return;
    }
    Component::notify(subject, message);
}

IUnknown* PathSelector::getObject(const char* name, const UID& iid) {
    if (name && std::string(name) == "DataTarget") return static_cast<IDataTarget*>(this);
    return Component::getObject(name, iid);
}

bool PathSelector::isExistingLocalFolder(const Url& folder) {
    // Type and protocol are compared first, so a remote location or a file is refused without
    // asking the file system.
    if (folder.getType() != Url::kFolder || !folder.getProtocol().equals(String(Url::kFileProtocol)))
        return false;
    const std::string local = posixPathOf(folder);
    FileInfo info;
    return !local.empty() && ZorvGetFileSystem().getFileInfo(local.c_str(), info) && info.isFolder;
}

// The converter registry goes first, and a dropped path is tried only if it yields nothing. An
// item that converts to a file location is therefore refused without looking further. The folder
// argument may be overwritten even when the answer is false; callers may use it only after true.
bool PathSelector::folderOf(IUnknown* item, Url& folder) const {
    TZ_ASSERT_MAIN_THREAD();
    if (!item) return false;
    bool found = false;
    if (ObjectRef<IUnknown> converted = adoptRef(ConverterRegistry::instance().convert(item, IUrl::iid))) {
        folder.assign(*static_cast<IUrl*>(converted.get()));
        found = true;
    } else if (ObjectRef<IDroppedPath> dropped = adoptRef(tz::queryInterface<IDroppedPath>(item))) {
        found = dropped->isFolder() && folder.fromPosixPath(dropped->getPath(), Url::kFolder);
    }
    if (!found || folder.getType() != Url::kFolder) return false;
    // A check that was set replaces the default test entirely, so it may also take folders that do
    // not exist or are not local.
    return folderCheck ? folderCheck(folder) : isExistingLocalFolder(folder);
}

namespace {

/** Calls visit for each dragged item until it answers true: a list of items, or one item. */
template <class Visit>
bool anyDraggedItem(IUnknown* data, Visit visit) {
    if (!data) return false;
    if (ObjectRef<IDragItems> list = adoptRef(tz::queryInterface<IDragItems>(data))) {
        // The search stops at the first item accepted. For a file, folder A and folder B, in that
        // order, visit runs twice and B is never looked at. An empty list gives false.
        for (std::int32_t index = 0; index < list->countItems(); ++index)
            if (visit(list->getItem(index))) return true;
        return false;
    }
    return visit(data);
}

} // namespace

bool PathSelector::canInsertData(IUnknown* data) {
    if (!isSelectEnabled()) return false;
    return anyDraggedItem(data, [this](IUnknown* item) {
        // The folder found is thrown away here: asking runs the same tests as inserting but leaves
        // the path alone.
        Url folder;
        return folderOf(item, folder);
    });
}

bool PathSelector::insertData(IUnknown* data) {
    if (!isSelectEnabled()) return false;
    return anyDraggedItem(data, [this](IUnknown* item) {
        Url folder;
        if (!folderOf(item, folder)) return false;
        setPath(folder);
        return true;
    });
}

// ---- PathSelectorWithHistory ---------------------------------------------------------------------------

PathSelectorWithHistory::PathSelectorWithHistory(const String& name) : PathSelector(name) {
    getParams().addMenu("pathHistory", kPathHistoryTag);
}

PathSelectorWithHistory::PathSelectorWithHistory(const PathSelectorWithHistory& other)
    : PathSelector(other), clearable(other.clearable), defaultPath(other.defaultPath) {}

MenuParam* PathSelectorWithHistory::getHistory() const {
    return unknown_cast<MenuParam>(findParameterByTag(kPathHistoryTag));
}

void PathSelectorWithHistory::setDefaultPath(const Url* url) {
    TZ_ASSERT_MAIN_THREAD();
    // The list of entries is not touched, so a default set later does not move an entry already
    // there. A copy is kept, so the caller's Url may go away; null removes the default.
    defaultPath = url ? makeRef<Url>(*url) : nullptr;
}

void PathSelectorWithHistory::setPath(const Url& url) {
    PathSelector::setPath(url);
    // addToHistory returns the entry's index, old or new, and the menu is set to it so that it
    // shows the current path as selected.
    const std::int32_t index = addToHistory(url, String());
    if (IParameter* history = findParameterByTag(kPathHistoryTag)) history->setValue(Variant(index), false);
}

void PathSelectorWithHistory::setSelectEnabled(bool state) {
    PathSelector::setSelectEnabled(state);
    if (IParameter* history = findParameterByTag(kPathHistoryTag)) history->setEnabled(state);
}

std::int32_t PathSelectorWithHistory::addToHistory(const Url& url, const String& title) {
    TZ_ASSERT_MAIN_THREAD();
    MenuParam* history = getHistory();
    if (!history) return -1;
    for (std::int32_t index = 0; index < history->countEntries(); ++index) {
        // Entries that are no Url are passed over. An equal entry is reused as it stands, and the
        // given title is dropped.
        auto* entry = unknown_cast<Url>(history->getEntry(index)->asUnknown());
        if (entry && entry->equals(url)) return index;
    }
    auto entry = makeRef<UrlWithTitle>(url, title);
    std::int32_t index = 0;
    if (defaultPath && defaultPath->equals(url)) {
        history->insertEntry(entry.detach(), 0);
    } else {
        // With A in the history, a new B goes last: the count becomes 2 and the index 1. If B were
        // the default path it would go to 0 and push A to 1.
        history->insertEntry(entry.detach(), -1);
        index = history->countEntries() - 1;
    }
    // The base version is called by name because the virtual one would come back to addToHistory.
    // The first folder added to an empty history also gets index 0 and takes this step.
    if (index == 0) PathSelector::setPath(url);
    return index;
}

bool PathSelectorWithHistory::paramChanged(IParameter* parameter) {
    if (!parameter) return true;
    if (parameter->getTag() == kPathHistoryTag) {
        if (MenuParam* history = getHistory())
            if (Object* selected = history->getSelectedEntry())
                if (auto* url = unknown_cast<Url>(selected->asUnknown())) {
                    // setPath signals observers and still reads its argument afterwards for the
                    // history. The copy keeps the value valid even if the entry is removed
                    // meanwhile.
                    const Url chosen(*url);
                    setPath(chosen);
                }
        return true;
    }
    return PathSelector::paramChanged(parameter);
}

void PathSelectorWithHistory::notify(ISubject* subject, IMessage& message) {
    if (message.getID() == "extendMenu") {
        if (message.getArgCount() > 0)
            if (ObjectRef<IMenu> menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown())))
                extendMenu(*menu);
        // The message ends here even without an argument or with one that is no menu; the base
        // class does not see it.
        return;
    }
    PathSelector::notify(subject, message);
}

void PathSelectorWithHistory::extendMenu(IMenu& menu) {
    TZ_ASSERT_MAIN_THREAD();
    if (menu.countItems() > 0) menu.addSeparator();
    std::string select = translated("Select").toUTF8() + "...";
    // Titles are translated but category and name are not, because interpretCommand compares those
    // two as plain text.
    menu.addCommandItem(select.c_str(), "Path", "Select", this);
    if (defaultPath)
        menu.addCommandItem(translated("Select Default").toUTF8().c_str(), "Path", "Select Default", this);
    if (clearable) {
        menu.addSeparator();
        menu.addCommandItem(translated("Clear History").toUTF8().c_str(), "History", "Clear", this);
    }
}

// With checkOnly the answer says whether the command is available and nothing is changed. Unknown
// names under "Path" are refused here, while other "History" names go on to the base class.
bool PathSelectorWithHistory::interpretCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    const std::string category = command.getCategory();
    const std::string name = command.getName();
    if (category == "Path") {
        if (name == "Select") {
            if (!command.checkOnly) postRunSelector();
            return true;
        }
        if (name == "Select Default") {
            if (!defaultPath || defaultPath->equals(getPath())) return false;
            if (!command.checkOnly) {
                const Url chosen(*defaultPath);
                setPath(chosen);
            }
            return true;
        }
        return false;
    }
    if (category == "History" && name == "Clear") {
        MenuParam* history = getHistory();
        // Clearing puts the current path back, so a history of one entry has nothing to clear and
        // the command is offered from two entries up.
        if (command.checkOnly) return history && history->countEntries() > 1;
        if (!history) return true;
        // The copy is needed because getPath returns a reference to the member, and the entry put
        // back lands at index 0, which makes addToHistory assign the path again.
        const Url current(getPath());
        history->removeAll();
        if (!current.isEmpty()) addToHistory(current, String());
        return true;
    }
    return PathSelector::interpretCommand(command);
}

} // namespace tz

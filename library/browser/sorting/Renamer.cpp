/*
 * Runs one rename from prompt to result. runDialog fills the name parameter, opens the form and
 * puts the typed name through adjustName, nameRefused and nameExists before applyName; a name that
 * fails a check posts a warning and opens the form again. FileRenamer supplies the checks and the
 * rename for disk paths, SortFolderRenamer for sort paths and the browser's tree. oldName holds
 * the name as the user sees it, and a typed name equal to it ends the loop without a rename.
 */
#include "library/browser/sorting/Renamer.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/sortfolders/SortFolderList.h"
#include "library/browser/core/Browser.h"
#include "library/browser/sorting/SortedNode.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/system/core/ErrorHandler.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"

#include <cstring>
#include <string>

namespace tz {

namespace {

// The first three become errorMessage, shown for a taken or refused name; the last two are the
// texts failureText chooses from.
BEGIN_TRANSLATIONS("FileRenamer");
TranslatedString objectExists("An object with this name already exists.");
TranslatedString folderExists("A folder with this name already exists.");
TranslatedString fileExists("A file with this name already exists.");
TranslatedString folderNotRenamed("Could not rename this folder.");
TranslatedString fileNotRenamed("Could not rename this file.");
END_TRANSLATIONS;

} // namespace

DEFINE_CLASS(Renamer, Component, "Renamer");
DEFINE_CLASS_ABSTRACT(FileRenamer, Renamer, "FileRenamer");
CLASS_INITIALIZER(Renamer) = ClassDescription::Initializer(Renamer::typeInfo).done();
CLASS_INITIALIZER(FileRenamer) = ClassDescription::Initializer(FileRenamer::typeInfo).done();

// ---- Renamer ---------------------------------------------------------------------------------------------

Renamer::Renamer(const String& initial) : initialName(initial), oldName(initial) {
    TZ_ASSERT_MAIN_THREAD();
    // The form and the loop exchange the name through this parameter: setNameText fills it before
    // the form opens, getNameText reads it afterwards.
    nameParam = getParams().addString("Name", 0);
}

Renamer::~Renamer() { cancelSignals(); }

String Renamer::getNameText() const {
    TZ_ASSERT_MAIN_THREAD();
    const Variant value = nameParam ? nameParam->getValue() : Variant();
    // A missing parameter or a value that is no string reads as empty, which runDialog takes as
    // nothing typed.
    return value.isString() ? value.asString() : String();
}

void Renamer::setNameText(const String& text) {
    TZ_ASSERT_MAIN_THREAD();
    if (nameParam) nameParam->setValue(Variant(text), false);
}

std::int32_t Renamer::runNameDialog(const String& title) {
    ObjectRef<IDialogBuilder> builder = createDialogBuilder();
    // Without a builder the answer is the same as a cancel, so runDialog ends instead of looping.
    if (!builder) return 0;
    // The dialog builder answers kDialogOkay (0) when the user confirms; this loop counts 1 as confirmed.
    return builder->runForm("RenameDialog", asUnknown(), title.getText(),
                            IDialogBuilder::kModelessDialog | IDialogBuilder::kFormStyle) == kDialogOkay
               ? 1
               : 0;
}

void Renamer::showWarning(const String& text) { AlertBox::showWarning(text); }

void Renamer::showErrorReport(const String& text) { AlertBox::showErrorReport(text); }

bool Renamer::runDialog(const String& title) {
    TZ_ASSERT_MAIN_THREAD();
    if (!canRename()) return false;
    currentName = initialName;
    for (;;) {
        setNameText(currentName);
        if (runNameDialog(title) != 1) return false;
        const String typed = getNameText();
        // An empty field keeps the name of the previous round.
        if (!typed.isEmpty()) currentName = typed;
        // Adjusted before the comparison, so the name compared, checked and applied is the same
        // one.
        adjustName(currentName);
        if (currentName == oldName) return result;
        // Only an adjustment to nothing, or an empty start name, leads here; the form opens again
        // without a warning.
        if (currentName.isEmpty()) continue;
        const bool refused = nameRefused(currentName);
        // A refused name is not looked up: for a file its legal form is empty and gives no target
        // location.
        if (refused || nameExists(currentName)) {
            // FileRenamer sets its own text in its constructor; this default serves renamers that
            // set none.
            if (errorMessage.isEmpty()) errorMessage = objectExists.get();
            retain(); // until the warning is shown
            // Posting lets the loop go straight back to the form; notify shows the warning when
            // the message is delivered.
            ZorvGetSignalHandler().postMessage(static_cast<IObserver*>(this),
                                               new Message(MutableCString("warnExists")), 0);
            continue; // the dialog again, with the name typed
        }
        result = applyName(currentName);
        return result;
    }
}

void Renamer::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (std::strcmp(message.getID().str(), "warnExists") != 0) {
        Component::notify(subject, message);
        return;
    }
    showWarning(errorMessage);
    // This may be the last reference, since the command can have released the renamer meanwhile,
    // so no member may be used after it.
    release(); // the reference taken when it was posted
}

// ---- FileRenamer -----------------------------------------------------------------------------------------

FileRenamer::FileRenamer(const Url& location) : file(location) {
    // The name as the dialog shows it: without the extension while "Show Extension" is off.
    file.getName(oldName, false);
    initialName = oldName;
    errorMessage = file.getType() == Url::kFolder ? folderExists.get() : fileExists.get();
    getParams().addParam("Show Extension", kShowExtensionTag);
}

String FileRenamer::legalName(const String& name) {
    // An empty result also passes the dots test below, as it holds no character other than a dot.
    const std::string legal = ZorvMakeLegalFileName(MutableCString(name, kEncodingUTF8).str());
    // A name of dots alone would name the folder itself or the one above it.
    if (legal.find_first_not_of('.') == std::string::npos) return String();
    return String::fromUTF8(legal);
}

bool FileRenamer::nameRefused(const String& name) { return legalName(name).isEmpty(); }

// Replaces the last element of the file's location. With the extension hidden, "song.wav" and a
// typed "tune" give "tune.wav"; with it shown, the typed name is taken as it is.
void FileRenamer::makeTargetLocation(Url& target, const String& name) const {
    TZ_ASSERT_MAIN_THREAD();
    target.assign(file);
    target.ascend();
    target.descend(legalName(name), file.getType() == Url::kFolder ? Url::kFolder : Url::kFile);
    if (!showExtension) {
        String extension;
        if (file.getExtension(extension) && !extension.isEmpty()) target.setExtension(extension, false);
    }
}

String FileRenamer::failureText() const {
    return file.getType() == Url::kFolder ? folderNotRenamed.get() : fileNotRenamed.get();
}

bool FileRenamer::canRename() {
    TZ_ASSERT_MAIN_THREAD();
    std::string path;
    // Only the success of the conversion counts here; applyName converts again when it needs the
    // path.
    if (toFilePath(file, path)) return true;
    showWarning(failureText());
    return false;
}

bool FileRenamer::nameExists(const String& name) {
    TZ_ASSERT_MAIN_THREAD();
    // Without this test, renaming "Song" to "song" would find the file itself on disk and count
    // the name as taken.
    if (file.getProtocol() == String("file") && !ZorvGetFileSystem().isCaseSensitive() &&
        name.compare(oldName, IString::kIgnoreCase) == 0)
        return false; // a change of case alone renames
    Url target;
    makeTargetLocation(target, name);
    std::string path;
    return toFilePath(target, path) && ZorvGetFileSystem().fileExists(path.c_str());
}

bool FileRenamer::applyName(const String& name) {
    TZ_ASSERT_MAIN_THREAD();
    Url target;
    makeTargetLocation(target, name);
    std::string from;
    std::string to;
    // Both ends need a disk path before anything is signalled, so a failure here leaves the file
    // untouched.
    const bool paths = toFilePath(file, from) && toFilePath(target, to);
    if (!paths) { // not on this disk: nothing is released or moved
        ScopedErrorContext errors;
        showErrorReport(failureText());
        return false;
    }
    // Sent before the move, while the file is still at its old location.
    signalFileSystem("ReleaseFile", file);
    // The report shows the errors of this move only, never one left over from earlier work.
    ScopedErrorContext errors;
    const bool moved = ZorvGetFileSystem().moveFile(from.c_str(), to.c_str());
    if (!moved) showErrorReport(failureText());
    // The message goes out after a failed move too; its last value, 1 or 0, tells listeners which
    // it was.
    if (ZorvGetFileSystem().isLocalLocation(to.c_str())) {
        static NamedSubject channel("Zorv.FileSystem");
        Variant oldValue;
        Variant newValue;
        // The message carries copies of both locations, as target is gone when this method
        // returns.
        auto oldUrl = makeRef<Url>(file);
        auto newUrl = makeRef<Url>(target);
        oldValue.setObjectShared(oldUrl.get());
        newValue.setObjectShared(newUrl.get());
        auto message = makeRef<Message>("FileMoved", oldValue, newValue, Variant(moved ? 1 : 0));
        channel.signal(*message);
    }
    return moved;
}

bool FileRenamer::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter || parameter->getTag() != kShowExtensionTag) return Renamer::paramChanged(parameter);
    const bool show = parameter->getValue().asInt() != 0;
    // Going on with an unchanged setting would append the extension a second time.
    if (show == showExtension) return true;
    showExtension = show;
    // Works on the text in the form, not the stored name, so what the user has typed so far
    // survives the switch.
    String text = getNameText();
    String extension;
    file.getExtension(extension);
    if (show) {
        if (!extension.isEmpty()) {
            text.append(String("."));
            text.append(extension);
        }
    } else {
        const std::int32_t dot = text.find(String("."), true, true);
        // A dot at position 0 cuts nothing, so ".profile" does not become empty.
        if (dot > 0) text = text.subString(0, dot);
    }
    setNameText(text);
    // runDialog compares the typed name with oldName, so it must follow the form shown: "song"
    // becomes "song.wav" when the extension appears.
    file.getName(oldName, showExtension);
    initialName = oldName;
    return true;
}

// ---- SortFolderRenamer -----------------------------------------------------------------------------------

SortFolderRenamer::SortFolderRenamer(CustomSortFolderNode& node) : Renamer(node.getTitle()), folder(node) {}

// Asked before nameExists and applyName, which both join the name to a path as its last element.
bool SortFolderRenamer::nameRefused(const String& name) {
    return !CustomSortFolderNode::isValidFolderName(name);
}

bool SortFolderRenamer::nameExists(const String& name) {
    // Looks beside the folder: "A/B" renamed to "C" is checked as "A/C", a top-level "B" as "C".
    String path = SortFolderList::getParentPath(folder.getSortPath());
    if (!path.isEmpty()) path.append(String("/"));
    path.append(name);
    return sortPathExists(path);
}

bool SortFolderRenamer::applyName(const String& name) {
    // Old path, new node path and expansion are all taken before the rename, which can rebuild the
    // tree around the folder.
    const String oldPath = folder.getSortPath();
    Browser* browser = folder.getBrowser();
    MutableCString nodePath;
    Browser::ExpansionKeeper keeper;
    if (browser) {
        browser->makeNodePath(nodePath, &folder);
        const char* text = nodePath.str();
        const char* slash = std::strrchr(text, '/');
        MutableCString cut;
        // Keeps everything up to and including the last slash: "Root/A/B" keeps 7 characters,
        // "Root/A/", and the name "C" makes it "Root/A/C".
        if (slash && slash != text) cut.append(text, static_cast<std::int32_t>(slash - text + 1));
        cut.appendString(name, kEncodingUTF8);
        nodePath = cut;
        keeper.save(*browser, &folder);
    }
    if (!renameSortPath(oldPath, name)) return false;
    if (browser)
        if (BrowserNode* node = browser->findNodeByPath(nodePath, true, true)) {
            // The expansion goes to the node found under the new path, which need not be the
            // object held in folder.
            keeper.restore(*browser, node);
            if (browser->isListMode())
                browser->selectNodeInList(node);
            else
                browser->setFocusNode(node, true);
        }
    // The rename itself succeeded, even when no browser is there or the new node was not found.
    return true;
}

} // namespace tz

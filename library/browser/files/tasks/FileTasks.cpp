/*
 * Copies, moves and deletes files one task per location, and groups the tasks of one mode into a
 * batch that the user confirms before it runs. The batch's createTask pairs each source with a
 * destination; copies and moves then settle on a free name in prepare, do the work in run, and
 * tell others through file system signals. Building the confirmation text resets the process-wide
 * trash answer, so it has to happen before the delete tasks run, which share that answer. File
 * system errors go to the error handler as they occur, while the batch shows one summary at the
 * end.
 */
#include "library/browser/files/tasks/FileTasks.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/logging/LogEvent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Async.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/system/core/ErrorHandler.h"
#include "platform/system/files/FileSystem.h"

#include <string>
#include <vector>

namespace tz {

namespace {

BEGIN_TRANSLATIONS("FileOperations");
TranslatedString copyingText("Copying %(1)");
TranslatedString movingText("Moving %(1)");
TranslatedString deletingText("Deleting %(1)");
TranslatedString trashQuestion("The file \"%(1)\" could not be moved to trash.\n\n"
                               "Do you want to permanently delete it?");
TranslatedString copyFolderQuestion("Do you want to copy this folder to \"%(1)\"?");
TranslatedString copyFileQuestion("Do you want to copy this file to \"%(1)\"?");
TranslatedString copyFilesQuestion("Do you want to copy these files to \"%(1)\"?");
TranslatedString moveFolderQuestion("Do you want to move this folder to \"%(1)\"?");
TranslatedString moveFileQuestion("Do you want to move this file to \"%(1)\"?");
TranslatedString moveFilesQuestion("Do you want to move these files to \"%(1)\"?");
TranslatedString deleteFolderQuestion("Do you want to delete this folder permanently?");
TranslatedString deleteFileQuestion("Do you want to delete this file permanently?");
TranslatedString deleteFilesQuestion("Do you want to delete these files permanently?");
TranslatedString copyFailed("Some files could not be copied.");
TranslatedString moveFailed("Some files could not be moved.");
TranslatedString deleteFailed("Some files could not be deleted.");
END_TRANSLATIONS;

constexpr std::int32_t kRemovePermanently = 0;
// The literal has its top bit set and is unsigned, so the cast turns it into a negative signed
// 32-bit value.
constexpr std::int32_t kFailure = static_cast<std::int32_t>(0x80004005);

String nameOf(const Url& location) {
    String name;
    location.getName(name, true);
    return name;
}

String format1(const String& format, const String& argument) {
    String out;
    out.appendFormat(format, Variant(argument));
    return out;
}

// An empty result stands for a location without a path on disk. Callers test for it before they
// hand the path to the file system.
std::string pathOf(const Url& location) {
    std::string path;
    return toFilePath(location, path) ? path : std::string();
}

bool isFolder(const std::string& path) {
    FileInfo info;
    // A link to a folder does not count as a folder, so removeEntry handles it with removeFile and
    // never asks for the contents behind it to be removed. A path whose information cannot be read
    // is treated as a file too.
    return ZorvGetFileSystem().getFileInfo(path.c_str(), info) && info.isFolder && !info.isLink;
}

/** Removes a file, or a folder with its contents. */
bool removeEntry(const std::string& path, std::int32_t mode) {
    IFileSystem& files = ZorvGetFileSystem();
    if (isFolder(path)) return files.removeFolder(path.c_str(), mode | IFileSystem::kRemoveContents);
    return files.removeFile(path.c_str(), mode);
}

/** Whether a name from a folder listing stays one entry of the folder it is written into. */
bool isPlainEntryName(const std::string& name) {
    // Names such as "..", "a/b" and the empty name are refused, while "a..b" passes because only
    // the whole name is compared with the dots.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

/** Copies the bytes of the file at location (any the file system opens, a mounted package's item included)
    to a new file at path; false when a read or a write fails or progress asks to stop. */
bool copyFileBytes(IFileSystem& files, const std::string& location, const std::string& path,
                   IFileProgress* progress) {
    // The source is opened first, so a source that cannot be read leaves no new file at the
    // destination.
    const ObjectRef<IStream> in = adoptRef(files.openStream(location.c_str(), IFileSystem::kModeRead));
    if (!in) return false;
    const ObjectRef<IStream> out = adoptRef(files.openStream(path.c_str(), IFileSystem::kModeCreate));
    if (!out) return false;
    // The file travels in blocks of at most 65536 bytes. With full reads, 150000 bytes take blocks
    // of 65536, 65536 and 18928, and a fourth read returning 0 ends the loop.
    std::vector<char> buffer(1 << 16);
    for (;;) {
        // Cancel is looked at before each block, so a stop takes effect within one block. The part
        // written so far stays at path, and FileCopyTask::run removes it.
        if (progress && progress->isCancelled()) return false;
        const std::int32_t got = in->read(buffer.data(), static_cast<std::int32_t>(buffer.size()));
        if (got < 0) return false;
        if (got == 0) return true;
        // A write that takes fewer bytes than were read counts as a failure; going on would leave
        // a gap in the copy.
        if (out->write(buffer.data(), got) != got) return false;
    }
}

/** Copies the item or folder at a location the file system reaches through a protocol handler to path on
    disk, folders with everything in them. A name that would lead out of its folder fails the copy. */
bool copyFromLocation(IFileSystem& files, const std::string& location, const std::string& path,
                      IFileProgress* progress) {
    FileInfo info;
    if (!files.getFileInfo(location.c_str(), info)) return false;
    if (!info.isFolder) return copyFileBytes(files, location, path, progress);
    // The folder has to exist before its entries are written into it. An empty folder is complete
    // after this step, since the loop below then finds nothing.
    if (!files.createFolder(path.c_str())) return false;
    const ObjectRef<IFolderIterator> entries =
        adoptRef(files.newIterator(location.c_str(), IFileSystem::kIterateAll));
    if (!entries) return false;
    FileInfo entry;
    // The name is checked before it is joined to path, so a refused name never reaches the file
    // system. An entry "a.wav" of a folder copied to "/x/Kit" lands at "/x/Kit/a.wav". The first
    // failure ends the whole copy and leaves the earlier entries for the caller to remove.
    while (entries->next(entry))
        if (!isPlainEntryName(entry.name) ||
            !copyFromLocation(files, entry.path, path + "/" + entry.name, progress))
            return false;
    return true;
}

/** Reports an error event to the error handler. */
void reportError(const String& text) {
    AlertEvent event(text, AlertEvent::kError);
    event.value = kFailure;
    auto logged = makeRef<LogEvent>(event);
    ZorvGetErrorHandler().reportError(logged->asUnknown());
}

/** The errno of the last failure as the file system's text, reported; nothing for no errno. */
void reportFileSystemError(int code, const Url& location) {
    if (code == 0) return;
    String text(ZorvGetFileSystem().getErrorText(code).c_str());
    String display;
    location.toDisplayString(display, 0);
    // The message is the system's text followed by the location in parentheses.
    reportError(text.append(String(" (")).append(display).append(String(")")));
}

} // namespace

std::int32_t& trashAnswer() {
    // One value serves all batches of the process, so an answer lasts until buildConfirmationText
    // sets it back. The function returns a reference because callers assign through it.
    static std::int32_t answer = kTrashNotAsked;
    return answer;
}

DEFINE_CLASS(FileCopyTask, BatchOperation::Task, "FileCopyTask");
DEFINE_CLASS(FileMoveTask, BatchOperation::Task, "FileMoveTask");
DEFINE_CLASS(FileDeleteTask, BatchOperation::Task, "FileDeleteTask");
CLASS_INITIALIZER(FileCopyTask) = ClassDescription::Initializer(FileCopyTask::typeInfo).registerClass();
CLASS_INITIALIZER(FileMoveTask) = ClassDescription::Initializer(FileMoveTask::typeInfo).registerClass();
CLASS_INITIALIZER(FileDeleteTask) = ClassDescription::Initializer(FileDeleteTask::typeInfo).registerClass();

// ---- FileCopyTask ----------------------------------------------------------------------------------------

void FileCopyTask::getProgressText(String& out) const {
    out = format1(copyingText.get(), nameOf(getSource()));
}

bool FileCopyTask::prepare() {
    // The free name is written back into the destination, so run, commit and rollback all work
    // with the same changed name.
    getDestination().makeUnique();
    return true;
}

bool FileCopyTask::run(IFileProgress* progress) {
    const std::string from = pathOf(getSource());
    const std::string to = pathOf(getDestination());
    // Cleared first because reportFileSystemError takes 0 as nothing to report; an errno left by
    // earlier work would otherwise be blamed on this copy.
    errno = 0;
    if (to.empty()) return false;
    IFileSystem& files = ZorvGetFileSystem();
    if (from.empty()) {
        // Not on disk: an item of a mounted package, read through the file system's handler for it.
        String text;
        getSource().getUrl(text, false);
        std::string location = text.toUTF8();
        if (location.ends_with('/')) location.pop_back(); // a folder's location names it without
        // This check must come before the copy. The cleanup below removes whatever stands at the
        // destination, and that may only be something this run has made.
        if (files.fileExists(to.c_str())) return false;   // never over an existing entry
        if (copyFromLocation(files, location, to, progress)) return true;
        // Reached after a failure as well as after a cancel. The removal skips the trash, so half
        // a folder does not turn up there.
        if (files.fileExists(to.c_str())) (void)removeEntry(to, kRemovePermanently); // no partial copy stays
        return false;
    }
    if (files.copyFile(from.c_str(), to.c_str(), progress)) return true;
    // errno is read straight after the failed copy, before another call can change it.
    reportFileSystemError(errno, getSource());
    return false;
}

void FileCopyTask::commit() {
    // Commit is also called for tasks that failed or were skipped, so the state decides whether
    // there is a new file to announce.
    if (getState() == kSucceeded) postFileSystemSignal("FileCreated", getDestination());
}

void FileCopyTask::rollback() {
    // A copy cancelled midway leaves nothing under its name (the file system builds it under a temporary
    // name), so only finished copies are taken back; nothing but the task's own destination is touched.
    if (getState() != kSucceeded) return;
    // The copy is removed for good with everything in it. The source is untouched, so nothing is
    // lost by passing over the trash.
    const std::string to = pathOf(getDestination());
    if (!to.empty()) (void)removeEntry(to, kRemovePermanently);
}

// ---- FileMoveTask ----------------------------------------------------------------------------------------

void FileMoveTask::getProgressText(String& out) const {
    out = format1(movingText.get(), nameOf(getSource()));
}

bool FileMoveTask::prepare() {
    getDestination().makeUnique();
    return true;
}

bool FileMoveTask::run(IFileProgress* progress) {
    const std::string from = pathOf(getSource());
    const std::string to = pathOf(getDestination());
    if (from.empty() || to.empty()) return false;
    IFileSystem& files = ZorvGetFileSystem();
    // Asked while the source is still in place, because after the move the path no longer leads to
    // it.
    const bool tested = files.isLocalLocation(from.c_str());
    // Sent before the move so that listeners can act while the file is still at its old place. It
    // goes out even if the move then fails.
    postFileSystemSignal("ReleaseFile", getSource());
    // Cleared after the signal, since listeners may run code that sets errno, and only the move's
    // own error should be reported.
    errno = 0;
    if (!files.moveFile(from.c_str(), to.c_str(), progress)) {
        reportFileSystemError(errno, getSource());
        return false;
    }
    // The location test decides only about this signal; the new place is announced after every
    // successful move.
    if (tested) postFileSystemSignal("FileRemoved", getSource());
    postFileSystemSignal("FileCreated", getDestination());
    return true;
}

// ---- FileDeleteTask --------------------------------------------------------------------------------------

void FileDeleteTask::getProgressText(String& out) const {
    out = format1(deletingText.get(), nameOf(getSource()));
}

// Virtual, so that a subclass can answer in place of the alert. A result of 0 from the alert means
// yes, and any other result keeps the file.
bool FileDeleteTask::askDeletePermanently(const String& text) {
    ObjectRef<IAlertBox> box = AlertBox::create();
    if (!box) return false; // nobody to ask: nothing is deleted for good
    box->initializeQuestion(text.getText(), IAlertBox::kYesNo);
    return box->runModal() == 0;
}

bool FileDeleteTask::run(IFileProgress*) {
    IFileSystem& files = ZorvGetFileSystem();
    const std::string path = pathOf(getSource());
    String display;
    getSource().toDisplayString(display, 0);
    // The empty path is tested first, so the file system is never asked about it. Both cases
    // report the write-protected text and leave before any signal is sent.
    if (path.empty() || files.isWriteProtected(path.c_str())) {
        String text(files.getErrorText(IFileSystem::kErrorWriteProtected).c_str());
        reportError(text.append(String(" (")).append(display).append(String(")")));
        return false;
    }
    // This one result decides three things below: whether the trash is tried, whether a failure
    // may lead to the question, and whether the removal is announced.
    const bool tested = files.isLocalLocation(path.c_str());
    postFileSystemSignal("ReleaseFile", getSource());
    if (!removeEntry(path, tested ? trashMode : kRemovePermanently)) {
        // Without the trash the removal was already permanent, so there is no second way to try
        // and nothing to ask.
        if (!tested) return false;
        // Only the batch's one question may turn a failed trash into a permanent delete.
        if (trashAnswer() == kTrashNotAsked)
            trashAnswer() = askDeletePermanently(format1(trashQuestion.get(), display))
                                ? kTrashDeletePermanently
                                : kTrashKeep;
        if (trashAnswer() != kTrashDeletePermanently) return false;
        if (!removeEntry(path, kRemovePermanently)) return false;
    }
    if (tested) postFileSystemSignal("FileRemoved", getSource());
    return true;
}

// ---- FileBatchOperation ----------------------------------------------------------------------------------

FileBatchOperation::FileBatchOperation(std::int32_t mode, const Url& destinationFolder)
    : mode(mode), destinationFolder(destinationFolder) {}

// The task is filled in completely before addTask hands it to the batch. An unknown mode returns
// null and leaves the batch unchanged.
BatchOperation::Task* FileBatchOperation::createTask(const Url& url, Object* data) {
    BatchOperation::Task* task = nullptr;
    switch (mode) {
    case kCopy:
        task = new FileCopyTask;
        break;
    case kMove:
        task = new FileMoveTask;
        break;
    case kDelete:
        task = new FileDeleteTask;
        break;
    default:
        return nullptr;
    }
    task->getSource().assign(url);
    if (mode != kDelete) {
        Url& destination = task->getDestination();
        destination.assign(destinationFolder);
        // The source's own name and type are appended to the folder, so "a.wav" copied to the
        // folder "Backup" aims at "Backup/a.wav". Whether that name is free is settled later, in
        // the task's prepare.
        destination.descend(nameOf(url), url.getType());
    }
    task->setData(data);
    addTask(task);
    return task;
}

String FileBatchOperation::buildConfirmationText() {
    // Every confirmation that builds its text here starts with the trash question open again, so a
    // yes given for one batch does not delete files of the next.
    trashAnswer() = kTrashNotAsked;
    const String folderName = nameOf(destinationFolder);
    const bool one = countTasks() == 1;
    // The count is tested first, so getTask(0) is not reached with an empty list. No tasks at all
    // get the plural question.
    const bool folder = one && getTask(0)->getSource().getType() == Url::kFolder;
    switch (mode) {
    case kCopy:
        return format1(one ? (folder ? copyFolderQuestion.get() : copyFileQuestion.get())
                           : copyFilesQuestion.get(),
                       folderName);
    case kMove:
        return format1(one ? (folder ? moveFolderQuestion.get() : moveFileQuestion.get())
                           : moveFilesQuestion.get(),
                       folderName);
    case kDelete:
        return one ? (folder ? deleteFolderQuestion.get() : deleteFileQuestion.get())
                   : deleteFilesQuestion.get();
    default:
        return String();
    }
}

String FileBatchOperation::getErrorReportText() const {
    switch (mode) {
    case kCopy:
        return copyFailed.get();
    case kMove:
        return moveFailed.get();
    case kDelete:
        return deleteFailed.get();
    default:
        return String();
    }
}

std::int32_t FileBatchOperation::runTaskListDialog(TaskListDialogController& controller) {
    ObjectRef<IDialogBuilder> builder = createDialogBuilder();
    // kDialogFailed is kept apart from a refusal: prepare answers it by asking the plain question,
    // whereas any other result except kDialogOkay stops the batch.
    if (!builder) return kDialogFailed;
    return builder->runForm("Zorv/TaskListDialog", controller.asUnknown(), String().getText(),
                            IDialogBuilder::kModelessDialog);
}

ObjectRef<IAlertBox> FileBatchOperation::createAlert() { return AlertBox::create(); }

bool FileBatchOperation::askQuestion(const String& text) {
    ObjectRef<IAlertBox> box = createAlert();
    if (!box) return false;
    box->initializeQuestion(text.getText(), IAlertBox::kYesNo);
    return box->runModal() == 0;
}

void FileBatchOperation::showErrorReport(const String& text) { AlertBox::showErrorReport(text); }

bool FileBatchOperation::prepare() {
    auto controller = makeRef<TaskListDialogController>(*this);
    const String header = buildConfirmationText();
    // When the parameter cannot be added, the form still runs, only without this header.
    if (IParameter* text = controller->getParams().addString("headerText", 0))
        text->setValue(Variant(header), false);
    const std::int32_t answer = runTaskListDialog(*controller);
    if (answer != kDialogFailed) {
        // The ticks go into the task states before prepare returns, because the run that follows
        // reads those states to leave tasks out.
        controller->getModel().applyChecks(); // the lines the user unticked are skipped
        return answer == kDialogOkay;
    }
    return askQuestion(header); // no form: the question alone
}

void FileBatchOperation::onFinished(bool success) {
    if (success) return;
    const String text = getErrorReportText();
    // An empty text, as for an unknown mode, shows no report.
    if (!text.isEmpty()) showErrorReport(text);
}

namespace {

/** Calls a function when an operation finishes. */
class CompletionCall : public Counted<IAsyncCompletionHandler> {
public:
    explicit CompletionCall(std::function<void(IAsyncOperation*)> function) : function(std::move(function)) {}
    void onCompletion(IAsyncOperation* operation) override {
        if (function) function(operation);
        // Dropping the function also frees what it captured, and a second completion finds nothing
        // to call.
        function = nullptr; // once
    }

private:
    std::function<void(IAsyncOperation*)> function;
};

} // namespace

// With the confirmation skipped, or without an alert, done is called before this method returns;
// otherwise it is called when the alert completes. Callers must be ready for both.
void FileBatchOperation::prepareAsync(std::function<void(std::int32_t state)> done) {
    if (skipAsyncConfirmation) {
        done(kAsyncCompleted);
        return;
    }
    ObjectRef<IAlertBox> box = createAlert();
    ObjectRef<IAsyncOperation> operation;
    if (box) {
        box->initializeQuestion(buildConfirmationText().getText(), IAlertBox::kYesNoCancel);
        operation = adoptRef(box->runAsync());
    }
    // An alert that cannot start is no answer: the delete must not run unconfirmed.
    if (!operation) {
        done(kAsyncCanceled);
        return;
    }
    // done is captured by value because this method returns before the user answers.
    auto handler = makeRef<CompletionCall>([done](IAsyncOperation* finished) {
        VariantData result;
        finished->getResult(result);
        const bool answered = finished->getState() == IAsyncOperation::kCompleted;
        // A result that is not an integer becomes -1, so it cannot pass for the 0 that means yes.
        // A completed alert with 0 gives kAsyncCompleted; one with 1, or one that did not
        // complete, gives kAsyncCanceled.
        const std::int64_t answer =
            (result.type & VariantData::kKindMask) == VariantData::kInt ? result.intValue : -1;
        done(answered && answer == 0 ? kAsyncCompleted : kAsyncCanceled);
    });
    operation->setCompletionHandler(handler.get());
}

} // namespace tz

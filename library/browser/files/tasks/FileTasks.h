// The file tasks (copy, move, delete) and the batch that makes them from locations, asks the user to
// confirm, and reports what failed. Every change is announced on "Zorv.FileSystem".
#pragma once

#include "foundation/storage/url/Url.h"
#include "library/browser/files/tasks/BatchOperation.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/Alerts.h"

#include <cstdint>
#include <functional>

namespace tz {

/** The user's answer, within one delete batch, to deleting permanently what cannot go to the trash. */
enum TrashAnswer : std::int32_t { kTrashNotAsked = 0, kTrashDeletePermanently = 1, kTrashKeep = 2 };
/** Process-wide; reset whenever a batch builds its confirmation text. */
std::int32_t& trashAnswer();

/** Copies source to destination; an existing item of the name is never overwritten: the copy gets a free
    name. A cancelled batch takes back the copies it made. */
class FileCopyTask : public BatchOperation::Task {
    DECLARE_CLASS(FileCopyTask, BatchOperation::Task)
public:
    FileCopyTask() = default;
    FileCopyTask(const FileCopyTask& other) = default;
    Object* clone() const override { return new FileCopyTask(*this); }

    void getProgressText(String& out) const override;
    bool prepare() override;
    bool run(IFileProgress* progress) override;
    void commit() override;
    void rollback() override;
};

/** Moves source to destination (a free name when the name is taken); the old place is announced gone only
    when it passes the location test. A cancelled batch keeps what moved. */
class FileMoveTask : public BatchOperation::Task {
    DECLARE_CLASS(FileMoveTask, BatchOperation::Task)
public:
    FileMoveTask() = default;
    FileMoveTask(const FileMoveTask& other) = default;
    Object* clone() const override { return new FileMoveTask(*this); }

    void getProgressText(String& out) const override;
    bool prepare() override;
    bool run(IFileProgress* progress) override;
};

/** Removes source: to the trash when the location test passes, permanently otherwise. What cannot go to
    the trash is deleted permanently only after the user agreed once for the batch. */
class FileDeleteTask : public BatchOperation::Task {
    DECLARE_CLASS(FileDeleteTask, BatchOperation::Task)
public:
    FileDeleteTask() { setDetailedProgress(false); }
    FileDeleteTask(const FileDeleteTask& other) = default;
    Object* clone() const override { return new FileDeleteTask(*this); }

    std::int32_t getTrashMode() const { return trashMode; }
    void setTrashMode(std::int32_t mode) { trashMode = mode; }

    void getProgressText(String& out) const override;
    bool run(IFileProgress* progress) override;

protected:
    /** Whether to delete permanently what could not go to the trash: a modal question. */
    virtual bool askDeletePermanently(const String& text);

private:
    std::int32_t trashMode = 2; // to the trash
};

/** A batch of file tasks of one mode, confirmed through the task list ("Zorv/TaskListDialog") or, without
    that form, a question alert; failures are reported at the end. */
class FileBatchOperation : public BatchOperation {
public:
    enum Mode : std::int32_t { kCopy = 0, kMove = 1, kDelete = 2 };

    explicit FileBatchOperation(std::int32_t mode, const Url& destinationFolder = Url());

    std::int32_t getMode() const { return mode; }
    const Url& getDestinationFolder() const { return destinationFolder; }

    /** The task of the mode for url (null for another mode), with data attached (retained), added to the
        batch; not retained for the caller. */
    BatchOperation::Task* createTask(const Url& url, Object* data = nullptr);

    /** The question for the mode and the tasks; resets trashAnswer. */
    String buildConfirmationText();
    /** The report for a failed run by mode; empty for another mode. */
    String getErrorReportText() const;

    /** Completion states of prepareAsync's operation. */
    enum AsyncState : std::int32_t { kAsyncStarted = 1, kAsyncCompleted = 2, kAsyncCanceled = 4 };
    /** The confirmation asked without blocking: the state is kAsyncCompleted when the user agreed, or at
        once with skipAsyncConfirmation, and kAsyncCanceled otherwise, also when no alert could be shown.
        done hears the state. */
    void prepareAsync(std::function<void(std::int32_t state)> done);
    bool skipAsyncConfirmation = false;

protected:
    bool prepare() override;
    void onFinished(bool success) override;
    /** Runs the task-list form; kDialogFailed when there is none. */
    virtual std::int32_t runTaskListDialog(TaskListDialogController& controller);
    /** A new alert box for the questions, or null when none can be made. */
    virtual ObjectRef<IAlertBox> createAlert();
    /** A modal yes/no question; true for yes. False when no alert can be shown. */
    virtual bool askQuestion(const String& text);
    virtual void showErrorReport(const String& text);

private:
    std::int32_t mode;
    Url destinationFolder;
};

} // namespace tz

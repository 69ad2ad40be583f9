// BatchOperation: a list of tasks run one after the other under one progress indicator, each task's errors
// collected, the user's cancel heard between and during tasks, and every task committed or rolled back at
// the end. MultiProgress splits the indicator into one step per task; TaskListModel is the ticked list of
// tasks a confirmation dialog shows.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/actions/Action.h"
#include "framework/application/components/Component.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "framework/controls/listmodels/ListViewModel.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"

#include <cstdint>
#include <vector>

namespace tz {

class BatchRunState;
class IContextMenu;

/** Result codes of a run. */
inline constexpr std::int32_t kBatchSucceeded = 0;
inline constexpr std::int32_t kBatchFailed = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t kBatchCanceled = static_cast<std::int32_t>(0x80004004);

/** Splits one progress indicator into steps: the indicator shows "<format>" with the step's number and the
    count, and its bar runs over all steps while each step reports its own fraction. */
class MultiProgress : public Object {
public:
    /** One step's progress: what a task's run reports into and polls for the user's cancel. */
    class Step : public Object, public IFileProgress {
    public:
        Step(MultiProgress& owner, bool passThrough);
        /** A fraction below 0 is a value of unknown length: the bar stands in the middle of the step, or
            is shown indeterminate with only one step. */
        void setProgress(double fraction) override;
        bool isCancelled() override;
        void setText(const String& text);

    private:
        ObjectRef<MultiProgress> owner;
        bool passThrough;
    };

    explicit MultiProgress(IProgressIndicator* indicator);

    /** "Step %(1) of %(2)" until the batch sets its own. */
    void setFormat(const String& text) { format = text; }
    const String& getFormat() const { return format; }
    void setCount(std::int32_t value) { count = value < 1 ? 1 : value; }
    std::int32_t getCount() const { return count; }
    /** The next step's progress; null without an indicator. */
    ObjectRef<Step> beginStep();
    /** Set by the run when the user cancels. */
    void setCanceled() { canceled = true; }
    bool isCanceled() const { return canceled; }
    IProgressIndicator* getIndicator() const { return indicator.get(); }

    /** format with "%(1)" and "%(2)" replaced. */
    static String formatStep(const String& format, std::int32_t number, std::int32_t count);

private:
    friend class Step;
    void showStepValue(double fraction);

    String format;
    String stepLine;
    ObjectRef<IProgressIndicator> indicator;
    std::int32_t count = 1;
    std::int32_t index = -1;
    double total = 0.0;
    double stepWeight = 0.0;
    double done = 0.0;
    bool canceled = false;
};

class BatchOperation : public Object {
public:
    /** One unit of work. Subclasses do the work in run and decide from their state in commit and
        rollback what to keep. */
    class Task : public Object {
        DECLARE_CLASS(Task, Object)
    public:
        enum State : std::int32_t { kPending = 0, kSucceeded = 1, kFailed = 2, kSkipped = 3 };

        Task() = default;
        Task(const Task& other);
        Task& operator=(const Task&) = delete;

        Url& getSource() { return source; }
        const Url& getSource() const { return source; }
        Url& getDestination() { return destination; }
        const Url& getDestination() const { return destination; }
        std::int32_t getState() const { return state; }
        void setState(std::int32_t value) { state = value; }
        /** The title, or the display text of the source when none was set. */
        String getDisplayTitle() const;
        const String& getTitle() const { return title; }
        void setTitle(const String& text) { title = text; }
        const String& getErrorText() const { return errorText; }
        void setErrorText(const String& text) { errorText = text; }
        Object* getData() const { return data.get(); }
        void setData(Object* object) { data = ObjectRef<Object>(object); }
        bool hasDetailedProgress() const { return detailedProgress; }
        void setDetailedProgress(bool state) { detailedProgress = state; }

        /** Shown as the step's text when the task begins; empty here. */
        virtual void getProgressText(String& out) const;
        /** False makes the task fail without running. */
        virtual bool prepare() { return true; }
        /** The work; progress is the step's (may be null). */
        virtual bool run(IFileProgress* progress);
        /** The user pressed cancel while this task ran. */
        virtual void cancel() {}
        /** Every task, in list order, after a run that was not cancelled. */
        virtual void commit() {}
        /** Every task, in list order, after a cancelled run. */
        virtual void rollback() {}

    private:
        Url source;
        Url destination;
        std::int32_t state = kPending;
        String title;
        String errorText;
        ObjectRef<Object> data;
        bool detailedProgress = true;
    };

    BatchOperation();
    ~BatchOperation() override;
    BatchOperation(const BatchOperation&) = delete;
    BatchOperation& operator=(const BatchOperation&) = delete;

    /** Takes over the reference to task; null: nothing. */
    void addTask(Task* task);
    std::int32_t countTasks() const { return static_cast<std::int32_t>(tasks.size()); }
    Task* getTask(std::int32_t index) const;

    /** Runs every task not skipped under a progress indicator titled title; true when every task
        succeeded. False without tasks, without a progress indicator, or when prepare declines. */
    bool run(const String& title);
    std::int32_t getResult() const { return result; }

    bool isCancelable() const { return cancelable; }
    void setCancelable(bool state) { cancelable = state; }
    /** The step line with "%(1)" and "%(2)"; empty: "File %(1) of %(2)". */
    void setStepFormat(const String& text) { stepFormat = text; }
    /** The step line in force. */
    String getStepFormat() const;

    /** Called by the run state when the indicator reports the user's cancel. */
    void cancelCurrentTask();

protected:
    /** Before anything is shown; false ends the run. */
    virtual bool prepare() { return true; }
    virtual void onCanceled() {}
    virtual void onFinished(bool success) { (void)success; }
    virtual void onEnd(IProgressIndicator* progress, bool canceled) {
        (void)progress;
        (void)canceled;
    }

private:
    std::int32_t countProgressLevels() const;
    bool beginRun();
    bool startTask(Task& task);
    void finishTask(Task& task, bool succeeded);
    void finishRun();

    bool cancelable = true;
    String stepFormat;
    std::vector<ObjectRef<Task>> tasks;
    std::int32_t result = kBatchSucceeded;
    ObjectRef<BatchRunState> runState;
};

/** The list behind a confirmation's task list: one ticked line per task, in task order; unticking a line
    skips its task. "Edit"/"Copy" puts the titles on the clipboard. */
class TaskListModel : public ListViewModel {
public:
    explicit TaskListModel(BatchOperation& batch);

    /** Every task's state from its line (ticked: pending, else skipped), then the usual signals. */
    void onItemChecked(ListViewItem* item);
    /** Every task's state from its line; a view may tick lines without telling the model's subclass. */
    void applyChecks();
    /** Offers "Edit"/"Copy"; false without a menu or when the menu is full. */
    bool appendContextMenu(IContextMenu* menu);
    /** Answers only "Edit"/"Copy": every title followed by "\n" goes to the clipboard. */
    bool interpretCommand(const CommandRequest& command, const ItemIndex& argument,
                          IUnknown* selection) override;
    /** The text "Edit"/"Copy" puts on the clipboard. */
    String getCopyText() const;
};

/** The controller of the task-list dialog: its one object is "taskList", the model, made on first ask. */
class TaskListDialogController : public Component {
public:
    explicit TaskListDialogController(BatchOperation& batch);

    IUnknown* getObject(const char* name, const UID& classID) override;
    TaskListModel& getModel();

private:
    BatchOperation& batch;
    ObjectRef<TaskListModel> model;
};

} // namespace tz

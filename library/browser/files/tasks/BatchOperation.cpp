/*
 * Runs a list of tasks one after another under one progress indicator, then commits or rolls back
 * the lot. BatchOperation::run creates a BatchRunState that hears the cancel message and holds the
 * current task, its step and the error contexts; the private helpers depend on it being set. Each
 * task passes through startTask, its own run and finishTask, and finishRun closes the batch.
 * MultiProgress maps a task's fraction onto its share of the whole bar. TaskListModel shows the
 * same tasks as ticked lines and writes the ticks back as states, which run reads to pass over
 * skipped tasks.
 */
#include "library/browser/files/tasks/BatchOperation.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/logging/LogEvent.h"
#include "framework/application/actions/ProgressConfiguration.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/system/core/ErrorHandler.h"
#include "platform/uibase/Menus.h"

#include <cstring>

namespace tz {

namespace {

BEGIN_TRANSLATIONS("FileOperations");
TranslatedString fileStepFormat("File %(1) of %(2)");
END_TRANSLATIONS;

BEGIN_TRANSLATIONS("Edit");
TranslatedString copyTitle("Copy");
END_TRANSLATIONS;

BEGIN_TRANSLATIONS("MultiProgress");
TranslatedString stepFormat("Step %(1) of %(2)");
END_TRANSLATIONS;

// Compared with the ID of each message the indicator sends; a different spelling would leave
// cancel unheard.
constexpr const char* kCancelButtonHit = "cancelButtonHit";

/** The message of a collected error event, or empty. */
String errorMessage(IUnknown* event) {
    if (auto* logged = unknown_cast<LogEvent>(event)) return logged->getEvent().message;
    return String();
}

} // namespace

DEFINE_CLASS_ABSTRACT(BatchOperation::Task, Object, "BatchOperation::Task");

namespace {

// Records of task kinds that other modules derive; nothing here makes them.
constinit ClassDescription asyncBatchTaskRecord(&BatchOperation::Task::typeInfo, nullptr, "AsyncBatchTask");
constinit ClassDescription dummyBatchTaskRecord(&BatchOperation::Task::typeInfo, nullptr, "DummyBatchTask");

// Exists for its initialiser, which registers the three classes during static initialisation. The
// chain stops at the first registration that returns false.
[[maybe_unused]] const bool batchTaskRecordsListed =
    ClassDescription::Initializer(BatchOperation::Task::typeInfo).registerClass() &&
    ClassDescription::Initializer(asyncBatchTaskRecord).registerClass() &&
    ClassDescription::Initializer(dummyBatchTaskRecord).registerClass();

} // namespace

/** One run: the shown indicator, its steps, the current task, and the user's cancel it hears. */
class BatchRunState : public Object {
public:
    // Members are initialised in declaration order, so progress already holds the moved indicator
    // when steps is built from it. Swapping the two declarations would hand steps an unset
    // pointer.
    BatchRunState(BatchOperation& batch, ObjectRef<IProgressIndicator> indicator)
        : batch(batch), progress(std::move(indicator)), steps(makeRef<MultiProgress>(progress.get())) {
        ::tz::addObserver(progress.get(), this);
    }
    ~BatchRunState() override {
        ::tz::removeObserver(progress.get(), this);
        // Only a run that began showing progress and did not reach finishRun still needs this
        // call. When prepare declines, shown is false and nothing is ended.
        if (shown) progress->endProgress();
        // Ends a task's context left open too; what the run collected passes to the context around it.
        ZorvGetErrorHandler().endContext(errorContext);
    }

    // The flag stops the loop before the next task; the second call lets the running task stop
    // early. Between tasks only the flag has an effect.
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() != MutableCString(kCancelButtonHit)) return;
        steps->setCanceled();
        batch.cancelCurrentTask();
    }

    // A plain reference, because the batch owns this state and has to outlive it.
    BatchOperation& batch;
    // The run's errors, each task's nested in it: the final report shows this run's alone.
    IErrorHandler::Context errorContext = ZorvGetErrorHandler().beginContext();
    ObjectRef<IProgressIndicator> progress;
    ObjectRef<MultiProgress> steps;
    ObjectRef<MultiProgress::Step> stepProgress;
    bool shown = false;
    ObjectRef<BatchOperation::Task> currentTask;
    IErrorHandler::Context taskContext = 0;
};

// ---- MultiProgress ---------------------------------------------------------------------------------------

MultiProgress::MultiProgress(IProgressIndicator* shown) : format(stepFormat.get()), indicator(shown) {}

// For example, "File %(1) of %(2)" with 2 and 5 gives "File 2 of 5".
String MultiProgress::formatStep(const String& format, std::int32_t number, std::int32_t count) {
    String out;
    out.appendFormat(format, Variant(static_cast<std::int64_t>(number)),
                     Variant(static_cast<std::int64_t>(count)));
    return out;
}

// Starting a step closes the one before by adding its weight to done. The weight is 0 before the
// first step, so with a count of 4 the first step starts at 0 and the second at 1/4, or 0.25.
ObjectRef<MultiProgress::Step> MultiProgress::beginStep() {
    if (!indicator) return ObjectRef<Step>();
    if (index < 0) total = count;
    ++index;
    // More steps than announced stretch the count: a fifth step after a count of 4 reads "5 of 5"
    // instead of "5 of 4".
    if (count < index + 1) count = index + 1;
    if (total < count) total = count;
    done += stepWeight;
    stepWeight = 1.0;
    // A single step needs no numbering, so the task's own text is passed straight to the
    // indicator.
    if (count < 2) return makeRef<Step>(*this, true);
    stepLine = formatStep(format, index + 1, count);
    indicator->setText(stepLine);
    ProgressValue value;
    value.fraction = total > 0 ? done / total : 0.0;
    indicator->setProgress(value);
    return makeRef<Step>(*this, false);
}

// In the second of four steps, a fraction of 0.5 gives (1 + 0.5) / 4 = 0.375 of the bar. Before
// the first step total is 0 and the fraction is shown as it is.
void MultiProgress::showStepValue(double fraction) {
    ProgressValue value;
    if (fraction < 0) {
        if (count < 2) {
            value.fraction = -1.0;
            value.reserved = 1; // indeterminate
            indicator->setProgress(value);
            return;
        }
        fraction = 0.5;
    }
    // Capped so that a task reporting too much cannot push the bar into the next step's share.
    if (fraction > 1) fraction = 1;
    value.fraction = total > 0 ? (done + fraction * stepWeight) / total : fraction;
    indicator->setProgress(value);
}

MultiProgress::Step::Step(MultiProgress& owner, bool passThrough) : owner(&owner), passThrough(passThrough) {}

// The step holds a reference to its owner, so a task may keep reporting through it even after the
// run has let go of it.
void MultiProgress::Step::setProgress(double fraction) { owner->showStepValue(fraction); }

bool MultiProgress::Step::isCancelled() { return owner->isCanceled(); }

void MultiProgress::Step::setText(const String& text) {
    // The indicator has one text line and no child progress: with several steps the step line leads it.
    if (passThrough || text.isEmpty()) {
        // With several steps an empty text leaves just the step line, which also clears the
        // previous detail.
        owner->indicator->setText(passThrough ? text : owner->stepLine);
        return;
    }
    // Appending works on a copy, since stepLine is needed unchanged for the step's next text, such
    // as "File 2 of 5: kick.wav".
    String line(owner->stepLine);
    owner->indicator->setText(line.append(String(": ")).append(text));
}

// ---- BatchOperation::Task --------------------------------------------------------------------------------

BatchOperation::Task::Task(const Task& other)
    : Object(other), source(other.source), destination(other.destination), state(other.state),
      title(other.title), errorText(other.errorText), data(other.data),
      detailedProgress(other.detailedProgress) {}

String BatchOperation::Task::getDisplayTitle() const {
    if (!title.isEmpty()) return title;
    String text;
    source.toDisplayString(text, 1);
    return text;
}

void BatchOperation::Task::getProgressText(String& out) const { out = String(); }

// A subclass that does not override this is recorded as failed.
bool BatchOperation::Task::run(IFileProgress*) { return false; }

// ---- BatchOperation --------------------------------------------------------------------------------------

BatchOperation::BatchOperation() = default;

BatchOperation::~BatchOperation() = default;

void BatchOperation::addTask(Task* task) {
    if (task) tasks.push_back(adoptRef(task));
}

BatchOperation::Task* BatchOperation::getTask(std::int32_t index) const {
    return index >= 0 && index < countTasks() ? tasks[static_cast<std::size_t>(index)].get() : nullptr;
}

String BatchOperation::getStepFormat() const {
    return stepFormat.isEmpty() ? fileStepFormat.get() : stepFormat;
}

// Does nothing outside a run or while no task is current, so a late cancel message has no task to
// reach.
void BatchOperation::cancelCurrentTask() {
    if (runState && runState->currentTask) runState->currentTask->cancel();
}

bool BatchOperation::run(const String& title) {
    ObjectRef<IProgressIndicator> indicator = createProgressIndicator();
    if (!indicator) return false;
    indicator->setTitle(title);
    runState = makeRef<BatchRunState>(*this, indicator);
    // beginRun is tried only after prepare has agreed. Dropping the state on refusal removes the
    // observer and ends the error context.
    if (!prepare() || !beginRun()) {
        runState = nullptr;
        return false;
    }
    // Iterates over a copy whose references keep the tasks alive. A task added while the loop runs
    // is not run by it.
    for (const ObjectRef<Task>& task : std::vector<ObjectRef<Task>>(tasks)) {
        // Checked before each task, so after a cancel the remaining ones keep the state they had.
        if (runState->steps->isCanceled()) break;
        if (task->getState() == Task::kSkipped) continue;
        const bool started = startTask(*task);
        // A task whose prepare failed is not run, yet it still goes through finishTask, which
        // closes its error context.
        const bool succeeded = started && task->run(runState->stepProgress.get());
        finishTask(*task, succeeded);
    }
    finishRun();
    return result == kBatchSucceeded;
}

/** 2 when tasks that drive their own progress share the bar with other tasks, else 1. */
std::int32_t BatchOperation::countProgressLevels() const {
    // A lone task can use the whole bar, so it needs one level whatever it reports. Three tasks of
    // which one has detailed progress need two.
    if (tasks.size() < 2) return 1;
    for (const ObjectRef<Task>& task : tasks)
        if (task->hasDetailedProgress()) return 2;
    return 1;
}

bool BatchOperation::beginRun() {
    if (tasks.empty()) return false;
    IProgressIndicator& progress = *runState->progress;
    // The interface is optional; an indicator without it simply gets no level settings.
    if (ObjectRef<IProgressConfiguration> configuration =
            adoptRef(tz::queryInterface<IProgressConfiguration>(&progress))) {
        const std::int32_t levels = countProgressLevels();
        configuration->setLevelCount(levels, levels);
    }
    if (!cancelable) progress.setOptions(1); // no cancel button
    result = kBatchSucceeded;
    // Must come before the first step, which takes the count over as the bar's total.
    runState->steps->setCount(countTasks());
    runState->steps->setFormat(getStepFormat());
    progress.beginProgress();
    // Set right after beginProgress, so the destructor of the run state can balance that call if
    // the run ends early.
    runState->shown = true;
    return true;
}

bool BatchOperation::startTask(Task& task) {
    // Open until the task is finished, so one that fails in prepare takes its own first error too.
    runState->taskContext = ZorvGetErrorHandler().beginContext();
    // The task is not yet current here, so a cancel during prepare only sets the flag. A failure
    // also uses up no step number.
    if (!task.prepare()) {
        runState->currentTask = nullptr;
        return false;
    }
    // From here on a cancel reaches the task, including one that arrives while the step's first
    // text is being shown.
    runState->currentTask = ObjectRef<Task>(&task);
    runState->stepProgress = runState->steps->beginStep();
    String text;
    task.getProgressText(text);
    if (runState->stepProgress) runState->stepProgress->setText(text);
    return true;
}

void BatchOperation::finishTask(Task& task, bool succeeded) {
    runState->stepProgress = nullptr;
    task.setState(succeeded ? Task::kSucceeded : Task::kFailed);
    if (!succeeded) {
        // One failure marks the whole batch, and later successes do not clear it.
        result = kBatchFailed;
        // A text the task set itself wins. Otherwise the first error in its context is taken,
        // which must happen before endContext below.
        if (task.getErrorText().isEmpty()) {
            ObjectRef<IUnknown> first = adoptRef(ZorvGetErrorHandler().getError(0));
            task.setErrorText(errorMessage(first.get()));
        }
    }
    ZorvGetErrorHandler().endContext(runState->taskContext);
    runState->taskContext = 0;
    runState->currentTask = nullptr;
}

void BatchOperation::finishRun() {
    // Read once, so a cancel arriving during onEnd or the hooks cannot switch between commit and
    // rollback halfway.
    const bool canceled = runState->steps->isCanceled();
    onEnd(runState->progress.get(), canceled);
    runState->progress->endProgress();
    // Keeps the run state's destructor from ending the progress a second time.
    runState->shown = false;
    // Tasks may drop themselves from nothing here: walk a copy so a hook cannot pull the list away.
    const std::vector<ObjectRef<Task>> all(tasks);
    // Commit is called on failed and skipped tasks too, so an override has to look at its state
    // before keeping anything.
    if (!canceled) {
        for (const ObjectRef<Task>& task : all)
            task->commit();
        onFinished(result == kBatchSucceeded);
    } else {
        // A cancel replaces an earlier failure as the batch's result.
        result = kBatchCanceled;
        for (const ObjectRef<Task>& task : all)
            task->rollback();
        onCanceled();
    }
    // A plain pointer, valid only while runState holds the indicator; that is why the state is
    // released last.
    IProgressIndicator* progress = runState->progress.get();
    if (ObjectRef<IProgressFinished> finished = adoptRef(tz::queryInterface<IProgressFinished>(progress)))
        finished->progressFinished();
    if (ObjectRef<IProgressConfiguration> configuration =
            adoptRef(tz::queryInterface<IProgressConfiguration>(progress)))
        configuration->setLevelCount(1, -1);
    runState = nullptr;
}

// ---- TaskListModel ---------------------------------------------------------------------------------------

namespace {

/** A line of the task list: the task it stands for (retained). */
class TaskItem : public ListViewItem {
public:
    explicit TaskItem(BatchOperation::Task& task) : ListViewItem(task.getDisplayTitle()), task(&task) {
        // A task that was already skipped starts out unticked.
        setChecked(task.getState() != BatchOperation::Task::kSkipped);
    }
    BatchOperation::Task& getTask() const { return *task; }

private:
    ObjectRef<BatchOperation::Task> task;
};

} // namespace

// Lines are added in task order, one for each task present now; tasks added to the batch later do
// not appear.
TaskListModel::TaskListModel(BatchOperation& batch) {
    if (IColumnList* columns = getColumns(true)) {
        columns->addColumn("check", nullptr, 18, 0);
        columns->addColumn("title", nullptr, 200, 0);
    }
    for (std::int32_t i = 0; i < batch.countTasks(); ++i) {
        auto item = makeRef<TaskItem>(*batch.getTask(i));
        addItem(item.get());
    }
}

void TaskListModel::onItemChecked(ListViewItem* item) {
    // The states are written before the signal, so whoever hears it already sees the new ones.
    applyChecks();
    signalItemChecked(item);
}

// Overwrites each listed state, finished ones included: a ticked task that had succeeded becomes
// pending again. It belongs before a run, not after.
void TaskListModel::applyChecks() {
    for (std::int32_t row = 0; row < countItems(); ++row) {
        // The cast relies on the constructor adding nothing but TaskItem lines.
        auto* line = static_cast<TaskItem*>(itemAt(row));
        line->getTask().setState(line->isChecked() ? BatchOperation::Task::kPending
                                                   : BatchOperation::Task::kSkipped);
    }
}

// Ticks are ignored, so skipped tasks are listed too. Two lines "a" and "b" give "a\nb\n".
String TaskListModel::getCopyText() const {
    String text;
    for (std::int32_t row = 0; row < countItems(); ++row)
        text.append(itemAt(row)->getTitle()).append(String("\n"));
    return text;
}

bool TaskListModel::appendContextMenu(IContextMenu* menu) {
    if (!menu) return false;
    return menu->addCommandItem(copyTitle.get().toUTF8().c_str(), "Edit", "Copy", nullptr) == kResultOk;
}

bool TaskListModel::interpretCommand(const CommandRequest& command, const ItemIndex&, IUnknown*) {
    if (std::strcmp(command.getCategory(), "Edit") != 0 || std::strcmp(command.getName(), "Copy") != 0)
        return false;
    // A query whether the command is available is answered without touching the clipboard.
    if (command.checkOnly) return true;
    const String text = getCopyText();
    ZorvGetClipboard().setText(text.getText());
    return true;
}

// ---- TaskListDialogController ----------------------------------------------------------------------------

TaskListDialogController::TaskListDialogController(BatchOperation& batch) : batch(batch) {}

// The same model is returned on later calls, so the ticks survive repeated asks.
TaskListModel& TaskListDialogController::getModel() {
    if (!model) model = makeRef<TaskListModel>(batch);
    return *model;
}

// Unknown or null names give null. The pointer is lent: the controller keeps the reference.
IUnknown* TaskListDialogController::getObject(const char* name, const UID&) {
    if (name && std::strcmp(name, "taskList") == 0) return getModel().asUnknown();
    return nullptr;
}

} // namespace tz

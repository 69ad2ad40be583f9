/*
 * Checks how a batch runs, cancels, reports and shows progress, using tasks whose outcome each
 * test chooses. Tasks and batch hooks append to one shared log, and comparing it with an expected
 * list checks both what was called and in which order. The fixture gives the script access to the
 * indicator of the current run, so a task can press cancel from inside its own run. Further tests
 * drive the step progress, the task list model and its context menu directly, without running a
 * batch.
 */
#include "library/browser/files/tasks/BatchOperation.h"

#include "library/browser/files/tasks/tests/TaskTesting.h"

#include "foundation/storage/logging/LogEvent.h"
#include "foundation/testing/TranslatorTesting.h"
#include "framework/application/actions/ProgressConfiguration.h"
#include "platform/gui/commands/ContextMenu.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/system/core/ErrorHandler.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::Entries;
using test::RecordingIndicator;

/** What the scripted tasks and the batch's hooks did, in order. */
struct Script {
    Entries log;
    // Points at the fixture's pointer and not at an indicator, because the indicator comes into
    // being only during the run. Reading through it at the moment of cancelling finds the current
    // one.
    RecordingIndicator* const* indicator = nullptr; // the fixture's, made by the run
    std::function<void()> pressCancel;              // instead of the fixture's indicator
};

/** A task that succeeds, fails, declines its prepare, or presses cancel while it runs. */
class ScriptedTask : public BatchOperation::Task {
public:
    // Only kSucceed makes run return true. The cancelling task therefore also ends as failed,
    // which is why it shows state 2 in the rollback lines.
    enum Behaviour { kSucceed, kFail, kFailWithError, kDeclinePrepare, kCancelWhileRunning };

    ScriptedTask(Script& script, std::string name, Behaviour behaviour = kSucceed)
        : script(script), name(std::move(name)), behaviour(behaviour) {
        // The parameter of the same name has been moved from by now, so the title must be read
        // from the member.
        setTitle(String(this->name.c_str()));
    }
    void getProgressText(String& out) const override { out = String(("Working on " + name).c_str()); }
    bool prepare() override { return behaviour != kDeclinePrepare; }
    bool run(IFileProgress* progress) override {
        script.log.push_back("run " + name);
        // Half of the task's own progress; the test of step values relies on this number to see
        // how a task's share of the bar is scaled.
        if (progress) progress->setProgress(0.5);
        if (behaviour == kCancelWhileRunning) {
            // Cancel is pressed synchronously, so the "cancel" line of this task is logged before
            // the next line asks whether progress already shows it.
            if (script.pressCancel)
                script.pressCancel();
            else
                (*script.indicator)->cancel();
            script.log.push_back(std::string("cancelled seen ") +
                                 (progress && progress->isCancelled() ? "yes" : "no"));
        }
        if (behaviour == kFailWithError) {
            auto event = makeRef<LogEvent>(AlertEvent(String("disk full"), AlertEvent::kError));
            // Reported while the task is running, which is what lets the batch attach the text to
            // this task.
            ZorvGetErrorHandler().reportError(event->asUnknown());
        }
        return behaviour == kSucceed;
    }
    void cancel() override { script.log.push_back("cancel " + name); }
    // The state is logged as a number: 0 pending, 1 succeeded, 2 failed, 3 skipped. Logging it
    // here shows that the state is already final when the hook is called.
    void commit() override { script.log.push_back("commit " + name + " " + std::to_string(getState())); }
    void rollback() override { script.log.push_back("rollback " + name + " " + std::to_string(getState())); }

private:
    // Held by reference, so the script has to outlive the batch and its tasks.
    Script& script;
    std::string name;
    Behaviour behaviour;
};

// Logs the two ending hooks, so a test can tell which of them ran and where it came relative to
// the commits and rollbacks.
class ScriptedBatch : public BatchOperation {
public:
    explicit ScriptedBatch(Script& script) : script(script) {}
    bool declinePrepare = false;

protected:
    bool prepare() override { return !declinePrepare; }
    void onCanceled() override { script.log.push_back("onCanceled"); }
    void onFinished(bool success) override {
        script.log.push_back(std::string("onFinished ") + (success ? "1" : "0"));
    }

private:
    Script& script;
};

class BatchOperationTest : public test::IndicatorFixture {
protected:
    void SetUp() override {
        IndicatorFixture::SetUp();
        // Stores the address of the fixture's member, which stays the same while the indicator it
        // points to changes from run to run.
        script.indicator = &indicator;
    }

    void add(ScriptedBatch& batch, const std::string& name,
             ScriptedTask::Behaviour behaviour = ScriptedTask::kSucceed) {
        // The batch takes over the new task, so the tests never delete one.
        batch.addTask(new ScriptedTask(script, name, behaviour));
    }

    Script script;
};

// Commits come only after the last task has run, and failed tasks get theirs too, with state 2. In
// the third row t1 has no "run" line because its prepare declined, yet it is committed as failed
// and t2 still runs.
TEST_F(BatchOperationTest, RunsTasksInOrderAndCommitsEveryOneWhetherItFailedOrNot) {
    struct Case {
        const char* name;
        std::vector<ScriptedTask::Behaviour> behaviours;
        std::int32_t result;
        Entries log;
    };
    using B = ScriptedTask;
    const Case cases[] = {
        {"all succeed",
         {B::kSucceed, B::kSucceed},
         kBatchSucceeded,
         {"run t0", "run t1", "commit t0 1", "commit t1 1", "onFinished 1"}},
        {"a failing task does not stop the others",
         {B::kFail, B::kSucceed},
         kBatchFailed,
         {"run t0", "run t1", "commit t0 2", "commit t1 1", "onFinished 0"}},
        {"a declined prepare fails the task without running it",
         {B::kSucceed, B::kDeclinePrepare, B::kSucceed},
         kBatchFailed,
         {"run t0", "run t2", "commit t0 1", "commit t1 2", "commit t2 1", "onFinished 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script is shared by all rows, so lines of the row before would otherwise fail the
        // comparison.
        script.log.clear();
        ScriptedBatch batch(script);
        for (std::size_t i = 0; i < c.behaviours.size(); ++i)
            add(batch, "t" + std::to_string(i), c.behaviours[i]);
        // The return value is true only for kBatchSucceeded; the exact result is checked
        // separately on the next line.
        EXPECT_EQ(batch.run(String("Copying files")), c.result == kBatchSucceeded);
        EXPECT_EQ(batch.getResult(), c.result);
        EXPECT_EQ(script.log, c.log);
    }
}

// In the first row t0 is done (1), t1 cancels during its run and fails (2), and t2 and t3 never
// start (0). Only the running task hears cancel, but all four are rolled back from first to last.
// No commit and no onFinished appear, since onCanceled takes their place.
TEST_F(BatchOperationTest, CancelRollsBackEveryTaskInListOrderAndLeavesTheRestPending) {
    struct Case {
        const char* name;
        std::vector<ScriptedTask::Behaviour> behaviours;
        Entries log;
        std::vector<std::int32_t> states;
    };
    using B = ScriptedTask;
    const Case cases[] = {
        {"during the second of four",
         {B::kSucceed, B::kCancelWhileRunning, B::kSucceed, B::kSucceed},
         {"run t0", "run t1", "cancel t1", "cancelled seen yes", "rollback t0 1", "rollback t1 2",
          "rollback t2 0", "rollback t3 0", "onCanceled"},
         {1, 2, 0, 0}},
        {"during the only task",
         {B::kCancelWhileRunning},
         {"run t0", "cancel t0", "cancelled seen yes", "rollback t0 2", "onCanceled"},
         {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.log.clear();
        ScriptedBatch batch(script);
        for (std::size_t i = 0; i < c.behaviours.size(); ++i)
            add(batch, "t" + std::to_string(i), c.behaviours[i]);
        EXPECT_FALSE(batch.run(String("Moving files")));
        EXPECT_EQ(batch.getResult(), kBatchCanceled);
        EXPECT_EQ(script.log, c.log);
        // The states are read again after the run, to show that rolling back does not change them.
        for (std::size_t i = 0; i < c.states.size(); ++i)
            EXPECT_EQ(batch.getTask(static_cast<std::int32_t>(i))->getState(), c.states[i]) << i;
    }
}

TEST_F(BatchOperationTest, NothingIsShownWhenThereIsNothingToRunOrTheUserDeclines) {
    ScriptedBatch empty(script);
    EXPECT_FALSE(empty.run(String("Copying files")));

    ScriptedBatch declined(script);
    declined.declinePrepare = true;
    add(declined, "t0");
    EXPECT_FALSE(declined.run(String("Copying files")));
    // Declining leaves the task as it was, neither failed nor skipped.
    EXPECT_EQ(declined.getTask(0)->getState(), BatchOperation::Task::kPending);

    EXPECT_TRUE(script.log.empty());
    // Other indicator lines would be allowed here; what must not happen is that progress begins.
    for (const std::string& entry : indicatorLog)
        EXPECT_NE(entry, "begin");
}

TEST_F(BatchOperationTest, AFailedTaskTakesTheFirstErrorReportedWhileItRan) {
    ScriptedBatch batch(script);
    add(batch, "t0", ScriptedTask::kFailWithError);
    add(batch, "t1", ScriptedTask::kFail);
    EXPECT_FALSE(batch.run(String("Deleting Files")));
    EXPECT_EQ(batch.getTask(0)->getErrorText().toUTF8(), "disk full");
    // t1 fails without reporting anything, so its text must stay empty although an error was
    // reported earlier in the same run.
    EXPECT_EQ(batch.getTask(1)->getErrorText().toUTF8(), "") << "the first task's error is not the second's";
}

/** Writes down, when the run finishes, the errors its report would show: how many and the last one. */
class ReportingBatch : public ScriptedBatch {
public:
    using ScriptedBatch::ScriptedBatch;
    std::string seen;

protected:
    void onFinished(bool) override {
        IErrorHandler& errors = ZorvGetErrorHandler();
        // adoptRef takes over the reference that the error handler returns, so it is released when
        // the hook ends.
        ObjectRef<IUnknown> current = adoptRef(errors.getCurrentError());
        auto* logged = unknown_cast<LogEvent>(current.get());
        // Gives the count and the message, such as "1 disk full". "none" means there is no current
        // error, and "?" means there is one that is not a LogEvent.
        seen = std::to_string(errors.countErrors()) + " " +
               (logged ? logged->getEvent().message.toUTF8() : std::string(current ? "?" : "none"));
    }
};

// The error reported before the run must be gone by the time onFinished looks. If it were kept,
// the first row would count 2 errors, and the second would show "1 copy failed" where "0 none" is
// expected.
TEST_F(BatchOperationTest, TheFinalReportSeesTheErrorsOfItsOwnRunOnly) {
    struct Case {
        const char* name;
        ScriptedTask::Behaviour behaviour;
        const char* seen;
    };
    const Case cases[] = {
        {"a task's error", ScriptedTask::kFailWithError, "1 disk full"},
        {"a task failing without one", ScriptedTask::kFail, "0 none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Left from earlier work: a failed copy's error nobody read.
        auto earlier = makeRef<LogEvent>(AlertEvent(String("copy failed"), AlertEvent::kError));
        ZorvGetErrorHandler().reportError(earlier->asUnknown());
        ReportingBatch batch(script);
        add(batch, "t0", c.behaviour);
        // A second task that succeeds does not clear what the first one reported.
        add(batch, "t1");
        EXPECT_FALSE(batch.run(String("Deleting Files")));
        EXPECT_EQ(batch.seen, c.seen);
        // Leaves the process-wide error handler empty for the next row and for later tests.
        ZorvGetErrorHandler().clearErrors();
    }
}

TEST_F(BatchOperationTest, StepLinesCountTheListWhileUntickedTasksAreLeftOut) {
    ScriptedBatch batch(script);
    for (int i = 0; i < 4; ++i)
        add(batch, "t" + std::to_string(i));
    // Skipping t2 makes t3 the third step while the total stays at the four listed tasks, so the
    // last text reads "File 3 of 4: Working on t3" and no line says 4 of 4.
    batch.getTask(2)->setState(BatchOperation::Task::kSkipped);
    batch.setCancelable(false);
    EXPECT_TRUE(batch.run(String("Copying files")));
    const Entries expected{"title Copying files",
                           "options 1",
                           "begin",
                           "text File 1 of 4",
                           "text File 1 of 4: Working on t0",
                           "text File 2 of 4",
                           "text File 2 of 4: Working on t1",
                           "text File 3 of 4",
                           "text File 3 of 4: Working on t3",
                           "end"};
    EXPECT_EQ(indicatorLog, expected);
    EXPECT_EQ(batch.getTask(2)->getState(), BatchOperation::Task::kSkipped);
    EXPECT_EQ(script.log.back(), "onFinished 1");
    // A skipped task is not run but still gets its commit, with state 3, so a task's commit has to
    // look at the state before it acts.
    EXPECT_NE(std::find(script.log.begin(), script.log.end(), "commit t2 3"), script.log.end());
}

TEST_F(BatchOperationTest, StepValuesRunOverTheWholeBatchAndOneTaskDrivesTheBarItself) {
    {
        // Two tasks get half of the bar each. t0 starts at 0.0 and its half progress gives 0.25;
        // t1 starts at 0.5 and its half progress gives 0.75.
        ScriptedBatch two(script);
        add(two, "t0");
        add(two, "t1");
        ASSERT_TRUE(two.run(String("Copying files")));
        // Each step starts at its share of the bar; half of a step is half of its share.
        EXPECT_EQ(indicator->fractions, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    }
    {
        ScriptedBatch one(script);
        add(one, "t0");
        ASSERT_TRUE(one.run(String("Copying files")));
        // With a single task there is no starting value for the step, and its 0.5 arrives
        // unscaled.
        EXPECT_EQ(indicator->fractions, (std::vector<double>{0.5}));
    }
}

/** An indicator that shows levels of progress and hears the end of the work, writing both into the
    script's log so their order against the batch's hooks shows. */
class LevelledIndicator
    : public Implements<Object, IProgressIndicator, IProgressConfiguration, IProgressFinished> {
public:
    explicit LevelledIndicator(Entries& log) : log(log) {}
    // Titles, texts and values are left out of the log on purpose of comparison: the expected
    // lists hold only levels, beginnings and endings beside the script's own lines.
    void setTitle(const String&) override {}
    void setText(const String&) override {}
    void setProgress(const ProgressValue&) override {}
    void setOptions(std::uint32_t) override {}
    void beginProgress() override { log.push_back("begin"); }
    void endProgress() override { log.push_back("end"); }
    tresult setValue(std::int32_t, double) override { return kNotImplemented; }
    void setLevelCount(std::int32_t levels, std::int32_t shown) override {
        log.push_back("levels " + std::to_string(levels) + " " + std::to_string(shown));
    }
    void progressFinished() override { log.push_back("finished"); }
    // Sends the message that a pressed cancel button stands for, and the batch reacts to it while
    // the task is still running.
    void cancel() {
        Message message{MutableCString("cancelButtonHit")};
        signal(message);
    }

    Entries& log;
};

// Two levels are announced only when there are several tasks and at least one of them has progress
// of its own. In each row, progress ends before the commits or rollbacks, the final hook follows,
// and only then does the indicator hear that the work is finished and go back to one level.
TEST_F(BatchOperationTest, TheIndicatorHearsTheLevelsOfProgressAndTheEndOfTheWork) {
    struct Case {
        const char* name;
        std::vector<bool> detailed; // each task's own progress
        bool cancel;
        Entries log;
    };
    const Case cases[] = {
        {"one task: one level",
         {true},
         false,
         {"levels 1 1", "begin", "run t0", "end", "commit t0 1", "onFinished 1", "finished", "levels 1 -1"}},
        {"tasks with their own progress: two levels",
         {true, true},
         false,
         {"levels 2 2", "begin", "run t0", "run t1", "end", "commit t0 1", "commit t1 1", "onFinished 1",
          "finished", "levels 1 -1"}},
        {"one task of several with its own progress: two levels",
         {false, true, false},
         false,
         {"levels 2 2", "begin", "run t0", "run t1", "run t2", "end", "commit t0 1", "commit t1 1",
          "commit t2 1", "onFinished 1", "finished", "levels 1 -1"}},
        {"tasks without progress of their own: one level",
         {false, false},
         false,
         {"levels 1 1", "begin", "run t0", "run t1", "end", "commit t0 1", "commit t1 1", "onFinished 1",
          "finished", "levels 1 -1"}},
        {"a cancelled run ends the work too",
         {true, true},
         true,
         {"levels 2 2", "begin", "run t0", "cancel t0", "cancelled seen yes", "end", "rollback t0 2",
          "rollback t1 0", "onCanceled", "finished", "levels 1 -1"}},
    };
    ObjectRef<LevelledIndicator> levelled;
    // The class already has a factory here, which must go first so that the batch gets the
    // indicator made below.
    ZorvGetPlugInManager().unregisterFactory(kProgressIndicatorClass);
    ASSERT_TRUE(ZorvGetPlugInManager().registerFactory(kProgressIndicatorClass, [&] {
        // Each run makes a new indicator. The test keeps one reference in levelled and the caller
        // gets the other, so the object is still there for the cancel function.
        levelled = makeRef<LevelledIndicator>(script.log);
        levelled->retain(); // the factory's reference goes to the caller
        // The class implements several interfaces, so the cast names the one through which
        // IUnknown is reached.
        return static_cast<IUnknown*>(static_cast<IProgressIndicator*>(levelled.get()));
    }));
    // Captures levelled by reference, so it finds the indicator of the current run although none
    // exists yet at this point.
    script.pressCancel = [&] { levelled->cancel(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.log.clear();
        ScriptedBatch batch(script);
        for (std::size_t i = 0; i < c.detailed.size(); ++i) {
            // In a cancelling row only t0 presses cancel; t1 is there to show that a task that
            // never ran is rolled back with state 0.
            auto* task = new ScriptedTask(script, "t" + std::to_string(i),
                                          c.cancel && i == 0 ? ScriptedTask::kCancelWhileRunning
                                                             : ScriptedTask::kSucceed);
            task->setDetailedProgress(c.detailed[i]);
            batch.addTask(task);
        }
        batch.run(String("Copying files"));
        EXPECT_EQ(script.log, c.log);
    }
}

// An unknown length is given as -1.0. In the second of two steps, which covers 0.5 to 1.0, it
// shows as the middle, 0.75. With one step there is no share to place it in, so -1.0 goes through
// unchanged.
TEST(MultiProgressTest, AValueOfUnknownLengthStandsInTheMiddleOfItsStepOrIsPassedOnAlone) {
    Entries log;
    auto indicator = makeRef<RecordingIndicator>(log);
    auto steps = makeRef<MultiProgress>(indicator.get());
    EXPECT_EQ(steps->getFormat().toUTF8(), "Step %(1) of %(2)");
    steps->setCount(2);
    // The returned step is not used; the call only moves on, so that the next one is the second
    // step.
    steps->beginStep();
    steps->beginStep()->setProgress(-1.0);
    EXPECT_EQ(indicator->fractions.back(), 0.75);

    auto single = makeRef<MultiProgress>(indicator.get());
    single->beginStep()->setProgress(-1.0);
    EXPECT_EQ(indicator->fractions.back(), -1.0) << "indeterminate";
    // Without an indicator to report to, there is no step either, so callers have to expect null.
    EXPECT_FALSE(makeRef<MultiProgress>(nullptr)->beginStep());
}

TEST_F(BatchOperationTest, TaskListTicksFollowTheTasksAndCopyPutsEveryTitleOnItsOwnLine) {
    ScriptedBatch batch(script);
    add(batch, "a.wav");
    add(batch, "b.wav");
    // Set before the controller is made, so that the model has to take its first ticks from the
    // task states.
    batch.getTask(1)->setState(BatchOperation::Task::kSkipped);
    TaskListDialogController controller(batch);
    auto* model = unknown_cast<TaskListModel>(controller.getObject("taskList", UID()));
    ASSERT_EQ(model, &controller.getModel());
    EXPECT_EQ(controller.getObject("other", UID()), nullptr);
    EXPECT_TRUE(model->itemAt(0)->isChecked());
    EXPECT_FALSE(model->itemAt(1)->isChecked());

    model->itemAt(0)->setChecked(false);
    model->itemAt(1)->setChecked(true);
    // The call names only the first item, yet both tasks must follow their ticks afterwards: the
    // first becomes skipped and the second pending again.
    model->onItemChecked(model->itemAt(0));
    EXPECT_EQ(batch.getTask(0)->getState(), BatchOperation::Task::kSkipped);
    EXPECT_EQ(batch.getTask(1)->getState(), BatchOperation::Task::kPending);

    // The true marks a request that only asks whether the command is available. Copy is accepted
    // and Paste refused.
    CommandRequest check{"Edit", "Copy", true, nullptr};
    CommandRequest other{"Edit", "Paste", false, nullptr};
    EXPECT_TRUE(model->interpretCommand(check, ItemIndex(), nullptr));
    EXPECT_FALSE(model->interpretCommand(other, ItemIndex(), nullptr));
    // Emptied so that the text read below can only come from the copy command.
    ZorvGetClipboard().empty();
    CommandRequest copy{"Edit", "Copy", false, nullptr};
    EXPECT_TRUE(model->interpretCommand(copy, ItemIndex(), nullptr));
    ObjectRef<IString> text = adoptRef(ZorvGetClipboard().getText());
    ASSERT_TRUE(text);
    // Every title ends with a line break, the last one included. a.wav is in the text although it
    // is unticked by now, so copying does not depend on the ticks.
    EXPECT_EQ(String(text.get(), false).toUTF8(), "a.wav\nb.wav\n");
}

/** The titles and commands of a menu's entries, "title Category/Name;" each. */
std::string entriesOf(IContextMenu& menu) {
    // A menu that does not offer IMenu gives an empty string, which then fails the caller's
    // comparison instead of crashing.
    auto full = adoptRef(tz::queryInterface<IMenu>(&menu));
    std::string entries;
    for (std::int32_t i = 0; full && i < full->countItems(); i++) {
        const IMenuItem* item = full->getItem(i);
        entries += std::string(item->getTitle()) + " " + item->getCategory() + "/" + item->getName() + ";";
    }
    return entries;
}

/** Whether the task list's menu offers its one command, titled from the "Edit" table. */
bool taskListMenuInGerman() {
    // The table lives in this function, so the translator must be reset before returning, or it
    // would point at an object that is gone.
    test::TableTranslator tables({{"Edit", "Copy", "Kopieren"}});
    setTranslator(&tables);
    test::TextChecks checks;
    Script script;
    ScriptedBatch batch(script);
    batch.addTask(new ScriptedTask(script, "a.wav"));
    TaskListModel model(batch);
    ObjectRef<IContextMenu> menu = adoptRef(ZorvCreateContextMenu());
    checks.expect(model.appendContextMenu(menu.get()) ? "added" : "refused", "added");
    checks.expect(entriesOf(*menu), "Kopieren Edit/Copy;");
    // Without a menu there is nowhere to add the command, and the model has to say so with false.
    checks.expect(model.appendContextMenu(nullptr) ? "added" : "refused", "refused");
    setTranslator(nullptr);
    return checks.allSame();
}

TEST(TaskListModelTest, TheContextMenuOffersCopyTitledFromTheEditTable) {
    // A translated text keeps its first answer for the process, so the check runs in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, so no text has been
    // translated there yet. The result comes back as the exit code, 0 when all checks agree, and
    // _Exit ends the child without running exit handlers or static destructors.
    EXPECT_EXIT(std::_Exit(taskListMenuInGerman() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace tz

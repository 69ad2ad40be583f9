/*
 * Checks copy, move and delete batches against real files in a temporary folder, with the trash
 * kept there too. A test gives a batch its tasks, calls run or prepareAsync, and then compares the
 * disk, the task states, the texts asked or the messages sent. Subclasses of the batch and of the
 * delete task stand in for the user by overriding the hooks that would open a form, a question or
 * an alert. A cancel comes from the recording indicator, which copies the fixture's cancelOnText
 * when it is made, so that function has to be set before the run. The package mounts and the
 * replaced volume table outlive a batch, so the tests that set them also undo them.
 */
#include "library/browser/files/tasks/FileTasks.h"

#include "library/browser/files/tasks/tests/TaskTesting.h"

#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/File.h"
#include "platform/gui/services/Alerts.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/system/threads/SignalHandler.h"

#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/Volumes.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/PackageHandler.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/packages/testing/ZipTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace tz {
namespace {

Url fileUrl(const std::string& path, std::int32_t type = IUrl::kFile) {
    return Url(String::fromUTF8("file://" + path), type);
}

/** A batch whose questions and reports the test answers and reads. */
class AnsweredBatch : public FileBatchOperation {
public:
    using FileBatchOperation::FileBatchOperation;

    // The answer to each question. It starts as true so that a test which is not about the
    // question runs straight through.
    bool confirm = true;
    /** What the user does in the task list; empty: no form. */
    std::function<std::int32_t(TaskListModel& list)> dialog;
    // The texts asked, in order. An empty list after a run shows that the task list form took the
    // place of the question.
    std::vector<std::string> questions;
    std::vector<std::string> reports;

protected:
    // Without a dialog function the form counts as failed, and the batch then falls back to
    // askQuestion. With one, the function can change the list before its result goes back to the
    // batch.
    std::int32_t runTaskListDialog(TaskListDialogController& controller) override {
        if (!dialog) return kDialogFailed;
        return dialog(controller.getModel());
    }
    bool askQuestion(const String& text) override {
        questions.push_back(text.toUTF8());
        return confirm;
    }
    void showErrorReport(const String& text) override { reports.push_back(text.toUTF8()); }
};

// Member order matters here: the initializer of dataHome calls folder.at, so folder has to be
// declared first. It is also destroyed last, after the environment variable's guard.
class FileTasksTest : public test::IndicatorFixture {
protected:
    // The base call installs the recording indicator, so it must stay. The folders are made anew
    // for each test, because GoogleTest builds a new fixture object for every one.
    void SetUp() override {
        IndicatorFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        folder.makeFolder("data");
        folder.makeFolder("target");
    }

    std::string at(const std::string& name) const { return folder.at(name); }
    Url file(const std::string& name) const { return fileUrl(at(name)); }
    Url dir(const std::string& name) const { return fileUrl(at(name), IUrl::kFolder); }

    test::TemporaryFolder folder;
    // The trash lies in the test's own folder.
    test::ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.at("data").c_str()};
};

TEST_F(FileTasksTest, TasksLeaveTheExpectedEntriesOnDisk) {
    // The paths in present and absent are relative to the test's folder and are checked after the
    // run. folderSource picks src/kit as the first source instead of src/a.wav.
    struct Case {
        const char* name;
        std::int32_t mode;
        bool folderSource;
        bool cancelled;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // In the cancelled cases the first task is already done when the cancel comes. A copy is then
    // undone, so target/a.wav is gone again; a move is not, so target/a.wav stays and src/a.wav
    // does not come back.
    const Case cases[] = {
        {"copy a file", FileBatchOperation::kCopy, false, false, {"src/a.wav", "target/a.wav"}, {}},
        {"copy a folder", FileBatchOperation::kCopy, true, false, {"src/kit/x.wav", "target/kit/x.wav"}, {}},
        {"move a file", FileBatchOperation::kMove, false, false, {"target/a.wav"}, {"src/a.wav"}},
        {"move a folder", FileBatchOperation::kMove, true, false, {"target/kit/x.wav"}, {"src/kit"}},
        {"delete a file to the trash",
         FileBatchOperation::kDelete,
         false,
         false,
         {"data/Trash/files/a.wav"},
         {"src/a.wav"}},
        {"delete a folder to the trash",
         FileBatchOperation::kDelete,
         true,
         false,
         {"data/Trash/files/kit/x.wav"},
         {"src/kit"}},
        {"a cancelled copy of a file leaves nothing",
         FileBatchOperation::kCopy,
         false,
         true,
         {"src/a.wav", "src/b.wav"},
         {"target/a.wav", "target/b.wav"}},
        {"a cancelled copy of a folder leaves nothing",
         FileBatchOperation::kCopy,
         true,
         true,
         {"src/kit/x.wav", "src/b.wav"},
         {"target/kit", "target/b.wav"}},
        {"a cancelled move keeps what moved",
         FileBatchOperation::kMove,
         false,
         true,
         {"target/a.wav"},
         {"src/a.wav"}},
    };
    // All cases share one folder, so each starts by clearing what the last one left. Otherwise the
    // target/a.wav of the first case would make a later copy of a.wav take another name. Calling
    // remove_all on a path that does not exist is no error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(at("src"));
        std::filesystem::remove_all(at("target"));
        std::filesystem::remove_all(at("data/Trash"));
        folder.makeFolder("target");
        folder.write("src/a.wav", "audio");
        folder.write("src/kit/x.wav", "kit");
        AnsweredBatch batch(c.mode, dir("target"));
        batch.createTask(c.folderSource ? dir("src/kit") : file("src/a.wav"));
        // A cancel pressed as the second task starts: that task sees it during its own work.
        if (c.cancelled) batch.createTask(file("src/b.wav"));
        // This file is there in every case, but only a cancelled case has a task for it. The
        // cancelled cases expect it to be still in place afterwards, or in the move case say
        // nothing about it.
        folder.write("src/b.wav", "second");
        // Finding the text at position 0 with rfind is a test for a prefix, so "File 2 of 2"
        // matches whatever follows it. The flag is captured by value because the fixture keeps
        // this function after the loop's case is gone.
        cancelOnText = [cancel = c.cancelled](const std::string& text) {
            return cancel && text.rfind("File 2 of 2", 0) == 0;
        };
        const bool done = batch.run(String("Working"));
        EXPECT_EQ(done, !c.cancelled);
        for (const std::string& name : c.present)
            EXPECT_TRUE(folder.exists(name)) << name;
        for (const std::string& name : c.absent)
            EXPECT_FALSE(folder.exists(name)) << name;
        // A cancel makes run return false, as a failure does, but it must not bring up an error
        // report.
        EXPECT_TRUE(batch.reports.empty());
    }
}

// Builds a zip, mounts it and copies from it through package URLs. One batch mixes a name that is
// taken, a folder with a subfolder and an item that does not exist, to show that each task
// succeeds or fails by itself.
TEST_F(FileTasksTest, ItemsOfAMountedPackageAreCopiedToDisk) {
    const std::string zip = at("kit.zip");
    {
        // The block ends the life of the writing package before the same file is opened for
        // reading below.
        ObjectRef<IPackage> writing = adoptRef(ZorvCreatePackage(zip.c_str(), IPackage::kZipFormat));
        ASSERT_TRUE(writing);
        for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
                 {"drums/kick.wav", "kick"}, {"drums/toms/low.wav", "low tom"}, {"song.wav", "song"}}) {
            // The stream is released at the end of each pass, so one item is closed before the
            // next is opened.
            ObjectRef<IStream> stream = adoptRef(writing->openItem(name.c_str(), IFileSystem::kModeCreate));
            ASSERT_TRUE(stream);
            ASSERT_EQ(stream->write(content.data(), static_cast<std::int32_t>(content.size())),
                      static_cast<std::int32_t>(content.size()));
        }
        ASSERT_TRUE(writing->writePackage());
    }
    ObjectRef<IPackage> package = ZorvGetPackageHandler().openPackage(zip.c_str(), 0);
    ASSERT_TRUE(package);
    ASSERT_EQ(ZorvGetPackageHandler().mountPackage(package.get(), "copykit", 0), kResultOk);
    // Takes the name that the copy of song.wav would get, so that the task has to find another.
    folder.write("target/song.wav", "already here");

    AnsweredBatch batch(FileBatchOperation::kCopy, dir("target"));
    // The pointer is kept because the name the copy really got is read from the task's destination
    // after the run.
    BatchOperation::Task* song = batch.createTask(Url(String("package://copykit/song.wav"), IUrl::kFile));
    batch.createTask(Url(String("package://copykit/drums"), IUrl::kFolder));
    batch.createTask(Url(String("package://copykit/missing.wav"), IUrl::kFile));
    // One failed task is enough to make run return false, yet the other two are carried out, as
    // the checks below show.
    EXPECT_FALSE(batch.run(String("Copying files"))) << "the missing item fails alone";
    EXPECT_TRUE(ZorvGetPackageHandler().unmountPackage(package.get()));

    EXPECT_EQ(folder.read("target/song.wav"), "already here");
    std::string copy;
    ASSERT_TRUE(toFilePath(song->getDestination(), copy));
    EXPECT_NE(copy, at("target/song.wav")) << "the copy takes a free name";
    std::ifstream in(copy);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "song");
    EXPECT_EQ(folder.read("target/drums/kick.wav"), "kick");
    EXPECT_EQ(folder.read("target/drums/toms/low.wav"), "low tom");
    EXPECT_FALSE(folder.exists("target/missing.wav"));

    // An item whose name climbs out of its folder fails the copy and writes nothing.
    const std::string bad = at("bad.zip");
    // Copied into target/deep, the bad name would become target/deep/drums/../../evil.wav, which
    // is target/evil.wav.
    test::writeZip(bad, {{"drums/../../evil.wav", "evil"}, {"drums/ok.wav", "ok"}});
    ObjectRef<IPackage> climbing = ZorvGetPackageHandler().openPackage(bad.c_str(), 0);
    ASSERT_TRUE(climbing);
    ASSERT_EQ(ZorvGetPackageHandler().mountPackage(climbing.get(), "badkit", 0), kResultOk);
    // The target lies two levels down so that a file climbing two levels would still land inside
    // the test's folder, where the checks can find it.
    AnsweredBatch climb(FileBatchOperation::kCopy, dir("target/deep"));
    folder.makeFolder("target/deep");
    climb.createTask(Url(String("package://badkit/drums"), IUrl::kFolder));
    climb.run(String("Copying files"));
    EXPECT_TRUE(ZorvGetPackageHandler().unmountPackage(climbing.get()));
    // The three places cover the ways the name could be resolved: two levels above target/deep,
    // one level above it, or right in it with the dots dropped.
    EXPECT_FALSE(folder.exists("evil.wav"));
    EXPECT_FALSE(folder.exists("target/evil.wav"));
    EXPECT_FALSE(folder.exists("target/deep/evil.wav"));
}

/** Writes down the "Zorv.FileSystem" messages with the last component of their location. */
class FileSystemListener : public Object {
public:
    // The observer is registered by its address, so the destructor has to take it out again before
    // the object goes.
    FileSystemListener() { addNamedObserver("Zorv.FileSystem", this); }
    ~FileSystemListener() override { removeNamedObserver("Zorv.FileSystem", this); }
    // A message with exactly one Url argument is written as its ID, a space and the shortened
    // path, such as "FileCreated target/a.wav". For other messages just the ID is kept.
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        if (message.getArgCount() == 1)
            if (Url* url = unknown_cast<Url>(message.getArg(0).asUnknown())) {
                // Folder and name, so that the test's own folder does not show.
                const std::string path = url->getPath().toUTF8();
                const std::size_t last = path.rfind('/');
                // The second search starts left of the last slash. For "tmp/x/src/a.wav" the last
                // slash is at 9, the search from 8 finds the one at 5, and the text from 6 on is
                // "src/a.wav". With no second slash rfind gives npos, and adding 1 wraps to 0, so
                // the whole path is kept.
                entry += " " + path.substr(path.rfind('/', last - 1) + 1);
            }
        entries.push_back(entry);
    }
    test::Entries entries;
};

/** The mount table of a machine whose only other mount is a network share at folder. */
std::string tableWithShareAt(const std::string& folder) {
    // The lines follow Linux's /proc/self/mountinfo: the fifth field is the mount point, and the
    // file system type comes after the dash. Mount 26 names 25, the root, as its parent. Fields
    // are split at spaces, so folder must not contain one.
    return "25 1 8:1 / / rw shared:1 - ext4 /dev/tz-test-root rw\n"
           "26 25 0:50 / " +
           folder + " rw shared:2 - nfs4 server:/export rw\n";
}

TEST_F(FileTasksTest, ChangesAreAnnouncedAfterTheyHappenAndOnlyThoseThatStay) {
    struct Case {
        const char* name;
        std::int32_t mode;
        bool cancelled;
        bool sourceOnAShare; // the sources fail the location test
        test::Entries announced;
    };
    // The lists are compared in full, order included. ReleaseFile comes before the removal and is
    // sent for a share too; only FileRemoved is left out there. The cancelled copy expects nothing
    // although a.wav was copied for a while, so a copy may not be announced before it is certain
    // to stay.
    const Case cases[] = {
        {"copy",
         FileBatchOperation::kCopy,
         false,
         false,
         {"FileCreated target/a.wav", "FileCreated target/b.wav"}},
        {"a cancelled copy announces nothing", FileBatchOperation::kCopy, true, false, {}},
        {"move: the old place goes before the new one",
         FileBatchOperation::kMove,
         false,
         false,
         {"ReleaseFile src/a.wav", "FileRemoved src/a.wav", "FileCreated target/a.wav",
          "ReleaseFile src/b.wav", "FileRemoved src/b.wav", "FileCreated target/b.wav"}},
        {"move from a share: its removal is not announced",
         FileBatchOperation::kMove,
         false,
         true,
         {"ReleaseFile src/a.wav", "FileCreated target/a.wav", "ReleaseFile src/b.wav",
          "FileCreated target/b.wav"}},
        {"delete",
         FileBatchOperation::kDelete,
         false,
         false,
         {"ReleaseFile src/a.wav", "FileRemoved src/a.wav", "ReleaseFile src/b.wav",
          "FileRemoved src/b.wav"}},
        {"delete from a share",
         FileBatchOperation::kDelete,
         false,
         true,
         {"ReleaseFile src/a.wav", "ReleaseFile src/b.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only src lies on the share; the target stays on the local root. The lambda owns its copy
        // of the table, since it is called later. The other branch puts the normal sources back
        // after a case with a share.
        if (c.sourceOnAShare)
            ZorvSetVolumeSourcesForTesting([table = tableWithShareAt(at("src"))] { return table; }, nullptr);
        else
            ZorvSetVolumeSourcesForTesting(nullptr, nullptr);
        std::filesystem::remove_all(at("target"));
        folder.makeFolder("target");
        // Both sources are written again for each case, because a move or delete in the case
        // before took them away.
        folder.write("src/a.wav", "a");
        folder.write("src/b.wav", "b");
        cancelOnText = [cancel = c.cancelled](const std::string& text) {
            return cancel && text.rfind("File 2 of 2", 0) == 0;
        };
        // Made before the run and new for each case, so it hears every message and starts with an
        // empty list.
        auto listener = makeRef<FileSystemListener>();
        {
            AnsweredBatch batch(c.mode, dir("target"));
            batch.createTask(file("src/a.wav"));
            batch.createTask(file("src/b.wav"));
            EXPECT_EQ(batch.run(String("Working")), !c.cancelled);
        }
        // The messages arrive through the signal handler's queue, so they are compared only once
        // it is empty. Pumping goes on until a pass delivers nothing, as one delivery may queue
        // another. The batch is already destroyed by then.
        while (ZorvGetSignalHandler().pump() > 0) {
        }
        EXPECT_EQ(listener->entries, c.announced);
    }
    // The last case leaves the table with the share in place. An ASSERT in the loop would leave
    // the test early and skip this line, so the loop uses EXPECT.
    ZorvSetVolumeSourcesForTesting(nullptr, nullptr);
}

TEST_F(FileTasksTest, ACopyNeverOverwritesAndTakesAFreeName) {
    folder.write("src/a.wav", "new");
    folder.write("target/a.wav", "old");
    AnsweredBatch batch(FileBatchOperation::kCopy, dir("target"));
    BatchOperation::Task* task = batch.createTask(file("src/a.wav"));
    ASSERT_TRUE(batch.run(String("Copying files")));
    EXPECT_EQ(folder.read("target/a.wav"), "old");
    std::string copy;
    // The batch picks the free name itself, so the test asks the task for it and does not assume a
    // pattern.
    ASSERT_TRUE(toFilePath(task->getDestination(), copy));
    EXPECT_NE(copy, at("target/a.wav"));
    std::ifstream in(copy);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
}

TEST_F(FileTasksTest, CreateTaskMakesTheTaskOfTheModeAndKeepsItsData) {
    struct Case {
        std::int32_t mode;
        const char* className;
        std::string destination;
    };
    // Url paths come back without the leading slash, so target "/t" and source "/s/a.wav" give
    // "t/a.wav". A delete has no destination. Mode 7 is none of the three, and a null className
    // means that no task is expected.
    const Case cases[] = {
        {FileBatchOperation::kCopy, "FileCopyTask", "t/a.wav"},
        {FileBatchOperation::kMove, "FileMoveTask", "t/a.wav"},
        {FileBatchOperation::kDelete, "FileDeleteTask", ""},
        {7, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // These batches are never run, so the paths need not exist.
        FileBatchOperation batch(c.mode, fileUrl("/t", IUrl::kFolder));
        auto data = makeRef<Url>(fileUrl("/node"));
        BatchOperation::Task* task = batch.createTask(fileUrl("/s/a.wav"), data.get());
        if (!c.className) {
            EXPECT_EQ(task, nullptr);
            EXPECT_EQ(batch.countTasks(), 0);
            continue;
        }
        ASSERT_NE(task, nullptr);
        EXPECT_STREQ(task->getTypeInfo().getClassName(), c.className);
        EXPECT_EQ(task->getData(), data.get());
        EXPECT_EQ(task->getDestination().getPath().toUTF8(), c.destination);
        EXPECT_EQ(task->hasDetailedProgress(), c.mode != FileBatchOperation::kDelete);
    }
}

TEST_F(FileTasksTest, TheConfirmationNamesTheTargetAndTheCountOfItems) {
    struct Case {
        std::int32_t mode;
        std::vector<Url> sources;
        const char* text;
    };
    const Url one = fileUrl("/s/a.wav");
    const Url kit = fileUrl("/s/kit", IUrl::kFolder);
    // Modes 0, 1 and 2 give the copy, move and delete texts. Two or more sources give "these
    // files", even when one of them is a folder. The target is named by its last component, so
    // "/t/Drums" shows as "Drums".
    const Case cases[] = {
        {0, {kit}, "Do you want to copy this folder to \"Drums\"?"},
        {0, {one}, "Do you want to copy this file to \"Drums\"?"},
        {0, {one, kit}, "Do you want to copy these files to \"Drums\"?"},
        {1, {kit}, "Do you want to move this folder to \"Drums\"?"},
        {1, {one}, "Do you want to move this file to \"Drums\"?"},
        {1, {one, kit}, "Do you want to move these files to \"Drums\"?"},
        {2, {kit}, "Do you want to delete this folder permanently?"},
        {2, {one}, "Do you want to delete this file permanently?"},
        {2, {one, kit}, "Do you want to delete these files permanently?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FileBatchOperation batch(c.mode, fileUrl("/t/Drums", IUrl::kFolder));
        for (const Url& source : c.sources)
            batch.createTask(source);
        // The answer about permanent deletion is kept outside the batch. An old answer is planted
        // here to show that building the text clears it; otherwise a yes given for one batch would
        // also hold for the next.
        trashAnswer() = kTrashKeep;
        EXPECT_EQ(batch.buildConfirmationText().toUTF8(), c.text);
        EXPECT_EQ(trashAnswer(), kTrashNotAsked) << "each batch asks again";
    }
}

TEST_F(FileTasksTest, DecliningTheConfirmationChangesNothing) {
    folder.write("src/a.wav", "audio");
    AnsweredBatch batch(FileBatchOperation::kDelete);
    batch.confirm = false;
    batch.createTask(file("src/a.wav"));
    // With no dialog function set, the batch asks its question, and a no ends the run as false
    // before any task starts.
    EXPECT_FALSE(batch.run(String("Deleting Files")));
    EXPECT_EQ(batch.questions, (std::vector<std::string>{"Do you want to delete this file permanently?"}));
    EXPECT_TRUE(folder.exists("src/a.wav"));
}

TEST_F(FileTasksTest, ALineUntickedInTheTaskListIsSkipped) {
    folder.write("src/a.wav", "a");
    folder.write("src/b.wav", "b");
    AnsweredBatch batch(FileBatchOperation::kCopy, dir("target"));
    batch.createTask(file("src/a.wav"));
    batch.createTask(file("src/b.wav"));
    batch.dialog = [](TaskListModel& list) {
        list.itemAt(0)->setChecked(false); // as the view's check cell does
        return static_cast<std::int32_t>(kDialogOkay);
    };
    EXPECT_TRUE(batch.run(String("Copying files")));
    EXPECT_TRUE(batch.questions.empty()) << "the task list asked";
    EXPECT_FALSE(folder.exists("target/a.wav"));
    EXPECT_TRUE(folder.exists("target/b.wav"));
    EXPECT_EQ(batch.getTask(0)->getState(), BatchOperation::Task::kSkipped);
}

/** A delete task whose permanent-deletion question the test answers and counts. */
class AnsweredDeleteTask : public FileDeleteTask {
public:
    // The list is held by reference so that all tasks of a batch write into the same one. It must
    // outlive them, which is why the test declares it before the batch.
    AnsweredDeleteTask(std::vector<std::string>& asked, bool answer) : asked(asked), answer(answer) {}

protected:
    bool askDeletePermanently(const String& text) override {
        asked.push_back(text.toUTF8());
        return answer;
    }

private:
    std::vector<std::string>& asked;
    bool answer;
};

TEST_F(FileTasksTest, WhatCannotGoToTheTrashIsDeletedForGoodOnlyAfterOneYes) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        for (const char* name : {"src/a.wav", "src/b.wav", "src/c.wav"})
            folder.write(name, "x");
        std::vector<std::string> asked;
        AnsweredBatch batch(FileBatchOperation::kDelete);
        // The tasks are built by hand because createTask would make plain delete tasks, whose
        // question the test could not answer. Their source therefore has to be set here too.
        for (const char* name : {"src/a.wav", "src/b.wav", "src/c.wav"}) {
            auto* task = new AnsweredDeleteTask(asked, answer);
            task->getSource().assign(file(name));
            batch.addTask(task);
        }
        // No trash can be made where a file stands in its place.
        std::filesystem::remove_all(at("data/Trash"));
        folder.write("data/Trash", "not a folder");
        EXPECT_EQ(batch.run(String("Deleting Files")), answer);
        // The first answer holds for the other two tasks, whether it is yes or no. After a no all
        // three files stay, and the batch gives one report instead of three.
        EXPECT_EQ(asked.size(), 1u) << "one question for the batch";
        for (const char* name : {"src/a.wav", "src/b.wav", "src/c.wav"})
            EXPECT_EQ(folder.exists(name), !answer) << name;
        EXPECT_EQ(batch.reports, answer ? std::vector<std::string>{}
                                        : std::vector<std::string>{"Some files could not be deleted."});
    }
}

TEST_F(FileTasksTest, AWriteProtectedItemIsNotDeletedAndItsErrorIsKept) {
    folder.write("locked/a.wav", "x");
    AnsweredBatch batch(FileBatchOperation::kDelete);
    BatchOperation::Task* task = batch.createTask(file("locked/a.wav"));
    // No write permission bit: protected for the administrator too.
    std::filesystem::permissions(at("locked/a.wav"), std::filesystem::perms::owner_read);
    // On POSIX systems removing a file needs write permission on its folder, not on the file, and
    // the folder here is writable. The refusal therefore has to come from a check of the file's
    // own permission bits.
    EXPECT_FALSE(batch.run(String("Deleting Files")));
    EXPECT_TRUE(folder.exists("locked/a.wav"));
    // The task's error text must contain the full path, as the batch's report does not say which
    // file failed.
    EXPECT_NE(task->getErrorText().toUTF8().find(at("locked/a.wav")), std::string::npos)
        << task->getErrorText().toUTF8();
    EXPECT_EQ(batch.reports, std::vector<std::string>{"Some files could not be deleted."});
}

/** A batch whose alert box the test may take away. */
class AlertlessBatch : public FileBatchOperation {
public:
    using FileBatchOperation::FileBatchOperation;
    bool noAlert = false;

protected:
    // An empty reference stands for an alert that could not be made, which the batch has to treat
    // as a cancel.
    ObjectRef<IAlertBox> createAlert() override {
        return noAlert ? ObjectRef<IAlertBox>() : FileBatchOperation::createAlert();
    }
};

TEST_F(FileTasksTest, TheAsyncConfirmationGoesOnOnlyWithTheFirstAnswer) {
    struct Case {
        const char* name;
        bool skip;
        bool noAlert;
        std::int32_t answer; // -1: nothing to answer
        std::int32_t state;
    };
    // The answers count the alert's buttons: 0 is yes, 1 is no and 2 is cancel. Only yes, or
    // skipping the question, ends in kAsyncCompleted.
    const Case cases[] = {
        {"skipped", true, false, -1, FileBatchOperation::kAsyncCompleted},
        {"an alert that cannot start cancels", false, true, -1, FileBatchOperation::kAsyncCanceled},
        {"yes", false, false, 0, FileBatchOperation::kAsyncCompleted},
        {"no", false, false, 1, FileBatchOperation::kAsyncCanceled},
        {"cancel", false, false, 2, FileBatchOperation::kAsyncCanceled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertlessBatch batch(FileBatchOperation::kDelete);
        batch.createTask(file("src/a.wav"));
        batch.skipAsyncConfirmation = c.skip;
        batch.noAlert = c.noAlert;
        std::int32_t state = FileBatchOperation::kAsyncStarted;
        // In the two cases without an answer the callback must have run by the time prepareAsync
        // returns, since nothing is pumped before the state is checked. In the others the state
        // stays at kAsyncStarted until the alert is closed. No file is needed, as the batch is
        // only prepared and never run.
        batch.prepareAsync([&state](std::int32_t answer) { state = answer; });
        if (c.answer >= 0) {
            EXPECT_EQ(state, FileBatchOperation::kAsyncStarted) << "waits for the answer";
            IAlertBox* open = ZorvGetAlertService().findAlert(IAlertBox::kOpen);
            ASSERT_TRUE(open);
            EXPECT_STREQ(open->getText(), "Do you want to delete this file permanently?");
            ASSERT_TRUE(ZorvGetAlertService().closeAlert(open, c.answer));
            // Closing the alert is not enough by itself: the queue is emptied before the state is
            // checked, so that a queued answer reaches the callback.
            while (ZorvGetSignalHandler().pump() > 0) {
            }
        }
        EXPECT_EQ(state, c.state);
    }
}

} // namespace
} // namespace tz

/*
 * Drives the path selectors with a fake folder selector, real files in a temporary folder and
 * hand-made drag items. The fixture registers a factory for the fake, and each fake records into
 * the fixture's script, where a test sets the answer beforehand and reads the calls afterwards.
 * Completions and posted messages are delivered only when a test pumps the signal handler, so it
 * can look at the state before and after. Tables of cases cover drops, dialog results and menus;
 * the history and the commands are followed step by step.
 */
#include "framework/application/paths/PathSelector.h"

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/UrlWithTitle.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/paths/FolderSelector.h"
#include "framework/application/paths/PathList.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/Menu.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

/** A folder selector whose answer the test gives: an operation it finishes itself, or none. */
class FakeFolderSelector : public Counted<IFolderSelector> {
public:
    struct Script {
        bool giveOperation = true;
        std::string chosen;
        std::string startedAt;
        std::int32_t runs = 0;
        ObjectRef<AsyncOperation> operation;
    };
    // The script is held by reference because the selector under test makes and releases the fake
    // itself; what was recorded must outlast it.
    explicit FakeFolderSelector(Script& script) : script(script) {}

    void setFolder(const char* path) override { script.startedAt = path ? path : ""; }
    bool run(const IString*) override { return false; }
    IAsyncOperation* runAsync(const IString*) override {
        ++script.runs;
        if (!script.giveOperation) return nullptr;
        script.operation = makeRef<AsyncOperation>();
        // The caller receives a reference of its own, while script.operation keeps another so that
        // the test can finish the operation later.
        script.operation->retain();
        return script.operation.get();
    }
    const char* getFolder() const override { return script.chosen.c_str(); }

    Script& script;
};

/** A path dropped from another program. */
class FakeDroppedPath : public Counted<IDroppedPath> {
public:
    FakeDroppedPath(std::string path, bool folder) : path(std::move(path)), folder(folder) {}
    const char* getPath() const override { return path.c_str(); }
    bool isFolder() const override { return folder; }
    std::string path;
    bool folder;
};

class Items : public Counted<IDragItems> {
public:
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    IUnknown* getItem(std::int32_t index) const override {
        // The pointer is returned without an added reference, as the selector expects: it does not
        // release the items it visits.
        return items[static_cast<std::size_t>(index)].get();
    }
    std::vector<ObjectRef<IUnknown>> items;
};

class PathSelectorTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(temporary.isValid());
        temporary.write("file.txt", "x");
        temporary.write("sub/inner.txt", "y");
        ZorvResetSignalHandler();
        // The new object's first reference goes to the caller, and runSelector adopts it.
        ZorvGetPlugInManager().registerFactory(kFolderSelectorClass, [this]() -> IUnknown* {
            return static_cast<IFolderSelector*>(new FakeFolderSelector(script));
        });
    }
    void TearDown() override {
        // The factory captures this fixture, so it must be gone before the fixture is. The pump
        // then delivers what is still queued while the script exists.
        ZorvGetPlugInManager().unregisterFactory(kFolderSelectorClass);
        ZorvGetSignalHandler().pump();
        ZorvResetSignalHandler();
    }

    Url local(const char* name, std::int32_t type) const {
        Url url;
        // The type is taken from the caller and not looked up on disk, so a test can name a file
        // as a folder or a folder that does not exist.
        url.fromPosixPath(temporary.at(name).c_str(), type);
        return url;
    }
    static std::string shownText(PathSelector& selector) {
        return selector.findParameterByTag(PathSelector::kPathStringTag)->getValue().asString().toUTF8();
    }
    static void finish(FakeFolderSelector::Script& script, std::int32_t result) {
        Variant value(result);
        // The result is set before the state, because the completion handler reads it as soon as
        // it runs. The deferred state holds the handler back until the next pump.
        script.operation->setResult(value);
        script.operation->setStateDeferred(IAsyncOperation::kCompleted);
    }

    TemporaryFolder temporary;
    FakeFolderSelector::Script script;
};

TEST_F(PathSelectorTest, SetPathShowsTheTextAndSignalsChanged) {
    auto selector = makeRef<PathSelector>();
    EXPECT_EQ(selector->getName(), String("PathSelector"));
    EXPECT_EQ(makeRef<PathSelector>("ContentPath")->getName(), String("ContentPath"));
    const Url chosen = local("sub", Url::kFolder);
    selector->setPath(chosen);
    EXPECT_TRUE(selector->getPath().equals(chosen));
    String display;
    // The display text is made with the same arguments as in setPath, so the test does not depend
    // on how the platform writes paths.
    chosen.toDisplayString(display, 1);
    EXPECT_EQ(shownText(*selector), display.toUTF8());
    EXPECT_EQ(selector->getObject("DataTarget", IDataTarget::iid), static_cast<IDataTarget*>(selector.get()));
}

TEST_F(PathSelectorTest, FactoriesNameTheirComponents) {
    registerPathClasses();
    struct Case {
        const char* className;
        const char* name;
    };
    // The history variant passes its empty name on to the base constructor and so is called
    // "PathSelector" as well. PathList is no Component, so its empty name is not compared.
    for (const Case& c : {Case{"PathSelector", "PathSelector"},
                          Case{"PathSelectorWithHistory", "PathSelector"}, Case{"PathList", ""}}) {
        SCOPED_TRACE(c.className);
        ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(c.className));
        ASSERT_TRUE(made);
        if (auto* component = unknown_cast<Component>(made->asUnknown())) {
            EXPECT_EQ(component->getName().toUTF8(), c.name);
        }
    }
}

TEST_F(PathSelectorTest, OnlyExistingLocalFoldersAreDroppedAndOnlyWhileSelectingIsEnabled) {
    struct Case {
        const char* what;
        std::function<ObjectRef<IUnknown>(PathSelectorTest&)> item;
        bool enabled;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"a local folder",
         [](PathSelectorTest& t) {
             return ObjectRef<IUnknown>(makeRef<Url>(t.local("sub", Url::kFolder))->asUnknown());
         },
         true, true},
        {"a local folder, selecting disabled",
         [](PathSelectorTest& t) {
             // The same folder as in the first case, so the disabled parameter alone causes the
             // refusal.
             return ObjectRef<IUnknown>(makeRef<Url>(t.local("sub", Url::kFolder))->asUnknown());
         },
         false, false},
        {"a file",
         [](PathSelectorTest& t) {
             // This one converts to a Url but has the file type, so folderOf refuses it before the
             // folder check runs.
             return ObjectRef<IUnknown>(makeRef<Url>(t.local("file.txt", Url::kFile))->asUnknown());
         },
         true, false},
        {"a missing folder",
         [](PathSelectorTest& t) {
             return ObjectRef<IUnknown>(makeRef<Url>(t.local("gone", Url::kFolder))->asUnknown());
         },
         true, false},
        {"a file named as a folder",
         [](PathSelectorTest& t) {
             // Its type says folder, so it gets as far as the file system, which reports a plain
             // file.
             return ObjectRef<IUnknown>(makeRef<Url>(t.local("file.txt", Url::kFolder))->asUnknown());
         },
         true, false},
        {"a folder elsewhere",
         [](PathSelectorTest&) {
             // Refused for its protocol before any file is looked up.
             return ObjectRef<IUnknown>(
                 makeRef<Url>(Url(String("https://example.invalid/sub/"), Url::kFolder))->asUnknown());
         },
         true, false},
        {"a folder from another program",
         [](PathSelectorTest& t) {
             // There is no Url here: the item is reached through its IDroppedPath face. The
             // ObjectRef takes its own reference before the makeRef temporary ends.
             return ObjectRef<IUnknown>(
                 static_cast<IDroppedPath*>(makeRef<FakeDroppedPath>(t.temporary.at("sub"), true).get()));
         },
         true, true},
        {"a file from another program",
         [](PathSelectorTest& t) {
             return ObjectRef<IUnknown>(static_cast<IDroppedPath*>(
                 makeRef<FakeDroppedPath>(t.temporary.at("file.txt"), false).get()));
         },
         true, false},
        {"something else",
         [](PathSelectorTest&) {
             // A message neither converts to a location nor offers a dropped path.
             return ObjectRef<IUnknown>(makeRef<Message>(MutableCString("x"))->asUnknown());
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new selector for each case starts with an empty path, so an empty path at the end
        // proves that nothing was taken.
        auto selector = makeRef<PathSelector>();
        selector->setSelectEnabled(c.enabled);
        auto items = makeRef<Items>();
        items->items.push_back(c.item(*this));
        EXPECT_EQ(selector->canInsertData(static_cast<IDragItems*>(items.get())), c.taken);
        EXPECT_EQ(selector->insertData(static_cast<IDragItems*>(items.get())), c.taken);
        EXPECT_EQ(selector->getPath().isEmpty(), !c.taken);
        if (c.taken) {
            EXPECT_TRUE(selector->getPath().equals(local("sub", Url::kFolder)));
        }
    }
}

TEST_F(PathSelectorTest, TheFolderSelectorRunsAsynchronously) {
    struct Case {
        const char* what;
        bool giveOperation;
        std::int32_t result;
        bool chosen;
    };
    const std::vector<Case> cases = {
        {"chosen", true, 1, true},
        {"cancelled", true, 0, false},
        {"no operation: a finished stand-in", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        script = FakeFolderSelector::Script();
        script.giveOperation = c.giveOperation;
        // The fake offers a folder in all three cases, so only the operation's result decides
        // whether it becomes the path.
        script.chosen = temporary.at("sub");
        auto selector = makeRef<PathSelector>();
        selector->setPath(local("file.txt", Url::kFile));
        // Setting the parameter with true reaches paramChanged, which starts the selector as a
        // click on it would.
        selector->findParameterByTag(PathSelector::kSelectPathTag)->setValue(Variant(1), true);
        EXPECT_EQ(script.runs, 1);
        EXPECT_EQ(script.startedAt, temporary.at("file.txt"));
        // Without an operation of its own the fake has nothing to finish, and the path must stay
        // at file.txt.
        if (c.giveOperation) {
            finish(script, c.result);
            EXPECT_TRUE(selector->getPath().equals(local("file.txt", Url::kFile))) << "not before the pump";
            ZorvGetSignalHandler().pump();
        }
        EXPECT_EQ(selector->getPath().equals(local("sub", Url::kFolder)), c.chosen);
    }
}

TEST_F(PathSelectorTest, TheSelectorKeepsItselfAliveWhileTheDialogRuns) {
    script.chosen = temporary.at("sub");
    auto selector = makeRef<PathSelectorWithHistory>();
    selector->runSelector();
    PathSelectorWithHistory* held = selector.get();
    selector = nullptr; // the dialog's completion handler still holds it
    // The test's reference is gone, so the pump below sets the path on an object that the
    // completion handler keeps alive.
    finish(script, 1);
    ZorvGetSignalHandler().pump();
    script.operation = nullptr;
    (void)held;
}

TEST_F(PathSelectorTest, TheHistoryAddsEachFolderOnceAndSelectsIt) {
    auto selector = makeRef<PathSelectorWithHistory>();
    MenuParam* history = selector->getHistory();
    ASSERT_TRUE(history);
    selector->setPath(local("sub", Url::kFolder));
    selector->setPath(local("file.txt", Url::kFile));
    EXPECT_EQ(history->countEntries(), 2);
    EXPECT_EQ(history->getValue().asInt(), 1);
    // The history is sub, file.txt with index 1 selected. Choosing sub again finds the equal entry
    // at 0, so the count stays 2 and only the selection moves.
    selector->setPath(local("sub", Url::kFolder));
    EXPECT_EQ(history->countEntries(), 2) << "chosen again: its entry is selected";
    EXPECT_EQ(history->getValue().asInt(), 0);

    // Choosing an entry of the menu makes it the path.
    history->setValue(Variant(1), true);
    EXPECT_TRUE(selector->getPath().equals(local("file.txt", Url::kFile)));

    // The default path goes first.
    auto withDefault = makeRef<PathSelectorWithHistory>();
    const Url fallback = local("sub", Url::kFolder);
    withDefault->setDefaultPath(&fallback);
    // file.txt enters the empty history at index 0. The default added next is inserted before it
    // and becomes the path, although addToHistory was called and not setPath.
    withDefault->setPath(local("file.txt", Url::kFile));
    EXPECT_EQ(withDefault->addToHistory(fallback, String()), 0);
    EXPECT_TRUE(withDefault->getPath().equals(fallback)) << "a new first entry becomes the path";
}

TEST_F(PathSelectorTest, CommandsAndTheMenu) {
    struct Case {
        const char* what;
        bool withDefault;
        bool clearable;
        bool menuHadItems;
        std::vector<std::string> titles;
    };
    // Expected titles are the untranslated texts, and an empty title stands for a separator. One
    // comes first only if the menu had items, and another stands before "Clear History".
    const std::vector<Case> cases = {
        {"plain", false, false, false, {"Select..."}},
        {"plain after items", false, false, true, {"Other", "", "Select..."}},
        {"everything", true, true, false, {"Select...", "Select Default", "", "Clear History"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto selector = makeRef<PathSelectorWithHistory>();
        const Url fallback = local("sub", Url::kFolder);
        if (c.withDefault) selector->setDefaultPath(&fallback);
        selector->setClearable(c.clearable);
        ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
        if (c.menuHadItems) menu->addCommandItem("Other", "X", "Y", nullptr);
        Variant menuValue;
        menuValue.setObject(reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(menu.get())));
        Message message(MutableCString("extendMenu"), menuValue);
        // notify is called directly, so the menu is filled when it returns and no pump is needed.
        selector->notify(nullptr, message);
        std::vector<std::string> titles;
        for (std::int32_t i = 0; i < menu->countItems(); ++i)
            titles.push_back(menu->getItem(i)->getTitle());
        EXPECT_EQ(titles, c.titles);
    }

    auto selector = makeRef<PathSelectorWithHistory>();
    const Url fallback = local("sub", Url::kFolder);
    selector->setDefaultPath(&fallback);
    auto ask = [&](const char* category, const char* name, bool checkOnly) {
        CommandRequest command;
        command.category = category;
        command.name = name;
        command.checkOnly = checkOnly;
        return selector->interpretCommand(command);
    };
    EXPECT_TRUE(ask("Path", "Select", true));
    EXPECT_FALSE(ask("Path", "Other", true));
    EXPECT_TRUE(ask("Path", "Select Default", true));
    // The default becomes the path and the only history entry, which is why it is refused as a
    // command just below and why there is nothing to clear yet.
    EXPECT_TRUE(ask("Path", "Select Default", false));
    EXPECT_TRUE(selector->getPath().equals(fallback));
    EXPECT_FALSE(ask("Path", "Select Default", true)) << "the default is the path already";

    EXPECT_FALSE(ask("History", "Clear", true)) << "one entry only";
    selector->setPath(local("file.txt", Url::kFile));
    EXPECT_TRUE(ask("History", "Clear", true));
    // The history held sub and file.txt. Clearing removes both and puts the current path,
    // file.txt, back as the single entry.
    EXPECT_TRUE(ask("History", "Clear", false));
    ASSERT_EQ(selector->getHistory()->countEntries(), 1);
    EXPECT_TRUE(selector->getPath().equals(local("file.txt", Url::kFile)));

    // "Select" runs the selector at the next turn of the queue.
    script = FakeFolderSelector::Script();
    EXPECT_TRUE(ask("Path", "Select", false));
    // The command has only posted its message; the fake runs once the pump delivers it.
    EXPECT_EQ(script.runs, 0);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(script.runs, 1);
}

} // namespace
} // namespace tz::test

// Command parameters: running the command through the controller or the command table, the value that
// falls back, and the enabled state that follows the command check.
#include "framework/application/parameters/CommandParam.h"

#include "foundation/objects/core/String.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/testing/CommandTesting.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/uibase/CommandRouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::make;
using test::ScopedObserver;
using Events = std::vector<std::string>;

/** A controller that handles commands: it takes no category (it is asked anyway), answers as told and
    records "<category>/<name>" with " check" for checks, and "update" for paramChanged. */
class CommandController : public Implements<Object, IParamListener, ICommandHandler> {
public:
    bool paramChanged(IParameter*) override {
        events.push_back("update");
        return true;
    }
    void paramEditing(IParameter*, bool) override {}
    // Refusing each category makes the tests prove that the parameter goes to interpretCommand
    // regardless of this answer.
    bool checkCommandCategory(const CommandRequest&) override { return false; }
    bool interpretCommand(const CommandRequest& command) override {
        events.push_back(std::string(command.getCategory()) + "/" + command.getName() +
                         (command.checkOnly ? " check" : ""));
        // Kept as a bare pointer without a reference; the tests only compare its identity.
        invoker = command.invoker;
        return answer;
    }

    Events events;
    IUnknown* invoker = nullptr;
    // Returned for checks and for real runs alike, so one switch decides whether the command
    // counts as handled.
    bool answer = true;
};

class CommandParamTest : public test::CommandTableTest {
protected:
    // The base class is set up first and torn down last, so the command table is there for as long
    // as the parameter is being prepared and reset.
    void SetUp() override {
        CommandTableTest::SetUp();
        ZorvResetSignalHandler();
        param = make(new CommandParam("save"));
        param->setCommand("File", "Save");
    }
    void TearDown() override {
        ZorvResetSignalHandler();
        CommandTableTest::TearDown();
    }

    ObjectRef<CommandParam> param;
};

TEST_F(CommandParamTest, SettingItWithUpdateRunsTheCommandOnceAndFallsBackWithoutParamChanged) {
    auto controller = make(new CommandController);
    param->connect(controller.get(), 1);
    ScopedObserver observer(param->asUnknown());

    // The value goes to 1, which sends the first "changed"; the command runs; then the value drops
    // back to 0, which sends the second. The parameter acts as a push button, ready to be set to 1
    // again.
    param->setValue(Variant(1), true);

    EXPECT_EQ(controller->events, (Events{"File/Save"})) << "no category check, no paramChanged";
    EXPECT_EQ(param->getValue().asInt(), 0) << "the value rests at its minimum";
    EXPECT_EQ(observer.messages(), (Events{"changed", "changed"})) << "pressed, then released";
    // One object can have different addresses through its different faces, so identity is compared
    // with isSameObject and not with ==.
    EXPECT_TRUE(isSameObject(controller->invoker, param->asUnknown())) << "the parameter invokes";
}

TEST_F(CommandParamTest, SettingItWithoutUpdateRunsNothing) {
    auto controller = make(new CommandController);
    param->connect(controller.get(), 1);
    // Without update there is no run and so no falling back either: the value stays at 1.
    param->setValue(Variant(1), false);
    EXPECT_TRUE(controller->events.empty());
    EXPECT_EQ(param->getValue().asInt(), 1);
}

struct EnabledCase {
    const char* what;
    bool answer;
    bool enabled;
};

class CommandEnabled : public CommandParamTest, public ::testing::WithParamInterface<EnabledCase> {};

TEST_P(CommandEnabled, FollowsTheControllersCheck) {
    auto controller = make(new CommandController);
    controller->answer = GetParam().answer;
    param->connect(controller.get(), 1);
    // Starts from the opposite state, so the expected result can only come from updateEnabled. The
    // single " check" event then shows that asking did not run the command.
    param->setEnabled(!GetParam().enabled);
    EXPECT_EQ(param->updateEnabled(), GetParam().enabled);
    EXPECT_EQ(param->isEnabled(), GetParam().enabled);
    EXPECT_EQ(controller->events, (Events{"File/Save check"}));
}

INSTANTIATE_TEST_SUITE_P(Table, CommandEnabled,
                         ::testing::Values(EnabledCase{"a handled command enables", true, true},
                                           EnabledCase{"an unhandled command disables", false, false}),
                         test::CaseName());

TEST_F(CommandParamTest, WithoutACommandHandlerTheCommandTableDecides) {
    Events log;
    // Knows only the category "File". It writes into the log declared above it, which therefore
    // has to outlive it.
    test::RecordingCommandHandler handler("root", log, {"File"});
    IUnknown* invoker = nullptr;
    handler.onCommand = [&](const CommandRequest& command) { invoker = command.invoker; };
    // The table is given a pointer to a local object, so the handler must be taken out again
    // before the test ends.
    table.setRootHandler(&handler);
    auto controller = make(new test::RecordingController); // no command handler face
    param->connect(controller.get(), 1);

    // Asking sends a check-only request and setting with update sends the real one, which gives
    // the two log entries in this order. Both reach the table because the connected controller has
    // no command handler face.
    EXPECT_TRUE(param->updateEnabled());
    param->setValue(Variant(1), true);
    EXPECT_EQ(log, (Events{"root:File/Save check", "root:File/Save"}));
    EXPECT_TRUE(isSameObject(invoker, param->asUnknown()));
    EXPECT_EQ(param->getValue().asInt(), 0);
    EXPECT_TRUE(controller->events.empty()) << "the controller's paramChanged is not called";
    table.removeRootHandler(&handler);
}

TEST_F(CommandParamTest, ACommandNoHandlerKnowsDisablesButRunningStillAnswersTrue) {
    param->setCommand("Nowhere", "Nothing");
    // No root handler is set here, so the check finds nobody for "Nowhere/Nothing". The run below
    // does not look at that outcome, so its true only means that the request was passed to the
    // table.
    EXPECT_FALSE(param->updateEnabled());
    EXPECT_FALSE(param->isEnabled());
    EXPECT_TRUE(param->performUpdate()) << "running through the table answers true";
}

// A program without the command table (a server) has no router: nothing can run the command, and running
// it must not be reported as done.
TEST_F(CommandParamTest, WithoutACommandTableOnlyTheControllerCanRunTheCommand) {
    Events log;
    test::RecordingCommandHandler handler("root", log, {"File"});
    table.setRootHandler(&handler);
    // The call returns the router that was installed before, which is kept so that it can be put
    // back at the end.
    ICommandRouter* const router = ZorvSetCommandRouter(nullptr);
    ASSERT_NE(router, nullptr) << "the command library installs its table as the program loads";

    // The root handler would accept "File/Save", so a false answer here shows that the table was
    // not asked at all.
    EXPECT_FALSE(param->updateEnabled());
    EXPECT_FALSE(param->isEnabled());
    param->setValue(Variant(1), true);
    EXPECT_FALSE(param->performUpdate()) << "nothing ran the command";
    EXPECT_EQ(param->getValue().asInt(), 0) << "the value still falls back";
    EXPECT_TRUE(log.empty()) << "the table is not reached";

    // A controller that handles commands is asked directly, so it enables the parameter even while
    // there is no router.
    auto controller = make(new CommandController);
    param->connect(controller.get(), 1);
    EXPECT_TRUE(param->updateEnabled());
    EXPECT_EQ(controller->events, (Events{"File/Save check"}));

    // The router is shared by the whole program; left at null, it would change the outcome of the
    // tests that run afterwards.
    ZorvSetCommandRouter(router);
    table.removeRootHandler(&handler);
}

TEST_F(CommandParamTest, TheCommandTextsAreOwnCopiesAndCopiesKeepThem) {
    std::string category = "Edit";
    std::string name = "Undo";
    param->setCommand(category.c_str(), name.c_str());
    // Overwriting the source strings with others of equal length would show through if the
    // parameter had kept pointers to them.
    category.assign("xxxx");
    name.assign("yyyy");
    EXPECT_STREQ(param->getCommandCategory(), "Edit");
    EXPECT_STREQ(param->getCommandName(), "Undo");
    auto face = adoptRef(tz::queryInterface<ICommandParameter>(param->asUnknown()));
    ASSERT_TRUE(face);
    // Null texts are accepted and read back as empty text, so getCommandCategory can be used as a
    // string afterwards.
    face->setCommand(nullptr, nullptr);
    EXPECT_STREQ(param->getCommandCategory(), "");
    param->setCommand("View", "Zoom");

    auto copy = make(static_cast<CommandParam*>(param->clone()));
    EXPECT_STREQ(copy->getCommandCategory(), "View");
    EXPECT_STREQ(copy->getCommandName(), "Zoom");
    EXPECT_EQ(copy->getType(), IParameter::kCommandType);
}

} // namespace
} // namespace tz

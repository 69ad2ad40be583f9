/*
 * Checks how a ScriptErrorReporter turns script errors into a console line and an alert, and when
 * it holds the alert back. The fixture swaps the console service for a recorder and reads alerts
 * from the headless UI's list of shown items. These services and the alert-showing flag are shared
 * beyond one test, so they are reset around every test.
 */
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/app/DebugMenu.h"
#include "framework/application/app/FrameworkServices.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/views/GUI.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

class ScriptErrorReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetGUI();
        ZorvResetServices();
        ZorvGetHeadlessUI().reset();
        resetFrameworkServices();
        // The callback captures the fixture, so TearDown has to reset the services before the
        // fixture is gone.
        getFrameworkServices().console = [this](const AlertEvent& event) {
            console.push_back(event.message.toUTF8());
            consoleTypes.push_back(event.type);
        };
    }
    // The alert-showing flag is static and one test leaves it true; without clearing it here, a
    // later test would see no alert.
    void TearDown() override {
        resetFrameworkServices();
        ScriptErrorReporter::setAlertShowing(false);
        ZorvGetHeadlessUI().reset();
        ZorvResetServices();
    }

    static AlertEvent scriptError(std::int32_t type, const char* file, std::int32_t line,
                                  const char* message) {
        AlertEvent error(String::fromUTF8(message), type);
        error.file = String::fromUTF8(file);
        error.line = line;
        return error;
    }
    static std::int32_t countAlerts() {
        std::int32_t count = 0;
        for (const ShownUI& shown : ZorvGetHeadlessUI().getShown())
            if (shown.what == "alert") count++;
        return count;
    }

    std::vector<std::string> console;
    std::vector<std::int32_t> consoleTypes;
    // Built with the fixture, so before SetUp runs, and released after TearDown.
    ObjectRef<ScriptErrorReporter> reporter = test::make(new ScriptErrorReporter);
};

TEST_F(ScriptErrorReporterTest, TextsOfTheConsoleAndTheAlert) {
    struct Case {
        const char* what;
        std::int32_t type;
        const char* consoleText;
        const char* alertText;
    };
    const Case cases[] = {
        {"warning", AlertEvent::kWarning, "Scripting Warning: File: a.js Line: 3: x",
         "Scripting Warning\n\nFile: a.js\nLine: 3\n\nx"},
        {"error", AlertEvent::kError, "Scripting Error: File: a.js Line: 3: x",
         "Scripting Error\n\nFile: a.js\nLine: 3\n\nx"},
        {"other severities name nothing", AlertEvent::kInformation, "Scripting : File: a.js Line: 3: x",
         "Scripting \n\nFile: a.js\nLine: 3\n\nx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The size check below expects exactly one line, so each case starts from empty records.
        console.clear();
        consoleTypes.clear();
        ZorvGetHeadlessUI().reset();
        reporter->reportError(scriptError(c.type, "a.js", 3, "x"));
        ASSERT_EQ(console.size(), 1u);
        EXPECT_EQ(console[0], c.consoleText);
        EXPECT_EQ(consoleTypes[0], c.type);
        const ShownUI* alert = ZorvGetHeadlessUI().lastShown("alert");
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text, c.alertText);
        EXPECT_EQ(alert->number, 2); // the error kind
        // The flag has to be down again once the alert has been shown, or the next case would
        // reach only the console.
        EXPECT_FALSE(ScriptErrorReporter::isAlertShowing());
    }
}

TEST_F(ScriptErrorReporterTest, WorkerThreadsAndAShowingAlertReachOnlyTheConsole) {
    std::thread worker([this] { reporter->reportError(scriptError(AlertEvent::kError, "w.js", 9, "late")); });
    // Joining first makes the worker's writes to the vectors visible here without a lock.
    worker.join();
    EXPECT_EQ(console, std::vector<std::string>{"Scripting Error: File: w.js Line: 9: late"});
    EXPECT_EQ(countAlerts(), 0);

    ScriptErrorReporter::setAlertShowing(true);
    reporter->reportError(scriptError(AlertEvent::kWarning, "b.js", 1, "again"));
    EXPECT_EQ(console.size(), 2u);
    EXPECT_EQ(countAlerts(), 0);
    // A report that is held back leaves the flag as it found it.
    EXPECT_TRUE(ScriptErrorReporter::isAlertShowing());
}

TEST_F(ScriptErrorReporterTest, AnswersTheReporterFace) {
    // Starts from the scripting face, so the test also proves that one face can be reached from
    // another.
    ObjectRef<ILogListener> face =
        adoptRef(tz::queryInterface<ILogListener>(static_cast<IScriptable*>(reporter.get())));
    ASSERT_TRUE(face);
    face->setFormatFlags(0);
    face->logEvent(scriptError(AlertEvent::kWarning, "c.js", 7, "through the face"));
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.back(), "Scripting Warning: File: c.js Line: 7: through the face");
    EXPECT_EQ(reporter->getName(), String("ScriptErrorReporter"));
    // Succeeds only if the class is registered under this name.
    ObjectRef<Object> made = test::make(ClassList::instance().createObject("ScriptErrorReporter"));
    EXPECT_TRUE(made);
}

} // namespace
} // namespace tz

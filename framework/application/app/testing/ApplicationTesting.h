// The fixture of the application tests: fresh GUI services and command table, a headless GUI, default
// framework services, and an application made and taken down as the program does.
#pragma once

#include "framework/application/app/Application.h"
#include "framework/application/app/FrameworkServices.h"
#include "framework/application/components/RootComponent.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

namespace tz::test {

/** The identity the tests give their application. */
inline constexpr const char* kTestIdentifier = "corvane";
inline constexpr const char* kTestTitle = "Zadavu Test";
inline constexpr const char* kTestCompany = "Test Company";
inline constexpr const char* kTestPackage = "com.example.zadavu";
inline constexpr const char* kTestVersion = "2.0.0.110083";

/** Brings the root component back to an empty identity with no flags, no theme and no children. */
inline void resetRoot() {
    RootComponent& root = RootComponent::instance();
    root.removeAll();
    root.setApplicationId("");
    root.setPackageId("");
    root.setTitle(String());
    root.setCompanyName(String());
    root.setVersionText(String());
    root.setQuitRequested(false);
    root.setRestartRequested(false);
    root.setTheme(nullptr);
}

class ApplicationTest : public ::testing::Test {
protected:
    // What the application writes (settings, shortcut lists, content) goes to a home of the test's own.
    test::TemporaryFolder home;
    test::ScopedEnvironment configHome{"XDG_CONFIG_HOME", home.path.c_str()};
    test::ScopedEnvironment dataHome{"XDG_DATA_HOME", home.path.c_str()};

    void SetUp() override {
        ZorvResetSignalHandler();
        ZorvResetGUI();
        ZorvResetServices();
        ZorvGetHeadlessUI().reset();
        ZorvGetCommandTable().reset();
        ZorvGetWindowManager().reset();
        resetFrameworkServices();
        resetRoot();
        // Alerts and dialogs answer through operations; the object library's are not linked here.
        previousFactory = ZorvGetAsyncOperationFactory();
        ZorvSetAsyncOperationFactory([]() -> IAsyncOperation* { return new TestOperation; });
    }
    void TearDown() override {
        destroyApplication();
        resetRoot();
        resetFrameworkServices();
        ZorvGetCommandTable().reset();
        ZorvGetWindowManager().reset();
        ZorvGetHeadlessUI().reset();
        ZorvResetServices();
        ZorvResetGUI();
        ZorvResetSignalHandler();
        ZorvSetAsyncOperationFactory(previousFactory);
    }

    /** Makes the application with the test identity (held by the test and by the root). */
    template <class T = Application>
    T& makeApplication(const char* company = kTestCompany, const char* version = kTestVersion) {
        auto* made =
            new T(kTestIdentifier, String(company), String(kTestTitle), kTestPackage, String(version));
        application = adoptRef<Application>(made);
        return *made;
    }

    /** Takes the application out of the root and lets it go, as the end of the program does. */
    void destroyApplication() {
        if (!application) return;
        if (RootComponent::instance().removeChild(application.get())) application->release();
        application.reset();
    }

    /** Routes a command to the application the way the command table does: category first. */
    bool send(const char* category, const char* name, bool checkOnly = false, IUnknown* invoker = nullptr) {
        CommandRequest command;
        command.category = category;
        command.name = name;
        command.checkOnly = checkOnly;
        command.invoker = invoker;
        return application->checkCommandCategory(command) && application->interpretCommand(command);
    }

    /** Serves the signal queue until nothing is due. */
    static void pump() {
        for (int i = 0; i < 16; i++)
            ZorvGetSignalHandler().pump();
    }

    ObjectRef<Application> application;
    AsyncOperationFactory previousFactory = nullptr;
};

} // namespace tz::test

/*
 * Drives the program through its start-up, its demo host and its pages on a clock that moves when
 * a step advances it. runSelfTest replaces three entry services, and the replaced run service
 * hands control to SelfTest::run. The steps report through check, which collects them in the
 * shared steps list; writeSummary and the final answer both read that list. Debug output is
 * gathered on the side and judged by quiet once the program has ended, so quiet has to come before
 * writeSummary to appear in the summary.
 */
#include "app/shell/app/SelfTestSteps.h"

#include "app/shell/app/CorvaneApp.h"
#include "app/shell/app/MainModule.h"
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/core/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

// The order matters: the item, panel and client found after synchronising serve the later steps,
// the resting mixer picture must precede play, and the meters need the host still playing. The
// three early returns stop the run where nothing after them could work; other failed steps are
// recorded and the run goes on.
void SelfTest::run(IModule& module) {
    if (!check("start-up", module.initialize(), "the application started")) return;
    // The startGUI service called startup with null; this call passes the current application, or
    // null again when there is none.
    ZorvGetGUI().startup(Application::getCurrent() ? Application::getCurrent()->asUnknown() : nullptr);
    clock.advance(100);

    IWindowManager& windows = ZorvGetWindowManager();
    const bool pageOpen = windows.openWindow(CorvaneApp::kStartPageWindow);
    clock.advance(100);
    check("start page", pageOpen && picture(CorvaneApp::kStartPageWindow, "startpage.png"),
          "the start page window and its picture");
    backColour("start page back", CorvaneApp::kStartPageWindow, "StartPage.Back");

    DAWNetworkManager* hosts = DAWNetworkManager::peekInstance();
    bool opened = false;
    // The demo host announces itself inside the process; the list takes it on a later pass.
    for (int i = 0; i < 50 && hosts && !(opened = hosts->openDemo()); ++i)
        clock.advance(IGUI::kIdleInterval);
    // With hosts null the loop above never runs and opened stays false, so this return is what
    // allows *hosts to be dereferenced further down.
    if (!check("open the demo", opened, "the demo host's item opened")) return;

    clock.advance(DAWNetworkItem::kOpenDelay + 200);
    ControlPanelItem* item = findOpenItem(*hosts);
    const bool panel = item && item->getPanel();
    // True here implies that item and its panel exist, since both tests are chained into it. The
    // lines after the return use item without testing it again for that reason.
    const bool synchronised = panel && item->isSynchronized();
    if (!check("synchronise", synchronised,
               synchronised ? "the host panel reached sync state 2"
               : panel      ? "the panel did not reach sync state 2"
                       : "no host panel was made: the host client (\"DAW Client\") is not in this program"))
        return;
    clock.advance(200);
    check("page transport", item->hasWindow() && picture(item->getWindowId().c_str(), "transport.png"),
          "the host's window, on its transport page, and its picture");
    backColour("host window back", item->getWindowId().c_str(), "DAWClient.Back");
    // The cast may give null. The client is therefore handed on as a pointer, and the steps turn a
    // null into a failed check by way of child and parameterAt.
    Component* client = Component::cast(item->getPanel());
    auto* app = static_cast<CorvaneApp*>(Application::getCurrent());
    auto* demo =
        app ? unknown_cast<DAWDemoComponent>(app->getDemoHost() ? app->getDemoHost()->asUnknown() : nullptr)
            : nullptr;
    hostColours(app, client);
    names(client);
    faderRoundTrip(client, demo);
    secondClient(client, demo);
    // The meters rest while the host is stopped: that picture is the reference a lit meter differs from.
    std::int32_t restingStrips = 0;
    const ObjectRef<IBitmap> resting = mixerPicture(client, restingStrips);
    play(client, demo);
    clock.advance(500); // the meters move while the host plays
    mixerPage(client, resting.get());
    if (!mainRoadOnly) {
        rulerPicture(client);
        formPicture("page show", "Show/SongTransport", client ? client->asUnknown() : nullptr, "show.png", {},
                    {}, "Arrangement/TimeLineOverview", sectionColours);
        performancePicture(client);
        lyricsPicture(client, false, "lyrics.png");
        lyricsPicture(client, true, "lyrics-edit.png");
    }
    keyboard(client, demo);
    if (!mainRoadOnly) {
        Component* commands = child(client, "commands");
        formPicture("page command bar", "Commands", commands ? commands->asUnknown() : nullptr,
                    "commandbar.png");
        commandBarEditing(commands);
        channelIcons(client);
        lyricsOptions(client);
        pagesAtSizes(item->getWindowId().c_str(), client);
        pagesAfterScrollBelowMinimum(item->getWindowId().c_str(), client);
        pageButtons(item->getWindowId().c_str(), client);
        startPageAtSizes();
    }
    // Comes after the steps that use client, because it closes the host's window and looks the
    // item up afresh.
    reopenDemo(*hosts);
    if (mainRoadOnly) check("main road only", true, "the steps that only draw pages and forms were left out");
}

// A single line of any content fails the step, an empty one included. For example "a\nb\n" gives
// the detail "printed:" followed by a and b on lines of their own, while an empty text gives "no
// warning line".
void SelfTest::quiet(const std::string& printed) {
    std::string warnings;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        warnings += "\n" + line;
    check("quiet", warnings.empty(), warnings.empty() ? "no warning line" : "printed:" + warnings);
}

// A file that cannot be opened leaves the stream failed, the writes do nothing and the answer is
// false, which alone makes runSelfTest answer 1.
bool SelfTest::writeSummary() const {
    std::ofstream file(std::filesystem::path(folder) / "summary.txt");
    for (const SelfTestStep& step : steps)
        file << (step.held ? "PASS " : "FAIL ") << step.name << ": " << step.detail << "\n";
    return static_cast<bool>(file);
}

// Hands held back so that a caller can record a step and leave on failure in one expression. The
// line goes out through printf and not through the debug output, so quiet does not count it as a
// warning.
bool SelfTest::check(const std::string& name, bool held, const std::string& detail) {
    steps.push_back({name, held, detail});
    std::printf("%s %s: %s\n", held ? "PASS" : "FAIL", name.c_str(), detail.c_str());
    return held;
}

Component* SelfTest::child(Component* root, const char* path) {
    return root ? root->lookupComponent(String(path)) : nullptr;
}

// Two rounds show that a window opened again can also be closed again. The item is looked up both
// before closing and after opening, since the opening may leave a different item in the list.
void SelfTest::reopenDemo(DAWNetworkManager& hosts) {
    IWindowManager& windows = ZorvGetWindowManager();
    for (int round = 1; round <= 2; ++round) {
        ControlPanelItem* item = findOpenItem(hosts);
        IView* window =
            item && item->hasWindow() ? windows.getWindowView(item->getWindowId().c_str()) : nullptr;
        if (window) ZorvGetGUI().closeWindow(window); // as its close button does
        clock.advance(100);
        // A window that was never found must not count as closed, hence the test of window first.
        // It also guarantees item, because window is null without one.
        const bool closed = window && !windows.isWindowShown(item->getWindowId().c_str());
        hosts.openDemo();
        clock.advance(DAWNetworkItem::kOpenDelay + 200);
        item = findOpenItem(hosts);
        const bool shown = item && item->hasWindow() && windows.isWindowShown(item->getWindowId().c_str());
        // The conditions follow the order of the steps, so the detail names the first one that
        // went wrong.
        const char* detail = !window   ? (item ? "the host's window was not open" : "no host item")
                             : !closed ? "the host's window did not close"
                             : !shown  ? "the host's window did not open again"
                                       : "the host's window closed and shown again";
        check("reopen the demo " + std::to_string(round), closed && shown, detail);
    }
}

// Answers the first item that has a panel or is still waiting to get one, so a caller must test
// getPanel itself. The result is a plain pointer that holds no reference.
ControlPanelItem* SelfTest::findOpenItem(DAWNetworkManager& hosts) {
    for (const ObjectRef<NetworkItem>& entry : hosts.getNetworkList().getItems()) {
        ControlPanelItem* item = ControlPanelItem::castFrom(entry->asUnknown());
        if (item && (item->getPanel() || item->isOpenPending())) return item;
    }
    return nullptr;
}

std::int32_t runSelfTest(MainModule& module, const std::vector<std::string>& arguments, std::string folder) {
    if (folder.empty()) folder = "zadavu-self-test";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "zadavu: cannot make the self-test folder %s: %s\n", folder.c_str(),
                     error.message().c_str());
        return 1;
    }
    // Made absolute before the program runs, so a later change of the working folder cannot move
    // the pictures or the summary.
    folder = std::filesystem::absolute(folder, error).string();
    // A second run on another main-thread wait needs only the steps that exchange with the host: the
    // pictures would repeat the first run's.
    const char* const only = std::getenv("ZADAVU_SELF_TEST");
    // The null test must come first, since a string_view cannot be built from a null pointer. An
    // unset variable or any value but "main-road" passes false.
    SelfTest test(folder, only && std::string_view(only) == "main-road");
    EntryServices services = getDefaultEntryServices();
    services.startGUI = [](IModule&) {
        // The backend is set before startup. Its type matters too: the colour picker step casts
        // the GUI's backend to HeadlessBackend to render a window.
        ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());
        return ZorvGetGUI().startup(nullptr);
    };
    services.createApplication = []() -> ObjectRef<Application> {
        auto application = makeRef<CorvaneApp>();
        application->setSingleInstance(false); // beside a running instance, and never handing over
        return application;
    };
    // The lambda holds test by reference, so test must outlive runProgram. It answers 0 whatever
    // the steps found, because the verdict is drawn from test.steps afterwards.
    services.run = [&test](IModule& main) {
        test.run(main);
        return 0;
    };
    // Warnings and reports (of any thread) go on to standard error as well.
    struct Printed {
        Mutex lock;
        std::string text TZ_GUARDED_BY(lock);
    } printed;
    // The hook refers to the local printed and may be called from several threads, so the text is
    // appended under the lock.
    ZorvSetDebugOutput([&](std::string_view text) {
        MutexLock hold(printed.lock);
        printed.text.append(text);
        std::fwrite(text.data(), 1, text.size(), stderr);
    });
    runProgram(module, arguments, services);
    // Removes the hook before printed goes out of scope, as a later call would otherwise write
    // into a destroyed object.
    ZorvSetDebugOutput({});
    std::string output;
    {
        MutexLock hold(printed.lock);
        output = printed.text;
    }
    test.quiet(output);
    const bool written = test.writeSummary();
    bool all = written && !test.steps.empty();
    for (const SelfTestStep& step : test.steps)
        all = all && step.held;
    std::printf("Self-test pictures and summary: %s\n", folder.c_str());
    return all ? 0 : 1;
}

} // namespace tz

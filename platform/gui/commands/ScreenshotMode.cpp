/*
 * Takes PNG pictures of the program's visible windows, page by page and at two scales, then quits
 * with an exit code that tells whether anything failed. The work runs as an idle task on the main
 * thread: it waits for the windows to settle, plans a list of shots, then handles them in order,
 * spreading each over several passes so that page changes, scale changes and drawing can happen in
 * between. Other code can delay the planning by holding screenshots. ZorvStartScreenshotMode must
 * install the headless back end before the first pass, since pictures are rendered through it.
 */
#include "platform/gui/commands/ScreenshotMode.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

namespace tz {
namespace {

constexpr const char* kArgument = "--screenshots";
constexpr const char* kDefaultFolder = "screenshots";

// Keeps letters, digits, '_', '.', '+' and the bytes of non-ASCII characters, and turns the rest
// into '-'. Different names can therefore come out equal: "A/B" and "A-B" both give "A-B", which
// planShots has to sort out.
std::string safeName(const std::string& name) {
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '.' || c == '+' || static_cast<unsigned char>(c) >= 0x80;
        safe += plain ? c : '-';
    }
    // No hidden files, no ".." to climb with.
    if (safe.empty() || safe[0] == '.') safe.insert(safe.begin(), '_');
    return safe;
}

/** The controller the window manager knows the window by, when it shows pages; else the first controller
    of the window's views, parents before children, that does. */
ObjectRef<IWindowPages> findPages(IView* window) {
    IWindowManager& manager = ZorvGetWindowManager();
    for (std::int32_t i = 0; i < manager.countWindows(); ++i) {
        const char* name = manager.getWindowName(i);
        if (name && manager.getWindowView(name) == window)
            if (IUnknown* controller = manager.getWindowController(name))
                if (ObjectRef<IWindowPages> pages = adoptRef(tz::queryInterface<IWindowPages>(controller)))
                    return pages;
    }
    // Breadth-first walk in which the list grows while it is read. It goes by index because
    // push_back may move the elements and would invalidate iterators.
    std::vector<IView*> views{window};
    for (std::size_t i = 0; i < views.size(); ++i) {
        IView* view = views[i];
        ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
        if (IViewController* controller = host ? host->getController() : nullptr)
            if (ObjectRef<IWindowPages> pages = adoptRef(tz::queryInterface<IWindowPages>(controller)))
                return pages;
        for (std::int32_t child = 0; child < view->countChildren(); ++child)
            if (IView* found = view->getChild(child)) views.push_back(found);
    }
    return {};
}

/** The window manager's name of a shown window, or "" for a window it does not know. */
std::string managedName(IView* window, bool& shown) {
    IWindowManager& manager = ZorvGetWindowManager();
    for (std::int32_t i = 0; i < manager.countWindows(); ++i) {
        const char* name = manager.getWindowName(i);
        if (name && manager.getWindowView(name) == window) {
            shown = manager.isWindowShown(name);
            return name;
        }
    }
    // A window unknown to the manager counts as shown, so planShots still takes it and makes up a
    // name from its position.
    shown = true;
    return {};
}

} // namespace

// Removes the screenshot arguments from the list and returns the folder, or "" when the mode is
// not wanted. With {"app", "--screenshots", "out", "x"} it returns "out" and leaves {"app", "x"}.
// If the option is repeated, the last one wins, and the command line goes before the environment
// value.
std::string ZorvTakeScreenshotFolder(std::vector<std::string>& arguments, const char* environment) {
    std::string folder;
    bool asked = false;
    std::vector<std::string> kept;
    const std::string prefix = std::string(kArgument) + "=";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (i > 0 && argument.rfind(prefix, 0) == 0) {
            asked = true;
            folder = argument.substr(prefix.size());
        } else if (i > 0 && argument == kArgument) {
            asked = true;
            folder.clear();
            // The next argument is taken as the folder unless it starts with '-', in which case it
            // stays in the list as an option of its own.
            if (i + 1 < arguments.size() && arguments[i + 1].rfind("-", 0) != 0) folder = arguments[++i];
        } else {
            kept.push_back(argument);
        }
    }
    arguments = std::move(kept);
    // Asking without a folder, as in "--screenshots" or "--screenshots=", falls back to the
    // default one.
    if (asked) return folder.empty() ? kDefaultFolder : folder;
    return environment ? environment : "";
}

ScreenshotMode::ScreenshotMode(std::string where) : folder(std::move(where)) {}

ScreenshotMode::~ScreenshotMode() { stop(); }

bool ScreenshotMode::start() {
    TZ_ASSERT_MAIN_THREAD();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The result of create_directories is no use here, as it is false for a folder that already
    // exists; the error code and the directory test decide instead.
    folderMade = !error && std::filesystem::is_directory(folder, error);
    if (!folderMade)
        std::fprintf(stderr, "screenshots: cannot make the folder %s: %s\n", folder.c_str(),
                     error ? error.message().c_str() : "not a folder");
    IGUI& gui = ZorvGetGUI();
    started = true;
    done = false;
    settled = 0;
    held = 0;
    next = 0;
    shots.clear();
    written.clear();
    failures = 0;
    asked = false;
    // The task is added even when the folder could not be made: the first idle pass then counts
    // the failure and quits the program.
    gui.addIdleTask(this);
    return folderMade;
}

void ScreenshotMode::stop() {
    TZ_ASSERT_MAIN_THREAD();
    // Makes repeated calls harmless: finish stops the task, and the destructor calls stop again.
    if (!started) return;
    started = false;
    ZorvGetGUI().removeIdleTask(this);
}

std::string ScreenshotMode::fileName(const std::string& window, const std::string& page, int scale) {
    std::string name = safeName(window);
    if (!page.empty()) name += "-" + safeName(page);
    return name + "@" + std::to_string(scale) + "x.png";
}

void ScreenshotMode::planShots() {
    IGUI& gui = ZorvGetGUI();
    std::set<std::string> names;
    for (std::int32_t i = 0; i < gui.countWindows(); ++i) {
        IView* window = gui.getWindow(i);
        if (!window || !window->isVisible()) continue;
        bool shown = true;
        std::string name = managedName(window, shown);
        if (!shown) continue;
        if (name.empty()) name = "window" + std::to_string(i + 1);
        // Two windows whose names read the same as file names each get their own pictures.
        std::string unique = name;
        // Uniqueness is tested on the file-name form, not the raw name. A second "Main" becomes
        // "Main-2" and a third "Main-3".
        for (int n = 2; !names.insert(safeName(unique)).second; ++n)
            unique = name + "-" + std::to_string(n);
        ObjectRef<IWindowPages> pages = findPages(window);
        const std::int32_t count = pages ? std::max<std::int32_t>(pages->countPages(), 0) : 0;
        // Without pages the loop runs once with page -1, meaning the window as it stands. With
        // three pages it runs for 0, 1 and 2, which makes six shots at the two scales.
        for (std::int32_t page = count > 0 ? 0 : -1; page < count; ++page) {
            const char* pageName = page >= 0 ? pages->getPageName(page) : nullptr;
            std::string title =
                pageName && *pageName ? pageName : (page >= 0 ? std::to_string(page + 1) : "");
            for (int scale : {1, 2})
                shots.push_back({unique, window, page, title, scale});
        }
    }
}

// Only compares addresses and never follows the pointer, so it can be asked about a planned view
// that has since been destroyed.
bool ScreenshotMode::stillOpen(IView* view) const {
    IGUI& gui = ZorvGetGUI();
    for (std::int32_t i = 0; i < gui.countWindows(); ++i)
        if (gui.getWindow(i) == view) return true;
    return false;
}

// One step of the state machine per idle pass: settle, plan, then for each shot ask for its page
// and scale, wait for the drawing, and save. Returning hands control back to the GUI so that the
// requested changes can take effect.
void ScreenshotMode::onIdle() {
    TZ_ASSERT_MAIN_THREAD();
    if (done) return;
    if (!folderMade) {
        ++failures;
        return finish();
    }
    if (settled < kSettlePasses) {
        // A hold starts the settling over, but held is not reset during a run, so holds can cost
        // at most kHoldPatience passes in total and cannot block the run forever.
        if (ZorvCountScreenshotHolds() > 0 && held < kHoldPatience) {
            ++held;
            settled = 0; // what the hold waited for settles too
            return;
        }
        // Planning happens once, on the pass that completes the settling; the first shot is asked
        // for on the next pass.
        if (++settled == kSettlePasses) planShots();
        return;
    }
    auto* backend = dynamic_cast<HeadlessBackend*>(&ZorvGetGUI().getBackend());
    if (!backend) {
        std::fprintf(stderr, "screenshots: the back end was replaced by one that is not headless\n");
        ++failures;
        return finish();
    }
    while (next < shots.size()) {
        const Shot& shot = shots[next];
        const std::string file = fileName(shot.window, shot.pageName, shot.scale);
        NativeView* native = stillOpen(shot.view) ? NativeView::from(shot.view) : nullptr;
        WindowState* state = native ? native->windowState() : nullptr;
        // Checked on each pass, as a window may close between asking and saving. Its shots are
        // skipped without adding to the failures, and the loop goes on to the next shot in the
        // same pass.
        if (!state) {
            std::fprintf(stderr, "screenshots: %s: the window closed before its picture\n", file.c_str());
            ++next;
            asked = false;
            continue;
        }
        if (!asked) {
            if (shot.page >= 0)
                if (ObjectRef<IWindowPages> pages = findPages(shot.view)) pages->showPage(shot.page);
            // The scale is changed by an injected display event, and only when it differs. The
            // shot then waits until the window state reports the new scale.
            if (state->scale != static_cast<float>(shot.scale)) {
                BackendEvent changed;
                changed.kind = BackendEvent::kDisplayChanged;
                changed.window = state->id;
                changed.scale = static_cast<float>(shot.scale);
                backend->inject(std::move(changed));
            }
            asked = true;
            waited = 0;
            return;
        }
        // Two passes at least: a page change may be posted to the pass after the one that asked for it.
        ++waited;
        // The asking pass sets waited to 0 and the next makes it 1, so the earliest picture comes
        // on the second pass after asking, once the scale matches, nothing is left to redraw and a
        // surface exists.
        const bool drawn = waited >= 2 && state->scale == static_cast<float>(shot.scale) &&
                           state->invalid.empty() && state->surface;
        if (!drawn) {
            // Past kDrawPatience passes the shot is given up as a failure and the run moves on.
            if (waited <= kDrawPatience) return;
            std::fprintf(stderr, "screenshots: %s: the window did not finish drawing\n", file.c_str());
            ++failures;
        } else {
            ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(state->id));
            const std::string path = (std::filesystem::path(folder) / file).string();
            if (shown && ZorvWritePngFile(shown.get(), path.c_str())) {
                written.push_back(file);
            } else {
                std::fprintf(stderr, "screenshots: %s: not written\n", path.c_str());
                ++failures;
            }
        }
        ++next;
        asked = false;
        return;
    }
    finish();
}

void ScreenshotMode::finish() {
    done = true;
    if (folderMade) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
        std::printf("%zu screenshots in %s\n", written.size(), (error ? folder : absolute.string()).c_str());
        std::fflush(stdout);
    }
    // The idle task is removed before quitting, so no further pass reaches this object. The exit
    // code is 0 only when no failure was counted.
    stop();
    ZorvGetGUI().quit(failures == 0 ? 0 : 1);
}

namespace {
std::int32_t screenshotHolds TZ_GUARDED_BY(theMainThread) = 0;
} // namespace

void ZorvHoldScreenshots() {
    TZ_ASSERT_MAIN_THREAD();
    ++screenshotHolds;
}

void ZorvReleaseScreenshots() {
    TZ_ASSERT_MAIN_THREAD();
    // A release without a matching hold is ignored, so the count stays at zero or above and a
    // later hold still works.
    if (screenshotHolds > 0) --screenshotHolds;
}

std::int32_t ZorvCountScreenshotHolds() {
    TZ_ASSERT_MAIN_THREAD();
    return screenshotHolds;
}

bool ZorvStartScreenshotMode(std::vector<std::string>& arguments) {
    const std::string folder = ZorvTakeScreenshotFolder(arguments, std::getenv("ZADAVU_SCREENSHOTS"));
    if (folder.empty()) return false;
    // The program's one mode: it lives until the process ends (the GUI forgets its idle task on
    // terminate).
    static ScreenshotMode* mode = nullptr;
    // The object is made once and keeps the folder of the first call; a later call starts the same
    // object again.
    if (!mode) mode = new ScreenshotMode(folder);
    // Headless from the start: no window system is ever asked for.
    ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());
    mode->start();
    return true;
}

} // namespace tz

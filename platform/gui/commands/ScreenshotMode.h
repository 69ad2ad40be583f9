// The screenshot mode: a program started with ZADAVU_SCREENSHOTS=<folder> (or --screenshots=<folder>) runs
// headless, pictures every shown window at scales 1 and 2 once its start-up has settled (each page in turn
// of a window that shows pages) as "<window>[-<page>]@<scale>x.png", prints the folder and ends.
#pragma once

#include "platform/base/Counted.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class IView;

/** A window content that shows one of several pages. The screenshot mode finds it on the controllers of
    the window's views (the first one that answers, parents before children) and pictures each page. */
class IWindowPages : public IUnknown {
public:
    static constexpr UID iid{0xFAC7ABC1, 0x00EB, 0x47CD, 0x9D, 0x58, 0x93, 0xA1, 0x60, 0xE4, 0x61, 0x64};

    virtual std::int32_t countPages() const = 0;
    /** The page's name (UTF-8), as a file name takes it. */
    virtual const char* getPageName(std::int32_t index) const = 0;
    /** Shows the page; its drawing may come on a later pass. */
    virtual void showPage(std::int32_t index) = 0;

protected:
    ~IWindowPages() = default;
};

/** The folder the screenshot mode writes to: the argument "--screenshots=<folder>" or "--screenshots
    <folder>" (taken out of arguments; the program path, first, is never one), else the value of the
    environment variable, else empty (the mode is off). "--screenshots" without a folder means
    "screenshots". */
std::string ZorvTakeScreenshotFolder(std::vector<std::string>& arguments, const char* environment);

/** The mode as an idle task of the GUI. Start it before the run loop: on its first idle passes the
    program's start-up settles, then each shown window is pictured in turn (waiting for passes to draw
    page and scale changes), and the run loop is asked to quit with 0, or 1 when a picture could not be
    made or written (each such one said on stderr). */
class ScreenshotMode final : public Uncounted<IIdleTask> {
public:
    /** Idle passes before the windows are looked at, so that what start-up posted has run. */
    static constexpr int kSettlePasses = 3;
    /** Idle passes a window may take to draw a change before its picture is given up. */
    static constexpr int kDrawPatience = 100;
    /** Idle passes the pictures wait at most for holds (ZorvHoldScreenshots) to be released. */
    static constexpr int kHoldPatience = 3000;

    explicit ScreenshotMode(std::string folder);
    ~ScreenshotMode();

    /** Joins the GUI's idle list (the GUI's back end must be headless); false (said on stderr) when the
        folder cannot be made: the first idle pass then quits with 1. */
    bool start();
    void stop();
    void onIdle() override;

    /** Pictures written so far (files relative to the folder), in order. */
    const std::vector<std::string>& getWritten() const TZ_REQUIRES(theMainThread) { return written; }
    bool isDone() const TZ_REQUIRES(theMainThread) { return done; }
    /** What the mode asks the run loop to quit with: 0, or 1 after a failure. */
    int getExitCode() const TZ_REQUIRES(theMainThread) { return failures == 0 ? 0 : 1; }

    /** "<window>[-<page>]@<scale>x.png", the names made safe for a file name. */
    static std::string fileName(const std::string& window, const std::string& page, int scale);

private:
    struct Shot {
        std::string window; // the window's name
        IView* view = nullptr;
        std::int32_t page = -1; // -1: the window shows no pages
        std::string pageName;
        int scale = 1;
    };

    std::string folder;
    bool folderMade TZ_GUARDED_BY(theMainThread) = false;
    bool started TZ_GUARDED_BY(theMainThread) = false;
    bool done TZ_GUARDED_BY(theMainThread) = false;
    int settled TZ_GUARDED_BY(theMainThread) = 0;
    int held TZ_GUARDED_BY(theMainThread) = 0; // idle passes waited for holds
    int waited TZ_GUARDED_BY(theMainThread) = 0;
    bool asked TZ_GUARDED_BY(theMainThread) = false; // the current shot's page or scale change was asked for
    int failures TZ_GUARDED_BY(theMainThread) = 0;
    std::vector<Shot> shots TZ_GUARDED_BY(theMainThread);
    std::size_t next TZ_GUARDED_BY(theMainThread) = 0;
    std::vector<std::string> written TZ_GUARDED_BY(theMainThread);

    void planShots() TZ_REQUIRES(theMainThread);
    bool stillOpen(IView* view) const;
    void finish() TZ_REQUIRES(theMainThread);
};

/** Holds the pictures back while something the program started is under way that they should show (a
    host window that opens once its host answers); every hold is released once. The pictures wait at most
    ScreenshotMode::kHoldPatience idle passes for them. Main thread. */
void ZorvHoldScreenshots();
void ZorvReleaseScreenshots();
/** Holds not yet released. Main thread. */
std::int32_t ZorvCountScreenshotHolds();

/** Arms the screenshot mode when arguments or ZADAVU_SCREENSHOTS ask for it (the argument taken out of
    arguments). Call before the GUI starts, on the main thread; answers whether the mode is on. */
bool ZorvStartScreenshotMode(std::vector<std::string>& arguments);

} // namespace tz

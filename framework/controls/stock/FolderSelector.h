// The GUI library's folder selector, made by class identifier (IFolderSelector): a dialog of our own
// controls drawn as a modal layer of the newest window, listing the subfolders of one folder at a time.
// Headless, a scripted "folderSelector" reply answers first (reply 0 with the path as its answer chooses,
// anything else cancels) and each run is recorded.
#pragma once

#include "foundation/objects/core/Object.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/paths/FolderSelector.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tz {

/** The drawn dialog: a title, the folder shown with an "Up" button, its subfolders (a press on one
    opens it) and "Choose" and "Cancel". Return chooses the folder shown, Backspace goes up. Opening a
    file, a press on a file marks it and "Open" (or Return, or a second press on it) opens it. */
class FolderSelectorLayer : public UserControl {
public:
    /** Most subfolders listed; a folder with more lists the first ones (in name order). */
    static constexpr std::int32_t kMaxEntries = 4096;
    /** Longest path taken; a longer one is no folder to open. */
    static constexpr std::size_t kMaxPathBytes = 4096;
    static constexpr std::int32_t kWidth = 420;
    static constexpr std::int32_t kHeight = 320;
    static constexpr std::int32_t kMargin = 12;
    static constexpr std::int32_t kRowHeight = 24;
    static constexpr std::int32_t kButtonWidth = 96;
    static constexpr std::int32_t kButtonHeight = 28;
    static constexpr std::int32_t kListTop = 72;
    static constexpr std::int32_t kVisibleRows = 8;

    /** Codes the layer closes with; the GUI's own close (0) cancels too. */
    enum Code : std::int32_t { kChosen = 1, kCanceled = 2 };
    /** Parts of the layer under a point. */
    enum Part : std::int32_t { kNowhere = -1, kUpButton = -2, kChooseButton = -3, kCancelButton = -4 };

    /** What the layer is for: a folder (the folder shown is chosen), a file to open (listed below the
        subfolders; the one marked is chosen) or a folder to save a named file in. */
    enum Purpose : std::int32_t { kChooseFolder = 0, kOpenFile = 1, kSaveFile = 2 };

    /** Starts at folder: the nearest existing folder at or above it, "/" when there is none. */
    FolderSelectorLayer(const std::string& title, const std::string& folder);

    /** A file purpose: files with one of the extensions (no dot, case as written; empty: any) are listed
        for opening; fileName (one path component) is the name saving proposes. */
    void setPurpose(Purpose purpose, std::vector<std::string> extensions = {}, std::string fileName = {})
        TZ_REQUIRES(theMainThread);
    Purpose getPurpose() const TZ_REQUIRES(theMainThread) { return purpose; }

    const std::string& getFolder() const TZ_REQUIRES(theMainThread) { return folder; }
    const std::vector<std::string>& getEntries() const TZ_REQUIRES(theMainThread) { return entries; }
    /** The files listed after the subfolders (opening only). */
    const std::vector<std::string>& getFiles() const TZ_REQUIRES(theMainThread) { return files; }
    /** The file marked for opening (an index into getFiles), or -1. */
    std::int32_t getMarkedFile() const TZ_REQUIRES(theMainThread) { return marked; }
    /** The folder as the layer shows it: shortened at its start ("…") to the room left of "Up". */
    std::string folderText() const TZ_REQUIRES(theMainThread);
    /** What was chosen: the folder (kChooseFolder), the file (kOpenFile) or the folder joined with the
        proposed name (kSaveFile); empty until the layer closed with kChosen. */
    const std::string& getChosenPath() const TZ_REQUIRES(theMainThread) { return chosenPath; }
    std::int32_t getFirstRow() const TZ_REQUIRES(theMainThread) { return firstRow; }
    /** The code the layer closed with through its own buttons (0 until then). */
    std::int32_t getClosedCode() const TZ_REQUIRES(theMainThread) { return closedCode; }
    /** Called once when the layer leaves its window, with whether a folder was chosen. */
    void setClosedHandler(std::function<void(bool chosen, const std::string& folder)> handler)
        TZ_REQUIRES(theMainThread) {
        closedHandler = std::move(handler);
    }

    /** Shows path instead when it is an existing folder: false, nothing changed, otherwise. */
    bool openFolder(const std::string& path) TZ_REQUIRES(theMainThread);
    /** Shows the parent of the folder shown; false at the top. */
    bool goUp() TZ_REQUIRES(theMainThread);
    /** Shows the subfolder of the entry at index (from 0); an index past the subfolders marks that file
        (opening), or chooses it when it is marked already. */
    bool openEntry(std::int32_t index) TZ_REQUIRES(theMainThread);
    /** Moves the list by rows, held within it. */
    void scrollBy(std::int32_t rows) TZ_REQUIRES(theMainThread);
    /** Closes the layer with code (kChosen, kCanceled); opening a file, kChosen chooses the marked file,
        and without one leaves the layer open. */
    void close(std::int32_t code) TZ_REQUIRES(theMainThread);

    /** The layer's full size; a window too small for it shrinks the layer, and the parts follow. */
    static constexpr Rect kFullSize{0, 0, kWidth, kHeight};
    /** The layer's size now (kFullSize before it has a view). */
    Rect layoutSize() const;
    /** Layer coordinates of the parts for a layer of the given size. */
    static Rect upButtonRect(const Rect& size = kFullSize);
    static Rect chooseButtonRect(const Rect& size = kFullSize);
    static Rect cancelButtonRect(const Rect& size = kFullSize);
    /** How many rows fit between the path and the buttons (at least one; kVisibleRows at full size). */
    static std::int32_t visibleRows(const Rect& size = kFullSize);
    /** The visible row at slot (0..visibleRows-1). */
    static Rect rowRect(std::int32_t slot, const Rect& size = kFullSize);
    /** The entry index under where (from 0), or a Part. */
    std::int32_t partAt(const Point& where) const TZ_REQUIRES(theMainThread);

    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;
    bool onMouseWheel(WheelEvent& event) override;
    void onRemoved(IUnknown* object) override;
    void draw(const ViewEvent& event) override;

private:
    void readEntries() TZ_REQUIRES(theMainThread);
    void redraw();
    std::int32_t countRows() const TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(entries.size() + files.size());
    }
    std::string pathOf(const std::string& name) const TZ_REQUIRES(theMainThread);

    std::string title;
    std::string folder TZ_GUARDED_BY(theMainThread);
    std::vector<std::string> entries TZ_GUARDED_BY(theMainThread);
    std::vector<std::string> files TZ_GUARDED_BY(theMainThread);
    Purpose purpose TZ_GUARDED_BY(theMainThread) = kChooseFolder;
    std::vector<std::string> extensions TZ_GUARDED_BY(theMainThread);
    std::string fileName TZ_GUARDED_BY(theMainThread);
    std::string chosenPath TZ_GUARDED_BY(theMainThread);
    std::int32_t firstRow TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t marked TZ_GUARDED_BY(theMainThread) = -1;
    std::int32_t closedCode TZ_GUARDED_BY(theMainThread) = 0;
    std::function<void(bool, const std::string&)> closedHandler TZ_GUARDED_BY(theMainThread);
};

/** The class behind kFolderSelectorClass. Main thread. */
class FolderSelector : public Implements<Object, IFolderSelector> {
    DECLARE_CLASS(FolderSelector, Object)
public:
    static constexpr UID kClassID = kFolderSelectorClass;
    /** The family of its headless script and record. */
    static constexpr const char* kHeadlessName = "folderSelector";

    // IFolderSelector
    void setFolder(const char* path) override;
    /** The script's reply (headless), else the layer in the newest window; no window: cancelled. */
    bool run(const IString* title) override;
    /** Headless, the run above, its result delivered at the next turn of the signal queue; with a window
        back end the layer shows without a nested run and the operation ends when it closes. */
    IAsyncOperation* runAsync(const IString* title) override;
    const char* getFolder() const override {
        TZ_ASSERT_MAIN_THREAD();
        return chosen.c_str();
    }

private:
    bool takeScripted(const std::string& title, bool& answered) TZ_REQUIRES(theMainThread);
    void record(const std::string& title, bool scripted) TZ_REQUIRES(theMainThread);

    std::string start TZ_GUARDED_BY(theMainThread);
    std::string chosen TZ_GUARDED_BY(theMainThread);
};

/** Registers and unregisters the folder selector's class with the plug-in manager (part of the stock
    controls' start-up call). */
void registerFolderSelector();
void unregisterFolderSelector();

} // namespace tz

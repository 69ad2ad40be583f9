/*
 * Lets the user walk the file system in a popup layer and pick a folder, a file to open or a place
 * to save. The layer keeps one current folder and the rows read from it; presses, keys and the
 * wheel change folder, mark or scroll, and closing stores the chosen path before the popup goes.
 * The selector object wraps the layer for callers, as a nested run or as an async operation
 * finished from the layer's closed handler. In headless mode a scripted reply can answer in place
 * of a layer, and each run is recorded.
 */
#include "framework/controls/stock/FolderSelector.h"

#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/MouseTracker.h"
#include "framework/controls/stock/LayerParts.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace tz {

DEFINE_CLASS(FolderSelector, Object, "FolderSelector");

namespace {

/** path without trailing slashes (the root stays "/"); empty for anything not absolute or too long. */
std::string normalFolder(std::string path) {
    // A NUL is refused because paths are passed on as C strings, which would end there.
    // "/home/a//" becomes "/home/a" and "///" becomes "/". Only trailing slashes go: ".." and
    // doubled slashes inside stay as they are.
    if (path.empty() || path.front() != '/' || path.size() > FolderSelectorLayer::kMaxPathBytes ||
        path.find('\0') != std::string::npos)
        return {};
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

/** The folder above path, or empty at the root. */
std::string parentOf(const std::string& path) {
    // Expects a path from normalFolder: absolute, with no trailing slash. "/a/b" gives "/a", "/a"
    // gives "/", and "/" gives an empty string, which ends the walk upwards.
    if (path.size() <= 1) return {};
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isFolder(const std::string& path) {
    FileInfo info;
    return !path.empty() && ZorvGetFileSystem().getFileInfo(path.c_str(), info) && info.isFolder;
}

/** Where a run starts: the nearest existing folder at or above path; the home folder for an empty path;
    the root when nothing else exists. */
std::string startFolder(const std::string& given) {
    std::string path = normalFolder(given);
    // A relative or overlong path comes out empty too, so it also starts at the home folder.
    if (path.empty()) {
        const char* home = std::getenv("HOME");
        path = normalFolder(home ? home : "");
    }
    // Ends in any case, since each parent is shorter and the root's is empty. If only "/a" exists,
    // "/a/b/c" is tried, then "/a/b", then "/a".
    while (!path.empty() && !isFolder(path))
        path = parentOf(path);
    return path.empty() ? std::string("/") : path;
}

void pressPart(FolderSelectorLayer& layer, std::int32_t part) {
    TZ_ASSERT_MAIN_THREAD();
    switch (part) {
    case FolderSelectorLayer::kUpButton:
        layer.goUp();
        break;
    case FolderSelectorLayer::kChooseButton:
        layer.close(FolderSelectorLayer::kChosen);
        break;
    case FolderSelectorLayer::kCancelButton:
        layer.close(FolderSelectorLayer::kCanceled);
        break;
    default:
        // Any other part is taken as a row index; openEntry turns away values outside the list.
        layer.openEntry(part);
        break;
    }
}
using LayerHandler = LayerPartHandler<FolderSelectorLayer, pressPart>;

} // namespace

// ---- FolderSelectorLayer --------------------------------------------------------------------------------

FolderSelectorLayer::FolderSelectorLayer(const std::string& title, const std::string& start)
    : title(title), folder(startFolder(start)) {
    // startFolder never gives an empty path, so there is a folder to list. setPurpose lists it
    // again once the purpose is known.
    readEntries();
}

// Purpose and extensions decide which entries are listed, so the folder is read again; that also
// drops the mark and scrolls to the top.
void FolderSelectorLayer::setPurpose(Purpose newPurpose, std::vector<std::string> newExtensions,
                                     std::string newFileName) {
    purpose = newPurpose;
    extensions = std::move(newExtensions);
    // A proposed name is one component: anything with a separator is no name to save under.
    fileName = newFileName.find('/') == std::string::npos && newFileName != "." && newFileName != ".."
                   ? std::move(newFileName)
                   : std::string();
    readEntries();
    redraw();
}

std::string FolderSelectorLayer::pathOf(const std::string& name) const {
    // The root already ends in a slash; without this case its entries would become "//name".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Rebuilds both lists from the current folder. The scroll position and the mark are positions in
// the old lists, so they are reset with them. Names keep the order the iterator gives.
void FolderSelectorLayer::readEntries() {
    entries.clear();
    files.clear();
    firstRow = 0;
    marked = -1;
    // Files are asked for only when one is to be opened; the other purposes list folders alone.
    const std::int32_t mode = purpose == kOpenFile ? IFileSystem::kIterateAll
                                                   : static_cast<std::int32_t>(IFileSystem::kIterateFolders);
    ObjectRef<IFolderIterator> iterator = adoptRef(ZorvGetFileSystem().newIterator(folder.c_str(), mode));
    // A folder that cannot be read shows as an empty list, from which the user can still go up.
    if (!iterator) return;
    // Compares what follows the last dot, exactly and with case: "a.tar.gz" counts as "gz", and
    // "a.PNG" does not match "png". Extensions are therefore given without a dot. A name with no
    // dot passes only when no extensions are set.
    const auto wanted = [this](const std::string& name) {
        TZ_ASSERT_MAIN_THREAD();
        if (extensions.empty()) return true;
        const std::size_t dot = name.rfind('.');
        return dot != std::string::npos &&
               std::find(extensions.begin(), extensions.end(), name.substr(dot + 1)) != extensions.end();
    };
    FileInfo entry;
    // The limit is on listed rows, so entries skipped below do not use it up.
    while (countRows() < kMaxEntries && iterator->next(entry)) {
        // Hidden entries stay hidden, as in the desktop's own selectors.
        if (entry.name.empty() || entry.name.front() == '.') continue;
        if (entry.isFolder)
            entries.push_back(entry.name);
        else if (purpose == kOpenFile && wanted(entry.name))
            files.push_back(entry.name);
    }
}

void FolderSelectorLayer::redraw() {
    if (IView* view = getView()) view->invalidate(layoutSize());
}

// The folder is tested before anything changes, so a path that fails leaves the current list, mark
// and scroll position as they were.
bool FolderSelectorLayer::openFolder(const std::string& path) {
    const std::string normal = normalFolder(path);
    if (!isFolder(normal)) return false;
    folder = normal;
    readEntries();
    redraw();
    return true;
}

// At the root the parent is empty, so nothing changes and the answer is false.
bool FolderSelectorLayer::goUp() {
    const std::string parent = parentOf(folder);
    return !parent.empty() && openFolder(parent);
}

// Rows count through the folders first and then the files: with 3 folders, index 4 is files[1]. A
// folder opens at the first press, a file at the second. True means the press had an effect.
bool FolderSelectorLayer::openEntry(std::int32_t index) {
    if (index < 0 || index >= countRows()) return false;
    const auto folders = static_cast<std::int32_t>(entries.size());
    if (index >= folders) {
        // Once closed, the mark stays as it was when the path was taken.
        if (closedCode != 0) return false;
        // The first press marks the file; "Open", Return or a second press on it opens it.
        if (marked != index - folders) {
            marked = index - folders;
            redraw();
            return true;
        }
        close(kChosen);
        return true;
    }
    const std::string name = entries[static_cast<std::size_t>(index)];
    return openFolder(pathOf(name));
}

// The last allowed first row still fills the list: with 30 rows and 10 visible it is 20, so moving
// 10 on from 15 stops at 20. If all rows fit it is 0 and nothing scrolls.
void FolderSelectorLayer::scrollBy(std::int32_t rows) {
    const std::int32_t last = std::max(0, countRows() - visibleRows(layoutSize()));
    const std::int32_t next = std::clamp(firstRow + rows, 0, last);
    if (next == firstRow) return;
    firstRow = next;
    redraw();
}

// The first close that goes through wins. Choosing without a marked file or a file name is ignored
// and leaves the layer open, while canceling needs neither.
void FolderSelectorLayer::close(std::int32_t code) {
    if (!getView() || closedCode != 0) return;
    if (code == kChosen) {
        if (purpose == kOpenFile && marked < 0) return; // no file marked to open
        if (purpose == kSaveFile && fileName.empty()) return;
        // Taken now, while folder and mark are what the user saw. Choosing a folder gives the one
        // being shown, not one of its rows.
        chosenPath = purpose == kOpenFile   ? pathOf(files[static_cast<std::size_t>(marked)])
                     : purpose == kSaveFile ? pathOf(fileName)
                                            : folder;
    }
    // Set before the popup is asked to close, because onRemoved reads it to tell chosen from
    // canceled.
    closedCode = code;
    ZorvClosePopup(getView(), code);
}

// Falls back to the full size without a view, so the layout functions still have a usable size.
Rect FolderSelectorLayer::layoutSize() const {
    IView* view = getView();
    if (!view) return kFullSize;
    const Rect size = view->getSize();
    return Rect(0, 0, size.width(), size.height());
}

Rect FolderSelectorLayer::upButtonRect(const Rect& size) {
    return Rect(size.width() - kMargin - 56, 40, size.width() - kMargin, 40 + kButtonHeight);
}

Rect FolderSelectorLayer::chooseButtonRect(const Rect& size) {
    const std::int32_t bottom = size.height() - kMargin;
    return Rect(size.width() - kMargin - kButtonWidth, bottom - kButtonHeight, size.width() - kMargin,
                bottom);
}

Rect FolderSelectorLayer::cancelButtonRect(const Rect& size) {
    const Rect choose = chooseButtonRect(size);
    return Rect(choose.left - kMargin - kButtonWidth, choose.top, choose.left - kMargin, choose.bottom);
}

// Counts only whole rows between the top of the list and the margin above the buttons. The minimum
// of 1 keeps paging moving even in a very low layer.
std::int32_t FolderSelectorLayer::visibleRows(const Rect& size) {
    return std::max(1, (chooseButtonRect(size).top - kMargin - kListTop) / kRowHeight);
}

// slot is a place on screen, not an index into the list. Slots outside the visible ones give an
// empty rectangle.
Rect FolderSelectorLayer::rowRect(std::int32_t slot, const Rect& size) {
    if (slot < 0 || slot >= visibleRows(size)) return Rect();
    const std::int32_t top = kListTop + slot * kRowHeight;
    return Rect(kMargin, top, size.width() - kMargin, top + kRowHeight);
}

// Buttons are tried before rows. A row is answered as its list index, so with firstRow 5 the third
// slot gives 7; slots past the end of the list count as kNowhere.
std::int32_t FolderSelectorLayer::partAt(const Point& where) const {
    const Rect size = layoutSize();
    if (upButtonRect(size).contains(where)) return kUpButton;
    if (chooseButtonRect(size).contains(where)) return kChooseButton;
    if (cancelButtonRect(size).contains(where)) return kCancelButton;
    const std::int32_t rows = visibleRows(size);
    for (std::int32_t slot = 0; slot < rows; ++slot) {
        const std::int32_t index = firstRow + slot;
        if (index < countRows() && rowRect(slot, size).contains(where)) return index;
    }
    return kNowhere;
}

IMouseHandler* FolderSelectorLayer::createMouseHandler(const MouseEvent&) { return new LayerHandler(this); }

// The mouse's handler inside a tracker, so a touch presses the same parts as a click.
ITouchHandler* FolderSelectorLayer::createTouchHandler(const TouchEvent&) {
    ObjectRef<UserControl::MouseHandler> handler = makeRef<LayerHandler>(this);
    return new MouseTracker(handler.get(), this);
}

// The keys handled here are consumed even when they change nothing, such as Backspace at the root
// or Return with no file marked.
bool FolderSelectorLayer::onKeyDown(KeyEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    switch (event.keyCode) {
    case kKeyReturn:
    case kKeyEnter:
        close(kChosen);
        return true;
    case kKeyBackspace:
        goUp();
        return true;
    case kKeyPageUp:
        scrollBy(-visibleRows(layoutSize()));
        return true;
    case kKeyPageDown:
        scrollBy(visibleRows(layoutSize()));
        return true;
    default:
        return UserControl::onKeyDown(event);
    }
}

bool FolderSelectorLayer::onMouseWheel(WheelEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.direction == WheelEvent::kUp) scrollBy(-1);
    if (event.direction == WheelEvent::kDown) scrollBy(1);
    // Consumed at either end of the list as well, and for directions that do not scroll here.
    return true;
}

void FolderSelectorLayer::onRemoved(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    UserControl::onRemoved(object);
    if (!closedHandler) return;
    auto handler = std::move(closedHandler);
    // A moved-from std::function has no specified state, so it is emptied explicitly; the handler
    // then cannot be called twice.
    closedHandler = nullptr;
    // Passes the folder shown, not chosenPath; the two are the same when a folder is being chosen.
    handler(closedCode == kChosen, folder);
}

std::string FolderSelectorLayer::folderText() const {
    const Rect up = upButtonRect(layoutSize());
    std::string shown;
    // The same width draw gives the text: from the left margin to one margin before the "Up"
    // button.
    const float room = static_cast<float>(up.left - 2 * kMargin);
    // Shortened at the start, so the innermost folder names stay readable. If shortening fails,
    // the full path is shown.
    if (!ZorvGetGraphicsHelper().shortenText(shown, folder, VisualStyle::getTextFont(nullptr), room,
                                             IGraphicsHelper::kShortenStart))
        return folder;
    return shown;
}

void FolderSelectorLayer::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const Rect size = layoutSize();
    const std::int32_t width = size.width();
    const std::int32_t rows = visibleRows(size);
    const RectF all(size);
    port.fillRect(all, Brush(Color(40, 40, 46)));
    port.drawRect(all, Pen(Color(120, 120, 130)));
    const Font font = VisualStyle::getTextFont(nullptr);
    const Brush textBrush(Color(236, 236, 240));
    const Brush pathBrush(Color(180, 180, 190));
    std::string heading = title;
    // The caller's title comes first; without one the heading follows the purpose and, when
    // saving, names the file.
    if (heading.empty())
        heading = purpose == kOpenFile   ? "Open a file"
                  : purpose == kSaveFile ? "Save \"" + fileName + "\" in"
                                         : "Choose a folder";
    port.drawText(heading, RectF(kMargin, kMargin, static_cast<float>(width - kMargin), 36), font, textBrush,
                  kAlignLeft);
    const Rect up = upButtonRect(size);
    port.drawText(folderText(),
                  RectF(kMargin, static_cast<float>(up.top), static_cast<float>(up.left - kMargin),
                        static_cast<float>(up.bottom)),
                  font, pathBrush, kAlignLeft);
    drawLayerButton(port, up, "Up", false, font, textBrush);
    // Spans exactly the whole rows that fit, so the frame matches what partAt can hit.
    const Rect list(kMargin, kListTop, width - kMargin, kListTop + rows * kRowHeight);
    port.fillRect(RectF(list), Brush(Color(28, 28, 32)));
    for (std::int32_t slot = 0; slot < rows; ++slot) {
        const std::int32_t index = firstRow + slot;
        if (index >= countRows()) break;
        const Rect row = rowRect(slot, size);
        const auto folders = static_cast<std::int32_t>(entries.size());
        // Folders end with a slash; files are drawn in the path's colour. Names sit in the middle of
        // their rows: at the top, the first one's were cut by the list's frame.
        const bool isFile = index >= folders;
        // marked counts within the files, so the folders are subtracted before comparing. The fill
        // goes down before the name, which would otherwise be covered.
        if (isFile && index - folders == marked) port.fillRect(RectF(row), Brush(Color(70, 110, 180)));
        // Only when opening do folders and files share the list, so only then does a folder need
        // its slash.
        port.drawText(isFile ? files[static_cast<std::size_t>(index - folders)]
                             : entries[static_cast<std::size_t>(index)] + (purpose == kOpenFile ? "/" : ""),
                      RectF(static_cast<float>(row.left + 8), static_cast<float>(row.top),
                            static_cast<float>(row.right - 8), static_cast<float>(row.bottom)),
                      font, isFile ? pathBrush : textBrush, kAlignLeft | kAlignVCenter);
    }
    port.drawRect(RectF(list), Pen(Color(90, 90, 100)));
    // Opening, "Open" shows as the default button once a file is marked.
    drawLayerButton(port, chooseButtonRect(size),
                    purpose == kOpenFile   ? "Open"
                    : purpose == kSaveFile ? "Save"
                                           : "Choose",
                    purpose != kOpenFile || marked >= 0, font, textBrush);
    drawLayerButton(port, cancelButtonRect(size), "Cancel", false, font, textBrush);
}

// ---- FolderSelector -------------------------------------------------------------------------------------

namespace {

/** The newest window, or null. */
IView* newestOpenWindow() {
    IGUI& gui = ZorvGetGUI();
    const std::int32_t windows = gui.countWindows();
    return windows > 0 ? gui.getWindow(windows - 1) : nullptr;
}

Rect centredIn(IView* window) {
    const Rect size = window->getSize();
    return Rect::fromSize((size.width() - FolderSelectorLayer::kWidth) / 2,
                          (size.height() - FolderSelectorLayer::kHeight) / 2, FolderSelectorLayer::kWidth,
                          FolderSelectorLayer::kHeight);
}

} // namespace

// The path is not checked here: the layer's constructor looks for the nearest existing folder at
// each run. Null counts as empty, which leads to the home folder.
void FolderSelector::setFolder(const char* path) {
    TZ_ASSERT_MAIN_THREAD();
    start = path ? path : "";
}

// The return value says whether a scripted reply was found, answered whether it picked a folder.
// An "OK" with a relative or empty path is still a used reply, but counts as canceled.
bool FolderSelector::takeScripted(const std::string& title, bool& answered) {
    ScriptedReply scripted;
    if (!ZorvIsHeadlessGUI() || !ZorvGetHeadlessUI().takeReply(kHeadlessName, title, 0, scripted))
        return false;
    const std::string answer = normalFolder(scripted.answer);
    answered = scripted.reply == kDialogOkay && !answer.empty();
    if (answered) chosen = answer;
    return true;
}

void FolderSelector::record(const std::string& title, bool scripted) {
    if (!ZorvIsHeadlessGUI()) return;
    ShownUI shown;
    shown.what = kHeadlessName;
    shown.text = title;
    // Derived from chosen, so record has to be called after the run's answer is settled.
    shown.reply = chosen.empty() ? kDialogCancel : kDialogOkay;
    shown.scripted = scripted;
    shown.answer = chosen;
    ZorvGetHeadlessUI().record(std::move(shown));
}

bool FolderSelector::run(const IString* titleText) {
    TZ_ASSERT_MAIN_THREAD();
    // Cleared so that a canceled run cannot leave the answer of an earlier one behind.
    chosen.clear();
    const std::string title = ZorvUtf8Of(titleText);
    bool answered = false;
    if (takeScripted(title, answered)) {
        record(title, true);
        return answered;
    }
    // With no window nothing is shown: chosen stays empty and the run counts as canceled.
    if (IView* window = newestOpenWindow()) {
        auto* control = new FolderSelectorLayer(title, start);
        ObjectRef<IView> layer = adoptRef(control->getView());
        if (layer &&
            ZorvRunPopup(window, layer.get(), centredIn(window), kPopupModal) == FolderSelectorLayer::kChosen)
            chosen = control->getChosenPath();
    }
    record(title, false);
    return !chosen.empty();
}

// Returns an operation whose integer result is 1 for a chosen folder and 0 otherwise; the path
// itself is in chosen. Null comes back only if no controllable operation could be made.
IAsyncOperation* FolderSelector::runAsync(const IString* titleText) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IAsyncOperation> operation = adoptRef(ZorvCreateAsyncOperation());
    ObjectRef<IAsyncOperationControl> control =
        adoptRef(operation ? tz::queryInterface<IAsyncOperationControl>(operation.get()) : nullptr);
    if (!control) return nullptr;
    control->setState(IAsyncOperation::kStarted);
    IView* window = ZorvIsHeadlessGUI() ? nullptr : newestOpenWindow();
    if (!window) {
        // Headless (or no window): answered now, delivered at the next turn as the caller expects.
        VariantData result;
        result.type = VariantData::kInt;
        result.intValue = run(titleText) ? 1 : 0;
        ZorvFinishAsyncOperation(operation.get(), result, IAsyncOperation::kCompleted, true);
        return operation.detach();
    }
    chosen.clear();
    auto* layerControl = new FolderSelectorLayer(ZorvUtf8Of(titleText), start);
    ObjectRef<IView> layer = adoptRef(layerControl->getView());
    // The handler holds this selector and the operation, so both last until the layer closes even
    // if the caller lets go of them.
    ObjectRef<FolderSelector> self(this);
    ObjectRef<IAsyncOperation> pending(operation.get());
    layerControl->setClosedHandler([self, pending](bool wasChosen, const std::string& folder) {
        TZ_ASSERT_MAIN_THREAD();
        self->chosen = wasChosen ? folder : std::string();
        VariantData result;
        result.type = VariantData::kInt;
        result.intValue = wasChosen ? 1 : 0;
        ZorvFinishAsyncOperation(pending.get(), result, IAsyncOperation::kCompleted, true);
    });
    if (!layer || !ZorvShowPopup(window, layer.get(), centredIn(window), kPopupModal)) {
        // Emptied before finishing here, or removal of the layer could finish the same operation a
        // second time. The caller sees an ordinary completed result of 0, as for a cancel.
        layerControl->setClosedHandler({});
        VariantData result;
        result.type = VariantData::kInt;
        result.intValue = 0;
        ZorvFinishAsyncOperation(operation.get(), result, IAsyncOperation::kCompleted, true);
    }
    // Hands this function's reference to the caller, who has to release it.
    return operation.detach();
}

void registerFolderSelector() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetPlugInManager().registerFactory(FolderSelector::kClassID, [] {
        // The cast goes through IFolderSelector, so the pointer handed out is the IUnknown of that
        // interface.
        return static_cast<IUnknown*>(static_cast<IFolderSelector*>(new FolderSelector));
    });
}

void unregisterFolderSelector() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetPlugInManager().unregisterFactory(FolderSelector::kClassID);
}

} // namespace tz

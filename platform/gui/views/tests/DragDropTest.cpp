/*
 * Checks how dropped texts become paths, how a drag travels across the views of a window, and how
 * sprites are drawn over them. The path check is called directly; the other tests use one window
 * with two views side by side, whose controllers and drag handlers append to a shared log. Input
 * that must take effect at once goes through send, while the moves and the release of a drag
 * operation are only queued, because its run takes them from the queue. The place where a drag
 * starts must therefore be sent before the run.
 */
#include "platform/gui/views/DragDrop.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/Sprite.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tz::test {
namespace {

// ---- the check of dropped texts --------------------------------------------------------------------------

class DroppedPathCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion here stops the set-up and skips the test body, so no test compares
        // paths in a folder that was never made.
        ASSERT_TRUE(folder.isValid());
        // The space in the name matters: the URL cases need a character that has to be written as
        // an escape.
        folder.write("a file.txt", "x");
        folder.write("sub/b.txt", "y");
    }
    TemporaryFolder folder;
};

TEST_F(DroppedPathCheck, OnlyExistingLocalPathsPass) {
    const std::string file = folder.at("a file.txt");
    const std::string sub = folder.at("sub");
    std::string escaped = file;
    // Turns "a file.txt" into "a%20file.txt". The search has to find a space, as replace throws
    // when given npos for a position.
    escaped.replace(escaped.find(' '), 1, "%20");
    struct Case {
        const char* what;
        std::string text;
        // An empty list means the text is refused. A text that passes comes back as a plain path,
        // without scheme, host, escapes, line end or trailing slash.
        std::vector<std::string> expected;
    };
    // Most refused texts differ from an accepted one in a single point. With "%00x" the text would
    // name the existing file if it were cut at the NUL, so it has to be refused as a whole; "%4"
    // lacks its second hex digit; the last path is one character longer than kMaxPathLength
    // because of its leading slash.
    const std::vector<Case> cases = {
        {"plain path", file, {file}},
        {"folder with trailing slash", sub + "/", {sub}},
        {"file URL with escapes", "file://" + escaped, {file}},
        {"file URL with localhost", "FILE://localhost" + escaped, {file}},
        {"line end of a URI list", "file://" + escaped + "\r\n", {file}},
        {"file URL of another host", "file://elsewhere" + escaped, {}},
        {"escaped NUL", "file://" + file + "%00x", {}},
        {"broken escape", "file://" + sub + "/%4", {}},
        {"web URL", "https://example.invalid/a", {}},
        {"relative path", "sub/b.txt", {}},
        {"missing path", folder.at("missing"), {}},
        {"plain text", "Hello world", {}},
        {"empty", "", {}},
        {"too long", "/" + std::string(DropLimits::kMaxPathLength, 'a'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each text is checked in a list of its own, so one case cannot hide the outcome of
        // another.
        EXPECT_EQ(ZorvCheckDroppedPaths({c.text}), c.expected);
    }
}

TEST_F(DroppedPathCheck, ThousandsOfPathsAreCapped) {
    // The same existing path is repeated, so only the cap can shorten the list. The result of
    // exactly kMaxItems also shows that duplicates are not merged.
    const std::vector<std::string> many(DropLimits::kMaxItems + 500, folder.at("sub/b.txt"));
    EXPECT_EQ(ZorvCheckDroppedPaths(many).size(), static_cast<std::size_t>(DropLimits::kMaxItems));
}

// ---- drops and drags in a window -----------------------------------------------------------------------

/** A controller whose controller object may be a data target. */
class TargetController : public RecordingViewController {
public:
    using RecordingViewController::RecordingViewController;
    // Hands out the bare pointer without retaining it here. The test that sets object has to keep
    // its own reference for as long as drags may reach the view.
    IUnknown* getControllerObject() override { return object; }
    IUnknown* object = nullptr;
};

/** A data target that accepts when told to and records what it got. */
class RecordingDataTarget : public Counted<IDataTarget> {
public:
    bool canInsertData(IUnknown*) override { return accepts; }
    bool insertData(IUnknown* data) override {
        ObjectRef<IDragItems> items = adoptRef(tz::queryInterface<IDragItems>(data));
        // The count tells three outcomes apart: -1 for data without the items face, 0 for an empty
        // list or no call at all, and otherwise the number of items.
        inserted = items ? items->countItems() : -1;
        return accepts;
    }
    bool accepts = true;
    std::int32_t inserted = 0;
};

/** Records the calls the GUI makes on the source's handler. */
class RecordingDragHandler : public Counted<IDragHandler> {
public:
    // Keeps a reference to the log, not a copy, so the log must outlive the handler.
    explicit RecordingDragHandler(Log& log) : log(log) {}
    // The four view-facing calls are accepted without a log line. Tests that compare the log see
    // just the sprite's moves and the end of the drag from this handler.
    bool dragEnter(DragEvent&) override { return true; }
    bool dragOver(DragEvent&) override { return true; }
    bool dragLeave(DragEvent&) override { return true; }
    bool drop(DragEvent&) override { return true; }
    void dragEnd() override { log.push_back("handler.end"); }
    bool hasSprite() const override { return false; }
    bool isNullHandler() const override { return false; }
    bool isActive() const override { return true; }
    void destroy() override {}
    // The position is logged as it comes. Over b the tests expect "handler.move 150,50", though
    // the same place is x = 50 in b, so the sprite's position is not given in the coordinates of
    // the view under it.
    void moveSprite(DragEvent& event) override {
        log.push_back("handler.move " + std::to_string(event.position.x) + "," +
                      std::to_string(event.position.y));
    }

private:
    Log& log;
};

// A window 200 x 100 with a at (0, 0) 100 x 100 and b at (100, 0) 100 x 100. a takes drags itself
// (copying); b has a data target.
class DragDropTest : public GUITest {
public:
    void SetUp() override {
        GUITest::SetUp();
        ASSERT_TRUE(folder.isValid());
        folder.write("song.txt", "x");
        window = makeWindow(Rect(0, 0, 200, 100));
        id = idOf(window);
        a = makeView(kUserControlViewClass, Rect(0, 0, 100, 100));
        b = makeView(kUserControlViewClass, Rect(100, 0, 200, 100));
        window->addChild(a);
        window->addChild(b);
        ca = makeRef<TargetController>("a", log);
        ca->attachTo(a);
        cb = makeRef<TargetController>("b", log);
        cb->attachTo(b);
        cb->object = target.get();
        ca->logHover = cb->logHover = false;
        // Makes a a drop target without a data target. Events of other classes get no answer here
        // (nullopt); each drag event is answered with true, and the paths of a drop are collected
        // in dropped.
        ca->answer = [this](GUIEvent& event) -> std::optional<bool> {
            if (event.eventClass != kDragEvent) return std::nullopt;
            auto& drag = static_cast<DragEvent&>(event);
            ObjectRef<IDragItems> items = adoptRef(tz::queryInterface<IDragItems>(drag.session->getItems()));
            if (drag.type == DragEvent::kDrop && items)
                for (std::int32_t i = 0; i < items->countItems(); ++i) {
                    ObjectRef<IDroppedPath> path =
                        adoptRef(tz::queryInterface<IDroppedPath>(items->getItem(i)));
                    // An item that is no path leaves a marker instead of being skipped, so a
                    // comparison of dropped with the expected paths fails visibly.
                    dropped.push_back(path ? path->getPath() : "(not a path)");
                }
            // Answering true is not enough to take a drag: a must also set a result on the
            // session. A view that only answers true ends the drag with kDropNone, as the test of
            // finished drags shows.
            if (drag.type == DragEvent::kEnter || drag.type == DragEvent::kOver)
                drag.session->setResult(IDragSession::kDropCopy);
            return true;
        };
        gui.runPass();
        // Drops the lines logged while the window was set up, so a test starts with an empty log.
        log.clear();
    }

    BackendEvent dropAt(Point at, std::vector<std::string> texts) {
        return dropInput(id, at, std::move(texts));
    }

    // Injects the event and runs a pass, so it has been handled on return. Events for a running
    // drag are injected without this pass; otherwise they would be used up before run could read
    // them.
    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }

    /** A new drag operation, as a source makes it. */
    static ObjectRef<IDragOperation> newOperation() {
        void* out = nullptr;
        // Uses EXPECT because a fatal gtest assertion needs a function returning void. On failure
        // out may stay null, which is why callers assert the returned reference before they use
        // it.
        EXPECT_EQ(ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out),
                  kResultOk);
        return adoptRef(static_cast<IDragOperation*>(out));
    }

    // Reduces the log to the lines containing ":7/", the views' drag events, and those starting
    // with "handler.". Other events, such as plain pointer moves, therefore do not disturb the
    // exact comparisons.
    Log dragLog() const {
        Log kept;
        for (const std::string& line : log)
            if (line.find(":7/") != std::string::npos || line.rfind("handler.", 0) == 0) kept.push_back(line);
        return kept;
    }

    TemporaryFolder folder;
    ObjectRef<IView> window;
    WindowId id = 0;
    ObjectRef<IView> a, b;
    ObjectRef<TargetController> ca, cb;
    ObjectRef<RecordingDataTarget> target = makeRef<RecordingDataTarget>();
    std::vector<std::string> dropped;
};

TEST_F(DragDropTest, ADropOfExistingPathsReachesTheViewAsPathsOnly) {
    const std::string song = folder.at("song.txt");
    // Four texts are dropped and one survives: the second names a missing file, the third is
    // neither an absolute path nor a file URL, and the fourth is a web URL.
    send(dropAt(Point(50, 50),
                {song, "file://" + folder.at("missing.txt"), "rm -rf /", "https://x.invalid/"}));
    EXPECT_EQ(dropped, (std::vector<std::string>{song}));
    EXPECT_EQ(dragLog(), (Log{"a:7/0", "a:7/1", "a:7/3"}));
}

TEST_F(DragDropTest, ADropOfTextAloneReachesNobody) {
    send(dropAt(Point(50, 50), {"/no/such/folder", "some text"}));
    EXPECT_TRUE(dropped.empty());
    // With no text left after the check the drag is not even started: a gets no enter, not just no
    // drop.
    EXPECT_TRUE(dragLog().empty());
}

TEST_F(DragDropTest, ADropOnADataTargetInsertsThroughIt) {
    send(dropAt(Point(150, 50), {folder.at("song.txt"), folder.path}));
    // The two items are the file and the folder itself, as existing folders pass the check too.
    EXPECT_EQ(target->inserted, 2);
    target->accepts = false;
    target->inserted = 0;
    send(dropAt(Point(150, 50), {folder.at("song.txt")}));
    // One valid path is dropped, so a call of insertData would have set the count to 1. The 0
    // shows that canInsertData is asked first and that its refusal ends the matter.
    EXPECT_EQ(target->inserted, 0) << "a target that cannot insert is not asked to";
}

TEST_F(DragDropTest, ADragOperationFollowsThePointerAndDrops) {
    void* out = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out),
              kResultOk);
    ObjectRef<IDragOperation> operation = adoptRef(static_cast<IDragOperation*>(out));
    auto handler = makeRef<RecordingDragHandler>(log);
    auto item = makeRef<RecordingDataTarget>(); // any object will do as an item
    operation->setDragHandler(handler);
    operation->addData(item, 1);
    // Sent, not queued: the drag begins at the pointer's last handled place, so a is the first
    // view entered.
    send(moveTo(id, Point(50, 50), 0)); // the pointer is over a
    log.clear();
    // Move and release wait in the queue until run reads them. Nothing reaches b before that, and
    // the result is still kDropNone.
    backend->inject(moveTo(id, Point(150, 50)));
    backend->inject(releaseAt(id, Point(150, 50)));
    EXPECT_EQ(operation->getResult(), IDragSession::kDropNone) << "before the run";
    EXPECT_EQ(operation->run(), IDragSession::kDropCopy);
    EXPECT_EQ(operation->getResult(), IDragSession::kDropCopy) << "the result stays readable after the run";
    // At the move b is entered before a is left. The release first repeats the over and the
    // sprite's move at its own place, then drops, and the handler's end comes last.
    EXPECT_EQ(dragLog(), (Log{"a:7/0", "a:7/1", "handler.move 50,50",                    // the start
                              "b:7/0", "a:7/2", "b:7/1", "handler.move 150,50",          // the move
                              "b:7/1", "handler.move 150,50", "b:7/3", "handler.end"})); // the release
    // The target receives the added object wrapped in a list of items, which is why it counts 1
    // and not -1.
    EXPECT_EQ(target->inserted, 1);
}

// A touch drag runs where the touch is down, wherever the mouse pointer rests: it follows the touch from a
// to b and drops where the touch ends.
TEST_F(DragDropTest, ATouchDragFollowsTheTouchNotThePointer) {
    ObjectRef<IView> other = makeWindow(Rect(300, 0, 500, 100));
    struct Case {
        const char* what;
        WindowId pointerWindow;
        Point pointer;
    };
    // In both cases the pointer is not over a, so a drag that started at the pointer could not log
    // a's enter first.
    const Case cases[] = {
        {"the pointer over another window", idOf(other), Point(50, 50)},
        {"the pointer outside every window", id, Point(-100, 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        send(moveTo(c.pointerWindow, c.pointer, 0));
        // The touch has to be down before the run, since its place (50, 50) is where the drag
        // starts.
        send(touchInput(id, TouchEvent::kBegin, 1, Point(50, 50)));
        ObjectRef<IDragOperation> operation = newOperation();
        ASSERT_TRUE(operation);
        operation->setTouchInput(true);
        auto item = makeRef<RecordingDataTarget>();
        operation->addData(item, 1);
        // Both cases share the target, so a count left from the first would hide a missing drop in
        // the second.
        target->inserted = 0;
        log.clear();
        backend->inject(touchInput(id, TouchEvent::kMove, 1, Point(150, 50)));
        backend->inject(touchInput(id, TouchEvent::kEnd, 1, Point(150, 50)));
        EXPECT_EQ(operation->run(), IDragSession::kDropCopy);
        EXPECT_EQ(dragLog(), (Log{"a:7/0", "a:7/1", "b:7/0", "a:7/2", "b:7/1", "b:7/1", "b:7/3"}));
        EXPECT_EQ(target->inserted, 1);
    }
}

/** Logs every call of the view-facing drag face under a name. */
class LoggingDragHandler : public Counted<IDragHandler> {
public:
    LoggingDragHandler(const char* name, Log& log) : name(name), log(log) {}
    bool dragEnter(DragEvent& event) override { return note("enter", event); }
    bool dragOver(DragEvent& event) override { return note("over", event); }
    bool dragLeave(DragEvent& event) override { return note("leave", event); }
    bool drop(DragEvent& event) override { return note("drop", event); }
    void dragEnd() override { log.push_back(name + ".end"); }
    bool hasSprite() const override { return false; }
    bool isNullHandler() const override { return false; }
    bool isActive() const override { return true; }
    void destroy() override {}
    void moveSprite(DragEvent&) override {}

private:
    // Logs the x the handler is given and accepts the call. Window x = 150 over b, whose left edge
    // is at 100, gives "tabs.enter 50", so the coordinates are those of the view.
    bool note(const char* what, const DragEvent& event) {
        log.push_back(name + "." + what + " " + std::to_string(event.position.x));
        return true;
    }
    std::string name;
    Log& log;
};

/** A data target that installs its handler on the session of a drag entering its view. */
class InstallingTarget : public RecordingDataTarget {
public:
    explicit InstallingTarget(Log& log, const char* name = "tabs")
        : handler(makeRef<LoggingDragHandler>(name, log)) {}
    // Refuses before touching the session when the data is unwelcome or session or view is null. A
    // handler already on the session stays, so being asked again during the same drag does not
    // replace it.
    bool canInsertDrag(IUnknown* data, IDragSession* session, IView* view) override {
        if (!canInsertData(data) || !session || !view) return false;
        if (!session->getTargetHandler()) session->setTargetHandler(handler.get());
        return true;
    }
    ObjectRef<LoggingDragHandler> handler;
};

// A target may give the drag over its view to a handler it installs on the session: the handler, not the
// target, gets the enter, moves, drop or leave (in the view's coordinates), and its end with the drag or
// as the drag leaves the view.
TEST_F(DragDropTest, TheHandlerATargetInstallsTakesTheDragOverItsView) {
    auto installing = makeRef<InstallingTarget>(log);
    cb->object = installing.get();
    struct Case {
        const char* what;
        Point release;
        std::int32_t result;
        Log expected;
    };
    // In the first case the pointer goes to window x 150 and then 160, which is 50 and 60 in b;
    // the release adds a second over at 60 before the drop. In the second it goes back to window x
    // 50, so the leave reads 50 - 100 = -50, and a then takes the drop, which keeps the result at
    // kDropCopy.
    const Case cases[] = {
        {"dropped on the view",
         Point(160, 50),
         IDragSession::kDropCopy,
         {"tabs.enter 50", "tabs.over 50", "tabs.over 60", "tabs.over 60", "tabs.drop 60", "tabs.end"}},
        {"dropped on another view after leaving it",
         Point(50, 50),
         IDragSession::kDropCopy,
         {"tabs.enter 50", "tabs.over 50", "tabs.leave -50", "tabs.end"}},
    };
    for (const Case& c : cases) {
        ObjectRef<IDragOperation> operation = newOperation();
        ASSERT_TRUE(operation);
        auto item = makeRef<RecordingDataTarget>();
        operation->addData(item, 1);
        send(moveTo(id, Point(50, 50), 0));
        log.clear();
        backend->inject(moveTo(id, Point(150, 50)));
        backend->inject(moveTo(id, c.release));
        backend->inject(releaseAt(id, c.release));
        EXPECT_EQ(operation->run(), c.result) << c.what;
        Log handlerLog;
        for (const std::string& line : log)
            if (line.rfind("tabs.", 0) == 0) handlerLog.push_back(line);
        EXPECT_EQ(handlerLog, c.expected) << c.what;
        EXPECT_EQ(installing->inserted, 0) << c.what << ": the target itself inserts nothing";
        // release reports the references left. Retaining first keeps the handler alive through the
        // check, and the remaining 1 is the target's own reference.
        installing->handler->retain();
        EXPECT_EQ(installing->handler->release(), 1) << c.what << ": the session let its handler go";
    }
}

// From one target's view to another's: the next view's enter comes first, so the handler of the view left
// gets its leave and end before the next target installs its own.
TEST_F(DragDropTest, AHandlerLeavesBeforeTheNextViewsTargetInstallsItsOwn) {
    auto left = makeRef<InstallingTarget>(log, "b");
    auto next = makeRef<InstallingTarget>(log, "a");
    cb->object = left.get();
    ca->object = next.get();
    ca->answer = nullptr; // a's drag goes to its target
    ObjectRef<IDragOperation> operation = newOperation();
    ASSERT_TRUE(operation);
    auto item = makeRef<RecordingDataTarget>();
    operation->addData(item, 1);
    send(moveTo(id, Point(150, 50), 0));
    log.clear();
    backend->inject(moveTo(id, Point(50, 50)));
    backend->inject(releaseAt(id, Point(50, 50)));
    EXPECT_EQ(operation->run(), IDragSession::kDropCopy);
    Log handlers;
    // Handler lines have a dot after the name while the views' own lines have a colon, so "a:7/0"
    // is not picked up here.
    for (const std::string& line : log)
        if (line.rfind("a.", 0) == 0 || line.rfind("b.", 0) == 0) handlers.push_back(line);
    // b.leave carries 50, the pointer's x in a, because it comes while a is being entered; in b's
    // coordinates the place would be -50.
    EXPECT_EQ(handlers, (Log{"b.enter 50", "b.over 50", "b.leave 50", "b.end", "a.enter 50", "a.over 50",
                             "a.over 50", "a.drop 50", "a.end"}));
}

TEST_F(DragDropTest, TheViewsUnderADragSeeTheImageItsSourceGave) {
    void* out = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out),
              kResultOk);
    ObjectRef<IDragOperation> operation = adoptRef(static_cast<IDragOperation*>(out));
    operation->setImageSize(Rect(10, 20, 40, 35));
    operation->setImageOffset(Point(5, 6));
    std::vector<std::string> seen;
    // Replaces a's usual answer and sets no result, so the drag is observed but not taken.
    ca->answer = [&seen](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass != kDragEvent) return std::nullopt;
        IDragSession* session = static_cast<DragEvent&>(event).session;
        // The image is asked of the session, not of the operation, as a view under the drag gets
        // to see only the session.
        ObjectRef<IDragImage> image = adoptRef(tz::queryInterface<IDragImage>(session));
        if (!image) {
            seen.push_back("no image");
        } else {
            const Rect size = image->getImageSize();
            const Point offset = image->getImageOffset();
            seen.push_back(std::to_string(size.left) + "," + std::to_string(size.top) + "," +
                           std::to_string(size.right) + "," + std::to_string(size.bottom) + " at " +
                           std::to_string(offset.x) + "," + std::to_string(offset.y));
        }
        return true;
    };
    send(moveTo(id, Point(50, 50), 0));
    operation->run();
    ASSERT_FALSE(seen.empty());
    // The first entry is checked because the image must be there from the first drag event on. The
    // rectangle arrives unchanged, with its left and top of 10 and 20 kept.
    EXPECT_EQ(seen.front(), "10,20,40,35 at 5,6");
}

TEST_F(DragDropTest, AHeadlessDragWithNothingQueuedEndsWithoutADrop) {
    void* out = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out),
              kResultOk);
    ObjectRef<IDragOperation> operation = adoptRef(static_cast<IDragOperation*>(out));
    auto handler = makeRef<RecordingDragHandler>(log);
    operation->setDragHandler(handler);
    send(moveTo(id, Point(50, 50), 0));
    log.clear();
    EXPECT_EQ(operation->run(), IDragSession::kDropNone);
    // The run returns instead of waiting for input. Although a set kDropCopy on entering, no
    // release came, so a is left, not dropped on, and the result is kDropNone.
    EXPECT_EQ(dragLog(), (Log{"a:7/0", "a:7/1", "handler.move 50,50", "a:7/2", "handler.end"}));
    EXPECT_TRUE(dropped.empty());
}

TEST_F(DragDropTest, AFinishedDragHandedOnAsItsResultAnswersTheOutcome) {
    // Whoever receives a finished drag (as the argument of a view's "itemDragDone") asks the object for the
    // result face, whose identifier is the drag operation's: one face answers both.
    const struct {
        const char* what;
        bool dropOnTarget;
        std::int32_t allowed;
        std::int32_t expected;
    } cases[] = {
        {"dropped on a data target", true, 0, IDragSession::kDropCopy},
        {"released over a view that takes nothing", false, 0, IDragSession::kDropNone},
        {"the source allows only moving", true, IDragSession::kDropMove, IDragSession::kDropNone},
    };
    for (const auto& c : cases) {
        void* out = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out),
                  kResultOk);
        ObjectRef<IDragOperation> operation = adoptRef(static_cast<IDragOperation*>(out));
        auto item = makeRef<RecordingDataTarget>();
        operation->addData(item, 1);
        // An effect of 0 sets no limit, as the first case still ends in a copy. With only
        // kDropMove allowed, the copy b would make is ruled out and the drag ends with kDropNone.
        operation->setDropEffect(c.allowed);
        // The replaced answer stays for the following case too, which does no harm there since
        // that drag is released over b.
        if (!c.dropOnTarget) // a answers its drag events without taking the drag
            ca->answer = [](GUIEvent& event) -> std::optional<bool> {
                if (event.eventClass == kDragEvent) return true;
                return std::nullopt;
            };
        send(moveTo(id, Point(50, 50), 0));
        const Point release = c.dropOnTarget ? Point(150, 50) : Point(50, 50);
        backend->inject(moveTo(id, release));
        backend->inject(releaseAt(id, release));
        const std::int32_t ran = operation->run();
        void* face = nullptr;
        // Asks by the written-out identifier instead of IDragOperation::iid, so the test fails if
        // the two ever differ. The cast below relies on their being the same.
        ASSERT_EQ(operation->queryInterface(
                      UID(0x243933EE, 0xB13A, 0x4053, 0x98, 0x64, 0x33, 0x2F, 0x58, 0x61, 0xB0, 0x82), &face),
                  kResultOk)
            << c.what;
        ObjectRef<IDragOperation> result = adoptRef(static_cast<IDragOperation*>(face));
        EXPECT_EQ(result->getResult(), c.expected) << c.what;
        EXPECT_EQ(ran, c.expected) << c.what;
    }
}

// ---- sprites -------------------------------------------------------------------------------------------

class FillDrawable : public Counted<IDrawable> {
public:
    FillDrawable(Color color, float opacity) : color(color), opacity(opacity) {}
    // Fills with the plain colour and leaves the opacity out; whoever draws the sprite has to
    // blend by getOpacity.
    void draw(IGraphicsPort& port, const Rect& rect) override { port.fillRect(RectF(rect), Brush(color)); }
    float getOpacity() const override { return opacity; }
    void update() override {}

private:
    Color color;
    float opacity;
};

// Reuses the window with a and b, so sprites can be placed relative to one view while they lie
// over the other.
class SpriteTest : public DragDropTest {
public:
    ObjectRef<ISprite> makeSprite() {
        void* out = nullptr;
        EXPECT_EQ(ZorvGetPlugInManager().createInstance(kSpriteClass, ISprite::iid, &out), kResultOk);
        return adoptRef(static_cast<ISprite*>(out));
    }
    // Reads the presented picture, so a pass has to run after a change before the new colour
    // shows. Without a picture it returns a default Color.
    Color shownAt(std::int32_t x, std::int32_t y) {
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(id));
        return shown ? shown->getPixel(x, y) : Color();
    }
};

TEST_F(SpriteTest, ASpriteShowsItsDrawableAtItsOpacityAboveTheViews) {
    ca->fill = Color(255, 0, 0);
    // The window has already been drawn once during set-up, so the new fill shows only after a is
    // invalidated.
    a->invalidate(Rect(0, 0, 100, 100));
    auto half = makeRef<FillDrawable>(Color(0, 0, 255), 0.5f);
    ObjectRef<ISprite> sprite = makeSprite();
    // b starts at x = 100, so the sprite covers window x 20 to 40 and y 10 to 30. The point (25,
    // 15) lies in it and (45, 15) just beside it.
    ASSERT_TRUE(sprite->construct(b, Rect(-80, 10, -60, 30), half, 0)); // in b's coordinates: over a
    sprite->show();
    gui.runPass();
    EXPECT_TRUE(sprite->isVisible());
    const Color mixed = shownAt(25, 15);
    // Half of red 255 and half of blue 255 give about 128 and 127; the tolerance of 2 leaves room
    // for rounding.
    EXPECT_NEAR(mixed.red, 128, 2);
    EXPECT_EQ(mixed.green, 0);
    EXPECT_NEAR(mixed.blue, 127, 2);
    EXPECT_EQ(shownAt(45, 15), Color(255, 0, 0));

    // The new place is in b's coordinates as well: (-60, 50) is window (40, 50), so the sprite now
    // covers (45, 55) and has left (25, 15).
    sprite->moveTo(Point(-60, 50));
    gui.runPass();
    EXPECT_EQ(shownAt(25, 15), Color(255, 0, 0)) << "the old place shows the view again";
    EXPECT_NEAR(shownAt(45, 55).blue, 127, 2);
    EXPECT_EQ(sprite->getRect(), Rect(-60, 50, -40, 70));

    log.clear();
    send(pressAt(id, Point(45, 55))); // the pointer passes through a sprite
    EXPECT_EQ(log.front(), "a:2/0");
    sprite->hide();
    gui.runPass();
    EXPECT_FALSE(sprite->isVisible());
    EXPECT_EQ(shownAt(45, 55), Color(255, 0, 0));
}

TEST_F(SpriteTest, ASpriteKeepsItsPlacePartlyOutsideTheWindow) {
    auto opaque = makeRef<FillDrawable>(Color(0, 0, 255), 1.0f);
    ObjectRef<ISprite> sprite = makeSprite();
    ASSERT_TRUE(sprite->construct(window, Rect(190, 90, 220, 120), opaque, 0));
    sprite->show();
    gui.runPass();
    // The window ends at (200, 100), yet the popup that carries the sprite keeps its full 30 x 30
    // size instead of being clipped. Only the part inside, such as (195, 95), can be seen.
    EXPECT_EQ(ZorvGetPopup(window, 0)->getSize(), Rect(190, 90, 220, 120));
    EXPECT_EQ(shownAt(195, 95), Color(0, 0, 255));
    // Without a view there is nothing to place the sprite in, so construct has to report failure.
    EXPECT_FALSE(makeSprite()->construct(nullptr, Rect(), opaque, 0));
}

} // namespace
} // namespace tz::test

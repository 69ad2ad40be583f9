/*
 * Checks EditTool, EditToolMode and ToolCollection without a window or a real tool bar.
 * CountingTheme supplies cursors and counts the requests, TestToolView hands that theme to the
 * tool, and Chooser plays the tool bar that names the current tool. The tests cover when a tool
 * asks for its cursor, what an unconfigured tool answers, what a copy shares with its source and
 * what it duplicates, and how a collection picks its active tool.
 */
#include "library/editing/tools/EditTool.h"

#include "library/editing/tools/testing/ToolTesting.h"
#include "platform/gui/views/Events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::CountingTheme;
using test::TestToolView;

ObjectRef<EditToolMode> mode(const char* name) {
    auto made = makeRef<EditToolMode>();
    made->setName(name);
    made->setTitle(String(name));
    return made;
}

/** A chooser whose current item is named by a text, or none. */
class Chooser final : public IToolChooser {
public:
    // Hands out the pointer as it is, without a copy, so a test must assign text that outlives its
    // use, such as a literal.
    const char* getCurrentToolName() const override { return current; }
    void detachCollection(ToolCollection& collection) override { collection.setToolBar(nullptr); }
    const char* current = nullptr;
};

TEST(EditToolTest, CursorIsFetchedOnceOnEnterAndAgainOnEveryUpdate) {
    auto theme = makeRef<CountingTheme>();
    theme->cursorSystem["pencil"] = 7;
    TestToolView view(theme.get());
    struct Case {
        const char* what;
        const char* cursorName;
        std::int32_t requestsAfterTwoEnters;
        std::int32_t requestsAfterTwoUpdates;
        bool holdsCursor;
    };
    // The counts add up over the row. A cursor once found is kept, so the second enter asks
    // nothing (1), while two updates ask twice more (3). An unknown name leaves nothing to keep,
    // so each enter asks again (2, then 4). An empty name never reaches the theme.
    const Case cases[] = {
        {"known cursor", "pencil", 1, 3, true},
        {"unknown cursor", "brush", 2, 4, false},
        {"no cursor name", "", 0, 0, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        theme->requests = 0;
        auto tool = makeRef<EditTool>("t", String("T"));
        tool->setCursorName(row.cursorName);
        tool->onMouseEnter(view, MouseEvent());
        tool->onMouseEnter(view, MouseEvent());
        EXPECT_EQ(theme->requests, row.requestsAfterTwoEnters);
        tool->updateCursor(view);
        tool->updateCursor(view);
        EXPECT_EQ(theme->requests, row.requestsAfterTwoUpdates);
        EXPECT_EQ(tool->getCursor() != nullptr, row.holdsCursor);
        if (row.holdsCursor) {
            EXPECT_EQ(tool->getCursor()->getRecord().systemCursor, 7);
        }
    }
    // A view may have no theme at all; the tool then stays without a cursor even though it has a
    // cursor name.
    TestToolView withoutTheme;
    auto tool = makeRef<EditTool>("t", String("T"));
    tool->setCursorName("pencil");
    tool->onMouseEnter(withoutTheme, MouseEvent());
    EXPECT_EQ(tool->getCursor(), nullptr);
}

TEST(EditToolTest, DefaultsAnswerNothing) {
    TestToolView view;
    auto tool = makeRef<EditTool>();
    EXPECT_STREQ(tool->getName(), "");
    EXPECT_TRUE(tool->getTitle().isEmpty());
    EXPECT_EQ(tool->createEditHandler(view, MouseEvent()), nullptr);
    EXPECT_EQ(tool->createTouchHandler(view, TouchEvent()), nullptr);
    EXPECT_EQ(tool->findHelp(view, MouseEvent()), nullptr);
    EXPECT_TRUE(tool->getTooltip().isEmpty());
    EXPECT_EQ(tool->getActiveMode(), nullptr);
    EXPECT_FALSE(tool->wantsCrossCursor());
}

TEST(EditToolTest, CopyHoldsItsOwnModesCursorAndActiveMode) {
    auto theme = makeRef<CountingTheme>();
    theme->cursorSystem["pencil"] = 7;
    TestToolView view(theme.get());
    auto source = makeRef<EditTool>("draw", String("Draw"));
    source->setCursorName("pencil");
    source->setFlags(EditTool::kCrossCursor);
    source->setIgnoreModifier(0x8);
    auto modeHandler = makeRef<EditTool>("inner", String("Inner"));
    source->addMode(mode("line"));
    auto curve = mode("curve");
    curve->setHandler(modeHandler);
    source->addMode(curve);
    source->setActiveMode(curve.get());
    source->onMouseEnter(view, MouseEvent());
    // This reference of the test's own keeps the cursor alive past both tools, for the last check.
    ObjectRef<ToolCursor> cursor(source->getCursor());
    ASSERT_NE(cursor, nullptr);

    auto copy = adoptRef(static_cast<EditTool*>(source->clone()));
    EXPECT_STREQ(copy->getName(), "draw");
    EXPECT_STREQ(copy->getCursorName(), "pencil");
    EXPECT_TRUE(copy->wantsCrossCursor());
    EXPECT_EQ(copy->getIgnoreModifier(), 0x8);
    EXPECT_EQ(copy->getCursor(), cursor.get()) << "the cursor object is shared";
    ASSERT_EQ(copy->getModes().count(), 2);
    ASSERT_NE(copy->getActiveMode(), nullptr);
    EXPECT_NE(copy->getActiveMode(), curve.get()) << "the copy's own clone, not the source's mode";
    // The active mode must be one from the copy's own list, at the same index as in the source, or
    // it would depend on the source's lifetime.
    EXPECT_EQ(copy->getActiveMode(), copy->getModes().at(1));
    // The mode is cloned, but its handler is the same object in both.
    EXPECT_EQ(copy->getActiveMode()->getHandler(), modeHandler.get());

    // Both references have to go, as curve would otherwise keep the source's mode alive and hide a
    // copy that still pointed at it.
    source = nullptr;
    curve = nullptr;
    EXPECT_STREQ(copy->getActiveMode()->getName(), "curve") << "still valid after the source went";
    copy = nullptr;
    // A tool that released a cursor reference it never took would have destroyed the cursor by
    // now.
    EXPECT_EQ(cursor->getRecord().systemCursor, 7) << "each tool held its own reference";
}

TEST(EditToolTest, ActiveToolFollowsTheToolBarsCurrentItemByExactName) {
    // Declared before the collection, so that it is destroyed after it: the collection is still
    // attached to this chooser when the test ends.
    Chooser chooser;
    auto collection = makeRef<ToolCollection>();
    EXPECT_EQ(collection->getActiveTool(), nullptr);
    collection->addTool(makeRef<EditTool>("a", String("A")));
    collection->addTool(makeRef<EditTool>("b", String("B")));
    struct Case {
        const char* what;
        bool attached;
        const char* current;
        const char* active;
    };
    // A name that matches no tool, a null name and a missing tool bar all fall back to the first
    // tool, "a"; a collection that has tools therefore has an active one too.
    const Case cases[] = {
        {"no tool bar", false, nullptr, "a"},           {"current item b", true, "b", "b"},
        {"current item names no tool", true, "c", "a"}, {"names differ in case", true, "B", "a"},
        {"no current item", true, nullptr, "a"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        chooser.current = row.current;
        collection->setToolBar(row.attached ? &chooser : nullptr);
        ASSERT_NE(collection->getActiveTool(), nullptr);
        EXPECT_STREQ(collection->getActiveTool()->getName(), row.active);
    }
    EXPECT_EQ(collection->findTool("c"), nullptr);
    EXPECT_EQ(collection->findTool(nullptr), nullptr);

    // The source must be attached with "b" current here, or the copy's answer of "a" would not
    // show that it left the tool bar behind.
    chooser.current = "b";
    collection->setToolBar(&chooser);
    auto copy = adoptRef(static_cast<ToolCollection*>(collection->clone()));
    EXPECT_EQ(copy->getToolBar(), nullptr) << "a copy is in no tool bar's list";
    EXPECT_STREQ(copy->getActiveTool()->getName(), "a");
    EXPECT_NE(copy->findTool("b"), collection->findTool("b")) << "clones of the tools";
}

} // namespace
} // namespace tz

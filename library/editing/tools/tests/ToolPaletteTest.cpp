/*
 * Checks how a palette lists the tools of a tool bar and how picking an entry changes that bar.
 * Both tests call registerToolBarClasses, build a bar from small test tools and derive the palette
 * from it with fromToolBar. The first compares titles and index pairs with a table, then looks at
 * the cell size and index conversion. The second drives the bar through a connected list parameter
 * and reads the result back from both bar and palette.
 */
#include "library/editing/tools/ToolPalette.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/ListParam.h"
#include "library/editing/model/testing/EditTesting.h"
#include "library/editing/tools/testing/ToolTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::makeTool;

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

TEST(ToolPaletteTest, EntriesPerToolOrPerModeWithTheirIndexes) {
    registerToolBarClasses();
    auto bar = makeRef<ToolBar>();
    bar->addTool(*makeTool("arrow"));
    bar->addTool(*makeTool("pen", {"line", "curve"}));
    bar->addTool(*makeTool("brush", {"soft", "hard"}, EditTool::kIgnoresModeIcons));
    // A single mode adds no entry of its own: the tool is listed once, with mode -1, just like a
    // tool without modes. The flag on "brush" has the same effect for its two modes.
    bar->addTool(*makeTool("knife", {"only"}));
    auto palette = ToolPalette::fromToolBar(*bar);
    struct Row {
        std::string title;
        std::int32_t tool, mode;
    };
    const std::vector<Row> expected = {
        {"arrow", 0, -1}, {"pen - line", 1, 0}, {"pen - curve", 1, 1}, {"brush", 2, -1}, {"knife", 3, -1}};
    ASSERT_EQ(palette->countEntries(), static_cast<std::int32_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].title);
        const auto index = static_cast<std::int32_t>(i);
        String title;
        ASSERT_TRUE(palette->getTitle(title, index));
        EXPECT_EQ(text(title), expected[i].title);
        EXPECT_EQ(palette->entryAt(index)->toolIndex, expected[i].tool);
        EXPECT_EQ(palette->entryAt(index)->modeIndex, expected[i].mode);
    }
    // Five entries make 0 to 4 the valid range, so 5 and -1 lie just outside it at either end.
    String none;
    EXPECT_FALSE(palette->getTitle(none, 5));
    EXPECT_EQ(palette->getIcon(-1), nullptr);

    std::int32_t columns = 0, width = 0, height = 0;
    EXPECT_TRUE(palette->getCellSize(columns, width, height));
    EXPECT_EQ(columns, 5);
    // Six more make 11 entries: five gave five columns, eleven stop at eight.
    for (int i = 0; i < 6; ++i)
        palette->addEntry(makeRef<PaletteEntry>(*bar->itemAt(0), 0, -1));
    EXPECT_TRUE(palette->getCellSize(columns, width, height));
    EXPECT_EQ(columns, 8) << "at most eight columns";
    // A fraction is cut off, not rounded, so 2.9 gives 2; text is not parsed as a number, so "3"
    // gives 0.
    EXPECT_EQ(palette->indexOf(Variant(2.9)), 2);
    EXPECT_EQ(palette->indexOf(Variant("3")), 0);
}

TEST(ToolPaletteTest, ChoosingAnEntrySelectsItsToolAndMode) {
    registerToolBarClasses();
    test::ChangedMessageScope changed;
    auto bar = makeRef<ToolBar>();
    bar->addTool(*makeTool("arrow"));
    bar->addTool(*makeTool("pen", {"line", "curve"}));
    auto palette = ToolPalette::fromToolBar(*bar);
    EXPECT_EQ(palette->indexOfCurrent(), 0);

    auto choice = makeRef<ListParam>(MutableCString("palette"));
    for (std::int32_t i = 0; i < palette->countEntries(); ++i) {
        Variant value;
        value.setObject(palette->entryAt(i));
        choice->addValue(value.share(), -1);
    }
    choice->connect(bar.get(), ToolBar::kPaletteTag);
    // The entries are 0 "arrow", 1 "pen - line" and 2 "pen - curve", so value 2 has to arrive at
    // the bar as tool 1 with mode 1.
    choice->setValue(Variant(std::int32_t(2)), true);
    EXPECT_EQ(bar->getToolParam()->getValue().asInt(), 1);
    EXPECT_EQ(bar->itemAt(1)->modeParam->getValue().asInt(), 1);
    EXPECT_EQ(palette->indexOfCurrent(), 2);
}

} // namespace
} // namespace tz

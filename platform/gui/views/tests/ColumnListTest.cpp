/*
 * Checks the column list created through the plug-in manager: widths, data slots, sort state and
 * the columns it refuses. Before each test the fixture creates a new list and attaches a recorder,
 * so a test can compare return values and also the messages that reach the shared log. Columns are
 * addressed by index, and the indexes after a removed column move down by one.
 */
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <string>

namespace tz::test {
namespace {

class ColumnListTest : public GUITest {
public:
    void SetUp() override {
        GUITest::SetUp();
        void* out = nullptr;
        // An assertion that stops SetUp, because the lines after it need the object. adoptRef
        // takes over the reference that createInstance put in out.
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(kColumnListClass, IColumnList::iid, &out), kResultOk);
        columns = adoptRef(static_cast<IColumnList*>(out));
        recorder = makeRef<MessageRecorder>("list", log);
        subjectOf()->addObserver(recorder);
    }
    void TearDown() override {
        subjectOf()->removeObserver(recorder);
        GUITest::TearDown();
    }
    ObjectRef<ISubject> subjectOf() { return adoptRef(tz::queryInterface<ISubject>(columns.get())); }

    ObjectRef<IColumnList> columns;
    ObjectRef<MessageRecorder> recorder;
};

TEST_F(ColumnListTest, ColumnsWidthsAndDataSlots) {
    EXPECT_EQ(columns->addColumn("icon", nullptr, 20, 20), 0);
    EXPECT_EQ(columns->addColumn("title", "Name", 150, 40), 1);
    EXPECT_EQ(columns->addColumn("size", "Size", 5, 30), 2) << "widths start at the least width";
    EXPECT_EQ(columns->getWidth(2), 30);
    // The left edge is the sum of the widths before the column: 20 + 150 = 170.
    EXPECT_EQ(columns->getLeft(2), 170);
    EXPECT_EQ(columns->findColumn("title"), 1);
    EXPECT_EQ(columns->findColumn("Title"), -1) << "exact identifiers";
    EXPECT_STREQ(columns->getTitle(0), "");
    EXPECT_EQ(columns->getColumnID(3), nullptr);

    EXPECT_TRUE(columns->setWidth(1, 10));
    EXPECT_EQ(columns->getWidth(1), 40) << "never below the least width";
    EXPECT_TRUE(columns->setWidth(1, 1 << 30));
    EXPECT_EQ(columns->getWidth(1), IColumnList::kMaxWidth);

    auto data = makeRef<MessageRecorder>("data", log);
    EXPECT_TRUE(columns->setData(1, data));
    EXPECT_EQ(columns->getData(1), static_cast<IUnknown*>(static_cast<IObserver*>(data.get())));
    EXPECT_FALSE(columns->setData(7, data));
    EXPECT_TRUE(columns->setData(1, nullptr));
    EXPECT_EQ(columns->getData(1), nullptr);
    // Three additions and two width changes; filling or clearing a data slot sends no message, nor
    // does the refused index 7.
    EXPECT_EQ(log, (Log{"list:changed", "list:changed", "list:changed", "list:columnRectsChanged",
                        "list:columnRectsChanged"}));
}

TEST_F(ColumnListTest, TheSortStateFollowsItsColumn) {
    columns->addColumn("a", "A", 10, 0);
    columns->addColumn("b", "B", 10, 0);
    columns->addColumn("c", "C", 10, 0);
    log.clear();
    EXPECT_TRUE(columns->setSortColumn(2, true));
    EXPECT_TRUE(columns->setSortColumn(2, true)); // no change: no message
    // Column c moves from index 2 to 1 here, and the sort index has to move with it.
    EXPECT_TRUE(columns->removeColumn(0));
    EXPECT_EQ(columns->getSortColumn(), 1) << "still column c";
    EXPECT_TRUE(columns->isSortDescending());
    // Index 1 is column c by now, so this removes the sort column itself and the index falls back
    // to -1.
    EXPECT_TRUE(columns->removeColumn(1));
    EXPECT_EQ(columns->getSortColumn(), -1);
    EXPECT_FALSE(columns->setSortColumn(5, false));
    EXPECT_EQ(log, (Log{"list:sortColumnChanged", "list:changed", "list:sortColumnChanged", "list:changed"}));
}

TEST_F(ColumnListTest, BadColumnsAreRefused) {
    EXPECT_EQ(columns->addColumn("", "x", 10, 0), -1);
    EXPECT_EQ(columns->addColumn(nullptr, "x", 10, 0), -1);
    // The byte 0xFF can't occur in UTF-8.
    EXPECT_EQ(columns->addColumn("bad\xFF", "x", 10, 0), -1);
    EXPECT_EQ(columns->addColumn("a", std::string(IColumnList::kMaxTextLength + 1, 't').c_str(), 10, 0), -1);
    // The refused calls left nothing behind: this column gets index 0 and the identifier is still
    // free. A negative width and least width both end up as 0.
    EXPECT_EQ(columns->addColumn("a", "x", -5, -5), 0);
    EXPECT_EQ(columns->getWidth(0), 0);
    EXPECT_EQ(columns->addColumn("a", "again", 10, 0), -1) << "identifiers are unique";
    for (std::int32_t i = 1; i < IColumnList::kMaxColumns; ++i)
        ASSERT_EQ(columns->addColumn(("c" + std::to_string(i)).c_str(), nullptr, 10, 0), i);
    EXPECT_EQ(columns->addColumn("one too many", nullptr, 10, 0), -1);
    // A UTF-8 lead byte with no byte after it.
    EXPECT_FALSE(columns->setTitle(0, "\xC3"));
    EXPECT_FALSE(columns->removeColumn(-1));
}

} // namespace
} // namespace tz::test

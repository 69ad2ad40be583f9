// How a list draws its cells by column kind into a recording port: titles (one and two lines, shortened,
// faded when disabled), check boxes, edit marks, details of every type, icons and state images.
#include "framework/controls/listmodels/ListViewModel.h"

#include "foundation/objects/core/Variant.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include "platform/gui/views/testing/NamedImageTheme.h"
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A theme whose check box is 13 wide and drawn as a recorded element. */
class CheckBoxTheme : public test::NamedImageTheme {
public:
    // Metrics other than the check box size answer 0. The size of 13 is what the expected boxes
    // build on: centred in the cell 10 20 110 40, half of 13 rounds down to 6, so the box starts
    // at 60 - 6 = 54 and 30 - 6 = 24.
    float getThemeMetric(std::int32_t metric) const override {
        return metric == kMetricCheckBoxSize ? 13.0f : 0;
    }
    // Writes the element down as text in boxes and answers true, the sign that the theme has drawn
    // it. Nothing reaches the port, so check boxes are missing from the port's own list of calls
    // and drawn() has to join the two.
    bool drawElement(IGraphicsPort&, const Rect& rect, std::int32_t element, std::int32_t state,
                     std::int32_t look) override {
        char text[96];
        std::snprintf(text, sizeof text, "box %d %d %d %d state %d look %d", rect.left, rect.top, rect.right,
                      rect.bottom, state, look);
        (void)element;
        boxes.emplace_back(text);
        return true;
    }
    std::vector<std::string> boxes;
};

// Fills the bitmap pixel by pixel, so a test may look at any pixel and find the same colour.
// adoptRef takes over the reference that the create function hands out, without counting another
// one.
ObjectRef<IBitmap> solidBitmap(std::int32_t width, std::int32_t height, Color color) {
    auto bitmap = adoptRef(ZorvCreateBitmap(width, height, kBitmapARGB32, 1));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            bitmap->setPixel(x, y, color);
    return bitmap;
}

/** A mark of two frames, "normal" and "normalOn", each 8 by 6. */
ObjectRef<IImage> markImage() {
    // The strip is cut into equal parts from left to right: 16 wide with two names gives frames 8
    // wide. The order of the names sets the frame numbers, so "normal" is frame 0 and "normalOn"
    // frame 1 in the expected lines.
    auto strip = solidBitmap(16, 6, Color(0, 0, 255));
    const char* names[] = {"normal", "normalOn"};
    return adoptRef(ZorvCreateFramedImage(strip.get(), 2, names, false));
}

// Holds one model with a single item "Alpha", and a view that carries the theme and the style. The
// tests draw one cell at a time through the model and compare what the theme and the port have
// recorded.
class ListCellDrawTest : public test::GUITest {
protected:
    // The base fixture has to be set up before a view is made. Theme and style are then handed to
    // the view as properties, since a CellDrawInfo carries just the view and no theme of its own.
    void SetUp() override {
        GUITest::SetUp();
        view = makeView(Rect(0, 0, 300, 100));
        VariantData value;
        value.type = VariantData::kObject;
        // The inner cast moves the pointer to the ITheme part of the object. The outer one merely
        // relabels that address to fit the variant's field, so whoever reads the property has to
        // take it as an ITheme again.
        value.object = reinterpret_cast<IScriptable*>(static_cast<ITheme*>(theme.get()));
        view->setProperty(kViewTheme, value);
        style = adoptRef(ZorvCreateVisualStyle("list"));
        value.object = reinterpret_cast<IScriptable*>(style.get());
        view->setProperty(kViewVisualStyle, value);

        // The order of adding fixes the column numbers used by the tests: icon 0, title 1, check
        // 2, edit 3, size 4. The first four ids get drawing of their own, while "size" stands for
        // a detail column.
        IColumnList* columns = model->getColumns(true);
        for (const char* id : {"icon", "title", "check", "edit", "size"})
            columns->addColumn(id, nullptr, 50, 10);
        item = makeRef<ListViewItem>(String::fromUTF8("Alpha"));
        model->addItem(item.get());
    }
    // The view is let go first, while what the base fixture has set up still exists.
    void TearDown() override {
        view = nullptr;
        GUITest::TearDown();
    }
    // Describes a cell 100 wide and 20 high unless told otherwise. View and port are plain
    // pointers borrowed from the fixture, so the info must not outlive the test. Black text on
    // white makes a half faded colour easy to tell: 7F7F7F.
    CellDrawInfo cell(const Rect& rect = Rect(10, 20, 110, 40)) {
        CellDrawInfo info;
        info.view = view.get();
        info.port = port.get();
        info.rect = rect;
        info.style.font = Font(kDefaultFontFace, 10);
        info.style.textColor = Color(0, 0, 0);
        info.style.backColor = Color(255, 255, 255);
        return info;
    }
    // Turns everything recorded so far into lines. The theme's boxes come first and the port's
    // calls after them, so the order between the two kinds is lost. Nothing is cleared here:
    // several draws in one test add up.
    std::vector<std::string> drawn() const {
        std::vector<std::string> lines = theme->boxes;
        for (const auto& call : port->calls()) {
            // Calls that isDrawing does not count as drawing are left out, so the expected lists
            // need not name them.
            if (!test::RecordingPort::isDrawing(call.operation)) continue;
            char text[160];
            // The format %g writes whole coordinates without decimals, 10 rather than 10.000000.
            // The colour follows as red, green, blue, alpha, so opaque black reads #000000FF.
            std::snprintf(text, sizeof text, "%s %g %g %g %g #%02X%02X%02X%02X", call.operation.c_str(),
                          call.rect.left, call.rect.top, call.rect.right, call.rect.bottom, call.color.red,
                          call.color.green, call.color.blue, call.color.alpha);
            std::string line = text;
            // The meaning of code depends on the operation: for drawText it is the alignment, for
            // drawImageFrame the number of the frame.
            if (call.operation == "drawText")
                line += " \"" + call.text + "\"" + (call.font.isBold() ? " bold" : "") + " align " +
                        std::to_string(call.code);
            if (call.operation == "drawImageFrame") line += " frame " + std::to_string(call.code);
            lines.push_back(line);
        }
        return lines;
    }

    ObjectRef<CheckBoxTheme> theme = makeRef<CheckBoxTheme>();
    ObjectRef<IVisualStyle> style;
    ObjectRef<IView> view;
    ObjectRef<test::RecordingPort> port = makeRef<test::RecordingPort>();
    ObjectRef<ListViewModel> model = makeRef<ListViewModel>();
    ObjectRef<ListViewItem> item;
};

// One row of the table. prepare may change the item, the style and the draw info before the cell
// is drawn. expected is compared as a whole, so an extra drawing call fails the case just as a
// missing one does, and an empty list means that nothing may be drawn.
struct DrawCase {
    const char* what;
    std::int32_t column;
    std::function<void(ListViewItem&, IVisualStyle&, CellDrawInfo&)> prepare;
    std::vector<std::string> expected;
};

// Lets GoogleTest print a case by its description; without this operator it would dump the bytes
// of the struct.
std::ostream& operator<<(std::ostream& out, const DrawCase& c) { return out << c.what; }

// WithParamInterface adds the parameter to the existing fixture, which stays usable for the plain
// TEST_F tests below.
class ListCellKindTest : public ListCellDrawTest, public ::testing::WithParamInterface<DrawCase> {};

// The answer must be true in all cases, even where nothing is drawn: an empty cell of an existing
// item counts as handled. A false answer is kept for an index without an item, see
// NoItemDrawsNothing.
TEST_P(ListCellKindTest, Draws) {
    const auto& c = GetParam();
    CellDrawInfo info = cell();
    // Calling an empty std::function would throw, so a case may also leave prepare unset.
    if (c.prepare) c.prepare(*item, *style, info);
    EXPECT_TRUE(model->drawCell(ItemIndex::row(0), c.column, info));
    EXPECT_EQ(drawn(), c.expected);
}

const auto nothing = [](ListViewItem&, IVisualStyle&, CellDrawInfo&) {};

// In the box lines, state is 3 for checked and 2 for unchecked, while look is 3 for a disabled row
// and 0 otherwise. Text lines show align 16 as long as the column has no alignment set.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListCellKindTest,
    ::testing::Values(
        DrawCase{"title", 1, nothing, {"drawText 10 20 110 40 #000000FF \"Alpha\" align 16"}},
        DrawCase{"title disabled faded by the background",
                 1,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) { i.setEnabled(false); },
                 {"drawText 10 20 110 40 #7F7F7FFF \"Alpha\" align 16"}},
        DrawCase{"title disabled and selected at alpha 127",
                 1,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo& d) {
                     i.setEnabled(false);
                     // Selection changes how a disabled title fades. Unselected, black is mixed
                     // half and half with the white background into opaque 7F7F7F; selected, the
                     // text colour stays 000000 and its alpha drops to 127, written 7F.
                     d.state = CellDrawInfo::kSelected;
                 },
                 {"drawText 10 20 110 40 #0000007F \"Alpha\" align 16"}},
        DrawCase{"empty title draws nothing",
                 1,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) { i.setTitle(String()); },
                 {}},
        DrawCase{"check centred",
                 2,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) { i.setChecked(true); },
                 {"box 54 24 67 37 state 3 look 0"}},
        DrawCase{"check disabled",
                 2,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) { i.setEnabled(false); },
                 {"box 54 24 67 37 state 2 look 3"}},
        DrawCase{"edit mark unchecked centred",
                 3,
                 [](ListViewItem&, IVisualStyle& s, CellDrawInfo&) {
                     // The mark of 8 by 6 keeps its size and is centred in the cell of 100 by 20:
                     // left is 10 + 46 = 56 and top is 20 + 7 = 27. The unchecked item picks frame
                     // 0.
                     s.setObject("itemSelectIcon", markImage().get());
                 },
                 {"drawImageFrame 56 27 64 33 #00000000 frame 0"}},
        DrawCase{"edit mark checked over its background",
                 3,
                 [](ListViewItem& i, IVisualStyle& s, CellDrawInfo&) {
                     i.setChecked(true);
                     s.setObject("itemSelectIcon", markImage().get());
                     // The word has alpha in its top byte and blue in the next one, so 0x80FF0000
                     // is printed as #0000FF80. The background fills the whole cell and comes
                     // before the mark, which would otherwise be covered.
                     s.setColor("itemSelectBackColor", Color::fromWord(0x80FF0000));
                 },
                 {"fillRect 10 20 110 40 #0000FF80", "drawImageFrame 56 27 64 33 #00000000 frame 1"}},
        DrawCase{"edit mark background without alpha draws nothing",
                 3,
                 [](ListViewItem&, IVisualStyle& s, CellDrawInfo&) {
                     // The same blue with alpha 0. The fill is skipped altogether instead of being
                     // sent to the port as an invisible rectangle, and without an icon in the
                     // style there is no mark either.
                     s.setColor("itemSelectBackColor", Color::fromWord(0x00FF0000));
                 },
                 {}},
        DrawCase{"detail number",
                 4,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) { i.setDetail("size", Variant(42)); },
                 {"drawText 10 20 110 40 #000000FF \"42\" align 16"}},
        DrawCase{"detail text",
                 4,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) { i.setDetail("size", Variant("big")); },
                 {"drawText 10 20 110 40 #000000FF \"big\" align 16"}},
        DrawCase{"detail truth value checked",
                 4,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) {
                     // A truth value in a detail column becomes a check box too, but it follows
                     // the column's alignment: it starts at the left edge, 10, where the check
                     // column centres it at 54. Vertically both are centred.
                     i.setDetail("size", ListViewItem::truthValue(true));
                 },
                 {"box 10 24 23 37 state 3 look 0"}},
        DrawCase{"detail truth value 0.7 truncated to unchecked",
                 4,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) {
                     Variant value(0.7);
                     // Marks a floating point value as a truth value by hand. The box takes the
                     // whole part of the number, so 0.7 counts as 0 and is drawn unchecked,
                     // although it is not zero.
                     value.type |= ListViewItem::kTruthMark;
                     i.setDetail("size", value);
                 },
                 {"box 10 24 23 37 state 2 look 0"}},
        DrawCase{"detail object by its text form",
                 4,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) {
                     auto other = makeRef<ListViewItem>(String::fromUTF8("inner"));
                     Variant value;
                     // The cell is drawn after this function has returned and other is gone, so
                     // the detail has to hold the object by itself. Its text form is the item's
                     // title.
                     value.setObjectShared(other.get());
                     i.setDetail("size", value);
                 },
                 {"drawText 10 20 110 40 #000000FF \"inner\" align 16"}},
        DrawCase{"no detail draws nothing", 4, nothing, {}},
        DrawCase{"column outside the list draws nothing",
                 7,
                 [](ListViewItem& i, IVisualStyle&, CellDrawInfo&) { i.setDetail("", Variant(1)); },
                 {}}),
    test::CaseName());

// The alignment is set by column id and applies to whatever the detail holds. Text gets code 18
// instead of 16, and the box moves to the right edge: 110 - 13 = 97. The text is drawn first, yet
// drawn() lists the box ahead of it.
TEST_F(ListCellDrawTest, DetailColumnsTakeTheirAlignment) {
    model->setColumnAlignment("size", "right");
    item->setDetail("size", Variant("big"));
    ASSERT_TRUE(model->drawCell(ItemIndex::row(0), 4, cell()));
    item->setDetail("size", ListViewItem::truthValue(false));
    ASSERT_TRUE(model->drawCell(ItemIndex::row(0), 4, cell()));
    EXPECT_EQ(drawn(), (std::vector<std::string>{"box 97 24 110 37 state 2 look 0",
                                                 "drawText 10 20 110 40 #000000FF \"big\" align 18"}));
}

TEST_F(ListCellDrawTest, CellContentIsMeasuredByColumn) {
    const Font font(kDefaultFontFace, 10);
    // The size of a text is rounded up to whole pixels in both directions, since cutting off a
    // fraction would make a column fitted to it slightly too narrow.
    auto expected = [&](const char* text) {
        const RectF size = ZorvGetGraphicsHelper().measureText(text, font);
        return Point(static_cast<std::int32_t>(std::ceil(size.width())),
                     static_cast<std::int32_t>(std::ceil(size.bottom - size.top)));
    };
    item->setDetail("size", Variant(12345));
    Point size;
    ASSERT_TRUE(model->measureCellContent(size, ItemIndex::row(0), 1, font));
    EXPECT_EQ(size, expected("Alpha"));
    ASSERT_TRUE(model->measureCellContent(size, ItemIndex::row(0), 4, font));
    EXPECT_EQ(size, expected("12345"));
    // Rules out that both sides of the comparisons above were merely zero.
    EXPECT_GT(size.x, 0);

    Variant object;
    // The item becomes its own detail, which is the simplest object at hand. Drawing would show
    // its title, but measuring refuses objects and answers false.
    object.setObjectShared(item.get());
    item->setDetail("size", object);
    EXPECT_FALSE(model->measureCellContent(size, ItemIndex::row(0), 4, font)) << "objects are not measured";
    EXPECT_FALSE(model->measureCellContent(size, ItemIndex::row(0), 2, font)) << "no detail \"check\"";
    EXPECT_FALSE(model->measureCellContent(size, ItemIndex::row(3), 1, font)) << "no item";
    item->setDetail("size", Variant()); // the item no longer holds itself
}

// An index must name an existing row: row 1 lies behind the single item, row -1 before it. An
// index that carries the item as an object is not looked up either, even though the item is in the
// list.
TEST_F(ListCellDrawTest, NoItemDrawsNothing) {
    for (const ItemIndex& index :
         {ItemIndex::row(1), ItemIndex::row(-1), ItemIndex::object(item->asUnknown())})
        EXPECT_FALSE(model->drawCell(index, 1, cell()));
    EXPECT_TRUE(drawn().empty());
}

TEST_F(ListCellDrawTest, TwoLineTitlesBoldOverSubtitle) {
    model->setTwoLineTitles(true);
    item->setDetail("subtitle", Variant("second line"));
    const CellDrawInfo info = cell(Rect(0, 100, 200, 140));
    // The cast drops the fraction of the text height before 4 is added, so both lines have whole
    // coordinates.
    const auto letter =
        static_cast<std::int32_t>(ZorvGetGraphicsHelper().getTextHeight("A", info.style.font));
    const std::int32_t h = letter + 4;
    // The two lines meet at the middle of the cell, 100 + 20 = 120. With a letter height of 12, h
    // is 16 and the title takes 104 to 120, the subtitle 120 to 136.
    const std::int32_t y0 = 100 + 20 - h;
    ASSERT_TRUE(model->drawCell(ItemIndex::row(0), 1, info));
    const auto texts = port->callsOf({"drawText"});
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].text, "Alpha");
    EXPECT_TRUE(texts[0].font.isBold());
    EXPECT_EQ(texts[0].rect, RectF(0, static_cast<float>(y0), 200, static_cast<float>(y0 + h)));
    EXPECT_EQ(texts[1].text, "second line");
    EXPECT_FALSE(texts[1].font.isBold());
    EXPECT_EQ(texts[1].rect, RectF(0, static_cast<float>(y0 + h), 200, static_cast<float>(y0 + 2 * h)));

    // A subtitle that is no text leaves the second line empty.
    port->clear();
    // A plain detail column would write this number as text, as the case "detail number" shows;
    // the subtitle accepts strings alone.
    item->setDetail("subtitle", Variant(5));
    ASSERT_TRUE(model->drawCell(ItemIndex::row(0), 1, info));
    EXPECT_EQ(port->callsOf({"drawText"}).size(), 1u);
}

TEST_F(ListCellDrawTest, LongTitlesAreShortenedAtTheirEnd) {
    item->setTitle(String::fromUTF8("A title far too long for a narrow cell"));
    ASSERT_TRUE(model->drawCell(ItemIndex::row(0), 1, cell(Rect(0, 0, 60, 20))));
    const auto texts = port->callsOf({"drawText"});
    ASSERT_EQ(texts.size(), 1u);
    // How many letters fit depends on the font, so the test checks the start, the ellipsis at the
    // end and the width, but not the exact text.
    EXPECT_TRUE(texts[0].text.starts_with("A ")) << texts[0].text;
    EXPECT_TRUE(texts[0].text.ends_with("\xE2\x80\xA6")) << texts[0].text;
    EXPECT_LE(ZorvGetGraphicsHelper().getTextWidth(texts[0].text, texts[0].font), 60.0f);
}

TEST_F(ListCellDrawTest, DisabledIconsAreDrawnAtFortyPercent) {
    auto icon = solidBitmap(4, 4, Color(255, 0, 0));
    item->setIcon(icon.get());
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        // Without this the second round would also find the image of the first, and the count of
        // one would fail.
        port->clear();
        item->setEnabled(enabled);
        ASSERT_TRUE(model->drawCell(ItemIndex::row(0), 0, cell(Rect(0, 0, 20, 20))));
        const auto images = port->callsOf({"drawImage"});
        ASSERT_EQ(images.size(), 1u);
        auto bitmap = adoptRef(tz::queryInterface<IBitmap>(images[0].object.get()));
        ASSERT_TRUE(bitmap);
        if (enabled) {
            // The enabled icon reaches the port as the very same object, with no copy made. The
            // disabled one is a new bitmap, which is why its pixels are examined below.
            EXPECT_EQ(bitmap.get(), icon.get());
            continue;
        }
        // The faded copy covers the cell; its opaque pixels keep 0.4 of their alpha.
        EXPECT_EQ(images[0].rect, RectF(0, 0, 20, 20));
        // The centre of the cell lies inside the icon whether that is centred or stretched. The
        // colour stays red, and 255 * 0.4 gives an alpha of 102, with 1 allowed for rounding.
        const Color middle = bitmap->getPixel(10, 10);
        EXPECT_EQ(middle.red, 255);
        EXPECT_NEAR(middle.alpha, 102, 1);
    }
}

// The icon cell of a folder without an icon of its own shows the theme's closed folder image; a file
// without one shows nothing, and so does a folder when the theme has no folder image.
TEST_F(ListCellDrawTest, AFolderWithoutIconShowsTheThemesFolderImage) {
    // Makes row 0 a folder without giving it any children: the answer of hasSubItems is what tells
    // a folder from a file here.
    class Folders : public ListViewModel {
    public:
        bool hasSubItems(const ItemIndex& index) override { return index.getRow() == 0; }
    };
    auto folders = makeRef<Folders>();
    folders->getColumns(true)->addColumn("icon", nullptr, 20, 10);
    for (const char* title : {"Folder", "File"}) {
        auto each = makeRef<ListViewItem>(String::fromUTF8(title));
        folders->addItem(each.get());
    }
    auto folderImage = solidBitmap(4, 4, Color(200, 150, 0));
    struct Case {
        const char* what;
        std::int64_t row;
        bool themeHasImage;
        bool drawn;
    };
    const Case cases[] = {
        {"folder", 0, true, true},
        {"file", 1, true, false},
        {"folder of a theme without the image", 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The theme is shared by the cases, so an image left from the case before would make the
        // last one draw a folder.
        theme->images.clear();
        if (c.themeHasImage) theme->images["FolderIcon:normal"] = ObjectRef<IImage>(folderImage.get());
        port->clear();
        ASSERT_TRUE(folders->drawCell(ItemIndex::row(c.row), 0, cell(Rect(0, 0, 20, 20))));
        const auto images = port->callsOf({"drawImage"});
        ASSERT_EQ(images.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        auto bitmap = adoptRef(tz::queryInterface<IBitmap>(images[0].object.get()));
        // Compares the objects and not the pixels: the theme's image is passed on as it is.
        EXPECT_EQ(bitmap.get(), folderImage.get());
    }
}

struct StateImageCase {
    const char* what;
    std::vector<const char*> frames;
    bool pressed;
    std::int32_t expectedFrame; // -1: nothing drawn
};

std::ostream& operator<<(std::ostream& out, const StateImageCase& c) { return out << c.what; }

class StateImageTest : public ::testing::TestWithParam<StateImageCase> {};

// drawStateImage needs no model, view or theme, just a port and a rectangle. Its answer tells
// whether a frame was found and drawn, and the frame is stretched over the whole rectangle, here
// from 4 by 4 to 16 by 16.
TEST_P(StateImageTest, Frame) {
    const auto& c = GetParam();
    const auto count = static_cast<std::int32_t>(c.frames.size());
    auto strip = solidBitmap(4 * count, 4, Color(0, 0, 0));
    auto image = adoptRef(ZorvCreateFramedImage(strip.get(), count, c.frames.data(), false));
    ASSERT_TRUE(image);
    auto port = makeRef<test::RecordingPort>();
    CellDrawInfo info;
    info.port = port.get();
    info.rect = Rect(0, 0, 16, 16);
    EXPECT_EQ(ItemModel::drawStateImage(image.get(), info, c.pressed), c.expectedFrame >= 0);
    const auto frames = port->callsOf({"drawImageFrame"});
    if (c.expectedFrame < 0) {
        EXPECT_TRUE(frames.empty());
        return;
    }
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, c.expectedFrame);
    EXPECT_EQ(frames[0].rect, RectF(0, 0, 16, 16));
}

// A pressed state looks for "pressed" first and then for "normalOn"; an unpressed one takes
// "normal". If no name fits, nothing is drawn, rather than some other frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, StateImageTest,
    ::testing::Values(StateImageCase{"pressed", {"normal", "pressed"}, true, 1},
                      StateImageCase{"not pressed", {"normal", "pressed"}, false, 0},
                      StateImageCase{"pressed falls back to normalOn", {"normal", "normalOn"}, true, 1},
                      StateImageCase{"no such frame", {"other"}, false, -1}),
    test::CaseName());

} // namespace
} // namespace tz

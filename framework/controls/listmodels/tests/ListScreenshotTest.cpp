// A picture of a "Host" list, for looking at: filled the way a script fills it (four columns: icon, title,
// check, size; sorted by the size; one row in inline editing), shown on the framework's list view with the
// default theme and written as PNG by the headless renderer. Prints the path and the list's clipboard text.
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/listmodels/ListViewModel.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/Stream.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build defines no folder. The path is relative, so the picture then lands below the
// working directory of the test run.
#define TZ_SCREENSHOT_DIR "screenshots/listmodels"
#endif

namespace tz {
namespace {

// Fills a list model through script calls, sorts it, shows it with an open editor and renders the
// window to a PNG file. The fixture registers the view classes and offers call(), which sends a
// named message to the model as a script would. The model must be filled and sorted before rows
// are addressed by number, since sorting changes which item a row holds. Besides the writing of
// the file, the clipboard text is checked, which also proves the sort order.
class ListScreenshotTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        registerItemViews();
        registerStockControls();
    }
    void TearDown() override {
        unregisterStockControls();
        unregisterItemViews();
        GUITest::TearDown();
    }

    /** A script call on the list: its result. */
    Variant call(const char* method, const Variant& a = Variant(), const Variant& b = Variant(),
                 const Variant& c = Variant()) {
        Variant result;
        // The message carries three arguments in every case; those the caller omits go as empty
        // variants. A refused call is reported with the method's name, but the test goes on with
        // whatever the result holds.
        Message message{MutableCString(method), a, b, c};
        EXPECT_TRUE(model->invokeMethod(result, message)) << method;
        return result;
    }

    ObjectRef<ListViewModel> model = makeRef<ListViewModel>();
};

/** The clipboard text of the list's items, as UTF-8. */
std::string clipboardText(ListViewModel& model) {
    // The items are collected in the model's current row order, so the text follows the sorting.
    auto items = makeRef<ObjectArray>();
    for (std::int32_t row = 0; row < model.countItems(); ++row)
        items->add(model.itemAt(row));
    auto converter = adoptRef(ListViewItem::createClipboardConverter());
    auto converted = adoptRef(converter->convert(items->asUnknown(), kClipboardTextFormat));
    auto stream = adoptRef(tz::queryInterface<IStream>(converted.get()));
    if (!stream) return "";
    // Reading has to start at the beginning, wherever the converter left the stream's position.
    stream->seek(0, IStream::kSeekSet);
    std::u16string text;
    char16_t unit = 0;
    // The text is read as UTF-16, one two-byte unit at a time; a short read ends the loop.
    // Surrogate pairs survive because the units are joined before the conversion to UTF-8.
    while (stream->read(&unit, 2) == 2)
        text += unit;
    return String().appendCharacters(text.data(), static_cast<std::int32_t>(text.size())).toUTF8();
}

TEST_F(ListScreenshotTest, WritesAPictureOfAScriptFilledList) {
    const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
    std::error_code error;
    // The overload with an error code does not throw for a failed creation, so it shows up as a
    // test failure with its message. A folder that already exists is no error.
    std::filesystem::create_directories(folder, error);
    ASSERT_FALSE(error) << error.message();

    IColumnList* columns = model->getColumns(true);
    ASSERT_NE(columns, nullptr);
    // The widths add up to 294, which fits the view's 300.
    columns->addColumn("icon", "", 24, 10);
    columns->addColumn("title", "Name", 150, 10);
    columns->addColumn("check", "On", 40, 10);
    columns->addColumn("size", "Size", 80, 10);
    call("setColumnAlignment", Variant("size"), Variant("right"));

    struct Row {
        const char* title;
        std::int64_t size;
        bool checked;
        bool enabled;
        Color color;
    };
    // Deliberately not in order of size, so that the sorting has something to do.
    const Row rows[] = {
        {"Kick.wav", 48210, true, true, Color(220, 80, 60)},
        {"Snare.wav", 30566, false, true, Color(240, 170, 40)},
        {"Hat Closed.wav", 9120, true, true, Color(70, 160, 90)},
        {"Crash (missing).wav", 120400, false, false, Color(120, 120, 120)},
        {"Tom Low.wav", 61002, false, true, Color(60, 120, 210)},
    };
    std::vector<ObjectRef<IBitmap>> icons;
    for (const Row& row : rows) {
        Variant item = call("newItem", Variant(String::fromUTF8(row.title)));
        auto* listItem = unknown_cast<ListViewItem>(item.asUnknown());
        ASSERT_NE(listItem, nullptr);
        Variant details;
        ASSERT_TRUE(listItem->getProperty(details, "details"));
        auto* attributes = unknown_cast<Attributes>(details.asUnknown());
        ASSERT_NE(attributes, nullptr);
        // The value is stored under the name that the column and the sorter below also use,
        // "size", and as a number, so 9120 can sort before 30566; as text it would come last.
        attributes->setAttribute("size", Variant(row.size));
        icons.push_back(adoptRef(ZorvCreateBitmap(16, 16, kBitmapARGB32, 1)));
        {
            // The inner scope releases the drawing port before the bitmap is handed to the item.
            auto port = adoptRef(icons.back()->createPort());
            port->fillEllipse(RectF(1, 1, 15, 15), Brush(row.color));
        }
        listItem->setIcon(icons.back().get());
        listItem->setChecked(row.checked);
        listItem->setEnabled(row.enabled);
        call("addItem", item);
    }
    // The sorter for "size" is added before the list is told to sort by that column. With false
    // the order is ascending: 9120, 30566, 48210, 61002, 120400.
    call("addDetailSorter", Variant("size"), Variant("size"), Variant("Size"));
    model->setSortColumn("size", false);

    ObjectRef<IView> window = makeWindow(Rect(0, 0, 300, 130));
    ObjectRef<IView> view = makeView(ListView::kClassID, Rect(0, 0, 300, 130));
    VariantData theme;
    theme.type = VariantData::kObject; // the view keeps its own reference
    theme.object = reinterpret_cast<IScriptable*>(ZorvGetThemeManager().getDefaultTheme());
    view->setProperty(kViewTheme, theme);
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
    auto* list = host ? unknown_cast<ItemView>(host->getController()) : nullptr;
    ASSERT_NE(list, nullptr);
    list->setRowHeight(22);
    list->setModel(model.get());
    window->addChild(view.get());
    gui.runPass();

    // The third row in inline editing.
    list->selectItem(ItemIndex::row(2), true);
    // Row 2 is counted after sorting, so the editor opens on "Kick.wav" and not on "Hat
    // Closed.wav", the third entry of `rows`. Without an edit record the editor opens inline, and
    // the following pass comes before the window is rendered.
    ObjectRef<IAsyncOperation> editing =
        model->editTextInPopup(model->itemAt(2)->getTitle(), nullptr, nullptr);
    ASSERT_NE(list->getEditor(), nullptr);
    gui.runPass();

    ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(idOf(window.get())));
    ASSERT_TRUE(shown);
    const std::string file = (folder / "list.png").string();
    EXPECT_TRUE(ZorvWritePngFile(shown.get(), file.c_str()));
    const std::string text = clipboardText(*model);
    EXPECT_EQ(text, "Hat Closed.wav\nSnare.wav\nKick.wav\nTom Low.wav\nCrash (missing).wav");
    std::printf("list picture: %s\nclipboard text:\n%s\n", file.c_str(), text.c_str());

    // The editor is closed while its view is still in the window, and the pass runs while the
    // view, the window and the operation are all still held. These locals are released before
    // TearDown unregisters the view classes.
    list->closeEditor();
    window->removeChild(view.get());
    gui.runPass();
}

} // namespace
} // namespace tz

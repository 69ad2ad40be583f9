// What a user sees: the command bar page with the built-in bar — the page buttons above, the first page of
// buttons below — out of and in edit mode, drawn by the headless back end and written as PNGs.
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/commandbar/testing/CommandBarTesting.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "framework/controls/stock/Buttons.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"
#include "zadavu/views/PagesComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <memory>
#include <string>

#ifndef TZ_SCREENSHOT_DIR
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz::test {
namespace {

constexpr std::int32_t kWidth = 1000;
constexpr std::int32_t kButtonsHeight = 36;

class CommandBarScreenshot : public CommandBarFixture {
protected:
    void SetUp() override {
        CommandBarFixture::SetUp();
        ZorvResetGUI();
        gui.setBackend(backend);
        gui.startup(nullptr);
        bar = start();
        const std::int32_t barHeight = CommandBarView::pageHeight(CommandBarView::kRows, 1.0f);
        window = adoptRef(gui.createWindow(Rect(0, 0, kWidth, kButtonsHeight + barHeight), 1));
        ASSERT_TRUE(window);

        // the page buttons, bound to the pages' list
        pageButtons =
            UserControl::make<ListButtons>(Rect(0, 0, kWidth, kButtonsHeight), StockControl::kHorizontal);
        ASSERT_TRUE(pageButtons);
        ASSERT_TRUE(getParameterControl(pageButtons.get())->setParameter(bar->getPages()->getPagesParam()));
        window->addChild(pageButtons);

        // the layout view, holding the pages' scroll container with the bar view inside its scroll view
        layout = adoptRef(bar->makeView(CommandComponent::kLayoutHelperView, Variant(), Rect()));
        ASSERT_TRUE(layout);
        layout->setSize(Rect(0, kButtonsHeight, kWidth, kButtonsHeight + barHeight), 0);
        window->addChild(layout);
        container = adoptRef(bar->getPages()->makeView(PagesComponent::kContainerView, Variant(), Rect()));
        container->setSize(Rect(0, 0, kWidth, barHeight), 0);
        layout->addChild(container);
        scroller = makeView(kScrollViewClass, Rect(0, 0, kWidth, barHeight));
        container->addChild(scroller);
        barView = makeView(CommandBarView::kClassID, Rect());
        view = CommandBarView::fromView(barView.get());
        ASSERT_TRUE(view);
        view->setModel(bar->getModel());
        view->setCommandHandler(bar->getCommandHandler());
        scroller->addChild(barView);
        ZorvGetSignalHandler().pump();
    }
    void TearDown() override {
        if (view) view->setCommandHandler(nullptr);
        bar->terminate();
        barView.reset();
        scroller.reset();
        container.reset();
        layout.reset();
        pageButtons.reset();
        window.reset();
        bar.reset();
        ZorvResetGUI();
        CommandBarFixture::TearDown();
    }

    ObjectRef<IView> makeView(const UID& classID, Rect size) {
        void* made = nullptr;
        EXPECT_EQ(ZorvGetPlugInManager().createInstance(classID, IView::iid, &made), kResultOk);
        ObjectRef<IView> made_ = adoptRef(static_cast<IView*>(made));
        if (made_ && !size.isEmpty()) made_->setSize(size, 0);
        return made_;
    }

    /** Draws the window and writes it under name; answers the picture. */
    ObjectRef<IBitmap> shoot(const char* name) {
        gui.runPass();
        const WindowId id = NativeView::from(window.get())->windowState()->id;
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(id));
        EXPECT_TRUE(shown);
        const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const std::string path = (folder / name).string();
        EXPECT_TRUE(shown && ZorvWritePngFile(shown.get(), path.c_str())) << path;
        return shown;
    }
    /** The colour at a point as 0xRRGGBB. */
    static std::uint32_t pixel(IBitmap* bitmap, std::int32_t x, std::int32_t y) {
        BitmapPixels pixels;
        if (!ZorvGetBitmapPixels(bitmap, pixels) || x >= pixels.width || y >= pixels.height) return 0;
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride);
        return row[x] & 0xFFFFFF;
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<CommandComponent> bar;
    ObjectRef<IView> window, pageButtons, layout, container, scroller, barView;
    CommandBarView* view = nullptr;
};

TEST_F(CommandBarScreenshot, TheDefaultBarOutOfAndInEditMode) {
    // inside the first button of the first page: the transport colour
    const std::int32_t x = CommandBarView::kGap + 4;
    const std::int32_t y = kButtonsHeight + CommandBarView::kGap + 12;
    ObjectRef<IBitmap> plain = shoot("commandbar.png");
    ASSERT_TRUE(plain);
    EXPECT_EQ(pixel(plain.get(), x, y), 0x88816Cu);

    bar->findParameter("editMode")->setValue(Variant(1), true);
    ASSERT_TRUE(bar->isEditMode());
    EXPECT_TRUE(view->isEditMode());
    ObjectRef<IBitmap> editing = shoot("commandbar-edit.png");
    ASSERT_TRUE(editing);
    // the sixteenth place of the first page holds the "+" placeholder, left empty out of edit mode
    const std::int32_t column = 15 % CommandBarView::kColumns;
    const std::int32_t row = 15 / CommandBarView::kColumns;
    const std::int32_t left =
        CommandBarView::kGap + column * (CommandBarView::kButtonWidth + CommandBarView::kGap);
    const std::int32_t top =
        kButtonsHeight + CommandBarView::kGap + row * (CommandBarView::kButtonHeight + CommandBarView::kGap);
    std::int32_t changed = 0;
    for (std::int32_t py = top; py < top + CommandBarView::kButtonHeight; ++py)
        for (std::int32_t px = left; px < left + CommandBarView::kButtonWidth; ++px)
            if (pixel(editing.get(), px, py) != pixel(plain.get(), px, py)) changed++;
    EXPECT_GT(changed, 0) << "the placeholder is drawn in edit mode";
}

// A title too long for its button ("Goto Previous Marker") is shortened to the button's inner width (4
// points inside each edge) rather than drawn centred and cut at both ends.
TEST_F(CommandBarScreenshot, EveryTitleStaysInsideItsButton) {
    ObjectRef<IBitmap> plain = shoot("commandbar.png");
    BitmapPixels pixels;
    ASSERT_TRUE(plain && ZorvGetBitmapPixels(plain.get(), pixels));
    IView* firstPage = barView->getChild(0);
    ASSERT_NE(firstPage, nullptr);
    ASSERT_GT(firstPage->countChildren(), 0);
    for (std::int32_t n = 0; n < firstPage->countChildren(); ++n) {
        const Rect button = firstPage->getChild(n)->getSize();
        SCOPED_TRACE("button " + std::to_string(n));
        // the title's light pixels, in window columns, over the whole button
        std::int32_t first = INT32_MAX;
        std::int32_t last = -1;
        for (std::int32_t y = kButtonsHeight + button.top; y < kButtonsHeight + button.bottom; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride);
            for (std::int32_t x = button.left; x < button.right; ++x) {
                const std::uint32_t p = row[x];
                if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 180) continue;
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
        if (last < 0) continue; // a button without a title
        // A title cut by its room's edges has ink in both edge columns; a shortened one stays inside.
        EXPECT_GT(first, button.left + 4);
        EXPECT_LT(last, button.right - 5);
    }
}

} // namespace
} // namespace tz::test

// browser_search_demo: a browser over a temporary folder tree, whose folder node is the location its search
// looks at; "kick" is typed into its search field, the queue is pumped until the search has ended, the result
// rows (categories and their hits in order) are checked, and the result view is drawn headless into
// <folder>/browser-search.png, which must not come out blank. Prints the rows and the picture's folder.
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/browser/core/Browser.h"
#include "library/browser/files/nodes/FileNode.h"
#include "library/browser/search/SearchComponent.h"
#include "library/browser/search/SearchResultList.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/WindowPictures.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

std::string utf8(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

/** No images; draws the expand mark of category rows as a small triangle. */
class PlainTheme final : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    IView* createView(const char*, IUnknown*) override { return nullptr; }
    // The caller's fallback is passed back, so drawing has usable colours without any theme data.
    Color getColor(const char*, Color fallback) const override { return fallback; }
    bool drawElement(IGraphicsPort& port, const Rect& rect, std::int32_t element, std::int32_t state,
                     std::int32_t) override {
        // False tells the caller that the theme did not draw this element.
        if (element != ITheme::kElementExpandMark) return false;
        const RectF box(rect);
        const Pen pen(Color(40, 40, 40), 2);
        const PointF middle((box.left + box.right) / 2, (box.top + box.bottom) / 2);
        // State 1 draws an angle opening upwards, any other state one pointing right. For a box
        // from 0,0 to 10,10 the centre is 5,5: state 1 joins 0,0 to 5,5 to 10,0, the other 0,0 to
        // 5,5 to 0,10.
        if (state == 1) {
            port.drawLine(PointF(box.left, box.top), middle, pen);
            port.drawLine(middle, PointF(box.right, box.top), pen);
        } else {
            port.drawLine(PointF(box.left, box.top), middle, pen);
            port.drawLine(middle, PointF(box.left, box.bottom), pen);
        }
        return true;
    }
};

// Answers 0 when the rows match and the picture has enough colours, otherwise 1. A failure only
// sets status and goes on, so the teardown at the end runs in either case.
int run(const std::string& pictures) {
    TZ_ASSERT_MAIN_THREAD();
    auto backend = std::make_shared<HeadlessBackend>();
    IGUI& gui = ZorvGetGUI();
    // The headless backend has to be in place before startup, so that no real window system is
    // needed.
    gui.setBackend(backend);
    gui.startup(nullptr);
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    registerItemViews();
    auto theme = makeRef<PlainTheme>();
    // The lambda refers to the local theme, so the source has to be cleared before this function
    // returns.
    setApplicationThemeSource([&theme] { return static_cast<ITheme*>(theme.get()); });
    // The name given here becomes the title of the category that the wav hits are expected under.
    ZorvGetFileTypeRegistry().registerFileType({"Audio File", "wav", "audio/wav"});

    test::TemporaryFolder tree;
    // Five of the six entries bear on "kick": four file names contain it and the folder "kick
    // stems" does too. bass.wav lies in that folder but does not match by its own name, and
    // snare.wav must stay out altogether.
    for (const char* file : {"Drums/kick_dry.wav", "Drums/kick_room.wav", "Drums/snare.wav",
                             "Loops/big kick loop.wav", "Notes/kick ideas.txt", "kick stems/bass.wav"})
        tree.write(file, "x");

    int status = 0;
    {
        // The inner block ends the life of the browser, view and window before the registrations
        // and the GUI they use are undone below.
        auto browser = makeRef<Browser>(String("Samples"), String());
        Url start;
        start.fromPosixPath(tree.path.c_str(), IUrl::kFolder);
        auto* folderNode = new DirectoryNode(&start);
        browser->addToRoot(folderNode); // the browser takes over the reference
        // The node stays usable through the raw pointer because the browser's tree now holds it.
        // Making it the root gives the search its location.
        browser->getNodeTree().setRoot(folderNode);
        // Has to come before the search link is followed: the component and the result list are
        // reached through the search made here.
        browser->createSearch();
        auto* search =
            static_cast<SearchComponent*>(&browser->getSearchLink().getSearch()->getSearchComponent());
        auto* list = unknown_cast<SearchResultList>(search->getResultViewer());

        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, 420, 260), 1.0f));
        ObjectRef<IView> view = adoptRef(search->makeView("SearchResult", Variant(), Rect(0, 0, 420, 260)));
        if (!window || !view || !list) {
            std::printf("no result view\n");
            status = 1;
        } else {
            window->addChild(view.get());
            gui.runPass();
            // Typed into the field: the search starts once the text has settled.
            search->findParameterByTag(SearchComponent::kSearchTerms)
                ->setValue(Variant(String("kick")), true);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Idle alone is no sign of the end: the component is also idle before the text has
            // settled and the search has begun. A result alone is not enough either, as more may
            // follow while the search runs. After 20 seconds the loop gives up, and the row
            // comparison then reports what is missing.
            while ((search->getResultCount() == 0 || search->getState() != SearchComponent::kIdle) &&
                   std::chrono::steady_clock::now() < deadline) {
                // Signals are delivered only when pumped, so this loop has to keep doing it; the
                // short sleep keeps it from spinning.
                ZorvGetSignalHandler().pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::vector<std::string> rows;
            for (std::int32_t i = 0; i < list->countItems(); ++i) {
                ListViewItem* item = list->itemAt(i);
                if (auto* category = unknown_cast<ResultCategoryNode>(item->asUnknown()))
                    rows.push_back("[" + utf8(category->getTitle()) + "] " + std::to_string(category->count));
                else
                    rows.push_back("  " + utf8(item->getTitle()));
            }
            for (const std::string& row : rows)
                std::printf("%s\n", row.c_str());
            // In "Audio File" the two titles that begin with "kick" come before "big kick
            // loop.wav", although that would be first by alphabet. The categories themselves are
            // in alphabetical order.
            const std::vector<std::string> expected = {
                "[Audio File] 3", "  kick_dry.wav", "  kick_room.wav", "  big kick loop.wav",
                "[Folders] 1",    "  kick stems",   "[Text File] 1",   "  kick ideas.txt"};
            if (rows != expected) {
                std::printf("the results are not in their categories and order\n");
                status = 1;
            }
            // Marks the whole window for redrawing, so that the next pass paints the rows that
            // arrived since the first one.
            window->invalidate(Rect(0, 0, 420, 260));
            gui.runPass();
            NativeView* native = NativeView::from(window.get());
            std::error_code error;
            // The error_code form does not throw. A folder that could not be made shows up when
            // the picture is written.
            std::filesystem::create_directories(pictures, error);
            const std::string file = pictures + "/browser-search.png";
            // Without a native window or its state there is nothing to write, and the 0 is
            // reported below like a failed write.
            const std::size_t colours =
                native && native->windowState()
                    ? test::writeWindowPictureColours(*backend, native->windowState()->id, file)
                    : 0;
            // 0 means no picture, 1 to 3 colours count as blank, and 4 or more as drawn. The
            // success lines also need the rows to have matched, hence the check of status.
            if (colours == 0) {
                std::printf("could not write %s\n", file.c_str());
                status = 1;
            } else if (colours < 4) {
                std::printf("the picture is blank (%zu colours)\n", colours);
                status = 1;
            } else if (status == 0) {
                std::printf("search drawn (%zu colours) into %s\n", colours, file.c_str());
                std::printf("screenshots: %s\n", pictures.c_str());
            }
        }
        // View and window are let go while the browser still exists, since the view was made by
        // its search component.
        view = nullptr;
        window = nullptr;
        browser->terminate();
    }
    ZorvGetFileTypeRegistry().unregisterFileType("wav");
    // Drops the lambda that refers to the local theme; a later theme request would otherwise reach
    // an object that is gone.
    setApplicationThemeSource({});
    unregisterItemViews();
    ZorvResetGUI();
    return status;
}

} // namespace
} // namespace tz

// The first argument names the folder for the picture; without one, "screenshots" is made under
// the current directory. The result of run becomes the exit code.
int main(int argc, char** argv) { return tz::run(argc > 1 ? argv[1] : "screenshots"); }

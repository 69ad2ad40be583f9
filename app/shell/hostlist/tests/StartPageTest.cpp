// The start page part of the application theme: loadable alone, its window shows the host list in its list
// view and its button holds "openDemo", which opens the demo host; what it looks like is drawn into
// build/<tree>/screenshots/startpage.png.
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "app/shell/hostlist/HostProtocol.h"
#include "app/shell/hostlist/testing/HostListTesting.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/trunnel/NetworkManager.h"
#include "platform/trunnel/TransportOptions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build passes no folder; being relative, it is then resolved against the working
// directory of the test run.
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz {
namespace {

constexpr const char* kStartPagePart = "resource:///themes/default/startpage.xml";

// Each test gets a freshly loaded part and a start page registered from it, with the fixture's
// host list as controller. Tests call start() themselves, so that they can serve hosts or change
// the transport options first.
class StartPage : public test::HostListFixture {
protected:
    void SetUp() override {
        HostListFixture::SetUp();
        registerStockControls();
        registerItemViews();
        part = adoptRef(ZorvGetThemeManager().loadTheme(kStartPagePart, "default", nullptr));
        ASSERT_TRUE(part);
        // The start page made from the part with the host list as controller.
        ZorvGetWindowManager().setTheme(part.get());
        // The name may already be registered, so it is freed before the page under test takes it.
        ZorvGetWindowManager().unregisterWindow(DAWNetworkManager::kStartPage);
        WindowDescription window;
        window.name = DAWNetworkManager::kStartPage;
        window.form = DAWNetworkManager::kStartPage;
        window.style = "Main";
        window.size = Rect(0, 0, 800, 600);
        // The controller given here is what connects the page's controls to the parameters and
        // list model of host; the tests below check those connections.
        ASSERT_TRUE(ZorvGetWindowManager().registerWindow(window, host->asUnknown()));
    }
    // Undoes SetUp in reverse: the window manager lets go of its windows and theme before the part
    // is unloaded, and the view types are unregistered after that. GoogleTest runs this even when
    // an assertion in SetUp failed, hence the check for a part.
    void TearDown() override {
        ZorvGetWindowManager().reset();
        if (part) ZorvGetThemeManager().unloadTheme(part.get());
        part.reset();
        unregisterItemViews();
        unregisterStockControls();
        HostListFixture::TearDown();
    }

    // Searches depth first and returns the first view whose name matches, testing a child before
    // that child's own children. The view passed in is not compared itself. A null view gives
    // null, and the depth limit ends the search 16 levels below the start.
    static IView* find(IView* view, const char* name, std::int32_t depth = 0) {
        for (std::int32_t n = 0; view && depth < 16 && n < view->countChildren(); ++n) {
            IView* child = view->getChild(n);
            Variant text;
            if (child->getProperty(text, kViewName) && text.asString().toUTF8() == name) return child;
            if (IView* found = find(child, name, depth + 1)) return found;
        }
        return nullptr;
    }
    // Goes from the view to its controller and asks that for the item view interface; null when
    // the view has no controller or the controller is no item view.
    static IItemView* listOf(IView* view) {
        const auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
        const auto list = adoptRef(tz::queryInterface<IItemView>(host ? host->getController() : nullptr));
        return list.get(); // the view holds it
    }
    // A failed opening is reported but doesn't stop the test, because a function that returns a
    // value can't use ASSERT; callers therefore check the returned view for null.
    IView* openStartPage() {
        EXPECT_TRUE(ZorvGetWindowManager().openWindow(DAWNetworkManager::kStartPage));
        return ZorvGetWindowManager().getWindowView(DAWNetworkManager::kStartPage);
    }

    // Held for the whole test, since the window manager is given only the bare pointer.
    ObjectRef<ITheme> part;
};

TEST_F(StartPage, ThePartHasTheFormAndItsStyles) {
    EXPECT_TRUE(part->hasForm(DAWNetworkManager::kStartPage));
    for (const char* style :
         {"StartPage", "StartPage.List", "StartPage.Heading", "StartPage.Message", "StartPage.Button"})
        EXPECT_NE(part->getStyle(style), nullptr) << style;
}

// Builds the icon names with getHostIconName instead of spelling them out, so the part and the
// naming rule can't drift apart: "Tessaro" with "5.0 OSX" asks for "DAWIcon:Tessaro-OSX".
TEST_F(StartPage, ThePartHasTheSixHostIcons) {
    for (const char* name : {"Tessaro", "Calvanto"})
        for (const char* system : {"5.0 OSX", "5.0 Win", "5.0 Linux"}) {
            const std::string icon = getHostIconName(name, system);
            IImage* image = part->getImage(icon.c_str());
            ASSERT_NE(image, nullptr) << icon;
            EXPECT_EQ(image->getWidth(), 32) << icon;
            EXPECT_EQ(image->getHeight(), 32) << icon;
        }
}

// Two hosts exist, the served demo and the announced Tessaro, but one row is expected.
TEST_F(StartPage, TheListShowsTheVisibleHostsAndTheButtonHoldsOpenDemo) {
    test::AnnouncedRoot& demo = serveDemo();
    start();
    ASSERT_NE(announce("Tessaro", "5.0 Win", "DAW", 0), nullptr);
    IView* page = openStartPage();
    ASSERT_NE(page, nullptr);

    IView* listView = find(page, DAWNetworkManager::kHostListView);
    ASSERT_NE(listView, nullptr);
    IItemView* list = listOf(listView);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getModel(), host->getHostListModel());
    EXPECT_EQ(list->countRows(), 1) << "the demo host is not among the rows";

    IView* button = find(page, DAWNetworkManager::kOpenDemo);
    ASSERT_NE(button, nullptr);
    IParameterControl* control = getParameterControl(button);
    ASSERT_NE(control, nullptr);
    IParameter* openDemo = host->findParameterByTag(DAWNetworkManager::kOpenDemoTag);
    // Compares pointers: the button must hold the very parameter object of host, or setting that
    // parameter below would prove nothing about the button.
    ASSERT_EQ(control->getParameter(), openDemo);

    IView* message = find(page, NetworkPresentationManager::kErrorMessage);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(getParameterControl(message), nullptr);
    EXPECT_EQ(getParameterControl(message)->getParameter(),
              host->findParameterByTag(NetworkPresentationManager::kErrorMessageTag))
        << "the connectivity message is shown beside the button";

    // The button's parameter opens the demo host.
    openDemo->setValue(Variant(1), true);
    // Opening is delayed, so the clock is moved by the full delay first and the discovery is
    // settled afterwards; only then is the synchronisation state read.
    pass(DAWNetworkItem::kOpenDelay);
    test::settleDiscovery();
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(syncStateOf(*item), 2);
}

// Follows the message through its states: searching with an empty list, a host listed, the list
// empty again, and the search stopped.
TEST_F(StartPage, AnEmptyListSaysThatHostsAreSearchedFor) {
    serveDemo();
    start();
    IView* page = openStartPage();
    ASSERT_NE(page, nullptr);
    IView* label = find(page, DAWNetworkManager::kListMessage);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(getParameterControl(label), nullptr);
    IParameter* message = host->findParameterByTag(DAWNetworkManager::kListMessageTag);
    ASSERT_EQ(getParameterControl(label)->getParameter(), message);
    // Reads the parameter anew at each call, so the same lambda serves after every change of the
    // list.
    const auto shown = [message] {
        String text;
        message->getString(text);
        return text.toUTF8();
    };
    EXPECT_EQ(shown(), DAWNetworkManager::kSearchingText) << "the demo host is not in the list";
    NetworkItem* found = announce("Tessaro", "5.0 Win", "DAW", 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(shown(), "") << "a host is listed";
    host->deleteItem(found);
    EXPECT_EQ(shown(), DAWNetworkManager::kSearchingText) << "the list is empty again";
    // The list is still empty here, so a blank text shows that the message depends on the running
    // search as well as on the rows.
    host->stopDiscovery();
    EXPECT_EQ(shown(), "") << "nothing is searched for";
}

/** A UDP port on 127.0.0.1 taken without sharing, as another program takes the discovery port. */
class HeldPort {
public:
    // The address is zeroed, so its port is 0 and the system picks a free one; getsockname then
    // reads back which. If a step fails, port stays 0, which the user of the class must check.
    HeldPort() {
        // The global functions are written with "::" because the member named socket hides the one
        // called here.
        socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket >= 0 && ::bind(socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~HeldPort() { free(); }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;
    // May be called more than once: after the first call the descriptor is -1, so the destructor
    // doesn't close a number that may meanwhile belong to something else. port keeps its value,
    // which the test still needs for its options.
    void free() {
        if (socket >= 0) ::close(socket);
        socket = -1;
    }
    std::uint16_t port = 0;

private:
    int socket = -1;
};

// Another program holds the discovery port: the page says why no host is searched for, "Open Demo" opens the
// demo all the same, and the search begins once the port is free.
TEST_F(StartPage, AHeldDiscoveryPortIsSaidAndTheDemoOpensAllTheSame) {
    HeldPort held;
    ASSERT_NE(held.port, 0);
    TransportOptions options;
    options.networkEnabled = true;
    options.discoveryBindAddress = "127.0.0.1";
    options.discoveryPort = held.port;
    options.multicastGroup.clear();
    // Set before start(), so that the first attempt to search already meets the held port.
    trunnelSetTransportOptions(options);
    test::AnnouncedRoot& demo = serveDemo();
    start();
    IParameter* message = host->findParameterByTag(DAWNetworkManager::kListMessageTag);
    ASSERT_NE(message, nullptr);
    const auto shown = [message] {
        String text;
        message->getString(text);
        return text.toUTF8();
    };
    EXPECT_EQ(shown(), "Hosts on the network cannot be searched for: UDP port " + std::to_string(held.port) +
                           " is in use.");

    // The demo is opened while the port is still held, which shows that opening it doesn't depend
    // on a working search.
    host->findParameterByTag(DAWNetworkManager::kOpenDemoTag)->setValue(Variant(1), true);
    pass(DAWNetworkItem::kOpenDelay);
    test::settleDiscovery();
    DAWNetworkItem* item = itemOf(demo);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(syncStateOf(*item), 2);

    // The order matters: the port is free before the clock reaches the retry, and the idle run
    // gives host the chance to make it.
    held.free();
    pass(NetworkPresentationManager::kSearchRetryDelay);
    host->runIdle();
    EXPECT_TRUE(host->isSearching());
    EXPECT_EQ(shown(), DAWNetworkManager::kSearchingText);
}

TEST_F(StartPage, AReopenedPageIsBoundAgain) {
    start();
    IView* first = openStartPage();
    ASSERT_NE(first, nullptr);
    // Closing and opening again must connect the list to the same model of host, so the view is
    // looked up anew instead of being kept from the first page.
    ZorvGetWindowManager().closeWindow(DAWNetworkManager::kStartPage);
    IView* page = openStartPage();
    ASSERT_NE(page, nullptr);
    IItemView* list = listOf(find(page, DAWNetworkManager::kHostListView));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->getModel(), host->getHostListModel());
}

TEST_F(StartPage, DrawsTheShownHostsWithTheirIcons) {
    // The icons come from the part, as from the application theme that includes it.
    RootComponent::instance().setTheme(part.get());
    serveDemo();
    start();
    ASSERT_NE(announce("Tessaro", "5.0 Win", "DAW", 0), nullptr);
    ASSERT_NE(announce("Calvanto", "10.0 macOS", "DAW", 0), nullptr);
    IView* page = openStartPage();
    ASSERT_NE(page, nullptr);
    IView* listView = find(page, DAWNetworkManager::kHostListView);
    ASSERT_NE(listView, nullptr);
    // The pass runs before the rows are counted and the window is rendered, so both see the page
    // after its pending GUI work.
    ZorvGetGUI().runPass();
    EXPECT_EQ(listOf(listView)->countRows(), 2);

    // The cast is unchecked: this test needs the GUI to run on the headless backend.
    auto& backend = static_cast<HeadlessBackend&>(ZorvGetGUI().getBackend());
    const ObjectRef<IBitmap> shown =
        adoptRef(backend.renderWindow(NativeView::from(page)->windowState()->id));
    ASSERT_TRUE(shown);
    // Each shown host's row begins with its icon, in the application's colour: Tessaro's, then Calvanto's.
    const Color tessaro(52, 120, 210);
    const Color calvanto(214, 122, 46);
    std::vector<std::string> rows;
    std::string inIcon;
    // Scans the strip where the icons stand, x 16 to 55 and y 48 to 519, line by line. Each line
    // yields the first application colour met from the left, or an empty text. Colours must match
    // exactly, so blended edge pixels don't count.
    for (std::int32_t y = 48; y < 48 + 472 && y < shown->getPixelHeight(); ++y) {
        std::string found;
        for (std::int32_t x = 16; x < 16 + 40 && found.empty(); ++x) {
            const Color pixel = shown->getPixel(x, y);
            if (pixel.red == tessaro.red && pixel.green == tessaro.green && pixel.blue == tessaro.blue)
                found = "Tessaro";
            else if (pixel.red == calvanto.red && pixel.green == calvanto.green &&
                     pixel.blue == calvanto.blue)
                found = "Calvanto";
        }
        // A name is added only where it differs from the line above. An icon covering many lines
        // thus counts once, and the empty lines between two icons reset inIcon, so two Tessaro
        // rows in sequence would count as two.
        if (!found.empty() && found != inIcon) rows.push_back(found);
        inIcon = found;
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"Tessaro", "Calvanto"}))
        << "one icon per shown host, none for the hidden demo host";

    const std::filesystem::path folder = TZ_SCREENSHOT_DIR;
    std::error_code error;
    // This overload reports through error instead of throwing, and a folder that already exists is
    // no error.
    std::filesystem::create_directories(folder, error);
    ASSERT_FALSE(error) << folder;
    const std::filesystem::path path = folder / "startpage.png";
    // Written after the comparison of rows, which is an EXPECT, so a picture is also left to look
    // at when the rows are wrong.
    EXPECT_TRUE(ZorvWritePngFile(shown.get(), path.string().c_str())) << path;
}

} // namespace
} // namespace tz

// The self-test's run: its fake clock and the steps of the main road, each writing its result. The steps
// are defined by role: the run and its record (SelfTest.cpp), page and form pictures (SelfTestPictures.cpp),
// the command bar's editors and the popups (SelfTestEditors.cpp), window sizes (SelfTestSizes.cpp), the
// mixer (SelfTestMixer.cpp) and the exchanges with the demo host (SelfTestHost.cpp).
#pragma once

#include "app/shell/app/SelfTest.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/core/SystemTicks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tz {

class Component;
class ControlPanelItem;
class CorvaneApp;
class DAWDemoComponent;
class DAWNetworkManager;
class IBitmap;
class IModule;
class IParameter;
class IUnknown;
class IView;

/** The self-test's clock: it moves only when the test moves it. */
struct SelfTestClock {
    std::shared_ptr<std::atomic<std::int64_t>> now = std::make_shared<std::atomic<std::int64_t>>(1000);
    SelfTestClock() {
        ZorvSetTickSource([now = now] { return now->load(); });
    }
    ~SelfTestClock() { ZorvSetTickSource({}); }
    /** Advances in steps of the idle interval, one pass of the run loop after each. */
    void advance(std::int64_t ms) {
        for (std::int64_t passed = 0; passed < ms; passed += IGUI::kIdleInterval) {
            now->fetch_add(IGUI::kIdleInterval);
            ZorvGetGUI().runPass();
        }
    }
};

class SelfTest {
public:
    /** mainRoadOnly leaves out the steps that only draw pages and forms, keeping those that go through
        the demo host and so through the main thread's wait (ZADAVU_SELF_TEST=main-road). */
    explicit SelfTest(std::string folder, bool mainRoadOnly = false)
        : folder(std::move(folder)), mainRoadOnly(mainRoadOnly) {}

    std::vector<SelfTestStep> steps;

    void run(IModule& module);

    /** What the run printed as warnings and reports, the shut-down included: nothing in a normal run (the
        network library's report lines are shown only on request). */
    void quiet(const std::string& printed);

    bool writeSummary() const;

private:
    std::string folder;
    bool mainRoadOnly;
    SelfTestClock clock;

    bool check(const std::string& name, bool held, const std::string& detail);

    static Component* child(Component* root, const char* path);

    /** What a probe of a page's picture found (held: it found what it looks for) within a view's area. */
    struct Probe {
        bool held = false;
        std::string detail;
    };
    using Prober = std::function<Probe(IBitmap& shown, const Rect& area)>;

    /** The song overview strip shows the demo's arranger sections in their colours (0xAABBGGRR entries). */
    static Probe sectionColours(IBitmap& shown, const Rect& area);

    /** Performance mode while the demo plays: the performance form with the main channel's meter drawn
        (probed: its scale in the meter's area; the demo drives no level of its main channel), then
        "Back". */
    void performancePicture(Component* client);

    /** The show page's lyrics display while the demo plays (the current syllable in its colour, probed),
        or in edit mode with the ruler (probed: drawn at all); the summary names the current syllable. */
    void lyricsPicture(Component* client, bool edit, const char* file);

    /** The first view below view, depth first, named name; null when none is. */
    static IView* namedView(IView* view, const std::string& name);

    /** A form in a window of its own with controller (a page of the host: its part of the host's tree).
        While it is open, prepare runs (false: the step's own work failed) and the named views must be
        there; then its picture is written, and probe looks at it within the view named probedView. */
    void formPicture(const std::string& step, const char* form, IUnknown* controller, const char* file,
                     const std::vector<std::string>& views = {},
                     const std::function<bool(IView*)>& prepare = {}, const char* probedView = nullptr,
                     const Prober& probe = {});

    /** Edit mode with a page and a button added; the item popup and the command selector of that button. */
    void commandBarEditing(Component* commands);

    /** The icon popup of the first channel. */
    void channelIcons(Component* client);

    /** The lyrics display's options popup over the show page's setup, with a choice made in it, and the
        past colour's picker its box opens, unfolded. */
    void lyricsOptions(Component* client);

    /** The window sizes every page is pictured at: a small screen, the design size and a large screen. */
    static constexpr Point kSizes[] = {Point(800, 480), Point(1024, 600), Point(1920, 1080)};

    /** Views of the tree whose box leaves the view they lie in (a scroll view's content excepted: it
        scrolls), each as its path of names and its box; hidden views and their children are not looked at. */
    static void boxesOutside(IView* view, const std::string& path, std::vector<std::string>& out);

    /** Resizes the open window as the window system does, lets it draw, writes its picture and checks
        that no box leaves it; the step's detail names the first boxes that do. */
    void sizedPicture(const std::string& step, const char* window, Point size, const std::string& file);

    /** The controls of a page that take a taller window's height, as a touch surface's do. */
    struct Growing {
        const char* page;
        const char* view;
    };
    static constexpr Growing kGrowing[] = {
        {"mixer", "volume"}, {"transport", "transport/start"}, {"show", "ShowUI/Lyrics/LyricsDisplay"}};

    /** Each page of the host's window at each size; the growing controls are taller at each larger size. */
    void pagesAtSizes(const char* window, Component* client);

    /** The boxes of the views below view as "path left,top WxH" lines, hidden ones left out; the content
        of a scroll view inside the page is left out too (it moves as the song plays). */
    static void boxesOf(IView* view, const std::string& path, std::vector<std::string>& out);

    void resizeWindow(IView* view, Point size);

    /** The user sizes the window below its minimum, turns the wheel there (the window scrolls the page),
        then sizes it back: each page lays out as one opened at that size. */
    void pagesAfterScrollBelowMinimum(const char* window, Component* client);

    /** A page button of the command bar scrolls to its page; a scroll makes the page in sight active. */
    void pageButtons(const char* window, Component* client);

    void startPageAtSizes();

    static constexpr std::int32_t kStripCount = 16;
    static constexpr std::int32_t kStripWidth = 96;
    static constexpr std::int32_t kStripTop = 48;  // below the page's options, where its lists are
    static constexpr std::int32_t kStripLeft = 96; // right of the main channel's strip
    /** The meter's place in a strip of the form "DAWClient/DAWChannel" whose panner shows no micro view
        (every channel of the demo host), the strip as high as the mixer's page in a window 600 high gives
        it (528: the form's 480 and the 48 the page grows by). */
    static constexpr Rect kMeterInStrip = Rect(62, 112, 90, 480);
    static constexpr const char* kMixerWindow = "SelfTest.DAWClient/Mixer";

    /** The mixer page in a window wide enough for 16 strips: its list "channel" shows the strip each
        channel in use makes. stripsShown is how many strips the list holds. */
    ObjectRef<IBitmap> mixerPicture(Component* client, std::int32_t& stripsShown);

    /** The picture's pixel as 0xAARRGGBB, 0 outside it. */
    static std::uint32_t pixelAt(IBitmap* picture, std::int32_t x, std::int32_t y);

    /** Strips whose meter area differs from the resting picture: their meters are lit. */
    static std::int32_t litMeters(IBitmap* playing, IBitmap* resting);

    void mixerPage(Component* client, IBitmap* resting);

    static IParameter* parameterAt(Component* root, const char* path, const char* name);

    /** The demo is a host of level 4: the application's host colours follow the panel's options, and the
        mixer edits macros with tag 9. */
    void hostColours(CorvaneApp* app, Component* client);

    /** What the host named reached the mirror: the song and channel 1. */
    void names(Component* client);

    /** The arrangement's own time line and ruler over the demo's song, in seconds (upper half) and musical
        format (lower half); its first bar lines must be drawn where the time line puts them. */
    void rulerPicture(Component* client);

    /** The user drags channel 1's fader: the host takes the value, and its echo leaves the fader where the
        user put it. */
    void faderRoundTrip(Component* client, DAWDemoComponent* demo);

    /** The show page's key strip: C4 (60) held is drawn pressed (keyboard.png); a tap of it reaches the demo
        host as a note-on and then a note-off for 60. */
    void keyboard(Component* client, DAWDemoComponent* demo);

    /** A second client of the same host, in this process: it gets the value the first client's user put
        on channel 1's fader when it synchronises, and follows the next move as the host passes it on. */
    void secondClient(Component* first, DAWDemoComponent* demo);

    /** The user presses play: the host plays. */
    void play(Component* client, DAWDemoComponent* demo);

    bool picture(const char* window, const char* file);

    /** A window shows no transparency: its picture is opaque, or its back was not painted. */
    bool opaque(IBitmap& shown, const char* file);

    /** The window's bottom-right corner, where no control lies, shows the back its form's style gives it. */
    void backColour(const char* step, const char* window, const char* colorName);

    static ObjectRef<IBitmap> render(const char* window);

    /** The user closes the host's window and opens the demo again from the start page, twice. */
    void reopenDemo(DAWNetworkManager& hosts);

    static ControlPanelItem* findOpenItem(DAWNetworkManager& hosts);
};

} // namespace tz

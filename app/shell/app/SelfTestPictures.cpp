/*
 * Puts pages and forms into windows of the headless backend, writes their pictures as PNG files
 * and judges the pixels in them, recording each verdict through check. A typical step registers a
 * window description, opens it, advances the fake clock so that the views draw, renders the window
 * to a bitmap and then closes and unregisters it. The steps share the output folder and that
 * clock, so nothing moves between two calls of advance. Rendering goes through render, which gives
 * an empty reference when the window has no native view or another backend runs; callers test for
 * that before reading pixels.
 */
#include "app/shell/app/SelfTestSteps.h"

#include "app/shell/host/DAWClientComponent.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/ShowLyricsPage.h"
#include "app/show/screens/ShowComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "music/model/events/LyricsEvent.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/LyricsView.h"
#include "music/views/timeline/TimeLine.h"
#include "music/views/timeline/TimeRuler.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/discovery/ControlPanelManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tz {

// Searches the area once for each colour and stops at the first exact match, so a single pixel is
// enough for a section to count. One colour out of four already holds the probe; the detail tells
// how many were seen.
SelfTest::Probe SelfTest::sectionColours(IBitmap& shown, const Rect& area) {
    static constexpr std::uint32_t kSections[] = {0xFF8A6B32, 0xFF88816C, 0xFF8A7930, 0xFF2F5213};
    std::int32_t found = 0;
    for (const std::uint32_t word : kSections) {
        bool seen = false;
        for (std::int32_t y = area.top; y < area.bottom && !seen; ++y)
            for (std::int32_t x = area.left; x < area.right && !seen; ++x) {
                const Color c = shown.getPixel(x, y);
                // The low byte is red: 0xFF8A6B32 matches red 0x32, green 0x6B and blue 0x8A. The
                // top byte, alpha, is not compared.
                seen = c.red == (word & 0xFF) && c.green == ((word >> 8) & 0xFF) &&
                       c.blue == ((word >> 16) & 0xFF);
            }
        found += seen ? 1 : 0;
    }
    return {found > 0, std::to_string(found) + " of the demo's 4 section colours in the strip"};
}

// Switches the show to performance mode, pictures that form and leaves the mode again by command.
// The order matters: the perspective and the form are looked at while the parameter is 1, and the
// last check expects "Back" to have set it to 0.
void SelfTest::performancePicture(Component* client) {
    auto* show =
        unknown_cast<ShowComponent>(child(client, "Show") ? child(client, "Show")->asUnknown() : nullptr);
    if (!check("performance mode", show != nullptr, "the host client's \"Show\"")) return;
    show->getPerformanceMode()->setValue(Variant(1), true);
    IWorkspace* workspace = ZorvGetWorkspaceManager().findWorkspace(ShowComponent::kWorkspace);
    const std::string perspective = workspace ? workspace->getCurrentPerspective() : "";
    // The result is recorded but does not end the step, so the picture is still taken and "Back"
    // still runs when the perspective is wrong.
    check("performance perspective", perspective == ShowComponent::kPerformancePerspective,
          "the workspace shows \"" + perspective + "\"");
    // The demo publishes no show: the song's performance screen.
    formPicture("page performance", "DAWShowPerformance/Song", client->asUnknown(), "performance.png", {}, {},
                "ShowUI/MasterChannel/Levels/meterDisplay", [](IBitmap& shown, const Rect& area) {
                    std::int32_t light = 0;
                    for (std::int32_t y = area.top; y < area.bottom; ++y)
                        for (std::int32_t x = area.left; x < area.right; ++x) {
                            const Color c = shown.getPixel(x, y);
                            // Near white counts as the scale: each of the three channels must be
                            // above 160, so a saturated colour such as pure green does not count.
                            light += c.red > 160 && c.green > 160 && c.blue > 160 ? 1 : 0;
                        }
                    return Probe{light > 0, std::to_string(light) + " pixels of the meter's scale"};
                });
    CommandRequest back{"Navigation", "Back", false, nullptr};
    // The command runs first and the parameter is read only if the command was handled; swapping
    // the operands would read the mode before it is left.
    check("performance back",
          show->interpretCommand(back) && show->getPerformanceMode()->getValue().asInt() == 0,
          "\"Back\" leaves performance mode");
}

// Opens the show page in its own window, lets the song run on and counts the pixels of the lyrics
// view that have the expected colour exactly. The display setup is shared with the host's tree, so
// what edit mode switches on is switched off again at the end.
void SelfTest::lyricsPicture(Component* client, bool edit, const char* file) {
    TZ_ASSERT_MAIN_THREAD();
    const std::string step = edit ? "lyrics editor" : "lyrics";
    LyricsDisplaySetup* setup = findLyricsDisplaySetup(child(client, "ShowUI"));
    if (!check(step, setup != nullptr, "the show page's lyrics display setup")) return;
    auto set = [&](const char* name, std::int32_t value) {
        // A parameter the setup does not have is passed over silently; the step then has to fail
        // by its picture.
        if (IParameter* p = setup->findParameter(name)) p->setValue(Variant(value), true);
    };
    if (edit) {
        set("editMode", 1);
        set("showRuler", 1);
    }
    IWindowManager& windows = ZorvGetWindowManager();
    WindowDescription page;
    // The file name is part of the window name, so steps that write different files do not
    // register the same window.
    page.name = std::string("SelfTest.") + file;
    page.form = "Show/SongTransport";
    page.style = "Popup";
    page.size = Rect(0, 0, 1024, 600);
    windows.registerWindow(page, client->asUnknown());
    std::string detail = "no window";
    bool held = false;
    if (windows.openWindow(page.name.c_str())) {
        clock.advance(300); // the demo plays on: the display follows it
        IView* shown = namedView(windows.getWindowView(page.name.c_str()), "ShowUI/Lyrics/LyricsDisplay");
        LyricsView* lyrics = LyricsView::fromView(shown);
        const ObjectRef<IBitmap> bitmap = render(page.name.c_str());
        // A null shown is also caught here through lyrics, before the other branch uses it to find
        // the view's place.
        if (!lyrics || !bitmap) {
            detail = "no lyrics view on the page";
        } else {
            const TimeEvent* event = lyrics->getCurrentEvent();
            // The current event may be null or of another type; the text is then empty, which
            // fails the step outside edit mode.
            const auto* syllable = event && event->canCast(LyricsEvent::typeInfo)
                                       ? static_cast<const LyricsEvent*>(event)
                                       : nullptr;
            const std::string text = syllable ? syllable->getRawText().toUTF8() : std::string();
            // Edit mode is judged by the edit colour of the view's own style, normal display by
            // the setup's current colour.
            const Color wanted =
                Color::fromArgb(edit ? lyrics->getModel().getStyle().edit : setup->getCurrentColor());
            const Point origin = shown->viewToWindow(Point(0, 0));
            const Rect area = shown->getSize();
            std::int32_t matching = 0, drawn = 0;
            // One pixel near the view's top right corner stands for the background. The count of
            // pixels differing from it goes into the detail only and does not decide the step.
            const Color back = bitmap->getPixel(origin.x + area.width() - 2, origin.y + 2);
            // The view's origin is in window coordinates, as are the bitmap's pixels. The loops
            // end at the bitmap's edge because a view may reach beyond it.
            for (std::int32_t y = origin.y; y < origin.y + area.height() && y < bitmap->getPixelHeight(); ++y)
                for (std::int32_t x = origin.x; x < origin.x + area.width() && x < bitmap->getPixelWidth();
                     ++x) {
                    const Color seen = bitmap->getPixel(x, y);
                    if (seen.red == wanted.red && seen.green == wanted.green && seen.blue == wanted.blue)
                        ++matching;
                    if (seen.toWord() != back.toWord()) ++drawn;
                }
            const std::string path = (std::filesystem::path(folder) / file).string();
            const bool written = ZorvWritePngFile(bitmap.get(), path.c_str());
            char colour[16];
            std::snprintf(colour, sizeof colour, "#%02X%02X%02X", wanted.red, wanted.green, wanted.blue);
            // In edit mode an empty syllable is accepted; otherwise there must be a current text
            // as well as pixels in its colour.
            held = written && matching > 0 && (edit || !text.empty());
            detail = std::string(file) + ": the current syllable \"" + text + "\", " +
                     std::to_string(matching) + " pixels of " + (edit ? "the edit colour " : "its colour ") +
                     colour + ", " + std::to_string(drawn) + " drawn";
        }
        windows.closeWindow(page.name.c_str());
    }
    // Registration happened before the attempt to open, so it is undone even when no window came
    // up.
    windows.unregisterWindow(page.name.c_str());
    if (edit) {
        set("editMode", 0);
        set("showRuler", 0);
    }
    check(step, held, detail);
}

// A child is compared before its own children, and view itself is not compared. The name is
// matched whole: "ShowUI/Lyrics/LyricsDisplay" is the name of one view, not a path to walk. A null
// view gives null.
IView* SelfTest::namedView(IView* view, const std::string& name) {
    for (std::int32_t i = 0; view && i < view->countChildren(); ++i) {
        IView* child = view->getChild(i);
        if (View::getName(child).toUTF8() == name) return child;
        if (IView* found = namedView(child, name)) return found;
    }
    return nullptr;
}

// The common course of the form steps. A missing form or controller is recorded as a failed step
// before any window is registered. Otherwise the step holds only if prepare succeeded, the named
// views exist, the picture was written and the probe, if there is one, held.
void SelfTest::formPicture(const std::string& step, const char* form, IUnknown* controller, const char* file,
                           const std::vector<std::string>& views, const std::function<bool(IView*)>& prepare,
                           const char* probedView, const Prober& probe) {
    ITheme* theme = ZorvGetThemeManager().getCurrentTheme();
    if (!theme || !theme->hasForm(form)) {
        check(step, false, std::string("the theme has no form \"") + form + "\"");
        return;
    }
    if (!controller) {
        check(step, false, std::string("the host's tree has no controller for \"") + form + "\"");
        return;
    }
    IWindowManager& windows = ZorvGetWindowManager();
    WindowDescription page;
    page.name = std::string("SelfTest.") + file;
    page.form = form;
    page.style = "Popup";
    page.size = Rect(0, 0, 1024, 600);
    windows.registerWindow(page, controller);
    std::string missing;
    bool drawn = false;
    // Starts as held so that a form without a probe is judged by its picture alone; a window that
    // does not open still fails because drawn stays false.
    Probe probed{true, ""};
    if (windows.openWindow(page.name.c_str())) {
        // An empty prepare counts as success. It runs before the clock moves, so the views have
        // passes of the run loop in which to draw what it changed.
        const bool prepared = !prepare || prepare(windows.getWindowView(page.name.c_str()));
        clock.advance(probe ? 500 : 100); // a probed page: the demo plays on and the views follow it
        IView* window = windows.getWindowView(page.name.c_str());
        // Names are collected rather than stopping at the first, so the detail lists each missing
        // view.
        for (const std::string& name : views)
            if (!namedView(window, name)) missing += " " + name;
        // The order of the operands keeps the file from being written when prepare failed or a
        // view is missing. picture also records an "opaque" step of its own.
        drawn = prepared && missing.empty() && picture(page.name.c_str(), file);
        if (probe) {
            IView* view = namedView(window, probedView);
            const ObjectRef<IBitmap> shown = render(page.name.c_str());
            if (view && shown) {
                const Point origin = view->viewToWindow(Point(0, 0));
                const Rect size = view->getSize();
                // Clips the view to the bitmap so that a probe can read each pixel of the area: a
                // view 200 wide at x 900 in a picture 1024 wide gives the columns 900 to 1023. A
                // view wholly outside gives an empty or reversed area, over which the probes'
                // loops do not run.
                const Rect area(std::max(0, origin.x), std::max(0, origin.y),
                                std::min(shown->getPixelWidth(), origin.x + size.width()),
                                std::min(shown->getPixelHeight(), origin.y + size.height()));
                probed = probe(*shown, area);
            } else {
                // Also reached when the view exists but the window could not be rendered.
                probed = {false, std::string("no view \"") + probedView + "\" on the page"};
            }
        }
        windows.closeWindow(page.name.c_str());
        // Added after drawn was decided, so this only explains the failure in the detail.
        if (!prepared) missing += " (the step's own work failed)";
    }
    windows.unregisterWindow(page.name.c_str());
    check(step, drawn && probed.held,
          std::string("the form \"") + form + "\" and its picture " + file +
              (missing.empty() ? std::string() : ", missing:" + missing) +
              (probed.detail.empty() ? std::string() : ": " + probed.detail));
}

// Draws the arrangement's own ruler into a bitmap without a window, then compares the pixels with
// the positions its time line calculates. The ruler belongs to the arrangement, so its format is
// saved before drawing and put back afterwards.
void SelfTest::rulerPicture(Component* client) {
    auto* daw = client ? unknown_cast<DAWClientComponent>(client->asUnknown()) : nullptr;
    ArrangementComponent* arrangement = daw ? daw->getArrangement() : nullptr;
    if (!check("ruler", arrangement != nullptr, "the host client's arrangement")) return;
    TimeLine& line = arrangement->getTimeLine();
    TimeRuler* ruler = line.getRuler(0);
    IMediaTimeContext* context = line.getContext();
    if (!check("ruler", ruler && context, "the arrangement's time line with its ruler and context")) return;
    TimeSignature signature;
    context->getTimeSignature(signature, 0);
    const double tempo = context->getTempo(0);
    const Color back(28, 30, 36);
    auto style = adoptRef(ZorvCreateVisualStyle("Ruler"));
    style->setColor("normal", Color(230, 230, 230));
    style->setColor("thick", Color(230, 230, 230));
    constexpr std::int32_t kWidth = 800, kRow = 32;
    // Two rows of 32 pixels make a bitmap 800 by 64: seconds in rows 0 to 31, musical format in
    // rows 32 to 63.
    const ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(kWidth, 2 * kRow, kBitmapRGB24, 1));
    const std::int32_t format = ruler->getFormat();
    {
        // The block ends the port's life before the pixels are read below.
        const ObjectRef<IGraphicsPort> port = adoptRef(bitmap ? bitmap->createPort() : nullptr);
        if (port) {
            port->fillRect(RectF(0, 0, kWidth, 2 * kRow), Brush(back));
            std::int32_t row = 0;
            for (const std::int32_t rowFormat : {kMediaTimeSeconds, kMediaTimeMusical}) {
                ruler->setFormat(rowFormat);
                // The tick spacing depends on the format, so it is updated after each change, and
                // again once the old format is restored.
                ruler->updateTickSpacing();
                ruler->draw(*port, *style, true, true, Rect(0, row, kWidth, row + kRow));
                row += kRow;
            }
        }
    }
    ruler->setFormat(format);
    ruler->updateTickSpacing();
    // A line lies at the pixel the time line gives (a pen of width 1 may touch its neighbour).
    const auto drawnAt = [&](std::int32_t x, std::int32_t y) {
        for (std::int32_t dx = -1; dx <= 1; dx++)
            if (x + dx >= 0 && x + dx < kWidth && bitmap->getPixel(x + dx, y) != back) return true;
        return false;
    };
    std::string probes;
    // Without a bitmap the loop below is skipped and nothing is written, so drawnAt does not meet
    // a null bitmap.
    bool drawn = bitmap != nullptr;
    for (std::int32_t bar = 1; bar <= 2 && drawn; bar++) {
        // Bar 1 here is the distance of one whole bar from the start, where the second bar begins;
        // the text therefore says bar + 1.
        const double ppq = bar * signature.barLength();
        const std::int32_t x = line.timeToPixel(MediaTime(context, kMediaTimeMusical, ppq));
        // Row 61, the third from the bottom, lies in the musical half. A line at pixel 0 or beyond
        // the width fails, and the first failure ends the loop.
        drawn = x > 0 && x < kWidth && drawnAt(x, 2 * kRow - 3);
        probes += " bar " + std::to_string(bar + 1) + " at pixel " + std::to_string(x);
    }
    const std::string path = (std::filesystem::path(folder) / "ruler.png").string();
    // The file is written only when both bar lines were found.
    const bool written = drawn && ZorvWritePngFile(bitmap.get(), path.c_str());
    // The tempo is in seconds per beat: 0.5 gives 60 / 0.5 = 120 bpm. 0.5 has an exact binary
    // form, so comparing with == works.
    check("ruler", written && tempo == 0.5 && signature.numerator == 4 && signature.denominator == 4,
          "ruler.png in seconds and musical format at " + std::to_string(60 / tempo) + " bpm, " +
              std::to_string(signature.numerator) + "/" + std::to_string(signature.denominator) + ";" +
              probes);
}

// Renders, checks opacity and writes, in that order: a picture with see-through pixels leaves no
// file, only the failed "opaque" step.
bool SelfTest::picture(const char* window, const char* file) {
    const ObjectRef<IBitmap> shown = render(window);
    const std::string path = (std::filesystem::path(folder) / file).string();
    return shown && opaque(*shown, file) && ZorvWritePngFile(shown.get(), path.c_str());
}

bool SelfTest::opaque(IBitmap& shown, const char* file) {
    const std::int64_t seeThrough = HeadlessBackend::countSeeThrough(shown);
    return check(std::string("opaque ") + file, seeThrough == 0,
                 std::to_string(seeThrough) + " pixels of the picture are not opaque");
}

// Compares one pixel with a named colour of the current theme, alpha included.
void SelfTest::backColour(const char* step, const char* window, const char* colorName) {
    const ObjectRef<IBitmap> shown = render(window);
    ITheme* theme = ZorvGetThemeManager().getCurrentTheme();
    // The pixel read below lies two in from the right and bottom edges, (1022, 598) in a window of
    // 1024 by 600, so a smaller picture than 2 by 2 has none.
    if (!shown || !theme || shown->getPixelWidth() < 2 || shown->getPixelHeight() < 2) {
        check(step, false, "no picture of the window, or no theme");
        return;
    }
    const Color expected = theme->getColor(colorName, Color());
    const Color seen = shown->getPixel(shown->getPixelWidth() - 2, shown->getPixelHeight() - 2);
    char detail[160];
    std::snprintf(detail, sizeof detail, "the corner shows #%02X%02X%02X%02X, \"%s\" is #%02X%02X%02X%02X",
                  seen.red, seen.green, seen.blue, seen.alpha, colorName, expected.red, expected.green,
                  expected.blue, expected.alpha);
    // The theme's colour must itself be opaque; a see-through one fails even if the picture shows
    // the same value.
    check(step, expected.alpha == 255 && seen.toWord() == expected.toWord(), detail);
}

// Each lookup may fail: no such window, no native view, no window state, or a backend that is not
// the headless one. The result is then an empty reference, not an error.
ObjectRef<IBitmap> SelfTest::render(const char* window) {
    IView* view = ZorvGetWindowManager().getWindowView(window);
    NativeView* native = view ? NativeView::from(view) : nullptr;
    auto* backend = dynamic_cast<HeadlessBackend*>(&ZorvGetGUI().getBackend());
    if (!native || !native->windowState() || !backend) return {};
    return adoptRef(backend->renderWindow(native->windowState()->id));
}

} // namespace tz

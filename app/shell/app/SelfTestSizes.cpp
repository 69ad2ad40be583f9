/*
 * Lays out the host's pages and the start page at several window sizes and checks the result by
 * the boxes of their views. A step shows a page, resizes the open window, advances the clock so
 * that the layout settles, and only then walks the view tree. One walk looks for boxes that leave
 * their parent, another lists the boxes so that two layouts can be compared. The page on show and
 * the window's size are shared state: each step leaves them as it last set them, so a step sets
 * what it needs first.
 */
#include "app/shell/app/SelfTestSteps.h"

#include "app/mixer/ChannelIconSelector.h"
#include "app/mixer/DAWMixer.h"
#include "app/shell/app/CorvaneApp.h"
#include "app/shell/app/MainModule.h"
#include "app/shell/commandbar/CommandBarEditors.h"
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "app/show/ArrangementComponent.h"
#include "framework/application/components/Component.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPicker.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "framework/controls/commandbar/CommandBarView.h"
#include "music/model/events/LyricsEvent.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScaleView.h"
#include "music/views/timeline/TimeLine.h"
#include "platform/base/Commands.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/ScreenshotMode.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/views/PagesComponent.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace tz {

// Walks the tree from view down and appends to out, so the caller may already have put entries
// there. view itself is not judged, only what lies below it.
void SelfTest::boxesOutside(IView* view, const std::string& path, std::vector<std::string>& out) {
    const Rect inside = view->getSize();
    const auto scroller = adoptRef(tz::queryInterface<IScrollView>(view));
    for (std::int32_t i = 0; i < view->countChildren(); ++i) {
        IView* child = view->getChild(i);
        if (!child->isVisible()) continue;
        std::string name = View::getName(child).toUTF8();
        // An unnamed view is called by its index among its siblings, the hidden ones counted too,
        // such as "/#0/#2".
        const std::string where = path + "/" + (name.empty() ? "#" + std::to_string(i) : name);
        const Rect box = child->getSize();
        // Boxes are relative to the parent, so they are held against 0 and the parent's width and
        // height: a child at 700 and 120 wide in a parent 800 wide ends at 820 and is reported.
        // Only the first child of a scroll view, its content, is excused; what lies within that
        // content is still checked by the recursion.
        if (!(scroller && i == 0) &&
            (box.left < 0 || box.top < 0 || box.right > inside.width() || box.bottom > inside.height()))
            out.push_back(where + " (" + std::to_string(box.left) + "," + std::to_string(box.top) + " " +
                          std::to_string(box.width()) + "x" + std::to_string(box.height()) + ")");
        boxesOutside(child, where, out);
    }
}

void SelfTest::sizedPicture(const std::string& step, const char* window, Point size,
                            const std::string& file) {
    IView* view = ZorvGetWindowManager().getWindowView(window);
    if (!view) {
        check(step, false, std::string("no window \"") + window + "\"");
        return;
    }
    const Rect place = view->getSize();
    // The window keeps its position and only the size changes.
    view->setSize(Rect::fromSize(place.left, place.top, size.x, size.y), kSizeAnnounce);
    clock.advance(100);
    const bool drawn = picture(window, file.c_str());
    std::vector<std::string> outside;
    // A page that needs more than the window has is scrolled in it: it does not fit.
    IView* holder = view->getChild(0);
    // Needed because boxesOutside excuses a scroll view's content. A page larger than the scroll
    // view around it would otherwise pass as fitting.
    if (holder && adoptRef(tz::queryInterface<IScrollView>(holder)) && holder->getChild(0)) {
        const Rect page = holder->getChild(0)->getSize();
        const Rect shown = holder->getSize();
        if (page.width() > shown.width() || page.height() > shown.height())
            outside.push_back("the page, " + std::to_string(page.width()) + "x" +
                              std::to_string(page.height()) + ", scrolled in the window");
    }
    boxesOutside(view, "", outside);
    std::string detail = file + (drawn ? "" : " not written");
    // Only the first three are named: with five entries the detail lists three and ends with "and
    // 2 more".
    for (std::size_t i = 0; i < outside.size() && i < 3; ++i)
        detail += (i == 0 ? "; boxes leaving their window: " : ", ") + outside[i];
    if (outside.size() > 3) detail += " and " + std::to_string(outside.size() - 3) + " more";
    check(step, drawn && outside.empty(), detail);
}

// Each page is shown once and then taken through kSizes in order, from small to large; the growth
// check relies on that order.
void SelfTest::pagesAtSizes(const char* window, Component* client) {
    auto pages = client ? adoptRef(tz::queryInterface<IWindowPages>(client->asUnknown())) : nullptr;
    if (!check("pages at three sizes", pages && pages->countPages() > 0, "the host window's pages")) return;
    for (std::int32_t page = 0; page < pages->countPages(); ++page) {
        pages->showPage(page);
        std::string name = pages->getPageName(page);
        // The lower-case name serves both the file names and the lookup in kGrowing. The unsigned
        // char parameter matters because tolower is undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto growing = std::find_if(std::begin(kGrowing), std::end(kGrowing),
                                          [&name](const Growing& g) { return name == g.page; });
        std::string heights;
        std::vector<std::int32_t> seen;
        for (const Point size : kSizes) {
            const std::string dimensions = std::to_string(size.x) + "x" + std::to_string(size.y);
            sizedPicture("page " + name + " at " + dimensions, window, size,
                         "page-" + name + "-" + dimensions + ".png");
            // A page without an entry in kGrowing is only pictured; the control's height is read
            // after sizedPicture because that has resized the window.
            if (growing == std::end(kGrowing)) continue;
            IView* control = namedView(ZorvGetWindowManager().getWindowView(window), growing->view);
            // A control that is not found gives -1, which fails the comparison below at whichever
            // size it is missing.
            const std::int32_t height = control ? control->getSize().height() : -1;
            heights += (heights.empty() ? "" : ", ") + std::to_string(height) + " at " + dimensions;
            seen.push_back(height);
        }
        // Never smaller in a larger window, and taller on the large screen than at the design size.
        const bool grows = seen.size() == 3 && seen[0] > 0 && seen[0] <= seen[1] && seen[1] < seen[2];
        if (growing != std::end(kGrowing))
            check("page " + name + " grows", grows,
                  std::string("\"") + growing->view + "\" is " + heights + " high");
    }
}

// Lists the boxes in tree order, a parent before its children, so that two lists from the same
// page can be compared line by line.
void SelfTest::boxesOf(IView* view, const std::string& path, std::vector<std::string>& out) {
    // The root's path is empty and its children's start with one slash, so a scroll view at "/#0"
    // is entered while one at "/#0/#1" ends the walk. The latter's own box is already in the list,
    // added by its parent's loop.
    if (!path.empty() && path.find('/', 1) != std::string::npos &&
        adoptRef(tz::queryInterface<IScrollView>(view)))
        return;
    for (std::int32_t i = 0; i < view->countChildren(); ++i) {
        IView* child = view->getChild(i);
        if (!child->isVisible()) continue;
        const std::string name = View::getName(child).toUTF8();
        const std::string where = path + "/" + (name.empty() ? "#" + std::to_string(i) : name);
        const Rect box = child->getSize();
        out.push_back(where + " " + std::to_string(box.left) + "," + std::to_string(box.top) + " " +
                      std::to_string(box.width()) + "x" + std::to_string(box.height()));
        boxesOf(child, where, out);
    }
}

// Returns after the clock has moved on 100 ms, so callers can read boxes at once.
void SelfTest::resizeWindow(IView* view, Point size) {
    const Rect place = view->getSize();
    view->setSize(Rect::fromSize(place.left, place.top, size.x, size.y), kSizeAnnounce);
    clock.advance(100);
}

// Compares each page's boxes at 1024 by 600 before and after a detour to 640 by 400 with a scroll
// there. Without the pages or the window it returns and records no step.
void SelfTest::pagesAfterScrollBelowMinimum(const char* window, Component* client) {
    auto pages = client ? adoptRef(tz::queryInterface<IWindowPages>(client->asUnknown())) : nullptr;
    IView* view = ZorvGetWindowManager().getWindowView(window);
    if (!pages || !view) return;
    for (std::int32_t page = 0; page < pages->countPages(); ++page) {
        pages->showPage(page);
        resizeWindow(view, Point(1024, 600));
        // Taken before the window shrinks, this list is the measure for the one taken after.
        std::vector<std::string> fresh;
        boxesOf(view, "", fresh);
        resizeWindow(view, Point(640, 400));
        std::string name = pages->getPageName(page);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // The result is not used here, but picture still records its "opaque" step.
        picture(window, ("page-" + name + "-640x400.png").c_str()); // with the window's bars
        WheelEvent wheel;
        wheel.direction = WheelEvent::kDown;
        wheel.delta = 3;
        // The wheel goes to the window's first child directly; its return value tells whether
        // anything was scrolled.
        const bool scrolled = view->getChild(0) && view->getChild(0)->handleDefault(wheel);
        resizeWindow(view, Point(1024, 600));
        std::vector<std::string> after;
        boxesOf(view, "", after);
        std::string detail = scrolled ? "scrolled at 640x400" : "nothing scrolled at 640x400";
        // The form with four iterators copes with lists of different length: either side may reach
        // its end first, which the detail then calls "nothing".
        const auto differs = std::mismatch(fresh.begin(), fresh.end(), after.begin(), after.end());
        if (differs.first != fresh.end() || differs.second != after.end())
            detail += "; at 1024x600 " + (differs.second != after.end() ? *differs.second : "nothing") +
                      " where a fresh page has " +
                      (differs.first != fresh.end() ? *differs.first : "nothing");
        else
            detail += "; at 1024x600 as a fresh page";
        // The scroll is required too, since equal layouts prove little if nothing was scrolled in
        // between.
        check(std::string("page ") + pages->getPageName(page) + " after a scroll below the minimum",
              scrolled && fresh == after, detail);
    }
}

// Checks the link between the chosen page and the scroll position in both directions: first
// setting the page parameter must move the bar, then moving the bar must change the page
// parameter.
void SelfTest::pageButtons(const char* window, Component* client) {
    auto pages = client ? adoptRef(tz::queryInterface<IWindowPages>(client->asUnknown())) : nullptr;
    auto* bar = unknown_cast<CommandComponent>(
        child(client, "commands") ? child(client, "commands")->asUnknown() : nullptr);
    PagesComponent* bars = bar ? bar->getPages() : nullptr;
    IView* view = ZorvGetWindowManager().getWindowView(window);
    if (!check("command bar page buttons", pages && bars && view, "the host's command bar and its pages"))
        return;
    // Brings the page with the command bar into the window; if no page has that name, the current
    // one stays.
    for (std::int32_t page = 0; page < pages->countPages(); ++page)
        if (std::string(pages->getPageName(page)) == "Commands") pages->showPage(page);
    resizeWindow(view, Point(1024, 600));
    IParameter* chosen = bars->getPagesParam();
    IParameter* scroll = bars->getScrollParam();
    // Page 3 counted from 0, or the last one if there are fewer.
    const std::int32_t target = std::min(3, chosen->getMax().asInt());
    chosen->setValue(Variant(target), true); // as its button sets it
    clock.advance(3000);                     // the scroll runs its course
    std::int32_t left = -1;
    bars->getPageLeft(target, left);
    // The bar cannot scroll beyond its maximum: a page starting at 2400 with a maximum of 1800 is
    // reached at 1800.
    const std::int32_t expected = std::min(left, scroll->getMax().asInt());
    const std::int32_t reached = scroll->getValue().asInt();
    // Target and expected position must be above 0; otherwise a bar that had not moved at all
    // would pass.
    const bool went =
        target > 0 && expected > 0 && reached == expected && chosen->getValue().asInt() == target;
    // Back to the second page as a finger would scroll there.
    std::int32_t back = -1;
    bars->getPageLeft(1, back);
    IView* scroller = namedView(view, "scroller");
    const auto scrollView = adoptRef(tz::queryInterface<IScrollView>(scroller));
    // Scroll positions run negative: a page that starts at 700 is in sight at x -700. The vertical
    // position is kept.
    if (scrollView) scrollView->moveTo(Point(-back, scrollView->getScrollPosition().y));
    clock.advance(100);
    // The parameter was not set to 1 here, so the value has to come from the scroll.
    const bool follows = scrollView && chosen->getValue().asInt() == 1;
    check("command bar page buttons", went && follows,
          "page " + std::to_string(target) + " at " + std::to_string(left) + " picked: the bar at " +
              std::to_string(reached) + " of " + std::to_string(scroll->getMax().asInt()) +
              "; scrolled to page 1: page " + std::to_string(chosen->getValue().asInt()) + " active");
}

// Uses the start page's own window, which must be open; sizedPicture records a failed step for
// each size if it is not.
void SelfTest::startPageAtSizes() {
    for (const Point size : kSizes) {
        const std::string dimensions = std::to_string(size.x) + "x" + std::to_string(size.y);
        sizedPicture("start page at " + dimensions, CorvaneApp::kStartPageWindow, size,
                     "startpage-" + dimensions + ".png");
    }
}

} // namespace tz

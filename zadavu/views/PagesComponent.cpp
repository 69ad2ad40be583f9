/*
 * Keeps the list "pages", the parameter "scroll" and a horizontally scrolling strip of page views
 * in step: choosing a page scrolls the strip, and moving the strip selects the page then in view.
 * makeView hands out an empty container; a message posted to the component itself later finds the
 * scroll view in it, reads the titles and works out the current page, and scroll changes post the
 * same message. "scroll" counts up from 0 while the view's position runs negative. A loaded page
 * waits in pendingPage until there is a scroll view, and scrollTarget marks a scroll to a chosen
 * page.
 */
#include "zadavu/views/PagesComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ListParam.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tz {

namespace {
/** The longest a scroll to a chosen page takes, in seconds. */
constexpr double kLongestScroll = 0.4;
} // namespace

// The class record makes the skin's default: titles from the views, no follow. Not in the class list.
constinit ClassDescription PagesComponent::typeInfo(&ZadavuComponent::typeInfo, &PagesComponent::makeDefault,
                                                    "PagesComponent");

Object* PagesComponent::makeDefault() { return new PagesComponent(String("Pages"), true, false); }

PagesComponent::PagesComponent(const String& name, bool titlesFromViews, bool followScroll)
    : ZadavuComponent(name), titlesFromViews(titlesFromViews), followScroll(followScroll) {
    ParamContainer& params = getParams();
    pagesParam = params.addList("pages", kPagesTag);
    // Picking the page already chosen thus runs choosePage again and brings back a strip that was
    // moved away.
    if (pagesParam) pagesParam->setFlag(IParameter::kSignalAlways, true);
    scrollParam = params.addList("scroll", kScrollTag);
    if (scrollParam) scrollParam->setFlag(IParameter::kNotifyController, true);
    for (std::int32_t n = 0; n < kActivePageToggles; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "activePage%d", static_cast<int>(n));
        params.addParam(name, kFirstActivePageTag + n);
    }
}

// The copy looks at the same container but starts unbound: boundScroller is left out, and the
// first findScrollView registers the copy's own follower.
PagesComponent::PagesComponent(const PagesComponent& other)
    : ZadavuComponent(other), pagesParam(findParameter("pages")), scrollParam(findParameter("scroll")),
      titlesFromViews(other.titlesFromViews), followScroll(other.followScroll),
      scrollTarget(other.scrollTarget), pendingPage(other.pendingPage) {
    containerLink.setSubject(other.containerLink.getLinkedObject());
}

PagesComponent::~PagesComponent() {
    // Posted updates go first, so that none reaches a component being taken apart; then the
    // follower leaves the scroll view, which can outlive this object.
    cancelSignals();
    unbindScrollView();
    containerLink.setSubject(static_cast<IUnknown*>(nullptr));
}

Object* PagesComponent::clone() const { return new PagesComponent(*this); }

bool PagesComponent::getProperty(Variant& value, const char* name) const {
    if (name && pagesParam) {
        const std::int32_t max = pagesParam->getMax().asInt();
        if (std::strcmp(name, "numPages") == 0) {
            value = Variant(max + 1);
            return true;
        }
        if (std::strcmp(name, "hasPages") == 0) {
            value = Variant(max >= 0);
            return true;
        }
        constexpr const char kTitle[] = "title[";
        if (std::strncmp(name, kTitle, sizeof kTitle - 1) == 0) {
            // Only decimal digits closed by the bracket select an entry, as the skin writes "title[N]":
            // anything else, a space, a sign or a missing bracket too, reads as the empty text.
            const char* at = name + sizeof kTitle - 1;
            std::int64_t index = 0;
            bool digits = false;
            // With max 4, "title[12]" goes 1, then 12, and grows no further, so a long run of
            // digits cannot overflow. For an empty list max is -1 and index stays 0, which is
            // already past it.
            for (; *at >= '0' && *at <= '9'; ++at, digits = true)
                if (index <= max) index = index * 10 + (*at - '0'); // past max it stays past max
            String title;
            if (digits && at[0] == ']' && at[1] == 0 && index <= max)
                pagesParam->toString(title, Variant(static_cast<std::int32_t>(index)));
            value = Variant(title);
            value.share();
            return true;
        }
    }
    return ZadavuComponent::getProperty(value, name);
}

bool PagesComponent::save(const Storage& storage) const {
    Attributes::setInt64Value(storage.getAttributes(), kPageKey,
                              pagesParam ? pagesParam->getValue().asInt() : 0);
    return ZadavuComponent::save(storage);
}

bool PagesComponent::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    std::int32_t page = -1;
    if (!Attributes::getIntValue(storage.getAttributes(), page, kPageKey)) page = -1;
    // Here -1 means nothing to restore. The page is not chosen yet because the strip may not
    // exist; updateVisiblePage does it once there is a scroll view.
    pendingPage = page;
    return ZadavuComponent::load(storage);
}

IView* PagesComponent::makeView(const char* name, const Variant&, const Rect&) {
    TZ_ASSERT_MAIN_THREAD();
    if (!name || std::strcmp(name, kContainerView) != 0) return nullptr;
    // A target left from an earlier container would keep updateVisiblePage from following the new
    // strip.
    scrollTarget = -1;
    ObjectRef<IView> view = UserControl::make<UserControl>();
    if (!view) return nullptr;
    containerLink.setSubject(view.get());
    // Only its own posted updates go: cancelling it as a subject would also drop its observers.
    if (titlesFromViews && adoptRef(tz::queryInterface<IListParameter>(pagesParam)))
        ZorvGetSignalHandler().cancelObserver(this);
    // Once the skin has filled the container: the titles, and "scroll" bound to the scroll view.
    updatePageViews();
    return view.detach();
}

bool PagesComponent::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (parameter && parameter == pagesParam) {
        choosePage();
        return true;
    }
    return ZadavuComponent::paramChanged(parameter);
}

void PagesComponent::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (message.getID() == kUpdateMessage) {
        updateVisiblePage();
        return;
    }
    if (scrollParam && message.getID() == MessageID::kChanged && isSameObject(subject, scrollParam)) {
        scrollChanged();
        return;
    }
    ZadavuComponent::notify(subject, message);
}

// Posting instead of calling updateVisiblePage lets the caller finish first; makeView needs that,
// as its container is still empty.
void PagesComponent::updatePageViews() {
    auto message = makeRef<Message>(kUpdateMessage);
    message.detach()->post(this, 0);
}

// Does more than look: it may move containerLink and bind the scroll view, which peekScrollView
// does not. A given scrollerView is written in either case, with null when no scroll view is
// found.
IScrollView* PagesComponent::findScrollView(IView** scrollerView) {
    auto* observed = static_cast<IView*>(nullptr);
    if (IUnknown* linked = containerLink.getLinkedObject()) {
        observed = tz::queryInterface<IView>(linked);
        if (observed) observed->release();
    }
    if (observed && observed->countChildren() == 0 && observed->getParent()) {
        // the skin replaced the container's content: follow to the parent that holds it now
        containerLink.setSubject(observed->getParent());
        observed = observed->getParent();
    }
    IView* scroller = nullptr;
    IScrollView* scroll = peekScrollView(&scroller);
    if (scroll) bindScrollView(scroller, scroll);
    if (scrollerView) *scrollerView = scroller;
    return scroll;
}

void PagesComponent::bindScrollView(IView* scroller, IScrollView* scroll) {
    if (boundScroller.get() == scroller) return;
    // The old view is let go even if the new one offers no IScrollPositionSource; then nothing is
    // bound.
    unbindScrollView();
    auto source = adoptRef(tz::queryInterface<IScrollPositionSource>(scroll));
    if (!source) return;
    boundScroller = ObjectRef<IView>(scroller);
    source->addPositionListener(&follower);
    takeScrollPosition();
}

void PagesComponent::unbindScrollView() {
    if (auto source = adoptRef(tz::queryInterface<IScrollPositionSource>(boundScroller.get())))
        source->removePositionListener(&follower);
    boundScroller.reset();
}

void PagesComponent::takeScrollPosition() {
    IView* scroller = boundScroller.get();
    auto scroll = adoptRef(tz::queryInterface<IScrollView>(scroller));
    IView* content = scroll ? scroller->getChild(0) : nullptr;
    if (!scrollParam || !content) return;
    // Content 1200 wide in a view showing 400 can move by 800. Narrower content gives a negative
    // reach, which is raised to 0.
    const std::int32_t reach = content->getSize().width() - scroll->getVisibleArea().width();
    scrollParam->setMax(Variant(std::max(0, reach)));
    // Set after the maximum, so that the old one does not hold the value back. The sign turns: a
    // view position of -300 becomes 300.
    scrollParam->setValue(Variant(-scroll->getScrollPosition().x), false);
}

// Changes no state, so const methods can use it. The scroll view has to be the container's first
// child. scrollerView is written on success alone, so callers set it to null beforehand.
IScrollView* PagesComponent::peekScrollView(IView** scrollerView) const {
    IUnknown* linked = containerLink.getLinkedObject();
    IView* observed = linked ? tz::queryInterface<IView>(linked) : nullptr;
    if (!observed) return nullptr;
    observed->release();
    IView* first = observed->getChild(0);
    if (!first) return nullptr;
    IScrollView* scroll = tz::queryInterface<IScrollView>(first);
    if (!scroll) return nullptr;
    scroll->release(); // the view tree keeps it alive
    if (scrollerView) *scrollerView = first;
    return scroll;
}

PagesComponent::Strip PagesComponent::findStrip() const {
    Strip strip;
    IView* scroller = nullptr;
    if (!peekScrollView(&scroller)) return strip;
    IView* view = scroller;
    // Goes down while a view has a single child and takes the first one with none or several. The
    // offsets add up: nested views at left 10 and 5 give offset.x 15.
    while (view->countChildren() == 1) {
        view = view->getChild(0);
        const Rect size = view->getSize();
        strip.offset.x += size.left;
        strip.offset.y += size.top;
    }
    strip.view = view;
    return strip;
}

IView* PagesComponent::pageView(std::int32_t page) const {
    const Strip strip = findStrip();
    return strip.view && page >= 0 ? strip.view->getChild(page) : nullptr;
}

std::int32_t PagesComponent::scrollValue() const { return scrollParam ? scrollParam->getValue().asInt() : 0; }

void PagesComponent::refillTitles() {
    auto list = adoptRef(tz::queryInterface<IListParameter>(pagesParam));
    if (!titlesFromViews || !list) return;
    const Strip strip = findStrip();
    const std::int32_t count = strip.view ? strip.view->countChildren() : 0;
    std::vector<String> titles;
    for (std::int32_t n = 0; n < count; ++n) {
        IView* page = strip.view->getChild(n);
        String title = View::getTitle(page);
        if (title.isEmpty()) title = View::getName(page);
        titles.push_back(title);
    }
    // Updates come with each scroll change, so the list is rebuilt and the change signalled just
    // when the count or a title differs.
    bool differs = pagesParam->getMax().asInt() + 1 != count;
    for (std::int32_t n = 0; !differs && n < count; ++n) {
        String entry;
        pagesParam->toString(entry, Variant(n));
        differs = entry != titles[static_cast<std::size_t>(n)];
    }
    if (!differs) return;
    list->removeAll();
    for (const String& title : titles)
        list->addString(title, -1);
    deferSignal(makeRef<Message>(MessageID::kPropertyChanged).detach());
}

void PagesComponent::updateVisiblePage() {
    TZ_ASSERT_MAIN_THREAD();
    IView* scroller = nullptr;
    // The order matters: findScrollView may move the link through which refillTitles reads the
    // pages, and the titles have to be in the list before a pending page is chosen.
    IScrollView* scroll = findScrollView(&scroller);
    refillTitles();
    if (!scroll || !pagesParam) return;
    const std::int32_t scrollX = scrollValue();
    const Rect visible = scroll->getVisibleArea();
    const std::int32_t visibleLeft = visible.left + scrollX;
    const std::int32_t visibleRight = visibleLeft + visible.width();

    if (pendingPage >= 0) {
        const std::int32_t page = pendingPage;
        // Cleared before the value is set, because that leads through paramChanged to a scroll,
        // and scrollChanged would otherwise still hold the strip at the pending page.
        pendingPage = -1;
        pagesParam->setValue(Variant(page), true);
        return; // choosing the page set the toggles
    }
    const Strip strip = findStrip();
    if (strip.view) {
        const std::int32_t current = pagesParam->getValue().asInt();
        std::int32_t candidate = -1;
        IView* currentView = strip.view->getChild(current);
        const Rect currentSize = currentView ? currentView->getSize() : Rect();
        // The current page stays while both its edges are in view, give or take kMargin. With
        // pages 200 wide in a view of 600 at scrollX 0, page 2 (400 to 600) stays chosen although
        // page 0 is at the left edge.
        const bool stays =
            currentView && currentSize.height() > kMargin && currentSize.left + kMargin >= visibleLeft &&
            currentSize.left + kMargin <= visibleRight && currentSize.right - kMargin >= visibleLeft &&
            currentSize.right - kMargin <= visibleRight;
        if (stays) {
            candidate = current;
        } else {
            const std::int32_t probe = scrollX + kProbeOffset;
            const std::int32_t count = strip.view->countChildren();
            for (std::int32_t n = 0; n < count; ++n) {
                const Rect size = strip.view->getChild(n)->getSize();
                if (probe >= size.left && probe < size.right) {
                    candidate = n;
                    break;
                }
            }
            // A page that starts more than kMargin before scrollX is partly scrolled out, so the
            // next one is taken; the last page has no successor and stays.
            if (candidate >= 0 && candidate + 1 < count &&
                strip.view->getChild(candidate)->getSize().left + kMargin < scrollX)
                candidate++;
        }
        // On the way to a chosen page 4, candidates 1 to 3 are ignored and 4 ends the wait. With
        // followScroll each candidate is accepted.
        if (candidate >= 0 && (followScroll || scrollTarget == -1 || candidate == scrollTarget)) {
            // Passing false keeps this from running choosePage, which would start a scroll of its
            // own; the toggles are therefore set directly below.
            pagesParam->setValue(Variant(candidate), false);
            scrollTarget = -1;
        }
    }
    setActivityToggles();
}

void PagesComponent::setActivityToggles() {
    const std::int32_t active = pagesParam ? pagesParam->getValue().asInt() : -1;
    for (std::int32_t n = 0; n < kActivePageToggles; ++n)
        if (IParameter* toggle = findParameterByTag(kFirstActivePageTag + n))
            toggle->setValue(Variant(n == active ? 1 : 0), false);
}

void PagesComponent::choosePage() {
    setActivityToggles();
    const std::int32_t page = pagesParam->getValue().asInt();
    IView* view = pageView(page);
    IScrollView* scroll = findScrollView();
    if (scroll) takeScrollPosition(); // the maximum as the view's size is now
    if (scrollParam && view && scroll) {
        scrollTarget = page;
        // Pages near the end cannot reach the left edge: with a maximum of 800, a page starting at
        // 1000 is scrolled to 800.
        const std::int32_t left = std::min(view->getSize().left, scrollParam->getMax().asInt());
        // 2000 px a second, faster for a far page: a pick arrives within kLongestScroll.
        const Point from = scroll->getScrollPosition();
        // from.x is zero or negative, so the sum is the way to go: from -300 to 800 it is 500, and
        // 500 / 0.4 = 1250 leaves 2000 in force. A way of 2000 gives 5000.
        const double distance = std::abs(double(from.x) + left);
        scroll->scrollTo(Point(-left, from.y), 0.25, std::max(2000.0, distance / kLongestScroll));
    }
    auto changed = makeRef<Message>(MessageID::kChanged);
    signal(*changed);
}

void PagesComponent::scrollChanged() {
    if (pendingPage >= 0) {
        if (IView* view = pageView(pendingPage))
            if (IScrollView* scroll = findScrollView())
                scroll->moveTo(Point(-view->getSize().left, scroll->getScrollPosition().y));
    } else if (IScrollView* scroll = peekScrollView(); scroll && !scroll->isScrolling()) {
        // Set by the program: the strip follows the value, as a bound scroll bar moves it.
        const Point at = scroll->getScrollPosition();
        // A value just taken from the view equals -at.x, so nothing moves and no loop starts. With
        // at.x -300 and a value of 450 the strip goes to -450.
        if (boundScroller && -at.x != scrollValue()) scroll->moveTo(Point(-scrollValue(), at.y));
    }
    updatePageViews();
}

bool PagesComponent::getPageLeft(std::int32_t page, std::int32_t& left) const {
    TZ_ASSERT_MAIN_THREAD();
    IView* view = pageView(page);
    if (!view) return false;
    left = view->getSize().left;
    return true;
}

bool PagesComponent::getLeftPage(std::int32_t& page, std::int32_t& left) const {
    TZ_ASSERT_MAIN_THREAD();
    const Strip strip = findStrip();
    if (!strip.view) return false;
    const std::int32_t scrollX = scrollValue();
    const std::int32_t count = strip.view->countChildren();
    // Tests the left edge itself, without the kProbeOffset and kMargin of updateVisiblePage, so
    // the two can name different pages. With pages 0 to 500 and 500 to 1000, scrollX 500 gives
    // page 1 and left 500. Between pages the result is false, and page and left are not written.
    for (std::int32_t n = 0; n < count; ++n) {
        const Rect size = strip.view->getChild(n)->getSize();
        if (scrollX >= size.left && scrollX < size.right) {
            page = n;
            left = size.left;
            return true;
        }
    }
    return false;
}

} // namespace tz

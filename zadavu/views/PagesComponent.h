// PagesComponent: turns a horizontally scrolling strip of page views into numbered pages with titles, an
// active page that follows the scroll position, and a page the user picks that the strip scrolls to.
#pragma once

#include "foundation/objects/messages/NamedSubject.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/ScrollPosition.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class IParameter;
class IScrollView;
class IView;

/** The skin places a view "ScrollContainer" (made here) under the controller; inside it a scroll view
    whose horizontal position is the "scroll" parameter, inside that the strip whose children are the pages.
    Its class record makes one named "Pages" with titles from the views and no follow. Main thread only. */
class PagesComponent : public ZadavuComponent {
    DECLARE_CLASS(PagesComponent, ZadavuComponent)
public:
    static constexpr std::int32_t kPagesTag = 100;
    static constexpr std::int32_t kScrollTag = 101;
    static constexpr std::int32_t kFirstActivePageTag = 102;
    /** Pages 0 to 11 have an activity toggle; later ones have none. */
    static constexpr std::int32_t kActivePageToggles = 12;
    /** The inner margin a page keeps at both edges while it stays the active page. */
    static constexpr std::int32_t kMargin = 60;
    /** How far right of the visible area's left edge the page under the probe is looked for. */
    static constexpr std::int32_t kProbeOffset = 5 * kMargin;
    static constexpr const char* kContainerView = "ScrollContainer";
    static constexpr const char* kUpdateMessage = "needsUpdateVisiblePage";
    static constexpr const char* kPageKey = "page";

    PagesComponent(const String& name, bool titlesFromViews, bool followScroll);
    /** Shares the parameters (as every component copy does) and links to the same view. */
    PagesComponent(const PagesComponent& other);
    PagesComponent& operator=(const PagesComponent&) = delete;
    /** Drops its pending signals and posted messages and unlinks from the observed view. */
    ~PagesComponent() override;

    Object* clone() const override;
    /** "numPages", "hasPages", "title[N]"; then the base's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** Writes "page" (the active page), then the base's state. */
    bool save(const Storage& storage) const override;
    /** Reads "page" into the pending page (-1 when absent), then the base's state. */
    bool load(const Storage& storage) override;

    /** Only "ScrollContainer": a plain user control the skin fills. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** "pages" chooses a page here; every other parameter goes to the remote controller. */
    bool paramChanged(IParameter* parameter) override;
    /** "changed" of "scroll" and the posted update. */
    void notify(ISubject* subject, IMessage& message) override;

    /** The page list parameter ("pages"). */
    IParameter* getPagesParam() const { return pagesParam; }
    IParameter* getScrollParam() const { return scrollParam; }
    std::int32_t getPendingPage() const TZ_REQUIRES(theMainThread) { return pendingPage; }
    std::int32_t getScrollTarget() const TZ_REQUIRES(theMainThread) { return scrollTarget; }

    /** The page at the left edge of the visible area and its left edge in the strip; false without a
        strip or a page there. */
    bool getLeftPage(std::int32_t& page, std::int32_t& left) const;
    /** The left edge of page N in the strip; false when the page has no view. */
    bool getPageLeft(std::int32_t page, std::int32_t& left) const;
    /** Posts the visible-page update to itself (after the pages changed). */
    void updatePageViews();
    /** Runs the visible-page update now. */
    void updateVisiblePage();

    static Object* makeDefault();

private:
    struct Strip {
        IView* view = nullptr;
        Point offset; // of the strip inside the scroll view's content
    };
    /** Keeps "scroll" at the scroll view's horizontal position, whoever moved it. */
    class ScrollFollower final : public Uncounted<IScrollPositionListener> {
    public:
        explicit ScrollFollower(PagesComponent& owner) : owner(owner) {}
        void scrollPositionChanged(IView*, bool) override {
            TZ_ASSERT_MAIN_THREAD();
            owner.takeScrollPosition();
        }

    private:
        PagesComponent& owner;
    };

    ObserverLink containerLink TZ_GUARDED_BY(theMainThread);
    /** The scroll view "scroll" is bound to, kept until another is bound or the component goes. */
    ObjectRef<IView> boundScroller TZ_GUARDED_BY(theMainThread);
    ScrollFollower follower{*this};
    IParameter* pagesParam = nullptr;
    IParameter* scrollParam = nullptr;
    bool titlesFromViews = false;
    bool followScroll = false;
    std::int32_t scrollTarget TZ_GUARDED_BY(theMainThread) = -1;
    std::int32_t pendingPage TZ_GUARDED_BY(theMainThread) = -1;

    IScrollView* findScrollView(IView** scrollerView = nullptr) TZ_REQUIRES(theMainThread);
    IScrollView* peekScrollView(IView** scrollerView = nullptr) const TZ_REQUIRES(theMainThread);
    Strip findStrip() const TZ_REQUIRES(theMainThread);
    IView* pageView(std::int32_t page) const TZ_REQUIRES(theMainThread);
    void refillTitles() TZ_REQUIRES(theMainThread);
    void setActivityToggles();
    void choosePage() TZ_REQUIRES(theMainThread);
    void scrollChanged() TZ_REQUIRES(theMainThread);
    std::int32_t scrollValue() const;
    /** Binds "scroll" to scroller (the view of scroll) in both directions; nothing when bound already. */
    void bindScrollView(IView* scroller, IScrollView* scroll) TZ_REQUIRES(theMainThread);
    void unbindScrollView() TZ_REQUIRES(theMainThread);
    /** "scroll" takes the bound view's position, its maximum the width the content reaches past it. */
    void takeScrollPosition() TZ_REQUIRES(theMainThread);
};

} // namespace tz

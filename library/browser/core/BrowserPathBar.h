// BrowserPathBar: a browser's link to its path bar: the bar shows the focused folder's path as segments,
// and the browser answers the bar's "pathSelected" and "querySubFolders".
#pragma once

#include "platform/system/threads/MainThread.h"

namespace tz {

class BreadcrumbsComponent;
class Browser;
class BrowserNode;
class IMessage;
class ISubject;

/** A part of its browser, which it reaches through the browser's public face; the browser observes the bar.
   Dormant: nothing in the program sets a bar. Main thread only. */
class BrowserPathBar {
public:
    explicit BrowserPathBar(Browser& browser) : browser(browser) {}
    BrowserPathBar(const BrowserPathBar&) = delete;
    BrowserPathBar& operator=(const BrowserPathBar&) = delete;
    /** Stops observing the bar. */
    ~BrowserPathBar();

    /** Shows the path in bar (not counted; null: none) and observes it. */
    void set(BreadcrumbsComponent* bar);
    BreadcrumbsComponent* get() const TZ_REQUIRES(theMainThread) { return bar; }
    /** Rebuilds the segments for node (a leaf: its folder); unless forced, nothing for the same path. */
    void update(BrowserNode* node, bool force);
    /** Whether subject is the bar and the message one of its requests. */
    bool isRequest(ISubject* subject, const char* id) const;
    /** "pathSelected" focuses the node of the path; "querySubFolders" lists the sub folders. */
    void answer(IMessage& message);

private:
    Browser& browser;
    BreadcrumbsComponent* bar TZ_GUARDED_BY(theMainThread) = nullptr; // observed, not counted
};

} // namespace tz

// BrowserViews: how a browser builds its views: the named views skins ask for ("Browser", "BrowserView",
// "TreeView", "ListView"), the side-by-side layout of tree, divider and list, the option words and zoom the
// item views get, and the holder view it puts into a host.
#pragma once

#include <cstdint>

namespace tz {

class Browser;
class IUnknown;
class ITreeView;
class IView;
class Variant;
struct Rect;

/** A part of its browser, which it reaches through the browser's public face. Main thread only. */
class BrowserViews {
public:
    explicit BrowserViews(Browser& browser) : browser(browser) {}
    BrowserViews(const BrowserViews&) = delete;
    BrowserViews& operator=(const BrowserViews&) = delete;

    /** The view of a name, or null for a name it does not know; a new reference. */
    IView* make(const char* name, const Variant& data, const Rect& bounds);
    /** The tree view bound to the tree model; a new reference, or null. */
    IView* createTree(const Rect& bounds);
    /** The list view bound to the list model; a new reference, or null. */
    IView* createList(const Rect& bounds);
    /** Replaces the host view's children by a holder of the "Browser" view; 0. */
    std::int32_t fillHost(IUnknown* host);
    /** The option words the item views get. */
    std::uint64_t treeOptionWord() const;
    std::uint64_t listOptionWord() const;
    /** The tree view's tree face, or null. */
    ITreeView* treeViewFace() const;

    /** Sets an integer view property. */
    static void setIntProperty(IView& view, std::int32_t property, std::int64_t value);

private:
    Browser& browser;
};

} // namespace tz

// ISearchResultViewer: where a search component hands the hits of its searches (the browser's result
// list).
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"

namespace tz {

class Container;
class ISearchDescription;
class ISearchProvider;
class IView;

/** Main thread. */
class ISearchResultViewer : public IUnknown {
public:
    static constexpr UID iid{0x9214A2BA, 0xA4EB, 0x4365, 0x8E, 0x61, 0x63, 0x67, 0x4B, 0x27, 0xB5, 0x8B};

    /** Whether the viewer's first view lies in a window. */
    virtual bool hasResultView() = 0;
    /** A new view showing the results (the caller owns it), or null. */
    virtual IView* createResultView(const Rect& size) = 0;
    /** A search starts: the shown results go; provider (retained until endResults) filters and prepares
        the hits. */
    virtual void beginResults(ISearchDescription& description, ISearchProvider* provider) = 0;
    virtual void endResults(bool cancelled) = 0;
    /** One batch of hits (the caller keeps its references). */
    virtual void addResults(const Container& results) = 0;

protected:
    ~ISearchResultViewer() = default;
};

} // namespace tz

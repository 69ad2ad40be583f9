// Tooltips: the tooltip object a view's controller gets with its tooltip events, and the numbers of the
// hover that shows it.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class IView;

/** Classes of the tooltip object made through the plug-in manager (both make the same object). */
inline constexpr UID kTooltipClass{0xEE576883, 0x638D, 0x4A0B, 0x8A, 0x2E, 0x02,
                                   0x7E,       0x77,   0x4C,   0x9A, 0xC5};
inline constexpr UID kTooltipClass2{0xA077C193, 0x3A76, 0x4834, 0xB2, 0x34, 0x05,
                                    0x78,       0xF1,   0x13,   0xAA, 0x32};

/** A tooltip: a line of text shown near the pointer above a view's window (a passive popup layer). */
class ITooltip : public IUnknown {
public:
    static constexpr UID iid{0x0D8C6E8D, 0xC09A, 0x4B88, 0xB1, 0x07, 0x29, 0x29, 0xE2, 0xDC, 0xCF, 0xDF};

    /** Whether tooltips can be shown at all (always here). */
    virtual bool isAvailable() const = 0;
    /** The view the tooltip belongs to (retained) and an object of the GUI's (reserved: may be null). */
    virtual void construct(IView* view, IUnknown* context) = 0;
    /** UTF-8; a shown tooltip takes the new text at once. */
    virtual void setText(const char* text) = 0;
    virtual const char* getText() const = 0;
    /** Where the tooltip points (the view's coordinates); it shows below and right of it. */
    virtual void setPosition(const Point& position) = 0;
    /** Shows it over the view's window (nothing with an empty text or outside a window). */
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;
    /** Lays the shown tooltip out again (after its text or position changed). */
    virtual void refresh() = 0;

protected:
    ~ITooltip() = default;
};

/** Tooltip timing on the run loop's clock (ms). */
struct TooltipTiming {
    /** The pointer rests this long over a view with its tooltip switch on before kShow is sent. */
    static constexpr std::int64_t kHoverDelay = 600;
    /** The longest tooltip text kept (bytes; longer texts are cut at a character boundary). */
    static constexpr std::int32_t kMaxTextLength = 4096;
};

/** A new tooltip object (count 1), as the plug-in manager makes it. */
ITooltip* ZorvCreateTooltip();

} // namespace tz

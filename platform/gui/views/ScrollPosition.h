// The scroll view's position listeners: told of every move of a scroll view's content, with whether the
// program moved it (moveTo, scrollTo) or the user did (wheel).
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class IView;

class IScrollPositionListener : public IUnknown {
public:
    static constexpr UID iid{0x6B0E2F41, 0x57C3, 0x4A9D, 0x8E, 0x21, 0x3F, 0x90, 0x4C, 0x7A, 0x12, 0xD8};
    /** content moved; byProgram for moves the program made. */
    virtual void scrollPositionChanged(IView* content, bool byProgram) = 0;

protected:
    ~IScrollPositionListener() = default;
};

/** Answered by scroll views (found through queryInterface). Listeners are not retained: one removes
    itself before it goes. */
class IScrollPositionSource : public IUnknown {
public:
    static constexpr UID iid{0x0D7C5A93, 0xB2E4, 0x4F18, 0x9A, 0x6C, 0x55, 0x1E, 0x83, 0xF0, 0x2B, 0x47};
    virtual void addPositionListener(IScrollPositionListener* listener) = 0;
    virtual void removePositionListener(IScrollPositionListener* listener) = 0;

protected:
    ~IScrollPositionSource() = default;
};

} // namespace tz

// IViewEventHandler: the face through which a view hands its controller the events it does not handle
// itself, with the view they come from (a name editor's Tab key, for instance).
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/views/Events.h"

namespace tz {

class IView;

class IViewEventHandler : public IUnknown {
public:
    static constexpr UID iid{0xF2EFC091, 0x9B48, 0x4B3C, 0xBD, 0x83, 0x06, 0x35, 0xA5, 0xA4, 0xF1, 0x46};

    /** Whether the handler took the event; view is the view it comes from (may be null). */
    virtual bool handleViewEvent(const GUIEvent& event, IView* view) = 0;

protected:
    ~IViewEventHandler() = default;
};

} // namespace tz

// IParamNotify: how controls (and the server, for menu entries) report events about a parameter to the
// parameter's controller, with the record they report.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IParameter;

/** One event about a parameter: its code and up to two values (empty when the code carries none). The
    values own what they hold, so a notification may outlive the texts it was made from. */
struct ParamNotification {
    ParamNotification(std::int32_t code, const Variant& value = Variant(), const Variant& value2 = Variant())
        : code(code), value(value), value2(value2) {
        this->value.share();
        this->value2.share();
    }

    std::int32_t code;
    Variant value;
    Variant value2;
};

/** Events that controls (and the server, for menu entries) report about a parameter. */
class IParamNotify : public IUnknown {
public:
    static constexpr UID iid{0xB17E3F80, 0x0E16, 0x4FC8, 0x85, 0x2D, 0x30, 0xF2, 0xF8, 0x2A, 0xC8, 0xF9};

    enum Notification : std::int32_t {
        kValueSetByControl = 2, ///< a control set the value; value: the plain value it set
        kMenuRequested = 4,     ///< a control asks for the parameter's menu
        kMenuEntryChosen = 6    ///< a client chose a menu entry; value: the entry's text
    };

    /** kResultOk when the event was taken. */
    virtual tresult notifyParameter(IParameter* parameter, const ParamNotification& notification) = 0;

protected:
    ~IParamNotify() = default;
};

} // namespace tz

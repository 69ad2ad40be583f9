// The face of the executers that run the edits of a time line's maps: the context makes one by class
// identifier, binds it to its owner's journal and hands it itself for the conversions the edits need.
#pragma once

#include "platform/base/Unknown.h"

namespace tz {

class IMediaTimeContext;

class IEditActionExecuter : public IUnknown {
public:
    static constexpr UID iid{0xDD6B1EC2, 0x0C2D, 0x40F5, 0x8A, 0x13, 0x27, 0x7D, 0xEC, 0x68, 0x94, 0x21};
    /** The class the context makes through the class library. */
    static constexpr UID kClassID{0xB98A37E0, 0x3F7F, 0x44E6, 0xB6, 0x6C, 0xD3, 0xEB, 0x7F, 0x58, 0x89, 0xDC};

    /** Binds the executer to the journal that target provides; false, and unbound, when target (or
        null) provides none. */
    virtual bool setTarget(IUnknown* target) = 0;
    /** The context whose maps the edits change (not retained), or null. */
    virtual IMediaTimeContext* getTimeContext() const = 0;
    /** Retained; null lets go of the current one. */
    virtual void setTimeContext(IMediaTimeContext* context) = 0;

protected:
    ~IEditActionExecuter() = default;
};

} // namespace tz

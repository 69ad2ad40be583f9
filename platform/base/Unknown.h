// IUnknown: the three operations every interface of the system begins with.
#pragma once

#include "platform/base/Result.h"
#include "platform/base/UID.h"

namespace tz {

class IUnknown {
public:
    static constexpr UID iid{0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

    /** Asks for the interface iid: kResultOk and a retained face (unless the interface says otherwise), or
        kNoInterface and null. */
    virtual tresult queryInterface(const UID& iid, void** out) = 0;
    /** Answers the count after the increment. */
    virtual std::int32_t retain() = 0;
    /** Answers the count after the decrement; 0 when the object was destroyed. */
    virtual std::int32_t release() = 0;

protected:
    ~IUnknown() = default;
};

/** Asks `object` for interface I; answers null when it has none. The answer carries whatever reference
    the object's queryInterface hands out. */
template <class I>
I* queryInterface(IUnknown* object) {
    if (!object) return nullptr;
    void* out = nullptr;
    if (object->queryInterface(I::iid, &out) != kResultOk) return nullptr;
    return static_cast<I*>(out);
}

} // namespace tz

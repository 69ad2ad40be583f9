// The plug-in manager: built-in classes made by class identifier.
#pragma once

#include "platform/base/Unknown.h"

#include <functional>

namespace tz {

/** Creates objects of built-in classes by class identifier. No code is ever loaded from a folder. */
class IPlugInManager {
public:
    /** Makes a new object of the class and hands its first reference to the caller, or answers null. */
    using Factory = std::function<IUnknown*()>;

    /** False (and the first factory kept) when classID is already registered. */
    virtual bool registerFactory(const UID& classID, Factory factory) = 0;
    virtual bool unregisterFactory(const UID& classID) = 0;
    /** A new object of classID asked for iid (out retained, or null): kResultOk, kClassNotRegistered,
        kNoInterface, or kResultFailed when the factory made nothing or out is null. */
    virtual tresult createInstance(const UID& classID, const UID& iid, void** out) = 0;

protected:
    ~IPlugInManager() = default;
};

IPlugInManager& ZorvGetPlugInManager();

} // namespace tz

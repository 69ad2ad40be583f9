// The service manager: the program's long-lived background services (those that want to run while the
// application runs) started together once start-up is done and stopped together at shut-down.
#pragma once

#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class IService {
public:
    virtual const char* getServiceName() const = 0;
    /** Answers whether the service runs now; one that does not is not stopped later. */
    virtual bool startService() = 0;
    virtual void stopService() = 0;

protected:
    ~IService() = default;
};

/** Main thread only. Services are not owned: each unregisters before it goes. */
class IServiceManager {
public:
    /** Adds a service (false when it is there already); while the services run, it is started at once. */
    virtual bool registerService(IService* service) = 0;
    /** Removes it, stopping it first when it runs; false when it was not registered. */
    virtual bool unregisterService(IService* service) = 0;
    /** Starts every registered service in registration order; nothing when they run already. */
    virtual void startServices() = 0;
    /** Stops the running services in the reverse order; nothing when they are stopped. */
    virtual void stopServices() = 0;
    virtual bool isRunning() const TZ_REQUIRES(theMainThread) = 0;
    virtual std::int32_t countServices() const TZ_REQUIRES(theMainThread) = 0;

protected:
    ~IServiceManager() = default;
};

IServiceManager& ZorvGetServiceManager();

} // namespace tz

/*
 * Keeps raw service pointers in registration order, each with a flag telling whether its last
 * start succeeded. Starting walks that list forwards and stopping walks it backwards, so a later
 * service can rely on an earlier one throughout. The list and the running state belong to the main
 * thread, which stands in for a lock.
 */
#include "platform/system/ServiceManager.h"

#include "platform/system/core/DebugOutput.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tz {
namespace {

class ServiceManager final : public IServiceManager {
public:
    bool registerService(IService* service) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!service || find(service) != entries.end()) return false;
        entries.push_back({service, false});
        if (running) start(entries.back());
        return true;
    }

    bool unregisterService(IService* service) override {
        TZ_ASSERT_MAIN_THREAD();
        auto found = find(service);
        if (found == entries.end()) return false;
        // Copied and erased before the stop call, so stopService finds the service already gone
        // from the list.
        Entry entry = *found;
        entries.erase(found);
        if (entry.started) entry.service->stopService();
        return true;
    }

    void startServices() override {
        TZ_ASSERT_MAIN_THREAD();
        if (running) return;
        running = true;
        // By index: a service may register another while it starts.
        for (std::size_t i = 0; i < entries.size(); ++i)
            start(entries[i]);
    }

    void stopServices() override {
        TZ_ASSERT_MAIN_THREAD();
        if (!running) return;
        // Cleared first: a service registered from a stopService call is listed but not started.
        running = false;
        for (std::size_t i = entries.size(); i-- > 0;) {
            // stopService may unregister others: if three entries shrink to one during the call at
            // index 2, index 1 is skipped and index 0 still served.
            if (i >= entries.size() || !entries[i].started) continue;
            // Cleared before the call, so a service unregistering itself from stopService is not
            // stopped twice.
            entries[i].started = false;
            entries[i].service->stopService();
        }
    }

    bool isRunning() const override TZ_REQUIRES(theMainThread) { return running; }
    std::int32_t countServices() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(entries.size());
    }

private:
    struct Entry {
        IService* service;
        // Stays false after a refused start; the next startServices after a stop tries again.
        bool started;
    };
    std::vector<Entry> entries TZ_GUARDED_BY(theMainThread);
    bool running TZ_GUARDED_BY(theMainThread) = false;

    std::vector<Entry>::iterator find(IService* service) TZ_REQUIRES(theMainThread) {
        return std::find_if(entries.begin(), entries.end(),
                            [service](const Entry& e) { return e.service == service; });
    }

    static void start(Entry& entry) {
        if (entry.started) return;
        entry.started = entry.service->startService();
        if (!entry.started)
            ZorvDebugPrintCString(
                (std::string("Service did not start: ") + entry.service->getServiceName() + "\n").c_str());
    }
};

} // namespace

IServiceManager& ZorvGetServiceManager() {
    static ServiceManager manager;
    return manager;
}

} // namespace tz

#include "framework/application/components/IdleClient.h"

#include "platform/system/core/SystemTicks.h"

namespace tz {

IdleClient::~IdleClient() { leaveIdleList(); }

void IdleClient::start(std::int64_t newPeriod) {
    TZ_ASSERT_MAIN_THREAD();
    arm(newPeriod, true);
}

void IdleClient::startOnce(std::int64_t newPeriod) {
    TZ_ASSERT_MAIN_THREAD();
    arm(newPeriod, false);
}

void IdleClient::stop() {
    TZ_ASSERT_MAIN_THREAD();
    leaveIdleList();
}

void IdleClient::arm(std::int64_t newPeriod, bool repeating) {
    period = newPeriod;
    repeat = repeating;
    nextDue = period != 0 ? ZorvGetSystemTicks() + period : 0;
    // Adding is asked even when registered: a GUI that was terminated meanwhile emptied the list, and a
    // list that still holds the task only answers false.
    ZorvGetIdleTasks().add(this);
    registered = true;
}

void IdleClient::leaveIdleList() {
    if (!registered) return;
    registered = false;
    ZorvGetIdleTasks().remove(this);
}

void IdleClient::onIdle() {
    TZ_ASSERT_MAIN_THREAD();
    if (period != 0) {
        const std::int64_t now = ZorvGetSystemTicks();
        if (now < nextDue) return;
        // Counted from this run: runs that came late are not made up.
        if (repeat) nextDue = now + period;
    }
    if (!repeat) leaveIdleList();
    onTimer();
}

} // namespace tz

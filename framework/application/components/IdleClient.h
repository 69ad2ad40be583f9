// IdleClient: a timer driven by the run loop's idle pass — periodic or once, measured in system ticks.
#pragma once

#include "platform/system/threads/MainThread.h"
#include "platform/uibase/IdleTasks.h"

#include <cstdint>

namespace tz {

/** A class derives from it (supplying the three IUnknown operations, see IdleClientObject) and overrides
    onTimer. While started it stands in the idle task list (ZorvGetIdleTasks) without a reference; it leaves
    the list when a one-shot run comes, on stop and when it is destroyed. All on the main thread. */
class IdleClient : public IIdleTask {
public:
    IdleClient() = default;
    /** A copy is not started: the idle list knows the original only. */
    IdleClient(const IdleClient&) {}
    IdleClient& operator=(const IdleClient&) = delete;
    /** Leaves the idle list when it stands in it. */
    virtual ~IdleClient();

    /** Runs onTimer every period ms (0: on every idle pass), the first run one period from now. Starting
        again while running only sets the period, the due time and repeating. */
    void start(std::int64_t period);
    /** Like start, but onTimer runs once: the object leaves the idle list just before that run. */
    void startOnce(std::int64_t period);
    /** Leaves the idle list; onTimer does not run until the next start. */
    void stop();

    std::int64_t getPeriod() const {
        TZ_ASSERT_MAIN_THREAD();
        return period;
    }
    /** The tick at which onTimer runs next; 0 with a period of 0. The run loop sleeps until then, so a class
        that overrides onIdle to do more must answer its own due tick here too. */
    std::int64_t getNextDue() const override {
        TZ_ASSERT_MAIN_THREAD();
        return nextDue;
    }
    bool isRepeating() const {
        TZ_ASSERT_MAIN_THREAD();
        return repeat;
    }
    bool isRegistered() const {
        TZ_ASSERT_MAIN_THREAD();
        return registered;
    }

    // IIdleTask
    /** Runs onTimer when it is due. onTimer comes last, so it may destroy the object. */
    void onIdle() override;

protected:
    /** The work; nothing by default. */
    virtual void onTimer() {}

private:
    std::int64_t period TZ_GUARDED_BY(theMainThread) = 0;
    std::int64_t nextDue TZ_GUARDED_BY(theMainThread) = 0;
    bool repeat TZ_GUARDED_BY(theMainThread) = false;
    bool registered TZ_GUARDED_BY(theMainThread) = false;

    void arm(std::int64_t newPeriod, bool repeating) TZ_REQUIRES(theMainThread);
    void leaveIdleList() TZ_REQUIRES(theMainThread);
};

/** Base with an IdleClient: the IUnknown operations are Base's, and queryInterface answers IIdleTask as
    well. */
template <class Base>
class IdleClientObject : public Base, public IdleClient {
public:
    using Base::Base;

    tresult queryInterface(const UID& iid, void** out) override {
        if (out && iid == IIdleTask::iid) {
            Base::retain();
            *out = static_cast<IIdleTask*>(this);
            return kResultOk;
        }
        return Base::queryInterface(iid, out);
    }
    std::int32_t retain() override { return Base::retain(); }
    std::int32_t release() override { return Base::release(); }
};

} // namespace tz

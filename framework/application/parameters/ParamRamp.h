// ParamRamp: moves a parameter's control position at a constant speed towards an end or a target (meter
// ballistics), optionally mirroring the position into a second parameter now and then.
#pragma once

#include "foundation/objects/core/Object.h"

#include <cstdint>

namespace tz {

class IParameter;

/** Told after every step a ramp applied. */
class IParamRampCallback {
public:
    virtual void rampApplied(IParameter* parameter) = 0;

protected:
    ~IParamRampCallback() = default;
};

/** Kept inside its user; it retains neither parameter nor callback. Times are system ticks in ms. */
class ParamRamp : public Object {
    DECLARE_CLASS(ParamRamp, Object)
public:
    enum State : std::int32_t {
        kIdle = 0,
        kStartUp = 1,   ///< waits for the delay, then ramps (as any state not listed here)
        kStartDown = 2, ///< waits for the delay, then ramps
        kRamping = 3,
        kHeld = 4, ///< stopped at the target
        kOff = 5,
    };

    static constexpr float kDefaultTolerance = 0.02f;
    static constexpr std::int64_t kDefaultMirrorInterval = 3000;
    static constexpr double kDefaultDuration = 500.0;
    static constexpr std::int32_t kDefaultDelay = 100;
    static constexpr double kUpperEnd = 0.99;
    static constexpr double kLowerEnd = 0.01;

    ParamRamp() = default;

    /** One step at now: starts ramping once the delay passed, moves by rate × elapsed, stops at an end
        (state idle) or at the target (state held), applies the position and mirrors it when due. */
    void tick(std::int64_t now);
    /** Sets the ramp's parameter to position b (without update) and tells the callback. */
    void apply(std::int64_t now, double position);
    /** Sets parameter to position b (without update) and tells the callback about the ramp's parameter. */
    void set(std::int64_t now, IParameter* parameter, double position);

    IParameter* getParameter() const { return parameter; }
    void setParameter(IParameter* value) { parameter = value; }
    IParameter* getMirrorParameter() const { return mirrorParameter; }
    void setMirrorParameter(IParameter* value) { mirrorParameter = value; }
    IParamRampCallback* getCallback() const { return callback; }
    void setCallback(IParamRampCallback* value) { callback = value; }

    std::int32_t getState() const { return state; }
    void setState(std::int32_t value) { state = value; }
    /** true: up. */
    bool getDirection() const { return direction != 0; }
    void setDirection(bool up) { direction = up ? 1 : 0; }
    double getTarget() const { return target; }
    void setTarget(double value) { target = value; }
    /** Positions per millisecond. */
    double getRate() const { return rate; }
    void setRate(double value) { rate = value; }
    /** Milliseconds for the full travel. */
    double getDuration() const { return duration; }
    void setDuration(double value) { duration = value; }
    std::int32_t getDelay() const { return delay; }
    void setDelay(std::int32_t value) { delay = value; }
    float getTolerance() const { return tolerance; }
    void setTolerance(float value) { tolerance = value; }
    std::int64_t getLastTime() const { return lastTime; }
    void setLastTime(std::int64_t value) { lastTime = value; }
    std::int64_t getMirrorInterval() const { return mirrorInterval; }
    void setMirrorInterval(std::int64_t value) { mirrorInterval = value; }
    std::int64_t getLastMirrorTime() const { return lastMirrorTime; }
    std::int32_t getUserData() const { return userData; }
    void setUserData(std::int32_t value) { userData = value; }

private:
    float tolerance = kDefaultTolerance;
    std::int32_t userData = 0; // for the ramp's user
    IParameter* parameter = nullptr;
    IParameter* mirrorParameter = nullptr;
    std::int64_t lastTime = 0;
    std::int64_t lastMirrorTime = 0;
    std::int64_t mirrorInterval = kDefaultMirrorInterval;
    double target = 0.0;
    double duration = kDefaultDuration;
    double rate = 0.0;
    std::uint8_t direction = 0;
    std::int32_t delay = kDefaultDelay;
    std::int32_t state = kIdle;
    IParamRampCallback* callback = nullptr;
};

} // namespace tz

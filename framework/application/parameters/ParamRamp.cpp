// ParamRamp: constant-speed movement of a control position, with a start delay and an occasional mirror.
#include "framework/application/parameters/ParamRamp.h"

#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"

namespace tz {

// Moves a parameter step by step as its user calls tick with the current time. The position is not
// stored here but read back from the parameter each time, so a change made elsewhere is where the
// next step starts. The state decides whether a tick waits, moves or does nothing, and lastTime
// measures both the delay and each step.
DEFINE_CLASS(ParamRamp, Object, "ParamRamp");
CLASS_INITIALIZER(ParamRamp) = ClassDescription::Initializer(ParamRamp::typeInfo).done();

void ParamRamp::tick(std::int64_t now) {
    if (!parameter) return;
    double position = getControlPosition(parameter);
    if (state == kIdle || state == kOff) return;
    const bool up = direction != 0;
    if (state != kRamping) {
        if (!(now - lastTime > delay)) return;
        // Restarting the clock makes elapsed 0 in this tick, so the waiting time is not travelled
        // in one jump.
        lastTime = now;
        state = kRamping;
        target = up ? 1.0 : 0.0;
        // With a duration of 500 ms the rate is 0.002 per ms, so a 16 ms step moves 0.032.
        rate = (up ? 1.0 : -1.0) / duration;
    }
    const std::int64_t elapsed = now - lastTime;
    if (elapsed > 0) {
        position += rate * static_cast<double>(elapsed);
        if (up ? position > kUpperEnd : position < kLowerEnd) {
            state = kIdle;
            position = up ? 1.0 : 0.0;
        } else if (elapsed > delay && (up ? position > target : position < target)) {
            position = target;
            state = kHeld;
        }
    }
    apply(now, position);
    if (mirrorParameter && now > lastMirrorTime + mirrorInterval) {
        lastMirrorTime = now;
        mirrorParameter->setNormalized(static_cast<float>(fromControlPosition(mirrorParameter, position)),
                                       false);
    }
}

void ParamRamp::apply(std::int64_t now, double position) {
    lastTime = now;
    if (parameter)
        parameter->setNormalized(static_cast<float>(fromControlPosition(parameter, position)), false);
    if (callback) callback->rampApplied(parameter);
}

void ParamRamp::set(std::int64_t now, IParameter* target, double position) {
    lastTime = now;
    if (target) target->setNormalized(static_cast<float>(fromControlPosition(target, position)), false);
    if (callback) callback->rampApplied(parameter);
}

} // namespace tz

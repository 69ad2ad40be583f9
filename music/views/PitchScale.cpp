/*
 * Keeps the pressed marks of a keyboard and passes played keys on to a note sink, signalling each
 * mark that really changes.
 */
#include "music/views/PitchScale.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/ScrollParam.h"
#include "music/views/NoteInput.h"
#include "platform/system/MainThread.h"

namespace tz {

PitchScale::PitchScale(std::int32_t sourceId, INoteInput* noteSink) : source(sourceId), sink(noteSink) {}

PitchScale::~PitchScale() = default;

void PitchScale::setKeyState(std::int32_t pitch, bool on) {
    TZ_ASSERT_MAIN_THREAD();
    if (pitch < 0 || pitch >= kKeyCount) return;
    const std::uint8_t state = on ? 1 : 0;
    // An unchanged key returns before the signal, so a repeated press or release stays silent.
    if (keys[static_cast<std::size_t>(pitch)] == state) return;
    keys[static_cast<std::size_t>(pitch)] = state;
    Message changed{MutableCString("keyStateChanged"), Variant(pitch)};
    signal(changed);
}

bool PitchScale::getKeyState(std::int32_t pitch) const {
    return pitch >= 0 && pitch < kKeyCount && keys[static_cast<std::size_t>(pitch)] != 0;
}

void PitchScale::playKey(std::int32_t pitch) {
    if (sink) sink->noteOn(pitch, source, sink->getDefaultVelocity());
    // The mask keeps the mark within 0 to 127, so pitch 130 marks key 2, while the sink gets the
    // pitch as given.
    setKeyState(pitch & 0x7F, true);
}

void PitchScale::releaseKey(std::int32_t pitch) {
    if (sink) sink->noteOff(pitch, source);
    setKeyState(pitch & 0x7F, false);
}

IParameter* PitchScale::getScrollParam() {
    if (!scrollParam) {
        // adopt takes over the reference that new returns, so the parameter is not counted twice.
        scrollParam.adopt(new ScrollParam(MutableCString("scaleScroll")));
        scrollParam->connect(nullptr, kScrollTag);
    }
    return scrollParam.get();
}

} // namespace tz

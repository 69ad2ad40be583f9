// PitchScale: the keyboard model in its least form — 128 key states drawn pressed, keys played into a note
// sink, the zoom factor and the scroll parameter of the keyboard view made on first use.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/views/NoteInput.h"
#include "platform/base/ObjectRef.h"

#include <array>
#include <cstdint>

namespace tz {

class IParameter;

class PitchScale : public Object {
public:
    static constexpr std::int32_t kKeyCount = 128;
    /** The scroll parameter's tag, 'Scrl'. */
    static constexpr std::int32_t kScrollTag = 0x5363726C;

    /** sink is retained: a view may keep the model after the sink's owner is gone. */
    PitchScale(std::int32_t source, INoteInput* sink);
    PitchScale(const PitchScale&) = delete;
    PitchScale& operator=(const PitchScale&) = delete;
    ~PitchScale() override;

    /** Sets or clears the pressed mark of pitch 0..127 and signals "keyStateChanged" when it changes;
        other pitches are ignored. Main thread. */
    void setKeyState(std::int32_t pitch, bool on);
    bool getKeyState(std::int32_t pitch) const;
    /** A key played in the view: noteOn with the sink's default velocity, marked pressed. */
    void playKey(std::int32_t pitch);
    /** The key let go: noteOff, mark cleared. */
    void releaseKey(std::int32_t pitch);

    double getZoomFactor() const { return zoomFactor; }
    void setZoomFactor(double factor) { zoomFactor = factor; }
    /** "scaleScroll", made on first use; the model keeps it. */
    IParameter* getScrollParam();

private:
    std::int32_t source;
    ObjectRef<INoteInput> sink;
    std::array<std::uint8_t, kKeyCount> keys{};
    double zoomFactor = 1;
    ObjectRef<IParameter> scrollParam;
};

} // namespace tz

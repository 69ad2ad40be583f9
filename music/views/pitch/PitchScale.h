// PitchScale: the 128 MIDI pitches laid out as rows along one axis — which are shown, which are pressed,
// hovered and selected, their names, an optional musical scale and key — and the path from a key press to
// the note input; PitchNameFormatter prints and reads pitches by those names.
#pragma once

#include "audio/displays/formats/MediaFormatters.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/controls/scales/Scale.h"
#include "music/model/maps/KeySignature.h"
#include "music/views/pitch/NoteInput.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <array>
#include <cstdint>

namespace tz {

class IGraphicsPort;
class IPitchInfoList;
class MusicalScale;
struct Color;
struct Rect;

/** Rows of the shown pitches: a hidden pitch has no row of its own. */
class PitchRowMapping : public IUnknown {
public:
    static constexpr UID iid{0x63B94D05, 0x6A2F, 0x4AD2, 0xB3, 0x1E, 0x81, 0xC0, 0x2E, 0xF8, 0x39, 0xB8};
    /** -1 outside 0..127; a hidden pitch maps to the row of the nearest shown pitch below it (or -1). */
    virtual std::int32_t pitchToRow(std::int32_t pitch) const = 0;
    /** The shown pitch of a row, -1 when there is none. */
    virtual std::int32_t rowToPitch(std::int32_t row) const = 0;

protected:
    ~PitchRowMapping() = default;
};

/** The model of a pitch axis: pitch 0 at the left (horizontal) or at the bottom (vertical, reversed), one
    value unit per row. Main thread only; signals go through the object's own signal interface. */
class PitchScale : public Implements<Scale, PitchRowMapping> {
    DECLARE_CLASS(PitchScale, Scale)
public:
    static constexpr std::int32_t kKeyCount = 128;
    /** The scroll parameter's tag, 'Scrl'. */
    static constexpr std::int32_t kScrollTag = static_cast<std::int32_t>(Scale::kScrollTag);
    /** What pitchToPixel answers for a pitch without a row. */
    static constexpr std::int32_t kFarOutside = 16773120;
    enum KeyFlags : std::uint8_t { kKeyPressed = 1, kKeyHidden = 2 };
    /** Sources of getPitchName. */
    enum NameSources : std::int32_t { kPitchInfoName = 1, kDegreeName = 2, kNoteName = 4 };

    /** orientation 0 vertical, 1 horizontal; input (may be null) is retained: a view may keep the model
        after the input's owner is gone. */
    explicit PitchScale(std::int32_t orientation = 0, INoteInput* input = nullptr);
    /** Shares the pitch-info provider, the note input and the musical scale. */
    PitchScale(const PitchScale& other);
    PitchScale& operator=(const PitchScale&) = delete;
    /** Stops observing and lets go of the provider and the musical scale without a signal: observers must
        not call into an object on its way out. */
    ~PitchScale() override;

    Object* clone() const override;

    // Operations added to Scale, in slot order.
    /** Keeps the object's IPitchInfoList (none without one), observes it, signals "pitchInfoChanged". */
    virtual void setPitchInfo(IUnknown* object);
    /** Plays a key: dropped off the scale when the scale snaps; noteOn for 0..127 with a note input;
        "KeyPressed" in every other case. */
    virtual void keyPressed(std::int32_t pitch);
    virtual void keyReleased(std::int32_t pitch);
    virtual std::int32_t countVisibleKeys() const TZ_REQUIRES(theMainThread);
    std::int32_t rowToPitch(std::int32_t row) const override TZ_REQUIRES(theMainThread);
    std::int32_t pitchToRow(std::int32_t pitch) const override TZ_REQUIRES(theMainThread);
    /** True without a musical scale or with one not shown; otherwise whether the pitch is in it. */
    virtual bool isInScale(std::int32_t pitch) const TZ_REQUIRES(theMainThread);
    /** The left edge (horizontal) or top edge (vertical) of the pitch's row; pitches past 0 and 127 count
        extra rows (held to the rows' ends); ±kFarOutside for a pitch without a row. */
    virtual std::int32_t pitchToPixel(std::int32_t pitch) const TZ_REQUIRES(theMainThread);
    /** The pitch of the row holding the pixel, -1 outside the rows. */
    virtual std::int32_t pixelToPitch(std::int32_t pixel) const TZ_REQUIRES(theMainThread);
    /** pixelToPitch, snapped into the musical scale when it snaps. */
    virtual std::int32_t pixelToScalePitch(std::int32_t pixel) const TZ_REQUIRES(theMainThread);
    /** The background of a pitch-row editor: shaded lanes, key-switch marks, separator lines. Colours are
        words with red lowest. */
    virtual void drawLanes(IGraphicsPort& graphics, const Rect& clip, std::uint32_t shade, std::uint32_t line,
                           std::uint32_t rootLine, std::uint32_t mark) const TZ_REQUIRES(theMainThread);

    void setKeyState(std::int32_t pitch, bool on);
    bool getKeyState(std::int32_t pitch) const TZ_REQUIRES(theMainThread);
    bool isKeyHidden(std::int32_t pitch) const TZ_REQUIRES(theMainThread);
    /** Hides or shows a pitch's row; "keyVisibilityChanged" when that changed. */
    void setKeyHidden(std::int32_t pitch, bool hidden) TZ_REQUIRES(theMainThread);
    void setHilitePitch(std::int32_t pitch) TZ_REQUIRES(theMainThread);
    std::int32_t getHilitePitch() const TZ_REQUIRES(theMainThread) { return hilitePitch; }
    /** False when nothing changed; the old key is announced by "pitchInfoChanged", the new one by
        "keySelectionChanged" with the notify flag. */
    bool setSelectedKey(std::int32_t pitch, bool notify) TZ_REQUIRES(theMainThread);
    std::int32_t getSelectedKey() const TZ_REQUIRES(theMainThread) { return selectedKey; }
    std::int32_t getSelectionMode() const TZ_REQUIRES(theMainThread) { return selectionMode; }
    void setSelectionMode(std::int32_t mode) TZ_REQUIRES(theMainThread) { selectionMode = mode; }
    bool isRootKey(std::int32_t pitch) const TZ_REQUIRES(theMainThread);
    /** Tries the sources set (kPitchInfoName, kDegreeName, kNoteName) in that order; "" when none
        answers. */
    String getPitchName(std::int32_t pitch, std::int32_t sources) const TZ_REQUIRES(theMainThread);
    /** The flags of formatPitchName: 1 sharps, 3 flats, both with the octave. */
    std::int32_t getNoteNameStyle(std::int32_t pitch) const TZ_REQUIRES(theMainThread);

    /** Observed while set; "musicalScaleChanged" when it changes. */
    void setMusicalScale(MusicalScale* scale);
    MusicalScale* getMusicalScale() const TZ_REQUIRES(theMainThread) { return musicalScale.get(); }
    IPitchInfoList* getPitchInfo() const TZ_REQUIRES(theMainThread) { return pitchInfo.get(); }
    INoteInput* getNoteInput() const { return noteInput.get(); }
    /** The key that decides sharp or flat names. */
    void setKeySignature(const KeySignatureData& data) TZ_REQUIRES(theMainThread);
    const KeySignature& getKeySignature() const TZ_REQUIRES(theMainThread) { return *keySignature; }
    std::uint8_t getNoteTag() const { return noteTag; }
    /** The 128 flag bytes (kKeyPressed, kKeyHidden). */
    const std::array<std::uint8_t, kKeyCount>& getKeyFlags() const TZ_REQUIRES(theMainThread) {
        return keyFlags;
    }
    /** Whether any pitch is hidden. */
    bool hasHiddenKeys() const TZ_REQUIRES(theMainThread);
    /** The size of a row in pixels: max(1, round(1 / zoom)). */
    std::int32_t getRowSize() const;
    /** 0..11 for any pitch. */
    static std::int32_t pitchClass(std::int64_t pitch);

    // Scale
    IFormatter* createFormatter() const override;
    // Object
    void notify(ISubject* subject, IMessage& message) override;
    /** "pitchToPixel", "pixelToPitch", "setSelectedKey" (integers; a float truncated). */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    std::uint8_t noteTag = 1;
    std::int32_t selectionMode TZ_GUARDED_BY(theMainThread) = 0;
    ObjectRef<IPitchInfoList> pitchInfo TZ_GUARDED_BY(theMainThread);
    ObjectRef<INoteInput> noteInput;
    ObjectRef<KeySignature> keySignature TZ_GUARDED_BY(theMainThread); // made with the scale
    std::int32_t hilitePitch TZ_GUARDED_BY(theMainThread) = -1;
    std::int32_t selectedKey TZ_GUARDED_BY(theMainThread) = -1;
    ObjectRef<MusicalScale> musicalScale TZ_GUARDED_BY(theMainThread);
    std::array<std::uint8_t, kKeyCount> keyFlags TZ_GUARDED_BY(theMainThread){};
    std::int32_t hiddenCount TZ_GUARDED_BY(theMainThread) = 0; // pitches with kKeyHidden

    bool dropsOffScale(std::int32_t pitch) const TZ_REQUIRES(theMainThread);
    /** The lane shade rule of drawLanes. */
    bool shadesLane(std::int32_t pitch, bool anyHidden) const TZ_REQUIRES(theMainThread);
    void stopObserving() TZ_REQUIRES(theMainThread);
};

/** Prints a pitch by its pitch-info name, else its note name, with the degree when the scale is shown;
    reads a pitch-info name or a note name. Holds its scale weakly (controls keep formatters longer than
    the scale may live): once the scale is gone it prints "" and reads nothing. */
class PitchNameFormatter : public MediaFormatter {
public:
    explicit PitchNameFormatter(const PitchScale* scale);
    bool print(String& out, const Variant& value) const override;
    bool scan(Variant& out, const String& text) const override;

private:
    WeakRef<PitchScale> scale;
};

} // namespace tz

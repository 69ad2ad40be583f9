/*
 * Maps the 128 pitches of a keyboard axis to rows and pixels, plays and tracks its keys, names
 * them and draws the lanes behind notes. Hidden keys take no row, so positions pass from pitch to
 * row to pixel and back through the same row functions, which drawing shares. One flag byte per
 * key holds its pressed and hidden state. An optional pitch list, musical scale and note input
 * plug in; the first two are observed, and their changes are passed on as the scale's own signals.
 * The formatter at the end turns pitches into text and back with the scale's naming rules.
 */
#include "music/views/pitch/PitchScale.h"

#include "audio/displays/formats/MediaText.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "music/model/maps/MusicalScale.h"
#include "music/model/pitch/PitchInfoList.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tz {

namespace {

// The names must match the comparisons in invokeMethod, which does the actual dispatch; the null
// entry ends the table.
const MethodDefinition pitchScaleMethods[] = {
    {"pitchToPixel", "pitch: int", "int"},
    {"pixelToPitch", "pixel: int", "int"},
    {"setSelectedKey", "pitch: int", ""},
    {nullptr, nullptr, nullptr},
};

// Guards the direct indexing of keyFlags, which has no check of its own.
bool inRange(std::int32_t pitch) { return pitch >= 0 && pitch < PitchScale::kKeyCount; }

bool isWhiteKey(std::int32_t pitch) {
    constexpr std::uint16_t kWhite = 0xAB5; // classes 0, 2, 4, 5, 7, 9, 11
    // The shift binds before the mask. Pitch 61 has class 1 and bit 1 is clear, so it is black;
    // pitch 64 has class 4 and bit 4 is set.
    return (kWhite >> PitchScale::pitchClass(pitch) & 1) != 0;
}

/** Half away from zero, held to the 32-bit range. */
std::int32_t roundHalfAway(double x) {
    // NaN would pass through the clamp, and converting it to an integer is undefined. Otherwise
    // 2.5 becomes 3, -2.5 becomes -3 and 2.4 becomes 2.
    if (std::isnan(x)) return 0;
    const double r = x < 0 ? x - 0.5 : x + 0.5;
    return static_cast<std::int32_t>(std::clamp(r, -2147483648.0, 2147483647.0));
}

/** A script argument as an integer: a float truncated and held to 32 bits, other kinds 0. */
std::int32_t intArgument(IMessage& message, std::int32_t index) {
    // A missing argument counts as 0, so a script call without one acts on pitch or pixel 0.
    if (index >= message.getArgCount()) return 0;
    const Variant& value = message.getArg(index);
    if (value.isFloat()) {
        const double d = value.asDouble();
        if (std::isnan(d)) return 0;
        return static_cast<std::int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
    }
    if (!value.isInt()) return 0;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value.asInt64(), INT32_MIN, INT32_MAX));
}

/** Red, green and blue each lowered by amount, held to 0..255 and truncated; alpha kept. */
std::uint32_t darker(std::uint32_t word, double amount) {
    Color c = Color::fromWord(word);
    const auto lower = [amount](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::clamp(v - amount, 0.0, 255.0));
    };
    c.red = lower(c.red);
    c.green = lower(c.green);
    c.blue = lower(c.blue);
    return c.toWord();
}

// The argument's meaning depends on the signal: a pitch for the key and pitch signals, the notify
// flag for keySelectionChanged.
void signalWith(PitchScale& scale, const char* id, std::int32_t argument) {
    Message message{MutableCString(id), Variant(static_cast<std::int64_t>(argument))};
    scale.signal(message);
}

void signalPlain(PitchScale& scale, const char* id) {
    Message message{MutableCString(id)};
    scale.signal(message);
}

} // namespace

DEFINE_CLASS(PitchScale, Scale, "PitchScale");

CLASS_INITIALIZER(PitchScale) = ClassDescription::Initializer(PitchScale::typeInfo)
                                    .classNamespace("Music")
                                    .methods(pitchScaleMethods)
                                    .registerClass();

std::int32_t PitchScale::pitchClass(std::int64_t pitch) {
    // The remainder takes the sign of the dividend: -1 % 12 is -1, which becomes class 11. The
    // 64-bit parameter lets callers add or multiply first without overflow.
    const std::int64_t r = pitch % 12;
    return static_cast<std::int32_t>(r < 0 ? r + 12 : r);
}

// Zoom counts rows per pixel, so 0.1 gives 10 pixels. Zoom 4 would round to 0, hence the minimum
// of 1.
std::int32_t PitchScale::getRowSize() const { return std::max(1, roundHalfAway(1.0 / getZoom())); }

PitchScale::PitchScale(std::int32_t orientation, INoteInput* input)
    : Implements(kKeyCount), noteInput(input), keySignature(makeRef<KeySignature>()) {
    setOrientation(orientation);
    // Orientation 0 is the vertical one; reversing it puts high pitches at the top, where pixels
    // are small.
    setReversed(orientation == 0);
}

// The list, the note input and the musical scale are shared with the source, while the key
// signature is copied into an object of its own. Copying the pointers registers nothing, so the
// new scale adds itself as an observer of both.
PitchScale::PitchScale(const PitchScale& other)
    : Implements(other), noteTag(other.noteTag), selectionMode(other.selectionMode),
      pitchInfo(other.pitchInfo), noteInput(other.noteInput),
      keySignature(makeRef<KeySignature>(*other.keySignature)), hilitePitch(other.hilitePitch),
      selectedKey(other.selectedKey), musicalScale(other.musicalScale), keyFlags(other.keyFlags) {
    if (pitchInfo) tz::addObserver(pitchInfo.get(), this);
    if (musicalScale) tz::addObserver(musicalScale->asUnknown(), this);
}

PitchScale::~PitchScale() { stopObserving(); }

// Unregisters while the references are still held and then drops them, so a second call does
// nothing.
void PitchScale::stopObserving() {
    if (musicalScale) tz::removeObserver(musicalScale->asUnknown(), this);
    musicalScale = nullptr;
    if (pitchInfo) tz::removeObserver(pitchInfo.get(), this);
    pitchInfo = nullptr;
}

Object* PitchScale::clone() const { return new PitchScale(*this); }

void PitchScale::setPitchInfo(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    // Compares object identity, so the present list handed in through another interface changes
    // nothing, nor does null when there is no list.
    if (object == nullptr ? !pitchInfo : (pitchInfo && isSameObject(object, pitchInfo.get()))) return;
    if (pitchInfo) tz::removeObserver(pitchInfo.get(), this);
    pitchInfo = nullptr;
    // The query's reference is adopted, not added to. If the query yields nothing, the scale is
    // left without a list and the signal still goes out.
    if (object) pitchInfo.adopt(tz::queryInterface<IPitchInfoList>(object));
    if (pitchInfo) tz::addObserver(pitchInfo.get(), this);
    signalPlain(*this, "pitchInfoChanged");
}

void PitchScale::setMusicalScale(MusicalScale* scale) {
    TZ_ASSERT_MAIN_THREAD();
    if (scale == musicalScale.get()) return;
    if (musicalScale) tz::removeObserver(musicalScale->asUnknown(), this);
    musicalScale.assign(scale);
    if (musicalScale) tz::addObserver(musicalScale->asUnknown(), this);
    // Sent after the swap, so a receiver that reads the scale back gets the new one.
    signalPlain(*this, "musicalScaleChanged");
}

void PitchScale::setKeySignature(const KeySignatureData& data) {
    // A fresh object replaces the old one, and the signal goes out even when the data is equal.
    keySignature = makeRef<KeySignature>(data);
    signalPlain(*this, "pitchInfoChanged");
}

bool PitchScale::dropsOffScale(std::int32_t pitch) const {
    // Needs snapping to be on; a scale that is merely shown does not hold keys back.
    return musicalScale && musicalScale->isSnapToScale() && !musicalScale->contains(pitch);
}

// An off-scale key is dropped without a signal. Otherwise the order is note on, keyStateChanged,
// then KeyPressed. A pitch outside 0..127, or a scale without a note input, gets only KeyPressed.
void PitchScale::keyPressed(std::int32_t pitch) {
    TZ_ASSERT_MAIN_THREAD();
    if (dropsOffScale(pitch)) return;
    // The note packet keeps seven bits of the pitch: anything outside 0..127 would sound another note.
    if (noteInput && inRange(pitch)) {
        const float velocity = noteInput->getDefaultVelocity();
        noteInput->noteOn(pitch, noteTag, velocity);
        setKeyState(pitch, true);
    }
    signalWith(*this, "KeyPressed", pitch);
}

void PitchScale::keyReleased(std::int32_t pitch) {
    TZ_ASSERT_MAIN_THREAD();
    if (dropsOffScale(pitch)) return;
    if (noteInput && inRange(pitch)) {
        noteInput->noteOff(pitch, noteTag);
        auto& flags = keyFlags[static_cast<std::size_t>(pitch)];
        // The flag may already be clear, for example through setKeyState. The note-off has gone
        // out regardless, but keyStateChanged marks real changes only.
        if (flags & kKeyPressed) {
            flags = static_cast<std::uint8_t>(flags & ~kKeyPressed);
            signalWith(*this, "keyStateChanged", pitch);
        }
    }
    signalWith(*this, "KeyReleased", pitch);
}

// The top key's row is the number of shown keys less one, and that holds even when key 127 itself
// is hidden.
std::int32_t PitchScale::countVisibleKeys() const { return pitchToRow(kKeyCount - 1) + 1; }

// A hidden pitch gets the row of the nearest shown key below it, or -1 if there is none. With only
// pitch 1 hidden, pitches 0, 1 and 2 give rows 0, 0 and 1.
std::int32_t PitchScale::pitchToRow(std::int32_t pitch) const {
    if (!inRange(pitch)) return -1;
    // Every row is asked for several times per draw and hit test: without hidden keys a pitch is its row.
    if (hiddenCount == 0) return pitch;
    std::int32_t shown = 0;
    for (std::int32_t p = 0; p <= pitch; ++p)
        if (!(keyFlags[static_cast<std::size_t>(p)] & kKeyHidden)) ++shown;
    return shown - 1;
}

// Finds the shown key that has exactly this many shown keys below it: with only pitch 1 hidden,
// row 1 is pitch 2. Rows past the last shown key give -1.
std::int32_t PitchScale::rowToPitch(std::int32_t row) const {
    if (row < 0) return -1;
    if (hiddenCount == 0) return row < kKeyCount ? row : -1;
    std::int32_t below = 0;
    for (std::int32_t p = 0; p < kKeyCount; ++p) {
        if (keyFlags[static_cast<std::size_t>(p)] & kKeyHidden) continue;
        if (below == row) return p;
        ++below;
    }
    return -1;
}

bool PitchScale::isInScale(std::int32_t pitch) const {
    // Without a scale on show no key is out of scale, so callers need no separate check.
    if (!musicalScale || !musicalScale->isShowScale()) return true;
    return musicalScale->contains(pitch);
}

std::int32_t PitchScale::pitchToPixel(std::int32_t pitch) const {
    std::int64_t extra = 0;
    std::int32_t clamped = pitch;
    // Pitches past either end count as further rows beyond the end key: 130 is row 127 + 3, held
    // to 129, and -5 is held to -1.
    if (pitch > kKeyCount - 1) {
        extra = std::int64_t{pitch} - (kKeyCount - 1);
        clamped = kKeyCount - 1;
    } else if (pitch < 0) {
        extra = pitch;
        clamped = 0;
    }
    const std::int32_t row = pitchToRow(clamped);
    // Every key from 0 up to this one is hidden, so there is no row to stand on. The result lies
    // far beyond the low end, which is at large pixels when reversed.
    if (row < 0) return isReversed() ? kFarOutside : -kFarOutside;
    // valueToPixel holds the value to the rows' ends, so extra rows only need to stay in 32 bits.
    const std::int64_t value = std::clamp<std::int64_t>(row + extra, -1, kKeyCount + 1);
    return valueToPixel(static_cast<std::int32_t>(value));
}

std::int32_t PitchScale::pixelToPitch(std::int32_t pixel) const {
    if (countValues() <= 0) return -1;
    const double z = getZoom();
    const std::int64_t o = getOffset();
    // The axis length in pixels: 128 rows at zoom 0.1 are 1280. Pixels outside it give -1 rather
    // than the nearest key.
    const std::int64_t extent = roundHalfAway(countValues() / z);
    const std::int64_t x = pixel;
    std::int64_t row = 0;
    if (isReversed()) {
        // The offset counts the other way here than in the forward case. With offset 0 and zoom
        // 0.1, pixel 0 is row 127, pixel 25 is 127 - 2 = 125 and pixel 1279 is row 0.
        if (x < -o || x >= extent - o) return -1;
        row = (kKeyCount - 1) - static_cast<std::int64_t>(static_cast<double>(x + o) * z);
    } else {
        if (x < o || x >= extent + o) return -1;
        row = static_cast<std::int64_t>(static_cast<double>(x - o) * z);
    }
    // With hidden keys the row can lie above the last shown one, and then rowToPitch answers -1.
    return rowToPitch(static_cast<std::int32_t>(std::clamp<std::int64_t>(row, 0, kKeyCount - 1)));
}

std::int32_t PitchScale::pixelToScalePitch(std::int32_t pixel) const {
    const std::int32_t pitch = pixelToPitch(pixel);
    // A miss stays -1 and is not snapped to a key.
    if (pitch >= 0 && musicalScale && musicalScale->isSnapToScale() && !musicalScale->contains(pitch))
        return musicalScale->snapPitch(pitch);
    return pitch;
}

void PitchScale::setKeyState(std::int32_t pitch, bool on) {
    TZ_ASSERT_MAIN_THREAD();
    if (!inRange(pitch)) return;
    auto& flags = keyFlags[static_cast<std::size_t>(pitch)];
    // Repeating a state sends nothing, so receivers see one signal per real change.
    if (((flags & kKeyPressed) != 0) == on) return;
    flags = static_cast<std::uint8_t>(on ? flags | kKeyPressed : flags & ~kKeyPressed);
    signalWith(*this, "keyStateChanged", pitch);
    // In this mode the selection follows the key just pressed; letting go leaves it in place.
    if (on && selectionMode == 2) setSelectedKey(pitch, false);
}

bool PitchScale::getKeyState(std::int32_t pitch) const {
    return inRange(pitch) && (keyFlags[static_cast<std::size_t>(pitch)] & kKeyPressed) != 0;
}

bool PitchScale::isKeyHidden(std::int32_t pitch) const {
    return inRange(pitch) && (keyFlags[static_cast<std::size_t>(pitch)] & kKeyHidden) != 0;
}

void PitchScale::setKeyHidden(std::int32_t pitch, bool hidden) {
    // Leaving early when nothing changes keeps hiddenCount from being moved twice for one key; the
    // shortcuts in pitchToRow and rowToPitch rely on that count.
    if (!inRange(pitch) || isKeyHidden(pitch) == hidden) return;
    auto& flags = keyFlags[static_cast<std::size_t>(pitch)];
    flags = static_cast<std::uint8_t>(hidden ? flags | kKeyHidden : flags & ~kKeyHidden);
    hiddenCount += hidden ? 1 : -1;
    signalPlain(*this, "keyVisibilityChanged");
}

bool PitchScale::hasHiddenKeys() const { return hiddenCount > 0; }

void PitchScale::setHilitePitch(std::int32_t pitch) {
    if (pitch == hilitePitch) return;
    const std::int32_t old = hilitePitch;
    hilitePitch = pitch;
    // Both the pitch losing the highlight and the one gaining it are reported, so each can be
    // redrawn. A negative pitch means no highlight.
    if (old >= 0) signalWith(*this, "pitchInfoChanged", old);
    if (pitch >= 0) signalWith(*this, "pitchInfoChanged", pitch);
}

bool PitchScale::setSelectedKey(std::int32_t pitch, bool notify) {
    // Mode 0 allows no selection, so any request clears the present one.
    if (selectionMode == 0) pitch = -1;
    if (pitch == selectedKey) return false;
    const std::int32_t old = selectedKey;
    selectedKey = pitch;
    if (old >= 0) signalWith(*this, "pitchInfoChanged", old);
    // Carries the notify flag, not the pitch. The result tells the caller whether the selection
    // changed.
    signalWith(*this, "keySelectionChanged", notify ? 1 : 0);
    return true;
}

// With a musical scale set, no key is a root until the scale is shown, not even C; without one,
// each C is.
bool PitchScale::isRootKey(std::int32_t pitch) const {
    if (musicalScale)
        return musicalScale->isShowScale() && pitchClass(musicalScale->getRootNote()) == pitchClass(pitch);
    return pitchClass(pitch) == 0;
}

// The sources are tried in a fixed order, list name, degree, note name, and the first text that is
// not empty wins. An entry with an empty name therefore falls through to the next source asked
// for.
String PitchScale::getPitchName(std::int32_t pitch, std::int32_t sources) const {
    String text;
    if ((sources & kPitchInfoName) && pitchInfo)
        if (const PitchInfo* info = pitchInfo->getPitchInfo(pitch)) text = info->name;
    if (text.isEmpty() && (sources & kDegreeName) && musicalScale && musicalScale->contains(pitch))
        text = MusicalScale::getDegreeNumeral(musicalScale->getDegree(pitch));
    if (text.isEmpty() && (sources & kNoteName))
        text = formatPitchName(Variant(static_cast<std::int64_t>(pitch)), getNoteNameStyle(pitch));
    return text;
}

std::int32_t PitchScale::getNoteNameStyle(std::int32_t pitch) const {
    // The root counts fifths from C, and a minor key shares the signature of the major key three
    // fifths lower. F major is -1 and takes flats; D minor is 2 - 3 = -1 and takes flats too.
    const std::int32_t root = keySignature->getRoot();
    const bool minor = keySignature->getScale() == KeySignature::kMinor;
    if ((minor ? root - 3 : root) >= 0) return kPitchWithOctave;
    // The leading note of a flat minor key is still raised: D minor's C♯.
    if (minor && pitchClass(std::int64_t{7} * root) == pitchClass(std::int64_t{pitch} + 1))
        return kPitchWithOctave;
    return kPitchWithOctave | kPitchFlatNames;
}

IFormatter* PitchScale::createFormatter() const { return new PitchNameFormatter(this); }

void PitchScale::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (pitchInfo && isSameObject(subject, pitchInfo.get())) {
        // Other messages from the list end here, whereas any message from the musical scale is
        // passed on below.
        if (message.getID() == MessageID::kChanged) signalPlain(*this, "pitchInfoChanged");
        return;
    }
    if (musicalScale && isSameObject(subject, musicalScale->asUnknown())) {
        signalPlain(*this, "musicalScaleChanged");
        return;
    }
    Implements::notify(subject, message);
}

bool PitchScale::invokeMethod(Variant& returnValue, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const MutableCString& id = message.getID();
    if (id == "pitchToPixel") {
        returnValue.setInt(pitchToPixel(intArgument(message, 0)));
    } else if (id == "pixelToPitch") {
        returnValue.setInt(pixelToPitch(intArgument(message, 0)));
    } else if (id == "setSelectedKey") {
        // Leaves the return value as it was and discards whether the selection changed.
        setSelectedKey(intArgument(message, 0), false);
    } else {
        return false;
    }
    return true;
}

bool PitchScale::shadesLane(std::int32_t pitch, bool anyHidden) const {
    // A shown scale takes precedence and shades its root lanes only, whatever the snap setting or
    // hidden keys say.
    if (musicalScale && musicalScale->isShowScale())
        return pitchClass(pitch) == pitchClass(musicalScale->getRootNote());
    if (anyHidden || !musicalScale) return true;
    if (!musicalScale->isSnapToScale()) return isWhiteKey(pitch);
    return musicalScale->contains(pitch);
}

void PitchScale::drawLanes(IGraphicsPort& graphics, const Rect& clip, std::uint32_t shade, std::uint32_t line,
                           std::uint32_t rootLine, std::uint32_t mark) const {
    const bool anyHidden = hasHiddenKeys();
    const bool vertical = getOrientation() == 0;
    const std::int32_t rows = countVisibleKeys();
    const std::int32_t rowSize = getRowSize();

    struct Lane {
        std::int32_t pitch;
        std::int32_t start;
        std::int32_t end;
        Rect area; // the lane within the clip
    };
    std::array<Lane, kKeyCount> lanes{};
    std::int32_t previousStart = 0;
    for (std::int32_t r = 0; r < rows; ++r) {
        // Filled once and used by both passes below, because with hidden keys each row lookup
        // walks the key flags.
        Lane& lane = lanes[static_cast<std::size_t>(r)];
        lane.pitch = rowToPitch(r);
        lane.start = pitchToPixel(lane.pitch);
        if (r == 0) previousStart = lane.start;
        // A lane is as thick as its distance from the previous row, so neighbours meet without
        // gaps when the zoom gives uneven steps. Row 0, and rows that share a pixel, use the plain
        // row size.
        std::int64_t size = std::llabs(std::int64_t{lane.start} - previousStart);
        if (size == 0) size = rowSize;
        previousStart = lane.start;
        lane.end = static_cast<std::int32_t>(std::min<std::int64_t>(lane.start + size, INT32_MAX));
        lane.area = vertical ? Rect(clip.left, lane.start, clip.right, lane.end)
                             : Rect(lane.start, clip.top, lane.end, clip.bottom);
        // Only the area is cut to the clip; start and end stay whole, so the separator lines keep
        // their true place.
        lane.area.intersect(clip);
    }

    graphics.saveState();
    graphics.clipRect(RectF(clip));
    if (musicalScale || mark != 0) {
        // The low three bytes come from mark and the top byte is fixed: 0xFF102030 becomes
        // 0x33102030.
        const Color markColor = Color::fromWord((mark & 0x00FFFFFFu) | 0x33000000u);
        for (std::int32_t r = 0; r < rows; ++r) {
            const Lane& lane = lanes[static_cast<std::size_t>(r)];
            if (lane.area.isEmpty()) continue;
            if (shadesLane(lane.pitch, anyHidden))
                graphics.fillRect(RectF(lane.area), Brush(Color::fromWord(shade)));
            if (mark == 0 || !pitchInfo) continue;
            const PitchInfo* info = pitchInfo->getPitchInfo(lane.pitch);
            if (!info || !(info->flags & PitchInfo::kKeySwitch)) continue;
            // One pixel is left free on each side, so a lane two pixels thick or less gets no
            // mark.
            const Rect inset(lane.area.left + 1, lane.area.top + 1, lane.area.right - 1,
                             lane.area.bottom - 1);
            if (!inset.isEmpty()) graphics.fillRect(RectF(inset), Brush(markColor));
        }
    }

    // The second shade builds on the first: a channel of 200 becomes 196 and then 188.
    const std::uint32_t line1 = darker(line, 3.825);
    const std::uint32_t line2 = darker(line1, 7.65);
    const bool snapOrShow = musicalScale && (musicalScale->isSnapToScale() || musicalScale->isShowScale());
    // With a scale that is neither snapping nor shown, the C lanes get the root line.
    const std::int32_t rootClass = snapOrShow ? pitchClass(musicalScale->getRootNote()) : 0;
    const bool special = anyHidden || (musicalScale && musicalScale->isShowScale());
    for (std::int32_t r = 0; r < rows; ++r) {
        const Lane& lane = lanes[static_cast<std::size_t>(r)];
        if (lane.area.isEmpty()) continue;
        std::uint32_t color = line1;
        if (musicalScale) {
            if (special) {
                color = line2;
            } else if (pitchClass(lane.pitch) == rootClass) {
                color = rootLine;
            } else {
                // A change of shade already separates unequal neighbours.
                const bool equalNeighbours =
                    r > 0 && shadesLane(lanes[static_cast<std::size_t>(r - 1)].pitch, anyHidden) ==
                                 shadesLane(lane.pitch, anyHidden);
                // With snap and show off, E and F are both white and get a line between them; C
                // and C sharp differ in shade and get none.
                if (!equalNeighbours) continue;
            }
        }
        const Pen pen(Color::fromWord(color), 1.0f);
        if (vertical) {
            const auto y = static_cast<float>(lane.end - 1);
            graphics.drawLine(PointF(static_cast<float>(clip.left), y),
                              PointF(static_cast<float>(clip.right), y), pen);
        } else {
            const auto x = static_cast<float>(lane.end);
            graphics.drawLine(PointF(x, static_cast<float>(clip.top)),
                              PointF(x, static_cast<float>(clip.bottom)), pen);
        }
    }
    graphics.restoreState();
}

// ---- PitchNameFormatter ----------------------------------------------------------------------------------

PitchNameFormatter::PitchNameFormatter(const PitchScale* shown) : scale(const_cast<PitchScale*>(shown)) {}

// Tries the list's name first and the note name second, then adds the degree in brackets while the
// scale is shown. An off-scale pitch has no degree and gets no brackets.
bool PitchNameFormatter::print(String& out, const Variant& value) const {
    TZ_ASSERT_MAIN_THREAD();
    out = String();
    const PitchScale* shown = scale.get();
    // The scale can be gone by the time the formatter is used; printing then fails with empty
    // text.
    if (!shown) return false;
    std::int64_t number = 0;
    // A value that is no integer prints as pitch 0 instead of failing.
    if (!toInteger(value, number)) number = 0;
    const auto pitch = static_cast<std::int32_t>(std::clamp<std::int64_t>(number, INT32_MIN, INT32_MAX));
    out = shown->getPitchName(pitch, PitchScale::kPitchInfoName);
    if (out.isEmpty()) out = shown->getPitchName(pitch, PitchScale::kNoteName);
    const MusicalScale* musical = shown->getMusicalScale();
    if (musical && musical->isShowScale()) {
        const String degree = shown->getPitchName(pitch, PitchScale::kDegreeName);
        if (!degree.isEmpty()) out.appendFormat(String(" (%(1))"), Variant(degree));
    }
    return true;
}

// Names in the pitch list go before note names, so an entry whose name looks like a note still
// gives its own pitch. On failure out keeps its old value.
bool PitchNameFormatter::scan(Variant& out, const String& text) const {
    TZ_ASSERT_MAIN_THREAD();
    const PitchScale* shown = scale.get();
    if (!shown) return false;
    if (IPitchInfoList* list = shown->getPitchInfo())
        if (const PitchInfo* info = list->findPitchInfo(text)) {
            out = Variant(static_cast<std::int64_t>(info->pitch));
            return true;
        }
    Variant parsed;
    if (!parsePitchName(text, parsed)) return false;
    out = Variant(parsed.asInt64());
    return true;
}

} // namespace tz

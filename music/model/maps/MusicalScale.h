// MusicalScale: a set of pitch classes (a root semitone and the semitones above it that belong to the
// scale), kept as a document of its own; the pitch scale marks and snaps pitches with it.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/storage/files/StorableObject.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

struct KeySignatureData;

class MusicalScale : public StorableObject {
    DECLARE_CLASS(MusicalScale, StorableObject)
public:
    static constexpr std::uint16_t kChromatic = 0xFFFF;

    MusicalScale() = default;
    MusicalScale(const MusicalScale& other);
    /** Lists the class (with its script methods and properties) in the class list; start-up calls it
        through registerSongMapClasses. */
    static void registerClass();

    /** The key's tonic as root semitone, its flags as the mask (none set: chromatic); flags false, no name.
     */
    static ObjectRef<MusicalScale> fromKey(const KeySignatureData& key);

    std::int32_t getRootNote() const { return rootNote; }
    void setRootNote(std::int32_t note) { rootNote = note; }
    std::uint16_t getSemitones() const { return semitones; }
    void setSemitones(std::uint16_t mask) { semitones = mask; }
    bool isSnapToScale() const { return snapToScale; }
    void setSnapToScale(bool state) { snapToScale = state; }
    bool isShowScale() const { return showScale; }
    void setShowScale(bool state) { showScale = state; }
    const String& getName() const { return name; }
    void setName(const String& text) { name = text; }

    /** Whether a MIDI pitch's class (taken non-negative) is in the scale. */
    bool contains(std::int32_t pitch) const;
    /** The pitch's 0-based degree from the root; -1 outside the scale (and for a negative class). */
    std::int32_t getDegree(std::int32_t pitch) const;
    /** The nearest pitch in the scale, the lower one at equal distance; the pitch itself when no semitone
        is in the scale. */
    std::int32_t snapPitch(std::int32_t pitch) const;
    /** "I" to "XII" for a 0-based degree taken modulo 12 (-1 gives "XII"). */
    static String getDegreeNumeral(std::int32_t degree);

    /** "Scale File", "musicalscale", "application/x.orvessan-musicalscale+xml". */
    static const FileType& getFileType();
    bool getFormat(FileType& format) const override;

    Object* clone() const override;
    /** The mask is cleared, then "semitones" sets one bit per comma-separated token that reads as an
        integer (tokens past the twelfth are ignored); "changed" is signalled when the mask changed. */
    bool load(const Storage& storage) override;
    /** "semitones": "255" or "0" for each of the twelve semitones, joined by ",". */
    bool save(const Storage& storage) const override;

    /** "rootNote" (integer), "name" (string). */
    bool getProperty(Variant& value, const char* name) const override;
    /** "rootNote": the value's remainder by 12 (sign of the value); signals "changed" at once. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "snapPitch", "contains", "isSnapped", "hasInterval", "setInterval", "setIntervals"; others go to the
        document's methods. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

protected:
    const ClassFilter* getClassFilter() const override;

private:
    std::int32_t rootNote = 0;
    std::uint16_t semitones = kChromatic;
    bool snapToScale = false;
    bool showScale = false;
    String name;

    void signalChangedNow();
};

} // namespace tz

// The time-conversion face of a media time context, its records, and the two optional delegates an owner
// of a time line may attach.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/maps/KeySignature.h"
#include "music/model/maps/TimeSignatureMap.h"
#include "music/model/maps/TimeZoneMap.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Result.h"

#include <cstdint>

namespace tz {

class MediaTime;
class String;
class IAttributes;

/** Bar, beat, sixteenth (a quarter of a quarter note whatever the meter) and tick (0..99, hundredths of a
    sixteenth). Positions count bar, beat and sixteenth from 1, lengths from 0 with the sign on the bar. */
struct MusicalTimeFields {
    std::int32_t bar = 1;
    std::int32_t beat = 1;
    std::int32_t sixteenth = 1;
    std::int32_t tick = 0;
    bool operator==(const MusicalTimeFields&) const = default;
};

struct SecondsFields {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t milliseconds = 0;
    bool operator==(const SecondsFields&) const = default;
};

/** What getTempoSegment hands out. first: the first segment, or one whose start seconds are fixed. */
struct TempoSegmentInfo {
    double tempo = 0;
    double start = 0;
    double startSeconds = 0;
    bool first = false;
};

/** Answers tempo and position questions in place of the tempo map. */
class IMediaTimeDelegate : public IUnknown {
public:
    static constexpr UID iid{0x4E0C2B7A, 0x91D3, 0x4A58, 0xB1, 0x6F, 0x27, 0xC4, 0x8E, 0x05, 0xD9, 0x3A};
    virtual double secondsToPpq(double seconds) = 0;
    virtual double ppqToSeconds(double ppq) = 0;
    virtual double getTempo(double ppq) = 0;
    virtual tresult getTempoSegment(TempoSegmentInfo& segment, std::int32_t index) = 0;

protected:
    ~IMediaTimeDelegate() = default;
};

/** Renumbers bars for display (repeats, for example). */
class IBarNumberingDelegate : public IUnknown {
public:
    static constexpr UID iid{0x7A51D0E3, 0x2C8B, 0x4F64, 0x9E, 0x1D, 0x53, 0xA0, 0x6B, 0xC2, 0x48, 0xF7};
    /** A typed musical position, in quarter notes, adjusted; flags are 0. */
    virtual double adjustParsedPosition(std::int32_t flags, double ppq) = 0;
    /** May change bar; marks gets the repeat marks that belong to it. */
    virtual void mapBar(std::int32_t& bar, std::int32_t& marks, double ppq) = 0;

protected:
    ~IBarNumberingDelegate() = default;
};

/** One chord of a time line's chord track: the chord from start (quarter notes) to end. */
struct ChordTrackEntry {
    double start = 0;
    double end = 0;
    ChordData chord;
};

/** Walks the chord track's entries in start order; holds the entry list it walks. */
class IChordIterator : public IUnknown {
public:
    static constexpr UID iid{0x1F7E3C92, 0x6A04, 0x4B8D, 0xA5, 0x3B, 0xC9, 0x12, 0x7D, 0x60, 0xE4, 0x2F};
    /** The next entry; false after the last. */
    virtual bool next(ChordTrackEntry& entry) = 0;

protected:
    ~IChordIterator() = default;
};

/** The time-conversion face {D6FA1A41-0EB2-4351-AA1B-9044C9DCF429}, its operations in their fixed order.
    Codes: 0 success, 1 an index out of range or unreadable text, 0x80004005 no entry at a time. */
class IMediaTimeContext : public IUnknown {
public:
    static constexpr UID iid{0xD6FA1A41, 0x0EB2, 0x4351, 0xAA, 0x1B, 0x90, 0x44, 0xC9, 0xDC, 0xF4, 0x29};
    static constexpr tresult kOutOfRange = 1;
    static constexpr tresult kNoEntry = kResultFailed;
    /** spellChordInKey: the bass is no tone of the key and keeps its spelling. */
    static constexpr tresult kNotInKey = 1;

    virtual double getSampleRate() = 0;
    virtual double getNominalSampleRate() = 0;
    virtual std::int32_t getFrameType() = 0;
    virtual double getFrameRate() = 0;
    virtual double getFrameOffset() = 0;
    virtual double getFrameOffsetAt(const MediaTime& time) = 0;
    virtual bool isTimeOffsetDisplayed(std::int32_t format) = 0;
    virtual std::int32_t getBarOffset(std::int32_t bar) = 0;
    virtual double getTimeOffset() = 0;
    virtual double getTimeOffsetAt(const MediaTime& time) = 0;
    virtual tresult getTimeSignature(TimeSignature& signature, double ppq) = 0;
    virtual tresult getTimeSignatureByIndex(TimeSignature& signature, double& start, std::int32_t index) = 0;
    virtual bool isTimeSignatureChange(double ppq) = 0;
    virtual double getTempo(double ppq) = 0;
    virtual tresult getTempoSegment(TempoSegmentInfo& segment, std::int32_t index) = 0;
    virtual IMediaTimeDelegate* getTimeDelegate() = 0;
    virtual std::int32_t getTransposition() = 0;
    virtual void setTransposition(std::int32_t semitones) = 0;
    virtual double convert(std::int32_t from, std::int32_t to, double value) = 0;
    virtual tresult splitMusicalPosition(MusicalTimeFields& fields, const MediaTime& time) = 0;
    virtual tresult composeMusicalPosition(MediaTime& time, const MusicalTimeFields& fields) = 0;
    virtual tresult splitMusicalLength(MusicalTimeFields& fields, const MediaTime& length,
                                       const MediaTime& position) = 0;
    virtual tresult composeMusicalLength(MediaTime& time, const MediaTime& position,
                                         const MusicalTimeFields& fields) = 0;
    virtual double getBarStart(double ppq) = 0;
    virtual tresult splitSeconds(SecondsFields& fields, const MediaTime& time) = 0;
    virtual tresult composeSeconds(MediaTime& time, const SecondsFields& fields) = 0;
    virtual IBarNumberingDelegate* getBarNumberingDelegate() = 0;
    virtual tresult formatTime(String& text, const MediaTime& time, std::int32_t mode, bool applyOffsets) = 0;
    virtual tresult parseTime(MediaTime& time, const String& text, bool applyOffsets) = 0;
    virtual tresult getTimeZoneAt(TimeZoneRecord& zone, double seconds) = 0;
    virtual ObjectRef<ITimeZoneIterator> createTimeZoneIterator() = 0;
    virtual tresult getChordAt(ChordData& chord, double ppq) = 0;
    virtual ObjectRef<IChordIterator> createChordIterator() = 0;
    virtual std::int32_t getChordDisplayMode() = 0;
    virtual void setChordDisplayMode(std::int32_t mode) = 0;
    virtual std::int32_t getChordNameFormat() = 0;
    virtual void setChordNameFormat(std::int32_t format) = 0;
    virtual tresult getKeySignatureAt(KeySignatureData& key, double ppq) = 0;
    virtual tresult getKeySignatureByIndex(KeySignatureData& key, double& start, std::int32_t index) = 0;
    virtual tresult spellChordInKey(ChordData& chord, double ppq) = 0;
    virtual ObjectRef<IUnknown> createActionExecuter() = 0;
    virtual tresult exportTimeContext(IAttributes* attributes, const MediaTime* time) = 0;
    virtual tresult importTimeContext(IAttributes* attributes) = 0;
    virtual std::int32_t getTimeZoneMapFlags() = 0;

protected:
    ~IMediaTimeContext() = default;
};

} // namespace tz

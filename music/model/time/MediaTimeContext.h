// MediaTimeContext: what gives a time its meaning (rates, frame type, offsets, the song maps of one time
// line) over data that several contexts share; conversions, musical arithmetic, time text, documents and
// the host's time-context exchange.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/maps/KeySignatureMap.h"
#include "music/model/maps/SegmentArray.h"
#include "music/model/maps/TempoMap.h"
#include "music/model/maps/TimeSignatureMap.h"
#include "music/model/maps/TimeZoneMap.h"
#include "music/model/time/IMediaTimeContext.h"
#include "music/model/time/MediaTime.h"
#include "music/model/time/MediaTimeFieldCodec.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <vector>

namespace tz {

class MediaTimeContext;

/** The video frame types: 14 codes, exact rates; any other code converts at 25 frames per second. */
struct MediaFrameType {
    static constexpr std::int32_t kCount = 14;
    /** Frames per second of a code (the exact quotient). */
    static double rateOf(std::int32_t frameType);
    /** Codes 3, 5, 10 and 12: the ";" separator in time text. */
    static bool isDropFrame(std::int32_t frameType);
};

/** The chord track's entries in start order; counted, so an iterator keeps the list it walks. */
class ChordEntryList : public RefCounted {
public:
    SegmentArray<ChordTrackEntry> entries{16};
};

/** The chords of a time line (the host fills them; not stored with the context) and the two chord display
    settings: the name mode (1 letters, 2 degrees, 3 roman numerals) and the style (1..4). */
struct ChordTrack {
    std::int32_t displayMode = 1;
    std::int32_t nameFormat = 1;
    ObjectRef<ChordEntryList> list = makeRef<ChordEntryList>();

    /** Puts an entry after those that start at or before it; false when the list cannot grow. */
    bool addEntry(const ChordTrackEntry& entry);
};

/** Everything a context knows; shared (counted) by the contexts of one time line. */
class MediaTimeContextData : public RefCounted {
public:
    MediaTimeContextData();
    ~MediaTimeContextData() override;

    double sampleRate = 44100.0;
    double nominalSampleRate = 44100.0;
    std::int32_t frameType = 1;
    double frameOffset = 0;
    double timeOffset = 0;
    std::int32_t barOffset = 0;
    ObjectRef<TempoMap> tempoMap;
    ObjectRef<TimeSignatureMap> timeSignatureMap;
    ObjectRef<KeySignatureMap> keySignatureMap;
    ObjectRef<TimeZoneMap> timeZoneMap;
    ChordTrack chordTrack;
    /** Not counted: each context removes itself when it goes. */
    std::vector<MediaTimeContext*> contexts;
    /** Not counted; only used to make edit-action executers. */
    IUnknown* owner = nullptr;
    ObjectRef<IMediaTimeDelegate> timeDelegate;
    ObjectRef<IBarNumberingDelegate> barNumberingDelegate;
    std::int32_t transposition = 0;
};

class MediaTimeContext : public Implements<Object, IMediaTimeContext> {
    DECLARE_CLASS(MediaTimeContext, Object)
public:
    /** New data with the defaults and empty maps. */
    MediaTimeContext();
    /** Another context of data's time line. */
    explicit MediaTimeContext(MediaTimeContextData* data);
    MediaTimeContext(const MediaTimeContext&) = delete;
    MediaTimeContext& operator=(const MediaTimeContext&) = delete;
    ~MediaTimeContext() override;

    MediaTimeContextData& getData() const { return *data; }
    /** The owner's way to attach delegates; no operation of the face does. */
    void setTimeDelegate(IMediaTimeDelegate* delegate) { data->timeDelegate.assign(delegate); }
    void setBarNumberingDelegate(IBarNumberingDelegate* delegate) {
        data->barNumberingDelegate.assign(delegate);
    }

    double secondsToPpq(double seconds);
    double ppqToSeconds(double ppq);

    // Object
    Object* clone() const override;
    /** Signals the message once for every context of the data, in list order, each as sender. */
    void signal(IMessage& message) override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    bool getProperty(Variant& value, const char* name) const override;
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    // IMediaTimeContext
    double getSampleRate() override;
    double getNominalSampleRate() override;
    std::int32_t getFrameType() override;
    double getFrameRate() override;
    double getFrameOffset() override;
    double getFrameOffsetAt(const MediaTime& time) override;
    bool isTimeOffsetDisplayed(std::int32_t format) override;
    std::int32_t getBarOffset(std::int32_t bar) override;
    double getTimeOffset() override;
    double getTimeOffsetAt(const MediaTime& time) override;
    tresult getTimeSignature(TimeSignature& signature, double ppq) override;
    tresult getTimeSignatureByIndex(TimeSignature& signature, double& start, std::int32_t index) override;
    bool isTimeSignatureChange(double ppq) override;
    double getTempo(double ppq) override;
    tresult getTempoSegment(TempoSegmentInfo& segment, std::int32_t index) override;
    IMediaTimeDelegate* getTimeDelegate() override;
    std::int32_t getTransposition() override;
    void setTransposition(std::int32_t semitones) override;
    double convert(std::int32_t from, std::int32_t to, double value) override;
    tresult splitMusicalPosition(MusicalTimeFields& fields, const MediaTime& time) override;
    tresult composeMusicalPosition(MediaTime& time, const MusicalTimeFields& fields) override;
    tresult splitMusicalLength(MusicalTimeFields& fields, const MediaTime& length,
                               const MediaTime& position) override;
    tresult composeMusicalLength(MediaTime& time, const MediaTime& position,
                                 const MusicalTimeFields& fields) override;
    double getBarStart(double ppq) override;
    tresult splitSeconds(SecondsFields& fields, const MediaTime& time) override;
    tresult composeSeconds(MediaTime& time, const SecondsFields& fields) override;
    IBarNumberingDelegate* getBarNumberingDelegate() override;
    tresult formatTime(String& text, const MediaTime& time, std::int32_t mode, bool applyOffsets) override;
    tresult parseTime(MediaTime& time, const String& text, bool applyOffsets) override;
    tresult getTimeZoneAt(TimeZoneRecord& zone, double seconds) override;
    ObjectRef<ITimeZoneIterator> createTimeZoneIterator() override;
    tresult getChordAt(ChordData& chord, double ppq) override;
    ObjectRef<IChordIterator> createChordIterator() override;
    std::int32_t getChordDisplayMode() override;
    void setChordDisplayMode(std::int32_t mode) override;
    std::int32_t getChordNameFormat() override;
    void setChordNameFormat(std::int32_t format) override;
    tresult getKeySignatureAt(KeySignatureData& key, double ppq) override;
    tresult getKeySignatureByIndex(KeySignatureData& key, double& start, std::int32_t index) override;
    tresult spellChordInKey(ChordData& chord, double ppq) override;
    ObjectRef<IUnknown> createActionExecuter() override;
    tresult exportTimeContext(IAttributes* attributes, const MediaTime* time) override;
    tresult importTimeContext(IAttributes* attributes) override;
    std::int32_t getTimeZoneMapFlags() override;

    /** The text as formatTime writes it, without a String (what formatTime stores as ASCII). */
    std::string formatText(const MediaTime& time, std::int32_t mode, bool applyOffsets);
    /** A new boxed signature of the segment at a position (its start and signature; 4/4 at 0 without
        one); the caller owns its reference. */
    Object* newTimeSignatureAt(double ppq);
    /** parseTime on ASCII text. */
    tresult parseText(MediaTime& time, std::string_view text, bool applyOffsets);

    /** Entries beyond this many tempo or signature entries of an exchange or document are ignored. */
    static constexpr std::int32_t kMaxExchangeEntries = 10000;
    /** Signatures with a larger numerator are skipped on import and dropped on load. */
    static constexpr std::int32_t kMaxNumerator = 9999;
    /** Typed time text longer than this is refused. */
    static constexpr std::size_t kMaxTimeText = 64;

private:
    ObjectRef<MediaTimeContextData> data;

    void attach();
    void signalChordDisplayChanged();
    /** The signature values the split can divide by (a usable one, else 4/4). */
    static void unitsOf(const TimeSignatureSegment& segment, std::int64_t& beatUnits, std::int64_t& barUnits);
    double musicalPositionOf(std::int32_t bar, std::int32_t beat, std::int32_t sixteenth, std::int32_t tick);
    void readRateAttributes(const IAttributes& attributes);
    void writeRateAttributes(IAttributes& attributes, std::int32_t barOffset) const;
    void reconcileSignatures();
    void dropHugeNumerators();
};

/** Registers the song-map classes and the time context's (class namespace "Music"), so a context can be made
    by class name. Start-up calls it once; later calls do nothing. Main thread. */
void registerMediaTimeClasses();

/** A time at or past 360000 seconds brought to the same place within its 100-hour zone, in its own format. */
void wrapMediaTime(MediaTime& time);
/** The 1-based bar at which the zone around time starts; 1 without a zone (or context), or when the zone
    starts before 0. */
std::int32_t getZoneStartBar(const MediaTime& time);

} // namespace tz

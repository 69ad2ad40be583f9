// Lyrics: one LyricsEvent per syllable with its display text (ILyricText), the LyricsEventList that counts
// its change signals, and the LyricsEventIterator that walks the syllables of several regions in order.
#pragma once

#include "foundation/objects/core/String.h"
#include "music/model/events/MidiEvents.h"
#include "music/model/events/TimeEventList.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <vector>

namespace tz {

class Container;
class IEventRegion;

/** The text a lyrics display shows for a syllable. */
class ILyricText : public IUnknown {
public:
    static constexpr UID iid{0xA96B9143, 0x41CF, 0x4054, 0xA3, 0x40, 0x88, 0xF0, 0xE3, 0x8F, 0x2F, 0xAE};
    virtual void getText(String& text) const = 0;

protected:
    ~ILyricText() = default;
};

/** Answered by an object that stands for a region (asked by the lyrics iterator; no class of ours offers
    it). */
class IRegionStandIn : public IUnknown {
public:
    static constexpr UID iid{0x68C7EBFD, 0xC707, 0x4F36, 0x91, 0x06, 0x3F, 0x1E, 0x1E, 0x0B, 0xC4, 0x17};
    /** The region the object stands for (no reference added), or null. */
    virtual IUnknown* getStoodForRegion() const = 0;

protected:
    ~IRegionStandIn() = default;
};

class LyricsEvent : public NoteGroupEvent, public ILyricText {
    DECLARE_CLASS(LyricsEvent, NoteGroupEvent)
public:
    enum Flags : std::uint32_t { kWordContinues = 0x800, kNewLine = 0x1000, kNewParagraph = 0x2000 };
    /** The most further notes a loaded syllable is held over: the display appends a mark per note. */
    static constexpr std::int32_t kMaxMelismaCount = 1000;

    LyricsEvent() = default;
    /** Text, counts and flags (not the selection); the id becomes -1. */
    LyricsEvent(const LyricsEvent& other);

    tresult queryInterface(const UID& iid, void** out) override;
    std::int32_t retain() override { return NoteGroupEvent::retain(); }
    std::int32_t release() override { return NoteGroupEvent::release(); }

    const String& getRawText() const { return text; }
    void setText(const String& value) { text = value; }
    std::int32_t getMelismaCount() const { return melismaCount; }
    void setMelismaCount(std::int32_t count) { melismaCount = count; }
    std::int32_t getVerse() const { return verse; }
    void setVerse(std::int32_t value) { verse = value; }

    /** The text, then "-" when the word continues, else one "_" per further note. */
    void getDisplayText(String& out) const;
    void getText(String& out) const override { getDisplayText(out); }

    std::int32_t getID() const override { return iid; }
    void setID(std::int32_t id) override { iid = id; }
    std::int32_t getKind() const override { return eventKindTag("Lyrc"); }

    Object* clone() const override;
    bool load(const Storage& storage) override;
    bool saveOutput(const OutputStorage& storage) const override;
    bool getProperty(Variant& value, const char* name) const override;

private:
    std::int32_t iid = -1;
    String text;
    std::int32_t melismaCount = 0;
    std::int32_t verse = 0;
};

/** Lyric syllables with ids; counts the "changed" signals it sends. */
class LyricsEventList : public TimeEventWithIDList {
    DECLARE_CLASS(LyricsEventList, TimeEventWithIDList)
public:
    LyricsEventList() = default;
    LyricsEventList(const LyricsEventList& other)
        : TimeEventWithIDList(other), changeCount(other.changeCount) {}

    std::int32_t getChangeSignalCount() const { return changeCount; }

    void signal(IMessage& message) override;
    Object* clone() const override;

protected:
    TimeEvent* createEvent(const Attributes& entry) const override;

private:
    std::int32_t changeCount = 0;
};

/** One walk over the lyric syllables of a set of regions, region by region in start order. */
class LyricsEventIterator {
public:
    /** regions: objects answering IEventRegion (others are passed over). The range is kept for the user. */
    LyricsEventIterator(const Container& regions, const MediaTimeRange& range);
    /** The regions of a region list as the host hands it over (IEventRegionContainer), or of a container. */
    LyricsEventIterator(IUnknown* regions, const MediaTimeRange& range);
    LyricsEventIterator(const LyricsEventIterator&) = delete;
    LyricsEventIterator& operator=(const LyricsEventIterator&) = delete;

    /** The next syllable or null at the end; newRegion is set (never cleared) when the syllable is the
        first of its region, and at the end. */
    LyricsEvent* next(bool& newRegion);
    /** The region of the syllable last returned (no reference), or null. */
    IEventRegion* getCurrentRegion() const { return currentRegion.get(); }
    const MediaTime& getRangeStart() const { return range.start; }
    const MediaTime& getRangeEnd() const { return range.end; }

private:
    std::vector<ObjectRef<Object>> regions;
    std::size_t cursor = 0;
    ObjectRef<IEventRegion> currentRegion;
    ObjectRef<TimeEvent> current;
    MediaTimeRange range;

    /** Sorts the regions an iterator hands out by their start in seconds. */
    void takeRegions(Iterator& source);
    /** The region's lyric list, through the region or the region it stands for; null when none. */
    LyricsEventList* lyricsOf(Object& region);
};

} // namespace tz

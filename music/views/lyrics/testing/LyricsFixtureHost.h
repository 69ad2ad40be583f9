// A lyrics display host for tests: regions of lyric lists on a 120 bpm context, a loop, and a record of
// the times it was asked to locate to; and a log of the messages an observer gets.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/events/MidiEvents.h"
#include "music/model/events/NoteSequence.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/lyrics/LyricsDisplayHost.h"
#include "music/views/lyrics/LyricsDisplayModel.h"
#include "platform/base/ObjectRef.h"

#include <string>
#include <utility>
#include <vector>

namespace tz::test {

/** Sets owner's parameter name with update (nothing when it has none: the checks that follow fail). */
inline void setParameter(Component& owner, const char* name, const Variant& value) {
    if (IParameter* parameter = owner.findParameter(name)) parameter->setValue(value, true);
}

/** The ids of the messages it gets, with a string argument after a space. */
class MessageLog : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        if (message.getArgCount() > 0 && message.getArg(0).isString()) {
            String text;
            message.getArg(0).toString(text);
            entry += " " + text.toUTF8();
        }
        received.push_back(entry);
    }
    std::vector<std::string> received;
};

/** A region whose syllables are sung on notes of its own. */
class NotedRegion : public Implements<TimeEventRegion, ILyricsRegionNotes> {
public:
    using Implements::Implements;
    NoteSequence* getNoteSequence() const override { return notes.get(); }
    ObjectRef<NoteSequence> notes = makeRef<NoteSequence>();
};

class LyricsFixtureHost : public LyricsDisplayHost {
public:
    LyricsFixtureHost() : context(makeRef<MediaTimeContext>()), regions(makeRef<EventRegionList>()) {
        position = MediaTime(context.get(), kMediaTimeSeconds, 0);
        loopStart = position;
        loopEnd = position;
    }

    /** A region [start, end) seconds whose syllables are timed from the region's start. */
    LyricsEventList& addRegion(double start, double end) {
        auto list = makeRef<LyricsEventList>();
        auto region = makeRef<TimeEventRegion>(context.get(), list.get());
        region->startTime = MediaTime(context.get(), kMediaTimeSeconds, start);
        region->endTime = MediaTime(context.get(), kMediaTimeSeconds, end);
        regions->addRegion(region.get());
        return *list;
    }

    /** A region as addRegion, with notes (start, length) in seconds from its start. */
    LyricsEventList& addNotedRegion(double start, double end,
                                    const std::vector<std::pair<double, double>>& notes) {
        auto list = makeRef<LyricsEventList>();
        auto region = makeRef<NotedRegion>(context.get(), list.get());
        region->startTime = MediaTime(context.get(), kMediaTimeSeconds, start);
        region->endTime = MediaTime(context.get(), kMediaTimeSeconds, end);
        for (const auto& [at, length] : notes) {
            auto* note = new NoteEvent;
            note->setStart(at);
            note->setLength(length);
            region->notes->addEvent(note);
        }
        regions->addRegion(region.get());
        return *list;
    }

    static LyricsEvent* syllable(LyricsEventList& list, double at, const char* text, std::uint32_t flags = 0,
                                 std::int32_t melisma = 0) {
        auto* event = new LyricsEvent;
        event->setStart(at);
        event->setText(String::fromUTF8(text));
        event->setFlags(flags);
        event->setMelismaCount(melisma);
        list.addEvent(event);
        return event;
    }

    MediaTime seconds(double value) const { return MediaTime(context.get(), kMediaTimeSeconds, value); }

    IEventRegionContainer* getLyricRegions() const override { return withRegions ? regions.get() : nullptr; }
    void getDisplayRange(MediaTimeRange& range, const MediaTime& time) const override {
        if (!(displayEnd > displayStart)) return LyricsDisplayHost::getDisplayRange(range, time);
        MediaTime::convertFrom(range.start, seconds(displayStart));
        MediaTime::convertFrom(range.end, seconds(displayEnd));
    }
    MediaTimeContext& getTimeContext() const override { return *context; }
    const MediaTime& getPosition() const override { return position; }
    bool locate(const MediaTime& time) override {
        located.push_back(time.getValueAs(kMediaTimeSeconds));
        position = time;
        return true;
    }
    bool isLoopActive() const override { return loopActive; }
    const MediaTime& getLoopStart() const override { return loopStart; }
    const MediaTime& getLoopEnd() const override { return loopEnd; }

    ObjectRef<MediaTimeContext> context;
    ObjectRef<EventRegionList> regions;
    bool withRegions = true;
    /** When the end lies after the start, the display range (seconds) answered around any time. */
    double displayStart = 0;
    double displayEnd = 0;
    MediaTime position;
    bool loopActive = false;
    MediaTime loopStart;
    MediaTime loopEnd;
    std::vector<double> located;
};

} // namespace tz::test

// TransportTimeState: the host transport's cursor, loop and play state on the client, the two time displays,
// and the locate and scrub requests sent to the host as time packets. SongTimeSource: what the lyrics views
// read of it (cursor, loop, lyric regions) and how they locate the host.
#pragma once

#include "app/show/TimePacket.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/WeakRef.h"
#include "music/model/time/MediaTime.h"
#include "music/views/lyrics/LyricsDisplayHost.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tz {

class ClientRootComponent;
class Component;
class DAWDataModel;
class DAWLyricsregionList;
class IAttributes;
class IParameter;
class MediaTimeContext;

class TransportTimeState : public Object {
public:
    /** Transport parameter tags it reads. */
    static constexpr std::int32_t kStartTag = 0;
    static constexpr std::int32_t kLoopTag = 6;
    static constexpr std::int32_t kPrimaryTimeTag = 10;
    static constexpr std::int32_t kSecondaryTimeTag = 11;

    /** transport: the host's transport component (retained; may be null). Observes its "loop" and "start".
        Main thread. */
    explicit TransportTimeState(Component* transport);
    TransportTimeState(const TransportTimeState&) = delete;
    TransportTimeState& operator=(const TransportTimeState&) = delete;
    ~TransportTimeState() override;

    /** A 'TC' record from the host; false when it is refused (short, or a size word other than 88). */
    bool onTimePacket(const void* data, std::size_t length);
    /** Position (0): both displays, then the cursor, then "cursorChanged"; 'LpSt'/'LpEn': the loop time,
        then "loopChanged"; other subkinds nothing. */
    void onTimePacket(const TimePacket& packet);
    std::string formatTimeField(const TimePacket& packet, std::int32_t index, std::int32_t maxFields) const {
        return packet.formatField(index, maxFields);
    }
    /** target from the first of the packet's used values in target's format; false (target unchanged)
        when none is. */
    bool applyTimeField(MediaTime& target, const TimePacket& packet) const;
    /** The packet sendTime sends: 'FCUp' while scrubbing, else a position; one value in the time's format
        (ids 0). */
    TimePacket makeTimePacket(const MediaTime& time) const;
    /** Sends makeTimePacket (time) through the client root; false when nothing went out. */
    bool sendTime(const MediaTime& time);
    bool beginScrub();
    bool endScrub();
    /** Loads the host's time context (when attributes are given), then the context signals "changed". */
    void applyTimeContext(IAttributes* attributes);
    bool isLoopEnabled() const;
    bool isScrubbing() const { return scrubbing; }

    MediaTimeContext& getContext() const { return *context; }
    const MediaTime& getCursor() const { return cursor; }
    const MediaTime& getLoopStart() const { return loopStart; }
    const MediaTime& getLoopEnd() const { return loopEnd; }
    Component* getTransport() const { return transport.get(); }
    std::int32_t getDisplayFieldCount() const { return displayFieldCount; }
    /** The client root above the transport, or null. */
    ClientRootComponent* findClientRoot() const;

    void notify(ISubject* subject, IMessage& message) override;

private:
    std::int32_t displayFieldCount = 4;
    IParameter* primaryTime = nullptr;   // the transport's, which it keeps
    IParameter* secondaryTime = nullptr; // likewise
    ObjectRef<MediaTimeContext> context;
    MediaTime cursor;
    MediaTime loopStart;
    MediaTime loopEnd;
    bool scrubbing = false;
    ObjectRef<Component> transport;
    ObjectRef<IParameter> loopParam;
    ObjectRef<IParameter> startParam;

    /** The first used value of another format read through the context into target's format; false when
        none reads. */
    bool applyAnyTimeField(MediaTime& target, const TimePacket& packet) const;
    bool sendPacket(TimePacket& packet);
    void signalMessage(const char* id);
};

/** The lyrics views' window on the song: owned by the arrangement's data model, observing the time state. */
class SongTimeSource : public LyricsDisplayHost {
public:
    /** The time state is retained (a view may keep this source after the arrangement is gone); the data
        model, which owns this source, is held weakly: without it the set list reads empty. */
    SongTimeSource(TransportTimeState& timeState, DAWDataModel& dataModel);
    SongTimeSource(const SongTimeSource&) = delete;
    SongTimeSource& operator=(const SongTimeSource&) = delete;
    ~SongTimeSource() override;

    /** The lyric regions, or null before the host sent lyrics. */
    virtual DAWLyricsregionList* getLyricsRegions() const { return lyricsRegions.get(); }

    // LyricsDisplayHost
    IEventRegionContainer* getLyricRegions() const override;
    MediaTimeContext& getTimeContext() const override;
    /** The set-list entry around time (the first ending after it, else the last); without entries the
        context's zone around it. Each side is converted into its own format through its own context. */
    void getDisplayRange(MediaTimeRange& range, const MediaTime& time) const override;
    /** The transport cursor. */
    const MediaTime& getPosition() const override;
    bool locate(const MediaTime& time) override;
    bool isLoopActive() const override;
    const MediaTime& getLoopStart() const override;
    const MediaTime& getLoopEnd() const override;

    /** Replaces the lyric regions (the old list lives on with its other holders) and posts "LyricsChanged"
        with the new list. */
    void setLyricsRegions(DAWLyricsregionList* list);

    /** "cursorChanged" → "transportTimeChanged" (cursor in seconds); "stateChanged" →
        "transportStateChanged". */
    void notify(ISubject* subject, IMessage& message) override;

private:
    ObjectRef<TransportTimeState> timeState;
    WeakRef<DAWDataModel> dataModel;
    ObjectRef<DAWLyricsregionList> lyricsRegions;
};

} // namespace tz

// LyricsDisplayHost: what the lyrics display reads of the song (lyric regions, time context, transport,
// loop) and moves (the transport). The application implements it over the host's song.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/time/MediaTime.h"

namespace tz {

class IEventRegionContainer;
class MediaTimeContext;

/** A signal subject: "LyricsChanged" (the new lyric region list), "transportTimeChanged" (the position in
    seconds) and "transportStateChanged". Main thread. */
class LyricsDisplayHost : public Object {
public:
    /** The song's lyric regions, or null when there are none. */
    virtual IEventRegionContainer* getLyricRegions() const = 0;
    virtual MediaTimeContext& getTimeContext() const = 0;
    /** The range to display around time, stored in range's formats. By default the time zone around
        time; nothing when time has no context. */
    virtual void getDisplayRange(MediaTimeRange& range, const MediaTime& time) const;
    virtual const MediaTime& getPosition() const = 0;
    /** Moves the host's transport to time; false when it cannot be sent. */
    virtual bool locate(const MediaTime& time) = 0;
    virtual bool isLoopActive() const = 0;
    virtual const MediaTime& getLoopStart() const = 0;
    virtual const MediaTime& getLoopEnd() const = 0;
};

} // namespace tz

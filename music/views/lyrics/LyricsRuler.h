// The lyrics editor's ruler: the musical time between syllables spread over the text between them, as
// grid ticks (with bar numbers) or note marks on strips above the lines.
#pragma once

#include <cstdint>
#include <vector>

namespace tz {

class IMediaTimeContext;

/** A horizontal piece of a text line between two syllable positions (view coordinates). */
struct RulerSegment {
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

/** A tick: a vertical line from (x, top) upwards by length; a bar start carries its bar number. */
struct RulerTick {
    float x = 0;
    float top = 0;
    float length = 0;
    std::uint8_t alpha = 255;
    bool hasBarNumber = false;
    std::int32_t barNumber = 0;
};

/** Works out the ticks of spans of musical time (quarter notes) laid over segments. */
class LyricsRulerTicks {
public:
    enum Mode : std::int32_t { kFixed = 0, kBars = 1, kNotes = 2 };
    /** Ticks other than one at a segment's start are drawn at this alpha. */
    static constexpr std::uint8_t kTickAlpha = 127;
    static constexpr float kBarTickLength = 8;
    static constexpr float kNoteTickLength = 6;

    /** context: bar starts, signatures and bar numbers (null: 4/4 from 0, bars numbered from 1). step: the
        grid in quarter notes (fixed mode; 1 otherwise). noteStarts: note starts in quarters, ascending. */
    LyricsRulerTicks(IMediaTimeContext* context, Mode mode, double step, std::vector<double> noteStarts = {});

    /** The length of a fixed or bar grid tick at t: by the finest division of two quarters, one, a half
        ... down to a sixteenth of a quarter that t falls on. */
    static float gridTickLength(double t, double step);

    /** The span [start, start + length) spread over the segments in proportion to their widths. */
    void addSpan(std::vector<RulerTick>& ticks, const std::vector<RulerSegment>& segments, double start,
                 double length) const;
    /** The ticks of one segment showing [start, start + length). Nothing for a span or segment that is
        empty, and the walk ends where a step would not advance. Ticks less than a pixel after the last
        one are not seen: the walk goes on from the first tick a pixel on, so that its cost follows the
        segment's pixels, not the grid steps of its span. */
    void addSegmentTicks(std::vector<RulerTick>& ticks, const RulerSegment& segment, double start,
                         double length) const;

    /** The length of the closing span after the last syllable at t: a grid step, a bar or a quarter. */
    double closingLength(double t) const;

private:
    IMediaTimeContext* context;
    Mode mode;
    double step;
    std::vector<double> noteStarts;

    double firstTick(double start) const;
    double nextTick(double t) const;
    /** The first tick at or after t. */
    double tickFrom(double t) const;
    double barLengthAt(double t) const;
    bool isBarStart(double t, std::int32_t& number) const;
};

} // namespace tz

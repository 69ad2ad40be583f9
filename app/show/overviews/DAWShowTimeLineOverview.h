// DAWShowTimeLineOverview: the overview strip of the show pages. The current song's sections as coloured
// blocks with their names and playback-mode icons over the whole upper half, its chords in the lower half;
// no loop, ruler or markers. Scrubbing, zoom and observers are the song overview's.
#pragma once

#include "app/show/overviews/DAWTimeLineOverview.h"
#include "platform/gui/graphics/ImageModifier.h"

#include <cstdint>
#include <map>
#include <tuple>

namespace tz {

class IBitmap;

/** The playback-mode icons already tinted, by frame, tint and content scale: a strip redraws on every
    cursor move, and tinting an icon makes two bitmaps. Emptied when the style's icon is another one. */
class TintedIconCache {
public:
    /** The frame of icon tinted, made through modifier when it is not kept yet; null when it cannot be
        made. */
    IBitmap* get(IImage* icon, std::int32_t frame, Color tint, float scale, IImageModifier& modifier);

private:
    ObjectRef<IImage> madeFrom;
    std::map<std::tuple<std::int32_t, std::uint32_t, float>, ObjectRef<IBitmap>> made;
};

/** Sections with the icon of their playback mode at the right end, tinted like the name. */
class PlaybackModePainter : public ArrangerSectionPainter {
public:
    /** The frame names by mode (0 to 4); a mode above 4 has none. */
    static const char* frameName(std::int32_t mode);

    /** The base's style, then "playbackModeIcon" and the image modifier. */
    void readStyle(const IVisualStyle* style) override;
    /** Nothing at 39 points or narrower; else the name, the icon, and for mode 3 the repeat count above
        the icon when there is room. */
    void drawText(const TimeEntry& entry, IGraphicsPort& port, const Rect& rect, const Rect& view) override;

    ObjectRef<IImage> modeIcon;
    ObjectRef<IImageModifier> imageModifier;
    /** The strip's tinted icons (null: each icon tinted at each drawing). */
    TintedIconCache* tintedIcons = nullptr;
};

class DAWShowTimeLineOverview : public DAWTimeLineOverview {
    DECLARE_CLASS(DAWShowTimeLineOverview, DAWTimeLineOverview)
public:
    DAWShowTimeLineOverview(ArrangementComponent* arrangement, const Rect& size);
    ~DAWShowTimeLineOverview() override;

    /** The whole view for the band; no content. */
    void getDrawRects(Rect& arranger, Rect& content) override;
    /** Sections in the upper half, chords in the lower one. */
    void drawLoop(IGraphicsPort& port, const Rect& rect, const Rect& update) override;

private:
    TintedIconCache tintedIcons;
};

/** A new image modifier (count 1), or null. */
IImageModifier* createImageModifier();

/** The arrangement's view factory answers "TimeLineOverview" and "ShowTimeLineOverview" (once). */
void registerOverviewViews();

} // namespace tz

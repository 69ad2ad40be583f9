/*
 * Splits the strip into two bands and puts playback-mode icons on the upper one. getDrawRects
 * gives the whole view to the band and leaves the content empty, so the work happens in drawLoop,
 * which hands each half to the inherited drawEntries with its own painter. drawEntries calls the
 * painter's readStyle before any block, and PlaybackModePainter::drawText relies on the icon and
 * modifier loaded there. Painters last for one drawing, while the tinted bitmaps stay in the
 * strip's TintedIconCache, lent to the painter by pointer. registerOverviewViews installs the
 * factory that makes this strip and the song overview by name.
 */
#include "app/show/overviews/DAWShowTimeLineOverview.h"

#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/TimeEntry.h"
#include "foundation/objects/core/ClassDescription.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Image.h"

#include <string>
#include <string_view>

namespace tz {

DEFINE_CLASS_ABSTRACT(DAWShowTimeLineOverview, DAWTimeLineOverview, "DAWShowTimeLineOverview");

namespace {

// Indexed by playback mode, so the order is fixed: mode 3 must stay "loop+continue" to agree with
// kLoopContinue, and the bound in frameName must follow the length.
constexpr const char* kFrameNames[] = {"continue", "stop", "loop", "loop+continue", "skip"};
constexpr std::int32_t kLoopContinue = 3;

/** One frame of image tinted into a new picture of the image's size: the frame is put into a picture of its
    own first, since the modifier draws an image's first frame. */
ObjectRef<IBitmap> tintedFrame(IImageModifier& modifier, IImage* image, std::int32_t frame, Color tint,
                               float scale) {
    const std::int32_t w = image->getWidth(), h = image->getHeight();
    if (w <= 0 || h <= 0) return nullptr;
    ObjectRef<IBitmap> picture = adoptRef(ZorvCreateBitmap(w, h, kBitmapARGB32, scale));
    ObjectRef<IBitmap> tinted = adoptRef(ZorvCreateBitmap(w, h, kBitmapARGB32, scale));
    if (!picture || !tinted) return nullptr;
    const RectF whole(0, 0, static_cast<float>(w), static_cast<float>(h));
    // The port lives only inside this if, so it is released before picture serves as the source of
    // the tinting below.
    if (ObjectRef<IGraphicsPort> inner = adoptRef(picture->createPort()))
        inner->drawImageFrame(image, frame, whole);
    if (ObjectRef<IGraphicsPort> inner = adoptRef(tinted->createPort()))
        modifier.drawTinted(*inner, picture.get(), whole, whole, tint);
    return tinted;
}

} // namespace

IImageModifier* createImageModifier() { return ZorvCreateImageModifier(); }

// ---- TintedIconCache ------------------------------------------------------------------------------------

IBitmap* TintedIconCache::get(IImage* icon, std::int32_t frame, Color tint, float scale,
                              IImageModifier& modifier) {
    if (!icon) return nullptr;
    // Keys do not name the icon, so bitmaps of a previous icon have to go before the lookup or
    // they would be returned for the new one.
    if (madeFrom.get() != icon) {
        made.clear();
        madeFrom.assign(icon);
    }
    // A new key starts as an empty reference, so a bitmap that could not be made is tried again at
    // the next call. The pointer returned is borrowed and is good only until the cache is emptied
    // or destroyed.
    ObjectRef<IBitmap>& kept = made[{frame, tint.toWord(), scale}];
    if (!kept) kept = tintedFrame(modifier, icon, frame, tint, scale);
    return kept.get();
}

// ---- PlaybackModePainter ---------------------------------------------------------------------------------

const char* PlaybackModePainter::frameName(std::int32_t mode) {
    return mode >= 0 && mode <= 4 ? kFrameNames[mode] : nullptr;
}

void PlaybackModePainter::readStyle(const IVisualStyle* style) {
    ArrangerSectionPainter::readStyle(style);
    // Without a style the icon becomes null, and drawText then stops after the name.
    modeIcon.assign(style ? style->getImage("playbackModeIcon") : nullptr);
    imageModifier = adoptRef(createImageModifier());
}

void PlaybackModePainter::drawText(const TimeEntry& entry, IGraphicsPort& port, const Rect& rect,
                                   const Rect& view) {
    if (rect.width() <= 39) return;
    const std::int32_t mode = entry.playbackMode();
    std::int32_t frame = -1;
    std::int32_t w = 0, h = 0;
    if (modeIcon) {
        if (const char* name = frameName(mode)) frame = modeIcon->getFrameIndex(name);
        // An icon without a "loop+continue" frame falls back to its "loop" frame; the repeat count
        // drawn further down still tells the two modes apart.
        if (frame < 0 && mode == kLoopContinue) frame = modeIcon->getFrameIndex("loop");
        if (frame >= 0) {
            w = modeIcon->getWidth();
            h = modeIcon->getHeight();
        }
    }
    const std::int32_t middle = rect.top + rect.height() / 2;
    // Flush with the right end and centred in height: a block from 0 to 30 with an icon 16 high
    // has its middle at 15 and the icon from 7 to 23.
    const Rect icon(rect.right - w, middle - h / 2, rect.right, middle - h / 2 + h);
    // The name goes first, so the icon lies on top where the two meet. With no usable frame w and
    // h are still 0 and the drawing ends here.
    ArrangerSectionPainter::drawText(entry, port, rect, view);
    if (w <= 0 || h <= 0) return;
    const Brush& brush = brushFor(entry.color);
    if (imageModifier) {
        ObjectRef<IBitmap> made;
        IBitmap* tinted = nullptr;
        if (tintedIcons) {
            tinted =
                tintedIcons->get(modeIcon.get(), frame, brush.color, port.getContentScale(), *imageModifier);
        } else {
            // made holds the bitmap until it is drawn, as no cache keeps it in this case.
            made = tintedFrame(*imageModifier, modeIcon.get(), frame, brush.color, port.getContentScale());
            tinted = made.get();
        }
        if (tinted)
            port.drawImage(tinted, PointF(static_cast<float>(icon.left), static_cast<float>(icon.top)));
    }
    // The count needs more than 4 points above the icon. With an icon 16 high, a block of 30
    // leaves 7 and shows it, one of 24 leaves exactly 4 and does not.
    if (mode == kLoopContinue && icon.top - rect.top > 4) {
        const std::string count = std::to_string(entry.repeatCount());
        // A copy, because the painter's own font still has to draw the names of the following
        // entries.
        Font small = font;
        small.size = 9;
        port.drawText(count, RectF(Rect(icon.left, rect.top + 2, icon.right, icon.top + 2)), small, brush,
                      kAlignHCenter | kAlignVCenter);
    }
}

// ---- DAWShowTimeLineOverview -----------------------------------------------------------------------------

DAWShowTimeLineOverview::DAWShowTimeLineOverview(ArrangementComponent* owner, const Rect& size)
    : DAWTimeLineOverview(owner, size) {}

DAWShowTimeLineOverview::~DAWShowTimeLineOverview() = default;

void DAWShowTimeLineOverview::getDrawRects(Rect& arranger, Rect& content) {
    const Rect size = viewSize();
    arranger = Rect(0, 0, std::max(0, size.width()), std::max(0, size.height()));
    content = Rect();
}

void DAWShowTimeLineOverview::drawLoop(IGraphicsPort& port, const Rect& rect, const Rect& update) {
    ArrangementComponent* owner = arrangement.get();
    if (!owner) return;
    // Each half gives up its last row as a gap: a rect from 0 to 40 gives h = 20, sections from 0
    // to 19 and chords from 20 to 39.
    const std::int32_t h = (rect.bottom - rect.top) / 2;
    if (h <= 0) return;
    {
        PlaybackModePainter painter;
        painter.tintedIcons = &tintedIcons;
        drawEntries(painter, owner->getDataModel().sections, port,
                    Rect(rect.left, rect.top, rect.right, rect.top + h - 1), update);
    }
    ArrangerSectionPainter chords;
    drawEntries(chords, owner->getDataModel().chords, port,
                Rect(rect.left, rect.top + h, rect.right, rect.top + 2 * h - 1), update);
}

void registerOverviewViews() {
    TZ_ASSERT_MAIN_THREAD();
    // The factory captures nothing, so it depends on no object's lifetime. A name it does not know
    // yields null.
    ArrangementComponent::setOverviewFactory(
        [](ArrangementComponent& arrangement, std::string_view name, const Rect& size) -> IView* {
            if (name == "TimeLineOverview")
                return UserControl::make<DAWTimeLineOverview>(&arrangement, size).detach();
            if (name == "ShowTimeLineOverview")
                return UserControl::make<DAWShowTimeLineOverview>(&arrangement, size).detach();
            return nullptr;
        });
}

} // namespace tz

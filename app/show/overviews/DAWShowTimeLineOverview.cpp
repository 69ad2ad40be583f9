#include "app/show/overviews/DAWShowTimeLineOverview.h"

#include "app/show/ArrangementComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/TimeEntry.h"
#include "foundation/objects/core/ClassDescription.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/MainThread.h"
#include "platform/uibase/Image.h"

#include <string>
#include <string_view>

namespace tz {

DEFINE_CLASS_ABSTRACT(DAWShowTimeLineOverview, DAWTimeLineOverview, "DAWShowTimeLineOverview");

namespace {

constexpr const char* kFrameNames[] = {"continue", "stop", "loop", "loop+continue", "skip"};
constexpr std::int32_t kLoopContinue = 3;

/** One frame of image drawn tinted into target: the frame is put into a picture of its own first, since
    the modifier draws an image's first frame. */
void drawFrameTinted(IImageModifier& modifier, IGraphicsPort& port, IImage* image, std::int32_t frame,
                     const Rect& target, Color tint) {
    const std::int32_t w = image->getWidth(), h = image->getHeight();
    if (w <= 0 || h <= 0) return;
    ObjectRef<IBitmap> picture = adoptRef(ZorvCreateBitmap(w, h, kBitmapARGB32, port.getContentScale()));
    if (!picture) return;
    if (ObjectRef<IGraphicsPort> inner = adoptRef(picture->createPort()))
        inner->drawImageFrame(image, frame, RectF(0, 0, static_cast<float>(w), static_cast<float>(h)));
    modifier.drawTinted(port, picture.get(), RectF(0, 0, static_cast<float>(w), static_cast<float>(h)),
                        RectF(target), tint);
}

} // namespace

IImageModifier* createImageModifier() { return ZorvCreateImageModifier(); }

// ---- PlaybackModePainter ---------------------------------------------------------------------------------

const char* PlaybackModePainter::frameName(std::int32_t mode) {
    return mode >= 0 && mode <= 4 ? kFrameNames[mode] : nullptr;
}

void PlaybackModePainter::readStyle(const IVisualStyle* style) {
    ArrangerSectionPainter::readStyle(style);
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
        if (frame < 0 && mode == kLoopContinue) frame = modeIcon->getFrameIndex("loop");
        if (frame >= 0) {
            w = modeIcon->getWidth();
            h = modeIcon->getHeight();
        }
    }
    const std::int32_t middle = rect.top + rect.height() / 2;
    const Rect icon(rect.right - w, middle - h / 2, rect.right, middle - h / 2 + h);
    ArrangerSectionPainter::drawText(entry, port, rect, view);
    if (w <= 0 || h <= 0) return;
    const Brush& brush = brushFor(entry.color);
    if (imageModifier) drawFrameTinted(*imageModifier, port, modeIcon.get(), frame, icon, brush.color);
    if (mode == kLoopContinue && icon.top - rect.top > 4) {
        const std::string count = std::to_string(entry.repeatCount());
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
    const std::int32_t h = (rect.bottom - rect.top) / 2;
    if (h <= 0) return;
    {
        PlaybackModePainter painter;
        drawEntries(painter, owner->getDataModel().sections, port,
                    Rect(rect.left, rect.top, rect.right, rect.top + h - 1), update);
    }
    ArrangerSectionPainter chords;
    drawEntries(chords, owner->getDataModel().chords, port,
                Rect(rect.left, rect.top + h, rect.right, rect.top + 2 * h - 1), update);
}

void registerOverviewViews() {
    TZ_ASSERT_MAIN_THREAD();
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

/*
 * Draws a window's views into a bitmap without their texts, then rates how well each text would
 * stand out there. The drawing goes through a port that hands shapes, images and state on to the
 * bitmap's own port but holds texts back, noting string, box and brush colour. The boxes are
 * looked up in the bitmap after the whole view tree is drawn, so a text's back also includes what
 * was painted over its place later. Results keep the order in which the texts were drawn.
 */
#include "tools/formshots/TextContrast.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/ColorContrast.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/Pixels.h"
#include "platform/gui/graphics/TextLayout.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/ViewDrawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tz {
namespace {

/** A port that draws everything but text into another and keeps where each text would have gone. */
class TextFindingPort final : public Counted<IGraphicsPort> {
public:
    struct Found {
        std::string text;
        RectF box; // device units
        Color color;
    };

    explicit TextFindingPort(IGraphicsPort& target) : target(target) {}

    std::vector<Found> found;

    // State goes to the target as well as shapes, because note() reads transform and clip back
    // from it: a call kept here would shift the boxes or leave them unclipped.
    void saveState() override { target.saveState(); }
    void restoreState() override { target.restoreState(); }
    void addTransform(const Transform& transform) override { target.addTransform(transform); }
    Transform getTransform() const override { return target.getTransform(); }
    std::int32_t getMode() const override { return target.getMode(); }
    void setMode(std::int32_t mode) override { target.setMode(mode); }
    float getContentScale() const override { return target.getContentScale(); }
    void clipRect(const RectF& rect) override { target.clipRect(rect); }
    void clipPath(IGraphicsPath* path) override { target.clipPath(path); }
    Rect getClipBounds() const override { return target.getClipBounds(); }
    void fillRect(const RectF& rect, const Brush& brush) override { target.fillRect(rect, brush); }
    void drawRect(const RectF& rect, const Pen& pen) override { target.drawRect(rect, pen); }
    void fillRoundRect(const RectF& rect, float rx, float ry, const Brush& brush) override {
        target.fillRoundRect(rect, rx, ry, brush);
    }
    void drawRoundRect(const RectF& rect, float rx, float ry, const Pen& pen) override {
        target.drawRoundRect(rect, rx, ry, pen);
    }
    void fillEllipse(const RectF& rect, const Brush& brush) override { target.fillEllipse(rect, brush); }
    void drawEllipse(const RectF& rect, const Pen& pen) override { target.drawEllipse(rect, pen); }
    void fillPath(IGraphicsPath* path, const Brush& brush) override { target.fillPath(path, brush); }
    void drawPath(IGraphicsPath* path, const Pen& pen) override { target.drawPath(path, pen); }
    void drawLine(PointF from, PointF to, const Pen& pen) override { target.drawLine(from, to, pen); }
    void drawLines(const PointF* points, std::int32_t count, const Pen& pen) override {
        target.drawLines(points, count, pen);
    }
    void drawImage(IImage* image, PointF at) override { target.drawImage(image, at); }
    void drawImage(IImage* image, const RectF& source, const RectF& destination,
                   std::int32_t options) override {
        target.drawImage(image, source, destination, options);
    }
    void drawImageFrame(IImage* image, std::int32_t frame, const RectF& destination) override {
        target.drawImageFrame(image, frame, destination);
    }
    // Answered by the target, so a view that places its text by measure gets the same numbers as
    // when drawing straight into it.
    RectF measureText(std::string_view utf8, const Font& font) override {
        return target.measureText(utf8, font);
    }

    // The box is the whole rectangle given, not the glyphs' extent, so font and options play no
    // part.
    void drawText(std::string_view utf8, const RectF& rect, const Font&, const Brush& brush,
                  std::int32_t) override {
        note(utf8, rect, brush);
    }
    void drawTextLayout(ITextLayout* layout, PointF at, const Brush& brush) override {
        // A layout at (10, 5), 80 wide with its bottom at 14, is noted as (10, 5) to (90, 19). A
        // null layout is passed over.
        if (layout)
            note(layout->getText(), RectF(at.x, at.y, at.x + layout->getWidth(), at.y + layout->getBottom()),
                 brush);
    }

private:
    void note(std::string_view utf8, const RectF& rect, const Brush& brush) {
        if (utf8.find_first_not_of(" \n") == std::string_view::npos) return; // nothing to read
        const RectF clip(getClipBounds());
        // Clip and rectangle meet before the transform, so both are in the port's current units.
        // Where they lie apart the edges cross: 0..10 against a clip of 20..60 gives 20..10.
        const RectF inside(std::max(rect.left, clip.left), std::max(rect.top, clip.top),
                           std::min(rect.right, clip.right), std::min(rect.bottom, clip.bottom));
        if (inside.isEmpty()) return;
        // Forms move and scale, never turn: the corners give the box on the surface.
        const Transform m = getTransform();
        const auto x = [&m](float ux, float uy) { return m.a * ux + m.c * uy + m.tx; };
        const auto y = [&m](float ux, float uy) { return m.b * ux + m.d * uy + m.ty; };
        const float x0 = x(inside.left, inside.top), x1 = x(inside.right, inside.bottom);
        const float y0 = y(inside.left, inside.top), y1 = y(inside.right, inside.bottom);
        // A negative scale swaps the corners: with a = -1 and tx = 100, 10..30 becomes 90..70, put
        // back in order as 70..90. The string is copied, as the view need not outlive the call.
        found.push_back({std::string(utf8),
                         RectF(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)),
                         brush.color});
    }

    // A plain reference that keeps nothing alive: the target must outlive this port.
    IGraphicsPort& target;
};

/** The colour most pixels of the box show; of equal counts, the one of the lowest colour word. */
Color mostFrequent(IBitmap& picture, const Rect& box) {
    // The words of the box sorted and counted in runs, without a virtual call per pixel and a tree node
    // per colour.
    std::vector<std::uint32_t> words;
    // The box must be non-empty and inside the picture: a negative side would turn into a huge
    // size here, and the direct rows below are read without a bounds check.
    words.reserve(static_cast<std::size_t>(box.width()) * static_cast<std::size_t>(box.height()));
    BitmapPixels pixels;
    const bool direct = ZorvGetBitmapPixels(&picture, pixels);
    for (std::int32_t y = box.top; y < box.bottom; ++y) {
        const auto* row =
            direct ? reinterpret_cast<const std::uint32_t*>(pixels.data + y * pixels.stride) : nullptr;
        for (std::int32_t x = box.left; x < box.right; ++x) {
            // Each way ends in an unpremultiplied colour, so equal colours give equal words and
            // the result can be compared with a brush colour.
            const Color color = !row           ? picture.getPixel(x, y)
                                : pixels.alpha ? pixels::unpremultiply(row[x])
                                               : pixels::fromOpaque(row[x]);
            words.push_back(color.toWord());
        }
    }
    // Most boxes show one back on more than half their pixels: a majority vote finds it in two passes.
    // The sort that counts every colour is for the boxes where none holds the majority.
    std::uint32_t candidate = 0;
    std::size_t lead = 0;
    for (const std::uint32_t word : words) {
        // Unlike words cancel in pairs, so a word on more than half the pixels must survive. The
        // survivor need not be one: A, B, C leaves C, with one pixel of three, hence the count
        // that follows.
        if (lead == 0) candidate = word;
        if (word == candidate)
            ++lead;
        else
            --lead;
    }
    // Strictly more than half, so a 2 to 2 tie among four pixels goes on to the sort, which
    // settles it by the lowest word.
    if (2 * static_cast<std::size_t>(std::count(words.begin(), words.end(), candidate)) > words.size())
        return Color::fromWord(candidate);
    std::sort(words.begin(), words.end());
    std::uint32_t most = 0;
    std::size_t mostCount = 0;
    for (std::size_t run = 0; run < words.size();) {
        std::size_t end = run;
        while (end < words.size() && words[end] == words[run])
            ++end;
        // Runs come in rising order and a later one must be longer to win: 3, 3, 7, 7, 9 keeps 3.
        if (end - run > mostCount) {
            most = words[run];
            mostCount = end - run;
        }
        run = end;
    }
    return mostCount == 0 ? Color() : Color::fromWord(most);
}

} // namespace

std::vector<DrawnText> findDrawnTexts(NativeView& window) {
    const Rect size = window.getSize();
    // Starts at 0,0 wherever the window stands, so the boxes count from its top left corner.
    const Rect all(0, 0, size.width(), size.height());
    const ObjectRef<IBitmap> picture =
        adoptRef(ZorvCreateBitmap(all.width(), all.height(), kBitmapARGB32, 1));
    const ObjectRef<IGraphicsPort> surface =
        picture ? adoptRef(picture->createPort()) : ObjectRef<IGraphicsPort>();
    // An empty answer can thus also mean that no bitmap or port could be made.
    if (!surface) return {};
    const auto finder = makeRef<TextFindingPort>(*surface);
    finder->saveState();
    // Bounds the clip to the window before any view draws, so texts wholly outside it are dropped
    // in note().
    finder->clipRect(RectF(all));
    ZorvDrawViewTree(window, all, *finder);
    finder->restoreState();

    std::vector<DrawnText> texts;
    for (const TextFindingPort::Found& found : finder->found) {
        // Rounded outwards to whole pixels, 10.4..20.2 becoming 10..21, then held to the bitmap as
        // mostFrequent() needs.
        const Rect box(
            std::max(0, static_cast<std::int32_t>(std::floor(found.box.left))),
            std::max(0, static_cast<std::int32_t>(std::floor(found.box.top))),
            std::min(picture->getPixelWidth(), static_cast<std::int32_t>(std::ceil(found.box.right))),
            std::min(picture->getPixelHeight(), static_cast<std::int32_t>(std::ceil(found.box.bottom))));
        if (box.isEmpty()) continue;
        DrawnText text;
        text.text = found.text;
        text.box = box;
        text.back = mostFrequent(*picture, box);
        // Needs the back first: a translucent brush is seen mixed with it, and the contrast is
        // taken from that mixture. Half-transparent black on white counts as a grey.
        text.color = compositeOver(found.color, text.back);
        text.contrast = contrastRatio(text.color, text.back);
        texts.push_back(std::move(text));
    }
    return texts;
}

} // namespace tz

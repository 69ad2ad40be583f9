// RecordingPort: a graphics port that draws nothing and keeps every call, for tests of drawing code.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tz::test {

/** One call on a RecordingPort, with the port's state when it came. */
struct RecordedCall {
    /** The operation's name: "saveState", "restoreState", "addTransform", "setMode", "clipRect", "clipPath",
        "fillRect", "drawRect", "fillRoundRect", "drawRoundRect", "fillEllipse", "drawEllipse", "fillPath",
        "drawPath", "drawLine", "drawLines", "drawImage", "drawImageFrame", "drawText", "measureText",
        "drawTextLayout" (rect: the point; text: the layout's text). */
    std::string operation;
    /** The rectangle in user units: the shape, the clip, the image destination, the text box; a line from
        (left, top) to (right, bottom); for addTransform its (tx, ty) as left and top. */
    RectF rect;
    /** rect through the transform in force (its bounding box), in device units of scale 1. */
    RectF deviceRect;
    /** Images: the source rectangle. */
    RectF source;
    /** The brush's or the pen's colour (brush kind 1: the brush's colour field). */
    Color color;
    std::int32_t brushKind = 0;
    float penWidth = 0;
    float radiusX = 0, radiusY = 0;
    /** Text alignment, image frame, the mode set, or the number of points of drawLines. */
    std::int32_t code = 0;
    std::string text;
    Font font;
    /** The transform in force (for addTransform: the transform added). */
    Transform transform;
    /** Clip bounds in device units when the call came (a huge rectangle when nothing clips). */
    RectF deviceClip;
    /** The image, path or brush object. */
    ObjectRef<IUnknown> object;
};

/** Text metrics of the recording port: every code point is 0.6 em wide, a line 1.2 em high (em = the font
    size, 10 when not above 0). */
inline RectF recordedTextSize(std::string_view utf8, const Font& font) {
    const float em = font.size > 0 ? font.size : 10.0f;
    std::size_t lines = 1, widest = 0, current = 0;
    for (const char c : utf8) {
        if (c == '\n') {
            ++lines;
            widest = std::max(widest, current);
            current = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++current;
        }
    }
    widest = std::max(widest, current);
    return RectF(0, 0, 0.6f * em * static_cast<float>(widest), 1.2f * em * static_cast<float>(lines));
}

class RecordingPort final : public Counted<IGraphicsPort> {
public:
    explicit RecordingPort(float contentScale = 1.0f) : scale(contentScale) {}

    const std::vector<RecordedCall>& calls() const { return recorded; }
    void clear() { recorded.clear(); }
    /** The recorded calls whose operation is one of names (all when names is empty). */
    std::vector<RecordedCall> callsOf(std::initializer_list<std::string_view> names) const {
        std::vector<RecordedCall> found;
        for (const RecordedCall& call : recorded)
            if (names.size() == 0 || std::find(names.begin(), names.end(), call.operation) != names.end())
                found.push_back(call);
        return found;
    }
    /** The names of the recorded calls, in order. */
    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const RecordedCall& call : recorded)
            names.push_back(call.operation);
        return names;
    }
    /** Drawing calls (not state, clip or measure) one per line: "fillRect 0 0 10 10 #RRGGBBAA" in device
        units, text calls with the text in quotes. */
    std::string describeDrawing() const {
        std::string lines;
        for (const RecordedCall& call : recorded) {
            if (!isDrawing(call.operation)) continue;
            char buffer[160];
            std::snprintf(buffer, sizeof(buffer), "%s %g %g %g %g #%02X%02X%02X%02X", call.operation.c_str(),
                          call.deviceRect.left, call.deviceRect.top, call.deviceRect.right,
                          call.deviceRect.bottom, call.color.red, call.color.green, call.color.blue,
                          call.color.alpha);
            lines += buffer;
            if (call.operation == "drawText") lines += " \"" + call.text + "\"";
            lines += '\n';
        }
        return lines;
    }
    static bool isDrawing(std::string_view operation) {
        return operation.starts_with("fill") || operation.starts_with("draw");
    }
    /** Saves not yet restored. */
    std::size_t saveDepth() const { return stack.size(); }

    void saveState() override {
        stack.push_back(state);
        record("saveState");
    }
    void restoreState() override {
        record("restoreState");
        if (stack.empty()) return;
        state = stack.back();
        stack.pop_back();
    }
    void addTransform(const Transform& t) override {
        RecordedCall& call = record("addTransform", RectF(t.tx, t.ty, t.tx, t.ty));
        call.transform = t;
        const Transform m = state.transform;
        state.transform =
            Transform(m.a * t.a + m.c * t.b, m.b * t.a + m.d * t.b, m.a * t.c + m.c * t.d,
                      m.b * t.c + m.d * t.d, m.a * t.tx + m.c * t.ty + m.tx, m.b * t.tx + m.d * t.ty + m.ty);
    }
    Transform getTransform() const override { return state.transform; }
    std::int32_t getMode() const override { return state.mode; }
    void setMode(std::int32_t mode) override {
        record("setMode").code = mode;
        state.mode = mode;
    }
    float getContentScale() const override { return scale; }

    void clipRect(const RectF& rect) override {
        record("clipRect", rect);
        narrowClip(toDevice(rect));
    }
    void clipPath(IGraphicsPath* path) override {
        RecordedCall& call = record("clipPath", path ? path->getBounds() : RectF());
        call.object.assign(path);
        if (path) narrowClip(toDevice(path->getBounds()));
    }
    Rect getClipBounds() const override {
        // Back through the transform (translation and scale; others give the bounding box of the corners).
        const Transform& m = state.transform;
        const RectF c = state.clip;
        const double determinant = static_cast<double>(m.a) * m.d - static_cast<double>(m.b) * m.c;
        if (determinant == 0) return Rect();
        const auto back = [&](float x, float y) {
            const double dx = x - m.tx, dy = y - m.ty;
            return PointF(static_cast<float>((m.d * dx - m.c * dy) / determinant),
                          static_cast<float>((-m.b * dx + m.a * dy) / determinant));
        };
        const RectF box = bounds(
            {back(c.left, c.top), back(c.right, c.top), back(c.left, c.bottom), back(c.right, c.bottom)});
        const auto clampInt = [](double v) { return static_cast<std::int32_t>(std::clamp(v, -1e9, 1e9)); };
        return Rect(clampInt(std::floor(box.left)), clampInt(std::floor(box.top)),
                    clampInt(std::ceil(box.right)), clampInt(std::ceil(box.bottom)));
    }

    void fillRect(const RectF& rect, const Brush& brush) override {
        withBrush(record("fillRect", rect), brush);
    }
    void drawRect(const RectF& rect, const Pen& pen) override { withPen(record("drawRect", rect), pen); }
    void fillRoundRect(const RectF& rect, float rx, float ry, const Brush& brush) override {
        RecordedCall& call = withBrush(record("fillRoundRect", rect), brush);
        call.radiusX = rx;
        call.radiusY = ry;
    }
    void drawRoundRect(const RectF& rect, float rx, float ry, const Pen& pen) override {
        RecordedCall& call = withPen(record("drawRoundRect", rect), pen);
        call.radiusX = rx;
        call.radiusY = ry;
    }
    void fillEllipse(const RectF& rect, const Brush& brush) override {
        withBrush(record("fillEllipse", rect), brush);
    }
    void drawEllipse(const RectF& rect, const Pen& pen) override {
        withPen(record("drawEllipse", rect), pen);
    }
    void fillPath(IGraphicsPath* path, const Brush& brush) override {
        withBrush(record("fillPath", path ? path->getBounds() : RectF()), brush).object.assign(path);
    }
    void drawPath(IGraphicsPath* path, const Pen& pen) override {
        withPen(record("drawPath", path ? path->getBounds() : RectF()), pen).object.assign(path);
    }
    void drawLine(PointF from, PointF to, const Pen& pen) override {
        withPen(record("drawLine", RectF(from.x, from.y, to.x, to.y)), pen);
    }
    void drawLines(const PointF* points, std::int32_t count, const Pen& pen) override {
        std::vector<PointF> all(points, points + (points && count > 0 ? count : 0));
        withPen(record("drawLines", all.empty() ? RectF() : bounds(all)), pen).code = count;
    }
    void drawImage(IImage* image, PointF at) override {
        const float w = image ? static_cast<float>(image->getWidth()) : 0;
        const float h = image ? static_cast<float>(image->getHeight()) : 0;
        RecordedCall& call = record("drawImage", RectF(at.x, at.y, at.x + w, at.y + h));
        call.source = RectF(0, 0, w, h);
        call.object.assign(image);
    }
    void drawImage(IImage* image, const RectF& source, const RectF& destination,
                   std::int32_t options) override {
        RecordedCall& call = record("drawImage", destination);
        call.source = source;
        call.code = options;
        call.object.assign(image);
    }
    void drawImageFrame(IImage* image, std::int32_t frame, const RectF& destination) override {
        RecordedCall& call = record("drawImageFrame", destination);
        call.code = frame;
        call.object.assign(image);
    }
    void drawText(std::string_view utf8, const RectF& rect, const Font& font, const Brush& brush,
                  std::int32_t alignment) override {
        RecordedCall& call = withBrush(record("drawText", rect), brush);
        call.text = std::string(utf8);
        call.font = font;
        call.code = alignment;
    }
    RectF measureText(std::string_view utf8, const Font& font) override {
        RecordedCall& call = record("measureText");
        call.text = std::string(utf8);
        call.font = font;
        return recordedTextSize(utf8, font);
    }
    void drawTextLayout(ITextLayout* layout, PointF at, const Brush& brush) override {
        RecordedCall& call = withBrush(record("drawTextLayout", RectF(at.x, at.y, at.x, at.y)), brush);
        if (layout) call.text = std::string(layout->getText());
    }
    using IGraphicsPort::drawImageFrame;
    using IGraphicsPort::drawText;
    using IGraphicsPort::measureText;

private:
    struct State {
        Transform transform;
        RectF clip{-1e9f, -1e9f, 1e9f, 1e9f};
        std::int32_t mode = kAntialias;
    };

    static RectF bounds(const std::vector<PointF>& points) {
        RectF box(points[0].x, points[0].y, points[0].x, points[0].y);
        for (const PointF& p : points) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
        return box;
    }
    RectF toDevice(const RectF& r) const {
        const Transform& m = state.transform;
        return bounds({m.apply(PointF(r.left, r.top)), m.apply(PointF(r.right, r.top)),
                       m.apply(PointF(r.left, r.bottom)), m.apply(PointF(r.right, r.bottom))});
    }
    void narrowClip(const RectF& device) {
        RectF& c = state.clip;
        c = RectF(std::max(c.left, device.left), std::max(c.top, device.top), std::min(c.right, device.right),
                  std::min(c.bottom, device.bottom));
        if (c.isEmpty()) c = RectF();
    }
    RecordedCall& record(std::string operation, const RectF& rect = RectF()) {
        RecordedCall call;
        call.operation = std::move(operation);
        call.rect = rect;
        call.deviceRect = toDevice(rect);
        call.transform = state.transform;
        call.deviceClip = state.clip;
        recorded.push_back(std::move(call));
        return recorded.back();
    }
    static RecordedCall& withBrush(RecordedCall& call, const Brush& brush) {
        call.color = brush.color;
        call.brushKind = brush.kind;
        call.object = brush.object;
        return call;
    }
    static RecordedCall& withPen(RecordedCall& call, const Pen& pen) {
        call.color = pen.color;
        call.penWidth = pen.width;
        return call;
    }

    float scale;
    State state;
    std::vector<State> stack;
    std::vector<RecordedCall> recorded;
};

} // namespace tz::test

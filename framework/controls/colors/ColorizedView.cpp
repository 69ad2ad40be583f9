/*
 * Draws a control's background as a plain fill, a rounded shape or a gradient, in colours taken
 * from the style or derived from a colour parameter. Attaching lists the view, observes its
 * parameters and reads the style; parameter and scheme changes mark the derived colours as out of
 * date, and the next colourised draw recomputes them. Views showing the same style share one
 * ColorManipulator through a static list, and the last view to let go also removes it from there.
 * Attached views sit in a second list, through which all can be repainted.
 */
#include "framework/controls/colors/ColorizedView.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/drawing/DrawingHelpers.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colors/ColorConversion.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <algorithm>
#include <cmath>

namespace tz {

DEFINE_CLASS_ABSTRACT(ColorizedView, UserControl, "ColorizedView");

namespace {

/** Holds one reference to each manipulator it lists. */
struct OwningList : ObjectList {
    OwningList() { setOwnsItems(true); }
};

ObjectList& sharedManipulators() {
    static OwningList list;
    return list;
}

ObjectList& attachedViews() {
    // This list does not own its items, so a view has to take itself out before it dies;
    // registerView and the destructor do so.
    static ObjectList list;
    return list;
}

/** Style metrics become pixel counts: truncated, and held far from the 32-bit ends so sums stay defined. */
std::int32_t truncateMetric(float value) {
    constexpr float kLimit = 1.0e6f;
    // This test must come first: clamp passes a value that is not a number through, and converting
    // that to an integer is undefined.
    if (std::isnan(value)) return 0;
    return static_cast<std::int32_t>(std::clamp(value, -kLimit, kLimit));
}

Color readStyleColor(const IVisualStyle* style, const char* key, Color defaultColor) {
    return style ? style->getColor(key, defaultColor) : defaultColor;
}

float readStyleMetric(const IVisualStyle* style, const char* key, float defaultValue) {
    return style ? style->getMetric(key, defaultValue) : defaultValue;
}

} // namespace

ColorizedView::ColorizedView(const Rect& size, std::uint32_t style, std::uint32_t style2, const String& title)
    : Implements(size, style, style2, title) {}

ColorizedView::~ColorizedView() {
    // The parameters may be gone by now; the signal handler forgets this observer with the Object part.
    if (registered) attachedViews().remove(this);
    if (ColorManipulator* held = manipulator.get()) {
        // The one this view holds, whatever style the view shows now: when only the shared list and this
        // view hold it, no other view uses it.
        ObjectList& shared = sharedManipulators();
        // release() gives back the list's reference and reset() below the view's own, which is the
        // last. The index test leaves out a manipulator that was never listed, where
        // getManipulator could not add it.
        if (held->countReferences() == 2 && shared.index(held) >= 0 && shared.remove(held)) held->release();
        manipulator.reset();
    }
}

void ColorizedView::refresh() { View::invalidateAll(getView()); }

void ColorizedView::onAttached(IUnknown*) {
    registerView(true);
    readStyle();
}

void ColorizedView::onRemoved(IUnknown*) { registerView(false); }

void ColorizedView::onColorSchemeChanged(const ColorSchemeEvent&) {
    // The manipulator is shared, so the reload also renews the parameters for the other views
    // holding it. Each view still has its own colours to mark as out of date.
    if (colorize) reloadManipulator();
    colorsDirty = true;
}

void ColorizedView::draw(const ViewEvent& event) {
    // The background goes first so that whatever the base class draws lies on top of it.
    if (event.port) drawContent(*event.port, event.rect);
    UserControl::draw(event);
}

void ColorizedView::notify(ISubject* subject, IMessage& message) {
    if (!(message.getID() == "changed")) return;
    // Only the colour parameter makes the colours stale. A state change merely picks the other of
    // the two colours already computed, so a repaint is enough.
    if (colorParam && isSameObject(subject, colorParam.get())) colorsDirty = true;
    refresh();
}

void ColorizedView::drawAt(IGraphicsPort& port, const Rect& update, Point offset) {
    const bool moved = offset.x != 0 || offset.y != 0;
    if (moved) {
        port.saveState();
        port.addTransform(Transform::translation(static_cast<float>(offset.x), static_cast<float>(offset.y)));
    }
    // The update area is passed on unshifted, so it must be in the view's own coordinates; only
    // the port's transform carries the offset.
    drawContent(port, update);
    if (moved) port.restoreState();
}

void ColorizedView::registerView(bool attach) {
    if (attach == registered) return; // a second attach would list and observe twice
    if (attach) {
        // If listing fails, registered stays false and nothing is observed, so a later detach has
        // nothing to undo.
        if (!attachedViews().add(this)) return;
        registered = true;
        observeParameters(true);
    } else {
        observeParameters(false);
        attachedViews().remove(this);
        registered = false;
    }
}

void ColorizedView::observeParameters(bool on) {
    auto* observer = static_cast<IObserver*>(this);
    for (IUnknown* parameter :
         {static_cast<IUnknown*>(stateParam.get()), static_cast<IUnknown*>(colorParam.get())}) {
        if (!parameter) continue;
        if (on)
            tz::addObserver(parameter, observer);
        else
            tz::removeObserver(parameter, observer);
    }
}

void ColorizedView::setStateParam(IParameter* parameter) {
    // observeParameters works on the parameters held at the moment, so the observer must come off
    // before the swap; afterwards the old parameter could no longer be reached.
    if (registered) observeParameters(false);
    stateParam = parameter;
    if (registered) observeParameters(true);
}

void ColorizedView::setColorParam(IColorParameter* parameter) {
    if (registered) observeParameters(false);
    colorParam = parameter;
    colorsDirty = true;
    if (registered) observeParameters(true);
}

ColorManipulator* ColorizedView::getManipulator() {
    // Once held, a manipulator is kept even if the view's style changes later. The search below
    // compares style pointers, so views without a style share one manipulator too.
    if (manipulator) return manipulator.get();
    IVisualStyle* style = getVisualStyle();
    ObjectList& shared = sharedManipulators();
    ColorManipulator* found = nullptr;
    for (Object* item : shared) {
        auto* candidate = static_cast<ColorManipulator*>(item);
        if (candidate->getStyle() == style) {
            found = candidate;
            break;
        }
    }
    if (!found) {
        auto* made = new ColorManipulator(style);
        if (!shared.add(made)) { // unlisted: the view keeps the only reference
            manipulator = adoptRef(made);
            return made;
        }
        found = made; // the list's entry holds the creation reference
    }
    // The view takes its own reference beside the list's, which makes the two that the destructor
    // tests for.
    manipulator.assign(found);
    return found;
}

const ObjectList& ColorizedView::getSharedManipulators() { return sharedManipulators(); }

const ObjectList& ColorizedView::getAttachedViews() { return attachedViews(); }

void ColorizedView::refreshAttachedViews() {
    for (Object* item : attachedViews())
        if (item && item->canCast<ColorizedView>()) static_cast<ColorizedView*>(item)->refresh();
}

void ColorizedView::readStyle() {
    IVisualStyle* style = getVisualStyle();
    mask = style ? style->getImage("mask") : nullptr;
    radius = readStyleMetric(style, "radius", 0.0f);
    clipLeft = truncateMetric(readStyleMetric(style, "clip.left", 0.0f));
    clipTop = truncateMetric(readStyleMetric(style, "clip.top", 0.0f));
    clipRight = truncateMetric(readStyleMetric(style, "clip.right", 0.0f));
    clipBottom = truncateMetric(readStyleMetric(style, "clip.bottom", 0.0f));
    borderPen = Pen(readStyleColor(style, "gradientBorderColor", kColorTransparent), 1.0f);
    // The present value serves as the default, so a style without this key leaves the setting as
    // it was. The same goes for colorize below.
    gradient = readStyleMetric(style, "gradient", gradient ? 1.0f : 0.0f) != 0.0f;
    colorize = readStyleMetric(style, "colorize", colorize ? 1.0f : 0.0f) != 0.0f;
    colorsDirty = true;
    if (colorize) reloadManipulator();
}

void ColorizedView::reloadManipulator() {
    ColorManipulator* held = getManipulator();
    // This rereads the style the manipulator was made for, not the one the view shows now, because
    // that pointer is its key in the shared list.
    held->loadStyle(held->getStyle());
}

bool ColorizedView::isOn() const {
    if (!stateParam) return true;
    const Variant value = stateParam->getValue();
    if (value.isInt()) return value.asInt64() != 0;
    // So 0.99 is off while 1.0 and -1.0 are on, as if the value had first been converted to an
    // integer. A value of any other type counts as off.
    if (value.isFloat()) return std::fabs(value.asDouble()) >= 1.0; // truncated toward zero, not zero
    return false;
}

void ColorizedView::updateColors(IVisualStyle* style) {
    ColorManipulator* colors = getManipulator();
    const Color back = readStyleColor(style, "backcolor", kColorWhite);
    // Without a colour parameter the word stays 0, which adjustColor answers with the set's
    // transparent colour.
    std::uint32_t word = 0;
    if (colorParam) colorParam->getColor(word);
    for (const bool selected : {false, true}) {
        Color color = Color::fromArgb(word);
        colors->adjustColor(color, selected);
        // A translucent result is shown laid over the style's back colour, fully opaque.
        Color pixel = back;
        // The colour's channels are not yet scaled by its alpha, so alpha is passed as the opacity
        // and blendPixelRGBA does the scaling.
        blendPixelRGBA(pixel, color, byteToFraction(color.alpha));
        (selected ? selectedColor : normalColor) = pixel.withAlpha(255);
    }
}

void ColorizedView::drawContent(IGraphicsPort& port, const Rect& update) {
    const bool on = isOn();
    IVisualStyle* style = getVisualStyle();
    const Rect size = getView() ? getView()->getSize() : Rect();
    const std::int32_t w = size.width();
    const std::int32_t h = size.height();

    Rect area(0, 0, w, h);
    float corner = 0;
    bool inside = true;
    const bool rounded = radius > 0.0f;
    if (rounded) {
        // Positive clip values push edges of the shape beyond the view so that their round corners
        // fall outside. In a view 100 wide, clip.right = 8 puts the right edge at 108.
        area = Rect(-clipLeft, -clipTop, w + clipRight, h + clipBottom);
        // Adding a half before truncating rounds to the nearest pixel: 3.4 gives 3 and 3.5 gives
        // 4.
        const std::int32_t r = truncateMetric(radius + 0.5f);
        corner = static_cast<float>(r);
        const Rect inner(r, r, w - r, h - r);
        // When both corners of the update area lie inside, no round corner can touch it, and the
        // plain fill below will do. With radius 5 in a view of 100 by 40, inner runs from (5, 5)
        // to (95, 35).
        inside = inner.contains(Point(update.left, update.top)) &&
                 inner.contains(Point(update.right, update.bottom));
    }

    const RectF shape(area);
    const bool colorized = isColorizing() && colorize;
    // Recomputing is put off until drawing, so several changes between two draws cost one
    // computation.
    if (colorized && colorsDirty) {
        colorsDirty = false;
        updateColors(style);
    }
    // The gradient does not depend on the on state. It is laid out over the whole shape, whatever
    // the update area, so partial repaints match what is already there.
    if (gradient) {
        // Top to bottom: the selected colour over the normal one, or the style's fore over its back colour.
        const Color first = colorized ? selectedColor : readStyleColor(style, "forecolor", kColorBlack);
        const Color second = colorized ? normalColor : readStyleColor(style, "backcolor", kColorWhite);
        Brush brush;
        makeGradientBrush(brush, PointF(shape.left, shape.top), PointF(shape.left, shape.bottom), first,
                          second);
        if (rounded) {
            port.fillRoundRect(shape, corner, corner, brush);
            port.drawRoundRect(shape, corner, corner, borderPen);
        } else {
            port.fillRect(shape, brush);
            port.drawRect(shape, borderPen);
        }
    } else {
        Brush brush;
        if (colorized)
            brush = Brush(on ? selectedColor : normalColor);
        else
            brush = on ? VisualStyle::getForeBrush(style) : VisualStyle::getBackBrush(style);
        if (rounded && !inside) {
            // A colourised outline takes the fill's own colour at width 1; otherwise the style
            // gives both colour and width.
            Pen outline(brush.color, 1.0f);
            if (!colorized)
                outline = Pen(on ? readStyleColor(style, "forecolor", kColorBlack)
                                 : readStyleColor(style, "backcolor", kColorWhite),
                              readStyleMetric(style, "strokewidth", 1.0f));
            port.fillRoundRect(shape, corner, corner, brush);
            port.drawRoundRect(shape, corner, corner, outline);
        } else {
            port.fillRect(RectF(update), brush); // only the update area
        }
    }

    // The mask comes last in all modes, lying over the fill and the outline, and its whole image
    // is fitted to the shape, including any part beyond the view.
    if (mask)
        port.drawImage(
            mask, RectF(0, 0, static_cast<float>(mask->getWidth()), static_cast<float>(mask->getHeight())),
            shape, 0);
}

} // namespace tz

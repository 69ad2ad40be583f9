/*
 * Shows the sections of a list as pads and passes a press or tap on one to that section as a call
 * of its locate method. The view keeps no copy of which section is playing, chosen or next: a
 * message from the list or the transport only invalidates it, and draw reads each section's
 * parameters afresh. Drawing and hit testing both take their geometry from padBox, so a pad
 * answers exactly where it is laid out. The list is retained, while the transport is held weakly
 * and may go first.
 */
#include "app/show/SectionPadsView.h"

#include "app/show/DAWSectionList.h"
#include "app/show/DAWShowTransport.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/graphics/ColorContrast.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Gestures.h"
#include "platform/gui/views/Theme.h"

#include <algorithm>

namespace tz {

DEFINE_CLASS(SectionPadsView, UserControl, "SectionPadsView");

namespace {

/** The section's own colour; a section without one (fully transparent) takes the pad colour. */
Color padColor(const DAWSection& section, Color fallback) {
    // A missing parameter or one without a colour interface leaves the word at 0, which has alpha
    // 0 and so ends in the fallback.
    IParameter* param = section.findParameterByTag(DAWSection::kColorTag);
    auto face = adoptRef(param ? tz::queryInterface<IColorParameter>(param) : nullptr);
    std::uint32_t word = 0;
    if (face) face->getColor(word);
    const Color color = Color::fromArgb(word); // the host's ARGB word
    // A partly transparent colour is blended over the pad colour here, so draw can choose the text
    // colour against the blended result.
    return color.alpha == 0 ? fallback : compositeOver(color, fallback);
}

bool isOn(const DAWSection& section, std::int32_t tag) {
    // A section without the parameter counts as off.
    const IParameter* state = section.findParameterByTag(tag);
    return state && state->getValue().asInt64() != 0;
}

} // namespace

SectionPadsView::SectionPadsView(DAWSectionList* list, const Rect& size) : UserControl(size), sections(list) {
    if (!sections) return;
    tz::addObserver(sections->asUnknown(), this);
    // The transport is asked for once, here; the view stays with this one for its whole life.
    transport = sections->getTransport();
    if (DAWShowTransport* owner = transport.get()) tz::addObserver(owner->asUnknown(), this);
}

SectionPadsView::~SectionPadsView() {
    // A transport already gone reads null and needs no removal. The list is still retained at this
    // point, since members are released only after the destructor's body.
    if (DAWShowTransport* owner = transport.get()) tz::removeObserver(owner->asUnknown(), this);
    if (sections) tz::removeObserver(sections->asUnknown(), this);
}

void SectionPadsView::onAttached(IUnknown* parent) {
    UserControl::onAttached(parent);
    if (IView* view = getView()) {
        // These are the two gestures that onGesture answers; others go to the base class there.
        ZorvAddGesture(view, GestureEvent::kTap, 1);
        ZorvAddGesture(view, GestureEvent::kDoubleTap, 1);
    }
}

Rect SectionPadsView::padBox(std::int32_t index, std::int32_t count, const Rect& size) {
    // Needs a count of at least 1, since 0 would make columns 0 and the divisions below fail.
    // Example: 5 pads in 300 by 100 give 100 / 40 = 2 rows and (5 + 1) / 2 = 3 columns; index 4
    // falls in row 1, column 1, with the box 100, 50, 200, 100. A view lower than 40 still gets
    // one row.
    const std::int32_t rows = std::clamp(size.height() / kPadHeight, 1, std::max(count, 1));
    const std::int32_t columns = (count + rows - 1) / rows;
    const std::int64_t row = index / columns;
    const std::int64_t column = index % columns;
    const std::int64_t width = size.width();
    const std::int64_t height = size.height();
    // Each edge is multiplied before it is divided, so a pad's right edge is its neighbour's left
    // and rounding leaves no gap: a width of 100 in 3 columns has edges at 0, 33, 66 and 100. The
    // 64-bit operands keep the products from overflowing.
    return Rect(static_cast<std::int32_t>(width * column / columns),
                static_cast<std::int32_t>(height * row / rows),
                static_cast<std::int32_t>(width * (column + 1) / columns),
                static_cast<std::int32_t>(height * (row + 1) / rows));
}

std::int32_t SectionPadsView::padAt(Point where) const {
    const IView* view = getView();
    const std::int32_t count = sections ? sections->countChildren() : 0;
    if (!view) return -1;
    const Rect size = view->getSize();
    // Boxes are laid out from the origin, as in draw. They include the spacing drawn around a pad,
    // so a press in the gap still hits one.
    const Rect whole(0, 0, size.width(), size.height());
    for (std::int32_t i = 0; i < count; ++i)
        if (padBox(i, count, whole).contains(where)) return i;
    return -1;
}

void SectionPadsView::draw(const ViewEvent& event) {
    IView* view = getView();
    if (!view || !event.port) return;
    const Rect size = view->getSize();
    IVisualStyle* style = getVisualStyle();
    const Color back = style ? style->getColor("backcolor", kColorBlack) : kColorBlack;
    // The background is filled before the count is checked, so an empty list wipes the old pads.
    event.port->fillRect(RectF(Rect(0, 0, size.width(), size.height())), Brush(back));
    const std::int32_t count = sections ? sections->countChildren() : 0;
    if (count <= 0) return;
    const Color pad = style ? style->getColor("padcolor", back) : back;
    const Color text = style ? style->getColor("textcolor", kColorWhite) : kColorWhite;
    const Color current = style ? style->getColor("currentcolor", kColorWhite) : kColorWhite;
    const Color next = style ? style->getColor("nextcolor", kColorWhite) : kColorWhite;
    const Color target = style ? style->getColor("jumptargetcolor", kColorWhite) : kColorWhite;
    const float spacing = style ? style->getMetric("spacing", 4) : 4;
    const float frame = style ? style->getMetric("framewidth", 3) : 3;
    const float radius = style ? style->getMetric("radius", 0) : 0;
    Font font;
    if (style) style->getFont("textfont", font);
    for (std::int32_t i = 0; i < count; ++i) {
        const DAWSection* section = sections->getSection(i);
        if (!section) continue;
        const Rect box = padBox(i, count, Rect(0, 0, size.width(), size.height()));
        if (!box.intersects(event.rect)) continue;
        // Half the spacing is taken off each side, so neighbours stand a full spacing apart and
        // the outer pads half of one from the view's edge.
        const RectF inner(float(box.left) + spacing / 2, float(box.top) + spacing / 2,
                          float(box.right) - spacing / 2, float(box.bottom) - spacing / 2);
        const Color fill = padColor(*section, pad);
        event.port->fillRoundRect(inner, radius, radius, Brush(fill));
        // The playing section is framed, else the one chosen to jump to, else the one next to play.
        const bool playing = isOn(*section, DAWSection::kIsCurrentTag);
        const bool chosen = isOn(*section, DAWSection::kIsJumpTargetTag);
        if (playing || chosen || isOn(*section, DAWSection::kIsNextTag)) {
            // Moving the outline in by half the pen's width keeps a line centred on it within the
            // pad: a frame of 3 moves in by 1.5.
            const RectF edge(inner.left + frame / 2, inner.top + frame / 2, inner.right - frame / 2,
                             inner.bottom - frame / 2);
            event.port->drawRoundRect(edge, radius, radius,
                                      Pen(playing  ? current
                                          : chosen ? target
                                                   : next,
                                          frame));
        }
        const IParameter* title = section->findParameterByTag(DAWSection::kTitleTag);
        if (!title) continue;
        String name;
        title->toString(name, title->getValue());
        // Room for the frame is left on unframed pads too, so a title does not shift when its
        // section becomes current.
        const RectF room(inner.left + frame + 2, inner.top, inner.right - frame - 2, inner.bottom);
        event.port->drawText(name.toUTF8(), room, font, Brush(readableTextColor(text, fill)), kAlignCenter);
    }
}

bool SectionPadsView::locateAt(Point where, bool immediately) {
    // A miss passes padAt's -1 on to getSection, so getSection has to answer null for an index
    // outside the list.
    DAWSection* section = sections ? sections->getSection(padAt(where)) : nullptr;
    if (!section) return false;
    auto call = makeRef<Message>(MutableCString(DAWSection::kLocateMethod), Variant(immediately ? 1 : 0));
    Variant result;
    // The answer is that of the call, so a section that does not take the method lets the event go
    // on to the base class.
    return section->invokeMethod(result, *call);
}

bool SectionPadsView::onMouseDown(MouseEvent& event) {
    // A double click locates twice: its first press has already asked with 0 when the second asks
    // with 1.
    if (locateAt(event.position, event.clickCount >= 2)) return true;
    return UserControl::onMouseDown(event);
}

bool SectionPadsView::onGesture(GestureEvent& event) {
    const std::uint32_t kind = event.kind();
    if ((kind == GestureEvent::kTap || kind == GestureEvent::kDoubleTap) &&
        locateAt(event.position, kind == GestureEvent::kDoubleTap))
        return true;
    return UserControl::onGesture(event);
}

void SectionPadsView::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == MessageID::kPropertyChanged || id == DAWShowTransport::kCurrentSectionChanged ||
        id == DAWShowTransport::kJumpTargetChanged) {
        // The whole view is redrawn because a change usually touches two pads, the one losing its
        // frame and the one gaining it.
        invalidateAll();
        return;
    }
    UserControl::notify(subject, message);
}

void SectionPadsView::invalidateAll() {
    if (IView* view = getView()) {
        const Rect size = view->getSize();
        view->invalidate(Rect(0, 0, size.width(), size.height()));
    }
}

} // namespace tz

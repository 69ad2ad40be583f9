/*
 * Shows a pitch scale as a strip of keys and turns mouse or touch input into key presses,
 * scrolling and selection; a second small control writes a label at every twelfth pitch. Drawing
 * and hit testing share one painter, built on demand and dropped when the style or the drum mode
 * changes. A press creates a handler for one gesture, which calls back into the view, and the view
 * lists the pressed keys that are still owed a release. That list is emptied when the view is
 * removed or destroyed, so a gesture cut short leaves no note held. Changes of the scale come back
 * through notify, which redraws one key or the whole view.
 */
#include "music/views/pitch/PitchScaleView.h"

#include "audio/displays/formats/MediaText.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "music/model/maps/MusicalScale.h"
#include "music/views/pitch/PitchScale.h"
#include "music/views/pitch/PitchScalePainter.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ThemeCursors.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tz {

DEFINE_CLASS(PitchScaleView, ScaleView, "PitchScaleView");
DEFINE_CLASS(NoteLabelView, UserControl, "NoteLabelView");

CLASS_INITIALIZER(PitchScaleView) =
    ClassDescription::Initializer(PitchScaleView::typeInfo).classNamespace("Music").registerClass();
CLASS_INITIALIZER(NoteLabelView) =
    ClassDescription::Initializer(NoteLabelView::typeInfo).classNamespace("Music").registerClass();

namespace {

constexpr std::uint32_t kSelectKey = 1u << 4;      // modifier bit 4: a press selects the pitch
constexpr std::uint32_t kSelectArgument = 1u << 5; // modifier bit 5: passed on with "SelectPitch"
constexpr std::uint32_t kZoomDragKey = 1u << 3;    // modifier bit 3: the scale view's drag and zoom
constexpr std::int32_t kScrollThreshold = 9;       // |dx| + |dy| beyond this scrolls instead of playing
constexpr std::int32_t kPlayingCursor = 3;

// Rejects the -1 that findPitch answers for a point off the keys, so callers can pass its result
// straight in.
bool isPlayable(std::int32_t pitch) { return pitch >= 0 && pitch < PitchScale::kKeyCount; }

/** How far a label centred at middle moves so that its text shows whole in a strip of the width: not at
    all while it fits, nor when the key's middle lies outside the strip (the label goes with its key). */
std::int32_t shiftInside(float middle, float textWidth, std::int32_t width) {
    const auto end = static_cast<float>(width);
    if (middle < 0 || middle >= end) return 0;
    const float half = 0.5f * textWidth;
    // Rounded away from zero, so a fraction of a pixel is not cut off. In a strip of 200, a text
    // 30 wide centred at 5 moves by ceil(15 - 5) = 10; centred at 190 it moves by floor(200 - 190
    // - 15) = -5.
    const float shift =
        std::ceil(std::max(0.0f, half - middle)) + std::floor(std::min(0.0f, end - middle - half));
    return static_cast<std::int32_t>(shift);
}

// A missing view, an unset property and a value that is not an integer all count as 0, not
// pressed.
std::int32_t pressedState(IView* view) {
    VariantData value;
    if (view && view->getProperty(value, PitchScaleView::kPressedProperty) &&
        value.kind() == VariantData::kInt)
        return static_cast<std::int32_t>(value.intValue);
    return 0;
}

void setNumber(IView* view, std::int32_t property, std::int64_t number) {
    if (!view) return;
    VariantData value;
    value.type = VariantData::kInt;
    value.intValue = number;
    view->setProperty(property, value);
}

void showPlayingCursor() {
    ThemeCursor cursor;
    cursor.systemCursor = kPlayingCursor;
    ZorvGetGUI().getBackend().setCursor(cursor);
}

/** The controller of the first ancestor of view (view itself excluded) that observes, or null. */
IObserver* observingAncestor(IView* view) {
    // A controller that does not observe is passed over and the climb goes on. The answer is a
    // borrowed pointer: the reference taken here ends on return.
    for (IView* at = view ? view->getParent() : nullptr; at; at = at->getParent()) {
        ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(at));
        IViewController* controller = host ? host->getController() : nullptr;
        if (!controller) continue;
        ObjectRef<IObserver> observer = adoptRef(tz::queryInterface<IObserver>(controller));
        if (observer) return observer.get(); // the view keeps its controller
    }
    return nullptr;
}

/** Follows a touch on the keys: waits for the delay (or scrolls), then plays, sliding across keys. */
class KeyPressHandler : public UserControl::MouseHandler {
public:
    // The gesture is in one of three states: waiting, scrolling or playing. Scrolling and playing
    // exclude each other, and neither is left before the gesture ends. Delay and glissando are
    // read once, so a style change during the touch does not affect it.
    KeyPressHandler(PitchScaleView* view, PitchScale* scale)
        : MouseHandler(view), scale(scale), delay(view->getScrollDelay()),
          glissando(view->isGlissandoEnabled()) {
        // Asks for periodic onMove calls; without them a finger resting still would not notice
        // that the delay is over.
        if (delay > 0) flags |= PitchScaleView::kHandlerPeriodic;
    }

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        if (delay > 0) {
            deadline = ZorvGetSystemTicks() + delay;
            startOffset = scale->getOffset();
        } else {
            // Without a delay the gesture starts out playing, so it can't turn into a scroll and
            // startOffset stays unused.
            pressKey();
        }
    }

    bool onMove(std::int32_t moveFlags) override {
        TZ_ASSERT_MAIN_THREAD();
        // Only a periodic call ends the wait, and the flag is cleared so that this happens once.
        // The code below then runs in the same call: if the finger has meanwhile drifted to
        // another key, the slide follows at once.
        if ((moveFlags & PitchScaleView::kMovePeriodic) && (flags & PitchScaleView::kHandlerPeriodic) &&
            ZorvGetSystemTicks() >= deadline) {
            flags &= ~PitchScaleView::kHandlerPeriodic;
            if (!scrolling && !playing) pressKey();
        }
        if (!playing) {
            // Taken in 64 bits, as the difference of two 32-bit positions can overflow 32 bits.
            const std::int64_t dx = std::int64_t{current.position.x} - first.position.x;
            const std::int64_t dy = std::int64_t{current.position.y} - first.position.y;
            // A move of 5 and 4 pixels gives 9 and still waits; 5 and 5 gives 10 and scrolls. Once
            // scrolling, the touch goes on scrolling even when it returns to its start.
            if (scrolling || std::llabs(dx) + std::llabs(dy) > kScrollThreshold) {
                flags &= ~PitchScaleView::kHandlerPeriodic;
                scrolling = true;
                // Measured from the offset at the start, not from the last move, so rounding or
                // skipped moves don't add up. Vertical movement counts towards the threshold but
                // does not scroll.
                scale->setOffset(static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(startOffset + dx, INT32_MIN, INT32_MAX)));
            }
            return true;
        }
        // With glissando off, the first key stays held until the touch ends.
        if (!glissando) return true;
        auto* view = pitchView();
        const std::int32_t pitch = view ? view->findPitchAt(current.position) : -1;
        // Sliding off the keys keeps the last one sounding; it is released when another key is
        // reached or the touch ends.
        if (!isPlayable(pitch) || pitch == currentPitch) return true;
        // The old key is released before the new one is pressed, so one gesture holds a single key
        // at a time.
        view->releaseOwedKey(currentPitch);
        currentPitch = pitch;
        view->pressOwedKey(pitch);
        if (scale->getSelectionMode() != 0) scale->setSelectedKey(pitch, true);
        if (current.keys & kSelectKey) view->sendSelectPitch(pitch, current.keys);
        return true;
    }

    void onEnd(bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        auto* view = pitchView();
        if (playing) {
            // If the press hit no key, currentPitch is -1; that is not in the owed list and the
            // call does nothing.
            if (view) view->releaseOwedKey(currentPitch);
        } else if (!scrolling && !canceled && view) {
            // A tap shorter than the delay: pressed now, released on the next pass, once drawn pressed.
            pressKey();
            // The release goes through notify, which uses the owed list: if the view has let go of
            // its keys by then, the late message finds nothing to release.
            if (isPlayable(currentPitch)) {
                // The queue takes over the message's first reference.
                makeRef<Message>(MutableCString("pendingKeyRelease"), Variant(currentPitch))
                    .detach()
                    ->post(static_cast<IObserver*>(view), 0);
            }
        }
        ZorvResetCursor();
    }

private:
    PitchScaleView* pitchView() const { return static_cast<PitchScaleView*>(getControl()); }

    void pressKey() TZ_REQUIRES(theMainThread) {
        // Set even when no key is hit: the touch can then still slide onto the keys, but no longer
        // scroll.
        playing = true;
        showPlayingCursor();
        auto* view = pitchView();
        // Uses the place where the touch began, not where it is now, so small drift during the
        // delay does not change the key.
        currentPitch = view ? view->findPitchAt(first.position) : -1;
        if (!isPlayable(currentPitch)) return;
        if (scale->getSelectionMode() != 0) scale->setSelectedKey(currentPitch, true);
        view->pressOwedKey(currentPitch);
        if (current.keys & kSelectKey) view->sendSelectPitch(currentPitch, current.keys);
    }

    ObjectRef<PitchScale> scale;
    std::int32_t currentPitch = -1;
    std::int32_t delay = 0;
    std::int32_t startOffset = 0;
    std::int64_t deadline = 0;
    bool scrolling = false;
    bool playing = false;
    bool glissando = true;
};

/** Drags the keys along from the strip at the top. */
class ScrollStripHandler : public UserControl::MouseHandler {
public:
    ScrollStripHandler(PitchScaleView* view, PitchScale* scale) : MouseHandler(view), scale(scale) {}

    void onBegin() override {
        startOffset = scale->getOffset();
        setPressed(1);
    }
    bool onMove(std::int32_t) override {
        // Start offset 100, pressed at x 40 and now at 55 gives 115. The first operand is widened
        // so that the whole sum is done in 64 bits before the clamp.
        const std::int64_t offset = std::int64_t{startOffset} - first.position.x + current.position.x;
        scale->setOffset(static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, INT32_MIN, INT32_MAX)));
        return true;
    }
    // A cancelled drag ends like a finished one: the offset reached is kept.
    void onEnd(bool) override { setPressed(0); }

private:
    // The state is kept as a property of the view, where draw reads it to choose the strip's
    // colour. An unchanged state causes no repaint.
    void setPressed(std::int32_t state) {
        UserControl* control = getControl();
        IView* view = control ? control->getView() : nullptr;
        if (!view || pressedState(view) == state) return;
        setNumber(view, PitchScaleView::kPressedProperty, state);
        const Rect size = view->getSize();
        view->invalidate(Rect(0, 0, size.width(), size.height()));
    }

    ObjectRef<PitchScale> scale;
    std::int32_t startOffset = 0;
};

} // namespace

// ---- PitchScaleView --------------------------------------------------------------------------------------

PitchScaleView::PitchScaleView(PitchScale* shown, const Rect& size, std::uint32_t options,
                               const String& title)
    : ScaleView(size, options, title, shown) {
    // Null when there is no scale or it is of another class; the view then stays without keys.
    if (PitchScale* pitchScale = getPitchScale()) {
        const Rect own = bounds();
        // Orientation 0 runs the keys along the height, other values along the width;
        // synchronizeSize uses the same rule and the two must agree.
        viewSize = pitchScale->getOrientation() == 0 ? own.height() : own.width();
        pitchScale->setViewSize(viewSize);
        pitchScale->centerOn(60);
    }
    setNumber(getView(), kViewTooltipSwitch, 1);
}

PitchScaleView::~PitchScaleView() {
    // Must come while the scale can still be reached, since each release is sent to it.
    releaseAllOwedKeys();
    if (drumMode) tz::removeObserver(drumMode.get(), this);
}

PitchScale* PitchScaleView::getPitchScale() const {
    Scale* shown = getScale();
    return shown ? unknown_cast<PitchScale>(shown->asUnknown()) : nullptr;
}

Rect PitchScaleView::bounds() const {
    IView* view = getView();
    if (!view) return Rect();
    const Rect size = view->getSize();
    return Rect(0, 0, size.width(), size.height());
}

// Creates the painter at first use. A drum mode that is missing, zero or not an integer gives the
// keyboard. A new painter has its default colours until loadStyle has run, so code that drops the
// painter must also clear styleLoaded.
PitchScalePainter* PitchScaleView::getPainter() {
    if (!painter) {
        const bool drums = drumMode && drumMode->getValue().isInt() && drumMode->getValue().asInt64() != 0;
        if (drums)
            painter = makeRef<DrumScalePainter>();
        else
            painter = makeRef<KeyboardScalePainter>();
        // Needs the painter to be stored already, as it works on the member.
        updateRowMode();
    }
    return painter.get();
}

void PitchScaleView::updateRowMode() {
    // Null for the drum painter, which has no row mode; the method then does nothing.
    auto* keyboard = painter ? unknown_cast<KeyboardScalePainter>(painter->asUnknown()) : nullptr;
    PitchScale* pitchScale = getPitchScale();
    if (!keyboard || !pitchScale) return;
    const MusicalScale* musical = pitchScale->getMusicalScale();
    // The conditional binds last: row mode is on when the musical scale is to be shown or when
    // some keys are hidden.
    keyboard->rowMode = (musical && musical->isShowScale()) || pitchScale->hasHiddenKeys() ? 1 : 0;
}

std::int32_t PitchScaleView::findPitchAt(Point where) {
    PitchScale* pitchScale = getPitchScale();
    if (!pitchScale) return -1;
    return getPainter()->findPitch(*pitchScale, bounds(), where);
}

// Null is allowed and leads back to the keyboard. The old parameter is unsubscribed before the
// reference to it is replaced.
void PitchScaleView::setDrumMode(IParameter* parameter) {
    if (parameter == drumMode.get()) return;
    if (drumMode) tz::removeObserver(drumMode.get(), this);
    drumMode.assign(parameter);
    if (drumMode) tz::addObserver(drumMode.get(), this);
    painter = nullptr;
    styleLoaded = false;
    redrawAll();
}

void PitchScaleView::pressOwedKey(std::int32_t pitch) {
    PitchScale* pitchScale = getPitchScale();
    if (!pitchScale || !isPlayable(pitch)) return;
    // Noted before the scale is told, so a release that arrives during keyPressed already finds
    // its entry. A pitch pressed twice is listed twice and needs two releases.
    owedKeys.push_back(pitch);
    pitchScale->keyPressed(pitch);
}

void PitchScaleView::releaseOwedKey(std::int32_t pitch) {
    const auto found = std::find(owedKeys.begin(), owedKeys.end(), pitch);
    if (found == owedKeys.end()) return;
    // Removes one entry, before the scale is called, so a nested call can't send the same release
    // twice. From 60, 64, 60 a release of 60 leaves 64, 60.
    owedKeys.erase(found);
    if (PitchScale* pitchScale = getPitchScale()) pitchScale->keyReleased(pitch);
}

void PitchScaleView::releaseAllOwedKeys() {
    // Ends even without a scale, because releaseOwedKey drops the entry before it looks for one.
    while (!owedKeys.empty())
        releaseOwedKey(owedKeys.back());
}

// The message names the scale as its sender, not this view. The velocity is a third argument that
// is present only when the scale has a note input, so receivers must check the argument count.
void PitchScaleView::sendSelectPitch(std::int32_t pitch, std::uint32_t keys) {
    PitchScale* pitchScale = getPitchScale();
    IObserver* receiver = observingAncestor(getView());
    if (!pitchScale || !receiver) return;
    const Variant modifier((keys & kSelectArgument) ? 1 : 0);
    if (INoteInput* input = pitchScale->getNoteInput()) {
        Message select{MutableCString("SelectPitch"), Variant(pitch), modifier,
                       Variant(static_cast<double>(input->getDefaultVelocity()))};
        receiver->notify(static_cast<ISubject*>(pitchScale), select);
    } else {
        Message select{MutableCString("SelectPitch"), Variant(pitch), modifier};
        receiver->notify(static_cast<ISubject*>(pitchScale), select);
    }
}

// Asks by message: the receiver writes its answer into the box passed as argument, and it is read
// right after notify returns. No receiver, or an answer that is not a number, means no.
bool PitchScaleView::canSelectPitch() {
    PitchScale* pitchScale = getPitchScale();
    IObserver* receiver = observingAncestor(getView());
    if (!pitchScale || !receiver) return false;
    auto answer = makeRef<Boxed::Variant>();
    Variant boxed;
    boxed.setObject(answer.get());
    Message ask{MutableCString("CanSelectPitch"), boxed};
    receiver->notify(static_cast<ISubject*>(pitchScale), ask);
    const Variant& value = answer->getValue();
    return value.isFloat() ? value.asDouble() != 0 : value.isInt() && value.asInt64() != 0;
}

bool PitchScaleView::getHelp(IHelpInformation& information, bool detailed) {
    ScaleView::getHelp(information, detailed);
    if (!canSelectPitch()) return true;
    String localized;
    ITranslator* translator = getTranslator();
    const char* text = "Select notes of this Pitch";
    // Falls back to the English text when there is no translator, the lookup fails or the
    // translation is empty.
    if (!translator ||
        translator->translate(localized, ScaleView::kStringTable, text) != ITranslator::kTranslated ||
        localized.isEmpty())
        localized = String(text);
    information.addEntry(kHelpSelectPitch, 0, localized.getText());
    return true;
}

IMouseHandler* PitchScaleView::createMouseHandler(const MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    PitchScale* pitchScale = getPitchScale();
    if (!pitchScale) return nullptr;
    // The touch delay and the scroll strip come from the style: a press before the first draw reads it.
    if (!styleLoaded) loadStyle();
    // Tested first, so zooming also works from within the scroll strip.
    if (event.keys & kZoomDragKey) return ScaleView::createMouseHandler(event);
    // scrollSection is a fraction of the height: 0.25 of 200 makes presses with y below 50 scroll.
    // At 0 no point inside the view qualifies.
    if (event.position.y < bounds().height() * scrollSection) return new ScrollStripHandler(this, pitchScale);
    return new KeyPressHandler(this, pitchScale);
}

void PitchScaleView::destroy() {
    TZ_ASSERT_MAIN_THREAD();
    // A release posted to the view dies with it: the host must not hold the note.
    releaseAllOwedKeys();
    ScaleView::destroy();
}

void PitchScaleView::onAttached(IUnknown* object) {
    ScaleView::onAttached(object);
    synchronizeSize();
}

void PitchScaleView::onRemoved(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    // The end of the gesture may come later or not at all; a handler that still releases its key
    // afterwards finds the list empty.
    releaseAllOwedKeys();
    ScaleView::onRemoved(object);
}

void PitchScaleView::onSize(const ViewEvent& event) {
    ScaleView::onSize(event);
    IView* view = getView();
    // A hidden view leaves the scale's size as it is until a later onSize while visible, or until
    // it is attached.
    if (!view || !view->isVisible()) return;
    redrawAll();
    synchronizeSize();
}

void PitchScaleView::synchronizeSize() {
    PitchScale* pitchScale = getPitchScale();
    if (!pitchScale) return;
    const Rect own = bounds();
    const std::int32_t size = pitchScale->getOrientation() == 0 ? own.height() : own.width();
    // Read before setViewSize: this is the value at the middle of the old extent, for example at
    // pixel 200 of 400, and it is brought back to the middle of the new one.
    const std::int32_t middle = pitchScale->pixelToValue(pitchScale->getViewSize() / 2);
    pitchScale->setViewSize(size);
    viewSize = size;
    if (centerOnSize) pitchScale->centerOn(middle);
}

void PitchScaleView::onStyleChanged(const ViewEvent& event) {
    ScaleView::onStyleChanged(event);
    // The painter goes with the style, so no value of the old one survives; the next draw or press
    // builds and loads it anew.
    painter = nullptr;
    styleLoaded = false;
}

void PitchScaleView::loadStyle() {
    // Set before the style is looked up, so a view without one keeps its defaults and does not try
    // again at each draw.
    styleLoaded = true;
    IVisualStyle* style = getVisualStyle();
    if (!style) return;
    scrollSection = style->getMetric("scroll.section", 0);
    scrollOverlay = style->getColor("scroll.overlay", kColorTransparent);
    scrollOverlayPressed = style->getColor("scroll.overlay.pressed", kColorTransparent);
    const double delay = style->getMetric("embedded.scroll.delay", 0);
    // Clamped before the cast, as converting a double beyond the range of int is undefined: 1e12
    // becomes 60000, -5 becomes 0, and NaN or infinity becomes 0 too.
    scrollDelay = std::isfinite(delay) ? static_cast<std::int32_t>(std::clamp(delay, 0.0, 60000.0)) : 0;
    glissandoEnabled = style->getMetric("glissando", 1) != 0;
    // The current value serves as the default, so a style without this metric leaves the setting
    // alone.
    centerOnSize = style->getMetric("centeronsize", centerOnSize ? 1.0f : 0.0f) != 0;
    getPainter()->loadStyle(*style);
}

void PitchScaleView::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    PitchScale* pitchScale = getPitchScale();
    if (!pitchScale || !event.port) return;
    if (!styleLoaded) loadStyle();
    const Rect view = bounds();
    getPainter()->drawScale(*pitchScale, view, *event.port, event.rect);
    // Drawn after the keys, so that the overlay lies on top of them.
    if (scrollSection > 0) {
        // Rounded half away from zero, and never beyond the view.
        const double height = std::min(1.0, static_cast<double>(scrollSection)) * view.height();
        // A quarter of a height of 50 is 12.5 and gives a strip of 13 pixels.
        const Rect strip(0, 0, view.width(), static_cast<std::int32_t>(std::lround(height)));
        event.port->fillRect(RectF(strip),
                             Brush(pressedState(getView()) == 1 ? scrollOverlayPressed : scrollOverlay));
    }
}

bool PitchScaleView::onMouseMove(MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    // Between or beyond the keys this passes -1, the same value that onMouseLeave uses to clear
    // the highlight.
    if (PitchScale* pitchScale = getPitchScale()) pitchScale->setHilitePitch(findPitchAt(event.position));
    return ScaleView::onMouseMove(event);
}

bool PitchScaleView::onMouseLeave(MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (PitchScale* pitchScale = getPitchScale()) pitchScale->setHilitePitch(-1);
    return ScaleView::onMouseLeave(event);
}

bool PitchScaleView::onTooltip(GUIEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.eventClass != kTooltipEvent) return ScaleView::onTooltip(event);
    auto& request = static_cast<TooltipEvent&>(event);
    PitchScale* pitchScale = getPitchScale();
    if (!pitchScale || !request.tooltip ||
        (request.type != TooltipEvent::kShow && request.type != TooltipEvent::kUpdate))
        return false;
    const std::string text = pitchScale->getPitchName(findPitchAt(request.position), 5).toUTF8();
    const char* shown = request.tooltip->getText();
    if (!shown || text != shown) {
        request.tooltip->setText(text.c_str());
        request.tooltip->refresh();
        if (request.type == TooltipEvent::kShow) request.tooltip->show();
    }
    return true;
}

void PitchScaleView::redrawAll() {
    IView* view = getView();
    if (!view) return;
    // Views with the direct update style are painted at once; others are marked and painted later
    // with their other changes.
    if (PackedOption::read(view).first & kViewStyleDirectUpdate)
        view->redraw(bounds());
    else
        view->invalidate(bounds());
}

void PitchScaleView::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const MutableCString& id = message.getID();
    // Matched by name ahead of the subject checks, since this message is the view's own, posted by
    // KeyPressHandler after a short tap.
    if (id == "pendingKeyRelease") {
        if (message.getArgCount() < 1 || !message.getArg(0).isInt()) return;
        const std::int64_t pitch = message.getArg(0).asInt64();
        // The clamp limits stay outside the playable range, so a large number can't wrap into a
        // pitch: 4294967356 would be cut to 60 by a plain cast, but becomes 128 here and is
        // rejected.
        if (isPlayable(static_cast<std::int32_t>(std::clamp<std::int64_t>(pitch, -1, 128))))
            releaseOwedKey(static_cast<std::int32_t>(pitch));
        return;
    }
    if (drumMode && isSameObject(subject, drumMode.get())) {
        if (id == MessageID::kChanged) {
            painter = nullptr;
            styleLoaded = false;
            redrawAll();
        }
        // Other messages of the parameter end here and do not reach the base class.
        return;
    }
    PitchScale* pitchScale = getPitchScale();
    if (!pitchScale || !isSameObject(subject, pitchScale->asUnknown())) {
        ScaleView::notify(subject, message);
        return;
    }
    // These can move every row, so one key's rectangle is not enough.
    if (id == "keyVisibilityChanged" || id == "musicalScaleChanged") {
        updateRowMode();
        redrawAll();
        return;
    }
    IView* view = getView();
    if (!view) return;
    // Without an argument the key is unknown, and without a painter there is no rectangle to ask
    // for.
    if (message.getArgCount() == 0 || !painter) {
        redrawAll();
        return;
    }
    std::int32_t pitch = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(message.getArg(0).asInt64(), INT32_MIN, INT32_MAX));
    // The argument is replaced by what the scale itself reports as selected; with selection off
    // this gives -1, for which no key is invalidated below.
    if (id == "keySelectionChanged")
        pitch = pitchScale->getSelectionMode() != 0 ? pitchScale->getSelectedKey() : -1;
    if (PackedOption::read(view).first & kViewStyleDirectUpdate) {
        view->redraw(bounds());
        return;
    }
    if (isPlayable(pitch)) view->invalidate(painter->getKeyRect(pitch, *pitchScale, bounds()));
}

// ---- NoteLabelView ---------------------------------------------------------------------------------------

NoteLabelView::NoteLabelView(PitchScale* shown, const Rect& size) : UserControl(size), scale(shown) {
    // Paired with the removal in the destructor, which has the same null check.
    if (scale) tz::addObserver(scale->asUnknown(), this);
}

NoteLabelView::~NoteLabelView() {
    if (scale) tz::removeObserver(scale->asUnknown(), this);
}

void NoteLabelView::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    IView* view = getView();
    if (!view || !event.port) return;
    const Rect size = view->getSize();
    const Rect whole(0, 0, size.width(), size.height());
    IVisualStyle* style = getVisualStyle();
    if (PackedOption::read(view).first & 0x4)
        event.port->drawRect(RectF(whole),
                             Pen(style ? style->getColor("forecolor", kColorBlack) : kColorBlack, 1.0f));
    // Comes after the frame, so a view without a scale still shows its border.
    if (!scale) return;
    Font font;
    if (style) style->getFont("textfont", font);
    const Color color = style ? style->getColor("textcolor", kColorBlack) : kColorBlack;
    for (std::int32_t pitch = 0; pitch < PitchScale::kKeyCount; pitch += 12) {
        const std::string text = formatPitchName(Variant(pitch), scale->getNoteNameStyle(pitch)).toUTF8();
        const std::int32_t left = scale->pitchToPixel(pitch);
        const std::int32_t right = scale->pitchToPixel(pitch + 1);
        // Widened by 18 pixels on both sides, because a label is often wider than its key: a key
        // from 100 to 110 gets a box from 82 to 128.
        Rect box(left - 18, 0, right + 18, whole.height() - 3);
        // The text is measured only when its box crosses an edge. For a key from 0 to 10 and a
        // text 30 wide, the box from -18 to 28 moves by 10, and the centred text then runs from 0
        // to 30.
        if (box.left < 0 || box.right > whole.right)
            box.offset(shiftInside(0.5f * static_cast<float>(left + right),
                                   event.port->measureText(text, font).width(), whole.right),
                       0);
        // Tested after the shift, since a moved box can enter or leave the area to be updated.
        if (box.intersects(event.rect))
            event.port->drawText(text, RectF(box), font, Brush(color), kAlignCenter);
    }
}

void NoteLabelView::notify(ISubject* subject, IMessage& message) {
    if (message.getID() != MessageID::kChanged) {
        UserControl::notify(subject, message);
        return;
    }
    if (IView* view = getView()) {
        const Rect size = view->getSize();
        // Scrolling or zooming moves the labels together, so the whole strip is repainted.
        view->invalidate(Rect(0, 0, size.width(), size.height()));
    }
}

} // namespace tz

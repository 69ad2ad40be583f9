/*
 * Starts preset drags from a grab handle and turns what is dragged over a preset component into
 * presets it can take. On the dragging side, mouse events update a ready state from the key bits,
 * and a press that turns into a drag creates, fills and runs a drag operation. Recognised gestures
 * are recast as touches and end in the same operation without the key test. On the receiving side,
 * prepare must run before a drop: it converts and filters the dragged objects and records a text
 * and an icon per row. A drop then hands the accepted items to the component, if it still exists.
 */
#include "library/presets/component/PresetDragDrop.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/drag/DragItemList.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Gestures.h"
#include "platform/gui/views/ThemeCursors.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Image.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(DragControl, UserControl, "DragControl");
DEFINE_CLASS_ABSTRACT(PresetDragHandler, DragHandler, "PresetDragHandler");
DEFINE_CLASS_ABSTRACT(StorePresetDragHandler, DragHandler, "StorePresetDragHandler");

namespace {

TranslatedString loadPreset("Presets", "Load Preset");
TranslatedString ownDrag("Presets", "Preset:");
TranslatedString dragTooltip("Presets", "Click+Drag Preset");

/** The flag a touch turned into a press carries when it came from phase 3. */
constexpr std::uint32_t kFromTouchEnd = 0x100;

} // namespace

const String& loadPresetHeading() { return loadPreset.get(); }
const String& ownDragHeading() { return ownDrag.get(); }

// The once flag makes repeated calls harmless: the three records are registered by the first call
// and later calls do nothing.
void registerPresetDragClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(DragControl::typeInfo).registerClass();
        ClassDescription::Initializer(PresetDragHandler::typeInfo).registerClass();
        ClassDescription::Initializer(StorePresetDragHandler::typeInfo).registerClass();
    });
}

IView* createPresetDragControl(PresetComponent& component, const Rect& bounds) {
    return UserControl::make<PresetDragControl>(component, bounds).detach();
}

// ---- DragControl -----------------------------------------------------------------------------------------

DragControl::DragControl(const Rect& size, const String& title) : UserControl(size, 0, 0, title) {}

// A tooltip can still be up if the control goes without onRemoved having run, so it is hidden
// before the reference is released.
DragControl::~DragControl() {
    if (tooltipView) tooltipView->hide();
}

// The required bits must survive both the event's keys and kKeyMask. With a mask of 0x10, keys
// 0x11 give 0x10 and pass, while keys 0x01 give 0 and fail. A mask of 0 passes for any event, and
// a mask with a bit outside 0x78 can never pass.
bool DragControl::canDrag(const MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    const auto mask = static_cast<std::uint32_t>(dragMask);
    return mask == (mask & event.keys & kKeyMask);
}

void DragControl::fillDragData(IDragOperation& operation) {
    TZ_ASSERT_MAIN_THREAD();
    if (sourceObject) operation.setSource(sourceObject.get());
    if (dataObject) (void)operation.addData(dataObject.get(), 1);
}

// Hovering or pressing changes the frame only while the required keys are held; otherwise the
// image stays "normal". A touch drag doesn't set dragReady, so it may also run with the "normal"
// frame.
const char* DragControl::getFrameName() const {
    TZ_ASSERT_MAIN_THREAD();
    if (dragReady && mouseState == kPressed) return "pressed";
    if (dragReady && mouseState == kHovered) return "mouseover";
    return "normal";
}

void DragControl::applyStyle() {
    TZ_ASSERT_MAIN_THREAD();
    IView* view = getView();
    // Cleared first, so a view without a text property leaves an empty title and not the one from
    // an earlier style.
    title = String();
    VariantData text;
    if (view && view->getProperty(text, kViewText) && text.kind() == VariantData::kString) {
        title = String::fromUTF8(ZorvUtf8Of(text.string).c_str());
        if (text.isOwned() && text.string) text.string->release(); // the property's copy
    }
    IVisualStyle* style = getVisualStyle();
    background.assign(style ? style->getImage("background") : nullptr);
    // This also covers a null style, because the background is then null too; the style pointer
    // can be used freely below. The old offsets stay as they are, which is harmless since draw
    // does nothing without a background.
    if (!background) return;
    imageOffsetX = static_cast<std::int32_t>(std::lround(style->getMetric("padding.left", 0)));
    const float bottom = style->getMetric("padding.bottom", 0);
    // The negated bottom padding stands in when no top padding is given: a bottom of 4 yields an
    // offset of -4, which moves the image up by 4.
    imageOffsetY = static_cast<std::int32_t>(std::lround(style->getMetric("padding.top", -bottom)));
}

void DragControl::onStyleChanged(const ViewEvent& event) {
    UserControl::onStyleChanged(event);
    applyStyle();
}

void DragControl::onAttached(IUnknown* object) {
    UserControl::onAttached(object);
    applyStyle();
}

// Dropping the reference here breaks the chain from tooltip to view to control, which could
// otherwise keep all three alive.
void DragControl::onRemoved(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    UserControl::onRemoved(object);
    if (tooltipView) tooltipView->hide();
    tooltipView = nullptr;
}

void DragControl::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!background || !event.port || !getView()) return;
    const Rect bounds = getView()->getSize();
    const auto width = static_cast<float>(background->getWidth());
    const auto height = static_cast<float>(background->getHeight());
    float left = static_cast<float>(imageOffsetX), top = static_cast<float>(imageOffsetY);
    // Centring needs both offsets to be 0: a 16 wide image in a 40 wide view then starts at 12.
    // With offsets (5, 0) the image is drawn at left 5 and top 0, so the zero is taken literally.
    if (imageOffsetX == 0 && imageOffsetY == 0) {
        left = (static_cast<float>(bounds.width()) - width) / 2;
        top = (static_cast<float>(bounds.height()) - height) / 2;
    }
    event.port->drawImageFrame(background.get(), getFrameName(),
                               RectF(left, top, left + width, top + height));
}

void DragControl::refreshTooltip(bool show) {
    if (tooltip.isEmpty()) return;
    // The user's tooltip switch rules over showing it (hiding it always goes through).
    show = show && ZorvGetHelpManager().areTooltipsOn();
    // The tooltip is made on first showing and reused while it is up. A hide request with none
    // present creates nothing and leaves at the next check.
    if (!tooltipView && show && getView()) {
        tooltipView = adoptRef(ZorvCreateTooltip());
        if (tooltipView) tooltipView->construct(getView(), nullptr);
    }
    if (!tooltipView) return;
    // The text comes from viewTooltip, so a caller that wants a new text shown must set it before
    // calling.
    tooltipView->setText(viewTooltip.toUTF8().c_str());
    if (show) {
        tooltipView->show();
    } else {
        // The tooltip holds the view, which holds this control: kept only while shown.
        tooltipView->hide();
        tooltipView = nullptr;
    }
}

// Acts only when readiness changes, so a stream of move events doesn't set the cursor or rebuild
// the tooltip each time. Key changes are noticed with the next mouse event, since nothing here
// listens to the keyboard.
void DragControl::updateDragReady(const MouseEvent& event) {
    const bool ready = canDrag(event);
    if (ready == dragReady) return;
    dragReady = ready;
    if (ready) {
        (void)ZorvShowThemeCursor(View::getTheme(getView()), cursorName.str());
        if (!tooltip.isEmpty()) {
            viewTooltip = tooltip;
            refreshTooltip(showTooltip);
        }
    } else {
        ZorvResetCursor();
        if (!tooltip.isEmpty()) {
            refreshTooltip(false);
            viewTooltip = title;
        }
    }
}

bool DragControl::onMouseEnter(MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    mouseState = kHovered;
    updateDragReady(event);
    return true;
}

// Besides tracking the keys, this takes the state back from kPressed, which startDrag leaves set
// after the operation has run.
bool DragControl::onMouseMove(MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    mouseState = kHovered;
    updateDragReady(event);
    return true;
}

bool DragControl::onMouseLeave(MouseEvent&) {
    TZ_ASSERT_MAIN_THREAD();
    mouseState = kNormal;
    // Cleared directly, so that the next enter with the keys held counts as a change and brings
    // the cursor and tooltip back.
    dragReady = false;
    if (!tooltip.isEmpty()) {
        viewTooltip = title;
        refreshTooltip(false);
    }
    return true;
}

bool DragControl::detectDragGesture(const MouseEvent& event) {
    // A press alone is a click: the drag begins once the pointer moves away with the button held.
    return (event.keys & 1) != 0 && getView() && ZorvDetectDrag(getView(), event);
}

// Views that take the forwarded press win over the drag. Readiness is then worked out afresh, as
// the keys may have changed since the last move. False means the keys were missing or the press
// stayed a click; once a drag gesture is detected the press counts as handled, even if no
// operation could be made.
bool DragControl::onMouseDown(MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (forwardToView(event)) return true;
    updateDragReady(event);
    if (!dragReady) return false;
    (void)UserControl::onMouseDown(event);
    if (!detectDragGesture(event)) return false;
    (void)startDrag(false);
    return true;
}

bool DragControl::handleEvent(GUIEvent& event) {
    if (event.eventClass == kTouchEvent) {
        auto& touch = static_cast<TouchEvent&>(event);
        // The touch bits must equal kTouchStart exactly: keys 0x10001 qualify, while 0x30001 leave
        // 0x30000 after masking and go to the base class.
        if ((touch.type == TouchEvent::kBegin || touch.type == TouchEvent::kCancel) &&
            (touch.keys & kTouchMask) == kTouchStart) {
            // The touch becomes a press with the left button bit set. Its position stays at the
            // origin if the touch isn't in the collection or there is no view. The press goes
            // straight to UserControl, so neither the key mask nor detectDragGesture can hold back
            // a touch drag.
            MouseEvent press = MouseEvent::make(MouseEvent::kDown, Point(), touch.keys | 1, touch.time);
            if (touch.touches && getView())
                if (const TouchInfo* info = touch.touches->find(touch.touchId))
                    press.position = getView()->windowToView(info->windowPosition);
            press.inputSource = MouseEvent::kTouchInput;
            if (touch.type == TouchEvent::kCancel) press.keys |= kFromTouchEnd;
            (void)UserControl::onMouseDown(press);
            (void)startDrag(true);
            return true;
        }
    }
    return UserControl::handleEvent(event);
}

// Only the beginning of a gesture listed in kTouchGestures is taken, and only with a view; later
// phases and other kinds go to the base class. The table's numbers must be mapped by
// ZorvGestureKindOf before they are compared with the event's kind.
bool DragControl::onGesture(GestureEvent& event) {
    const std::uint32_t kind = event.kind();
    const bool taken =
        std::any_of(std::begin(kTouchGestures), std::end(kTouchGestures),
                    [kind](const auto& gesture) { return ZorvGestureKindOf(gesture[0]) == kind; });
    IView* view = getView();
    if (!taken || event.phase() != GestureEvent::kBegin || !view) return UserControl::onGesture(event);
    // The touches come without kind bits; the recognised gesture is the touch that begins a drag.
    TouchInfo info;
    info.id = 1;
    info.state = TouchEvent::kBegin;
    info.time = static_cast<std::int64_t>(event.time * 1000);
    // Converted to window coordinates because handleEvent converts the position back with
    // windowToView.
    info.windowPosition = view->viewToWindow(event.position);
    // The collection points at the local info, so it is valid only during the handleEvent call
    // below and must not be kept.
    const TouchCollection touches{&info, 1};
    TouchEvent touch;
    touch.time = event.time;
    // Other touch bits are removed before the start bit is set, or the exact comparison in
    // handleEvent would fail: 0x50001 becomes 0x10001.
    touch.keys = (event.keys & ~kTouchMask) | kTouchStart;
    touch.inputSource = MouseEvent::kTouchInput;
    touch.touches = &touches;
    // Must match the id in info, since handleEvent looks the position up by it.
    touch.touchId = info.id;
    return handleEvent(touch);
}

ITouchHandler* DragControl::createTouchHandler(const TouchEvent&) {
    IView* view = getView();
    if (!view || !view->isVisible()) return nullptr;
    auto* handler = new TouchHandler(*this);
    for (const auto& [kind, flags] : kTouchGestures)
        handler->addRequiredGesture(kind, flags);
    return handler;
}

DragControl::TouchHandler::TouchHandler(DragControl& control) : control(&control) {}

void DragControl::TouchHandler::addRequiredGesture(std::uint32_t kind, std::uint32_t flags) {
    TZ_ASSERT_MAIN_THREAD();
    gestures.emplace_back(kind, flags);
}

// Gestures are registered before the touch is handled, because handling it may already run a drag.
// If the control is gone, nothing is registered and handleTouch refuses the touch.
void DragControl::TouchHandler::begin(const TouchEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (DragControl* target = control.get())
        if (IView* view = target->getView())
            for (const auto& [kind, priority] : gestures)
                (void)ZorvAddGesture(view, ZorvGestureKindOf(static_cast<std::int32_t>(kind)),
                                     static_cast<std::int32_t>(priority));
    (void)handleTouch(event);
}

bool DragControl::TouchHandler::handleTouch(const TouchEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    DragControl* target = control.get();
    if (!target) return false;
    ObjectRef<DragControl> held(target); // a drag may run a nested loop that lets the view go
    // handleEvent takes a modifiable event, so it works on a copy and the caller's stays
    // unchanged.
    TouchEvent copy = event;
    return held->handleEvent(copy);
}

// Nothing to undo: the handler keeps no state per touch, and a drag is run from within the touch
// event that starts it.
void DragControl::TouchHandler::end(bool) {}

// The source, data and touch flag must be in place before run, and dragStarting is the last hook
// ahead of it. True says that an operation was run, not that anything was dropped, as the result
// of run is ignored.
bool DragControl::startDrag(bool touch) {
    TZ_ASSERT_MAIN_THREAD();
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out) != kResultOk ||
        !out)
        return false;
    ObjectRef<IDragOperation> operation = adoptRef(static_cast<IDragOperation*>(out));
    operation->setTouchInput(touch);
    fillDragData(*operation);
    mouseState = kPressed;
    ZorvResetCursor();
    dragStarting();
    (void)operation->run();
    return true;
}

// ---- PresetDragControl -----------------------------------------------------------------------------------

PresetDragControl::PresetDragControl(PresetComponent& owner, const Rect& size)
    : DragControl(size, String()), owner(&owner) {
    tooltip = dragTooltip.get();
    // Lies within kKeyMask (0x78); a bit outside it would make canDrag refuse every mouse press.
    dragMask = 16;
}

// Replaces the base version without calling it, so sourceObject and dataObject have no effect
// here. Without a mediator the drag still runs, with a source but no data.
void PresetDragControl::fillDragData(IDragOperation& operation) {
    operation.setSource(owner->asUnknown());
    if (IPresetMediator* mediator = owner->getMediator()) (void)operation.addData(mediator, 1);
}

// ---- PresetDragHandler -----------------------------------------------------------------------------------

PresetDragHandler::PresetDragHandler(IView* view, PresetComponent& owner)
    : DragHandler(view), owner(&owner) {}

PresetDragHandler::~PresetDragHandler() = default;

// Texts and icons are pushed together so that one index fits both lists, and they are recorded
// even when there is no sprite. The sprite item gets the count after the push: the first preset
// gets 2 below a heading, or 1 without one.
void PresetDragHandler::addRow(const String& text, IImage* icon) {
    rows.push_back(text);
    rowIcons.emplace_back(icon);
    if (StandardSpriteDrawable* picture = getSpriteDrawable())
        picture->addItem(icon, text, static_cast<std::int32_t>(rows.size()), getSpriteFont(), Brush());
}

// Meant for one call per handler, since the rows and the preset count are added to and never
// reset. The heading gets an empty icon to keep both lists in step, and it doesn't count towards
// the limit on preset rows.
bool PresetDragHandler::prepare(IUnknown* data, IObjectFilter* classFilter, const String& heading) {
    TZ_ASSERT_MAIN_THREAD();
    if (!heading.isEmpty()) {
        rows.push_back(heading);
        rowIcons.emplace_back();
        addSpriteText(heading, 0);
    }
    filter = classFilter;
    setSpriteUpdating(true);
    collectItems(data, nullptr);
    buildSprite();
    // The filter isn't retained, so the pointer is cleared once the items are collected;
    // convertItem would otherwise reach for it after the caller's filter may have gone.
    filter = nullptr;
    setSpriteUpdating(false);
    buildSprite();
    return !getItems().empty();
}

namespace {

/** The preset another handler than the first makes of location's file by its extension that filter
    takes, or null. */
ObjectRef<IPreset> openWithOtherHandlers(const Url& location, IObjectFilter& filter) {
    String extension;
    if (!location.getExtension(extension)) return {};
    PresetFileRegistry& registry = presetFileRegistryInstance();
    for (std::int32_t index = 1; index < registry.countHandlers(); index++) {
        IPresetHandler* handler = registry.getHandler(index);
        if (!handler) continue;
        for (std::int32_t at = 0;; at++) {
            const FileType type = handler->getFileTypeAt(at);
            // A type with neither extension nor MIME type ends the handler's list. One with only a
            // MIME type doesn't end it and simply fails the extension comparison.
            if (type.getExtension().isEmpty() && type.getMimeType().isEmpty()) break;
            if (type.getExtension().compare(extension, IString::kIgnoreCase) != 0) continue;
            ObjectRef<IPreset> preset = handler->openPreset(location, nullptr);
            // A preset that can't be opened or that the filter refuses doesn't end the search; the
            // remaining types and handlers are still tried.
            if (preset && filter.matches(preset.get())) return preset;
        }
    }
    return {};
}

/** The class a preset was made for: the plug-in manager's description when "Class:ID" names a class it
    knows, else the texts of the meta information. */
PlugInClass classInfoOf(IAttributes* meta) {
    PlugInClass info;
    if (!meta) return info;
    String idText;
    Attributes::readString(*meta, idText, MetaInfo::kClassID);
    UID id;
    if (!idText.isEmpty() && id.fromString(idText)) {
        PlugInClassDescription description;
        if (ZorvGetPlugInManager().getClassDescription(id, description)) {
            info.assign(description);
            return info;
        }
        // An ID the manager doesn't know is still kept, and the name and categories are then
        // filled in from the meta information.
        info.setClassId(id);
    }
    info.setName(MetaInfo::getClassName(*meta));
    info.setCategory(MetaInfo::getCategory(*meta));
    String subCategory;
    Attributes::readString(*meta, subCategory, MetaInfo::kClassSubCategory);
    info.setSubCategory(subCategory);
    return info;
}

} // namespace

// Objects that don't convert to a preset are left out. With no filter set, any preset is accepted;
// a refused one gets a second chance through its file, which needs a URL. Rows are added only for
// presets that pass.
ObjectRef<IUnknown> PresetDragHandler::convertItem(IUnknown* element, IUnknown*) {
    TZ_ASSERT_MAIN_THREAD();
    if (!element) return {};
    ObjectRef<IPreset> preset = presetManagerInstance()->toPreset(element);
    if (!preset) return {};
    if (filter && !filter->matches(preset.get())) {
        Url location;
        if (!preset->getUrl(location)) return {};
        preset = openWithOtherHandlers(location, *filter);
        if (!preset) return {};
    }
    const PlugInClass info = classInfoOf(preset->getMetaInfo());
    const String& className = info.getName();
    const String& name = preset->getPresetName();
    String text(name);
    // The class name goes in front only when it adds something: class "Synth" and preset "Bass"
    // give "Synth: Bass", but a preset also called "Synth" stays "Synth". An unnamed preset gets
    // an empty text.
    if (!className.isEmpty() && !(className == name) && !name.isEmpty())
        text = String(className).append(String(": ")).append(name);
    // Counts accepted presets, not rows shown. The first one past kMaxTextRows adds the single
    // "..." row and later ones add none, yet all of them are still returned as items.
    presetRows++;
    if (presetRows <= kMaxTextRows)
        addRow(text, PlugInCategory(info.getCategory(), info.getSubCategory()).findIcon());
    else if (presetRows == kMaxTextRows + 1)
        addRow(String("..."), nullptr);
    return ObjectRef<IUnknown>(preset.get());
}

bool PresetDragHandler::drop(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!DragHandler::drop(event)) return false;
    // The previous flag is saved and put back afterwards, so a drop made while it was already set
    // doesn't clear it for the outer code.
    const bool was = isRestoringFromBrowser();
    setRestoringFromBrowser(true);
    auto accepted = makeRef<DragItemList>(getItems());
    // The component may have gone during the drag; the drop then inserts nothing but still counts
    // as handled.
    if (ObjectRef<PresetComponent> target = owner.lock())
        (void)target->insertData(static_cast<IDragItems*>(accepted.get()), event.session);
    setRestoringFromBrowser(was);
    return true;
}

} // namespace tz

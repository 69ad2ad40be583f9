/*
 * Keeps an ordered list of the views that show a model and offers the drawing, popup and text
 * editing helpers that item models share. A view enters the list through connectView, and its
 * messages arrive in notify, which reorders or unlinks it; single-view work such as styling a text
 * editor takes the front entry. The cell helpers are static and work from the CellDrawInfo they
 * are given, looking up theme and style through the native view. A text edit runs as an operation
 * that listens to both the edited parameter and the editor view. The view list and the title cache
 * belong to the main thread.
 */
#include "framework/controls/listmodels/ItemModel.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/drawing/DefaultFont.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/controls/colors/ColorConversion.h"
#include "framework/controls/core/BoxedGeometry.h"
#include "framework/controls/core/PopupSelector.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/TextControls.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/ImageModifier.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"

#include "platform/base/Subject.h"
#include "platform/gui/views/View.h"
#include <algorithm>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

namespace tz {

// Subclasses are made by their owners; the base class is not registered for creation by name.
DEFINE_CLASS(ItemModel, Object, "ItemModel");
// Known to the class library by name, but made only by the models: made by name it is a plain Object (the
// record carries the root's factory).
constinit ClassDescription ItemModel::BoxedEditInfo::typeInfo(&Object::typeInfo, &newInstanceOf<Object>,
                                                              "ItemModel::BoxedEditInfo");

// The list is deliberately not copied: the copy is not registered as an observer of those views,
// yet its destructor would try to unregister from each of them.
ItemModel::ItemModel(const ItemModel& other) : Implements(other) {}

// Takes the first node afresh on each round, because unlink erases the node it is given and so
// invalidates that iterator.
ItemModel::~ItemModel() {
    while (!views.empty())
        unlink(views.begin());
}

// Compares addresses first and asks for object identity only when they differ, since one view may
// be passed in through different interface pointers. Null finds nothing.
std::list<IUnknown*>::iterator ItemModel::findView(IUnknown* face) {
    if (!face) return views.end();
    for (auto node = views.begin(); node != views.end(); ++node)
        if (*node == face || isSameObject(*node, face)) return node;
    return views.end();
}

// The pointer is read before the erase destroys the node. The view is off the list before
// removeObserver runs, so a call back into the model at that point no longer finds it. Iterators
// to other nodes stay valid.
void ItemModel::unlink(std::list<IUnknown*>::iterator node) {
    IUnknown* view = *node;
    views.erase(node);
    tz::removeObserver(view, this);
}

// The duplicate test goes through findView, so a second face of a connected view is refused too.
// That keeps one node and one observer registration per view, which the single removeObserver in
// unlink relies on.
void ItemModel::connectView(IUnknown* view) {
    TZ_ASSERT_MAIN_THREAD();
    if (!view || findView(view) != views.end()) return;
    views.push_back(view);
    tz::addObserver(view, this);
}

void ItemModel::disconnectView(IUnknown* view) {
    TZ_ASSERT_MAIN_THREAD();
    auto node = findView(view);
    if (node != views.end()) unlink(node);
}

void ItemModel::invalidateViews() {
    // Walks the copy that getViews returns, so a change to the list during the calls does not
    // disturb the loop.
    for (IUnknown* view : getViews())
        if (IView* frame = getNativeView(view)) {
            // Only the extent is used: the area to redraw is given from the view's own origin. A
            // size of (10, 20, 110, 70) invalidates (0, 0, 100, 50).
            const Rect size = frame->getSize();
            frame->invalidate(Rect(0, 0, size.width(), size.height()));
        }
}

// Calls each view's observer face directly instead of signalling through a subject. A view without
// that face is skipped, and the adopted reference keeps the face alive during its call.
void ItemModel::sendUpdateColumns() {
    Message message{MutableCString("updateColumns")};
    // Copied: a view may disconnect while it takes the columns again.
    for (IUnknown* view : getViews())
        if (auto observer = adoptRef(tz::queryInterface<IObserver>(view))) observer->notify(this, message);
}

// Sorts out the message id before searching the list, so other messages cost only the string
// compares; they are not handed on to the base class. With views A, B, C, "viewRemoved" from A
// gives B, C, A, and "viewAttached" from C then gives C, B, A.
void ItemModel::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const char* id = message.getID().str();
    const bool attached = std::strcmp(id, "viewAttached") == 0;
    const bool focused = std::strcmp(id, "viewFocused") == 0;
    const bool removed = std::strcmp(id, "viewRemoved") == 0;
    const bool destroyed = std::strcmp(id, "destroyed") == 0;
    if (!attached && !focused && !removed && !destroyed) return;
    auto node = findView(subject);
    // Messages from a subject that is not a connected view are ignored, even when the id matches.
    if (node == views.end()) return;
    // Handled ahead of the focus rule and the reordering, because the pointer must not stay in the
    // list once the view is gone.
    if (destroyed) {
        unlink(node);
        return;
    }
    if (focused && !followsFocus()) return;
    if (removed) {
        // A removed view stays connected and observed, just last in rank. The splice relinks the
        // existing node within the list, so nothing is allocated and iterators stay valid.
        if (std::next(node) != views.end()) views.splice(views.end(), views, node);
    } else if (node != views.begin()) {
        views.splice(views.begin(), views, node);
    }
}

// ---- cell drawing
// ---------------------------------------------------------------------------------------------

Rect ItemModel::checkBoxRect(const Rect& cell, std::int32_t side, std::uint32_t placement) {
    // Worked out in 64 bits: a cell at the edge of the coordinate range must not overflow.
    auto clamp = [](std::int64_t v) {
        // Limits a coordinate to the 32-bit range before narrowing; a box pushed past the edge of
        // that range gets cut there and may lose some of its side.
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // A negative side counts as 0 and gives an empty rectangle.
    const std::int64_t s = std::max(side, 0);
    const std::int64_t left = cell.left, right = cell.right, top = cell.top, bottom = cell.bottom;
    // For a cell from 10 to 31 and a side of 8 this is 10 + 10 - 4 = 16, so the box spans 16 to
    // 24. A box larger than the cell sticks out on both sides: cell 0 to 10 with side 16 gives -3
    // to 13.
    std::int64_t x = left + (right - left) / 2 - s / 2;
    if (placement & kCheckBoxLeft)
        x = left;
    else if (placement & kCheckBoxRight)
        x = right - s;
    const std::int64_t y = top + (bottom - top) / 2 - s / 2;
    return Rect(clamp(x), clamp(y), clamp(x + s), clamp(y + s));
}

bool ItemModel::drawCheckBox(ITheme* theme, const CellDrawInfo& info, bool checked, bool enabled,
                             std::uint32_t placement) {
    if (!theme || !info.port) return false;
    const float metric = theme->getThemeMetric(ITheme::kMetricCheckBoxSize);
    // Converting NaN, infinity or an out-of-range float to an integer is undefined, so the metric
    // is checked and limited before the cast. A metric that is not finite gives side 0.
    const auto side =
        std::isfinite(metric) ? static_cast<std::int32_t>(std::clamp(metric, 0.0f, 4096.0f)) : 0;
    return theme->drawElement(*info.port, checkBoxRect(info.rect, side, placement), ITheme::kElementCheckBox,
                              2 + (checked ? 1 : 0), enabled ? ITheme::kLookNormal : ITheme::kLookDisabled);
}

Color ItemModel::titleColor(const CellDrawInfo& info, bool enabled) {
    Color color = info.style.textColor;
    if (enabled) return color;
    // The style's back colour is not blended in here. The alpha is replaced, whatever it was
    // before, so what is already painted under the title shows through.
    if (info.state & CellDrawInfo::kSelected) {
        color.alpha = 127;
        return color;
    }
    blendPixelRGBA(color, info.style.backColor, 0.5f);
    return color;
}

IView* ItemModel::getNativeView(IUnknown* view) {
    if (auto frame = adoptRef(tz::queryInterface<IView>(view))) return frame.get(); // alive while asked
    auto* control = unknown_cast<UserControl>(view);
    return control ? control->getView() : nullptr;
}

// The reference taken by the query ends with this function. A caller that wants the style beyond
// the life of the view's own reference has to retain it.
IVisualStyle* ItemModel::getViewStyle(IUnknown* view) {
    IView* frame = getNativeView(view);
    Variant value;
    if (!frame || !frame->getProperty(value, kViewVisualStyle)) return nullptr;
    auto style = adoptRef(tz::queryInterface<IVisualStyle>(value.asUnknown()));
    return style.get(); // not retained for the caller: the view keeps its style
}

ITheme* ItemModel::getViewTheme(IUnknown* view) {
    IView* frame = getNativeView(view);
    if (!frame) return nullptr;
    Variant value;
    if (!frame->getProperty(value, kViewTheme)) return nullptr;
    auto theme = adoptRef(tz::queryInterface<ITheme>(value.asUnknown()));
    return theme.get(); // not retained for the caller: the view keeps its theme
}

namespace {

/** image drawn by painter into a bitmap of rect's pixels with every pixel's alpha scaled by opacity. */
ObjectRef<IBitmap> fadedCopy(IIconPainter& painter, IImage* image, const Rect& rect, float scale,
                             const CellStyle& style, float opacity) {
    const std::int32_t width = rect.width(), height = rect.height();
    // Empty and very large cells are turned down before a bitmap is allocated; drawIcon then
    // reports false and the disabled icon is not drawn.
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
    auto bitmap = adoptRef(ZorvGetGraphicsHelper().createBitmap(width, height, kBitmapARGB32, scale));
    if (!bitmap) return nullptr;
    {
        // The inner block ends the port's life before the pixels are read below, so drawing into
        // the bitmap is over by then.
        auto port = adoptRef(bitmap->createPort());
        if (!port) return nullptr;
        // Drawn at the bitmap's own origin; the position of the cell only matters later, when the
        // result is put on the real port.
        painter.drawIcon(*port, image, Rect(0, 0, width, height), style.textColor, style.imageOptions);
    }
    // Runs over the pixel size, not width and height: the bitmap is created with a content scale,
    // so its pixel count can differ from its logical size.
    for (std::int32_t y = 0; y < bitmap->getPixelHeight(); ++y)
        for (std::int32_t x = 0; x < bitmap->getPixelWidth(); ++x) {
            Color pixel = bitmap->getPixel(x, y);
            if (pixel.alpha == 0) continue;
            // Adding 0.5 rounds to nearest. At opacity 0.4, alpha 255 becomes 102, 128 becomes 51
            // and 1 becomes 0. The opacity must lie between 0 and 1 for the result to fit a byte.
            pixel.alpha = static_cast<std::uint8_t>(static_cast<float>(pixel.alpha) * opacity + 0.5f);
            bitmap->setPixel(x, y, pixel);
        }
    return bitmap;
}

} // namespace

bool ItemModel::drawIcon(IImage* image, const CellDrawInfo& info, bool enabled) {
    if (!image || !info.port) return false;
    ITheme* theme = getViewTheme(info.view);
    // The shared painter stands in only when the view has no theme. A theme that returns no
    // painter makes the call fail instead of falling back.
    IIconPainter* painter = theme ? theme->getIconPainter() : ZorvGetIconPainter();
    if (!painter) return false;
    if (enabled) {
        painter->drawIcon(*info.port, image, info.rect, info.style.textColor, info.style.imageOptions);
        return true;
    }
    // The port has no opacity of its own: the icon is drawn once into a bitmap and faded there.
    auto faded =
        fadedCopy(*painter, image, info.rect, info.port->getContentScale(), info.style, kDisabledIconOpacity);
    if (!faded) return false;
    info.port->drawImage(
        faded.get(),
        RectF(0, 0, static_cast<float>(faded->getWidth()), static_cast<float>(faded->getHeight())),
        RectF(info.rect), 0);
    return true;
}

bool ItemModel::drawStateImage(IImage* image, const CellDrawInfo& info, bool pressed) {
    if (!image || !info.port) return false;
    std::int32_t frame = image->getFrameIndex(pressed ? "pressed" : "normal");
    // Only the pressed state has a second choice. A pressed image with neither frame draws
    // nothing, and "normal" is not used in its place.
    if (frame < 0 && pressed) frame = image->getFrameIndex("normalOn");
    if (frame < 0) return false;
    info.port->drawImageFrame(image, frame, RectF(info.rect));
    return true;
}

std::int32_t ItemModel::textAlignment(std::int32_t alignment) {
    switch (alignment) {
    case 1:
        return kAlignLeft | kAlignVCenter;
    case 2:
        return kAlignRight | kAlignVCenter;
    default:
        return kAlignCenter;
    }
}

namespace {

/** The title shortened to width with "…" at its end. Lists redraw the same rows again and again (scrolling,
    selection, hover), and shortening lays the text out several times, so the last results are kept: up to
    kShortenedTitles, all forgotten when full. Main thread only, as all drawing. */
const std::string& shortenedTitle(const std::string& text, const Font& font, float width)
    TZ_REQUIRES(theMainThread) {
    static constexpr std::size_t kShortenedTitles = 1024;
    static std::unordered_map<std::string, std::string> shortened TZ_GUARDED_BY(theMainThread);
    // The key holds everything passed to the shortening that can vary: face, size, style, width
    // and text. The separators keep neighbouring numbers apart; without them style 1 with width 20
    // and style 12 with width 0 would both read "120.000000". The text comes last, so its content
    // cannot blur the fields before it.
    std::string key;
    key.reserve(text.size() + font.face.size() + 32);
    key.append(font.face).append(1, '\0');
    key.append(std::to_string(font.size)).append(1, ' ').append(std::to_string(font.style)).append(1, ' ');
    key.append(std::to_string(width)).append(1, '\0').append(text);
    auto found = shortened.find(key);
    if (found != shortened.end()) return found->second;
    // Clearing happens only on a miss with a full table, and it ends the references handed out
    // earlier. A caller must therefore be done with its result before asking for another title.
    // Mere growth of the map leaves references valid.
    if (shortened.size() >= kShortenedTitles) shortened.clear();
    std::string result;
    // When shortening fails, the full text is stored as the result, so the same title is not tried
    // again while the entry lasts.
    if (!ZorvGetGraphicsHelper().shortenText(result, text, font, width, IGraphicsHelper::kShortenEnd))
        result = text;
    return shortened.emplace(std::move(key), std::move(result)).first->second;
}

} // namespace

bool ItemModel::drawTitle(const CellDrawInfo& info, const String& title, bool enabled, std::int32_t fontStyle,
                          std::int32_t alignment) {
    TZ_ASSERT_MAIN_THREAD();
    if (!info.port || title.isEmpty()) return false;
    Font font = info.style.font;
    // The extra bits are added to the cell font's own style; they cannot switch a style off.
    font.style |= fontStyle;
    const std::string text = title.toUTF8();
    // Subtracts in 64 bits so extreme coordinates do not overflow, and turns an inverted cell into
    // width 0: left 10 and right 4 give 0, not -6.
    const auto width = static_cast<float>(std::max<std::int64_t>(
        0, static_cast<std::int64_t>(info.rect.right) - static_cast<std::int64_t>(info.rect.left)));
    const std::string& shortened = shortenedTitle(text, font, width);
    // A cell too narrow for any text counts as handled, so the caller gets true although nothing
    // was drawn.
    if (shortened.empty()) return true;
    info.port->drawText(shortened, RectF(info.rect), font, titleBrush(info, enabled),
                        textAlignment(alignment));
    return true;
}

bool ItemModel::showContentPopup(IUnknown* content, const CellEditInfo& edit) {
    if (!content) return false;
    auto selector = adoptRef(createPopupSelector());
    if (!selector) return false;
    IView* view = getNativeView(edit.view);
    if (ITheme* theme = getViewTheme(edit.view)) selector->setTheme(theme);
    selector->setSecondSetting(0);
    PopupPlacement placement;
    placement.view = view;
    // The anchor is an empty rectangle at the cell's lower left corner: a cell (10, 20, 110, 40)
    // gives (10, 40, 10, 40). Without a rectangle the placement keeps its default one.
    if (edit.rect)
        placement.rect = Rect(edit.rect->left, edit.rect->bottom, edit.rect->left, edit.rect->bottom);
    placement.minSize = Point(-kPopupNoLimit, -kPopupNoLimit);
    placement.maxSize = Point(kPopupNoLimit, kPopupNoLimit);
    return selector->showContent(content, "TreeMenu", placement);
}

namespace {

/** The outcome of a text edit in an editor view: the text at each commit; canceled when the editor goes
    without one. Holds itself while the editor lives. */
class TextEditOperation final : public Implements<AsyncOperation, IParamListener> {
public:
    TextEditOperation(StringParam& param, IView& editor) : param(&param), editor(&editor) {}

    // To be called once per operation, since the retain is balanced by the single release in
    // notify. Until the editor says "destroyed", the operation stays alive even if nobody else
    // holds it.
    void start() TZ_REQUIRES(theMainThread) {
        retain(); // let go when the editor goes
        // Its subject face, compared by address: a view saying "destroyed" can no longer be asked.
        if (auto face = adoptRef(tz::queryInterface<ISubject>(editor))) subject = face.get();
        tz::addObserver(editor, this);
        param->connect(this, 0);
        setState(kStarted);
    }

    bool paramChanged(IParameter*) override {
        // A state change may lead a listener to close the editor, and notify then drops the
        // operation's hold on itself. This reference keeps the object valid to the end of the
        // function.
        ObjectRef<IAsyncOperation> keep(this);
        if (getState() == kCompleted) setState(kStarted);
        const Variant text = param->getValue();
        // The result is set before the state, so whoever reacts to completion already finds the
        // new text.
        setResult(text);
        setState(kCompleted);
        return true;
    }
    void paramEditing(IParameter*, bool) override {}

    void notify(ISubject* from, IMessage& message) override {
        TZ_ASSERT_MAIN_THREAD();
        // Clearing editor below makes this branch run once; a repeated message cannot release the
        // operation a second time.
        if (editor && from && from == subject && std::strcmp(message.getID().str(), "destroyed") == 0) {
            subject->removeObserver(this); // straight on the face: the view is being destroyed
            editor = nullptr;
            param->connect(nullptr, 0);
            // A text committed earlier stands: closing the editor afterwards leaves the operation
            // completed.
            if (getState() != kCompleted) setState(kCancelled);
            // Has to come last, because it may delete this object. No member may be touched after
            // it.
            release();
            return;
        }
        AsyncOperation::notify(from, message);
    }

private:
    ObjectRef<StringParam> param;
    IView* editor TZ_GUARDED_BY(
        theMainThread); // not retained: the item view that shows it lets it go, which ends the edit
    ISubject* subject TZ_GUARDED_BY(theMainThread) = nullptr;
};

/** The editor's style: the eight text and title keys of the view's style, with their defaults. */
ObjectRef<IVisualStyle> editorStyle(IUnknown* view) {
    auto style = adoptRef(ZorvCreateVisualStyle("ItemEditor"));
    if (!style) return style;
    // The view may have no style, in which case each key gets its default. The fallbacks build on
    // one another: the title font starts from the resolved text font, and the title colour falls
    // back to the resolved text colour. The values are copied into a new style, separate from the
    // view's.
    IVisualStyle* from = ItemModel::getViewStyle(view);
    Font textFont = getDefaultFont();
    if (from) from->getFont("textfont", textFont);
    Font titleFont = textFont;
    if (from) from->getFont("titlefont", titleFont);
    const Color textColor = from ? from->getColor("textcolor", Color(0, 0, 0)) : Color(0, 0, 0);
    style->setFont("textfont", textFont);
    style->setMetric("textalign", from ? from->getMetric("textalign", 0) : 0);
    style->setColor("textcolor", textColor);
    style->setColor("backcolor",
                    from ? from->getColor("backcolor", Color(255, 255, 255)) : Color(255, 255, 255));
    style->setFont("titlefont", titleFont);
    style->setColor("titlecolor", from ? from->getColor("titlecolor", textColor) : textColor);
    style->setColor("titlecolor.bright",
                    from ? from->getColor("titlecolor.bright", Color(255, 255, 255)) : Color(255, 255, 255));
    style->setMetric("titlecolor.threshold", from ? from->getMetric("titlecolor.threshold", 0.35f) : 0.35f);
    return style;
}

/** The class an editor view reports: the view's own, else its control's (native views answer no
    framework face, so the query goes on to the control). */
UID editorClassOf(IView& editor) {
    const UID own = getViewClassID(&editor);
    if (own != UID()) return own;
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(&editor));
    IViewController* controller = host ? host->getController() : nullptr;
    return controller ? getViewClassID(controller) : UID();
}

void setObjectProperty(IView& view, std::int32_t property, IUnknown* object) {
    VariantData value;
    value.type = VariantData::kObject; // the view keeps its own reference
    value.object = reinterpret_cast<IScriptable*>(object);
    view.setProperty(property, value);
}

} // namespace

ObjectRef<IAsyncOperation> ItemModel::editTextInPopup(const String& text, IUnknown*,
                                                      const CellEditInfo* edit) {
    TZ_ASSERT_MAIN_THREAD();
    auto param = makeRef<StringParam>();
    // Set before the operation listens to the parameter, so the starting text does not count as a
    // commit.
    param->setValue(Variant(text), false);
    ObjectRef<IView> editor = createView(TextEditor::kClassID);
    IParameterControl* control = editor ? getParameterControl(editor.get()) : nullptr;
    if (!control) return adoptRef(static_cast<IAsyncOperation*>(AsyncOperation::createFailed()));
    UserControl::setupView(*editor, Rect(), 0, 0, String());
    control->setParameter(param.get());
    if (auto style = editorStyle(firstView())) setObjectProperty(*editor, kViewVisualStyle, style.get());

    auto operation = makeRef<TextEditOperation>(*param, *editor);
    // Observation begins before the editor is shown, so an editor that goes away while being
    // opened still ends the operation.
    operation->start();
    bool shown = false;
    if (edit) {
        if (auto itemView = adoptRef(tz::queryInterface<IItemView>(edit->view))) {
            // Only a press can be continued inside the editor. The tests that follow go from the
            // event to the editor's class to the item view, which is asked only when the first two
            // hold; any other combination opens the popup form.
            const bool pressed = edit->event && edit->event->eventClass == kMouseEvent;
            if (pressed && editorClassOf(*editor) == kInlineEditorClass &&
                itemView->acceptsEditorEvent(*edit->event)) {
                shown = itemView->openEditor(editor.get(), true);
                // The press that started the edit goes on inside the editor.
                IView* from = getNativeView(edit->view);
                auto host = adoptRef(tz::queryInterface<IViewControllerHost>(editor.get()));
                // The editor must be open first, because the conversion below needs its place in
                // the window.
                if (shown && from && host && host->getController()) {
                    MouseEvent moved = *static_cast<const MouseEvent*>(edit->event);
                    // Goes from the item view's coordinates to the window's and on to the
                    // editor's. With the view at (100, 50) and the editor at (120, 80) in the
                    // window, (30, 40) becomes (130, 90) and then (10, 10). The original event is
                    // left unchanged, as a copy is sent.
                    moved.position = editor->windowToView(from->viewToWindow(moved.position));
                    host->getController()->handleEvent(moved);
                }
            } else {
                shown = itemView->openEditor(editor.get(), false);
            }
        }
    } else if (auto itemView = adoptRef(tz::queryInterface<IItemView>(firstView()))) {
        shown = itemView->openEditor(editor.get(), true);
    }
    // An editor nobody shows goes here, which cancels the operation.
    editor = nullptr;
    return ObjectRef<IAsyncOperation>(operation->asOperation());
}

bool ItemModel::invokeMethod(Variant& result, IMessage& message) {
    if (std::strcmp(message.getID().str(), "doPopup") != 0) return Object::invokeMethod(result, message);
    IUnknown* content = message.getArg(0).asUnknown();
    auto* record = unknown_cast<BoxedEditInfo>(message.getArg(1).asUnknown());
    if (content && record) {
        // The edit passed on points into the record's fields, so the record has to outlive the
        // call even if the popup's work drops the script's reference to it.
        const ObjectRef<BoxedEditInfo> keep(record);
        showContentPopup(content, record->getEditInfo());
    }
    result = Variant(true);
    return true;
}

// ---- ItemModel::BoxedEditInfo
// --------------------------------------------------------------------------------

ItemModel::BoxedEditInfo::BoxedEditInfo(const CellEditInfo& info) : reserved(info.reserved) {
    // Only objects can be held weakly; any other view reads empty.
    if (info.view && Object::castFrom(info.view)) view = info.view;
    // Without a rectangle the default one stays, and that an edit had none is not remembered.
    if (info.rect) rect = *info.rect;
    // The event class tells which type the event really has, so it must be tested before the cast
    // to MouseEvent.
    if (info.event && info.event->eventClass == kMouseEvent) {
        event = *static_cast<const MouseEvent*>(info.event);
        hasEvent = true;
    }
}

CellEditInfo ItemModel::BoxedEditInfo::getEditInfo() const {
    CellEditInfo info;
    info.view = view.get();
    // Set even when the original edit had no rectangle, so users of a rebuilt edit, such as
    // showContentPopup, see the default rectangle instead of null.
    info.rect = &rect;
    info.reserved = reserved;
    info.event = hasEvent ? &event : nullptr;
    return info;
}

bool ItemModel::BoxedEditInfo::getProperty(Variant& value, const char* name) const {
    if (!name) return false;
    if (std::strcmp(name, "view") == 0) {
        // Cleared first, so a view that is gone reads as an empty value with a true return: the
        // name is known, there is just nothing behind it.
        value.clear();
        if (auto face = adoptRef(tz::queryInterface<IScriptable>(view.get())))
            value.setObjectShared(face.get());
        return true;
    }
    if (std::strcmp(name, "rect") == 0) {
        value.clear();
        // Each read creates a new object from the copy, and the value takes over its reference.
        // Changes a script makes to that object do not reach the record.
        value.adoptObject(new Boxed::Rect(rect));
        return true;
    }
    if (std::strcmp(name, "editEvent") == 0) {
        value.clear();
        if (hasEvent) value.adoptObject(new Boxed::MouseEvent(event));
        return true;
    }
    return Object::getProperty(value, name);
}

// Refuses each name without asking the base class, so inherited properties cannot be set through
// this record either.
bool ItemModel::BoxedEditInfo::setProperty(const char*, const Variant&) { return false; }

} // namespace tz

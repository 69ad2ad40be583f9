/*
 * Lays one or two sprites over a view and moves those instead of painting into the view. The base
 * class builds the fill colour and the sprite, while the derived cursors work out rectangles from
 * their stored position and the view's size. Position and visibility may be set before a sprite
 * exists, since attaching reads the stored values. The sprite class is picked once per process,
 * and the fill is prepared to suit it.
 */
#include "library/editing/tools/EditCursor.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "framework/application/gui/GuiServices.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>

namespace tz {

namespace {

/** The graphics helper whose presence brings sprites of their own. */
constexpr UID kGraphicsHelper{0x7D5EDF01, 0x7830, 0x420C, 0xBE, 0x12, 0x54, 0x12, 0xE5, 0xC2, 0x20, 0x69};
constexpr UID kHelperSpriteClass{0x0876288A, 0xBEB8, 0xF243, 0x94, 0xDF, 0x63, 0xD7, 0xC7, 0xCB, 0x68, 0xD1};

// Answers null when the view is null, lacks the property or holds an object with no such
// interface. The reference taken here is dropped on return, so use the pointer at once and do not
// store it.
IVisualStyle* visualStyleOf(const IView* view) {
    Variant value;
    if (!view || !view->getProperty(value, kViewVisualStyle)) return nullptr;
    IUnknown* object = value.asUnknown();
    ObjectRef<IVisualStyle> style = object ? adoptRef(tz::queryInterface<IVisualStyle>(object)) : nullptr;
    return style.get(); // the view keeps it
}

} // namespace

DEFINE_CLASS_ABSTRACT(AbstractEditCursor, Object, "AbstractEditCursor");
DEFINE_CLASS_ABSTRACT(BasicEditCursor, AbstractEditCursor, "BasicEditCursor");
DEFINE_CLASS(EditCursor, BasicEditCursor, "EditCursor");
DEFINE_CLASS(CrossHairCursor, AbstractEditCursor, "CrossHairCursor");

bool registerEditCursorClasses() {
    TZ_ASSERT_MAIN_THREAD();
    // The flag lets the function be called again without registering the classes twice.
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(AbstractEditCursor::typeInfo).registerClass();
        ClassDescription::Initializer(BasicEditCursor::typeInfo).registerClass();
        ClassDescription::Initializer(EditCursor::typeInfo).registerClass();
        ClassDescription::Initializer(CrossHairCursor::typeInfo).registerClass();
    });
    return true;
}

// Tools make their cursors by name in every program that links the tools.
KERNEL_INIT_HOOK(registerEditCursorClasses, "EditCursor", 100);

const UID& getEditCursorSpriteClass() {
    // The helper is created only to learn whether it exists and is released at once. The answer is
    // static, so a helper that becomes available after the first call changes nothing.
    static const UID chosen = [] {
        void* helper = nullptr;
        if (ZorvGetPlugInManager().createInstance(kGraphicsHelper, IUnknown::iid, &helper) == kResultOk &&
            helper) {
            static_cast<IUnknown*>(helper)->release();
            return kHelperSpriteClass;
        }
        return kSpriteClass;
    }();
    return chosen;
}

// ---- SolidDrawable --------------------------------------------------------------------------------------

void SolidDrawable::draw(IGraphicsPort& port, const Rect& rect) {
    Rect area = rect;
    // Only the part inside the clip is filled, and the port is left alone when nothing overlaps.
    // The opacity is not applied here, only reported by getOpacity().
    if (!area.intersect(port.getClipBounds())) return;
    Brush brush(color);
    brush.kind = brushKind;
    brush.object = brushObject;
    port.fillRect(RectF(static_cast<float>(area.left), static_cast<float>(area.top),
                        static_cast<float>(area.right), static_cast<float>(area.bottom)),
                  brush);
}

void SolidDrawable::makeOpaque() {
    // The alpha must be read before the next line overwrites it. The factor is 1/255, so an alpha
    // of 128 gives an opacity of about 0.502. A second call would read 255 and set the opacity to
    // 1.
    opacity = static_cast<float>(color.alpha) * 0.003921569f;
    color.alpha = 255;
}

// ---- AbstractEditCursor ---------------------------------------------------------------------------------

ObjectRef<SolidDrawable> AbstractEditCursor::makeDrawable() const {
    const ITheme* theme = View::getTheme(view);
    const Color fallback = theme ? theme->getColorByNumber(3, kColorBlack) : kColorBlack;
    const IVisualStyle* style = visualStyleOf(view);
    auto drawable = makeRef<SolidDrawable>(style ? style->getColor("cursorcolor", fallback) : fallback);
    // Helper sprites get the colour with its alpha untouched and an opacity of 1.
    if (getEditCursorSpriteClass() == kSpriteClass) drawable->makeOpaque();
    return drawable;
}

ObjectRef<ISprite> AbstractEditCursor::makeSprite(const Rect& rect, SolidDrawable* drawable) const {
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(getEditCursorSpriteClass(), ISprite::iid, &out) != kResultOk ||
        !out)
        return nullptr;
    // Adopted before construct(), so that a failed construction releases the sprite on return.
    auto sprite = adoptRef(static_cast<ISprite*>(out));
    if (!sprite->construct(view, rect, drawable, 0)) return nullptr;
    sprite->show();
    return sprite;
}

// ---- BasicEditCursor ------------------------------------------------------------------------------------

ObjectRef<SolidDrawable> BasicEditCursor::createDrawable() { return makeDrawable(); }

void BasicEditCursor::attach() {
    // A second attach keeps the sprite already there. If no sprite can be made the member stays
    // null, and a later call tries again.
    if (sprite || !view) return;
    ObjectRef<SolidDrawable> drawable = createDrawable();
    sprite = makeSprite(getSpriteRect(), drawable.get());
}

void BasicEditCursor::detach() {
    if (!sprite) return;
    // Hidden before the reference goes, so it leaves the screen even if something else still holds
    // it.
    sprite->hide();
    sprite = nullptr;
}

void BasicEditCursor::update() {
    if (sprite) sprite->setRect(getSpriteRect());
}

bool BasicEditCursor::isVisible() const { return sprite && sprite->isVisible(); }

void BasicEditCursor::setVisible(bool state) {
    // Showing creates a missing sprite, already shown by makeSprite(). Hiding keeps the sprite for
    // the next time.
    if (state && !sprite) attach();
    if (!sprite || sprite->isVisible() == state) return;
    if (state)
        sprite->show();
    else
        sprite->hide();
}

// ---- EditCursor -----------------------------------------------------------------------------------------

void EditCursor::setPosition(Point position) {
    // Stored even without a sprite, because attach() places the new one from x. The move below
    // keeps the sprite's top and size, so a changed width or view height needs update().
    x = position.x;
    if (sprite) sprite->moveTo(Point(position.x, sprite->getRect().top));
}

Rect EditCursor::getSpriteRect() const {
    const Rect size = view ? view->getSize() : Rect();
    return Rect(x, 0, x + width, size.bottom - size.top);
}

// ---- CrossHairCursor ------------------------------------------------------------------------------------

void CrossHairCursor::createSprites() {
    if (horizontal || vertical || !view) return;
    ObjectRef<SolidDrawable> drawable = makeDrawable();
    // Both lines start with a default rectangle and get their real place from update() below.
    horizontal = makeSprite(Rect(), drawable.get());
    vertical = makeSprite(Rect(), drawable.get());
    update();
}

void CrossHairCursor::attach() {
    // While the cursor is switched off nothing is made. The flag itself is left alone by detach(),
    // so attaching again brings the lines back.
    if (visible) createSprites();
}

void CrossHairCursor::detach() {
    for (ObjectRef<ISprite>* line : {&horizontal, &vertical})
        if (*line) {
            (*line)->hide();
            *line = nullptr;
        }
}

void CrossHairCursor::update() {
    const Rect size = view ? view->getSize() : Rect();
    const std::int32_t viewWidth = size.right - size.left;
    const std::int32_t viewHeight = size.bottom - size.top;
    // With the point at (30, 50), width 1 and a view of 400 by 300, the lines are (0, 50, 400, 51)
    // and (30, 0, 31, 300).
    if (horizontal) horizontal->setRect(Rect(0, point.y, viewWidth, point.y + width));
    if (vertical) vertical->setRect(Rect(point.x, 0, point.x + width, viewHeight));
}

void CrossHairCursor::setPosition(Point position) {
    point = position;
    update();
}

void CrossHairCursor::setVisible(bool state) {
    if (visible == state) return;
    // Stored before the window test, so a change made while the view has no window is remembered
    // for attach().
    visible = state;
    if (!view || !view->getWindow()) return;
    if (state)
        createSprites();
    else
        detach();
}

} // namespace tz

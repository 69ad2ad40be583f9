/*
 * Carries the dragged items through a drag and shows a picture of them that follows the pointer.
 * Preparation turns the data into items, gathers text and icon rows in a drawable and builds the
 * sprite from it; the enter and over events then move that sprite, while leave and drop hide it. A
 * handler may have a target, which receives the same events, so handlers can form a chain. The
 * event methods answer true whatever the target returned. Much of the code asserts the main
 * thread, since the sprite, the help and the enter flag belong to it.
 */
#include "framework/controls/drag/DragHandler.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Debug.h"
#include "framework/application/drawing/DefaultFont.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>

namespace tz {

DEFINE_CLASS(DragHandler, Object, "DragHandler");
DEFINE_CLASS(NullDragHandler, DragHandler, "NullDragHandler");
DEFINE_CLASS(DragHandlerVariant, DragHandler, "DragHandlerVariant");

namespace {

// Set while a drag enter is passed on to a target, so that only the first handler shows help.
bool passingEnterOn TZ_GUARDED_BY(theMainThread) = false;

} // namespace

void registerDragHandlerClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(DragHandler::typeInfo).registerClass();
        ClassDescription::Initializer(NullDragHandler::typeInfo).registerClass();
        ClassDescription::Initializer(DragHandlerVariant::typeInfo).registerClass();
    });
}

DragHandler::DragHandler(IView* view) : view(view), spriteFont(getDefaultFont()), spriteView(view) {}

DragHandler::DragHandler(UserControl& control) : DragHandler(control.getView()) {}

// Hides the sprite here because dragEnd does not: a drag that ends without a leave or a drop would
// otherwise leave it showing.
DragHandler::~DragHandler() {
    items.clear();
    drawable = nullptr;
    target = nullptr;
    if (sprite) sprite->hide();
}

// Items, drawable and sprite are left out, so a copy needs its own prepare. With a shared sprite,
// destroying one handler would hide the other's picture. The target is shared, not cloned.
DragHandler::DragHandler(const DragHandler& other)
    : Implements(other), spriteOffset(other.spriteOffset), target(other.target),
      targetOffset(other.targetOffset), view(other.view), spriteFont(other.spriteFont),
      spriteTextBrush(other.spriteTextBrush), spriteUpdating(other.spriteUpdating),
      spriteView(other.spriteView), textRowCount(other.textRowCount) {}

Object* DragHandler::clone() const { return new DragHandler(*this); }

void DragHandler::collectItems(IUnknown* data, IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    if (!data) return;
    ObjectRef<IDragItems> list = adoptRef(tz::queryInterface<IDragItems>(data));
    if (!list) return;
    const std::int32_t count = list->countItems();
    // An item that convertItem turns into null is skipped. Items are appended to those already
    // held, so a second prepare adds to the first.
    for (std::int32_t index = 0; index < count; ++index)
        if (ObjectRef<IUnknown> item = convertItem(list->getItem(index), context))
            items.push_back(std::move(item));
}

// buildSprite comes last so that rows added during the two earlier steps are in the picture. A
// false result means no item was accepted, though a sprite may still have been built.
bool DragHandler::prepare(IUnknown* data, IDragSession* session) {
    TZ_ASSERT_MAIN_THREAD();
    collectItems(data, session ? session->getSource() : nullptr);
    afterPrepare();
    buildSprite();
    return !items.empty();
}

bool DragHandler::getHelp(IHelpInformation&) { return false; }

ObjectRef<IUnknown> DragHandler::convertItem(IUnknown* element, IUnknown*) {
    return ObjectRef<IUnknown>(element);
}

bool DragHandler::dragEnter(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!passingEnterOn) {
        IHelpManager& help = ZorvGetHelpManager();
        if (help.isHelpMode()) {
            void* out = nullptr;
            if (ZorvGetPlugInManager().createInstance(kHelpInformationClass, IHelpInformation::iid, &out) ==
                kResultOk) {
                ObjectRef<IHelpInformation> information = adoptRef(static_cast<IHelpInformation*>(out));
                if (getHelp(*information)) help.showInformation(information.get());
            }
        }
    }
    if (target) {
        // The old value is put back rather than false, because targets nest: in a chain A, B, C, B
        // must leave the flag set for A, which clears it at the end.
        const bool was = passingEnterOn;
        passingEnterOn = true;
        target->dragEnter(event);
        passingEnterOn = was;
    }
    // Set before moveSprite so that the first position already uses it; it stays until buildSprite
    // resets the offset.
    if (event.session && event.session->getDeviceKind() == IDragSession::kTouchDevice)
        spriteOffset = kTouchSpriteOffset;
    moveSprite(event);
    return true;
}

bool DragHandler::dragOver(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (target) {
        // The target gets a shifted copy because moveSprite below needs the original position. The
        // copy points to the same session, so a result the target sets there still counts.
        DragEvent moved = event;
        moved.position.offset(targetOffset.x, targetOffset.y);
        target->dragOver(moved);
    }
    moveSprite(event);
    return true;
}

bool DragHandler::dragLeave(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetHelpManager().showInformation(nullptr);
    if (target) target->dragLeave(event);
    hideSprite();
    return true;
}

bool DragHandler::drop(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetHelpManager().showInformation(nullptr);
    if (target) target->drop(event);
    hideSprite();
    return true;
}

void DragHandler::dragEnd() {
    TZ_ASSERT_MAIN_THREAD();
    if (target) target->dragEnd();
}

void DragHandler::moveSprite(DragEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!sprite) return;
    sprite->moveTo(Point(event.position.x + spriteOffset.x, event.position.y + spriteOffset.y));
    sprite->show();
}

void DragHandler::hideSprite() {
    if (sprite) sprite->hide();
}

// Walks the chain from the new target and refuses one that reaches this handler, as forwarded
// events would then recurse without end. With A targeting B, B.setTarget(A) finds B at the second
// link and keeps B's old target. Null clears the target.
bool DragHandler::setTarget(DragHandler* handler, Point offset) {
    for (DragHandler* link = handler; link; link = link->target.get())
        if (link == this) {
            debugWarning("A drag handler's target leads back to the handler: refused.\n");
            return false;
        }
    target.assign(handler);
    targetOffset = offset;
    return true;
}

void DragHandler::addSpriteText(const String& text, std::int32_t order) {
    TZ_ASSERT_MAIN_THREAD();
    // Rows up to kMaxTextRows show their text, the next one shows "..." and later ones are
    // dropped, though still counted.
    const std::int32_t row = ++textRowCount;
    if (row > kMaxTextRows + 1) return;
    // Must come before spriteFont is read: creating the drawable replaces the font and brush with
    // those of the style.
    StandardSpriteDrawable* picture = getSpriteDrawable();
    if (!picture) return;
    Font bold = spriteFont;
    bold.style |= Font::kBold;
    picture->addItem(nullptr, row <= kMaxTextRows ? text : String("..."), order, bold, spriteTextBrush);
}

StandardSpriteDrawable* DragHandler::getSpriteDrawable() {
    TZ_ASSERT_MAIN_THREAD();
    if (drawable || !spriteView) return drawable.get();
    ITheme* theme = View::getTheme(spriteView);
    IVisualStyle* style = theme ? theme->getStyle("Standard.Sprite") : nullptr;
    drawable = makeRef<StandardSpriteDrawable>(theme ? theme->getIconPainter() : ZorvGetIconPainter());
    spriteFont = VisualStyle::getTextFont(style);
    spriteTextBrush = VisualStyle::getTextColor(style);
    drawable->applyStyle(style);
    return drawable.get();
}

void DragHandler::buildSprite() {
    TZ_ASSERT_MAIN_THREAD();
    if (!spriteView || spriteUpdating) return;
    StandardSpriteDrawable* picture = getSpriteDrawable();
    if (!picture) return;

    // One item with an icon is shown with a large icon in front of its text.
    std::vector<StandardSpriteDrawable::Row>& rows = picture->getRows();
    // The large icon needs exactly one row besides the bold, iconless text rows. An icon row plus
    // a bold text row gives 1 + 1 == 2 and qualifies; two icon rows give 0 + 1 against 2 and do
    // not.
    if (rows.size() == 1 || rows.size() == 2) {
        std::int32_t textRows = 0;
        const StandardSpriteDrawable::Row* other = nullptr;
        for (const StandardSpriteDrawable::Row& row : rows)
            if (row.font.isBold() && !row.icon)
                ++textRows;
            else
                other = &row;
        if (textRows + 1 == static_cast<std::int32_t>(rows.size()) && other && other->icon) {
            // Takes its own reference first, since "other" points into the rows that the next two
            // calls change.
            ObjectRef<IImage> large = other->icon;
            picture->dropIcons();
            StandardSpriteDrawable::Row& lead =
                picture->addItem(large.get(), String(), StandardSpriteDrawable::kLeadingOrder,
                                 getDefaultFont(), Brush(kColorBlack), StandardSpriteDrawable::kLargeIconRow);
            lead.flags |= StandardSpriteDrawable::kContinueRight;
        }
    }
    picture->layout();

    hideSprite();
    sprite = nullptr;
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(kSpriteClass, ISprite::iid, &out) == kResultOk) {
        sprite = adoptRef(static_cast<ISprite*>(out));
        const Point size = picture->getSize();
        // Without a sprite the drag still works, as moveSprite and hideSprite check for null.
        if (!sprite->construct(spriteView, Rect(0, 0, size.x, size.y), picture, ISprite::kFloating))
            sprite = nullptr;
    }
    drawable = nullptr; // the sprite keeps it
    spriteOffset = kSpriteOffset;
}

// Refuses the drop through the session; unlike the base method it neither moves the sprite nor
// tells a target.
bool NullDragHandler::dragOver(DragEvent& event) {
    if (event.session) event.session->setResult(IDragSession::kDropNone);
    return true;
}

} // namespace tz

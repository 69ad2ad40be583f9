// Edit cursors: thin coloured lines over an edit view drawn as sprites, so moving them never redraws the
// view: a vertical bar (EditCursor) and a cross-hair through a point (CrossHairCursor), filled by a
// SolidDrawable.
#pragma once

#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Sprite.h"

#include <cstdint>

namespace tz {

class IView;

/** Fills what it is asked to draw with one plain colour at an opacity. */
class SolidDrawable : public Implements<Object, IDrawable> {
public:
    explicit SolidDrawable(Color color) : color(color) {}

    void draw(IGraphicsPort& port, const Rect& rect) override;
    float getOpacity() const override { return opacity; }
    void update() override {}

    /** The colour's alpha becomes the opacity, and the colour opaque. */
    void makeOpaque();

    Color getColor() const { return color; }

private:
    std::int32_t brushKind = 0;
    Color color;
    ObjectRef<IUnknown> brushObject;
    float opacity = 1.0f;
};

/** The class identifier of the sprites edit cursors make: chosen once per process (the graphics helper's
    sprites when it offers them, else the plain sprites of the GUI). */
const UID& getEditCursorSpriteClass();

/** A cursor on an edit view's native view (not retained: the view owns the cursor and outlives it). */
class AbstractEditCursor : public Object {
    DECLARE_CLASS(AbstractEditCursor, Object)
public:
    explicit AbstractEditCursor(IView* view = nullptr) : view(view) {}
    AbstractEditCursor(const AbstractEditCursor& other) : Object(other), view(other.view) {}

    virtual void attach() = 0;
    virtual void detach() = 0;
    virtual void update() = 0;
    virtual void setPosition(Point position) = 0;
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool state) = 0;

    IView* getView() const { return view; }

protected:
    IView* view;

    /** A drawable for the view: the style's "cursorcolor", else the theme's colour 3; opaque with the
        colour's alpha as opacity for the plain sprite class. */
    ObjectRef<SolidDrawable> makeDrawable() const;
    /** A new sprite constructed on the view with rect and drawable, shown; null when none can be made. */
    ObjectRef<ISprite> makeSprite(const Rect& rect, SolidDrawable* drawable) const;
};

/** One sprite. */
class BasicEditCursor : public AbstractEditCursor {
    DECLARE_CLASS(BasicEditCursor, AbstractEditCursor)
public:
    using AbstractEditCursor::AbstractEditCursor;
    /** No sprite until attached. */
    BasicEditCursor(const BasicEditCursor& other) : AbstractEditCursor(other) {}

    void attach() override;
    void detach() override;
    void update() override;
    bool isVisible() const override;
    void setVisible(bool state) override;

    virtual ObjectRef<SolidDrawable> createDrawable();
    virtual Rect getSpriteRect() const = 0;

    ISprite* getSprite() const { return sprite.get(); }

protected:
    ObjectRef<ISprite> sprite;
};

/** A vertical bar at x over the view's height. */
class EditCursor : public BasicEditCursor {
    DECLARE_CLASS(EditCursor, BasicEditCursor)
public:
    explicit EditCursor(IView* view = nullptr) : BasicEditCursor(view) {}
    EditCursor(const EditCursor& other) : BasicEditCursor(other), width(other.width), x(other.x) {}

    Object* clone() const override { return new EditCursor(*this); }

    void setPosition(Point position) override;
    /** (x, 0, x + width, view height). */
    Rect getSpriteRect() const override;

    void setWidth(std::int32_t value) { width = value; }
    std::int32_t getX() const { return x; }

private:
    std::int32_t width = 1;
    std::int32_t x = 0;
};

/** A horizontal and a vertical line through a point, sharing one drawable. */
class CrossHairCursor : public AbstractEditCursor {
    DECLARE_CLASS(CrossHairCursor, AbstractEditCursor)
public:
    explicit CrossHairCursor(IView* view = nullptr) : AbstractEditCursor(view) {}
    /** No sprites until attached. */
    CrossHairCursor(const CrossHairCursor& other)
        : AbstractEditCursor(other), width(other.width), visible(other.visible), point(other.point) {}

    Object* clone() const override { return new CrossHairCursor(*this); }

    void attach() override;
    void detach() override;
    /** Horizontal line (0, y, width, y + line width), vertical (x, 0, x + line width, height). */
    void update() override;
    void setPosition(Point position) override;
    bool isVisible() const override { return visible; }
    void setVisible(bool state) override;

    void setWidth(std::int32_t value) { width = value; }
    Point getPosition() const { return point; }
    ISprite* getHorizontal() const { return horizontal.get(); }
    ISprite* getVertical() const { return vertical.get(); }

private:
    std::int32_t width = 1;
    ObjectRef<ISprite> horizontal;
    ObjectRef<ISprite> vertical;
    bool visible = false;
    Point point;

    void createSprites();
};

/** Lists the cursor classes in the class list; once, main thread. The kernel's init hook "EditCursor"
    (priority 100) runs it at start-up; answers true. */
bool registerEditCursorClasses();

} // namespace tz

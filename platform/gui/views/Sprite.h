// Sprites: small pictures the GUI shows above a window (drag pictures, rubber bands, edit cursors), drawn
// by a drawable at its opacity and moved without redrawing the views below them.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class IGraphicsPort;
class IView;

/** What draws a sprite's picture (and other content drawn for someone else). */
class IDrawable : public IUnknown {
public:
    static constexpr UID iid{0xE999120B, 0xCA98, 0x4F48, 0xAB, 0x2F, 0x76, 0xA9, 0xCC, 0x64, 0x04, 0xBA};

    /** Draws into rect (the sprite's own coordinates: 0, 0, width, height). */
    virtual void draw(IGraphicsPort& port, const Rect& rect) = 0;
    /** 0 (invisible) .. 1 (opaque); the sprite's pixels are drawn at this share. */
    virtual float getOpacity() const = 0;
    /** Tells the drawable its content is about to be drawn again; the GUI needs no answer. */
    virtual void update() = 0;

protected:
    ~IDrawable() = default;
};

/** Class of the sprite objects made through the plug-in manager (answering ISprite). */
inline constexpr UID kSpriteClass{0x7DA79F66, 0x4676, 0x460E, 0xB1, 0x66, 0x2C, 0xDE, 0xF8, 0x74, 0xBD, 0xF4};

/** A sprite: a rectangle in a view's coordinates, shown above the view's window. */
class ISprite : public IUnknown {
public:
    static constexpr UID iid{0x07ABEFC8, 0x48AD, 0x401D, 0x88, 0x9C, 0xC2, 0xEF, 0x1A, 0x11, 0x8B, 0xE7};

    /** Options of construct. */
    enum Options : std::uint32_t {
        /** The rectangle is at the pointer: the sprite follows moveTo calls from a drag (no other
            meaning here). */
        kFloating = 1,
    };

    /** Binds the sprite to a view (retained) with a
        rectangle in the view's coordinates and the drawable (retained). False for a foreign view. */
    virtual bool construct(IView* view, const Rect& rect, IDrawable* drawable, std::uint32_t options) = 0;
    /** Shows it when the view is in a window; hiding takes it away. */
    virtual void show() = 0;
    virtual void hide() = 0;
    /** A new rectangle (view coordinates); a shown sprite moves at once. */
    virtual void setRect(const Rect& rect) = 0;
    /** Moves the rectangle's top-left corner to the point, keeping its size. */
    virtual void moveTo(const Point& position) = 0;
    virtual bool isVisible() const = 0;
    virtual Rect getRect() const = 0;
    /** Replaces the drawable (retained; null draws nothing). */
    virtual void setDrawable(IDrawable* drawable) = 0;
    /** The view that draws the sprite (not retained; the sprite keeps it), a layer of the window while
        shown. Its property kViewDrawable is the drawable, and its size is the sprite's: a new size given
        to the view is the sprite's new size, kept by later moves. */
    virtual IView* getView() const = 0;

protected:
    ~ISprite() = default;
};

/** A new sprite (count 1), as the plug-in manager makes it. */
ISprite* ZorvCreateSprite();

} // namespace tz

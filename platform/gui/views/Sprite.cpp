// Sprites: a passive, unclamped popup layer that draws a drawable at its opacity.
#include "platform/gui/views/Sprite.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tz {
namespace {

/** The layer's view: draws the drawable into a picture of its own and lays it on at the opacity. */
class SpriteView final : public NativeView {
public:
    ObjectRef<IDrawable> drawable TZ_GUARDED_BY(theMainThread);

    // Hands the drawable out as an owned object, so it is retained here for the receiver; an empty
    // value with a true answer means that none is set.
    bool getProperty(VariantData& out, std::int32_t property) const override {
        TZ_ASSERT_MAIN_THREAD();
        if (property != kViewDrawable) return NativeView::getProperty(out, property);
        out = VariantData();
        if (!drawable) return true; // empty
        drawable->retain();
        out.type = VariantData::kObject | VariantData::kOwned;
        // The cast goes through IUnknown because setProperty reads the pointer back as IUnknown;
        // another base's address could differ.
        out.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(drawable.get()));
        return true;
    }
    bool setProperty(std::int32_t property, const VariantData& value) override {
        TZ_ASSERT_MAIN_THREAD();
        if (property != kViewDrawable) return NativeView::setProperty(property, value);
        if (value.kind() == VariantData::kEmpty) {
            drawable.reset();
        } else {
            // A value of the wrong kind, or an object without IDrawable, is refused before the old
            // drawable is touched.
            if (value.kind() != VariantData::kObject || !value.object) return false;
            auto given = adoptRef(tz::queryInterface<IDrawable>(reinterpret_cast<IUnknown*>(value.object)));
            if (!given) return false;
            drawable = given;
        }
        const Rect size = getSize();
        invalidate(Rect(0, 0, size.width(), size.height()));
        return true;
    }

protected:
    // Draws straight to the port at full opacity. Below that, the drawable goes into a bitmap
    // first and the result is faded as one, so its overlapping strokes don't show through each
    // other.
    void drawContent(const ViewEvent& event) override TZ_REQUIRES(theMainThread) {
        if (!drawable || !event.port) return;
        const float opacity = drawable->getOpacity();
        if (!(opacity > 0)) return; // also NaN
        const Rect size = getSize();
        // Comes after the opacity is read: a change of opacity made in update shows only at the
        // next drawing.
        drawable->update();
        if (opacity >= 1) {
            drawable->draw(*event.port, Rect(0, 0, size.width(), size.height()));
            return;
        }
        const float scale = event.port->getContentScale();
        ObjectRef<IBitmap> picture =
            adoptRef(ZorvCreateBitmap(size.width(), size.height(), kBitmapARGB32, scale));
        if (!picture) return;
        // The port lives only for this statement, so it is released before the pixels are read
        // back.
        if (ObjectRef<IGraphicsPort> port = adoptRef(picture->createPort()))
            drawable->draw(*port, Rect(0, 0, size.width(), size.height()));
        const std::int32_t width = picture->getPixelWidth();
        const std::int32_t height = picture->getPixelHeight();
        for (std::int32_t y = 0; y < height; ++y)
            for (std::int32_t x = 0; x < width; ++x) {
                Color pixel = picture->getPixel(x, y);
                if (pixel.alpha == 0) continue;
                // Only alpha is scaled: 255 at opacity 0.5 gives 127.5, rounded to 128. Opacity
                // lies between 0 and 1 here, so the result fits the byte.
                pixel.alpha = static_cast<std::uint8_t>(std::lround(pixel.alpha * opacity));
                picture->setPixel(x, y, pixel);
            }
        event.port->drawImage(picture, PointF(0, 0));
    }
};

// Keeps the position in the host's coordinates and the size in the view. Conversion to window
// coordinates happens in show and setRect.
class Sprite final : public Counted<ISprite> {
public:
    Sprite() : view(makeRef<SpriteView>()) {}
    // The GUI holds its own reference to a shown view, so without this the layer would outlive the
    // sprite.
    ~Sprite() override { hide(); }

    bool construct(IView* target, const Rect& area, IDrawable* drawable, std::uint32_t flags) override {
        TZ_ASSERT_MAIN_THREAD();
        NativeView* native = NativeView::from(target);
        if (!native) return false;
        // A foreign target has returned by now and leaves the old binding as it was; otherwise a
        // shown sprite is taken down and needs a new show.
        hide();
        host.assign(native);
        origin = area.topLeft();
        view->setSize(Rect(0, 0, area.width(), area.height()), 0);
        options = flags;
        view->drawable.assign(drawable);
        return true;
    }

    void show() override {
        TZ_ASSERT_MAIN_THREAD();
        // There is no host until construct has succeeded.
        if (visible() || !host) return;
        NativeView* root = host->rootView();
        if (!root->windowState()) return;
        const Rect placed = inWindow();
        // A shown sprite is the topmost layer; the pointer passes through it.
        if (ZorvShowPopup(static_cast<IView*>(root), static_cast<IView*>(view.get()), placed,
                          kPopupPassive | kPopupUnclamped)) {
            view->setSize(placed, 0);
        }
    }

    void hide() override {
        TZ_ASSERT_MAIN_THREAD();
        if (visible()) ZorvClosePopup(static_cast<IView*>(view.get()), 0);
    }

    void setRect(const Rect& area) override {
        TZ_ASSERT_MAIN_THREAD();
        // Stored even while hidden, so that the next show uses the new place.
        origin = area.topLeft();
        if (visible() &&
            (!host || !host->rootView()->windowState() || host->rootView() != view->parentView()))
            hide(); // the view left the window
        // After the hide above, visible() is false and the view gets a rectangle at 0, 0 instead
        // of one in the window.
        const Rect size = Rect::fromSize(origin.x, origin.y, area.width(), area.height());
        view->setSize(visible() ? inWindow(size) : Rect(0, 0, area.width(), area.height()), 0);
    }

    void moveTo(const Point& position) override {
        const Rect size = view->getSize(); // the view's: it may have been given a new size
        setRect(Rect::fromSize(position.x, position.y, size.width(), size.height()));
    }

    bool isVisible() const override {
        TZ_ASSERT_MAIN_THREAD();
        return visible();
    }
    Rect getRect() const override {
        TZ_ASSERT_MAIN_THREAD();
        // Only the size is taken from the view, since its corner is in window coordinates while
        // shown.
        const Rect size = view->getSize();
        return Rect::fromSize(origin.x, origin.y, size.width(), size.height());
    }

    void setDrawable(IDrawable* drawable) override {
        TZ_ASSERT_MAIN_THREAD();
        view->drawable.assign(drawable);
        const Rect size = view->getSize();
        if (visible()) view->invalidate(Rect(0, 0, size.width(), size.height()));
    }

    IView* getView() const override { return view.get(); }

private:
    // Asked of the view and not kept as a flag, so a layer closed by other code counts as hidden
    // too.
    bool visible() const TZ_REQUIRES(theMainThread) { return view->isLayer(); }

    /** A rectangle of the host's coordinates in the window's. */
    Rect inWindow(const Rect& area) const TZ_REQUIRES(theMainThread) {
        // With the host's corner at (100, 50) in the window, an area at (10, 20) lands at (110,
        // 70), its size unchanged.
        return Rect(area).offset(host->viewToWindow(Point(0, 0)));
    }
    Rect inWindow() const TZ_REQUIRES(theMainThread) { return inWindow(getRect()); }

    ObjectRef<SpriteView> view;
    ObjectRef<NativeView> host TZ_GUARDED_BY(theMainThread);
    Point origin TZ_GUARDED_BY(theMainThread); // the sprite's top-left corner in the host's coordinates
    std::uint32_t options TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace

ISprite* ZorvCreateSprite() { return new Sprite; }

} // namespace tz

// The stock displays: a colour swatch of a colour parameter, an image view of an image parameter and a
// label showing a parameter's text (or its title when unbound).
#pragma once

#include "framework/controls/stock/StockControl.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

/** Shows the colour; wheel and arrow keys step it (through its palette); a click asks the controller for
    the parameter's menu (code 4), as a context-menu request does. */
class ColorSwatch : public StockControl {
    DECLARE_CLASS(ColorSwatch, StockControl)
public:
    static constexpr UID kClassID{0x8D52326B, 0xC7CE, 0x42D2, 0x9C, 0x69, 0x5C, 0x80, 0x72, 0x05, 0x21, 0x21};
    static constexpr const char* kFormClass = "ColorBox";

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;
    /** The colour shown (transparent unbound). */
    Color getColor() const TZ_REQUIRES(theMainThread);

protected:
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);
};

/** Shows the parameter's image, as large as fits, centred. Takes no input. */
class ImageView : public StockControl {
    DECLARE_CLASS(ImageView, StockControl)
public:
    static constexpr UID kClassID{0x84F8C084, 0xA0D2, 0x481B, 0xA7, 0x23, 0x8D, 0xC0, 0x8E, 0xC8, 0x8A, 0x37};
    static constexpr const char* kFormClass = "ImageView";

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;

protected:
    bool stepsOnInput() const override { return false; }
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);
};

/** Shows the parameter's text; unbound, the view's title. Takes no input. */
class Label : public StockControl {
    DECLARE_CLASS(Label, StockControl)
public:
    static constexpr UID kClassID{0x920C844A, 0xB29A, 0x4703, 0xAD, 0x11, 0x02, 0x35, 0x25, 0x03, 0x0F, 0x99};
    static constexpr const char* kFormClass = "Label";

    using StockControl::StockControl;

    /** What the label shows. */
    String getText() const TZ_REQUIRES(theMainThread);

protected:
    bool stepsOnInput() const override { return false; }
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);
};

} // namespace tz

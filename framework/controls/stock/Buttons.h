// The stock buttons: a toggle, a momentary button, a row of buttons for the entries of a list or integer
// parameter, and the tool button a tool bar makes for each of its tools.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/controls/stock/StockControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

/** A click (press and release inside) switches the parameter between its minimum and its maximum, in one
    edit: on is any value but the minimum. */
class ToggleButton : public StockControl {
    DECLARE_CLASS(ToggleButton, StockControl)
public:
    static constexpr UID kClassID{0x57B9E53C, 0x9E0D, 0x44CC, 0xB7, 0xBE, 0x39, 0x34, 0x3A, 0x06, 0x8D, 0xD2};
    static constexpr const char* kFormClass = "Toggle";

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;
    bool isOn() const TZ_REQUIRES(theMainThread);
    /** The click: the other end of the range in one edit. */
    void toggle() TZ_REQUIRES(theMainThread);

protected:
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);
};

/** The parameter holds its maximum while the button is pressed and its minimum once it is released (or the
    press is cancelled), all in one edit. A command parameter instead runs its command once, on a click (a
    press released inside), in one edit. */
class MomentaryButton : public StockControl {
    DECLARE_CLASS(MomentaryButton, StockControl)
public:
    static constexpr UID kClassID{0xF98DEEF7, 0x73E1, 0x486D, 0x8D, 0xC0, 0xA5, 0x78, 0xE6, 0x2C, 0x43, 0xBF};
    static constexpr const char* kFormClass = "Button";

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;
    bool isPressed() const TZ_REQUIRES(theMainThread);
    /** Whether the bound parameter is a command. */
    bool isCommand() const TZ_REQUIRES(theMainThread);
    /** Runs the bound command (in one edit); nothing for other parameters. */
    void runCommand() TZ_REQUIRES(theMainThread);
    /** A command button's press under way (drawn pressed). */
    void setHeld(bool state) TZ_REQUIRES(theMainThread);

protected:
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    bool stepsOnInput() const override { return false; }
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);

private:
    bool held TZ_GUARDED_BY(theMainThread) = false;
};

/** One button per value of an integer or list parameter (at most kMaxEntries), side by side when style bit
    8 is set, else stacked; a click on a button selects its value in one edit. */
class ListButtons : public StockControl {
    DECLARE_CLASS(ListButtons, StockControl)
public:
    static constexpr UID kClassID{0x5E4F2290, 0xF6D4, 0x4400, 0x82, 0xC8, 0x1A, 0x07, 0xB8, 0x09, 0xFB, 0x3E};
    static constexpr const char* kFormClass = "ListButtons";
    /** A range with more values shows only the first ones. */
    static constexpr std::int32_t kMaxEntries = 64;

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;
    /** The number of buttons (0 unbound). */
    std::int32_t countEntries() const TZ_REQUIRES(theMainThread);
    /** The button under a point of the view, or -1. */
    std::int32_t entryAt(const Point& where) const TZ_REQUIRES(theMainThread);
    /** Selects the value of a button in one edit. */
    void select(std::int32_t entry) TZ_REQUIRES(theMainThread);

protected:
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);

private:
    Rect entryRect(std::int32_t entry, std::int32_t count) const;
};

/** A tool bar's button: selected while the parameter holds its "value"; a click sets that value in one
    edit. Attributes (script properties): "icon" (an image, or empty), "value" (integer), "helpid" (text),
    "modeParam" (the tool's mode parameter). Style 0x200 rounds the first button's start, 0x400 the last
    one's end. */
class ToolButton : public StockControl {
    DECLARE_CLASS(ToolButton, StockControl)
public:
    static constexpr UID kClassID{0x47115A5E, 0x3550, 0x438A, 0x94, 0x0C, 0xC4, 0x93, 0x1E, 0x17, 0x7D, 0x7B};
    static constexpr const char* kFormClass = "ToolButton";
    static constexpr std::uint32_t kFirst = 0x200;
    static constexpr std::uint32_t kLast = 0x400;

    using StockControl::StockControl;

    bool accepts(IParameter& parameter) const override;
    bool isSelected() const TZ_REQUIRES(theMainThread);
    void choose() TZ_REQUIRES(theMainThread);

    std::int32_t getToolValue() const TZ_REQUIRES(theMainThread) { return toolValue; }
    IImage* getIcon() const TZ_REQUIRES(theMainThread) { return icon.get(); }
    IParameter* getModeParam() const TZ_REQUIRES(theMainThread) { return modeParam.get(); }
    const String& getHelpId() const TZ_REQUIRES(theMainThread) { return helpId; }

    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;

protected:
    UserControl::MouseHandler* makeHandler(bool touch) override TZ_REQUIRES(theMainThread);
    bool stepsOnInput() const override { return false; }
    void drawControl(IGraphicsPort& port, const Rect& bounds) override TZ_REQUIRES(theMainThread);

private:
    std::int32_t toolValue TZ_GUARDED_BY(theMainThread) = 0;
    ObjectRef<IImage> icon TZ_GUARDED_BY(theMainThread);
    ObjectRef<IParameter> modeParam TZ_GUARDED_BY(theMainThread);
    String helpId TZ_GUARDED_BY(theMainThread);
};

} // namespace tz

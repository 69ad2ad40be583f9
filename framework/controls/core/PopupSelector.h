// The popup selector: shows a popup client's object, a "TreeMenu" of an item source or a grid of a colour
// palette in the window's popup layer, and closes it by the client's answers.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class IColorPalette;
class IItemModel;
class IPopupSelectorClient;

/** A size limit field holding this (or its negative) sets no limit. */
inline constexpr std::int32_t kPopupNoLimit = 0xFFF000;

/** Where a popup goes: a rectangle in a view's coordinates, and limits on the popup's size. */
struct PopupPlacement {
    IView* view = nullptr; // not retained; its window shows the popup
    Rect rect;             // the anchor, in the view's coordinates
    Point minSize{-kPopupNoLimit, -kPopupNoLimit};
    Point maxSize{kPopupNoLimit, kPopupNoLimit};
    /** For an anchor inside another popup: where the popup does not fit below the anchor (the window
        would push it back partly over that popup, a strip of it showing beside), it opens over that
        popup from its top-left corner instead. */
    bool overOwnPopup = false;
};

/** Placement codes of IPopupSelector::run. Any other code places as kPlaceBelow. */
enum PopupPlacementCode : std::int32_t {
    /** Below the anchor: the popup's top-left corner at the anchor's left and bottom (a menu under its
        button, an editor under its cell). */
    kPlaceBelow = 0x33,
    /** At the pointer: the popup's top-left corner at the anchor's top-left (where placementAtPointer
        puts the pointer), inside the anchor view's window. */
    kPlaceAtPointer = 0x44,
};

/** The popup selector's face, operation by operation in this order. Main thread only. */
class IPopupSelector : public IUnknown {
public:
    static constexpr UID iid{0x5E35098C, 0x1335, 0x4C17, 0x8C, 0x1A, 0x5C, 0x8B, 0x50, 0x77, 0xAD, 0xA2};

    /** 1. The theme the popup is drawn with (an object answering ITheme; retained; null: the view's). */
    virtual void setTheme(IUnknown* theme) = 0;
    /** 2. A visual style for the popup (retained), or null. */
    virtual void setVisualStyle(IUnknown* style) = 0;
    /** 3. A setting passed through (0 by default). */
    virtual void setSecondSetting(std::int32_t value) = 0;
    /** 4. Shows the popup object of client (asked for IPopupSelectorClient {9B608C73-…}) as a modal popup
        and answers true when it closed with a choice (code 1). The client decides for each press,
        release, key, wheel and gesture whether it closes, and hears popupOpened and popupClosed. False at
        once for an object that is no client, a client without popup object, or a placement outside a
        window. */
    virtual bool run(IUnknown* client, const PopupPlacement& placement, std::int32_t code) = 0;
    /** 5. Shows content without a client: a view as it is, an item source as a menu of its rows (mode
        "TreeMenu"; choosing a row opens it), a colour palette as a grid, and a palette of icons (or a
        palette parameter over one) as a grid of its cell size. True when a row or cell was chosen. */
    virtual bool showContent(IUnknown* content, const char* mode, const PopupPlacement& placement) = 0;
    /** 6. The code the last popup closed with (0 before any). */
    virtual std::int32_t getResult() const = 0;
    /** 7. The palette index or menu row chosen last, or -1. */
    virtual std::int32_t getChoice() const = 0;

protected:
    ~IPopupSelector() = default;
};

/** The class of the popup selector (answering IPopupSelector). */
inline constexpr UID kPopupSelectorClass{0xFCDB7599, 0x685E, 0x4E20, 0x9C, 0x7B, 0x4C,
                                         0xC2,       0x1A,   0x2B,   0xDE, 0x00};

/** An anchor at the pointer: where the last press was, in the window that took it (the control that asks
    for a popup was pressed there); without one, in the window under the pointer, else the front window
    (view null without windows). */
PopupPlacement placementAtPointer();

/** A new popup selector through the plug-in manager (the caller's reference), or null. */
IPopupSelector* createPopupSelector();

/** Registers the popup selector with the plug-in manager (start-up), and takes it away again. */
void registerPopupSelector();
void unregisterPopupSelector();

/** The popup selector. */
class PopupSelector : public Implements<Object, IPopupSelector> {
    DECLARE_CLASS(PopupSelector, Object)
public:
    /** Cells of a palette grid per row, and the side of a cell; rows of a menu. */
    static constexpr std::int32_t kGridColumns = 8;
    static constexpr std::int32_t kCellSide = 18;
    static constexpr std::int32_t kMenuRowHeight = 18;
    static constexpr std::int32_t kMenuWidth = 200;
    /** A longer menu shows its first rows only. */
    static constexpr std::int32_t kMaxMenuRows = 1000;

    PopupSelector();
    ~PopupSelector() override;

    void setTheme(IUnknown* newTheme) override {
        TZ_ASSERT_MAIN_THREAD();
        theme.assign(newTheme);
    }
    void setVisualStyle(IUnknown* style) override {
        TZ_ASSERT_MAIN_THREAD();
        visualStyle.assign(style);
    }
    void setSecondSetting(std::int32_t value) override {
        TZ_ASSERT_MAIN_THREAD();
        secondSetting = value;
    }
    bool run(IUnknown* client, const PopupPlacement& placement, std::int32_t code) override;
    bool showContent(IUnknown* content, const char* mode, const PopupPlacement& placement) override;
    std::int32_t getResult() const override {
        TZ_ASSERT_MAIN_THREAD();
        return result;
    }
    std::int32_t getChoice() const override {
        TZ_ASSERT_MAIN_THREAD();
        return choice;
    }

    /** The place of a popup of size at the placement, in window coordinates (before the popup layer
        moves it into the window); the size kept within the placement's limits. */
    static Rect placeFor(const PopupPlacement& placement, Point size, std::int32_t code,
                         Point pointerInWindow);

private:
    std::int32_t show(IPopupSelectorClient* client, IUnknown* content, const PopupPlacement& placement,
                      std::int32_t code) TZ_REQUIRES(theMainThread);

    ObjectRef<IUnknown> theme TZ_GUARDED_BY(theMainThread);
    ObjectRef<IUnknown> visualStyle TZ_GUARDED_BY(theMainThread);
    std::int32_t secondSetting TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t result TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t choice TZ_GUARDED_BY(theMainThread) = -1;
    bool running TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace tz

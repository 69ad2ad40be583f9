// ItemModel: the base of the models behind the item views. It holds no items; it keeps the views that show
// it, most important first, and answers the item source with its neutral defaults.
#pragma once

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/stock/TextControls.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Events.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <list>
#include <vector>

namespace tz {

class IImage;
class ITheme;
class IView;
class IVisualStyle;
class Variant;

class ItemModel : public Implements<Object, IItemModel> {
    DECLARE_CLASS(ItemModel, Object)
public:
    class BoxedEditInfo;

    ItemModel() = default;
    /** A copy starts without views: views connect themselves to the model they show. */
    ItemModel(const ItemModel& other);
    /** Stops observing the views still connected; they are never released (the model holds none). */
    ~ItemModel() override;

    /** Appends view at the end and observes it; a view already connected stays where it is. */
    void connectView(IUnknown* view) override;
    /** Unlinks view and stops observing it; nothing when it is not connected. */
    void disconnectView(IUnknown* view) override;

    /** The most important view: the one most recently attached or focused that is still in a window;
        null without views. Every operation on a single view uses it. */
    IUnknown* firstView() const {
        TZ_ASSERT_MAIN_THREAD();
        return views.empty() ? nullptr : views.front();
    }
    /** The views from the most important on (no references). */
    std::vector<IUnknown*> getViews() const {
        TZ_ASSERT_MAIN_THREAD();
        return {views.begin(), views.end()};
    }

    /** Each view that is a framework view redraws its whole area. */
    void invalidateViews();
    /** Each view hears "updateColumns" at once. */
    void sendUpdateColumns();

    Object* clone() const override { return new ItemModel(*this); }

    /** Placement bits of drawCheckBox: bit 0 against the left edge, else bit 1 against the right edge,
        else centred; always centred vertically. */
    enum CheckBoxPlacement : std::uint32_t { kCheckBoxLeft = 1, kCheckBoxRight = 2 };
    /** Where a check box of that side goes in a cell (halves rounded toward zero). */
    static Rect checkBoxRect(const Rect& cell, std::int32_t side, std::uint32_t placement);
    /** Draws the theme's check box (its metric gives the side) in the cell, in the state checked or not
        and the disabled look when not enabled; false without theme or port. */
    static bool drawCheckBox(ITheme* theme, const CellDrawInfo& info, bool checked, bool enabled,
                             std::uint32_t placement);
    /** The colour of a title: the text colour; a disabled title of an unselected row has the background
        laid over it at half opacity, of a selected row alpha 127. */
    static Color titleColor(const CellDrawInfo& info, bool enabled);
    static Brush titleBrush(const CellDrawInfo& info, bool enabled) {
        return Brush(titleColor(info, enabled));
    }

    /** Opacity of a disabled item's icon. */
    static constexpr float kDisabledIconOpacity = 0.4f;
    /** The native view of an item view: the view itself, or the view of the control that is the item
        view (not retained), or null. */
    static IView* getNativeView(IUnknown* view);
    /** The visual style of an item view's native view (not retained), or null. */
    static IVisualStyle* getViewStyle(IUnknown* view);
    /** The theme of the cell's view (its kViewTheme; not retained), or null. */
    static ITheme* getViewTheme(IUnknown* view);
    /** The theme's icon painter draws image fitted into the cell, at kDisabledIconOpacity when not
        enabled; false without image or port. */
    static bool drawIcon(IImage* image, const CellDrawInfo& info, bool enabled);
    /** Draws the frame "pressed" (else "normalOn") or "normal" of a multi-frame image into the cell;
        false without image, port or such a frame. */
    static bool drawStateImage(IImage* image, const CellDrawInfo& info, bool pressed);
    /** The port's text alignment of a model alignment: 1 left, 2 right, anything else centred; always
        centred vertically. */
    static std::int32_t textAlignment(std::int32_t alignment);
    /** Draws title in the cell's font with the extra style bits (Font::kBold) and titleBrush, shortened
        to the cell's width with "…" at its end; false without port or with an empty title. */
    static bool drawTitle(const CellDrawInfo& info, const String& title, bool enabled, std::int32_t fontStyle,
                          std::int32_t alignment);

    /** Shows content (a popup selector's content: an item source as a "TreeMenu") below the edited cell,
        without size limits; false when no selector can be made or it shows nothing. */
    bool showContentPopup(IUnknown* content, const CellEditInfo& edit);
    /** The class an editor reports when it can continue, inline, the press that started the edit. */
    static constexpr UID kInlineEditorClass = TextEditor::kInlineClassID;
    /** Edits text in the framework's text editor, styled after the most important view: inline when the
        edit was started by a press the item view takes for an inline editor, else as the view's popup
        (without edit record: the most important view's, inline). The operation completes with the text at
        each commit (returning to started first when it had completed) and is canceled when the editor
        closes without any; it keeps itself alive while the editor is open. A failed operation when no
        editor can be shown. Main thread only. */
    ObjectRef<IAsyncOperation> editTextInPopup(const String& text, IUnknown* themeSource,
                                               const CellEditInfo* edit);

    /** "doPopup" (content, ItemModel::BoxedEditInfo): showContentPopup when both are there; always
        true. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** "viewAttached" and "viewFocused" move the view to the front, "viewRemoved" to the end; a view that
        says "destroyed" without having disconnected is unlinked. */
    void notify(ISubject* subject, IMessage& message) override;

protected:
    /** Whether "viewFocused" moves a view to the front (list models keep their order on focus). */
    virtual bool followsFocus() const { return true; }
    /** Whether face is (a face of) a connected view. */
    bool isConnectedView(IUnknown* face) {
        TZ_ASSERT_MAIN_THREAD();
        return findView(face) != views.end();
    }

private:
    /** The node of the connected view that is the same object as face, or end(). */
    std::list<IUnknown*>::iterator findView(IUnknown* face) TZ_REQUIRES(theMainThread);
    void unlink(std::list<IUnknown*>::iterator node) TZ_REQUIRES(theMainThread);

    // not retained: a view disconnects (or says "destroyed") before it goes
    std::list<IUnknown*> views TZ_GUARDED_BY(theMainThread);
};

/** A cell edit for scripts ("editItemCell"). It keeps copies of the cell rectangle and of a mouse or touch
    event, and holds the view weakly, so a script may keep the record after the signal: "view" then reads
    empty once the view is gone. Nothing is writable. */
class ItemModel::BoxedEditInfo : public Object {
    DECLARE_CLASS(BoxedEditInfo, Object)
public:
    BoxedEditInfo() = default;
    explicit BoxedEditInfo(const CellEditInfo& info);

    /** The view while it lives (no new reference), or null. */
    IUnknown* getView() const { return view.get(); }
    const Rect& getRect() const { return rect; }
    bool hasMouseEvent() const { return hasEvent; }
    const MouseEvent& getMouseEvent() const { return event; }
    /** The edit again, pointing at this record's copies (valid while the record lives). */
    CellEditInfo getEditInfo() const;

    /** "view", "rect" (a new Boxed::Rect) and "editEvent" (a new Boxed::MouseEvent, or empty when the edit
        did not start with a mouse or touch press). */
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;

private:
    WeakRef<IUnknown> view;
    Rect rect;
    std::uint64_t reserved = 0;
    MouseEvent event;
    bool hasEvent = false;
};

} // namespace tz

// The views item views are laid out with: the column header over a column list, the horizontal container,
// the divider between two views, the holder of a host's view and the frame.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class IColumnList;

/** The column header list: one header per column of a column list, with the sort mark. A click on a
    header sorts by it (a second click turns the direction); a press within kGrip points of a header's
    right edge drags its width. */
class ColumnHeader : public UserControl {
    DECLARE_CLASS(ColumnHeader, UserControl)
public:
    static constexpr UID kClassID{0x6C0E2B9D, 0x41A7, 0x4F55, 0x8B, 0x1E, 0x3D, 0x52, 0xA9, 0x07, 0xC6, 0x4F};
    static constexpr const char* kFormClass = "ColumnHeader";
    static constexpr std::int32_t kGrip = 4;

    ColumnHeader();
    ~ColumnHeader() override;

    /** The list shown (retained; null shows none). */
    void setColumns(IColumnList* list);
    IColumnList* getColumns() const { return columns.get(); }
    /** The column whose right edge lies within kGrip of x, or -1. */
    std::int32_t findGrip(std::int32_t x) const;
    /** The column under x, or -1. */
    std::int32_t findColumn(std::int32_t x) const;
    /** A click on a header: sort by it, ascending, or turn the direction when it sorts already. */
    void clickColumn(std::int32_t column);

    void notify(ISubject* subject, IMessage& message) override;
    void draw(const ViewEvent& event) override;
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;

private:
    ObjectRef<IColumnList> columns;
};

/** The horizontal container: its children side by side from the left, "spacing" points apart (script
    property), each as wide as it is and as high as the container; the last one takes the rest. */
class LayoutContainer : public UserControl {
    DECLARE_CLASS(LayoutContainer, UserControl)
public:
    static constexpr UID kClassID{0x4E41FB28, 0xCD63, 0x4F3C, 0xB1, 0x88, 0x04, 0x5E, 0xA0, 0xAE, 0x83, 0x64};
    static constexpr const char* kFormClass = "HorizontalContainer";

    std::int32_t getSpacing() const { return spacing; }
    /** Places the children. */
    void layout();

    bool getProperty(Variant& value, const char* name) const override;
    /** "spacing": an integer 0 .. 1000 (others refused). */
    bool setProperty(const char* name, const Variant& value) override;
    void onSize(const ViewEvent& event) override;

private:
    std::int32_t spacing = 0;
};

/** The divider between two views of a container: dragging it moves the edge between its neighbours, each
    keeping at least kMinSide points. */
class Divider : public UserControl {
    DECLARE_CLASS(Divider, UserControl)
public:
    static constexpr UID kClassID{0xB64968E8, 0x151C, 0x4053, 0x96, 0xE3, 0xBA, 0x2B, 0x7B, 0x0B, 0x77, 0x0D};
    static constexpr const char* kFormClass = "Divider";
    static constexpr std::int32_t kMinSide = 16;

    /** Moves the divider by dx points between its neighbours; answers the distance moved. */
    std::int32_t moveBy(std::int32_t dx);

    void draw(const ViewEvent& event) override;
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
};

/** The holder face: the object a holder view works for (retained). */
class IViewHolder : public IUnknown {
public:
    static constexpr UID iid{0xE3B93DBD, 0xD0A7, 0x45D4, 0x80, 0x25, 0xFD, 0x7A, 0x0A, 0x8E, 0x68, 0xBF};

    virtual void setHolderController(IUnknown* controller) = 0;
    virtual IUnknown* getHolderController() const = 0;

protected:
    ~IViewHolder() = default;
};

/** The holder of a host's view: its children fill it. */
class Holder : public Implements<UserControl, IViewHolder> {
    DECLARE_CLASS(Holder, UserControl)
public:
    static constexpr UID kClassID{0x1528B171, 0xCD36, 0x44D3, 0x81, 0xD7, 0xEB, 0x5F, 0xCD, 0xA8, 0x62, 0x1B};
    static constexpr const char* kFormClass = "Holder";

    void setHolderController(IUnknown* controller) override { holderController.assign(controller); }
    IUnknown* getHolderController() const override { return holderController.get(); }
    void onSize(const ViewEvent& event) override;

private:
    ObjectRef<IUnknown> holderController;
};

/** The frame: a one-point border; its children fill the inside. */
class Frame : public UserControl {
    DECLARE_CLASS(Frame, UserControl)
public:
    static constexpr UID kClassID{0xBC8B82DE, 0x3695, 0x42B5, 0xA5, 0xD7, 0x84, 0xAE, 0x9B, 0x35, 0x5D, 0xAF};
    static constexpr const char* kFormClass = "Frame";

    void onSize(const ViewEvent& event) override;
    void draw(const ViewEvent& event) override;
};

} // namespace tz

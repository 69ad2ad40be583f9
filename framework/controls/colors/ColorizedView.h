// ColorizedView: a drawn control that fills its area with a colour parameter's colour, recoloured for its
// visual style by a manipulator shared with every view of that style; plain, rounded or gradient, with
// an optional outline and mask, switched between a normal and a selected look by a state parameter.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/gui/UserControl.h"
#include "framework/controls/colors/ColorManipulator.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class IParameter;
class IColorParameter;
class IImage;
class IVisualStyle;

/** Lets another party draw a view's content into its port at an offset. */
class IContentDrawable : public IUnknown {
public:
    static constexpr UID iid{0xCAEEFDCE, 0x2A6A, 0x4B3C, 0x9B, 0x17, 0x58, 0xF2, 0xB2, 0x3B, 0x33, 0x5C};

    virtual void drawAt(IGraphicsPort& port, const Rect& update, Point offset) = 0;

protected:
    ~IContentDrawable() = default;
};

class ColorizedView : public Implements<UserControl, IContentDrawable> {
    DECLARE_CLASS(ColorizedView, UserControl)
public:
    /** Builds the UserControl part; a subclass then sets its parameters and flags. */
    explicit ColorizedView(const Rect& size = Rect(), std::uint32_t style = 0, std::uint32_t style2 = 0,
                           const String& title = String());
    ColorizedView(const ColorizedView&) = delete;
    ColorizedView& operator=(const ColorizedView&) = delete;
    /** Gives up the manipulator it holds, dropping it from the shared list when no other view holds it. */
    ~ColorizedView() override;

    /** Invalidates the whole view. */
    virtual void refresh();
    /** Whether the colourised look applies (a subclass may decide per case). */
    virtual bool isColorizing() const { return true; }

    // The handlers of the view.
    void onAttached(IUnknown* parent) override;
    void onRemoved(IUnknown* parent) override;
    void onColorSchemeChanged(const ColorSchemeEvent& event) override;
    void draw(const ViewEvent& event) override;
    /** "changed" of the colour parameter marks the colours dirty; of either parameter, invalidates. */
    void notify(ISubject* subject, IMessage& message) override;

    // IContentDrawable
    /** Saves the port and moves it only for an offset other than (0, 0). */
    void drawAt(IGraphicsPort& port, const Rect& update, Point offset) override;

    /** Joins (or leaves) the list of attached views and observes (stops observing) both parameters. */
    void registerView(bool attach);
    /** The manipulator held, else the shared one of the view's style (made and listed when missing). */
    ColorManipulator* getManipulator();

    /** The parameters are not retained: one that goes first reads as none from then on. */
    void setStateParam(IParameter* parameter);
    void setColorParam(IColorParameter* parameter);
    IParameter* getStateParam() const { return stateParam.get(); }
    IColorParameter* getColorParam() const { return colorParam.get(); }

    /** One reference per manipulator the views share, at most one per style. */
    static const ObjectList& getSharedManipulators();
    /** The attached colourised views (not retained). */
    static const ObjectList& getAttachedViews();
    /** refresh on every attached colourised view (safe when refresh changes the list). */
    static void refreshAttachedViews();

protected:
    /** The content into port: the fill of the look, its outline and the mask. */
    void drawContent(IGraphicsPort& port, const Rect& update);
    /** Reads the view's style keys. */
    void readStyle();

    WeakRef<IParameter> stateParam;
    WeakRef<IColorParameter> colorParam;
    Color normalColor = kColorBlack;
    Color selectedColor = kColorBlack;
    Pen borderPen;
    IImage* mask = nullptr; // not counted: the style keeps it
    bool colorize = true;
    bool colorsDirty = true;
    bool gradient = false;
    float radius = 0;
    std::int32_t clipLeft = 0;
    std::int32_t clipTop = 0;
    std::int32_t clipRight = 0;
    std::int32_t clipBottom = 0;
    ObjectRef<ColorManipulator> manipulator;

private:
    bool isOn() const;
    void reloadManipulator();
    void updateColors(IVisualStyle* style);
    void observeParameters(bool on);

    bool registered = false;
};

} // namespace tz

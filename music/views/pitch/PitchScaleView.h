// PitchScaleView: the playable key strip over a PitchScale — drawn by a painter, touches and clicks become
// key presses (with a touch delay that tells scrolling from playing, glissando and a scroll strip), the key
// under the pointer is highlighted and named in a tooltip; NoteLabelView: the strip that names every C.
#pragma once

#include "foundation/objects/core/ClassDescription.h"
#include "framework/application/gui/UserControl.h"
#include "framework/controls/scales/ScaleView.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

namespace tz {

class IParameter;
class PitchScale;
class PitchScalePainter;

class PitchScaleView : public ScaleView {
    DECLARE_CLASS(PitchScaleView, ScaleView)
public:
    /** Help input codes of a press on a key with the select key. */
    static constexpr std::int32_t kHelpSelectPitch = 0x10;
    /** A mouse handler's flag that asks for a move call on every pass of the GUI; such a call carries
        kMovePeriodic in its move flags. */
    static constexpr std::uint32_t kHandlerPeriodic = 2;
    static constexpr std::int32_t kMovePeriodic = 4;
    /** The native view's pressed state of the scroll strip. */
    static constexpr std::int32_t kPressedProperty = 10;

    /** Sizes the scale to the view and puts pitch 60 in its middle. */
    explicit PitchScaleView(PitchScale* scale = nullptr, const Rect& size = Rect(), std::uint32_t options = 0,
                            const String& title = String());
    /** Releases the keys still owed (a pending release dies with the view). */
    ~PitchScaleView() override;

    /** The scale when it is a PitchScale, else null. */
    PitchScale* getPitchScale() const;
    /** Made on first use: drums when the drum-mode parameter holds a non-zero integer. */
    PitchScalePainter* getPainter() TZ_REQUIRES(theMainThread);
    /** -1 for no key, and without a pitch scale. */
    std::int32_t findPitchAt(Point where) TZ_REQUIRES(theMainThread);
    /** Observed; a new painter follows each change. */
    void setDrumMode(IParameter* parameter);
    bool isGlissandoEnabled() const { return glissandoEnabled; }
    std::int32_t getScrollDelay() const { return scrollDelay; }

    // Key bookkeeping of the handlers: a key pressed through the view is owed until it is released.
    void pressOwedKey(std::int32_t pitch) TZ_REQUIRES(theMainThread);
    void releaseOwedKey(std::int32_t pitch) TZ_REQUIRES(theMainThread);
    /** Sends "SelectPitch" to the first ancestor controller that observes. */
    void sendSelectPitch(std::int32_t pitch, std::uint32_t keys);

    /** "Move, Zoom", "Move", "Zoom", and "Select notes of this Pitch" when an ancestor allows it. */
    bool getHelp(IHelpInformation& information, bool detailed) override;

    // IViewController
    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    void destroy() override;
    void onAttached(IUnknown* object) override;
    void onRemoved(IUnknown* object) override;
    void onSize(const ViewEvent& event) override;
    void onStyleChanged(const ViewEvent& event) override;
    void draw(const ViewEvent& event) override;
    bool onMouseMove(MouseEvent& event) override;
    bool onMouseLeave(MouseEvent& event) override;
    bool onTooltip(GUIEvent& event) override;

    void notify(ISubject* subject, IMessage& message) override;

private:
    bool centerOnSize = true;
    ObjectRef<IParameter> drumMode;
    ObjectRef<PitchScalePainter> painter;
    bool styleLoaded = false;
    float scrollSection = 0;
    std::int32_t scrollDelay = 0;
    bool glissandoEnabled = true;
    Color scrollOverlay{0, 0, 0};
    Color scrollOverlayPressed{0, 0, 0};
    std::int32_t viewSize = 0; // along the axis, as the scale last heard it
    std::vector<std::int32_t> owedKeys;

    Rect bounds() const;
    void loadStyle() TZ_REQUIRES(theMainThread);
    void updateRowMode() TZ_REQUIRES(theMainThread);
    void synchronizeSize();
    void redrawAll();
    void releaseAllOwedKeys() TZ_REQUIRES(theMainThread);
    /** "CanSelectPitch" to the first observing ancestor: whether it allows pitch selection. */
    bool canSelectPitch();
};

/** Labels every C of a horizontal pitch scale with its note name and octave, centred under the key; a label
    that an end of the strip would cut moves inside it. */
class NoteLabelView : public UserControl {
    DECLARE_CLASS(NoteLabelView, UserControl)
public:
    /** Retains and observes the scale (may be null). */
    explicit NoteLabelView(PitchScale* scale = nullptr, const Rect& size = Rect());
    ~NoteLabelView() override;

    void draw(const ViewEvent& event) override;
    /** "changed" from any subject redraws the whole strip. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    ObjectRef<PitchScale> scale;
};

} // namespace tz

// The GUI library's progress indicator, made by class identifier for long operations (action journal,
// file tasks, scans): title, text, fraction, shown state and the user's cancel.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/WeakRef.h"
#include "framework/application/actions/Action.h"
#include "framework/application/actions/ProgressConfiguration.h"
#include "framework/application/gui/UserControl.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

/** The second spelling of the progress face's identifier (the design writes it both ways); it answers the
    same face as IProgressIndicator::iid. */
inline constexpr UID kProgressFaceOtherIID{0x9FB64AD1, 0x6465, 0x4A59, 0xAD, 0x63, 0x69,
                                           0x49,       0x64,   0x9D,   0x7A, 0x04};

class ProgressIndicator;

/** The drawn indicator: the title, the text and a bar (a striped full bar when the length of the work is
    unknown) above a "Cancel" button when the indicator has one. The button, or Escape, cancels. */
class ProgressLayer : public UserControl {
public:
    static constexpr std::int32_t kWidth = 360;
    static constexpr std::int32_t kHeight = 120;
    static constexpr std::int32_t kMargin = 12;
    static constexpr std::int32_t kBarHeight = 12;
    static constexpr std::int32_t kButtonWidth = 96;
    static constexpr std::int32_t kButtonHeight = 28;

    explicit ProgressLayer(ProgressIndicator* indicator);

    /** Layer coordinates. */
    static Rect barRect();
    static Rect cancelButtonRect();
    /** The bar's filled part for shown's fraction (all of it when the length is unknown). */
    static Rect filledRect(const ProgressIndicator& shown) TZ_REQUIRES(theMainThread);

    IMouseHandler* createMouseHandler(const MouseEvent& event) override;
    ITouchHandler* createTouchHandler(const TouchEvent& event) override;
    bool onKeyDown(KeyEvent& event) override;
    void draw(const ViewEvent& event) override;

    ProgressIndicator* getIndicator() const;

private:
    WeakRef<ProgressIndicator> indicator;
};

/** Shows one long operation. Observers hear "cancelButtonHit" when the user cancels a shown indicator
    whose cancel button is on. While shown, a modal layer of the newest window draws it (none without a
    window); it goes at the end of the progress or with the indicator. With a show delay the layer opens at
    the first change after the delay has passed: the work runs on the main thread, so its own calls are
    the moments the indicator can act. Main thread. */
class ProgressIndicator : public Implements<Object, IProgressIndicator, IProgressConfiguration> {
    DECLARE_CLASS(ProgressIndicator, Object)
public:
    ProgressIndicator() = default;
    ~ProgressIndicator() override;

    static constexpr UID kClassID = kProgressIndicatorClass;
    /** ProgressValue::reserved bit: the length of the work is unknown. */
    static constexpr std::int32_t kIndeterminate = 1;
    /** setOptions bit: no cancel button. */
    static constexpr std::uint32_t kNoCancel = 1;

    tresult queryInterface(const UID& iid, void** out) override;

    // IProgressIndicator
    void setTitle(const String& text) override;
    void setText(const String& value) override;
    /** A fraction that is no number reads 0; others are held within 0..1. */
    void setProgress(const ProgressValue& value) override;
    void setOptions(std::uint32_t value) override;
    /** Shows the indicator; a cancel of an earlier showing is forgotten. */
    void beginProgress() override;
    void endProgress() override;

    // IProgressConfiguration
    tresult setValue(std::int32_t id, double value) override;
    /** One bar shows every level (a batch writes its step into the text line): nothing to change. */
    void setLevelCount(std::int32_t, std::int32_t) override {}

    /** The cancel button, as the user presses it: ignored while hidden or with the button off. */
    void cancel() TZ_REQUIRES(theMainThread);
    bool isCanceled() const TZ_REQUIRES(theMainThread) { return canceled; }
    void setCancelEnabled(bool state) TZ_REQUIRES(theMainThread) {
        setOptions(state ? (options & ~kNoCancel) : (options | kNoCancel));
    }
    bool isCancelEnabled() const TZ_REQUIRES(theMainThread) { return (options & kNoCancel) == 0; }

    const String& getTitle() const TZ_REQUIRES(theMainThread) { return title; }
    const String& getText() const TZ_REQUIRES(theMainThread) { return text; }
    const ProgressValue& getProgress() const TZ_REQUIRES(theMainThread) { return progress; }
    bool isIndeterminate() const TZ_REQUIRES(theMainThread) {
        return (progress.reserved & kIndeterminate) != 0;
    }
    /** Begun and not ended, whether or not its layer is open yet. */
    bool isShown() const TZ_REQUIRES(theMainThread) { return shown; }
    /** Seconds. */
    double getShowDelay() const TZ_REQUIRES(theMainThread) { return showDelay; }
    /** The layer drawing the indicator (not retained), or null. */
    IView* getLayer() const TZ_REQUIRES(theMainThread) { return layer.get(); }

private:
    void redraw() TZ_REQUIRES(theMainThread);
    void openLayer() TZ_REQUIRES(theMainThread);
    void closeLayer() TZ_REQUIRES(theMainThread);
    /** Opens the layer once the show delay has passed; true when it is open. */
    bool showWhenDue() TZ_REQUIRES(theMainThread);

    ObjectRef<IView> layer TZ_GUARDED_BY(theMainThread);
    String title TZ_GUARDED_BY(theMainThread);
    String text TZ_GUARDED_BY(theMainThread);
    ProgressValue progress TZ_GUARDED_BY(theMainThread);
    std::uint32_t options TZ_GUARDED_BY(theMainThread) = 0;
    double showDelay TZ_GUARDED_BY(theMainThread) = 0.0;
    std::int64_t begunAt TZ_GUARDED_BY(theMainThread) = 0;
    bool shown TZ_GUARDED_BY(theMainThread) = false;
    bool layerDue TZ_GUARDED_BY(theMainThread) = false;
    bool canceled TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace tz

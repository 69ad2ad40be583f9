// The GUI library's progress indicator, made by class identifier for long operations (action journal,
// file tasks, scans): title, text, fraction, shown state and the user's cancel.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "framework/application/actions/Action.h"

#include <cstdint>

namespace tz {

/** The second spelling of the progress face's identifier (the design writes it both ways); it answers the
    same face as IProgressIndicator::iid. */
inline constexpr UID kProgressFaceOtherIID{0x9FB64AD1, 0x6465, 0x4A59, 0xAD, 0x63, 0x69,
                                           0x49,       0x64,   0x9D,   0x7A, 0x04};

/** Shows one long operation. Observers hear "cancelButtonHit" when the user cancels a shown indicator
    whose cancel button is on. Main thread. */
class ProgressIndicator : public Implements<Object, IProgressIndicator> {
    DECLARE_CLASS(ProgressIndicator, Object)
public:
    static constexpr UID kClassID = kProgressIndicatorClass;
    /** ProgressValue::reserved bit: the length of the work is unknown. */
    static constexpr std::int32_t kIndeterminate = 1;
    /** setOptions bit: no cancel button. */
    static constexpr std::uint32_t kNoCancel = 1;

    tresult queryInterface(const UID& iid, void** out) override;

    // IProgressIndicator
    void setTitle(const String& text) override { title = text; }
    void setText(const String& value) override { text = value; }
    /** A fraction that is no number reads 0; others are held within 0..1. */
    void setProgress(const ProgressValue& value) override;
    void setOptions(std::uint32_t value) override { options = value; }
    /** Shows the indicator; a cancel of an earlier showing is forgotten. */
    void beginProgress() override;
    void endProgress() override { shown = false; }

    /** The cancel button, as the user presses it: ignored while hidden or with the button off. */
    void cancel();
    bool isCanceled() const { return canceled; }
    void setCancelEnabled(bool state) { options = state ? (options & ~kNoCancel) : (options | kNoCancel); }
    bool isCancelEnabled() const { return (options & kNoCancel) == 0; }

    const String& getTitle() const { return title; }
    const String& getText() const { return text; }
    const ProgressValue& getProgress() const { return progress; }
    bool isIndeterminate() const { return (progress.reserved & kIndeterminate) != 0; }
    bool isShown() const { return shown; }

private:
    String title;
    String text;
    ProgressValue progress;
    std::uint32_t options = 0;
    bool shown = false;
    bool canceled = false;
};

} // namespace tz

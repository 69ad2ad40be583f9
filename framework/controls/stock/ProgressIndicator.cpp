#include "framework/controls/stock/ProgressIndicator.h"

#include "foundation/objects/messages/Message.h"

#include <algorithm>
#include <cmath>

namespace tz {

DEFINE_CLASS(ProgressIndicator, Object, "ProgressIndicator");

tresult ProgressIndicator::queryInterface(const UID& iid, void** out) {
    // Both spellings name one face: callers written against either find the indicator.
    if (iid == kProgressFaceOtherIID) return Implements::queryInterface(IProgressIndicator::iid, out);
    return Implements::queryInterface(iid, out);
}

void ProgressIndicator::setProgress(const ProgressValue& value) {
    progress = value;
    progress.fraction = std::isfinite(value.fraction) ? std::clamp(value.fraction, 0.0, 1.0) : 0.0;
}

void ProgressIndicator::beginProgress() {
    shown = true;
    canceled = false;
}

void ProgressIndicator::cancel() {
    if (!shown || !isCancelEnabled() || canceled) return;
    canceled = true;
    Message message{MutableCString("cancelButtonHit")};
    signal(message);
}

} // namespace tz

/*
 * Accepts the two known reason codes and keeps no state.
 */
#include "platform/text/TextLibrary.h"

namespace tz {

bool ZorvTextModuleMain(std::int32_t reason) { return reason == 1 || reason == 2; }

} // namespace tz

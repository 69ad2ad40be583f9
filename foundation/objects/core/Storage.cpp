/*
 * Defines both storage contexts as abstract framework classes deriving from Object.
 */
#include "foundation/objects/core/Storage.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(Storage, Object, "Storage");
DEFINE_CLASS_ABSTRACT(OutputStorage, Object, "OutputStorage");

} // namespace tz

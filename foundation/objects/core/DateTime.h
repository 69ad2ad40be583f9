// Kept for includers not yet moved: IDateTimeValue lives in DateTimeValue.h.
#pragma once

#include "foundation/objects/core/DateTimeValue.h"

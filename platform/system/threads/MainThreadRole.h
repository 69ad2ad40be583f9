// The main thread's check and capability now live in MainThread.h; this name goes with its last users.
#pragma once

#include "platform/system/threads/MainThread.h"

#define TZ_ON_MAIN_THREAD() TZ_ASSERT_MAIN_THREAD()

#include "music/views/snap/TimeSnapper.h"

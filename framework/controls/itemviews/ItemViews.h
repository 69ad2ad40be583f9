// The item views as a whole: their start-up registration with the plug-in manager and the theme manager.
#pragma once

#include "framework/application/gui/ControlClasses.h"
#include "platform/base/Unknown.h"

namespace tz {

/** One item-view class: its class identifier, the class name forms use and its maker. */
using ItemViewClass = ControlClass;

/** Every class, ending with an entry whose form class is null. */
const ItemViewClass* getItemViewClasses();

/** The start-up call: registers the list and tree views, the column header, the layout views, the palette
    and the palette list model with the plug-in manager under their class identifiers (the views also with
    the theme manager under their form class names), and the popup selector. A class already registered
    keeps its first registration. Main thread. */
void registerItemViews();
/** Takes the registrations away again (tests). */
void unregisterItemViews();

} // namespace tz

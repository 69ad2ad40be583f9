// Finding a view of a form by the name the form gave it.
#pragma once

namespace tz {

class IView;

/** The first view named name in the tree below root (root included, depth first), or null. Main thread
    only. */
IView* findNamedView(IView* root, const char* name);

} // namespace tz

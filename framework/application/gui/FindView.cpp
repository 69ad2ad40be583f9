/*
 * Searches a view tree by name, each view before its children and the children in index order.
 */
#include "framework/application/gui/FindView.h"

#include "framework/application/gui/GuiServices.h"

namespace tz {
namespace {

IView* findBelow(IView* root, const char* name, int depth) {
    // Views down to 64 levels below the root are compared; the limit bounds the recursion.
    if (!root || depth > 64) return nullptr;
    if (View::getName(root).toUTF8() == name) return root;
    for (std::int32_t i = 0, n = root->countChildren(); i < n; i++)
        if (IView* found = findBelow(root->getChild(i), name, depth + 1)) return found;
    return nullptr;
}

} // namespace

IView* findNamedView(IView* root, const char* name) { return findBelow(root, name, 0); }

} // namespace tz

/*
 * Helpers shared by component, command bar and item-model code: they flag a component's direct
 * children, match commands by exact category and name text, and resolve an item index to an object
 * the caller must release.
 */
#include "foundation/objects/kernel/ComponentSupport.h"

#include <cstring>

namespace tz {

namespace {
// Null is mapped to "" first because strcmp has no defined result for a null pointer; null and ""
// therefore match.
bool sameText(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }
} // namespace

void excludeChildrenFromSync(ObjectNode* component) {
    if (!component) return;
    Iterator* children = component->newIterator();
    if (!children) return;
    while (!children->done()) {
        Object* child = children->next();
        // Only server components carry the flag; any other child is left as it is.
        ISyncExcludable* flag = child ? queryInterface<ISyncExcludable>(child->asUnknown()) : nullptr;
        if (!flag) continue;
        flag->setSyncExcluded(true);
        flag->release(); // the queried face
    }
    children->release(); // the walk's list
}

bool isCommandBarCategory(const char* category) {
    return sameText(category, "CommandBar") || sameText(category, "Navigation");
}

bool checkCommandBarCategory(const IObjectNode& component, const CommandRequest& command) {
    return isCommandBarCategory(command.category) || component.countChildren() > 0;
}

bool commandRowMatches(const char* category, const char* name, const CommandRequest& command) {
    if (!sameText(category, command.category)) return false;
    // A row "File" with a null name takes "File"/"Open" and "File"/"Close"; with the name "Open"
    // it takes only the first.
    return !name || !*name || sameText(name, command.name);
}

IUnknown* defaultItemObject(const ItemIndex& index) {
    IUnknown* candidate = nullptr;
    switch (index.kind) {
    case ItemIndex::kObject:
        candidate = index.getObject();
        break;
    case ItemIndex::kProvider:
        if (IItemProvider* provider = index.getProvider()) candidate = provider->getItem(index);
        break;
    // A row's value is a number, so it must never be read as a pointer.
    default:
        return nullptr;
    }
    if (!candidate) return nullptr;
    // Both sources lend their pointer, so this retain creates the reference the caller receives.
    candidate->retain();
    return candidate;
}

} // namespace tz

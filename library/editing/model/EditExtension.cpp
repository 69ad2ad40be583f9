/*
 * Passes the edit model's extension calls on to a list of named extensions, through a registry
 * that is itself an extension. Depending on the hook, a call reaches every extension in the list
 * or stops at the first one that answers. The base class hooks do nothing, so an extension
 * overrides only those it cares about. The registry is made on first use on the main thread and
 * handed to the kernel's cleanup list, while a plain pointer in this file serves to find it again.
 */
#include "library/editing/model/EditExtension.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

DEFINE_CLASS(EditExtension, Object, "EditExtension");
DEFINE_CLASS(EditExtensionRegistry, EditExtension, "EditExtensionRegistry");

namespace {

EditExtensionRegistry* currentRegistry = nullptr;

} // namespace

EditExtension::EditExtension(const char* name) {
    // A null or empty name leaves the member as it was default-initialized.
    if (name && *name) this->name.assign(name);
}

EditExtension::EditExtension(const EditExtension& other) : Object(other) { name.assign(other.getName()); }

void EditExtension::extendModel(EditModel&, Object*) {}
ObjectRef<Object> EditExtension::hook2(Object*, Object*, Object*) { return nullptr; }
ObjectRef<Object> EditExtension::hook3(Object*, Object*) { return nullptr; }
void EditExtension::hook4(Object*) {}
bool EditExtension::hook5(Object*, Object*) { return false; }
bool EditExtension::hook6(Object*, Object*, Object*) { return false; }

// The list owns its items, so every extension put into it must bring a reference the list can
// release.
EditExtensionRegistry::EditExtensionRegistry() { extensions.setOwnsItems(true); }

EditExtensionRegistry::EditExtensionRegistry(const EditExtensionRegistry& other) : EditExtension(other) {
    extensions.setOwnsItems(true);
    for (const ObjectList::Node* node = other.extensions.getHead(); node; node = node->next) {
        // The copy shares the extensions instead of cloning them. Both lists release their items,
        // so each needs a reference of its own.
        node->element->retain();
        extensions.add(node->element);
    }
}

EditExtensionRegistry::~EditExtensionRegistry() {
    // Another registry, such as a copy, may be destroyed while the current one lives on, so only
    // the current one clears the pointer. After that, instance() makes a new registry.
    if (currentRegistry == this) currentRegistry = nullptr;
}

EditExtensionRegistry& EditExtensionRegistry::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!currentRegistry) {
        auto made = makeRef<EditExtensionRegistry>();
        currentRegistry = made.get();
        // detach() hands the only reference to the cleanup list, which leaves currentRegistry as a
        // pointer that owns nothing.
        Kernel::instance().addToCleanupList(made.detach());
    }
    return *currentRegistry;
}

// Creates nothing: the result is null before the first instance() call and after the registry is
// destroyed.
EditExtensionRegistry* EditExtensionRegistry::peekInstance() { return currentRegistry; }

bool EditExtensionRegistry::addExtension(ObjectRef<EditExtension> extension) {
    if (!extension) return false;
    // The caller's reference passes to the list, which owns its items.
    return extensions.add(extension.detach());
}

// Names are compared with case. Adding does not check for duplicates here, so of two equal names
// the one nearer the head is found.
EditExtension* EditExtensionRegistry::findExtension(const char* wanted) const {
    if (!wanted) return nullptr;
    for (const ObjectList::Node* node = extensions.getHead(); node; node = node->next) {
        auto* extension = static_cast<EditExtension*>(node->element);
        if (std::strcmp(extension->getName(), wanted) == 0) return extension;
    }
    return nullptr;
}

// Each forward walks the list through its own iterator, so an extension may leave it while called.
#define FOR_EACH_EXTENSION(variable)                                                                         \
    ListIterator walker(extensions);                                                                         \
    while (auto* variable = static_cast<EditExtension*>(walker.next()))

void EditExtensionRegistry::extendModel(EditModel& model, Object* editorComponent) {
    // The macro declares the iterator and opens the loop, so the statement behind it is the loop
    // body, and it fits only once into a scope.
    FOR_EACH_EXTENSION(extension) extension->extendModel(model, editorComponent);
}

ObjectRef<Object> EditExtensionRegistry::hook2(Object* first, Object* second, Object* third) {
    FOR_EACH_EXTENSION(extension) {
        // The first object returned ends the walk, so the list order decides and later extensions
        // are not asked.
        if (ObjectRef<Object> answer = extension->hook2(first, second, third)) return answer;
    }
    return nullptr;
}

ObjectRef<Object> EditExtensionRegistry::hook3(Object* first, Object* second) {
    FOR_EACH_EXTENSION(extension) {
        if (ObjectRef<Object> answer = extension->hook3(first, second)) return answer;
    }
    return nullptr;
}

void EditExtensionRegistry::hook4(Object* argument) {
    FOR_EACH_EXTENSION(extension) extension->hook4(argument);
}

bool EditExtensionRegistry::hook5(Object* first, Object* second) {
    FOR_EACH_EXTENSION(extension) {
        if (extension->hook5(first, second)) return true;
    }
    return false;
}

bool EditExtensionRegistry::hook6(Object* first, Object* second, Object* third) {
    bool any = false;
    // The call stands to the left of ||, so every extension is asked even after one has said true.
    // Swapped around, the first true would skip the rest, as hook5 does on purpose.
    FOR_EACH_EXTENSION(extension) any = extension->hook6(first, second, third) || any;
    return any;
}

#undef FOR_EACH_EXTENSION

bool EditExtensionRegistry::getProperty(Variant& value, const char* wanted) const {
    // Extension names come before the base class's properties, so an extension hides a property of
    // the same name. A null name finds no extension and goes on to the base class.
    if (EditExtension* extension = findExtension(wanted)) {
        value.setObject(extension);
        return true;
    }
    return EditExtension::getProperty(value, wanted);
}

} // namespace tz

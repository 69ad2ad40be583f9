/*
 * Answers conversion, provider and contribution requests from three lists of handlers. A
 * conversion tries the object itself first, by interface and then by class identifier, and turns
 * to the converters only when both fail. Conversions and provider requests end at the first
 * non-null result, whereas a contribution request goes through the whole list. The function at the
 * end stands apart from the registry: it writes an object into a file and merges the outcome of
 * the writing and of the saving into one code.
 */
#include "foundation/storage/values/ConverterRegistry.h"

#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/files/File.h"

#include <vector>

namespace tz {
namespace {

// Holds no reference of its own. The destructor clears it, so that instance() cannot hand out a
// destroyed registry.
ConverterRegistry* instanceSlot = nullptr;

// The copied references keep a handler alive even when it is removed during the walk. In a
// range-based for the returned vector lives until the loop ends.
template <class T>
std::vector<ObjectRef<T>> snapshot(const std::list<ObjectRef<T>>& list) {
    return std::vector<ObjectRef<T>>(list.begin(), list.end());
}

/** The object's interface kind, counted for the caller, or null. Object's face IObject is handed out
    without a reference, so it gets one here and every answer can be released alike. */
IUnknown* ownInterface(IUnknown* object, const UID& kind) {
    void* face = nullptr;
    if (object->queryInterface(kind, &face) != kResultOk || !face) return nullptr;
    IUnknown* result = static_cast<IUnknown*>(face);
    if (kind == IObject::iid) result->retain();
    return result;
}

bool hasClassID(IUnknown* object, const UID& kind) {
    ObjectRef<IScriptable> scriptable;
    // adopt takes over the reference that queryInterface counted, so it is released on return.
    scriptable.adopt(queryInterface<IScriptable>(object));
    return scriptable && scriptable->getTypeInfo().getClassID() == kind;
}

} // namespace

ConverterRegistry& ConverterRegistry::instance() {
    if (!instanceSlot) {
        instanceSlot = new ConverterRegistry;
        Kernel::instance().addToCleanupList(instanceSlot);
    }
    return *instanceSlot;
}

ConverterRegistry::~ConverterRegistry() {
    // A registry constructed directly is not in the slot and leaves it alone. Clearing comes
    // before the releases below, so a handler that calls instance() while it goes away does not
    // get this dying object.
    if (instanceSlot == this) instanceSlot = nullptr;
    // Popping from the front fixes the release order. Left to the members' own destructors, the
    // contributors would go first, since members are destroyed in reverse order of declaration.
    while (!converters.empty())
        converters.pop_front();
    while (!providers.empty())
        providers.pop_front();
    while (!contributors.empty())
        contributors.pop_front();
}

// ---- converters --------------------------------------------------------------------------------------

bool ConverterRegistry::canConvert(IUnknown* object, const UID& kind) {
    // The null kind names nothing: convert never answers it, so neither does this.
    if (!object || kind.isNull()) return false;
    if (IUnknown* face = ownInterface(object, kind)) {
        face->release(); // only the answer is wanted
        return true;
    }
    if (hasClassID(object, kind)) return true;
    for (const ObjectRef<IConverter>& converter : snapshot(converters))
        if (converter->canConvert(object, kind)) return true;
    return false;
}

IUnknown* ConverterRegistry::convert(IUnknown* object, const UID& kind) {
    if (!object || kind.isNull()) return nullptr;
    if (IUnknown* face = ownInterface(object, kind)) return face;
    if (hasClassID(object, kind)) {
        // The other paths return a counted reference, so this one has to count too.
        object->retain();
        return object;
    }
    for (const ObjectRef<IConverter>& converter : snapshot(converters)) {
        if (!converter->canConvert(object, kind)) continue;
        // A converter that agreed but gives null does not end the search. canConvert can therefore
        // say yes where convert still returns null.
        if (IUnknown* result = converter->convert(object, kind)) return result;
    }
    return nullptr;
}

template <class T>
void ConverterRegistry::removeFirst(std::list<ObjectRef<T>>& list, T* handler) {
    for (auto node = list.begin(); node != list.end(); ++node) {
        if (node->get() == handler) {
            // Returning at once matters twice: node is invalid after the erase, and only one
            // registration may go. Removing A from A, B, A leaves B, A.
            list.erase(node);
            return;
        }
    }
}

void ConverterRegistry::addConverter(IConverter* converter) {
    if (converter) converters.emplace_back(converter);
}

void ConverterRegistry::removeConverter(IConverter* converter) { removeFirst(converters, converter); }

void ConverterRegistry::addProvider(IObjectProvider* provider) {
    if (provider) providers.emplace_back(provider);
}

void ConverterRegistry::removeProvider(IObjectProvider* provider) { removeFirst(providers, provider); }

void ConverterRegistry::addContributor(IContributor* contributor) {
    if (contributor) contributors.emplace_back(contributor);
}

void ConverterRegistry::removeContributor(IContributor* contributor) {
    removeFirst(contributors, contributor);
}

// ---- providers and contributors ----------------------------------------------------------------------

bool ConverterRegistry::canProvide(IUnknown* a, IUnknown* b, IUnknown* c) {
    for (const ObjectRef<IObjectProvider>& provider : snapshot(providers))
        if (provider->canProvide(a, b, c)) return true;
    return false;
}

IUnknown* ConverterRegistry::provide(IUnknown* a, IUnknown* b, IUnknown* c) {
    for (const ObjectRef<IObjectProvider>& provider : snapshot(providers)) {
        if (!provider->canProvide(a, b, c)) continue;
        if (IUnknown* result = provider->provide(a, b, c)) return result;
    }
    return nullptr;
}

bool ConverterRegistry::contribute(IContributionSink* sink, IUnknown* object, IUnknown* context) {
    ObjectRef<IContributionItem> item;
    // The tz:: is needed because the inherited member queryInterface hides the free function
    // inside this class.
    item.adopt(tz::queryInterface<IContributionItem>(object));
    if (item) {
        // An item without a sink is refused here, and the contributors are not asked.
        if (!sink) return false;
        sink->addItem(item, IContributionSink::kDirect);
        return true;
    }
    bool any = false;
    for (const ObjectRef<IContributor>& contributor : snapshot(contributors))
        if (contributor->contribute(sink, object, context)) any = true;
    return any;
}

tresult writeObjectToUrl(IWritableObject& object, const Url& location, std::int32_t options) {
    // Remains the answer when saving fails before the lambda has run.
    tresult result = kResultFailed;
    const bool saved = saveFileSafely(location, [&](IStream& stream) {
        result = object.writeToStream(stream, options);
        return result == kResultOk;
    });
    // The object's own failure code goes back as it was; a file that could not be replaced is a failure.
    return saved ? kResultOk : (result == kResultOk ? kResultFailed : result);
}

} // namespace tz

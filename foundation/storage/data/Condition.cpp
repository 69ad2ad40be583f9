/*
 * Builds the nodes of a query tree, one class for combinations and one for comparisons, and hides
 * both behind the static create functions. Each create function fixes the kind and passes through
 * one of two helpers, which check the input before allocating. Nodes have no setters, so a tree
 * grows from its leaves upward and can be shared between larger trees.
 */
#include "foundation/storage/data/Condition.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"

namespace tz {
namespace {

class CombinationCondition final : public SimpleInterfaceObject<Condition> {
public:
    CombinationCondition(std::int32_t kind, Condition* first, Condition* second)
        : kind(kind), first(first), second(second) {}

    std::int32_t getKind() const override { return kind; }
    Condition* getFirst() const override { return first; }
    Condition* getSecond() const override { return second; }
    const char* getName() const override { return ""; }
    // Returned by reference, so it must outlive the call; a local Variant here would dangle.
    const Variant& getValue() const override { return Variant::empty(); }
    std::int32_t getSpare() const override { return 0; }

private:
    std::int32_t kind;
    // Holds its own reference, so the caller still has to release the one it got from the create
    // function.
    ObjectRef<Condition> first;
    ObjectRef<Condition> second;
};

class ComparisonCondition final : public SimpleInterfaceObject<Condition> {
public:
    ComparisonCondition(std::int32_t kind, const char* propertyName, const Variant& propertyValue)
        : kind(kind), value(propertyValue) {
        name.assign(propertyName);
        // Keeps a string or object in the value alive for the node, even after the caller's
        // Variant is gone.
        value.share();
    }

    std::int32_t getKind() const override { return kind; }
    Condition* getFirst() const override { return nullptr; }
    Condition* getSecond() const override { return nullptr; }
    const char* getName() const override { return name.str(); }
    const Variant& getValue() const override { return value; }
    std::int32_t getSpare() const override { return 0; }

private:
    std::int32_t kind;
    MutableCString name;
    Variant value;
};

// A null operand gives a null result, so a failed inner create carries upward: createAnd(&out, a,
// nullptr) sets out to null and answers false.
bool combine(Condition** out, std::int32_t kind, Condition* first, Condition* second) {
    if (!out) return false;
    *out = first && second ? new CombinationCondition(kind, first, second) : nullptr;
    return *out != nullptr;
}

// Only the name is checked here; a value holding an object still makes a node, which DataStore
// refuses when it converts the condition for a query.
bool compare(Condition** out, std::int32_t kind, const char* name, const Variant& value) {
    if (!out) return false;
    *out = name && *name ? new ComparisonCondition(kind, name, value) : nullptr;
    return *out != nullptr;
}

} // namespace

bool Condition::createAnd(Condition** out, Condition* first, Condition* second) {
    return combine(out, kAnd, first, second);
}

bool Condition::createOr(Condition** out, Condition* first, Condition* second) {
    return combine(out, kOr, first, second);
}

bool Condition::createPropertyEquals(Condition** out, const char* name, const Variant& value) {
    return compare(out, kEquals, name, value);
}

bool Condition::createPropertyDiffers(Condition** out, const char* name, const Variant& value) {
    return compare(out, kDiffers, name, value);
}

bool Condition::createPropertyMatches(Condition** out, const char* name, const String& pattern) {
    // This local ends with the call; the node keeps its own copy.
    Variant value;
    value.setStringShared(pattern);
    return compare(out, kMatches, name, value);
}

} // namespace tz

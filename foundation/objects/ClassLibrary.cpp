/*
 * Answers interface queries for the class library and reports a type's properties to a collector,
 * read from the type's own property table.
 */
#include "foundation/objects/ClassLibrary.h"

namespace tz {

IScriptable* ClassIterator::nextObject() {
    walker.next();
    return nullptr;
}

tresult ClassLibrary::queryInterface(const UID& iid, void** out) {
    if (iid == IClassLibrary::iid || iid == IUnknown::iid) {
        retain();
        *out = static_cast<IClassLibrary*>(this);
        return kResultOk;
    }
    *out = nullptr;
    return kNoInterface;
}

tresult ClassLibrary::enumerateProperties(IPropertyCollector& sink, const ITypeInfo* typeInfo) const {
    if (!typeInfo) return kResultOk;
    const PropertyDefinition* property = typeInfo->getProperties();
    if (!property) return kResultOk;
    // The table ends at the entry whose name is null. Each entry is copied first, so a type name
    // filled in from typeClass reaches the collector without changing the shared table.
    for (; property->name; ++property) {
        PropertyDefinition description = *property;
        if ((!description.typeName || !*description.typeName) && description.typeClass)
            description.typeName = description.typeClass->getClassName();
        sink.addProperty(description);
    }
    return kResultOk;
}

} // namespace tz

/*
 * Defines the fixed records of the type descriptions, the walker's step and the listing of a
 * class's properties.
 */
#include "foundation/objects/kernel/ClassLibrary.h"

namespace tz {

// constinit makes the records ready before dynamic initializers run, so no start-up order matters.
constinit ClassDescription typeInfoRecord(&Object::typeInfo, nullptr, "TypeInfo");
constinit ClassDescription typeInfoWithMembersRecord(&typeInfoRecord, nullptr, "TypeInfoWithMembers");
constinit ClassDescription enumTypeInfoRecord(&Object::typeInfo, nullptr, "EnumTypeInfo");
constinit ClassDescription typeLibraryRecord(&Object::typeInfo, nullptr, "TypeLibrary");

IUnknown* ClassIterator::nextObject() {
    const ClassDescription* record = walker.next();
    // No reference is added for the caller.
    return record ? static_cast<ITypeInfo*>(const_cast<ClassDescription*>(record)) : nullptr;
}

tresult ClassLibrary::enumerateProperties(IPropertyCollector& sink, const ITypeInfo* typeInfo) const {
    if (!typeInfo) return kResultOk;
    const PropertyDefinition* property = typeInfo->getProperties();
    if (!property) return kResultOk;
    // An entry with a null name ends the table.
    for (; property->name; ++property) {
        // The type name is filled in on a copy, which leaves the class's table unchanged.
        PropertyDefinition description = *property;
        if ((!description.typeName || !*description.typeName) && description.typeClass)
            description.typeName = description.typeClass->getClassName();
        sink.addProperty(description);
    }
    return kResultOk;
}

} // namespace tz

// ClassLibrary: the kernel's class list seen as a library of classes — its name, a walker over the
// registered records, lookup by name and the property descriptions of a class.
#pragma once

#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"

namespace tz {

/** The face of a library of classes. */
class IClassLibrary : public IUnknown {
public:
    static constexpr UID iid{0x25CA4B07, 0x72B2, 0x46D9, 0xA5, 0x9F, 0xC5, 0xB3, 0x98, 0xB4, 0xC3, 0xBF};

    virtual const char* getName() const = 0;
    /** A new walker (count 1, owned by the caller) over the records in registration order. */
    virtual IIterator* newIterator() const = 0;
    /** Hands each entry of typeInfo's own property table (not its ancestors'), in table order, to sink;
        an entry without type name takes the class name of its type class. Answers kResultOk. */
    virtual tresult enumerateProperties(IPropertyCollector& sink, const ITypeInfo* typeInfo) const = 0;
    /** The record listed under name, or null. */
    virtual const ITypeInfo* findClass(const char* name) const = 0;

protected:
    ~IClassLibrary() = default;
};

/** Walks a class list from its first record. The list must not change while the walker is used. */
class ClassIterator : public SimpleInterfaceObject<IIterator> {
public:
    explicit ClassIterator(const ClassList& list) : walker(list) {}

    bool done() const override { return walker.done(); }
    /** The record's type information, then moves on; null at the end. */
    IUnknown* nextObject() override;
    /** The record at the position, then moves on; null at the end. */
    const ClassDescription* nextClass() { return walker.next(); }

private:
    ClassList::Iterator walker;
};

/** Lives as long as its kernel: retain and release do nothing. */
class ClassLibrary : public Uncounted<IClassLibrary> {
public:
    static constexpr const char* kDefaultName = "Native Classes";

    explicit ClassLibrary(const ClassList& list) : list(list) {}
    virtual ~ClassLibrary() = default;
    ClassLibrary(const ClassLibrary&) = delete;
    ClassLibrary& operator=(const ClassLibrary&) = delete;

    /** The name set, else "Native Classes". */
    const char* getName() const override { return name ? name : kDefaultName; }
    IIterator* newIterator() const override { return newClassIterator(); }
    tresult enumerateProperties(IPropertyCollector& sink, const ITypeInfo* typeInfo) const override;
    const ITypeInfo* findClass(const char* name) const override { return list.findByName(name); }

    /** newIterator with the walker's own type, for nextClass. */
    ClassIterator* newClassIterator() const { return new ClassIterator(list); }
    void setName(const char* newName) { name = newName; }

private:
    const ClassList& list;
    const char* name = nullptr;
};

/** The records of the scripting side's type descriptions: no object of them is made and none is listed,
    but scripts that walk a record's parents meet their names. */
extern ClassDescription typeInfoRecord;            // "TypeInfo"
extern ClassDescription typeInfoWithMembersRecord; // "TypeInfoWithMembers", below "TypeInfo"
extern ClassDescription enumTypeInfoRecord;        // "EnumTypeInfo"
extern ClassDescription typeLibraryRecord;         // "TypeLibrary"

} // namespace tz

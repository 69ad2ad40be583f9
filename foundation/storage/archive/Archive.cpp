/*
 * Carries whole objects through a format's saveObject and loadObject, and decides which classes
 * reading may create. Saving lets the object fill a temporary attribute list that is then written
 * as a record; loading fills such a list from the stream before the object sees it. For a nested
 * object, a format's reader calls createObject, which looks the recorded name up in the class list
 * and then asks the filter, if one is set. Filter and warning sink are consulted at each call, so
 * they must be set before loading starts.
 */
#include "foundation/storage/archive/Archive.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Storage.h"
#include "platform/base/Stream.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tz {

// ---- ClassFilter -------------------------------------------------------------------------------------

ClassFilter::ClassFilter(std::initializer_list<const char*> classNames) {
    for (const char* className : classNames)
        allow(className);
}

ClassFilter& ClassFilter::allow(const char* className) {
    // Null, empty and already listed names are skipped, so allowing "Url" twice leaves one entry
    // and the order of first addition stands.
    if (className && *className && !allows(className)) names.emplace_back().assign(className);
    return *this;
}

bool ClassFilter::allows(const char* className) const {
    if (!className) return false;
    for (const MutableCString& allowed : names)
        if (allowed == className) return true;
    return false;
}

// Compares the class's own recorded name, not the text by which a caller looked the class up.
bool ClassFilter::allows(const ClassDescription& record) const { return allows(record.getClassName()); }

const ClassFilter& ClassFilter::dataClasses() {
    // Never destroyed: settings are still written by the kernel's exit handler, after static destruction
    // has begun.
    static const ClassFilter* const filter = new ClassFilter{"Attributes",
                                                             "AttributeQueue",
                                                             "PersistentAttributes",
                                                             "Attribute",
                                                             "UID",
                                                             "Variant",
                                                             "String",
                                                             "DateTime",
                                                             "Formatter",
                                                             "StringList",
                                                             "StringDictionary",
                                                             "CStringDictionary",
                                                             "Association",
                                                             "ObjectArray",
                                                             "ObjectList",
                                                             "ObjectStack",
                                                             "Url",
                                                             "UrlWithTitle",
                                                             "FileType"};
    return *filter;
}

// ---- Archive -----------------------------------------------------------------------------------------

Archive::Archive(IStream& stream, std::uint32_t flags, const char* name) : flags(flags), stream(stream) {
    if (name) this->name.assign(name);
}

Archive::~Archive() = default;

bool Archive::saveInstance(const char* recordName, const Object& object) {
    Attributes list;
    // The object receives this archive along with the list, so its save can reach the archive's
    // context and options.
    if (!object.save(Storage(list, this))) return false;
    return saveObject(recordName, list);
}

bool Archive::loadInstance(const char* recordName, Object& object) {
    Attributes list;
    // A record that breaks off midway may have filled part of the list; that part is dropped here
    // and never reaches the object.
    if (!loadObject(recordName, list)) return false;
    return object.load(Storage(list, this));
}

void Archive::warn(const char* format, ...) const {
    char text[1024];
    std::va_list args;
    va_start(args, format);
    // Longer texts are cut to 1023 characters plus the terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (warningSink)
        warningSink(text);
    else
        debugWarning("%s", text);
}

Object* Archive::createObject(const char* className) const {
    const ClassDescription* record = ClassList::instance().findByName(className);
    if (!record) {
        warn("Unknown class \"%s\" in document\n", className ? className : "");
        return nullptr;
    }
    if (classFilter && !classFilter->allows(*record)) {
        warn("Class \"%s\" is not allowed in this document\n", className);
        return nullptr;
    }
    // The caller must release the object or hand it on: the binary reader releases it when its
    // state cannot be loaded, and otherwise lets the attribute list or queue adopt it.
    return record->newObject();
}

// Makes the same checks as createObject but without warnings, and also requires a factory.
// BinaryArchive::loadAttributeList relies on it before its short path, which creates no
// "Attribute" objects and so would not meet the filter otherwise.
bool Archive::canCreate(const char* className) const {
    const ClassDescription* record = ClassList::instance().findByName(className);
    return record && record->getFactory() && (!classFilter || classFilter->allows(*record));
}

const char* Archive::getClassName(const Object& object) { return object.getTypeInfo().getClassName(); }

} // namespace tz

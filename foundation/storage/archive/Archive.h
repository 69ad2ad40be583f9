// Archive: the base of the four document formats that turn an attribute list, with everything nested
// in it, into bytes on a stream and back; ClassFilter limits which classes a document may create.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace tz {

class Attributes;
class ClassDescription;
class IStream;
class Object;

/** The classes a document may create. Documents from outside (host messages, presets, package items)
    are read with a filter; the program's own documents may be read without one. */
class ClassFilter {
public:
    ClassFilter() = default;
    ClassFilter(std::initializer_list<const char*> classNames);

    /** Adds the class stored under name (its persistent name when it has one). */
    ClassFilter& allow(const char* className);
    bool allows(const ClassDescription& record) const;
    bool allows(const char* className) const;

    /** The names allowed, in the order they were added. */
    const std::vector<MutableCString>& getNames() const { return names; }

    /** The plain data classes: attribute lists and queues, attributes, boxed values, text lists and
        dictionaries, plain object containers, locations and file types (a location's stored access data
        is never taken from a document). Their loading only takes values; never the configuration
        Loader, which writes into the process-wide registry. */
    static const ClassFilter& dataClasses();

private:
    std::vector<MutableCString> names;
};

class Archive {
public:
    enum Format : std::int32_t { kXml = 0, kBinary = 1, kJson = 2, kUBJson = 3 };

    /** The stream is not owned: the caller keeps it alive and positions it. flags: option bits, which each
        format names for itself (XmlArchive::kCDataUtf8, JsonArchive::kTypedObjects, ...). */
    explicit Archive(IStream& stream, std::uint32_t flags = 0, const char* name = nullptr);
    virtual ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    virtual std::int32_t getFormat() const = 0;
    /** Whether nested objects written by this archive do not record their class. */
    virtual bool isUntyped() const { return false; }
    /** Writes one complete record to the stream. */
    [[nodiscard]] virtual bool saveObject(const char* name, Attributes& attributes) = 0;
    /** Reads one record from the stream into the (normally empty) list. */
    [[nodiscard]] virtual bool loadObject(const char* name, Attributes& attributes) = 0;

    /** Saves the object's state as one record; nothing is written when its save fails. */
    [[nodiscard]] bool saveInstance(const char* name, const Object& object);
    /** Loads one record and hands it to the object's load; the object is untouched when reading fails. */
    [[nodiscard]] bool loadInstance(const char* name, Object& object);

    std::uint32_t getFlags() const { return flags; }
    void setFlags(std::uint32_t value) { flags = value; }
    bool hasOption(std::uint32_t option) const { return (flags & option) != 0; }
    const MutableCString& getName() const { return name; }
    void setName(const char* value) { name.assign(value ? value : ""); }
    IStream& getStream() const { return stream; }
    /** Extra parameters for the hooks of the objects being saved or loaded. */
    IUnknown* getContext() const { return context.get(); }
    void setContext(IUnknown* object) { context.assign(object); }

    /** Limits the classes that reading may create (null: every listed class). Not owned. */
    void setClassFilter(const ClassFilter* filter) { classFilter = filter; }
    const ClassFilter* getClassFilter() const { return classFilter; }

    /** Where the warnings about what is read go (a class unknown or not allowed, an object that refused its
        state), each text ending in a line feed; a warning each on the debug output while none is set. A
        reader of a peer's documents counts them instead. */
    void setWarningSink(std::function<void(const char* text)> sink) { warningSink = std::move(sink); }
    /** A warning about what is read (printf-style), to the sink. */
    [[gnu::format(printf, 2, 3)]] void warn(const char* format, ...) const;

    /** A new object of the class recorded under className, or null (with a warning) when the class is
        unknown, abstract or not allowed by the filter. */
    [[nodiscard]] Object* createObject(const char* className) const;
    /** Whether createObject would make an object of the class recorded under className. */
    bool canCreate(const char* className) const;
    /** The name an archive records for an object's class. */
    static const char* getClassName(const Object& object);

protected:
    std::uint32_t flags;
    MutableCString name;
    IStream& stream;
    ObjectRef<IUnknown> context;
    const ClassFilter* classFilter = nullptr;
    std::function<void(const char* text)> warningSink;
};

} // namespace tz

// Storage and OutputStorage: the contexts an object's load, save and saveOutput hooks receive.
#pragma once

#include "foundation/objects/core/Object.h"

namespace tz {

class Attributes;
class Archive;
class IAttributeHandler;

/** An attribute list (and the archive in use, or null) for the length of one load or save call.
    Hooks must not keep it. */
class Storage : public Object {
    DECLARE_CLASS(Storage, Object)
public:
    Storage(Attributes& attributes, Archive* archive = nullptr) : attributes(attributes), archive(archive) {}
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    Attributes& getAttributes() const { return attributes; }
    Archive* getArchive() const { return archive; }

private:
    Attributes& attributes;
    Archive* archive;
};

/** The receiver of structure events (begin object, value, end object) for Object::saveOutput. */
class OutputStorage : public Object {
    DECLARE_CLASS(OutputStorage, Object)
public:
    explicit OutputStorage(IAttributeHandler& receiver) : receiver(receiver) {}
    OutputStorage(const OutputStorage&) = delete;
    OutputStorage& operator=(const OutputStorage&) = delete;

    IAttributeHandler& getReceiver() const { return receiver; }

private:
    IAttributeHandler& receiver;
};

} // namespace tz

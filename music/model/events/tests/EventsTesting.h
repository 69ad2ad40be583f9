// Helpers of the events tests: documents written and read through the JSON archive, typed or untyped.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Object.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "music/model/events/MusicEvents.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tz::test {

/** Records the ids of the messages its subjects signal, and runs a reaction on each. */
class MessageLog : public Object {
public:
    void notify(ISubject* subject, IMessage& message) override {
        ids.emplace_back(message.getID().str());
        if (reaction) reaction(subject, message);
    }
    std::int32_t countOf(const char* id) const {
        std::int32_t n = 0;
        for (const std::string& seen : ids)
            if (seen == id) ++n;
        return n;
    }
    std::vector<std::string> ids;
    std::function<void(ISubject*, IMessage&)> reaction;
};

/** The object saved as a JSON document (typed: classes recorded); empty when the save fails. */
inline std::string saveAsJson(const Object& object, bool typed) {
    MemoryStream stream;
    JsonArchive archive(stream, typed ? JsonArchive::kTypedObjects : 0);
    if (!archive.saveInstance("document", object)) return std::string();
    const MemoryStreamBuffer& buffer = stream.getStreamBuffer();
    return std::string(static_cast<const char*>(buffer.getBuffer()),
                       static_cast<std::size_t>(buffer.getSize()));
}

/** Loads object from a JSON document; false when reading or the object's load fails. */
inline bool loadFromJson(Object& object, const std::string& text, bool typed) {
    registerMusicEventClasses();
    MemoryStream stream;
    stream.write(text.data(), static_cast<std::int32_t>(text.size()));
    stream.seek(0, IStream::kSeekSet);
    JsonArchive archive(stream, typed ? JsonArchive::kTypedObjects : 0);
    archive.setClassFilter(&musicEventClasses());
    return archive.loadInstance("document", object);
}

} // namespace tz::test

// Shared by the song-map tests: the start-up call before the first test, and saving and loading an object
// through an attribute list or an XML document.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "music/model/maps/SongMaps.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/StreamTesting.h"

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>

namespace tz {
namespace {

/** The cases of parameterised suites (in the test files' unnamed namespace) print as their description. */
template <class Case>
requires requires(const Case& c) {
    { c.what } -> std::convertible_to<const char*>;
}
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

} // namespace
} // namespace tz

namespace tz::test {

/** Registers the song-map classes before the program's first test, as start-up does. */
class SongMapsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { registerSongMapClasses(); }
};

inline const bool songMapsStarted = (::testing::AddGlobalTestEnvironment(new SongMapsEnvironment), true);

/** The attribute list object saves into. */
inline ObjectRef<Attributes> savedList(const Object& object) {
    ObjectRef<Attributes> list = makeRef<Attributes>();
    EXPECT_TRUE(object.save(Storage(*list)));
    return list;
}

/** object loads from list. */
inline bool loadFromList(Object& object, Attributes& list) { return object.load(Storage(list)); }

/** The XML document object saves as (record "Record"); "<failed>" when saving fails. */
inline std::string xmlOf(const Object& object) {
    MemoryStream stream;
    XmlArchive archive(stream);
    if (!archive.saveInstance("Record", object)) return "<failed>";
    return bytesOf(stream);
}

/** object loads from an XML document, creating only the song maps' classes. */
inline bool loadXml(Object& object, const std::string& document) {
    MemoryStream stream;
    stream.write(document.data(), static_cast<std::int32_t>(document.size()));
    stream.seek(0, IStream::kSeekSet);
    XmlArchive archive(stream);
    archive.setClassFilter(&songMapClasses());
    return archive.loadInstance("Record", object);
}

/** A document of one "Record" with the given children. */
inline std::string recordOf(const std::string& children) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Record>\n" + children + "</Record>\n";
}

} // namespace tz::test

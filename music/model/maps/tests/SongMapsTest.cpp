/*
 * Checks the song-map classes as a group: that they can be created by name, which of them a stored
 * document may create, and that one document holding all four maps loads with those limits in
 * force. Registration has to come first, because both the class list and the archive create
 * objects from names; the shared test environment does it before the first test runs. The last
 * test joins the parts, taking the path from XML text through the class filter into an attribute
 * list, from which each map is fetched by its id.
 */
#include "music/model/maps/SongMaps.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "music/model/maps/KeySignatureMap.h"
#include "music/model/maps/TempoMap.h"
#include "music/model/maps/TimeSignatureMap.h"
#include "music/model/maps/TimeZoneMap.h"
#include "music/model/maps/tests/MapsTesting.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

TEST(SongMapsTest, ClassesAreMadeByNameAfterStartUp) {
    // The environment has already registered the classes, so this call is the repeated one. It
    // must be harmless, as the checks below run after it.
    registerSongMapClasses(); // a second call changes nothing
    for (const char* name :
         {"TimeSignatureMap", "TimeSignatureMapSegment", "TempoMap", "TempoSegmentData", "TimeZoneMap",
          "TimeZone", "KeySignatureMap", "KeySignatureFormatter", "MusicalScale"}) {
        SCOPED_TRACE(name);
        // createObject hands over a new reference, which adoptRef takes on so that the object is
        // released at the end of each pass.
        const ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(name));
        // Must stop the test here, since the next lines dereference the object.
        ASSERT_NE(made, nullptr);
        // Compares the name the object reports with the name asked for, which would expose a class
        // registered under another one's name.
        EXPECT_STREQ(made->getTypeInfo().getClassName(), name);
        // Formatters are found in the "Media" namespace, like the other value formatters.
        EXPECT_STREQ(made->getTypeInfo().getClassNamespace(),
                     std::string(name) == "KeySignatureFormatter" ? "Media" : "Music");
    }
    EXPECT_EQ(KeySignatureFormatter::typeInfo.getClassID(), KeySignatureFormatter::classUID);
    // A key is a value inside other objects, never made by name.
    EXPECT_EQ(ClassList::instance().createObject("KeySignature"), nullptr);
}

// The filter is narrower than the class list: MusicalScale and KeySignatureFormatter can be made
// by name, yet a stored map may not create them. Attributes has to be allowed because the entries
// of a key signature map are stored as plain attribute lists, as the document in the next test
// shows.
TEST(SongMapsTest, StoredMapsCreateOnlyTheMapsAndDataClasses) {
    const ClassFilter& filter = songMapClasses();
    for (const char* name : {"TimeSignatureMap", "TimeSignatureMapSegment", "TempoMap", "TempoSegmentData",
                             "TimeZoneMap", "TimeZone", "KeySignatureMap", "Attributes"})
        EXPECT_TRUE(filter.allows(name)) << name;
    for (const char* name : {"Configuration", "MusicalScale", "KeySignatureFormatter", "Storage"})
        EXPECT_FALSE(filter.allows(name)) << name;
}

TEST(SongMapsTest, ADocumentOfEveryMapWithAForeignClassInside) {
    // Set up before the load so that warnings given during it are caught.
    DebugCapture capture;
    // The time signature map holds two strangers between its segments, stopped at different
    // points. The filter refuses Configuration, so no object is made; TempoSegmentData passes the
    // filter but is no segment of this map. The second real segment comes after both, which shows
    // that reading continues past them.
    const std::string document =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<SongMaps>\n"
        "\t<TimeSignatureMap x:id=\"timeSignatureMap\">\n"
        "\t\t<TimeSignatureMapSegment start=\"0\" numerator=\"3\" denominator=\"4\" type=\"0\"/>\n"
        "\t\t<Configuration Media.Tempo.envelopeEnabled=\"1\"/>\n"
        "\t\t<TempoSegmentData tempo=\"0.25\" start=\"0\"/>\n"
        "\t\t<TimeSignatureMapSegment start=\"12\" numerator=\"5\" denominator=\"8\" type=\"0\"/>\n"
        "\t</TimeSignatureMap>\n"
        "\t<TempoMap x:id=\"tempoMap\">\n"
        "\t\t<TempoSegmentData curveType=\"0\" tempo=\"0.25\" start=\"0\"/>\n"
        "\t</TempoMap>\n"
        "\t<KeySignatureMap x:id=\"keySignatureMap\">\n"
        "\t\t<Attributes root=\"3\" scale=\"minor\" start=\"0\" anchor=\"1\"/>\n"
        "\t</KeySignatureMap>\n"
        "\t<TimeZoneMap x:id=\"timeZoneMap\">\n"
        "\t\t<TimeZone start=\"0\" end=\"10\" name=\"Intro\"/>\n"
        "\t</TimeZoneMap>\n"
        "</SongMaps>\n";
    MemoryStream stream;
    stream.write(document.data(), static_cast<std::int32_t>(document.size()));
    stream.seek(0, IStream::kSeekSet);
    XmlArchive archive(stream);
    // Has to be set before loading, as the filter is consulted while the document's objects are
    // being created.
    archive.setClassFilter(&songMapClasses());
    Attributes maps;
    // The root element is read into a plain attribute list, where each map is then found under its
    // x:id.
    ASSERT_TRUE(archive.loadObject("SongMaps", maps));

    Variant value;
    ASSERT_TRUE(maps.getAttribute(value, "timeSignatureMap"));
    // The attribute gives only an interface pointer. The cast yields null for an object of another
    // class, hence the check before use.
    const auto* signatures = unknown_cast<TimeSignatureMap>(value.asUnknown());
    ASSERT_NE(signatures, nullptr);
    // The refused class is skipped and the stored segment of another class dropped; both segments stay.
    ASSERT_EQ(signatures->getSegments().getCount(), 2);
    // The segment at index 1 is the 5/8 one from start 12, so neither stranger took a place in the
    // list.
    EXPECT_EQ(signatures->getSegments()[1].signature, (TimeSignature{5, 8, 0, 0}));
    EXPECT_FALSE(capture.warnings().empty());

    ASSERT_TRUE(maps.getAttribute(value, "tempoMap"));
    const auto* tempo = unknown_cast<TempoMap>(value.asUnknown());
    ASSERT_NE(tempo, nullptr);
    // The stored tempo is in seconds per quarter: one second at 0.25 makes four quarters.
    EXPECT_EQ(tempo->secondsToQuarters(1), 4);
    ASSERT_TRUE(maps.getAttribute(value, "keySignatureMap"));
    ASSERT_NE(unknown_cast<KeySignatureMap>(value.asUnknown()), nullptr);
    ASSERT_TRUE(maps.getAttribute(value, "timeZoneMap"));
    const auto* zones = unknown_cast<TimeZoneMap>(value.asUnknown());
    ASSERT_NE(zones, nullptr);
    EXPECT_EQ(zones->countZones(), 1);
}

} // namespace
} // namespace tz

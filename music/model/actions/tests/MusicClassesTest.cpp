// The music model's class records after start-up: which classes are made by name, which records are
// abstract, and the records' extras.

#include "foundation/objects/core/ClassDescription.h"
#include "music/model/actions/EventActions.h"
#include "music/model/chords/ChordFormatter.h"
#include "music/model/events/ItemCollection.h"
#include "music/model/events/MusicEvents.h"
#include "music/model/events/SymbolicControlEvent.h"
#include "music/model/maps/KeySignature.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/pitch/PitchInfoList.h"
#include "music/model/time/MediaTimeContext.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

// Both tests call this first, so either can run alone or after the other. The chord step is
// guarded by a once flag, so running it a second time changes nothing.
void startUp() {
    registerSongMapClasses();
    registerMediaTimeClasses();
    registerMusicEventClasses();
    registerChordClasses();
    registerPitchClasses();
    registerEventActionClasses();
}

// Each row is checked in two independent ways: the class list must make an object for the name
// exactly when the row is marked as listed, and the class record, where the row has one, must
// carry the expected name, abstract flag and namespace.
TEST(MusicClassesTest, MadeByNameExactlyForTheListedClasses) {
    startUp();
    const struct {
        const char* name;
        // Null where only creation by name is checked; the record checks are then skipped and the
        // row's abstract value is not looked at.
        const ClassDescription* record;
        // Being listed and being abstract are separate facts: ModifyEventAction is neither, so a
        // null result from the class list does not imply an abstract record.
        bool listed;
        bool abstract;
    } rows[] = {
        {"TimeEvent", nullptr, true, false},
        {"TimeEventList", nullptr, true, false},
        {"NoteEvent", nullptr, true, false},
        {"MusicalScale", nullptr, true, false},
        {"SymbolicControlEvent", &SymbolicControlEvent::typeInfo, true, false},
        {"SymbolicControlEventList", &SymbolicControlEventList::typeInfo, true, false},
        {"Chord", &Chord::typeInfo, true, false},
        {"ChordFormatter", &ChordFormatter::typeInfo, true, false},
        {"Music.PitchNameList", &PitchInfoList::typeInfo, true, false},
        {"Music.PitchName", &PitchInfoList::PitchInfoObject::typeInfo, true, false},
        {"PitchNameSettings", &PitchNameSettings::typeInfo, true, false},
        {"Event", nullptr, false, false},
        {"PitchEvent", nullptr, false, false},
        {"TimeEventRegion", nullptr, false, false},
        {"EventItem", nullptr, false, false},
        {"KeySignature", &KeySignature::typeInfo, false, true},
        {"ProtectedAction", &ProtectedAction::typeInfo, false, true},
        {"TimeEventAction", &TimeEventAction::typeInfo, false, true},
        {"TimeEventTransaction", &eventactionrecords::timeEventTransaction, false, true},
        {"ModifyEventAction", &ModifyEventAction::typeInfo, false, false},
        {"MoveEventAction", &MoveEventAction::typeInfo, false, false},
        {"MoveEventDirectAction", &eventactionrecords::moveEventDirectAction, false, true},
        {"VerticalEventAction", &VerticalEventAction::typeInfo, false, false},
        {"InsertEventAction", &InsertEventAction::typeInfo, false, false},
        {"DeleteEventAction", &DeleteEventAction::typeInfo, false, false},
        {"ResizeEventAction", &ResizeEventAction::typeInfo, false, false},
        {"ConvertEventTimesAction", &eventactionrecords::convertEventTimesAction, false, false},
        {"ModifyRegionAction", &eventactionrecords::modifyRegionAction, false, true},
        {"TimeEventFactory", &eventrecords::timeEventFactory, false, true},
        {"LyricsRegion", &eventrecords::lyricsRegion, false, true},
        {"TempoEnvelopeRegion", &eventrecords::tempoEnvelopeRegion, false, true},
        {"ItemCollection", &ItemCollection::typeInfo, false, true},
        {"EventCollection", &EventCollection::typeInfo, false, false},
        {"MultiItemCollection", &MultiItemCollection::typeInfo, false, false},
        {"LyricsEventCollection", &LyricsEventCollection::typeInfo, true, false},
        {"PitchInfoListAlias", &pitchrecords::pitchInfoListAlias, false, true},
        {"SoundVariationMapPitchInfo", &pitchrecords::soundVariationMapPitchInfo, false, false},
        {"SoundVariationProviderPitchInfo", &pitchrecords::soundVariationProviderPitchInfo, false, false},
    };
    for (const auto& row : rows) {
        // Adds the class name to a failure message, since the same expectations run for every row.
        SCOPED_TRACE(row.name);
        // An unlisted name is expected to give null, so the object is tested before its type
        // information is read.
        const ObjectRef<Object> made = adoptRef(ClassList::instance().createObject(row.name));
        EXPECT_EQ(made != nullptr, row.listed);
        if (made) {
            // The name comes from the object itself, which would expose a class listed under
            // another class's name.
            EXPECT_STREQ(made->getTypeInfo().getClassName(), row.name);
        }
        if (row.record) {
            EXPECT_STREQ(row.record->getClassName(), row.name);
            // Masked with kAbstract, so other flags in the record do not affect the result.
            EXPECT_EQ((row.record->getFlags() & ClassDescription::kAbstract) != 0, row.abstract);
            // ChordFormatter is the one row expected in "Media". Wrapping the literal in
            // std::string makes this a comparison of text, not of pointer values.
            EXPECT_STREQ(row.record->getClassNamespace(),
                         row.name == std::string("ChordFormatter") ? "Media" : "Music");
        }
    }
    // The root factory makes a plain object.
    const ObjectRef<Object> root = adoptRef(eventactionrecords::convertEventTimesAction.newObject());
    // Ends the test on null, because the next line calls through the pointer.
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isClass(Object::typeInfo));
}

// Covers what the first test leaves out: class identifiers, method tables and persistent names.
TEST(MusicClassesTest, RecordExtras) {
    startUp();
    EXPECT_EQ(ChordFormatter::typeInfo.getClassID(), ChordFormatter::classUID);
    const struct {
        const ClassDescription& record;
        const char* classID;
    } identified[] = {
        {ChordFormatter::typeInfo, "{7512C92F-15A4-4FE5-B098-FDFF6B05E529}"},
        {MultiItemCollection::typeInfo, "{3650B306-ED74-4B31-A0F7-497E230CF57F}"},
        {EventCollection::typeInfo, "{A7F8A492-3D9A-4188-898D-862CE01DAED8}"},
        {LyricsEventCollection::typeInfo, "{52DEE5E9-AFEC-402B-A40E-E964B3EF3773}"},
    };
    for (const auto& row : identified) {
        UID expected;
        // A text that cannot be parsed ends the test, because a comparison with an identifier that
        // was never read would prove nothing.
        ASSERT_TRUE(expected.fromCString(row.classID));
        EXPECT_EQ(row.record.getClassID(), expected) << row.record.getClassName();
    }
    // Joins the method names, each followed by a space, so one string comparison checks names,
    // order and count together. A record without a method table gives an empty string.
    const auto methodsOf = [](const ClassDescription& record) {
        std::string names;
        // The table has no stored length; the walk ends at the row whose name is null.
        for (const MethodDefinition* m = record.getMethods(); m && m->name; ++m)
            names += std::string(m->name) + " ";
        return names;
    };
    // The trailing space belongs to the expected text, and a second method in the table would make
    // the comparison fail.
    EXPECT_EQ(methodsOf(PitchInfoList::typeInfo), "getPitchName ");
    EXPECT_EQ(methodsOf(Chord::typeInfo), "hasInterval ");
    EXPECT_EQ(std::string(PitchInfoList::typeInfo.getPersistentName()), "Music.PitchNameList");
    EXPECT_EQ(std::string(PitchInfoList::PitchInfoObject::typeInfo.getPersistentName()), "Music.PitchName");
}

} // namespace
} // namespace tz

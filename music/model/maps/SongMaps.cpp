/*
 * Registers the song map classes and supplies the filter of classes that a stored map may create.
 * Registration works over static class records under a once_flag, so a second call finds the flag
 * set and does nothing. The filter does not depend on that call: the first request builds it from
 * the data classes plus the names listed here, and later requests return the same object.
 */
#include "music/model/maps/SongMaps.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/storage/archive/Archive.h"
#include "music/model/maps/KeySignature.h"
#include "music/model/maps/KeySignatureMap.h"
#include "music/model/maps/MusicalScale.h"
#include "music/model/maps/TempoMap.h"
#include "music/model/maps/TimeSignatureMap.h"
#include "music/model/maps/TimeZoneMap.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>

namespace tz {

namespace {

// These names extend the data classes in songMapClasses; adding a class to the registration list
// does not add it here.
const char* const kMapClassNames[] = {
    "TimeSignatureMap", "TimeSignatureMapSegment", "TempoMap", "TempoSegmentData", "TimeZoneMap",
    "TimeZone",         "KeySignatureMap",
};

} // namespace

void registerSongMapClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription* const records[] = {
            &TimeSignatureMapSegment::typeInfo,
            &TimeSignatureMap::typeInfo,
            &TempoSegmentData::typeInfo,
            &TempoMap::typeInfo,
            &TimeZone::typeInfo,
            &TimeZoneMap::typeInfo,
            &KeySignatureMap::typeInfo,
        };
        for (ClassDescription* record : records)
            ClassDescription::Initializer(*record).classNamespace("Music").registerClass();
        ClassDescription::Initializer(KeySignatureFormatter::typeInfo)
            .classNamespace("Media")
            .classID(KeySignatureFormatter::classUID)
            .registerClass();
        MusicalScale::registerClass();
        // KeySignature is a value embedded in other objects: its record completes without a listing.
        ClassDescription::Initializer(KeySignature::typeInfo).classNamespace("Music").done();
        (void)keyModeTable();
    });
}

const ClassFilter& songMapClasses() {
    // Built once and never deleted, so the returned reference stays valid during static
    // destruction at exit.
    static const ClassFilter* const filter = [] {
        auto* made = new ClassFilter(ClassFilter::dataClasses());
        for (const char* name : kMapClassNames)
            made->allow(name);
        return made;
    }();
    return *filter;
}

} // namespace tz

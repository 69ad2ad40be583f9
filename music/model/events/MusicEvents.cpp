#include "music/model/events/MusicEvents.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/storage/archive/Archive.h"
#include "music/model/events/TimeEvent.h"
#include "music/model/events/TimeEventList.h"
#include "platform/system/MainThread.h"

#include <mutex>

namespace tz {

namespace {

ClassDescription* const kEventClasses[] = {
    &TimeEvent::typeInfo,
    &TimeEventList::typeInfo,
    &TimeEventWithIDList::typeInfo,
};

} // namespace

void registerMusicEventClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        for (ClassDescription* record : kEventClasses)
            ClassDescription::Initializer(*record).classNamespace("Music").registerClass();
    });
}

const ClassFilter& musicEventClasses() {
    static const ClassFilter* const filter = [] {
        auto* made = new ClassFilter(ClassFilter::dataClasses());
        for (const ClassDescription* record : kEventClasses)
            made->allow(record->getClassName());
        return made;
    }();
    return *filter;
}

} // namespace tz

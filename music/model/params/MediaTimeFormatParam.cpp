/*
 * Fills two list parameters with fixed choices, where the stored value is a format number or a
 * frame type code and the title is only what the menu shows. Both constructors add their entries
 * in menu order, so a position in the list need not equal the value behind it. The format list
 * also lets the observer behind its controller add to the menu while it is being built.
 * Registration runs once, on the main thread.
 */
#include "music/model/params/MediaTimeFormatParam.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/ParamValues.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>

namespace tz {

DEFINE_CLASS(MediaTimeFormatParam, ListParam, "MediaTimeFormatParam");
DEFINE_CLASS(MediaFrameTypeParam, ListParam, "MediaFrameTypeParam");

void registerMediaTimeListClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(MediaTimeFormatParam::typeInfo).classNamespace("Music").registerClass();
        ClassDescription::Initializer(MediaFrameTypeParam::typeInfo).classNamespace("Music").registerClass();
    });
}

MediaTimeFormatParam::MediaTimeFormatParam(const MutableCString& name) : Implements(name) {
    // Translated on first use, then kept for the process.
    static TranslatedString titles[] = {
        TranslatedString("MediaTime", "Seconds"),
        TranslatedString("MediaTime", "Samples"),
        TranslatedString("MediaTime", "Bars"),
        TranslatedString("MediaTime", "Frames"),
    };
    // The loop index is both the stored value and the index into titles, so reordering the titles
    // would change what a saved number means.
    for (std::int32_t format = 0; format < 4; ++format)
        addTitledValue(Variant(format), titles[format].get(), -1);
    setMenuType("TreeMenu");
}

Object* MediaTimeFormatParam::clone() const { return new MediaTimeFormatParam(*this); }

tresult MediaTimeFormatParam::extendMenu(IMenu* menu, const char*) {
    IParamListener* controller = getController();
    // A missing controller or observer is no failure: the menu simply stays as built and the
    // answer is still kResultOk.
    if (!controller) return kResultOk;
    auto observer = adoptRef(tz::queryInterface<IObserver>(controller));
    if (!observer) return kResultOk;
    auto message = makeRef<Message>(MenuParam::kExtendMenu, objectValue(menu));
    observer->notify(static_cast<ISubject*>(this), *message);
    return kResultOk;
}

namespace {

struct FrameTypeEntry {
    const char* title;
    std::int32_t frameType; // -1: a separator
};

constexpr FrameTypeEntry kFrameTypeMenu[] = {
    {"23.976 fps", 7}, {"24 fps", 0},      {"24.975 fps", 8}, {"25 fps", 1},   {"-", -1},
    {"29.97 dfps", 5}, {"29.97 fps", 4},   {"30 dfps", 3},    {"30 fps", 2},   {"-", -1},
    {"50 fps", 9},     {"59.94 dfps", 10}, {"59.94 fps", 11}, {"60 dfps", 12}, {"60 fps", 13},
};

} // namespace

MediaFrameTypeParam::MediaFrameTypeParam(const MutableCString& name) : ListParam(name) {
    for (const FrameTypeEntry& entry : kFrameTypeMenu) {
        // A separator goes in as a bare string without a Variant, so -1 never becomes a frame type
        // value.
        if (entry.frameType < 0)
            addString(String(entry.title), -1);
        else
            addTitledValue(Variant(entry.frameType), String(entry.title), -1);
    }
}

Object* MediaFrameTypeParam::clone() const { return new MediaFrameTypeParam(*this); }

} // namespace tz

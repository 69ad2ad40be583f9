/*
 * Makes the mixer's component classes known in two places: class records, which carry a namespace
 * and for some classes a method table, and factories that build an object from a class name.
 * registerMixerClasses is the way in and runs the steps in order: the meter classes, the records,
 * the idle-free marks, then the factories. The records are filled behind a process-wide once flag,
 * while the two name lookups are checked on each call, so a repeated call adds only what is gone.
 * A class that the component model names needs its factory here as well as its record.
 */
#include "app/mixer/MixerClasses.h"

#include "app/mixer/ChannelIconSelector.h"
#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/DAWDeviceFolder.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "app/mixer/DAWFocusChannel.h"
#include "app/mixer/DAWHardwareChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWSlotInspector.h"
#include "app/mixer/DAWSurfaceFocusComponent.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/core/ClassDescription.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/builder/ZadavuClassRegistry.h"
#include "zadavu/core/UniversalComponent.h"

#include <mutex>

namespace tz {

namespace {

// The row of nulls ends the table: the call that takes it passes no count. A new method goes above
// that row.
const MethodDefinition mixerMethods[] = {
    {"deselectSlot", "", "bool"},
    {nullptr, nullptr, nullptr},
};
const MethodDefinition channelMethods[] = {
    {"focus", "", "bool"},
    {"defocusSlot", "", "bool"},
    {"openMacroControls", "", "bool"},
    {"closeMacroControls", "", "bool"},
    {nullptr, nullptr, nullptr},
};
const MethodDefinition slotMethods[] = {
    {"focus", "", "bool"},
    {nullptr, nullptr, nullptr},
};
const MethodDefinition hardwareMethods[] = {
    {"defocusSlot", "", "bool"},
    {nullptr, nullptr, nullptr},
};

// Each instantiation is a plain function with the signature the registry stores, so
// &make<DAWMixer> can be handed over as a pointer. The name, the context and the number are
// ignored: the type alone decides what is built.
template <class T>
ObjectRef<Object> make(const char*, IUnknown*, std::int32_t) {
    return makeRef<T>();
}

// The once flag covers only the records. The class list check stays outside it, because that list
// can be emptied and must then be filled again while the records keep their contents.
void registerRecords() {
    // The records are filled once; the class list is emptied with the framework and listed again.
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(DAWMixer::typeInfo).classNamespace("Host").methods(mixerMethods).done();
        // This class, like DAWSlotInspector and ChannelIconSelector, gets a record but no factory
        // in the component registry below.
        ClassDescription::Initializer(DAWMixer::OptionsComponent::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWChannel::typeInfo)
            .classNamespace("Host")
            .methods(channelMethods)
            .done();
        ClassDescription::Initializer(DAWChannelGroup::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWDeviceFolder::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWDeviceSlot::typeInfo)
            .classNamespace("Host")
            .methods(slotMethods)
            .done();
        ClassDescription::Initializer(DAWFocusChannel::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWSurfaceFocusComponent::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWHardwareChannel::typeInfo)
            .classNamespace("Host")
            .methods(hardwareMethods)
            .done();
        ClassDescription::Initializer(DAWChannelClick::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWAudioPanner::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWSurroundPanner::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWSurroundPannerChannel::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWObjectPanner::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWSlotInspector::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(ChannelIconSelector::typeInfo).classNamespace("Host").done();
    });
    // The slot inspector can also be made by class name.
    if (!ClassList::instance().findByName("DAWSlotInspector"))
        ClassDescription::Initializer(DAWSlotInspector::typeInfo).registerClass();
}

} // namespace

void registerMixerClasses() {
    // The factory lookup and the registrations after it take no lock here, so they rely on all
    // calls coming from one thread.
    TZ_ASSERT_MAIN_THREAD();
    // The strips' meters make their parameters by class.
    registerMeterClasses();
    // Runs ahead of the early return below, so that the slot inspector's class list entry is
    // restored even when the factories are still registered.
    registerRecords();
    // Device folders do nothing when idle and their slots only walk their (idle-free) children: an idle
    // pass then leaves out a hardware channel and its effect slots altogether.
    UniversalComponent::declareIdleFree<DAWDeviceFolder>();
    UniversalComponent::declareIdleFree<DAWDeviceSlot>();
    ComponentClassRegistry& registry = ZadavuClassRegistry::instance();
    // The registry goes with the framework; a new one is filled again.
    if (registry.findFactory("DAWMixer")) return;
    // The check above looks for this one name and takes it to stand for the whole block, so keep
    // all the factories together here. The names and their order match kMixerClassNames in the
    // header; a change belongs in both.
    registry.registerClass("DAWMixer", &make<DAWMixer>);
    registry.registerClass("DAWChannelGroup", &make<DAWChannelGroup>);
    registry.registerClass("DAWChannel", &make<DAWChannel>);
    registry.registerClass("DAWFocusChannel", &make<DAWFocusChannel>);
    registry.registerClass("DAWSurfaceFocusComponent", &make<DAWSurfaceFocusComponent>);
    registry.registerClass("DAWDeviceFolder", &make<DAWDeviceFolder>);
    registry.registerClass("DAWDeviceSlot", &make<DAWDeviceSlot>);
    registry.registerClass("DAWHardwareChannel", &make<DAWHardwareChannel>);
    registry.registerClass("DAWChannelClick", &make<DAWChannelClick>);
    registry.registerClass("DAWAudioPanner", &make<DAWAudioPanner>);
    registry.registerClass("DAWSurroundPanner", &make<DAWSurroundPanner>);
    registry.registerClass("DAWSurroundPannerChannel", &make<DAWSurroundPannerChannel>);
    registry.registerClass("DAWObjectPanner", &make<DAWObjectPanner>);
}

} // namespace tz

// The host client's start-up: the remote classes of the host model registered by name in one order, the
// host model in the model registry, and the process-wide builder over the host model.
#pragma once

#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <string>

namespace tz {

class ComponentModel;
class UniversalComponentBuilder;

/** The class names of the host model, in registration order. */
inline constexpr const char* kDAWClassNames[] = {
    "DAWDeviceSlot",
    "DAWDeviceFolder",
    "DAWChannelClick",
    "DAWAudioPanner",
    "DAWSurroundPanner",
    "DAWSurroundPannerChannel",
    "DAWObjectPanner",
    "DAWChannel",
    "DAWChannelGroup",
    "DAWMixer",
    "DAWFocusChannel",
    "DAWHardwareChannel",
    "DAWSurfaceFocusComponent",
    "DAWTransport",
    "DAWShowComponent",
    "DAWShowPlayerList",
    "DAWShowPlayer",
    "DAWShowTransport",
    "DAWGlobalMacroControls",
    "DAWMacroControl",
};

/** Where the host model is read from. */
inline constexpr const char* kHostModelLocation = "resource:///corvane.xml";
/** The start-up hook's name and priority. */
inline constexpr const char* kHostStartUpHookName = "DAWClientComponent";
inline constexpr std::int32_t kHostStartUpHookPriority = 100;

/** The start-up hook: the class records (mixer, show, transport, host client), the twenty factories in
    the order of kDAWClassNames in ZadavuClassRegistry (once per registry: a registry that has them is left
    alone), then a model read from kHostModelLocation registered with an empty name (nothing when it does
    not read, or when an unnamed model with "Corvane" is registered already). True. Main thread. */
bool registerDAWComponentClasses();

/** Registers registerDAWComponentClasses as the kernel's init hook "DAWClientComponent", priority 100.
    The program's entry calls it once before the kernel starts up; later calls do nothing. */
void addHostStartUpHook();

/** Lists the commands of the host client's classes that have command tables (the channel inspector's
    "Channel" commands, the command component's "Navigation"/"Back") with the process's statically declared
    commands, once per process; the application's start-up declares that list to the command table. */
void declareHostCommands();

/** A builder over a model of its own, read from location on first need: each call of get() reads it when
    it is not read yet (a failed read leaves the model empty and is tried again by the next call). */
class HostModelBuilder {
public:
    explicit HostModelBuilder(std::string location = kHostModelLocation);
    ~HostModelBuilder();
    HostModelBuilder(const HostModelBuilder&) = delete;
    HostModelBuilder& operator=(const HostModelBuilder&) = delete;

    /** The builder, after reading the model when it has not been read. Main thread. */
    UniversalComponentBuilder& get();
    bool isLoaded() const { return loaded; }
    /** How many reads were tried. */
    std::int32_t countReads() const { return reads; }
    /** The model read (empty until a read succeeds). */
    ComponentModel& getModel() const { return *model; }

private:
    std::string location;
    ObjectRef<ComponentModel> model;
    ObjectRef<ComponentModel> emptyModel;
    ObjectRef<UniversalComponentBuilder> emptyBuilder;  // what get() answers until the model reads
    ObjectRef<UniversalComponentBuilder> loadedBuilder; // over the model that read
    bool loaded = false;
    std::int32_t reads = 0;
};

/** The process-wide builder over the host model, shared by every host client and the demo host; made on
    first use and kept until the program ends. Main thread. */
UniversalComponentBuilder& getDAWComponentBuilder();
/** The holder behind getDAWComponentBuilder (for its read state). */
HostModelBuilder& getHostModelBuilder();

} // namespace tz

/*
 * Makes the host's component classes known by name and gives two separate ways to a model read
 * from kHostModelLocation. registerDAWComponentClasses is the start-up step: it enters class
 * records and factories, then puts a model with an empty name into the model registry.
 * HostModelBuilder holds a model of its own, read at the first get() and independent of that
 * registry. addHostStartUpHook ties the start-up step to the kernel, while declareHostCommands
 * stands apart and touches neither model.
 */
#include "app/shell/host/HostClasses.h"

#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/DAWDeviceFolder.h"
#include "app/mixer/DAWDeviceSlot.h"
#include "app/mixer/DAWFocusChannel.h"
#include "app/mixer/DAWHardwareChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/DAWSurfaceFocusComponent.h"
#include "app/mixer/MixerClasses.h"
#include "app/shell/commandbar/CommandComponent.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/host/DAWTransport.h"
#include "app/shell/host/ZadavuDialogComponent.h"
#include "app/show/DAWDataModel.h"
#include "app/show/DAWShowComponent.h"
#include "app/show/overviews/DAWShowTimeLineOverview.h"
#include "app/show/screens/ShowComponent.h"
#include "app/show/screens/ShowPlayerPatchSelector.h"
#include "app/show/screens/ShowUIComponent.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/url/Url.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuClassRegistry.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/views/ChannelInspector.h"

#include <cstring>
#include <mutex>

namespace tz {

namespace {

// Each instantiation is a plain function of the type the registry takes. The arguments are
// ignored, so the object comes out default constructed and its name has to be set by whoever
// builds it.
template <class T>
ObjectRef<Object> make(const char*, IUnknown*, std::int32_t) {
    return makeRef<T>();
}

struct HostFactory {
    const char* name;
    NamedCreateFunction create;
};

/** The factory of a name: the mixer's and the transport's here, the show's from its own list. */
NamedCreateFunction factoryOf(const char* name) {
    // This table maps names to functions; the order of registration comes from kDAWClassNames. A
    // new class of this group therefore needs an entry in both, or the registration loop warns
    // that it has no factory.
    static constexpr HostFactory kOwn[] = {
        {"DAWDeviceSlot", &make<DAWDeviceSlot>},
        {"DAWDeviceFolder", &make<DAWDeviceFolder>},
        {"DAWChannelClick", &make<DAWChannelClick>},
        {"DAWAudioPanner", &make<DAWAudioPanner>},
        {"DAWSurroundPanner", &make<DAWSurroundPanner>},
        {"DAWSurroundPannerChannel", &make<DAWSurroundPannerChannel>},
        {"DAWObjectPanner", &make<DAWObjectPanner>},
        {"DAWChannel", &make<DAWChannel>},
        {"DAWChannelGroup", &make<DAWChannelGroup>},
        {"DAWMixer", &make<DAWMixer>},
        {"DAWFocusChannel", &make<DAWFocusChannel>},
        {"DAWHardwareChannel", &make<DAWHardwareChannel>},
        {"DAWSurfaceFocusComponent", &make<DAWSurfaceFocusComponent>},
        {"DAWTransport", &make<DAWTransport>},
    };
    for (const HostFactory& factory : kOwn)
        if (std::strcmp(factory.name, name) == 0) return factory.create;
    // Reached by names not in the table above, such as "DAWShowPlayer"; a name present in both
    // lists would get the factory from the table.
    for (const ShowClassFactory& factory : showClassFactories())
        if (std::strcmp(factory.name, name) == 0) return factory.create;
    return nullptr;
}

// The flag covers these three records, so registerDAWComponentClasses can run again without
// entering them twice; the factories have a check of their own there.
void registerRecords() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(DAWTransport::typeInfo).classNamespace("Host").done();
        ClassDescription::Initializer(DAWClientComponent::typeInfo).classNamespace("Host").registerClass();
        ClassDescription::Initializer(ZadavuDialogComponent::typeInfo).classNamespace("Host").done();
    });
}

// Both conditions count: a named model with the template does not match, nor does an unnamed model
// without it.
bool hasUnnamedHostModel() {
    ComponentModelRegistry& registry = ComponentModelRegistry::instance();
    for (std::int32_t i = 0; i < registry.countModels(); ++i)
        if (ComponentModel* model = registry.getModel(i))
            if (model->getName().empty() &&
                model->getDocument().findTemplate(DAWClientComponent::kTemplateName))
                return true;
    return false;
}

/** The mirror's classes whose idle step is only the walk over their children (none overrides onIdle): the
    many plain mirrors of the host's components and the hardware channels make most of a host client's
    tree, and an idle pass need not walk where none of them has anything below with work of its own. */
void declareIdleFreeHostClasses() {
    // A class that gains an onIdle of its own has to leave this list, because an idle pass may
    // skip trees made of the classes declared here.
    UniversalComponent::declareIdleFree<ZadavuComponent>();
    UniversalComponent::declareIdleFree<DAWHardwareChannel>();
    UniversalComponent::declareIdleFree<DAWMixer>();
    UniversalComponent::declareIdleFree<DAWFocusChannel>();
    UniversalComponent::declareIdleFree<DAWSurfaceFocusComponent>();
    UniversalComponent::declareIdleFree<DAWTransport>();
}

} // namespace

void declareHostCommands() {
    ChannelInspector::declareCommands();
    CommandComponent::declareCommands();
    ShowComponent::declareCommands();
    ShowPlayerPatchSelector::declareCommands();
}

bool registerDAWComponentClasses() {
    TZ_ASSERT_MAIN_THREAD();
    registerRecords();
    ComponentClassRegistry& registry = ZadavuClassRegistry::instance();
    // The first name stands for the whole list: a registry that already has a factory for it is
    // taken as filled, and the loop is skipped.
    if (!registry.findFactory(kDAWClassNames[0])) {
        for (const char* name : kDAWClassNames) {
            if (NamedCreateFunction create = factoryOf(name))
                registry.registerClass(name, create);
            else
                debugWarning("Host classes: no factory for \"%s\"\n", name);
        }
    }
    // The mixer's and the show's class records; their factories are in the registry now.
    registerMixerClasses();
    registerShowClasses();
    registerShowScreenClasses();
    registerOverviewViews();
    declareIdleFreeHostClasses();

    // A second call finds the model added by the first and does not load it again. After a failed
    // load there is none to find, so a later call tries once more.
    if (!hasUnnamedHostModel()) {
        ObjectRef<ComponentModel> model = makeRef<ComponentModel>();
        if (model->load(Url(String(kHostModelLocation)))) {
            // The empty name is what hasUnnamedHostModel() looks for, so it is set before the
            // model is added.
            model->setName("");
            ComponentModelRegistry::instance().add(*model);
        } else {
            debugWarning("Host classes: the host model \"%s\" did not load\n", kHostModelLocation);
        }
    }
    // True even when the host model did not load; that failure shows up as the debug warning
    // alone.
    return true;
}

void addHostStartUpHook() {
    // The hook is handed to the kernel and must outlive this call, hence static.
    static Kernel::InitHook hook;
    static bool added = false;
    if (added) return;
    added = true;
    Kernel::instance().addInitHook(hook, &registerDAWComponentClasses, kHostStartUpHookName,
                                   kHostStartUpHookPriority);
}

// ---- HostModelBuilder ---------------------------------------------------------------------------------

HostModelBuilder::HostModelBuilder(std::string location)
    : location(std::move(location)), model(makeRef<ComponentModel>()), emptyModel(model),
      emptyBuilder(makeRef<UniversalComponentBuilder>(emptyModel.get())) {}

// Defaulted here and not in the header, where the model and builder classes are only declared; the
// ObjectRef members need the complete types to release them.
HostModelBuilder::~HostModelBuilder() = default;

// Until a read succeeds this answers with the empty builder, afterwards with the loaded one. A
// caller that kept the reference from before the read stays on the empty model, so ask again
// instead of storing it. If two reads fail and the third succeeds, countReads() gives 3 and stays
// there.
UniversalComponentBuilder& HostModelBuilder::get() {
    TZ_ASSERT_MAIN_THREAD();
    if (!loaded) {
        ++reads;
        // A read that fails part way must not leave half a model behind: read into a new one.
        ObjectRef<ComponentModel> next = makeRef<ComponentModel>();
        if (next->load(Url(String(location.c_str())))) {
            // emptyModel still holds the first model, so the empty builder and references to it
            // stay valid after this swap.
            model = next;
            loadedBuilder = makeRef<UniversalComponentBuilder>(model.get());
            loaded = true;
        }
    }
    return loaded ? *loadedBuilder : *emptyBuilder;
}

HostModelBuilder& getHostModelBuilder() {
    static HostModelBuilder holder;
    return holder;
}

UniversalComponentBuilder& getDAWComponentBuilder() { return getHostModelBuilder().get(); }

} // namespace tz

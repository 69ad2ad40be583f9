#include "library/presets/manager/PresetManagerSingleton.h"

#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/files/FileDescriptor.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "framework/application/components/RootComponent.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <atomic>

namespace tz {

namespace {

// The component made here; its destructor clears it, on a worker when a query held it last.
std::atomic<PresetManager*> theManager{nullptr};
IPresetManager* theInterface TZ_GUARDED_BY(theMainThread) = nullptr; // one reference, made or fetched
// What this module put in the object table.
IPresetManager* publishedManager TZ_GUARDED_BY(theMainThread) = nullptr;
bool outsideMainModule TZ_GUARDED_BY(theMainThread) = false;
const IConverterRegistry* convertersRegisteredWith TZ_GUARDED_BY(theMainThread) = nullptr;
bool cleanupRegistered TZ_GUARDED_BY(theMainThread) = false;

/** On the kernel's clean-up list: ends both singletons at shut-down unless that was done before. */
class PresetSingletonsCleanup : public Object {
public:
    ~PresetSingletonsCleanup() override { terminatePresetSingletons(); }
};

/** Locations of protocol "class" or of a preset file type become presets. */
class UrlPresetConverter : public Implements<Object, IConverter> {
public:
    static constexpr const char* kClassProtocol = "class";

    bool canConvert(IUnknown* object, const UID& kind) override {
        if (!(kind == IPreset::iid)) return false;
        const Url* url = unknown_cast<Url>(object);
        if (!url) return false;
        if (url->getProtocol() == String(kClassProtocol)) return true;
        IPresetManager* manager = presetManagerInstance();
        return manager && manager->isPresetFileType(url->getFileType());
    }

    IUnknown* convert(IUnknown* object, const UID& kind) override {
        if (!canConvert(object, kind)) return nullptr;
        const Url& url = *unknown_cast<Url>(object);
        if (url.getProtocol() == String(kClassProtocol)) {
            if (ObjectRef<IPreset> preset = classPreset(url)) return preset.detach();
        }
        IPresetManager* manager = presetManagerInstance();
        ObjectRef<IPreset> preset = manager ? manager->openPreset(url) : ObjectRef<IPreset>();
        return preset ? static_cast<IUnknown*>(preset.detach()) : nullptr;
    }

private:
    /** The object of the class the location names ("class://{UID}") in an object preset; null when the
        name is no class identifier or the plug-in manager makes nothing. */
    static ObjectRef<IPreset> classPreset(const Url& url) {
        UID classID;
        if (!classID.fromString(url.getHostName()) && !classID.fromString(url.getPath())) return {};
        IPlugInManager& plugIns = ZorvGetPlugInManager();
        void* made = nullptr;
        if (plugIns.createInstance(classID, IUnknown::iid, &made) != kResultOk || !made) return {};
        auto* instance = static_cast<IUnknown*>(made);
        PlugInClassDescription description;
        const bool described = plugIns.getClassDescription(classID, description);
        auto preset = makeRef<ObjectPreset>(described ? &description : nullptr);
        preset->setLocation(url);
        const bool kept = preset->store(instance);
        plugIns.releaseInstance(instance);
        if (!kept) return {};
        return ObjectRef<IPreset>(static_cast<IPreset*>(preset.get()));
    }
};

/** Outside the main module: file descriptions of a preset type become presets through the main module's
    manager. */
class FileDescriptionPresetConverter : public Implements<Object, IConverter> {
public:
    bool canConvert(IUnknown* object, const UID& kind) override {
        if (!(kind == IPreset::iid)) return false;
        ObjectRef<IFileDescriptor> description = adoptRef(tz::queryInterface<IFileDescriptor>(object));
        FileType type;
        if (!description || !description->getFileType(type)) return false;
        IPresetManager* manager = presetManagerInstance();
        return manager && manager->isPresetFileType(type);
    }

    IUnknown* convert(IUnknown* object, const UID& kind) override {
        // The main module's manager asks its own converters; where that is this registry, once is enough.
        if (converting || !canConvert(object, kind)) return nullptr;
        converting = true;
        ObjectRef<IPreset> preset = presetManagerInstance()->toPreset(object);
        converting = false;
        return preset ? static_cast<IUnknown*>(preset.detach()) : nullptr;
    }

private:
    bool converting = false;
};

} // namespace

void forgetPresetManagerObject(PresetManager* manager) {
    theManager.compare_exchange_strong(manager, nullptr);
}

IPresetManager* presetManagerInstance() {
    TZ_ASSERT_MAIN_THREAD();
    if (theInterface) return theInterface;
    if (outsideMainModule) {
        ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPresetManager::iid);
        if (ObjectRef<IPresetManager> fetched =
                adoptRef(tz::queryInterface<IPresetManager>(published.get()))) {
            theInterface = fetched.detach();
            return theInterface;
        }
    }
    PresetManager* manager = theManager.load();
    if (!manager) {
        auto* made = new PresetManager; // the root takes this reference
        if (!RootComponent::instance().addChild(made)) {
            made->release();
            return nullptr;
        }
        theManager.store(made);
        manager = made;
        if (!cleanupRegistered) {
            Kernel::instance().addToCleanupList(new PresetSingletonsCleanup);
            cleanupRegistered = true;
        }
        if (!outsideMainModule) {
            auto* face = static_cast<IPresetManager*>(made);
            if (ZorvGetObjectTable().registerObject(face, IPresetManager::iid, PresetManager::kName))
                publishedManager = face;
        }
    }
    manager->retain();
    theInterface = static_cast<IPresetManager*>(manager);
    return theInterface;
}

PresetManager* presetManagerObject() { return theManager.load(); }

void terminatePresetSingletons() {
    TZ_ASSERT_MAIN_THREAD();
    // A query still running holds the manager: it is detached here, on the main thread, and whoever
    // lets it go last only frees it.
    ObjectRef<PresetManager> manager = retainRef(theManager.exchange(nullptr));
    if (IPresetManager* held = theInterface) {
        theInterface = nullptr;
        held->release();
    }
    if (publishedManager) {
        ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPresetManager::iid);
        if (published &&
            adoptRef(tz::queryInterface<IPresetManager>(published.get())).get() == publishedManager)
            (void)ZorvGetObjectTable().unregisterObject(IPresetManager::iid);
        publishedManager = nullptr;
    }
    if (manager) {
        (void)manager->terminate();
        manager->detach();
        // Taken from the node that holds it rather than from the root: at exit the root may have gone
        // before the kernel's clean-up calls here, letting its children go as it went.
        if (ObjectNode* parent = manager->getParentNode(); parent && parent->removeChild(manager.get()))
            manager->release(); // the root's reference
    }
    terminatePresetSystem();
}

void setPresetSystemOutsideMainModule(bool outside) {
    TZ_ASSERT_MAIN_THREAD();
    outsideMainModule = outside;
}

void registerPresetManagerConverters() {
    TZ_ASSERT_MAIN_THREAD();
    ConverterRegistry& registry = ConverterRegistry::instance();
    if (convertersRegisteredWith == &registry) return;
    convertersRegisteredWith = &registry;
    registry.addConverter(makeRef<UrlPresetConverter>().get());
    if (outsideMainModule) registry.addConverter(makeRef<FileDescriptionPresetConverter>().get());
}

} // namespace tz

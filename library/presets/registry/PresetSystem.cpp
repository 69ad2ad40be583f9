#include "library/presets/registry/PresetSystem.h"

#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/text/TranslatedString.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

namespace {

PresetFileRegistry* theRegistry TZ_GUARDED_BY(theMainThread) = nullptr;
bool packageHandlerRegistered TZ_GUARDED_BY(theMainThread) = false;
bool cleanupRegistered TZ_GUARDED_BY(theMainThread) = false;

std::vector<ObjectRef<SimplePresetHandler>>& simpleHandlerList() TZ_REQUIRES(theMainThread) {
    // Never destroyed: the kernel's clean-up at exit still empties it.
    static auto* const list = new std::vector<ObjectRef<SimplePresetHandler>>;
    return *list;
}

/** On the kernel's clean-up list in place of the registry: it ends the preset system at shut-down unless
    terminatePresetSystem did so before. */
class PresetSystemCleanup : public Object {
public:
    ~PresetSystemCleanup() override { terminatePresetSystem(); }
};

} // namespace

PresetFileRegistry& presetFileRegistryInstance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theRegistry) {
        auto* made = new PresetFileRegistry; // this module's reference
        theRegistry = made;
        (void)made->initialize(nullptr);
        (void)ZorvGetObjectTable().registerObject(static_cast<IPresetFileRegistry*>(made),
                                                  IPresetFileRegistry::iid, "PresetFileRegistry");
        if (!cleanupRegistered) {
            Kernel::instance().addToCleanupList(new PresetSystemCleanup);
            cleanupRegistered = true;
        }
    }
    return *theRegistry;
}

void terminatePresetSystem() {
    TZ_ASSERT_MAIN_THREAD();
    PresetFileRegistry* registry = theRegistry;
    if (!registry) return;
    theRegistry = nullptr;
    packageHandlerRegistered = false;
    simpleHandlerList().clear();
    // Only our own entry comes out of the table.
    ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPresetFileRegistry::iid);
    if (published && unknown_cast<PresetFileRegistry>(published.get()) == registry)
        (void)ZorvGetObjectTable().unregisterObject(IPresetFileRegistry::iid);
    (void)registry->terminate();
    registry->release();
}

void registerPresetPackageHandler() {
    TZ_ASSERT_MAIN_THREAD();
    PresetFileRegistry& registry = presetFileRegistryInstance();
    if (packageHandlerRegistered) return;
    packageHandlerRegistered = true;
    // Registering the handler registers its file type, which then shows the translated description.
    static TranslatedString presetText("Presets", "Preset");
    PresetFile::setPresetFileTypeDescription(presetText.get());
    PresetPackageHandler& handler = sharedPresetHandler();
    handler.retain(); // the registry's reference
    registry.addHandler(&handler, true);
}

void registerSimplePresetHandler(SimplePresetHandler* handler) {
    TZ_ASSERT_MAIN_THREAD();
    if (!handler) return;
    PresetFileRegistry& registry = presetFileRegistryInstance();
    handler->retain(); // the registry's reference
    registry.addHandler(handler, false);
    simpleHandlerList().emplace_back(handler);
}

const std::vector<ObjectRef<SimplePresetHandler>>& simplePresetHandlers() {
    TZ_ASSERT_MAIN_THREAD();
    return simpleHandlerList();
}

} // namespace tz

#include "library/presets/manager/PresetServices.h"

#include "foundation/storage/url/FileType.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetMediator.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

namespace {

PresetComponentFactory componentFactory TZ_GUARDED_BY(theMainThread);

} // namespace

void setPresetComponentFactory(const PresetComponentFactory& factory) {
    TZ_ASSERT_MAIN_THREAD();
    componentFactory = factory;
}

Component* PresetServices::createPresetComponent(IPresetMediator& mediator, const String& fileTypeText) {
    TZ_ASSERT_MAIN_THREAD();
    return componentFactory.create ? componentFactory.create(mediator, fileTypeText) : nullptr;
}

bool PresetServices::getCurrentPreset(Component& presetComponent, Url& location) {
    TZ_ASSERT_MAIN_THREAD();
    return componentFactory.currentPreset && componentFactory.currentPreset(presetComponent, location);
}

void PresetServices::registerPresetHandler(const FileType& type, const String& title, const String& category,
                                           const String& name) {
    TZ_ASSERT_MAIN_THREAD();
    if (type.getExtension().isEmpty()) return;
    for (const ObjectRef<SimplePresetHandler>& known : simplePresetHandlers())
        if (known->getFileType().isSameType(type)) return;
    auto handler = makeRef<SimplePresetHandler>(type);
    handler->setSubFolder(title);
    handler->setCategory(category);
    handler->setClassName(name);
    // The kind's own files are what loading and importing offer and where they start.
    handler->setFlags(IPresetHandler::kCanLoad | IPresetHandler::kCanSave);
    registerSimplePresetHandler(handler.get());
    // The kinds indexed so far take the new handler's folders too.
    PresetManager* manager = presetManagerObject();
    if (manager && manager->getIndexStore()) manager->updatePresets(true);
}

void startPresetSystem() {
    TZ_ASSERT_MAIN_THREAD();
    registerPresetClasses();
    registerPresetCollectionClasses();
    registerPresetIndexClasses();
    (void)presetManagerInstance();
    registerPresetMediatorServices();
    installPresetServices();
    registerPresetPackageHandler();
    registerPresetCollectionHandler();
    registerPresetManagerConverters();
}

void startPresetIndex() {
    TZ_ASSERT_MAIN_THREAD();
    (void)presetManagerInstance();
    PresetManager* manager = presetManagerObject();
    if (!manager || manager->getIndexStore()) return;
    // Kept in memory and filled anew in each run, so nothing that changed while the program was away is
    // missed; a kind is filled when first asked about, so no start waits for a scan of the whole library and
    // the presets of kinds never asked about are not held.
    auto store = makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("presets"), String("index")));
    manager->setIndexStore(store.get(), PresetIndexFilling::kKindWhenAsked);
}

void installPresetServices() {
    TZ_ASSERT_MAIN_THREAD();
    static PresetServices services;
    setPresetServices(&services);
}

} // namespace tz

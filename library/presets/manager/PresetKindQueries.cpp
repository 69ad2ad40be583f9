#include "library/presets/manager/PresetKindQueries.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/data/Condition.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetIndexSlot.h"
#include "library/presets/manager/PresetSearcher.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/IPresetFileRegistry.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/Thread.h"

#include <algorithm>
#include <vector>

namespace tz {

namespace {

/** The folder of a kind's own presets: the write location of the simple preset handler of its category,
    else of the registry's first handler. */
bool kindFolder(IPresetFileRegistry& registry, IAttributes* metaInfo, Url& out) {
    IPresetHandler* handler = nullptr;
    if (metaInfo) {
        const String category = MetaInfo::getCategory(*metaInfo);
        for (std::int32_t at = 0; !handler && at < registry.countHandlers(); at++) {
            auto* simple = unknown_cast<SimplePresetHandler>(registry.getHandler(at));
            if (simple && simple->getCategory() == category) handler = simple;
        }
    }
    if (!handler) handler = registry.getHandler(0);
    return handler && handler->getWriteLocation(out, metaInfo);
}

} // namespace

ObjectRef<ObjectArray> PresetKindQueries::getPresets(IAttributes* metaInfo) {
    // Any thread: the registry is the published one, not the main thread's singleton call.
    ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPresetFileRegistry::iid);
    ObjectRef<ILockProvider> provider = adoptRef(tz::queryInterface<ILockProvider>(published.get()));
    AdvancedLockHold hold(provider ? provider->getLock() : nullptr, IAdvancedLock::kShared);
    ObjectRef<PresetDescriptorStore> store = index.share();
    ObjectRef<IPresetFileRegistry> registry =
        adoptRef(tz::queryInterface<IPresetFileRegistry>(published.get()));
    if (!store || !registry) return {};

    // With an alternative class the presets found are relabelled to the class asked for.
    String relabel;
    if (metaInfo) {
        String alternative;
        Attributes::readString(*metaInfo, alternative, "Class:AltClassID");
        UID uid;
        if (uid.fromCString(alternative.toUTF8().c_str())) {
            String classID;
            Attributes::readString(*metaInfo, classID, MetaInfo::kClassID);
            UID asked;
            if (asked.fromCString(classID.toUTF8().c_str())) uid = asked;
            uid.toString(relabel);
        }
    }
    Url folder;
    const bool hasFolder = kindFolder(*registry, metaInfo, folder);

    std::vector<ObjectRef<PresetDescriptor>> listed;
    std::vector<ObjectRef<PresetDescriptor>> outside;
    for (ObjectRef<PresetDescriptor>& descriptor : queryClass(*store, metaInfo))
        (hasFolder && folder.contains(descriptor->getUrl()) ? listed : outside)
            .push_back(std::move(descriptor));
    const std::size_t inside = listed.size();
    for (ObjectRef<PresetDescriptor>& descriptor : outside) {
        // A copy of one of the kind's own presets elsewhere is listed once, as the kind's own.
        const bool copy = !descriptor->getTitle().isEmpty() &&
                          std::any_of(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(inside),
                                      [&](const ObjectRef<PresetDescriptor>& own) {
                                          return own->getTitle() == descriptor->getTitle() &&
                                                 own->getSubFolder() == descriptor->getSubFolder();
                                      });
        if (!copy) listed.push_back(std::move(descriptor));
    }

    auto result = makeRef<ObjectArray>();
    result->setOwnsItems(true);
    // The handler goes by the file extension alone, and a kind's presets share theirs: asked once per
    // extension met in a row rather than once per preset.
    String lastExtension;
    IPresetHandler* lastHandler = nullptr;
    for (const ObjectRef<PresetDescriptor>& descriptor : listed) {
        const FileType& type = descriptor->getUrl().getFileType();
        const String& extension = type.getExtension();
        IPresetHandler* handler = nullptr;
        if (!extension.isEmpty() && extension == lastExtension) {
            handler = lastHandler;
        } else {
            handler = registry->getHandlerForFileType(type);
            lastExtension = extension;
            lastHandler = handler;
        }
        ObjectRef<IPreset> preset =
            handler ? handler->openPreset(descriptor->getUrl(), descriptor.get()) : ObjectRef<IPreset>();
        Object* object = preset ? Object::castFrom(preset.get()) : nullptr;
        if (!object) continue;
        if (!relabel.isEmpty())
            if (IAttributes* presetInfo = preset->getMetaInfo())
                Attributes::setString(*presetInfo, MetaInfo::kClassID, relabel);
        // A preset file keeps the sub folder aside, so that listing it reads no meta information.
        if (auto* file = unknown_cast<PresetFile>(preset.get()))
            file->setSubFolder(descriptor->getSubFolder());
        else
            writeSubFolderToMetaInfo(*descriptor, *preset);
        object->retain();
        if (!result->add(object)) object->release();
    }
    if (metaInfo) {
        const String key = presetClassKey(*metaInfo);
        MutexLock guard(index.classKeysLock());
        std::vector<String>& keys = index.classKeys(*store);
        const auto known = std::find(keys.begin(), keys.end(), key);
        if (result->count() > 0 && known == keys.end()) keys.push_back(key);
        if (result->count() == 0 && known != keys.end()) keys.erase(known);
    }
    return result;
}

ObjectRef<IUnknown> PresetKindQueries::createSearcher(IUnknown* searchDescription) {
    ObjectRef<ISearchDescription> description =
        adoptRef(tz::queryInterface<ISearchDescription>(searchDescription));
    ObjectRef<PresetDescriptorStore> store = index.share();
    if (!description || !store) return {};
    return ObjectRef<IUnknown>(makeRef<PresetSearcher>(*description, *store)->asUnknown());
}

bool PresetKindQueries::presetExists(IAttributes* metaInfo, const String& name, const FileType* fileType) {
    TZ_ASSERT_MAIN_THREAD();
    return index.get() && presetTitleExists(*index.get(), metaInfo, name, fileType);
}

bool PresetKindQueries::hasPresets(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    PresetDescriptorStore* store = index.get();
    if (!store) return false;
    const String key = presetClassKey(metaInfo);
    MutexLock guard(index.classKeysLock());
    const std::vector<String>& keys = index.classKeys(*store);
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void PresetKindQueries::collectSubFolders(std::vector<String>& out, IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (index.get()) ::tz::collectSubFolders(*index.get(), out, &metaInfo);
}

} // namespace tz

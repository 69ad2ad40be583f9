/*
 * Serves collection files to the preset registry. Questions about folders go to the shared package
 * handler, so collections lie beside plain preset files. Opening makes a PresetCollection for the
 * location and then either fills it from descriptor data, narrows it to one member by index, or
 * returns it whole. One handler is reached through a main-thread pointer that does not own it: the
 * kernel's clean-up list holds the first reference, and registration takes a second one for the
 * registry.
 */
#include "library/presets/collections/PresetCollectionHandler.h"

#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/collections/PresetCollection.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/system/threads/MainThread.h"

#include <limits>

namespace tz {

namespace {

PresetCollectionHandler* theHandler TZ_GUARDED_BY(theMainThread) = nullptr;

} // namespace

PresetCollectionHandler::~PresetCollectionHandler() {
    // Lets the next presetCollectionHandlerInstance call make a new handler instead of answering a
    // dead one. The comparison keeps the end of some other instance from clearing the pointer.
    if (theHandler == this) theHandler = nullptr;
}

bool PresetCollectionHandler::canHandle(IUnknown* object) {
    ObjectRef<IMultiPresetStorable> storable = adoptRef(tz::queryInterface<IMultiPresetStorable>(object));
    return bool(storable);
}

bool PresetCollectionHandler::getWriteLocation(Url& out, IAttributes* metaInfo) {
    return sharedPresetHandler().getWriteLocation(out, metaInfo);
}

bool PresetCollectionHandler::getLocation(Url& out, IAttributes* metaInfo, std::int32_t index) {
    return sharedPresetHandler().getLocation(out, metaInfo, index);
}

bool PresetCollectionHandler::getSubFolder(String& out, IAttributes* metaInfo) {
    return sharedPresetHandler().getSubFolder(out, metaInfo);
}

FileType PresetCollectionHandler::getFileType() { return PresetCollection::getCollectionFileType(); }

ObjectRef<IPreset> PresetCollectionHandler::openPreset(const Url& location, IPresetDescriptorData* data) {
    // Refused before a collection is made for the location.
    if (PresetPackageHandler::isRefusedLocation(location)) return {};
    auto collection = makeRef<PresetCollection>(location);
    if (data) {
        (void)collection->loadDescription(*data);
        // The collection is returned even if its description did not load, and an index in the
        // location is not looked at on this path.
        return ObjectRef<IPreset>(static_cast<IPreset*>(collection.get()));
    }
    const std::int32_t index = getPresetIndexParameter(location);
    // The member holds the collection.
    if (index >= 0) return collection->getPreset(index);
    return ObjectRef<IPreset>(static_cast<IPreset*>(collection.get()));
}

ObjectRef<IPreset> PresetCollectionHandler::createPreset(const Url& location, IAttributes* metaSource) {
    const ObjectRef<PackageInfo> info = PresetPackageHandler::packageInfoFrom(metaSource);
    auto collection = makeRef<PresetCollection>(location, info.get());
    return ObjectRef<IPreset>(static_cast<IPreset*>(collection.get()));
}

std::int32_t getPresetIndexParameter(const Url& location) {
    const IStringDictionary* parameters = location.getParameterList();
    if (!parameters) return -1;
    const String key(SubPreset::kIndexParameter);
    const IString* found = parameters->lookupValue(key.getText());
    if (!found) return -1;
    const String text(const_cast<IString*>(found), false);
    // Without this test the loop would not run and the result would be 0, which opens the first
    // member.
    if (text.isEmpty()) return -1;
    std::int64_t value = 0;
    for (std::int32_t position = 0; position < text.length(); position++) {
        const char16_t c = text.at(position);
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
        // Checked after each digit, so value is at most 2147483647 before a step and 21474836479
        // after it, far below the 64-bit limit. "2147483648" is refused at its last digit.
        if (value > std::numeric_limits<std::int32_t>::max()) return -1;
    }
    return static_cast<std::int32_t>(value);
}

PresetCollectionHandler& presetCollectionHandlerInstance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theHandler) {
        auto* made = new PresetCollectionHandler;
        theHandler = made;
        Kernel::instance().addToCleanupList(made); // takes over the first reference
    }
    return *theHandler;
}

void registerPresetCollectionHandler() {
    TZ_ASSERT_MAIN_THREAD();
    PresetFileRegistry& registry = presetFileRegistryInstance();
    PresetCollectionHandler& handler = presetCollectionHandlerInstance();
    // Compares identity, so a repeated call neither adds the handler twice nor takes a reference
    // that nobody would release.
    for (std::int32_t index = 0; index < registry.countHandlers(); index++)
        if (registry.getHandler(index) == static_cast<IPresetHandler*>(&handler)) return;
    // Registering the handler registers its file type, which then shows the translated description.
    static TranslatedString collectionText("FileType", "Preset Collection");
    PresetCollection::setCollectionFileTypeDescription(collectionText.get());
    handler.retain(); // the registry's reference
    registry.addHandler(&handler, false);
}

} // namespace tz

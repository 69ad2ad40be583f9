/*
 * Keeps object states in memory as attribute lists, groups them by category in a settings document
 * and finds them again by "preset" URL. A MemoryPreset holds meta information and a data list;
 * store and restore hand that list to the object, while save and load move both through the
 * settings. The handler takes the category from a URL's host and the preset from its path, and
 * reads the document on first use. One handler is made on demand and ended by
 * terminateMemoryPresets, whose release of it writes the document. The handler's lookups and its
 * making and ending belong to the main thread.
 */
#include "library/presets/model/MemoryPreset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/model/PresetCategory.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

// ---- MemoryPreset ----------------------------------------------------------------------------------------

DEFINE_CLASS(MemoryPreset, Preset, "MemoryPreset");

const FileType& MemoryPreset::getMemoryPresetFileType() {
    static const FileType type("Memory Preset", "mempreset", kMimeType);
    return type;
}

void MemoryPreset::makeMemoryPresetFolder(Url& out, IAttributes* metaInfo) {
    String category = metaInfo ? MetaInfo::getCategory(*metaInfo) : String();
    if (category.isEmpty()) category = String(kUnknownCategory);
    out = Url(String(kProtocol), category, String(), IUrl::kFolder);
}

// The PackageInfo test comes first, so a source that would pass both tests is shared and not
// copied. A null source, or one of another kind, gets an empty PackageInfo, so metaInfo is set
// after construction in every case.
MemoryPreset::MemoryPreset(IUnknown* metaSource) {
    if (PackageInfo* shared = unknown_cast<PackageInfo>(metaSource))
        metaInfo.assign(shared);
    else if (Attributes* list = Attributes::cast(metaSource))
        metaInfo = makeRef<PackageInfo>(*list);
    else
        metaInfo = makeRef<PackageInfo>();
    name = MetaInfo::getTitle(*metaInfo);
}

// Only references are copied. Loading into metaInfo through one copy therefore shows in the other,
// while store replaces the data list of just one.
MemoryPreset::MemoryPreset(const MemoryPreset& other)
    : Preset(other), metaInfo(other.metaInfo), data(other.data) {}

MemoryPreset::~MemoryPreset() = default;

Object* MemoryPreset::clone() const { return new MemoryPreset(*this); }

IAttributes* MemoryPreset::getMetaInfo() { return metaInfo.get(); }

// The last part is the current name, not the title read again, and the category is read from the
// meta information at each call.
bool MemoryPreset::getUrl(Url& out) const {
    if (!metaInfo) return false;
    makeMemoryPresetFolder(out, metaInfo.get());
    out.descend(name, IUrl::kFile);
    return true;
}

bool MemoryPreset::store(IUnknown* object) {
    // A new list each time: copies that shared the old one keep restoring the earlier state.
    data = makeRef<Attributes>();
    Object* target = Object::castFrom(object);
    if (!target) return false;
    return target->save(Storage(*data));
}

bool MemoryPreset::restore(IUnknown* object) {
    Object* target = Object::castFrom(object);
    if (!target || !data) return false;
    return target->load(Storage(*data));
}

// The meta information goes into a list of its own, which is entered only when it saved; load
// copes without it. The result is true either way.
bool MemoryPreset::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    if (metaInfo) {
        auto saved = makeRef<Attributes>();
        if (metaInfo->save(Storage(*saved, storage.getArchive())))
            Attributes::setObjectValue(list, "metaInfo", saved->asUnknown(), IAttributes::kShare);
    }
    // "data" is written even when nothing was stored, as a null object. The list itself is shared
    // with the value, not copied.
    Variant value;
    if (data)
        value.setObjectShared(data.get());
    else
        value.adoptObject(nullptr);
    list.setAttribute("data", value);
    return true;
}

bool MemoryPreset::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    Variant value;
    if (list.getAttribute(value, "metaInfo"))
        if (Attributes* saved = Attributes::cast(value.asUnknown())) {
            // An existing PackageInfo is loaded in place, so whoever shares it sees the loaded
            // values.
            if (!metaInfo) metaInfo = makeRef<PackageInfo>();
            (void)metaInfo->load(Storage(*saved, storage.getArchive()));
        }
    Variant stored;
    // A missing "data", a null object or a value that is no attribute list all give null, after
    // which restore returns false.
    Attributes* loaded = list.getAttribute(stored, "data") ? Attributes::cast(stored.asUnknown()) : nullptr;
    data.assign(loaded);
    if (!metaInfo) metaInfo = makeRef<PackageInfo>();
    // The name is not saved separately; it comes from the title, so this has to follow the loading
    // of the meta information.
    name = MetaInfo::getTitle(*metaInfo);
    return true;
}

// ---- MemoryPresetHandler ---------------------------------------------------------------------------------

namespace {
// Stands for one counted reference, taken in memoryPresetHandlerInstance and given up in
// terminateMemoryPresets.
MemoryPresetHandler* theHandler TZ_GUARDED_BY(theMainThread) = nullptr;
} // namespace

MemoryPresetHandler::MemoryPresetHandler() = default;

MemoryPresetHandler::~MemoryPresetHandler() {
    // Memory presets made during the run are kept only by this write.
    if (categoryStore) (void)categoryStore->flush();
    // Only the handler the pointer names may clear it. terminateMemoryPresets has already cleared
    // it before its release.
    if (theHandler == this) theHandler = nullptr;
}

bool MemoryPresetHandler::canHandle(IUnknown* object) { return Object::castFrom(object) != nullptr; }

bool MemoryPresetHandler::getWriteLocation(Url& out, IAttributes* metaInfo) {
    MemoryPreset::makeMemoryPresetFolder(out, metaInfo);
    return true;
}

// A caller counting up from 0 gets one location and then false.
bool MemoryPresetHandler::getLocation(Url& out, IAttributes* metaInfo, std::int32_t index) {
    return index == 0 && getWriteLocation(out, metaInfo);
}

FileType MemoryPresetHandler::getFileType() { return MemoryPreset::getMemoryPresetFileType(); }

ObjectRef<IPreset> MemoryPresetHandler::openPreset(const Url& location, IPresetDescriptorData*) {
    TZ_ASSERT_MAIN_THREAD();
    if (location.getProtocol() != String(MemoryPreset::kProtocol)) return {};
    PresetCategory* category = findPresetCategory(location.getHostName(), false);
    MemoryPreset* preset = category ? category->findMemoryPreset(location.getPath()) : nullptr;
    return ObjectRef<IPreset>(preset);
}

// Only the host of location is used. The new preset takes its name from the title in metaSource,
// not from the path.
ObjectRef<IPreset> MemoryPresetHandler::createPreset(const Url& location, IAttributes* metaSource) {
    TZ_ASSERT_MAIN_THREAD();
    PresetCategory* category = findPresetCategory(location.getHostName(), true);
    if (!category) return {};
    auto preset = makeRef<MemoryPreset>(metaSource);
    // The retain comes before the hand-over because the category is passed a plain pointer, and
    // the local reference ends with this function.
    preset->retain(); // the category's reference
    category->addPreset(preset.get());
    return ObjectRef<IPreset>(preset.get());
}

XmlSettings& MemoryPresetHandler::getCategoryStore() {
    TZ_ASSERT_MAIN_THREAD();
    if (!categoryStore) {
        categoryStore = makeRef<XmlSettings>(String(kSettingsName));
        // Set before restore, so that the filter is in force while the file is read.
        categoryStore->setClassFilter(&presetSettingsClasses());
        // A file that does not read is set aside by the settings, so the write at shut-down keeps it.
        (void)categoryStore->restore();
    }
    return *categoryStore;
}

PresetCategory* MemoryPresetHandler::findPresetCategory(const String& categoryName, bool create) {
    TZ_ASSERT_MAIN_THREAD();
    XmlSettings& store = getCategoryStore();
    Settings::Section* section = store.findSection(categoryName);
    if (!section && !create) return nullptr;
    // Without a section this point is reached only when create is set, so a plain lookup leaves
    // the store as it was.
    Attributes& list = section ? section->makeAttributes() : store.getAttributes(categoryName);
    Variant value;
    // A value that is not a PresetCategory counts as missing; with create set, a new category
    // takes its place.
    if (list.getAttribute(value, "category"))
        if (auto* category = unknown_cast<PresetCategory>(value.asUnknown())) return category;
    if (!create) return nullptr;
    auto category = makeRef<PresetCategory>(categoryName);
    // The section's reference keeps the category alive once the local one ends, so the returned
    // pointer is good only while the section holds that value.
    Attributes::setObjectValue(list, "category", category->asUnknown(), IAttributes::kShare);
    return category.get();
}

namespace {

/** On the kernel's cleanup list in place of the handler: it ends the memory presets at shut-down unless
    terminateMemoryPresets did so before. */
class MemoryPresetSystem : public Object {
public:
    ~MemoryPresetSystem() override { terminateMemoryPresets(); }
};

// Stays true after terminateMemoryPresets, so a handler made anew adds no second cleanup object;
// the first one ends whichever handler exists by then.
bool cleanupRegistered TZ_GUARDED_BY(theMainThread) = false;

} // namespace

MemoryPresetHandler& memoryPresetHandlerInstance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theHandler) {
        theHandler = new MemoryPresetHandler; // this module's reference
        // The pointer is dropped here because the registrar is reached through current(), which is
        // also how terminateMemoryPresets finds it to release it.
        if (!PresetProtocolRegistrar::current()) (void)new PresetProtocolRegistrar;
        if (!cleanupRegistered) {
            Kernel::instance().addToCleanupList(new MemoryPresetSystem);
            cleanupRegistered = true;
        }
    }
    return *theHandler;
}

// Does not make a handler, so asking has no side effect such as registering the protocol.
MemoryPresetHandler* findMemoryPresetHandler() {
    TZ_ASSERT_MAIN_THREAD();
    return theHandler;
}

// May be called more than once: with no registrar and no handler left, both steps are passed over.
// The cleanup object relies on this when the presets were ended earlier.
void terminateMemoryPresets() {
    TZ_ASSERT_MAIN_THREAD();
    // The protocol goes first, so nothing lists categories while their store is written and released.
    if (PresetProtocolRegistrar* registrar = PresetProtocolRegistrar::current()) registrar->release();
    if (MemoryPresetHandler* handler = theHandler) {
        // Cleared before the release, so findMemoryPresetHandler does not return a handler whose
        // destructor is already writing the store.
        theHandler = nullptr;
        handler->release();
    }
}

} // namespace tz

/*
 * Keeps the classes that can be created by UID and offers them to the plug-in manager. The
 * registry owns one Entry for each class, reachable through the entries list for positions and
 * walks, and through hash buckets for lookup by UID. Once publish has run, the manager holds a
 * factory for an entry that leads back into createInstance, so unpublish must come before the
 * registry goes. The static lookups work on the current registry and answer false or an empty list
 * when there is none.
 */
#include "foundation/objects/kernel/ClassRegistry.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/kernel/Kernel.h"
#include "platform/system/plugins/PlugInManager.h"

namespace tz {

namespace {
// The registry constructed last; its destructor clears this only if no later one has taken the
// place.
ClassRegistry* theRegistry = nullptr;
} // namespace

// At shut-down the plug-in manager must no longer reach into the registry.
KERNEL_TERMINATE_HOOK(ClassRegistry::withdrawInstance, ClassRegistry::kTerminatePriority);

void ClassRegistry::withdrawInstance() {
    // Does nothing if the registry is already gone. If it still lives, its destructor calls
    // unpublish again, which then returns at once.
    if (theRegistry) theRegistry->unpublish();
}

ClassRegistry::ClassRegistry() { theRegistry = this; }

ClassRegistry::~ClassRegistry() {
    // Must come first: the manager's factories point to this object, and unpublish reads the
    // entries deleted below.
    unpublish();
    if (theRegistry == this) theRegistry = nullptr;
    for (Entry* entry : entries)
        delete entry;
}

ClassRegistry* ClassRegistry::getInstance() { return theRegistry; }

ClassRegistry::Entry* ClassRegistry::find(const UID& classID) const {
    // Different UIDs can share a bucket, so the full identifier is compared as well.
    for (Entry* entry : index[classID.getHashCode(kBuckets)])
        if (entry->info.classID == classID) return entry;
    return nullptr;
}

bool ClassRegistry::registerClass(const ClassInfo& info, Creator creator, void* creatorData) {
    // The first registration of a UID stands; a second one is reported and refused.
    if (find(info.classID)) {
        const MutableCString name(info.name, kEncodingASCII);
        const MutableCString category(info.category, kEncodingASCII);
        const MutableCString subCategory(info.subCategory, kEncodingASCII);
        debugWarning("UID conflict on class registration: %s (%s %s)\n", name.str(), category.str(),
                     subCategory.str());
        return false;
    }
    Entry* entry = new Entry;
    entry->info = info;
    entry->creator = creator;
    entry->creatorData = creatorData;
    // The list comes before the index, so a failed add leaves nothing to undo but the entry
    // itself.
    if (!entries.add(entry)) {
        delete entry;
        return false;
    }
    index[info.classID.getHashCode(kBuckets)].push_back(entry);
    indexCount++;
    // A class registered after publish goes to the manager at once; earlier ones wait for publish.
    if (published) publishEntry(*entry);
    return true;
}

tresult ClassRegistry::createInstance(const UID& classID, const UID& interfaceID, void** out) {
    if (!out) return kResultFailed;
    *out = nullptr;
    const Entry* entry = find(classID);
    // A class registered without a creator can be looked up but not instantiated.
    if (!entry || !entry->creator) return kClassNotRegistered;
    IUnknown* instance = entry->creator(classID, entry->creatorData);
    if (!instance) return kClassNotRegistered;
    // With a creator that answers count 1, a successful query makes it 2 and the release below
    // leaves 1 for the caller. If the query fails, that release destroys the instance and the
    // caller gets the query's result.
    const tresult result = instance->queryInterface(interfaceID, out);
    instance->release(); // out holds the answered face
    return result;
}

void ClassRegistry::getFactoryInfo(FactoryInfo& out) const { out = factoryInfo; }

bool ClassRegistry::getClassInfo(std::int32_t position, ClassInfo& out) const {
    if (position < 0 || position >= entries.count()) return false;
    out = entries[position]->info;
    return true;
}

bool ClassRegistry::setClassAttributes(const UID& classID, IAttributes* attributes) {
    Entry* entry = find(classID);
    if (!entry) return false;
    entry->attributes.assign(attributes);
    return true;
}

bool ClassRegistry::findClass(const UID& classID, ClassInfo* out) const {
    const Entry* entry = find(classID);
    if (!entry) return false;
    // A null out makes this a plain test for existence; for an unknown class, out is left
    // untouched.
    if (out) *out = entry->info;
    return true;
}

std::vector<ClassInfo> ClassRegistry::findClasses(const String& category) const {
    std::vector<ClassInfo> found;
    for (const Entry* entry : entries)
        if (entry->info.category == category) found.push_back(entry->info);
    return found;
}

bool ClassRegistry::getClassAttribute(const UID& classID, const char* name, Variant& value) const {
    // Refuses unregistered classes here, because getClassAttributes would still ask the provider
    // about them.
    if (!name || !find(classID)) return false;
    const auto attributes = makeRef<Attributes>();
    // Gathers the complete set first, so that provider attributes and the derived "Class:" keys
    // can be found by name too.
    getClassAttributes(*attributes, classID);
    Variant found;
    if (!attributes->getAttribute(found, name)) return false;
    value = found;
    // The value may borrow from the temporary list, which ends with this function; sharing makes
    // it own its content.
    value.share();
    return true;
}

bool ClassRegistry::lookupClass(const UID& classID, ClassInfo* out) {
    return theRegistry && theRegistry->findClass(classID, out);
}

std::vector<ClassInfo> ClassRegistry::lookupClasses(const String& category) {
    return theRegistry ? theRegistry->findClasses(category) : std::vector<ClassInfo>();
}

bool ClassRegistry::lookupClassAttribute(const UID& classID, const char* name, Variant& value) {
    return theRegistry && theRegistry->getClassAttribute(classID, name, value);
}

bool ClassRegistry::getClassAttributes(IAttributes& attributes, const UID& classID) const {
    // The provider is asked even about a class that is not registered, and its answer is then the
    // result.
    bool result = attributeProvider ? attributeProvider->getClassAttributes(attributes, classID) : false;
    const Entry* entry = find(classID);
    if (!entry) return result;

    // Merged rather than copied, so that what the provider added stays.
    if (entry->attributes) {
        attributes.mergeFrom(*entry->attributes, nullptr);
        result = true;
    }
    if (folderAttribute && !entry->info.subCategory.isEmpty()) {
        // A Variant made from a String only borrows it, so it is shared before being handed over.
        attributes.setAttribute("Class:Folder", Variant(entry->info.subCategory).share());
        result = true;
    }
    if (localizeAttributes) {
        ITranslator* translator = getTranslator();
        const struct {
            const String& text;
            const char* key;
        } texts[] = {
            {entry->info.name, "Class:LocalizedName"},
            {entry->info.subCategory, "Class:LocalizedSubCategory"},
            {entry->info.description, "Class:LocalizedDescription"},
        };
        for (const auto& item : texts) {
            if (!translator || item.text.isEmpty()) continue;
            const MutableCString source(item.text, kEncodingUTF8);
            String translation;
            translator->translate(translation, nullptr, source.str());
            // A key is set only for a translation that differs from the source, so readers must
            // fall back on the plain text when it is absent.
            if (!translation.isEmpty() && !translation.equals(item.text)) {
                attributes.setAttribute(item.key, Variant(translation).share());
                result = true;
            }
        }
    }
    return result;
}

void ClassRegistry::publishEntry(Entry& entry) {
    // Copied so that the factory carries its own UID and does not depend on the entry.
    const UID classID = entry.info.classID;
    entry.published = ZorvGetPlugInManager().registerFactory(classID, [this, classID]() -> IUnknown* {
        void* instance = nullptr;
        // If creation fails, instance stays null and the manager receives null.
        createInstance(classID, IUnknown::iid, &instance);
        return static_cast<IUnknown*>(instance);
    });
}

void ClassRegistry::publish() {
    if (published) return;
    // From here on registerClass publishes new entries itself.
    published = true;
    for (Entry* entry : entries)
        publishEntry(*entry);
}

void ClassRegistry::unpublish() {
    if (!published) return;
    published = false;
    for (Entry* entry : entries) {
        // The entry's flag holds what registerFactory answered, so only registrations that
        // succeeded are withdrawn. Clearing both flags lets publish run again later.
        if (entry->published) ZorvGetPlugInManager().unregisterFactory(entry->info.classID);
        entry->published = false;
    }
}

} // namespace tz

/*
 * Keeps named lists of memory presets and shows each list as the contents of a "preset" location.
 * A listing request enters at the protocol handler, which finds the category by host on the main
 * thread and asks it for its file system view; the view makes iterators and removes presets. The
 * category owns the view, which points back without a reference and is detached when the category
 * goes, whereas an iterator retains the category while it runs. Listed locations carry the
 * memory-preset extension, and lookups accept that form as well as the bare name.
 */
#include "library/presets/model/PresetCategory.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/files/FileSearch.h"
#include "library/presets/model/MemoryPreset.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

namespace {

// Holds no reference: the constructor of a registrar sets it, and the destructor clears it if it
// still names that registrar.
PresetProtocolRegistrar* theRegistrar = nullptr;

/** Walks a category's presets, giving each as its listed location "preset://<category>/<name>.mempreset":
    to the framework's file iterators as a Url, to the file system as an entry. */
class MemoryPresetIterator : public Implements<Object, IFileIterator, IFolderIterator> {
public:
    /** Retains category. */
    explicit MemoryPresetIterator(PresetCategory& category) : category(&category) {
        presets.adopt(category.getPresets().newIterator());
        // Protocol and host stay the same for the whole walk; nextUrl replaces only the path and
        // the type.
        current = Url(String(MemoryPreset::kProtocol), category.getName(), String(), IUrl::kFile);
    }

    // The result points at a member that the next call overwrites, so a caller that keeps a
    // location must copy it. The walk ends at the first item that is no MemoryPreset; load and
    // addPreset put nothing else in the list.
    IUrl* nextUrl() override {
        Object* item = presets ? presets->next() : nullptr;
        auto* preset = item && item->canCast<MemoryPreset>() ? static_cast<MemoryPreset*>(item) : nullptr;
        if (!preset) return nullptr;
        // The path has to be set before the type: it brings in the bare name, "Pad", and the type
        // then makes it "Pad.mempreset". The other way round the extension would be lost.
        current.setPath(preset->getPresetName(), IUrl::kFile);
        current.setFileType(MemoryPreset::getMemoryPresetFileType(), true);
        return &current;
    }

    bool next(FileInfo& entry) override {
        IUrl* location = nextUrl();
        if (!location) return false;
        String text;
        location->getUrl(text);
        String fileName;
        location->getName(fileName, true);
        // Clears what an earlier step left in the caller's entry, as only the path and the name
        // are filled in here.
        entry = FileInfo();
        entry.path = text.toUTF8();
        entry.name = fileName.toUTF8();
        return true;
    }

private:
    // Declared before the list iterator and so destroyed after it: the list being walked belongs
    // to this category.
    ObjectRef<PresetCategory> category;
    ObjectRef<Iterator> presets;
    Url current;
};

} // namespace

// ---- PresetCategory --------------------------------------------------------------------------------------

DEFINE_CLASS(PresetCategory, Object, "PresetCategory");

PresetCategory::PresetCategory(const String& name) : name(name) { presets.setOwnsItems(true); }

PresetCategory::PresetCategory(const PresetCategory& other)
    : Object(other), name(other.name), presets(other.presets) {}

PresetCategory::~PresetCategory() {
    // Others may still hold the view; once detached it lists nothing and removes nothing instead
    // of following a dead pointer.
    if (fileSystemView) fileSystemView->detach();
}

Object* PresetCategory::clone() const { return new PresetCategory(*this); }

bool PresetCategory::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    Attributes::setString(list, "name", name);
    Attributes::queueObjects(list, "presets", presets, IAttributes::kShare);
    return true;
}

// Loaded presets are appended to those the list already holds. Each detach hands the loaded
// reference over to the list, so it is neither released here nor counted twice.
bool PresetCategory::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    Attributes::readString(list, name, "name");
    // unqueueObject passes over values of other classes.
    while (ObjectRef<MemoryPreset> preset = Attributes::unqueueObject<MemoryPreset>(list, "presets"))
        presets.add(preset.detach());
    return true;
}

void PresetCategory::addPreset(MemoryPreset* preset) {
    // Null is ignored, which lets findMemoryPreset use every item without testing it.
    if (preset) presets.add(preset);
}

Url PresetCategory::makeListedUrl(const String& presetName) const {
    Url location(String(MemoryPreset::kProtocol), name, presetName, IUrl::kFile);
    location.setFileType(MemoryPreset::getMemoryPresetFileType(), true);
    return location;
}

// Exact names are tried over the whole list before any listed form. With presets "Pad" and
// "Pad.mempreset", the path "Pad.mempreset" finds the second, although the first is listed under
// the same path; without the second it finds "Pad".
MemoryPreset* PresetCategory::findMemoryPreset(const String& path) const {
    for (Object* item : presets)
        if (item->canCast<MemoryPreset>() && static_cast<MemoryPreset*>(item)->getPresetName() == path)
            return static_cast<MemoryPreset*>(item);
    // Listings name each preset with the memory-preset extension; those locations open and remove too.
    for (Object* item : presets)
        if (item->canCast<MemoryPreset>() &&
            makeListedUrl(static_cast<MemoryPreset*>(item)->getPresetName()).getPath() == path)
            return static_cast<MemoryPreset*>(item);
    return nullptr;
}

bool PresetCategory::removeMemoryPreset(const String& path) {
    // The pointer is borrowed from the list and may be dead after the release below, so nothing
    // may use it from there on.
    MemoryPreset* preset = findMemoryPreset(path);
    if (!preset || !presets.remove(preset)) return false;
    preset->release(); // the list's reference: the list leaves that to its owner
    return true;
}

MemoryPresetFileSystem& PresetCategory::getFileSystem() {
    // The view gets this category as a plain pointer: a counted one would form a cycle, and
    // neither would ever be destroyed.
    if (!fileSystemView) fileSystemView = makeRef<MemoryPresetFileSystem>(*this);
    return *fileSystemView;
}

// ---- MemoryPresetFileSystem ------------------------------------------------------------------------------

IFileIterator* MemoryPresetFileSystem::newIterator(const Url& location, std::int32_t) {
    if (!category || !location.getPath().isEmpty() ||
        location.getProtocol() != String(MemoryPreset::kProtocol))
        return nullptr;
    auto* iterator = new MemoryPresetIterator(*category);
    return iterator;
}

bool MemoryPresetFileSystem::removeFile(const Url& location) {
    // The first test covers a view that has outlived its category.
    return category && category->removeMemoryPreset(location.getPath());
}

// ---- PresetProtocolHandler -------------------------------------------------------------------------------

IPresetFileSystem* PresetProtocolHandler::getFileSystem(const String& host) {
    TZ_ASSERT_MAIN_THREAD();
    PresetCategory* category = memoryPresetHandlerInstance().findPresetCategory(host, false);
    // The pointer is borrowed from the category, so it has to be retained to be used after the
    // category may have gone.
    return category ? &category->getFileSystem() : nullptr;
}

IFolderIterator* PresetProtocolHandler::newIterator(const char* host, const char* path, std::int32_t mode) {
    // The categories belong to the main thread.
    if (!ZorvIsMainThread() || !host || !path) return nullptr;
    // The thread was checked before this call because getFileSystem asserts the main thread; a
    // listing from another thread gets null rather than the assertion.
    IPresetFileSystem* files = getFileSystem(String::fromUTF8(host));
    if (!files) return nullptr;
    // The view compares this protocol with MemoryPreset::kProtocol, so the two texts must stay
    // equal or each listing comes back null.
    const Url location(String(getProtocol()), String::fromUTF8(host), String::fromUTF8(path), IUrl::kFolder);
    ObjectRef<IFileIterator> iterator = adoptRef(files->newIterator(location, mode));
    // The query adds a reference for the caller, which keeps the iterator alive when the local one
    // is released on return.
    return iterator ? tz::queryInterface<IFolderIterator>(iterator.get()) : nullptr;
}

// ---- PresetProtocolRegistrar -----------------------------------------------------------------------------

PresetProtocolRegistrar::PresetProtocolRegistrar() {
    // Kept as a member because the destructor must unregister the very same object.
    handler = makeRef<PresetProtocolHandler>();
    (void)ZorvGetProtocolRegistry().registerProtocol(handler.get());
    theRegistrar = this;
}

PresetProtocolRegistrar::~PresetProtocolRegistrar() {
    (void)ZorvGetProtocolRegistry().unregisterProtocol(handler.get());
    // If a newer registrar has taken the place meanwhile, the end of the older one leaves it
    // there.
    if (theRegistrar == this) theRegistrar = nullptr;
}

PresetProtocolRegistrar* PresetProtocolRegistrar::current() { return theRegistrar; }

} // namespace tz

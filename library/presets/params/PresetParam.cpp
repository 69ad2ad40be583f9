/*
 * Lists the presets of one kind as entries of a menu parameter and turns that list into a flat or
 * nested menu. Setting a kind or toggling folders leads to rebuild, which fills the list at once
 * or leaves it empty until menuOpening fills it; menuClosed then empties it again. To fill it, the
 * manager's presets are filtered, sorted by name and wrapped in PresetReference objects. buildMenu
 * reads those entries back by list index, so the list must not change while a menu is being built.
 * The steps share the list, kind, filter and options without a lock, on the main thread.
 */
#include "library/presets/params/PresetParam.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/files/FileIcons.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/ListedPreset.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetFile.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tz {

namespace {

const MethodDefinition kParamMethods[] = {{"setMetaInfo", "metaInfo: Attributes", nullptr},
                                          {"shouldShowFolders", "state: boolean", nullptr},
                                          {"selectRelativePath", "path: string", nullptr},
                                          {nullptr, nullptr, nullptr}};

TranslatedString noPresetTitle("Presets", "No Preset");

/** The preset's "Preset:SubFolder" with one leading "/" dropped. */
String folderOf(IPreset* preset) {
    // One slash is dropped, no more: "/Bass/Deep" gives "Bass/Deep", and "/" alone gives an empty
    // folder, which buildMenu places at the top level.
    String folder = preset ? getPresetSubFolder(*preset) : String();
    if (!folder.isEmpty() && folder.at(0) == u'/') folder = folder.subString(1);
    return folder;
}

/** A sub folder of the menu tree: its sub folders and the list indexes of its presets, in list order. */
struct MenuFolder {
    String name;
    // Held by pointer so that a folder keeps its address when this vector grows: buildMenu stores
    // such addresses in folderOfPath while it still adds folders.
    std::vector<std::unique_ptr<MenuFolder>> folders;
    std::vector<std::int32_t> entries;

    // Finds the sub folder by exact name or appends it, so sub folders stand in the order in which
    // their first preset appears in the list.
    MenuFolder& child(const String& childName) {
        for (const auto& folder : folders)
            if (folder->name == childName) return *folder;
        folders.push_back(std::make_unique<MenuFolder>());
        folders.back()->name = childName;
        return *folders.back();
    }
};

} // namespace

// ---- PresetReference
// ----------------------------------------------------------------------------------------

DEFINE_CLASS(PresetReference, Object, "PresetReference");

PresetReference::PresetReference(IPreset* preset) : preset(retainRef(preset)) {}

PresetReference::PresetReference(const PresetReference& other) : Object(other), preset(other.preset) {}

PresetReference::~PresetReference() = default;

// A caller that asks an entry for IPreset gets an interface from the preset, not from this
// reference. Without a preset, both identifiers go to Object like the rest.
tresult PresetReference::queryInterface(const UID& iid, void** out) {
    if (preset && (iid == IPreset::iid || iid == IPresetCollection::iid))
        return preset->queryInterface(iid, out);
    return Object::queryInterface(iid, out);
}

bool PresetReference::toString(String& text) const {
    text = preset ? preset->getPresetName() : String();
    return true;
}

std::int32_t PresetReference::compare(const Object& other) const {
    String mine, theirs;
    toString(mine);
    other.toString(theirs);
    return mine.compare(theirs, 0);
}

String PresetReference::getFolder() const { return folderOf(preset.get()); }

String PresetReference::getRelativePath() const {
    String path = getFolder();
    if (!path.isEmpty()) path.append(String("/"));
    if (preset) path.append(preset->getPresetName());
    return path;
}

// The preset is asked first, so one that answers "relativePath" itself hides the value made here.
// The null test is needed because a string_view must not be built from a null pointer.
bool PresetReference::getProperty(Variant& value, const char* name) const {
    if (preset)
        if (auto scriptable = adoptRef(tz::queryInterface<IScriptable>(preset.get())))
            if (scriptable->getProperty(value, name)) return true;
    if (name && std::string_view(name) == "relativePath") {
        value.setStringShared(getRelativePath());
        return true;
    }
    return false;
}

// ---- PresetParam
// --------------------------------------------------------------------------------------------

DEFINE_CLASS(PresetParam, MenuParam, "PresetParam");
CLASS_INITIALIZER(PresetParam) = ClassDescription::Initializer(PresetParam::typeInfo)
                                     .classNamespace("Host")
                                     .classID(PresetParam::kClassID)
                                     .methods(kParamMethods)
                                     .registerClass();

void (*PresetParam::setBusy)(bool state) = nullptr;

// No kind is set yet, so this fill skips the manager and inserts just "No Preset": one entry,
// maximum 0.
PresetParam::PresetParam() {
    TZ_ASSERT_MAIN_THREAD();
    setMenuType(kMenuType);
    fill();
}

// The copy refers to the same attributes object as the original, so a change inside that object
// reaches both.
PresetParam::PresetParam(const PresetParam& other)
    : Implements(other), metaInfo(other.metaInfo), presetFilter(other.presetFilter), options(other.options) {}

PresetParam::~PresetParam() = default;

void PresetParam::fill() {
    TZ_ASSERT_MAIN_THREAD();
    removeAll();
    if (metaInfo)
        if (IPresetManager* manager = presetManagerInstance())
            if (ObjectRef<ObjectArray> presets = manager->getPresets(metaInfo.get())) {
                // Sorted as PresetReference::compare does (code-unit order), each name read once and
                // compared in place rather than through the text object at each compare.
                const auto count = static_cast<std::size_t>(presets->count());
                std::vector<String> names; // keeps the characters the views below point into
                // Reserved for the largest possible count, so that emplace_back does not move the
                // strings while the views point into them.
                names.reserve(count);
                std::vector<std::pair<std::u16string_view, Object*>> references;
                references.reserve(count);
                for (Object* item : presets->getItems()) {
                    ObjectRef<IPreset> preset =
                        adoptRef(tz::queryInterface<IPreset>(item ? item->asUnknown() : nullptr));
                    if (!preset || (presetFilter && !presetFilter(*preset))) continue;
                    const String& name = names.emplace_back(preset->getPresetName());
                    references.emplace_back(
                        std::u16string_view(name.getCharacters(), static_cast<std::size_t>(name.length())),
                        new PresetReference(preset.get()));
                }
                // Code units put "Zither" (Z is 90) before "alpha" (a is 97). The sort is stable,
                // so presets with equal names stay in the manager's order.
                std::stable_sort(references.begin(), references.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                for (const auto& reference : references)
                    insertEntry(reference.second, -1);
            }
    // Inserted after the sort and at 0, so it leads whatever its title is and moves each preset up
    // by one: three presets take indexes 1 to 3, and the maximum becomes 3.
    if (options & kNoPresetEntry) insertEntry(makeRef<Boxed::String>(noPresetTitle.get()).detach(), 0);
    setMax(Variant(countEntries() - 1));
}

void PresetParam::rebuild() {
    TZ_ASSERT_MAIN_THREAD();
    // The emptied list has the maximum 0 - 1 = -1 until menuOpening fills it.
    if (options & kFillWhileOpen) {
        removeAll();
        setMax(Variant(countEntries() - 1));
    } else {
        fill();
    }
}

void PresetParam::setMetaInfo(IAttributes* info) {
    TZ_ASSERT_MAIN_THREAD();
    metaInfo.assign(info);
    if (metaInfo) {
        String classID, name, vendor, category;
        Attributes::readString(*metaInfo, classID, MetaInfo::kClassID);
        Attributes::readString(*metaInfo, name, MetaInfo::kClassName);
        Attributes::readString(*metaInfo, vendor, MetaInfo::kClassVendor);
        Attributes::readString(*metaInfo, category, MetaInfo::kClassCategory);
        UID uid;
        PlugInClassDescription description;
        // The class is looked up only when its ID parses and the other three texts are empty, so
        // details the caller supplied are kept. The result goes into the caller's own attributes
        // object, as metaInfo refers to that object and not to a copy.
        if (uid.fromString(classID) && name.isEmpty() && vendor.isEmpty() && category.isEmpty() &&
            ZorvGetPlugInManager().getClassDescription(uid, description))
            MetaInfo::copyClassInfo(*metaInfo, description);
    }
    rebuild();
}

void PresetParam::setShowFolders(bool state) {
    TZ_ASSERT_MAIN_THREAD();
    // The comparison with 0 turns the bit into a bool; without it the masked value 4 would not
    // equal true.
    if (state == ((options & kShowFolders) != 0)) return;
    options = state ? (options | kShowFolders) : (options & ~std::uint32_t{kShowFolders});
    rebuild();
}

void PresetParam::selectRelativePath(const String& path) {
    // "Bass/Sub" splits at index 4 into folder "Bass" and name "Sub"; a path without a slash
    // matches only a preset outside any folder. The folder is expected as getFolder returns it,
    // without the leading slash.
    const std::int32_t slash = path.find(String("/"), true, true);
    const String folder = slash < 0 ? String() : path.subString(0, slash);
    const String name = slash < 0 ? path : path.subString(slash + 1);
    for (std::int32_t i = 0; i < countEntries(); i++) {
        auto* reference = unknown_cast<PresetReference>(getEntry(i) ? getEntry(i)->asUnknown() : nullptr);
        if (!reference || !reference->getPreset()) continue;
        if (reference->getPreset()->getPresetName() == name && reference->getFolder() == folder) {
            // The list index is the parameter's value. Of several presets with the same folder and
            // name, the first in the list wins.
            setValue(Variant(i), true);
            return;
        }
    }
}

bool PresetParam::invokeMethod(Variant& returnValue, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const MutableCString& method = message.getID();
    if (method == "setMetaInfo") {
        IScriptable* argument = message.getArgCount() > 0 ? message.getArg(0).asObject() : nullptr;
        setMetaInfo(adoptRef(tz::queryInterface<IAttributes>(argument)).get());
    } else if (method == "shouldShowFolders") {
        setShowFolders(message.getArgCount() > 0 && message.getArg(0).asInt() != 0);
    } else if (method == "selectRelativePath") {
        selectRelativePath(message.getArgCount() > 0 ? message.getArg(0).asString() : String());
    } else {
        return MenuParam::invokeMethod(returnValue, message);
    }
    return true;
}

void PresetParam::menuOpening() {
    TZ_ASSERT_MAIN_THREAD();
    if (!(options & kFillWhileOpen)) return;
    if (setBusy) setBusy(true);
    fill();
    if (setBusy) setBusy(false);
}

void PresetParam::menuClosed() {
    TZ_ASSERT_MAIN_THREAD();
    if (!(options & kFillWhileOpen)) return;
    removeAll();
    setMax(Variant(countEntries() - 1));
}

IUnknown* PresetParam::getObjectAt(std::int32_t index) const {
    Object* entry = getEntry(index);
    return entry ? entry->asUnknown() : nullptr;
}

bool PresetParam::buildMenu(IUnknown* menu, IPresetMenuBuilder& builder) {
    TZ_ASSERT_MAIN_THREAD();
    // A file's icon is its file type's: asked once per type rather than once per entry.
    std::vector<std::pair<FileType, ObjectRef<IImage>>> iconOfType;
    const auto fileIcon = [&](PresetReference& reference) -> ObjectRef<IImage> {
        // A listed preset file knows its type without making its location.
        if (auto* listed = unknown_cast<ListedPreset>(reference.getPreset())) {
            // This branch only finds icons already cached; the first preset of a type falls
            // through to its location, and the lookup below stores the icon.
            const FileType& type = listed->getFileType();
            for (const auto& [known, icon] : iconOfType)
                if (known.getExtension() == type.getExtension() && known.getMimeType() == type.getMimeType())
                    return icon;
        }
        Url location;
        if (!reference.getPreset() || !reference.getPreset()->getUrl(location)) return {};
        if (location.getType() != IUrl::kFile) return adoptRef(FileIcons::instance().iconForUrl(location, 0));
        const FileType& type = location.getFileType();
        for (const auto& [known, icon] : iconOfType)
            if (known.getExtension() == type.getExtension() && known.getMimeType() == type.getMimeType())
                return icon;
        // A null icon is stored as well, so a type without one is not asked for again; the callers
        // then skip setIcon.
        iconOfType.emplace_back(type, adoptRef(FileIcons::instance().iconForUrl(location, 0)));
        return iconOfType.back().second;
    };
    const auto referenceAt = [&](std::int32_t i) {
        return unknown_cast<PresetReference>(getEntry(i) ? getEntry(i)->asUnknown() : nullptr);
    };
    if (!(options & kShowFolders)) {
        for (std::int32_t i = 0; i < countEntries(); i++) {
            IUnknown* entry = builder.addEntry(menu, i);
            if (PresetReference* reference = referenceAt(i))
                if (ObjectRef<IImage> icon = fileIcon(*reference)) builder.setIcon(entry, icon.get());
        }
        return true;
    }
    MenuFolder root;
    // Many presets share a folder: each path is split into menu folders once.
    std::vector<String> seenPaths; // keeps the characters the keys below point into
    std::unordered_map<std::u16string_view, MenuFolder*> folderOfPath;
    for (std::int32_t i = 0; i < countEntries(); i++) {
        PresetReference* reference = referenceAt(i);
        if (!reference) continue;
        const String path = reference->getFolder();
        if (path.isEmpty()) {
            root.entries.push_back(i);
            continue;
        }
        const std::u16string_view key(path.getCharacters(), static_cast<std::size_t>(path.length()));
        // Refers to the map's slot: a new path starts with a null pointer, and setting it below
        // records the folder for later presets with the same path.
        MenuFolder*& folder = folderOfPath[key];
        if (!folder) {
            folder = &root;
            std::int32_t start = 0;
            // Runs up to and including path.length() so that the last part is closed without a
            // trailing slash, and skips empty parts: "Bass//Deep" gives "Bass" at 4, nothing at 5
            // and "Deep" at 10.
            for (std::int32_t at = 0; at <= path.length(); at++)
                if (at == path.length() || path.at(at) == u'/') {
                    if (at > start) folder = &folder->child(path.subString(start, at - start));
                    start = at + 1;
                }
            seenPaths.push_back(path);
        }
        folder->entries.push_back(i);
    }
    // The loop above left this entry out because it is no PresetReference. Adding it before emit
    // places it above the folders.
    if (options & kNoPresetEntry) builder.addEntry(menu, 0);
    ObjectRef<IImage> folderIcon(FileIcons::instance().getFolderIcon(false)); // the provider keeps its own
    // A std::function because the lambda calls itself. It goes depth first, so a sub-menu is
    // complete before the next one beside it begins.
    const std::function<void(MenuFolder&, IUnknown*)> emit = [&](MenuFolder& folder, IUnknown* into) {
        for (const auto& sub : folder.folders) {
            IUnknown* subMenu = builder.addSubMenu(into, sub->name);
            if (folderIcon) builder.setIcon(subMenu, folderIcon.get());
            emit(*sub, subMenu);
        }
        for (std::int32_t i : folder.entries) {
            IUnknown* entry = builder.addEntry(into, i);
            // The reference is not tested: folder.entries holds only indexes that had one above,
            // which stays true as long as the builder leaves the list alone.
            if (ObjectRef<IImage> icon = fileIcon(*referenceAt(i))) builder.setIcon(entry, icon.get());
        }
    };
    emit(root, menu);
    return true;
}

} // namespace tz

#include "library/presets/manager/PresetKindQueries.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/data/Condition.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetIndexSlot.h"
#include "library/presets/manager/PresetSearcher.h"
#include "library/presets/model/ListedPreset.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/IPresetFileRegistry.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/Thread.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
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

/** One descriptor of a kind as getPresets reads it: a listed preset, or (for a row a listing does not
    keep) the whole descriptor. */
struct KindRow {
    String title;
    String subFolder;
    ObjectRef<ListedPreset> listed;
    ObjectRef<PresetDescriptor> descriptor;
    bool inside = false;
};

bool isBinaryArchive(std::string_view bytes) {
    return bytes.size() > sizeof BinaryArchive::kMagic &&
           std::memcmp(bytes.data(), BinaryArchive::kMagic, sizeof BinaryArchive::kMagic) == 0;
}

/** Where the file name of a location text begins and where its extension does; plain only for a file
    location without parameters and with an extension, outside packages. */
struct FileNamePlace {
    bool plain = false;
    std::int32_t nameStart = 0;
    std::int32_t extensionStart = 0;
};

FileNamePlace findFileName(const String& text) {
    FileNamePlace place;
    const std::u16string_view units(text.getCharacters(), static_cast<std::size_t>(text.length()));
    static const String packageProtocol(PresetPackageHandler::kPackageProtocol);
    const std::size_t protocolEnd = units.find(u':');
    if (protocolEnd == std::u16string_view::npos || units.find(u'?') != std::u16string_view::npos ||
        text.subString(0, static_cast<std::int32_t>(protocolEnd))
                .compare(packageProtocol, IString::kIgnoreCase) == 0)
        return place;
    const std::size_t slash = units.rfind(u'/');
    const std::size_t dot = units.rfind(u'.');
    if (slash == std::u16string_view::npos || dot == std::u16string_view::npos || dot < slash + 2 ||
        dot + 1 == units.size())
        return place;
    place.plain = true;
    place.nameStart = static_cast<std::int32_t>(slash + 1);
    place.extensionStart = static_cast<std::int32_t>(dot + 1);
    return place;
}

String fileNameWithoutExtension(const String& text) {
    Url location;
    location.setUrl(text, IUrl::kDetect);
    String name;
    location.getName(name, false);
    return name;
}

/** The registry's handler of a file type, asked once per extension met in a row: a kind's presets share
    theirs. The handler goes by the extension alone. */
class HandlerByExtension {
public:
    explicit HandlerByExtension(IPresetFileRegistry& registry) : registry(registry) {}

    IPresetHandler* forExtension(const String& text, const FileNamePlace& place) {
        const std::u16string_view extension(text.getCharacters() + place.extensionStart,
                                            static_cast<std::size_t>(text.length() - place.extensionStart));
        if (!lastExtension.empty() && extension == lastExtension) return lastHandler;
        Url location;
        location.setUrl(text, IUrl::kDetect);
        lastExtension.assign(extension);
        lastType = location.getFileType();
        lastHandler = registry.getHandlerForFileType(lastType);
        return lastHandler;
    }
    /** The file type of the extension forExtension was last asked. */
    const FileType& lastFileType() const { return lastType; }

    IPresetHandler* forType(const FileType& type) {
        const String& extension = type.getExtension();
        if (!extension.isEmpty() && extension == lastTypeExtension) return lastTypeHandler;
        lastTypeExtension = extension;
        lastTypeHandler = registry.getHandlerForFileType(type);
        return lastTypeHandler;
    }

private:
    IPresetFileRegistry& registry;
    std::u16string lastExtension;
    FileType lastType;
    IPresetHandler* lastHandler = nullptr;
    String lastTypeExtension;
    IPresetHandler* lastTypeHandler = nullptr;
};

/** Whether the kind's folder holds a file, told from the file's folder part: a file name holds no "/", so
    any name in one folder gets the same answer. Asked once per folder met in a row. */
class FolderTest {
public:
    explicit FolderTest(const Url* folder) : folder(folder) {}

    bool containsFileOf(const String& text, std::int32_t nameStart) {
        if (!folder) return false;
        const std::u16string_view part(text.getCharacters(), static_cast<std::size_t>(nameStart));
        if (made && part == lastPart) return lastAnswer;
        String probeText = text.subString(0, nameStart);
        probeText.append(String("x"));
        Url probe;
        probe.setUrl(probeText, IUrl::kDetect);
        lastPart.assign(part);
        lastAnswer = folder->contains(probe);
        made = true;
        return lastAnswer;
    }

private:
    const Url* folder;
    std::u16string lastPart;
    bool lastAnswer = false;
    bool made = false;
};

/** What getPresets does to each preset it opens: the class it was asked for, the sub folder it is
    indexed in. */
void finishOpened(IPreset& preset, const String& relabel, const String& subFolder) {
    if (!relabel.isEmpty())
        if (IAttributes* presetInfo = preset.getMetaInfo())
            Attributes::setString(*presetInfo, MetaInfo::kClassID, relabel);
    // A preset file keeps the sub folder aside, so that listing it reads no meta information.
    if (auto* file = unknown_cast<PresetFile>(&preset))
        file->setSubFolder(subFolder);
    else if (!subFolder.isEmpty())
        if (IAttributes* presetInfo = preset.getMetaInfo())
            Attributes::setString(*presetInfo, MetaInfo::kSubFolder, subFolder);
}

/** The presets of one getPresets answer that the package handler opens: each is opened when first asked
    for more than its name, location and sub folder, from its descriptor read again from the index (the
    file's package when the index no longer holds it), as getPresets opens the others. */
class IndexListing final : public PresetListing {
public:
    IndexListing(PresetDescriptorStore& store, Condition* condition, const String& relabel)
        : store(retainRef(&store)), condition(retainRef(condition)), relabel(relabel) {}

    /** Whether the listing keeps the presets of handler: the package handler's, the first one met. */
    bool takes(IPresetHandler* candidate) {
        if (!candidate || (handler && handler.get() != candidate)) return false;
        if (!handler && !dynamic_cast<PresetPackageHandler*>(candidate)) return false;
        handler = retainRef(candidate);
        return true;
    }

protected:
    ObjectRef<IPreset> openRow(const ListedPreset& preset, const String& text, const Url& location) override {
        ObjectRef<PresetDescriptor> descriptor = findDescriptorByText(*store, text, condition.get());
        ObjectRef<IPreset> full = handler->openPreset(location, descriptor.get());
        if (full) finishOpened(*full, relabel, subFolderOf(preset));
        return full;
    }

private:
    ObjectRef<PresetDescriptorStore> store;
    ObjectRef<Condition> condition;
    const String relabel;
    ObjectRef<IPresetHandler> handler;
};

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

    ObjectRef<Condition> condition;
    if (metaInfo) condition = makeClassCondition(*metaInfo);
    auto listing = makeRef<IndexListing>(*store, condition.get(), relabel);
    std::vector<KindRow> rows;
    HandlerByExtension handlers(*registry);
    FolderTest inKindFolder(hasFolder ? &folder : nullptr);
    (void)walkClassRows(*store, metaInfo, [&](const IDataRecordReader& reader) {
        KindRow& row = rows.emplace_back();
        row.title = reader.getText("title");
        row.subFolder = reader.getText("subFolder");
        const String text = reader.getText("url");
        const FileNamePlace place = findFileName(text);
        IPresetHandler* handler = place.plain ? handlers.forExtension(text, place) : nullptr;
        std::string_view data;
        if (place.plain && listing->takes(handler)) {
            // The few values a listing needs; the rest is read again when the preset is opened.
            const bool described = reader.viewBlob("data", data) && isBinaryArchive(data);
            const String name = described ? row.title : fileNameWithoutExtension(text);
            row.listed = listing->add(text, place.nameStart, name, row.subFolder, handlers.lastFileType());
            row.inside = row.listed && inKindFolder.containsFileOf(text, place.nameStart);
        }
        if (!row.listed) {
            row.descriptor = makeRef<PresetDescriptor>();
            if (!row.descriptor->load(reader)) row.descriptor.reset();
            row.inside = row.descriptor && hasFolder && folder.contains(row.descriptor->getUrl());
        }
        if (!row.listed && !row.descriptor) rows.pop_back();
        return true;
    });

    listing->finish();

    // The kind's own presets first, then those elsewhere; a copy of one of its own elsewhere is listed once,
    // as the kind's own.
    std::vector<KindRow*> listed;
    listed.reserve(rows.size());
    for (KindRow& row : rows)
        if (row.inside) listed.push_back(&row);
    const std::size_t inside = listed.size();
    for (KindRow& row : rows) {
        if (row.inside) continue;
        const bool copy = !row.title.isEmpty() &&
                          std::any_of(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(inside),
                                      [&](const KindRow* own) {
                                          return own->title == row.title && own->subFolder == row.subFolder;
                                      });
        if (!copy) listed.push_back(&row);
    }

    auto result = makeRef<ObjectArray>();
    result->setOwnsItems(true);
    (void)result->reserve(static_cast<std::int32_t>(listed.size()));
    for (KindRow* row : listed) {
        ObjectRef<IPreset> preset;
        if (row->listed) {
            preset = ObjectRef<IPreset>(static_cast<IPreset*>(row->listed.get()));
        } else {
            const Url& location = row->descriptor->getUrl();
            IPresetHandler* handler = handlers.forType(location.getFileType());
            preset = handler ? handler->openPreset(location, row->descriptor.get()) : ObjectRef<IPreset>();
            if (preset) finishOpened(*preset, relabel, row->descriptor->getSubFolder());
        }
        Object* object = preset ? Object::castFrom(preset.get()) : nullptr;
        if (!object) continue;
        object->retain();
        if (!result->add(object)) object->release();
    }
    if (metaInfo) {
        const String key = presetClassKey(*metaInfo);
        MutexLock order(index.classKeysLock());
        MutexLock guard(store->classKeysLock());
        std::vector<String>& keys = store->getClassKeys();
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
    MutexLock order(index.classKeysLock());
    MutexLock guard(store->classKeysLock());
    const std::vector<String>& keys = store->getClassKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void PresetKindQueries::collectSubFolders(std::vector<String>& out, IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (index.get()) ::tz::collectSubFolders(*index.get(), out, &metaInfo);
}

} // namespace tz

/*
 * Keeps what a preset index knows about one preset: its location, its descriptive texts and a
 * stream with the preset's own description. assignFromPreset fills a descriptor from a preset, and
 * two separate save and load pairs carry it further, one through data records that hold the
 * description as bytes, the other through storage attributes that hold the stream object. Records
 * depend on property tables that completePresetIndexRecords attaches, so it has to run before the
 * first store. registerPresetIndexClasses does that itself and then registers the classes on the
 * main thread.
 */
#include "library/presets/index/PresetDescriptor.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "library/presets/model/Preset.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/DataTransformer.h"

#include <mutex>
#include <string>
#include <string_view>

namespace tz {

namespace {

const PropertyDefinition locationProperties[] = {
    {"subFolder", kTypeString, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// The names here are the keys that the record save and load and getProperty use, so a new field
// has to be added in each of those places. The row with the null name ends the table.
const PropertyDefinition descriptorProperties[] = {
    {"category", kTypeString, nullptr, nullptr},  {"classID", kTypeString, nullptr, nullptr},
    {"vendor", kTypeString, nullptr, nullptr},    {"creator", kTypeString, nullptr, nullptr},
    {"generator", kTypeString, nullptr, nullptr}, {"subFolder", kTypeString, nullptr, nullptr},
    {"data", kTypeObject, nullptr, nullptr},      {nullptr, 0, nullptr, nullptr},
};

String metaText(IAttributes& metaInfo, const char* key) {
    String text;
    Attributes::readString(metaInfo, text, key);
    return text;
}

/** Room a description usually fits in (a few hundred bytes); a longer one grows the block by the stream's
    steps. Without it each description took a whole step, kept while its descriptor waits to be written. */
constexpr std::int32_t kFirstDataRoom = 1024;

ObjectRef<IStream> makeDataStream() {
    auto made = makeRef<MemoryStreamObject>();
    (void)made->allocate(kFirstDataRoom); // without it the stream grows as it is written
    ObjectRef<IStream> stream(static_cast<IStream*>(made.get()));
    return stream;
}

// Runs the whole input through a base64 transformer in the given mode. finish is needed after
// transform to bring out what the transformer still holds back. On failure the output may contain
// part of the result, so callers have to go by the return value.
bool transform(std::int32_t mode, const std::string& input, std::string& output) {
    ObjectRef<IDataTransformer> base64 = adoptRef(ZorvCreateDataTransformer(kBase64TransformerID, mode));
    if (!base64) return false;
    output.clear();
    return base64->transform(input.data(), static_cast<std::int32_t>(input.size()), output) &&
           base64->finish(output);
}

} // namespace

DEFINE_CLASS(PresetLocation, DataItem, "PresetLocation");
DEFINE_CLASS(PresetDescriptor, DataItem, "PresetDescriptor");

// ---- PresetLocation --------------------------------------------------------------------------------------

bool PresetLocation::save(IDataRecordWriter& writer) const {
    if (!DataItem::save(writer)) return false;
    writer.setValue("subFolder", Variant(subFolder));
    return true;
}

bool PresetLocation::load(const IDataRecordReader& reader) {
    if (!DataItem::load(reader)) return false;
    subFolder = reader.getText("subFolder");
    return true;
}

// The null test comes first because a string view must not be made from a null pointer. Other
// names are left to the base class.
bool PresetLocation::getProperty(Variant& value, const char* name) const {
    if (name && std::string_view(name) == "subFolder") {
        value = Variant(subFolder);
        return true;
    }
    return DataItem::getProperty(value, name);
}

// ---- PresetDescriptor ------------------------------------------------------------------------------------

PresetDescriptor::PresetDescriptor() = default;

// The copy refers to the same data stream as the original, not to a stream of its own, so bytes
// written through one show in the other. Filling a descriptor again with assignFromPreset starts a
// new stream and so leaves its copies alone.
PresetDescriptor::PresetDescriptor(const PresetDescriptor& other)
    : Implements(other), category(other.category), classID(other.classID), vendor(other.vendor),
      creator(other.creator), generator(other.generator), subFolder(other.subFolder), data(other.data) {}

PresetDescriptor::~PresetDescriptor() = default;

// The first call creates the stream, so merely asking for it turns a descriptor without data into
// one with an empty stream. The pointer is borrowed: the descriptor keeps the reference, and the
// stream may go once the data is replaced or reset.
IStream* PresetDescriptor::getDataStream() {
    if (!data) data = makeDataStream();
    return data.get();
}

void PresetDescriptor::setData(IStream* stream) { data.assign(stream); }

bool PresetDescriptor::save(IDataRecordWriter& writer) const {
    if (!DataItem::save(writer)) return false;
    writer.setValue("category", Variant(category));
    writer.setValue("classID", Variant(classID));
    writer.setValue("vendor", Variant(vendor));
    writer.setValue("creator", Variant(creator));
    writer.setValue("generator", Variant(generator));
    writer.setValue("subFolder", Variant(subFolder));
    // The description's bytes go to the writer straight from the stream's block: it copies them itself.
    ObjectRef<IMemoryStream> memory;
    // Only a stream that offers its memory block can be stored as bytes. Any other stream is
    // written like missing data, as an empty value.
    if (data) memory = adoptRef(tz::queryInterface<IMemoryStream>(data.get()));
    if (memory) {
        const std::int32_t size = memory->getSize();
        // A negative size is turned into 0 before the cast, which would otherwise make it an
        // enormous unsigned length.
        writer.setBlob("data", memory->getBuffer(), static_cast<std::size_t>(size > 0 ? size : 0));
    } else {
        writer.setValue("data", Variant());
    }
    return true;
}

// Only a failure in the base class makes this return false. Data that is missing, too large or not
// decodable leaves the descriptor without a stream, while its texts are still loaded.
bool PresetDescriptor::load(const IDataRecordReader& reader) {
    if (!DataItem::load(reader)) return false;
    category = reader.getText("category");
    classID = reader.getText("classID");
    vendor = reader.getText("vendor");
    creator = reader.getText("creator");
    generator = reader.getText("generator");
    subFolder = reader.getText("subFolder");
    data.reset();
    std::string_view bytes;
    // Declared outside the branch below because bytes may point into it until the stream has been
    // written.
    std::string decoded;
    bool found = reader.viewBlob("data", bytes);
    if (!found) {
        // Earlier stores kept the data as base64 text; text longer than the largest data's is not decoded.
        const String text = reader.getText("data");
        // Four base64 characters carry three bytes, so a text of 400 characters is taken as 300
        // bytes. Dividing first keeps the product from overflowing and makes the figure an
        // estimate: 402 characters also give 300. The limit is tested before decoding, so an
        // oversized text costs no decoding work.
        found = !text.isEmpty() && text.length() / 4 * 3 <= kMaxDataBytes &&
                transform(IDataTransformer::kDecode, text.toUTF8(), decoded);
        bytes = decoded;
    }
    // This checks the real size, for a blob as well as for decoded text. The comparison is made in
    // 64 bits, before the size is narrowed to 32.
    if (found && static_cast<std::int64_t>(bytes.size()) <= kMaxDataBytes) {
        const auto size = static_cast<std::int32_t>(bytes.size());
        // An empty blob needs no room and still yields a stream, which keeps "empty data" apart
        // from "no data". If the room cannot be had or the write falls short, the new stream is
        // dropped and data stays null.
        auto stream = makeRef<MemoryStreamObject>();
        // Exactly the bytes' room: a list of many descriptors keeps no growth step with each.
        if ((size == 0 || stream->allocate(size)) && stream->write(bytes.data(), size) == size) {
            // Writing leaves the position at the end, so it is set back for readers to start at
            // the first byte.
            stream->seek(0, 0);
            data.assign(static_cast<IStream*>(stream.get()));
        }
    }
    return true;
}

// Writes each value itself, including the location, title, use count and times, where the record
// version relies on the base class for whatever is not in its own list. The keys must match those
// in the load from storage below.
bool PresetDescriptor::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    String text;
    url.getUrl(text, true);
    list.setAttribute("url", Variant(text));
    list.setAttribute("title", Variant(title));
    list.setAttribute("useCount", Variant(static_cast<std::int64_t>(useCount)));
    list.setAttribute("lastUsed", Variant(lastUsed));
    list.setAttribute("modified", Variant(modified));
    list.setAttribute("category", Variant(category));
    list.setAttribute("classID", Variant(classID));
    list.setAttribute("vendor", Variant(vendor));
    list.setAttribute("creator", Variant(creator));
    list.setAttribute("generator", Variant(generator));
    list.setAttribute("subFolder", Variant(subFolder));
    // An empty object value stands for no data.
    ObjectRef<Object> empty;
    Object* stream = Object::castFrom(data.get());
    if (!stream) {
        empty = makeRef<Object>();
        stream = empty.get();
    }
    Variant value;
    value.setObject(stream);
    list.setAttribute("data", value, IAttributes::kShare);
    return true;
}

bool PresetDescriptor::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    Variant value;
    const auto readText = [&list](const char* key) {
        String text;
        Attributes::readString(list, text, key);
        return text;
    };
    url.setUrl(readText("url"), IUrl::kDetect);
    title = readText("title");
    // A number that is missing or stored as another type reads as 0, so an incomplete entry still
    // loads.
    const auto readInteger = [&list](const char* key) -> std::int64_t {
        Variant number;
        return list.getAttribute(number, key) && number.isInt() ? number.intValue : 0;
    };
    useCount = static_cast<std::int32_t>(readInteger("useCount"));
    lastUsed = readInteger("lastUsed");
    modified = readInteger("modified");
    category = readText("category");
    classID = readText("classID");
    vendor = readText("vendor");
    creator = readText("creator");
    generator = readText("generator");
    subFolder = readText("subFolder");
    data.reset();
    // The placeholder saved for missing data is a plain object without a stream interface. The
    // query then gives null, and the descriptor is again one without data.
    if (list.getAttribute(value, "data"))
        if (IScriptable* object = value.asObject()) data = adoptRef(tz::queryInterface<IStream>(object));
    return true;
}

bool PresetDescriptor::getProperty(Variant& value, const char* name) const {
    // A null name becomes an empty key, which matches nothing here, and the base class then
    // receives the name as it was given.
    const std::string_view key(name ? name : "");
    const std::pair<std::string_view, const String*> texts[] = {
        {"category", &category}, {"classID", &classID},     {"vendor", &vendor},
        {"creator", &creator},   {"generator", &generator}, {"subFolder", &subFolder},
    };
    for (const auto& [textName, text] : texts)
        if (key == textName) {
            value = Variant(*text);
            return true;
        }
    if (key == "data") {
        // The value is cleared first, so a descriptor without data answers with an empty value and
        // still returns true: the property exists even when it holds nothing.
        value = Variant();
        if (Object* stream = Object::castFrom(data.get())) value.setObject(stream);
        return true;
    }
    return DataItem::getProperty(value, name);
}

// ---- filling ---------------------------------------------------------------------------------------------

std::int64_t encodeModifiedTime(const DateTime& time) {
    // The day part fits 32 bits for every year a file can carry; it is widened before the seconds.
    const std::int32_t days = (time.year * 12 + time.month - 13) * 31 + time.day;
    // Each month counts as 31 days, so the result serves for ordering and not for measuring time.
    // Midnight on 1 January 2024 gives (2024 * 12 + 1 - 13) * 31 + 1 = 752557 days, or 65020924800
    // seconds. Later dates give larger numbers, but 30 April and 1 May lie two days apart.
    return static_cast<std::int64_t>(days) * 86400 + (time.hour * 60 + time.minute) * 60 + time.second;
}

// Returns false only when the preset cannot save its description. The location, time and texts are
// filled even then, so the descriptor stays usable without data.
bool assignFromPreset(PresetDescriptor& descriptor, IPreset& preset, const Url& url, const DateTime& time) {
    descriptor.setModified(encodeModifiedTime(time));
    if (IAttributes* metaInfo = preset.getMetaInfo()) {
        descriptor.setTitle(metaText(*metaInfo, MetaInfo::kTitle));
        descriptor.category = metaText(*metaInfo, MetaInfo::kClassCategory);
        descriptor.classID = metaText(*metaInfo, MetaInfo::kClassID);
        descriptor.vendor = metaText(*metaInfo, MetaInfo::kClassVendor);
        descriptor.creator = metaText(*metaInfo, MetaInfo::kCreator);
        descriptor.generator = metaText(*metaInfo, MetaInfo::kGenerator);
        descriptor.subFolder = metaText(*metaInfo, MetaInfo::kSubFolder);
    } else {
        // A preset without meta information is no failure. The texts are emptied so that a
        // descriptor filled before does not keep those of the earlier preset.
        descriptor.setTitle(String());
        descriptor.category = descriptor.classID = descriptor.vendor = String();
        descriptor.creator = descriptor.generator = descriptor.subFolder = String();
    }
    descriptor.setUrl(url);
    // A descriptor filled again gets a new description, not the new bytes over the old ones; one that
    // fails part way leaves no description rather than a broken one.
    descriptor.data.reset();
    if (preset.saveDescription(descriptor)) return true;
    descriptor.data.reset();
    return false;
}

// Carries the subfolder from the descriptor back to the preset. An empty subfolder changes
// nothing, so it does not clear one that the preset already names.
void writeSubFolderToMetaInfo(const PresetDescriptor& descriptor, IPreset& preset) {
    if (descriptor.getSubFolder().isEmpty()) return;
    if (IAttributes* metaInfo = preset.getMetaInfo())
        Attributes::setString(*metaInfo, MetaInfo::kSubFolder, descriptor.getSubFolder());
}

void completePresetIndexRecords() {
    // Before any store reads the property tables, on whatever thread makes the first store.
    static std::once_flag once;
    // Threads that arrive together wait here until the tables are complete, so none of them goes
    // on with half of the setup. This attaches the properties but does not register the classes.
    std::call_once(once, [] {
        ClassDescription::Initializer(PresetLocation::typeInfo)
            .classNamespace("Zorv")
            .properties(locationProperties)
            .done();
        ClassDescription::Initializer(PresetDescriptor::typeInfo)
            .classNamespace("Zorv")
            .properties(descriptorProperties)
            .done();
    });
}

void registerPresetIndexClasses() {
    TZ_ASSERT_MAIN_THREAD();
    completePresetIndexRecords();
    // This flag is separate from the one for the tables, because a store may have completed those
    // earlier without registering anything. Further calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(PresetLocation::typeInfo).registerClass();
        ClassDescription::Initializer(PresetDescriptor::typeInfo).registerClass();
    });
}

} // namespace tz

/*
 * Lets a live object serve as a preset held in memory. ObjectPreset only references its source in
 * store and asks it for its state when restore runs, so the target receives what the source holds
 * at that moment. ObjectPresetCollection passes itself to the target's restoreParts, which can
 * walk the members and open the named streams. Those are filled through addPreset and openStream,
 * and a member added there still needs its own store before it can restore anything.
 */
#include "library/presets/collections/ObjectPreset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/files/StorableObject.h"
#include "library/presets/collections/PresetCollection.h"
#include "platform/system/packages/FileUtilities.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>

namespace tz {

DEFINE_CLASS(ObjectPreset, Preset, "ObjectPreset");
DEFINE_CLASS(ObjectPresetCollection, Preset, "ObjectPresetCollection");

namespace {

// Together with the create bit this decides whether old contents survive openStream: mode 0x10
// empties an existing item, mode 0x14 leaves it as it is.
constexpr std::int32_t kKeepBit = 0x04;
constexpr std::int32_t kCreateBit = 0x10;

/** A path and its memory stream. */
class NamedStream : public Object {
public:
    NamedStream(const String& path, ObjectRef<IMemoryStream> stream)
        : path(path), stream(std::move(stream)) {}
    /** A copy of the contents. */
    NamedStream(const NamedStream& other)
        : Object(other), path(other.path), stream(ZorvCreateMemoryStream()) {
        // The bytes go into a new stream, so writing to the copy leaves the original alone. The
        // rewind undoes the position that the write left behind.
        if (stream && other.stream) {
            const std::int32_t size = other.stream->getSize();
            if (size > 0) stream->write(other.stream->getBuffer(), size);
            stream->seek(0, 0);
        }
    }
    Object* clone() const override { return new NamedStream(*this); }

    String path;
    ObjectRef<IMemoryStream> stream;
};

} // namespace

// ---- ObjectPreset ----------------------------------------------------------------------------------------

ObjectPreset::ObjectPreset(const PlugInClassDescription* description)
    : Preset(kReadOnly), metaInfo(makeRef<Attributes>()) {
    if (description) {
        // The name is read from the meta information, so the class info has to be copied in first.
        MetaInfo::copyClassInfo(*metaInfo, *description);
        takeNameFromMetaInfo();
    }
}

ObjectPreset::ObjectPreset(const ObjectPreset& other)
    : Preset(other), location(other.location), metaInfo(other.metaInfo), storableSource(other.storableSource),
      objectSource(other.objectSource), restoreWithoutSource(other.restoreWithoutSource) {}

ObjectPreset::~ObjectPreset() = default;

Object* ObjectPreset::clone() const { return new ObjectPreset(*this); }

bool ObjectPreset::getUrl(Url& out) const {
    out = location;
    return !location.isEmpty();
}

bool ObjectPreset::store(IUnknown* object) {
    // queryInterface hands over a reference, which adoptRef takes without adding one. castFrom
    // below gives a plain pointer, so retainRef adds the reference that keeps the source alive.
    if (ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object))) {
        storableSource = storable;
        restoreWithoutSource = false;
        return true;
    }
    if (Object* source = Object::castFrom(object)) {
        objectSource = retainRef(source);
        restoreWithoutSource = false;
        return true;
    }
    return false;
}

bool ObjectPreset::restore(IUnknown* object) {
    // The target must offer the same route as the held source: a stream for IStorable, an
    // attribute list for Object. It is asked before the source saves, so an unsuitable target
    // fails early and stays untouched.
    if (storableSource) {
        ObjectRef<IStorable> target = adoptRef(tz::queryInterface<IStorable>(object));
        if (!target) return false;
        ObjectRef<IMemoryStream> stream = ZorvCreateMemoryStream();
        if (!stream || !storableSource->saveToStream(*stream)) return false;
        // Saving leaves the position behind the written bytes; without the rewind the target would
        // start reading at the end.
        stream->seek(0, 0);
        return target->loadFromStream(*stream);
    }
    if (objectSource) {
        Object* target = Object::castFrom(object);
        if (!target) return false;
        auto list = makeRef<Attributes>();
        Storage storage(*list);
        if (!objectSource->save(storage)) return false;
        return target->load(storage);
    }
    return restoreWithoutSource;
}

// ---- ObjectPresetCollection ------------------------------------------------------------------------------

ObjectPresetCollection::ObjectPresetCollection() : Implements(kReadOnly) {
    members.setOwnsItems(true);
    streams.setOwnsItems(true);
}

ObjectPresetCollection::ObjectPresetCollection(const ObjectPresetCollection& other)
    : Implements(other), members(other.members), streams(other.streams) {}

ObjectPresetCollection::~ObjectPresetCollection() = default;

Object* ObjectPresetCollection::clone() const { return new ObjectPresetCollection(*this); }

bool ObjectPresetCollection::restore(IUnknown* object) {
    ObjectRef<IMultiPresetStorable> target = adoptRef(tz::queryInterface<IMultiPresetStorable>(object));
    return target && target->restoreParts(*this);
}

ObjectRef<IPreset> ObjectPresetCollection::getPreset(std::int32_t index) {
    if (index < 0 || index >= members.count()) return {};
    // The cast relies on addPreset, the one place that adds to members, adding nothing but
    // ObjectPreset objects.
    return retainRef<IPreset>(static_cast<ObjectPreset*>(members.at(index)));
}

ObjectRef<IPreset> ObjectPresetCollection::addPreset(IAttributes& metaInfo) {
    auto member = makeRef<ObjectPreset>();
    member->getMetaInfo()->copyFrom(metaInfo);
    // A member that never gets a source must fail to restore, whereas a preset made on its own
    // answers true by default.
    member->setRestoreWithoutSource(false);
    member->takeNameFromMetaInfo();
    // The owning array needs a reference besides the one that member holds here; when the add is
    // refused, that extra reference is given back.
    member->retain();
    if (!members.add(member.get())) {
        member->release();
        return {};
    }
    ObjectRef<IPreset> result = member;
    return result;
}

ObjectRef<IStream> ObjectPresetCollection::openStream(const String& path, std::int32_t mode) {
    NamedStream* entry = nullptr;
    for (std::int32_t index = 0; index < streams.count() && !entry; index++) {
        auto* candidate = static_cast<NamedStream*>(streams.at(index));
        if (candidate->path == path) entry = candidate;
    }
    // Either write bit counts: mode 0x01 makes a missing item but keeps the contents of an
    // existing one, while mode 0 on a missing item gives null.
    const bool writing = (mode & kWriteBits) != 0;
    if (!entry) {
        if (!writing) return {};
        ObjectRef<IMemoryStream> stream = ZorvCreateMemoryStream();
        if (!stream) return {};
        auto* made = new NamedStream(path, stream);
        if (!streams.add(made)) {
            made->release();
            return {};
        }
        entry = made;
    }
    // A new state written over an old one must not keep the old tail.
    if (writing && (mode & kCreateBit) != 0 && (mode & kKeepBit) == 0) entry->stream->setSize(0);
    // Each opener of a path gets the same stream object, so this also moves the position for a
    // holder who opened it earlier.
    entry->stream->seek(0, 0);
    ObjectRef<IStream> result = entry->stream;
    return result;
}

// ---- start-up --------------------------------------------------------------------------------------------

void registerPresetCollectionClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        for (ClassDescription* record : {&PresetPart::typeInfo, &PresetPartList::typeInfo,
                                         &ObjectPreset::typeInfo, &ObjectPresetCollection::typeInfo})
            ClassDescription::Initializer(*record).classNamespace("Zorv").registerClass();
        // Known by their records, never made by name: collections are made by their handler.
        for (ClassDescription* record : {&PresetCollection::typeInfo, &PresetArchiver::typeInfo})
            ClassDescription::Initializer(*record).classNamespace("Zorv").done();
    });
}

} // namespace tz

/*
 * Keeps a song's key changes as a list of records ordered by start time and finds the one in force
 * at a given time. The records hold plain key data; loading and saving go through temporary
 * KeySignature objects, so the attribute format stays in that class. The list is reference-counted
 * and a load replaces it as a whole, while addSegment changes the current list in place. Lookup
 * does not sort, so segments have to be added in ascending order.
 */
#include "music/model/maps/KeySignatureMap.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "music/model/maps/StoredValues.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

DEFINE_CLASS(KeySignatureMap, Object, "KeySignatureMap");

KeySignatureMap::KeySignatureMap() : list(makeRef<KeySignatureSegmentList>()) {
    KeySignatureSegment first;
    first.anchor = true;
    (void)list->segments.append(first); // a first append of one record fails only without memory
}

// Copies the records into a list of its own, so later additions to one map do not show in the
// other.
KeySignatureMap::KeySignatureMap(const KeySignatureMap& other)
    : Object(), list(makeRef<KeySignatureSegmentList>()) {
    if (!list->segments.copyFrom(other.list->segments))
        debugWarning("Key-signature map: no room to copy %d segments\n", other.list->segments.getCount());
}

Object* KeySignatureMap::clone() const { return new KeySignatureMap(*this); }

const KeySignatureSegment& KeySignatureMap::emptySegment() {
    static const KeySignatureSegment empty;
    return empty;
}

// The result refers into the current list, so a caller that uses it beyond a load has to hold a
// counted reference to that list.
const KeySignatureSegment& KeySignatureMap::getSegmentAt(double time) const {
    const SegmentArray<KeySignatureSegment>& segments = list->segments;
    const std::int32_t n = segments.getCount();
    if (n == 1) return segments[0];
    if (n == 0) return emptySegment();
    if (time >= segments[n - 1].start) return segments[n - 1];
    // Finds the first later start and steps back one. With starts 0, 4 and 8, time 5 stops at 8
    // and returns the segment at 4; time -1 stops at 4 and returns the first.
    for (std::int32_t i = 1; i < n; ++i)
        if (segments[i].start > time) return segments[i - 1];
    // Reached when the comparisons fail both ways, as they do for a time that is not a number.
    return emptySegment();
}

bool KeySignatureMap::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    Attributes& stored = storage.getAttributes();
    // Built aside and put in place at the end: readers holding the old list keep it, and a document
    // without children does not leave the map empty.
    ObjectRef<KeySignatureSegmentList> loaded = makeRef<KeySignatureSegmentList>();
    while (const ObjectRef<Attributes> child = Attributes::unqueueObject<Attributes>(stored, "")) {
        KeySignature key;
        key.load(Storage(*child, storage.getArchive()));
        KeySignatureSegment segment;
        segment.key = key.getData();
        storedvalue::readDouble(*child, "start", segment.start);
        std::int32_t anchor = 0;
        storedvalue::readInt32(*child, "anchor", anchor);
        // Tested before the append, so an empty list marks the first record.
        segment.anchor = anchor != 0 || loaded->segments.isEmpty();
        if (!loaded->segments.append(segment)) {
            debugWarning("Key-signature map: no room for more than %d segments; the rest is not read\n",
                         loaded->segments.getCount());
            break;
        }
    }
    if (!loaded->segments.isEmpty()) list = loaded;
    return true;
}

bool KeySignatureMap::save(const Storage& storage) const {
    Attributes& stored = storage.getAttributes();
    for (const KeySignatureSegment& segment : list->segments) {
        ObjectRef<Attributes> child = makeRef<Attributes>();
        // The constructor classifies the record's flags, so a major or minor key is stored by name
        // and others as bytes.
        KeySignature(segment.key).save(Storage(*child, storage.getArchive()));
        child->setAttribute("start", Variant(segment.start));
        // Written just when set; load starts from 0 for each child.
        if (segment.anchor) child->setAttribute("anchor", Variant(1));
        // The child is filled before this call because detach gives up the local reference, which
        // the attribute list adopts.
        queueObjectAttribute(stored, "", child.detach(), IAttributes::kAdopt);
    }
    return true;
}

} // namespace tz

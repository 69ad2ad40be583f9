// KeySignatureMap: which key is in force from which position of the song on; a list of key segments that
// readers may hold while a load puts a new list in its place.
#pragma once

#include "foundation/objects/core/Object.h"
#include "music/model/maps/KeySignature.h"
#include "music/model/maps/SegmentArray.h"
#include "platform/base/ObjectRef.h"

namespace tz {

struct KeySignatureSegment {
    KeySignatureData key;
    double start = 0;
    bool anchor = false;
};

/** The segments of a map; counted, so a reader can keep the list it searches. */
class KeySignatureSegmentList : public RefCounted {
public:
    SegmentArray<KeySignatureSegment> segments{5};
};

class KeySignatureMap : public Object {
    DECLARE_CLASS(KeySignatureMap, Object)
public:
    /** One anchored segment at 0: C, no scale. */
    KeySignatureMap();
    KeySignatureMap(const KeySignatureMap& other);
    KeySignatureMap& operator=(const KeySignatureMap&) = delete;

    /** The segment in force at a time: the only one whatever the time; the last from its start on; else
        the one before the first later start (so the first for earlier times). With no segment, or starts
        out of order, the empty segment (C, no flags, start 0, no anchor). */
    const KeySignatureSegment& getSegmentAt(double time) const;
    static const KeySignatureSegment& emptySegment();

    std::int32_t countSegments() const { return list->segments.getCount(); }
    const KeySignatureSegment& segmentAt(std::int32_t index) const { return list->segments[index]; }
    /** Appends a segment; false when the list cannot grow. */
    bool addSegment(const KeySignatureSegment& segment) { return list->segments.append(segment); }
    KeySignatureSegmentList* getSegmentList() const { return list; }

    Object* clone() const override;
    /** Reads the queued child lists into a new list (the first always anchored) and puts it in place; a
        document without children keeps the segments the map has. Always true. */
    bool load(const Storage& storage) override;
    /** One child list per segment: the key's keys, "start", and "anchor" 1 when set. True. */
    bool save(const Storage& storage) const override;

private:
    ObjectRef<KeySignatureSegmentList> list;
};

} // namespace tz

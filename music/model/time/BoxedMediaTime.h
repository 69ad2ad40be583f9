// The time values scripts exchange: a media time with its context, a bar-beat-sixteenth-tick position, a
// time signature at a position, and a list of signatures.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "music/model/maps/TimeSignatureMap.h"
#include "music/model/time/IMediaTimeContext.h"
#include "music/model/time/MediaTime.h"

#include <cstdint>

namespace tz {

/** A MediaTime for scripts (persistent name "MediaTime"): properties "time", "format", "context",
    "seconds", "samples", "musical", "frames", "string"; methods "as", "convert", "toMusicalTime",
    "clone". */
class BoxedMediaTime : public Object {
    DECLARE_CLASS(BoxedMediaTime, Object)
public:
    /** No context, seconds, 0. */
    BoxedMediaTime() = default;
    /** Shares time's context. */
    explicit BoxedMediaTime(const MediaTime& time) : time(time) {}
    BoxedMediaTime(const BoxedMediaTime& other) : Object(), time(other.time) {}
    BoxedMediaTime& operator=(const BoxedMediaTime&) = delete;

    const MediaTime& getTime() const { return time; }
    void setTime(const MediaTime& newTime) { time = newTime; }

    /** The object a script argument holds, when it is a boxed time; else null. */
    static BoxedMediaTime* fromVariant(const Variant& value);

    Object* clone() const override;
    /** Another boxed time whose value, converted into this format through its own context, is exactly
        this value; anything else only when it is this object. */
    bool equals(const Object& other) const override;
    /** By value in this format (other converted as for equals); other classes by the object order. */
    std::int32_t compare(const Object& other) const override;
    /** The context's text of the time without the display offset; text is left alone without a context.
     */
    bool toString(String& text) const override;
    bool getProperty(Variant& value, const char* name) const override;
    /** Values of the wrong kind change nothing (the property still counts as handled). */
    bool setProperty(const char* name, const Variant& value) override;
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

private:
    MediaTime time;
};

/** Bar, beat, sixteenth and tick for scripts (persistent name "MusicalTime"), 1, 1, 1, 0 when new. */
class BoxedMusicalTime : public Object {
    DECLARE_CLASS(BoxedMusicalTime, Object)
public:
    BoxedMusicalTime() = default;
    explicit BoxedMusicalTime(const MusicalTimeFields& fields) : fields(fields) {}
    BoxedMusicalTime(const BoxedMusicalTime& other) : Object(), fields(other.fields) {}
    BoxedMusicalTime& operator=(const BoxedMusicalTime&) = delete;

    const MusicalTimeFields& getFields() const { return fields; }
    void setFields(const MusicalTimeFields& newFields) { fields = newFields; }

    Object* clone() const override;
    /** "bar", "beat", "n16th", "remainder" as integers. */
    bool getProperty(Variant& value, const char* name) const override;
    /** The four from an integer or a truncated double; other kinds change nothing. */
    bool setProperty(const char* name, const Variant& value) override;

private:
    MusicalTimeFields fields;
};

/** A time signature and the position (quarter notes) of the segment it came from, for scripts (persistent
    name "TimeSignature"); 4/4 without a beat at 0 when new. */
class BoxedTimeSignature : public Object {
    DECLARE_CLASS(BoxedTimeSignature, Object)
public:
    BoxedTimeSignature() = default;
    BoxedTimeSignature(const TimeSignature& signature, double position)
        : signature(signature), position(position) {}
    BoxedTimeSignature(const BoxedTimeSignature& other)
        : Object(), signature(other.signature), position(other.position) {}
    BoxedTimeSignature& operator=(const BoxedTimeSignature&) = delete;

    const TimeSignature& getSignature() const { return signature; }
    double getPosition() const { return position; }

    Object* clone() const override;
    /** Same position, numerator and denominator, and the same beat after the default beat rule. */
    bool equals(const Object& other) const override;
    /** By position; other classes by the object order. */
    std::int32_t compare(const Object& other) const override;
    /** "numerator" and "denominator" as integers. */
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;

private:
    TimeSignature signature;
    double position = 0;
};

/** A list of signatures (owning); no script members of its own. */
class TimeSignatureCollection : public Object {
    DECLARE_CLASS(TimeSignatureCollection, Object)
public:
    TimeSignatureCollection();
    /** Clones of other's items. */
    TimeSignatureCollection(const TimeSignatureCollection& other);
    TimeSignatureCollection& operator=(const TimeSignatureCollection&) = delete;

    ObjectList& getList() { return list; }
    const ObjectList& getList() const { return list; }

    Object* clone() const override;

private:
    ObjectList list;
};

/** Lists the four classes (script tables, class namespace "Music"); registerMediaTimeClasses calls it. */
void registerBoxedTimeClasses();

} // namespace tz

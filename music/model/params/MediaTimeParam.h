// MediaTimeParam: a position on the song's time line as a parameter (value in seconds, text, fields and
// steps through its time context); MediaTimeLengthParam: a length measured from another one's time.
#pragma once

#include "framework/application/parameters/Parameter.h"
#include "music/model/params/IMediaTimeFields.h"
#include "music/model/time/MediaTime.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class String;

class MediaTimeParam : public Implements<Parameter, IMediaTimeFields> {
    DECLARE_CLASS(MediaTimeParam, Parameter)
public:
    /** What increment and decrement step by. */
    enum StepUnit : std::int32_t { kStepBar = 0, kStepSecond = 1, kStepFrame = 2 };
    /** Bits of the time flags. */
    enum TimeFlags : std::uint32_t { kIsLength = 1u << 0, kShowTenths = 1u << 1, kShortForm = 1u << 2 };

    /** Seconds, 0, maximum 1.0; observes context when there is one. */
    explicit MediaTimeParam(const MutableCString& name = MutableCString(),
                            IMediaTimeContext* context = nullptr);
    /** The same step unit, time, maximum and flags; shares the context without observing it. */
    MediaTimeParam(const MediaTimeParam& other);
    MediaTimeParam& operator=(const MediaTimeParam&) = delete;
    ~MediaTimeParam() override;

    /** Stops observing the old context and observes the new one. Main thread. */
    void setTimeContext(IMediaTimeContext* context);
    IMediaTimeContext* getTimeContext() const { return time.getContext(); }
    /** Converts the value into the new format (0 without a context) and announces; nothing for the same
        format. */
    void setFormat(std::int32_t format);
    std::int32_t getFormat() const { return time.getFormat(); }
    const MediaTime& getTime() const { return time; }
    /** other converted into this format through its own context; stored and announced when it differs,
        the controller told when update is set. */
    void setTime(const MediaTime& other, bool update);

    std::int32_t getStepUnit() const { return stepUnit; }
    /** What increment and decrement step by (a bar when new); the owner chooses it. */
    void setStepUnit(std::int32_t unit) { stepUnit = unit; }
    /** The display's tenths-of-a-frame field and short form (both off when new). */
    void setShowTenths(bool state) { setTimeFlag(kShowTenths, state); }
    void setShortForm(bool state) { setTimeFlag(kShortForm, state); }
    std::uint32_t getTimeFlags() const { return timeFlags; }
    bool isLength() const { return (timeFlags & kIsLength) != 0; }
    /** 2 for the short form, else 1 with tenths, else 0. */
    std::int32_t getDisplayMode() const;

    // Object
    Object* clone() const override;
    /** A "changed" of the context is announced as the parameter's own. */
    void notify(ISubject* subject, IMessage& message) override;

    // IParameter
    std::int32_t getType() const override { return kMediaTimeType; }
    /** The time in seconds, a double. */
    Variant getValue() const override;
    /** A number of seconds, converted into the format (the value stays without a context); no clamping. */
    void setValue(const Variant& value, bool update) override;
    Variant getMin() const override;
    Variant getMax() const override;
    void setMin(const Variant& value) override;
    void setMax(const Variant& value) override;
    void increment() override;
    void decrement() override;
    /** The context's full text of a value in seconds; nothing without a context. */
    void toString(String& out, const Variant& value) const override;
    void getString(String& out) const override;
    /** The context reads the text; on success the value is stored as setValue stores it. */
    void fromString(const String& text, bool update) override;
    using Object::toString;

    // IMediaTimeFields
    std::int32_t countFields() override;
    std::int32_t getFields(std::int32_t fields[], std::int32_t& sign) override;
    std::int32_t setFields(const std::int32_t fields[], std::int32_t count, std::int32_t sign) override;
    std::int32_t getSeparators(char separators[4]) override;
    std::int32_t getFieldLayout(std::int32_t widths[]) override;
    void stepField(std::int32_t field, std::int32_t steps) override;
    std::int32_t getDisplayKind() override;

protected:
    /** Stores a value of the parameter's format when it differs: announced, the controller told with
        update. */
    void storeValue(double value, bool update);
    /** The context's text of a time of this format (style 0). */
    void textOf(String& out, const MediaTime& shown) const;
    /** Whether the context's display offset applies to this parameter's text and fields. */
    bool showsDisplayOffset() const;
    /** The display offset in this format at the parameter's time (0 when it does not apply). */
    double displayOffset() const;
    void setLengthFlag() { timeFlags |= kIsLength; }
    void setTimeFlag(std::uint32_t flag, bool state) {
        timeFlags = state ? timeFlags | flag : timeFlags & ~flag;
    }

private:
    std::int32_t stepUnit = kStepBar;
    MediaTime time;
    double maxValue = 1.0;
    std::uint32_t timeFlags = 0;
    bool observing = false;

    /** The unit of a field for the signature at a musical position (stepField). */
    double fieldUnit(std::int32_t field, double musicalPosition, std::int32_t direction) const;
    /** Keeps a time inside the zone of the parameter's current time, unless it is a length or zones are
        switched off. */
    void keepInZone(MediaTime& edited) const;
};

class MediaTimeLengthParam : public MediaTimeParam {
    DECLARE_CLASS(MediaTimeLengthParam, MediaTimeParam)
public:
    /** Text styles of musical lengths. */
    enum LengthTextStyle : std::int32_t { kPadded = 0, kPlainBar = 1, kCompact = 2 };

    /** On start's context; holds and observes start. */
    MediaTimeLengthParam(const MutableCString& name, MediaTimeParam* start);
    /** Holds other's start without observing it. */
    MediaTimeLengthParam(const MediaTimeLengthParam& other);
    MediaTimeLengthParam& operator=(const MediaTimeLengthParam&) = delete;
    ~MediaTimeLengthParam() override;

    MediaTimeParam* getStartParam() const { return startParam.get(); }
    std::int32_t getLengthTextStyle() const { return lengthTextStyle; }
    /** The style the text of musical lengths is written in. */
    void setLengthTextStyle(std::int32_t style) { lengthTextStyle = style; }

    Object* clone() const override;
    /** A "changed" of the start is announced as the parameter's own. */
    void notify(ISubject* subject, IMessage& message) override;

    void toString(String& out, const Variant& value) const override;
    void getString(String& out) const override;
    /** Musical: bars, beats, sixteenths and ticks (omitted parts count 1, 1, 1, 0) measured from the start;
        announced when it changed, the controller told with update. Other formats: the position's reading
        without update. */
    void fromString(const String& text, bool update) override;

    std::int32_t getFields(std::int32_t fields[], std::int32_t& sign) override;
    std::int32_t setFields(const std::int32_t fields[], std::int32_t count, std::int32_t sign) override;

private:
    ObjectRef<MediaTimeParam> startParam;
    std::int32_t lengthTextStyle = kPadded;
    bool observingStart = false;

    MediaTime startTime() const;
    void lengthText(String& out, const MediaTime& length) const;
};

/** Lists the time parameter classes (class namespace "Music"). Start-up calls it once. Main thread. */
void registerMediaTimeParamClasses();

} // namespace tz

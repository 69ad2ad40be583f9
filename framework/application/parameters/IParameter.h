// IParameter: the face every parameter class shares — name, tag, flags, value with range and default,
// normalized view, curve, formatter, text form, edit bracket — with the flag bits and type codes.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class String;
class MutableCString;
class IFormatter;
class IParamCurve;
class IParamListener;

class IParameter : public IUnknown {
public:
    static constexpr UID iid{0x0A9A3DD8, 0x1262, 0x4152, 0xBE, 0xFA, 0xCD, 0xCB, 0x8D, 0x1A, 0x1E, 0xF6};

    /** Bits of the flags word. */
    enum Flags : std::uint32_t {
        kUpdateBefore = 0x00000002,     ///< setValue with update tells the controller also before storing
        kSignalAlways = 0x00000004,     ///< setValue of an unchanged value still announces and updates
        kBipolar = 0x00000008,          ///< control positions symmetric around the centre
        kReverse = 0x00000010,          ///< control positions reversed
        kDisplayHint = 0x00000020,      ///< kept for views
        kWrapAround = 0x00000040,       ///< float stepping past one end continues at the other
        kStorable = 0x00000080,         ///< the container saves and restores the value
        kSelectByValue = 0x00000100,    ///< lists exchange the selected entry's value, not the index
        kModelFlag = 0x00000200,        ///< kept for the component-model builder
        kZadavu = 0x00000400,           ///< exchanged with the remote peer
        kRangeSignal = 0x00000800,      ///< range changes are signalled as "rangeChanged"
        kReadOnly = 0x00001000,         ///< not editable
        kZadavuEdit = 0x00002000,       ///< kept for the remote framework around its edits
        kNotifyController = 0x00004000, ///< "changed" and "rangeChanged" also reach the controller at once
        kZadavuState = 0x00008000,      ///< cleared by every setValue
        kUpdateBeforeIdle = 0x00010000, ///< as kUpdateBefore, but only while no edit is in progress
        kValueBit = 0x01000000,         ///< the base class's boolean value
        kDefaultBit = 0x02000000,       ///< the base class's default
        kDisabled = 0x04000000,         ///< isEnabled is false
        kEditing = 0x08000000,          ///< between beginEdit and endEdit

        /** The flags whose switching announces a change (bipolar, reverse, displayHint). */
        kAnnouncedFlags = kBipolar | kReverse | kDisplayHint,
    };

    /** What getType answers. */
    enum Type : std::int32_t {
        kBaseType = 0,
        kIntType = 1,
        kFloatType = 2,
        kStringType = 3,
        kListType = 4, ///< also menus and palettes
        kCommandType = 5,
        kColorType = 6,
        kImageType = 7,
        kMediaTimeType = 8,
        kScrollType = 9,
        kTextModelType = 10,
    };

    virtual std::int32_t getType() const = 0;
    virtual const MutableCString& getName() const = 0;
    /** Shares name's buffer when it has one; no announcement. */
    virtual void setName(const MutableCString& name) = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool state) = 0;
    /** True when any bit of mask is set. */
    virtual bool hasFlag(std::uint32_t mask) const = 0;
    virtual void setFlag(std::uint32_t mask, bool state) = 0;
    virtual std::int32_t getUserValue() const = 0;
    virtual void setUserValue(std::int32_t value) = 0;
    /** Stores the controller (not retained) and the tag. */
    virtual void connect(IParamListener* controller, std::int32_t tag) = 0;
    virtual std::int32_t getTag() const = 0;
    virtual IParamListener* getController() const = 0;
    /** The controller's paramChanged with this parameter; false without controller. */
    virtual bool performUpdate() = 0;
    virtual void beginEdit() = 0;
    virtual void endEdit() = 0;
    /** The parameter that holds the value (an alias answers its original); no new reference. */
    virtual IParameter* getOriginal() = 0;
    /** The object the controller's resolver gives for this parameter, with a new reference, or null. */
    virtual IUnknown* resolve() = 0;
    virtual Variant getValue() const = 0;
    virtual void setValue(const Variant& value, bool update) = 0;
    virtual Variant getMin() const = 0;
    virtual Variant getMax() const = 0;
    virtual void setMin(const Variant& value) = 0;
    virtual void setMax(const Variant& value) = 0;
    virtual Variant getDefault() const = 0;
    virtual void setDefault(const Variant& value) = 0;
    /** The value the parameter would store for value. */
    virtual Variant boundValue(const Variant& value) const = 0;
    virtual bool canIncrement() const = 0;
    /** The number of steps over the range. */
    virtual std::int32_t getPrecision() const = 0;
    virtual bool setPrecision(std::int32_t precision) = 0;
    virtual void increment() = 0;
    virtual void decrement() = 0;
    /** Takes other's value: plain when both ranges are equal, else normalized. */
    virtual void takeValue(IParameter& other, bool update) = 0;
    virtual float getNormalized() const = 0;
    virtual void setNormalized(float value, bool update) = 0;
    virtual float normalize(const Variant& value) const = 0;
    virtual Variant denormalize(float value) const = 0;
    /** No new reference. */
    virtual IParamCurve* getCurve() const = 0;
    /** Retains the new curve, releases the old one and announces; nothing when it is the same. */
    virtual void setCurve(IParamCurve* curve) = 0;
    /** No new reference. */
    virtual IFormatter* getFormatter() const = 0;
    virtual void setFormatter(IFormatter* formatter) = 0;
    virtual void toString(String& out, const Variant& value) const = 0;
    virtual void getString(String& out) const = 0;
    virtual void fromString(const String& text, bool update) = 0;

protected:
    ~IParameter() = default;
};

} // namespace tz

// Parameter: the typed, observable value of the framework. The base class is a boolean parameter and
// carries what every parameter class shares: name, tag, flags, controller, curve, formatter, change
// announcement, edit bracket and script face.
#pragma once

#include "foundation/objects/core/ChangeCounts.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>

namespace tz {

class IFormatter;
class IParamCurve;
/** Three numbers of a subclass's own that parameters of one name mostly share (a float parameter's range
    and default). */
struct ParamRange {
    double low = 0.0;
    double high = 100.0;
    double preset = 0.0;
};
inline constexpr ParamRange kNeutralParamRange{};

/** A parameter's name, tag, curve, formatter, user value and the subclass's word and range. Parameters of
    one name mostly have the same others too (a model's parameters of one kind, repeated in every strip), so
    they live in one counted block shared by every parameter with the same ones (Parameter.cpp): each
    parameter pays four bytes for them, the decoration's number. Never changed once made, and found through
    the table while any parameter uses it. Each use holds a reference to the curve and the formatter, as a
   parameter holding them itself would; the name shares the first user's buffer. */
struct ParamDecoration {
    ParamRange range; // first: read inline by value rules
    MutableCString name;
    std::size_t nameHash; // of the text, worked out once
    IParamCurve* curve;
    IFormatter* formatter;
    std::int32_t userValue;
    std::int32_t word;    // the subclass's
    std::int32_t tag;     // a model's parameter of one name has one tag in every strip
    std::uint32_t number; // what the parameters keep: see decorationAt
    mutable std::atomic<std::int32_t> uses{1};

    void retainParts() const;
};

namespace paramdecorations {
/** The decorations stand in blocks of 256 places that never move (Parameter.cpp), so that a parameter
    keeps four bytes for its decoration rather than a word: number n is place n % 256 of block n / 256. */
inline constexpr std::uint32_t kBlockBits = 8;
inline constexpr std::uint32_t kBlocks = std::uint32_t{1} << 16;
extern ParamDecoration* blocks[kBlocks];
} // namespace paramdecorations

/** The decoration of that number; null for 0. */
inline const ParamDecoration* decorationAt(std::uint32_t number) {
    using namespace paramdecorations;
    return number ? &blocks[number >> kBlockBits][number & ((std::uint32_t{1} << kBlockBits) - 1)] : nullptr;
}

/** Messages a parameter signals to its observers besides "changed" and "destroyed". */
namespace ParamMessage {
extern const char kBeginEdit[];    // "beginEdit"
extern const char kEndEdit[];      // "endEdit"
extern const char kRangeChanged[]; // "rangeChanged"
} // namespace ParamMessage

class Parameter : public Implements<Object, IParameter> {
    DECLARE_CLASS(Parameter, Object)
public:
    static constexpr UID kClassID{0xB7856683, 0x5F77, 0x4C4C, 0xA1, 0x0D, 0x43, 0x50, 0xE2, 0x51, 0xBE, 0x66};

    explicit Parameter(const MutableCString& name = MutableCString());
    /** Copies tag, flags, user value and name and shares curve and formatter; the controller is not copied.
     */
    Parameter(const Parameter& other);
    Parameter& operator=(const Parameter&) = delete;
    /** Signals "destroyed" to the observers at once, then goes. */
    ~Parameter() override;

    /** Parameters of every class live in ParamBlocks' slabs, without a heap header each (sanitizer builds
        keep each on the heap, where leaks and stale uses of each are still seen). */
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    // Object
    /** A copy made by the class's copy construction. */
    Object* clone() const override;
    /** The change announcement: the controller's observer face first when kNotifyController is set, then
        the signal handler's change announcement to the observers. */
    void signalChanged() override;
    /** Posts a copy of the message instead of delivering it: observers never get it inside the sender's
        call. */
    void signal(IMessage& message) override;
    bool getProperty(Variant& value, const char* name) const override;
    bool setProperty(const char* name, const Variant& value) override;
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
    using Object::toString;

    // IParameter
    std::int32_t getType() const override { return kBaseType; }
    /** The name kept in the decoration: valid while the parameter keeps it (until setName or the end). */
    const MutableCString& getName() const override;
    void setName(const MutableCString& name) override;
    /** A count that grows whenever the name of any parameter of this library changes (a Parameter's or an
        AliasParam's setName), on any thread: where a name was found in a list stays right while it has
        not grown (and the list has not changed). */
    static std::uint64_t getNameChangeCount() {
        return changeCounts.parameterNames.load(std::memory_order_acquire);
    }
    static void countNameChange() { changeCounts.parameterNames.fetch_add(1, std::memory_order_acq_rel); }
    /** A count that grows whenever a parameter of this library ends, on any thread: with the name change
        count, what was kept for a parameter's address and its name stays right while neither has grown
        (no other parameter can have taken the address). */
    static std::uint64_t getEndCount() { return changeCounts.parameterEnds.load(std::memory_order_acquire); }
    bool isEnabled() const override { return (getFlags() & kDisabled) == 0; }
    void setEnabled(bool state) override;
    bool hasFlag(std::uint32_t mask) const override { return (getFlags() & mask) != 0; }
    void setFlag(std::uint32_t mask, bool state) override;
    std::int32_t getUserValue() const override;
    void setUserValue(std::int32_t value) override;
    void connect(IParamListener* controller, std::int32_t tag) override;
    std::int32_t getTag() const override {
        const ParamDecoration* decoration = decorated();
        return decoration ? decoration->tag : -1;
    }
    IParamListener* getController() const override { return listener(); }
    bool performUpdate() override {
        IParamListener* controller = listener();
        return controller ? controller->paramChanged(this) : false;
    }
    void beginEdit() override;
    void endEdit() override;
    IParameter* getOriginal() override { return this; }
    IUnknown* resolve() override;
    Variant getValue() const override;
    void setValue(const Variant& value, bool update) override;
    Variant getMin() const override;
    Variant getMax() const override;
    void setMin(const Variant& value) override;
    void setMax(const Variant& value) override;
    Variant getDefault() const override;
    void setDefault(const Variant& value) override;
    Variant boundValue(const Variant& value) const override;
    bool canIncrement() const override;
    std::int32_t getPrecision() const override { return 1; }
    bool setPrecision(std::int32_t precision) override { return precision == 1; }
    void increment() override;
    void decrement() override;
    void takeValue(IParameter& other, bool update) override;
    float getNormalized() const override;
    void setNormalized(float value, bool update) override;
    float normalize(const Variant& value) const override;
    Variant denormalize(float value) const override;
    IParamCurve* getCurve() const override;
    void setCurve(IParamCurve* curve) override;
    IFormatter* getFormatter() const override;
    void setFormatter(IFormatter* formatter) override;
    void toString(String& out, const Variant& value) const override;
    void getString(String& out) const override;
    void fromString(const String& text, bool update) override;

    /** Takes a value of any kind and converts it by the parameter's type (the script's "setValue", its
        "value" property and the container's restoring). */
    void assignValue(const Variant& value, bool update);
    /** Tells the controller (kNotifyController) and the observers at once that the range changed. */
    void signalRangeChanged();

    IParameter* asParameter() { return this; }
    /** The flags word as it stands (kept in the object's marks word: no flag above bit 29 is kept). */
    std::uint32_t getFlags() const { return getSubclassBits(); }

    /** The Parameter behind any face, or null. */
    static Parameter* castFrom(IUnknown* object) { return unknown_cast<Parameter>(object); }

protected:
    /** Whether a changing setValue with update tells the controller before storing as well. */
    bool updatesBefore(bool update) const {
        if (!update) return false;
        const std::uint32_t flags = getFlags();
        return (flags & kUpdateBefore) || ((flags & kUpdateBeforeIdle) && !(flags & kEditing));
    }
    /** Read first: every change of value asks, and the mark is seldom set. */
    void clearZadavuState() {
        if (getFlags() & kZadavuState) clearSubclassBits(kZadavuState);
    }
    /** The frame of every changing setValue: the early update, store, announce, the update. */
    template <class Store>
    void changeValue(bool update, Store&& store) {
        if (updatesBefore(update)) performUpdate();
        store();
        signalChanged();
        if (update) performUpdate();
    }
    /** changeValue as this class announces and updates, inline and with no virtual call on the way to the
        controller: for an object whose class is known to override neither signalChanged nor performUpdate
        (a float parameter of the plain class, set on every step a control moves). */
    template <class Store>
    void changeValueAsParameter(bool update, Store&& store) {
        if (updatesBefore(update)) Parameter::performUpdate();
        store();
        announceChange();
        if (update) Parameter::performUpdate();
    }
    /** What setValue does with a value equal to the stored one. */
    void keepValue(bool update);
    /** Steps by whole numbers within the range (the integer classes' and the base's stepping). */
    void stepInteger(std::int32_t direction);
    /** fromString through the formatter: false (nothing done) without one. */
    bool fromStringWithFormatter(const String& text, bool update);
    /** toString through the formatter: false (nothing done) without one. */
    bool toStringWithFormatter(String& out, const Variant& value) const;
    /** A word of the subclass's own that few parameters change from its default (a float parameter's
        precision), kept with the curve and formatter: 0 until set. */
    std::int32_t getDecoratedWord() const;
    void setDecoratedWord(std::int32_t word);
    /** Numbers of the subclass's own kept with the curve and formatter (a float parameter's range and
        default): kNeutralParamRange until set. */
    const ParamRange& getDecoratedRange() const {
        const ParamDecoration* decoration = decorated();
        return decoration ? decoration->range : kNeutralParamRange;
    }
    void setDecoratedRange(const ParamRange& range);

private:
    /** Parameter::signalChanged, inline: the controller's paramAnnounced (kNotifyController), then the
        observers, if any are kept. */
    void announceChange() {
        notifyController(MessageID::kChanged);
        if (hasSignalsKept()) Object::signalChanged();
    }
    /** The controller hears id at once (kNotifyController): in paramAnnounced, or else at its observer face.
     */
    void notifyController(const char* id) {
        if (!(getFlags() & kNotifyController)) return;
        IParamListener* controller = listener();
        if (controller && !controller->paramAnnounced(this, id)) notifyControllerFace(id);
    }
    /** The controller's observer face told of id, for a controller that did not take it as paramAnnounced.
     */
    void notifyControllerFace(const char* id);
    /** Swaps the decoration for the shared one of these. */
    void redecorate(const MutableCString& newName, IParamCurve* newCurve, IFormatter* newFormatter,
                    std::int32_t newUserValue, std::int32_t newWord, const ParamRange& newRange,
                    std::int32_t newTag);

    const ParamDecoration* decorated() const { return decorationAt(decorationNumber); }
    void setDecoration(const ParamDecoration* decoration) {
        decorationNumber = decoration ? decoration->number : 0;
    }

    /** The controller, kept as its distance from this object in steps of eight bytes (both are
        word-aligned): the controller is mostly the component that holds the parameter, made beside it. */
    IParamListener* listener() const {
        if (controllerDistance == kFarController) return farListener();
        return controllerDistance ? reinterpret_cast<IParamListener*>(reinterpret_cast<std::intptr_t>(this) +
                                                                      std::intptr_t{controllerDistance} * 8)
                                  : nullptr;
    }
    void setListener(IParamListener* controller);
    /** A controller too far away, or not word-aligned, is kept in a locked table by parameter. */
    static constexpr std::int32_t kFarController = INT32_MIN;
    IParamListener* farListener() const;

    // Eight bytes: 56 in all (a float or string parameter 64), the name, tag and a float parameter's range
    // being shared in the decoration and the flags kept in the object's marks word.
    std::int32_t controllerDistance = 0; // 0: no controller
    std::uint32_t decorationNumber = 0;  // 0: empty name, tag -1, no curve, no formatter, user value 0
};

/** assignValue in terms of the parameter face alone, for parameters of any origin: a Parameter's own
    assignValue, or the same conversion through the face. */
void assignParameterValue(IParameter& parameter, const Variant& value, bool update);

/** The class record that component extensions derive from; nothing is made of it. */
class ComponentExtender : public Object {
    DECLARE_CLASS(ComponentExtender, Object)
};

} // namespace tz

// MeterLevelParam: a meter level parameter that lives in blocks beside the levels of the other strips. A
// record of every strip's levels then walks a few pages instead of the whole heap of a host's mirror, where
// each level would otherwise sit between hundreds of unrelated parameters.
#pragma once

#include "framework/application/parameters/FloatParam.h"

#include <cstddef>
#include <cstdint>

namespace tz {

class MeterLevelParam;

/** Fixed-size places for objects of one size, handed out from chunks in order and taken back for reuse,
    so that objects made one after another lie side by side. Any thread; the chunks stay for the
    process. */
class MeterBlocks {
public:
    /** The blocks of one place size (rounded up to 64 bytes, a cache line), made on first use. */
    static MeterBlocks& of(std::size_t size);

    void* take();
    void give(void* place);
    std::size_t placeSize() const { return size; }
    /** Places handed out and not given back. */
    std::int64_t placesInUse() const;

    explicit MeterBlocks(std::size_t size);
    MeterBlocks(const MeterBlocks&) = delete;
    MeterBlocks& operator=(const MeterBlocks&) = delete;
    ~MeterBlocks() = delete; // the chunks stay for the process: objects may outlive static clean-up

private:
    struct State;
    std::size_t size;
    State* state;
};

/** operator new and delete of a class kept in MeterBlocks: a place of classSize (an object of another size,
    a subclass's, and every object in sanitizer builds, where each stays visible to the leak and use
    checks, comes from the heap as other counted objects do). */
void* takeMeterPlace(std::size_t size, std::size_t classSize);
void giveMeterPlace(void* place, std::size_t size, std::size_t classSize);

/** A level as its meter model keeps it beside its other levels: the value and range of one level
    parameter, which the model bounds, compares and stores there, the parameter taking the stored value
    without a check of its own. A mirror is used only while param is set, and the parameter keeps it so. */
struct MeterLevelMirror {
    double value = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    MeterLevelParam* param = nullptr;
};

/** A FloatParam in every rule (value, range, announcement, copy): only where it is kept differs, and that
    one meter model may keep its value and range in a mirror beside its other levels as long as nobody
    can hear a change of it (no observer, no controller told, no signal kept, neither kSignalAlways nor
    kZadavuState). Every value it holds is also its own, so every face reads the current level. */
class MeterLevelParam : public FloatParam {
    DECLARE_CLASS(MeterLevelParam, FloatParam)
public:
    explicit MeterLevelParam(const MutableCString& name = MutableCString());
    /** A copy of a float parameter's settings and value (name, tag, flags, range, curve, formatter), as
        FloatParam's copy makes it: no controller, no observers. */
    explicit MeterLevelParam(const FloatParam& other);
    /** The settings and value; not the mirror. */
    MeterLevelParam(const MeterLevelParam& other);
    MeterLevelParam& operator=(const MeterLevelParam&) = delete;
    ~MeterLevelParam() override;

    Object* clone() const override;

    void setValue(const Variant& value, bool update) override;
    void setMin(const Variant& value) override;
    void setMax(const Variant& value) override;
    void setFlag(std::uint32_t mask, bool state) override;
    void connect(IParamListener* controller, std::int32_t tag) override;
    void addObserver(IObserver* observer) override;
    void deferSignal(IMessage* message) override;

    /** Whether a change could reach anyone, so that it must be written by the parameter's own rules. */
    bool mayBeHeard() const;
    /** Kept in mirror from now on when nobody can hear a change (then true), leaving any mirror it had;
        false, and mirror left unused, otherwise. */
    bool attachMirror(MeterLevelMirror& mirror);
    /** Leaves the mirror it is kept in, if that is mirror (null: any). */
    void detachMirror(const MeterLevelMirror* mirror = nullptr);
    bool isMirroredIn(const MeterLevelMirror& place) const { return mirror == &place; }
    /** changeExactDouble, keeping a mirror it has up to date: for writers other than its mirror's model. */
    bool changeLevel(double value);
    /** The value a mirror bounded and compared, stored as FloatParam stores a change nobody hears (a
        mirrored parameter has no kZadavuState to clear). */
    void storeMirrored(double number) { FloatParam::value = number; }

    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size);

private:
    MeterLevelMirror* mirror = nullptr;

    void updateMirror();
};

} // namespace tz

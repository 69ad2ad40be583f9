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

/** The level parameters of a meter model's first two channels in their level and peak hold rows (slot
    row * 2 + channel), as the model keeps them beside its other levels: their one range, their values,
    which the model bounds, compares and stores there, the parameter taking the stored value without a
    check of its own. A slot is used while its param is set; the parameter keeps it so. */
struct MeterLevelMirrors {
    static constexpr std::int32_t kSlots = 4;
    double minimum = 0.0; // the range of every parameter kept here
    double maximum = 0.0;
    double value[kSlots] = {};
    MeterLevelParam* param[kSlots] = {};

    bool anyUsedBut(std::int32_t slot) const {
        for (std::int32_t i = 0; i < kSlots; ++i)
            if (i != slot && param[i]) return true;
        return false;
    }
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
    void setRange(double min, double max) override;
    void setFlag(std::uint32_t mask, bool state) override;
    void connect(IParamListener* controller, std::int32_t tag) override;
    void addObserver(IObserver* observer) override;
    void deferSignal(IMessage* message) override;

    /** Whether a change could reach anyone, so that it must be written by the parameter's own rules. */
    bool mayBeHeard() const;
    /** Kept in a slot of mirrors from now on (then true), leaving any slot it had, when nobody can hear a
        change and its range is the one of the others kept there; else false, and the slot left unused. */
    bool attachMirror(MeterLevelMirrors& mirrors, std::int32_t slot);
    /** Leaves the slot it is kept in, if any. */
    void detachMirror();
    bool isMirrored() const { return home != nullptr; }
    /** changeExactDouble, keeping a mirror it has up to date: for writers other than its mirror's model. */
    bool changeLevel(double value);
    /** The value a mirror bounded and compared, stored as FloatParam stores a change nobody hears (a
        mirrored parameter has no kZadavuState to clear). */
    void storeMirrored(double number) { FloatParam::value = number; }

    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size);

private:
    MeterLevelMirrors* home = nullptr;
    std::int32_t slot = 0;

    void updateMirror();
};

} // namespace tz

// MeterLevelParam: a meter level parameter that lives in blocks beside the levels of the other strips. A
// record of every strip's levels then walks a few pages instead of the whole heap of a host's mirror, where
// each level would otherwise sit between hundreds of unrelated parameters.
#pragma once

#include "framework/application/parameters/FloatParam.h"

#include <cstddef>
#include <cstdint>

namespace tz {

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

/** A FloatParam in every rule (value, range, announcement, copy): only where it is kept differs. The
    meter model writes it by the same inline path as a FloatParam. */
class MeterLevelParam : public FloatParam {
    DECLARE_CLASS(MeterLevelParam, FloatParam)
public:
    explicit MeterLevelParam(const MutableCString& name = MutableCString());
    /** A copy of a float parameter's settings and value (name, tag, flags, range, curve, formatter), as
        FloatParam's copy makes it: no controller, no observers. */
    explicit MeterLevelParam(const FloatParam& other);
    MeterLevelParam(const MeterLevelParam& other) = default;
    MeterLevelParam& operator=(const MeterLevelParam&) = delete;

    Object* clone() const override;

    static void* operator new(std::size_t size);
    static void operator delete(void* place, std::size_t size);
};

} // namespace tz

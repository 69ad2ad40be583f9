// Value curves: interpolators that map a parameter's plain value onto the normalized range 0 to 1 and
// back ("linear", "linrev", "zoom", piecewise-linear tables), and the process-wide registry that makes
// them by curve name. All arithmetic is in 32-bit floats.
#pragma once

#include "platform/base/ThreadAnnotations.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace tz {

/** Base of the value curves: plain values between a minimum and a maximum against normalized positions
    0 to 1. The base itself maps each side onto itself; the kinds answer 0 from both directions while
    maximum - minimum <= 0, unless a kind says otherwise. Curves are small values: whoever makes one owns
    it, and copy gives an independent one of the same kind and state. */
class ValueInterpolator {
public:
    ValueInterpolator() = default;
    ValueInterpolator(const ValueInterpolator&) = default;
    ValueInterpolator& operator=(const ValueInterpolator&) = default;
    virtual ~ValueInterpolator() = default;

    /** Stores the range and the curve's shape value mid (its meaning depends on the kind). */
    virtual void init(float minimum, float maximum, float mid);
    /** The plain value at a position; the base answers the position. */
    virtual float denormalize(float normalized) const;
    /** The position of a plain value; the base answers the value. */
    virtual float normalize(float plain) const;
    /** A new curve of the same kind with the same state (name included); null when memory is short. */
    virtual std::unique_ptr<ValueInterpolator> copy() const;

    float getMinimum() const { return minimum; }
    float getMaximum() const { return maximum; }
    float getMid() const { return mid; }

    /** The name the curve was made under; null until someone sets it. The text is not copied: it must
        outlive the curve and its copies (registry names and literals do). */
    const char* getName() const { return name; }
    void setName(const char* newName) { name = newName; }

protected:
    float minimum = 0;
    float maximum = 1;
    float mid = 1;
    const char* name = nullptr;
};

/** minimum + n × (maximum - minimum). */
class LinearInterpolator : public ValueInterpolator {
public:
    float denormalize(float normalized) const override;
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;
};

/** maximum - n × (maximum - minimum): the top of the range at 0. */
class ReverseLinearInterpolator : public ValueInterpolator {
public:
    float denormalize(float normalized) const override;
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;
};

/** A power curve with the zoom factor mid: plain = minimum + n^(1/mid) × (maximum - minimum). Results
    stay inside the range (and 0 to 1) whatever the factor. */
class ZoomInterpolator : public ValueInterpolator {
public:
    void init(float minimum, float maximum, float mid) override;
    float denormalize(float normalized) const override;
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;

private:
    float inverse = 1;
};

/** Piecewise-linear between the pairs of a table ascending in both position and value; the table is not
    owned and must outlive the interpolator (and its copies). A segment of zero width answers its start.
    Values come out inside the range and positions inside 0 to 1, also when the table reaches past the
    range or stops short of it. */
class TableInterpolator : public ValueInterpolator {
public:
    struct Point {
        float position; // normalized
        float value;    // plain
    };

    TableInterpolator(const Point* points, std::int32_t count, float minimum, float maximum);

    /** The table fixes the curve: init changes nothing. */
    void init(float minimum, float maximum, float mid) override;
    /** The maximum when no segment holds n or there are fewer than two pairs. */
    float denormalize(float normalized) const override;
    /** 1 when no segment holds the value or there are fewer than two pairs. */
    float normalize(float plain) const override;
    std::unique_ptr<ValueInterpolator> copy() const override;

protected:
    /** Switches to another table (same rules as the constructor's). */
    void setTable(const Point* newPoints, std::int32_t newCount);

private:
    const Point* points;
    std::int32_t count;
};

/** The curves by name, in registration order; it starts with "linear", "linrev" and "zoom". Curves are
    made with the range 0 to 1 and mid 1. Every operation takes the registry's lock. */
class CurveRegistry {
public:
    using Creator = std::unique_ptr<ValueInterpolator> (*)();

    /** The process-wide registry, made on first use; the libraries' start-up calls add their curves
        (ValueRegistries.h). Its lookups check that start-up ran. */
    static CurveRegistry& instance();

    /** A registry holding the built-in curves. */
    CurveRegistry();
    CurveRegistry(const CurveRegistry&) = delete;
    CurveRegistry& operator=(const CurveRegistry&) = delete;

    /** Appends a pair; name must outlive the registry. Null names or creators are ignored. */
    void add(const char* name, Creator creator);
    /** The creator of the first pair named name (exact comparison), or null. */
    Creator find(const char* name) const;
    /** A new curve of the first pair named name, named with the pair's name; null when there is none. */
    std::unique_ptr<ValueInterpolator> createInterpolator(const char* name) const;

    std::int32_t count() const;
    /** The name of the pair at index, or null outside. */
    const char* getName(std::int32_t index) const;

private:
    struct Entry {
        const char* name;
        Creator creator;
    };

    mutable Mutex lock;
    std::vector<Entry> entries TZ_GUARDED_BY(lock);
    bool processWide = false; // instance(): lookups check the start-up
};

} // namespace tz

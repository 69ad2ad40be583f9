// ScrollParam: an integer scroll position with a page size, for scroll bars and paged lists.
#pragma once

#include "framework/application/parameters/IntParam.h"

#include <cstdint>

namespace tz {

/** The face scroll bars and lists drive a scroll parameter through. */
class IScrollParameter : public IUnknown {
public:
    static constexpr UID iid{0xE7B2515E, 0x0937, 0x4A79, 0xAF, 0xC2, 0x0A, 0x58, 0x73, 0xF0, 0x6D, 0x6F};

    /** The visible part of the content as a fraction of the whole. */
    virtual float getPageSize() const = 0;
    /** A new size is announced unless both the old and the new one are above 1. */
    virtual void setPageSize(float pageSize) = 0;
    /** Minimum 0, the given maximum and page size; a value above the maximum is cut without a value
        announcement of its own; a change is announced when the maximum changed or the page size crossed 1. */
    virtual void setRange(std::int32_t maximum, float pageSize) = 0;
    /** 0 < page size < 1. */
    virtual bool canScroll() const = 0;

protected:
    ~IScrollParameter() = default;
};

class ScrollParam : public Implements<IntParam, IScrollParameter> {
    DECLARE_CLASS(ScrollParam, IntParam)
public:
    static constexpr UID kClassID{0x9BA1808B, 0xF2B8, 0x4CB4, 0x85, 0x02, 0x2F, 0xD3, 0xDA, 0xB4, 0x1B, 0x14};

    explicit ScrollParam(const MutableCString& name = MutableCString());
    ScrollParam(const ScrollParam& other) = default;
    ScrollParam& operator=(const ScrollParam&) = delete;

    Object* clone() const override;
    /** "numPages" (double) and "currentPage" (integer), read only; then the parameter's. */
    bool getProperty(Variant& value, const char* name) const override;

    std::int32_t getType() const override { return kScrollType; }
    /** setValue with value + step, with update. */
    void increment() override;
    void decrement() override;

    float getPageSize() const override { return pageSize; }
    void setPageSize(float pageSize) override;
    void setRange(std::int32_t maximum, float pageSize) override;
    bool canScroll() const override { return pageSize > 0.0f && pageSize < 1.0f; }

    /** max(1, trunc((maximum - minimum) * page size / 12)) in single precision. */
    std::int32_t getStep() const;

private:
    float pageSize = 0.0f;
};

} // namespace tz

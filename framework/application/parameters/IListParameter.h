// IListParameter: the face of parameters whose value is an index into a list of entries; IMenuType, the
// kind of menu a select box shows them in.
#pragma once

#include "foundation/objects/core/Variant.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class String;

class IListParameter : public IUnknown {
public:
    static constexpr UID iid{0x143641B5, 0x92A0, 0x4A2E, 0xB7, 0x0C, 0x84, 0xC5, 0x7E, 0x8F, 0xBD, 0xB3};

    /** index -1 appends. */
    virtual void addString(const String& text, std::int32_t index) = 0;
    virtual void addTitledValue(const Variant& value, const String& title, std::int32_t index) = 0;
    virtual void addValue(const Variant& value, std::int32_t index) = 0;
    /** The first entry equal to value, or -1. */
    virtual std::int32_t indexOfValue(const Variant& value) const = 0;
    /** Empty when there is no entry at index. */
    virtual Variant getValueAt(std::int32_t index) const = 0;
    virtual bool setValueAt(std::int32_t index, const Variant& value) = 0;
    /** The value of the selected entry; empty for an empty list. */
    virtual Variant getSelectedValue() const = 0;
    virtual bool selectValue(const Variant& value, bool update) = 0;
    virtual void removeAt(std::int32_t index) = 0;
    virtual void removeAll() = 0;
    virtual bool isEmpty() const = 0;
    /** The entry whose number is closest to value's (ties keep the lower index), or -1 for an empty list. */
    virtual std::int32_t indexOfNearest(const Variant& value) const = 0;
    virtual bool selectNearest(const Variant& value, bool update) = 0;

protected:
    ~IListParameter() = default;
};

/** The kind of menu a list parameter's entries are shown in ("TreeMenu": a drawn tree of the entries);
    the empty text is the plain menu. */
class IMenuType : public IUnknown {
public:
    static constexpr UID iid{0xD652E096, 0x70E0, 0x41FE, 0x97, 0x0C, 0xCE, 0x06, 0xD8, 0xB9, 0xA2, 0x34};

    /** Never null; the empty text unless a type was set. */
    virtual const char* getMenuType() const = 0;
    /** Keeps a copy; null clears it. */
    virtual void setMenuType(const char* type) = 0;

protected:
    ~IMenuType() = default;
};

} // namespace tz

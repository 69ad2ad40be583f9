// Ordered dictionaries of texts and of C texts.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/text/TextString.h"

#include <cstdint>

namespace tz {

/** An ordered list of unique keys with values; the order of insertion is kept. Keys are equal when their
    code units are; setEntry on an existing key replaces its value in place. Keys and values are stored as
    private copies. A null key is ignored (lookup: the empty text), a null value stored as the empty text.
    copyFrom replaces all entries by copies of other's. Created with count 1. */
class IStringDictionary : public IUnknown {
public:
    static constexpr UID iid{0x3B0F8D21, 0x6E44, 0x4B0C, 0x8F, 0x2A, 0x51, 0x09, 0xC7, 0x3D, 0x60, 0x12};
    virtual std::int32_t countEntries() const = 0;
    virtual const IString* getKeyAt(std::int32_t index) const = 0;   // null outside
    virtual const IString* getValueAt(std::int32_t index) const = 0; // null outside
    /** The value for key; the empty text when absent. */
    virtual const IString* lookupValue(const IString* key) const = 0;
    virtual void setEntry(const IString* key, const IString* value) = 0;
    virtual bool removeEntry(const IString* key) = 0;
    virtual void removeAll() = 0;
    virtual void copyFrom(const IStringDictionary* other) = 0;

protected:
    ~IStringDictionary() = default;
};

/** The same for 8-bit C texts, compared byte by byte; pointers handed out stay valid until that entry
    changes or goes. */
class ICStringDictionary : public IUnknown {
public:
    static constexpr UID iid{0x91D5C0A3, 0x2F8E, 0x4A17, 0xB4, 0x6C, 0x0A, 0x73, 0xE9, 0x25, 0x18, 0x3F};
    virtual std::int32_t countEntries() const = 0;
    virtual const char* getKeyAt(std::int32_t index) const = 0;   // null outside
    virtual const char* getValueAt(std::int32_t index) const = 0; // null outside
    /** The value for key; "" when absent. */
    virtual const char* lookupValue(const char* key) const = 0;
    virtual void setEntry(const char* key, const char* value) = 0;
    virtual bool removeEntry(const char* key) = 0;
    virtual void removeAll() = 0;
    virtual void copyFrom(const ICStringDictionary* other) = 0;

protected:
    ~ICStringDictionary() = default;
};

IStringDictionary* ZorvCreateStringDictionary();
ICStringDictionary* ZorvCreateCStringDictionary();

} // namespace tz

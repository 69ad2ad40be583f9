// Condition: the query trees of the data store — comparisons of a named property with a value, joined by
// "and" and "or" — that callers build bottom-up and the store's engine walks.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/system/files/RecordStore.h"

#include <cstdint>

namespace tz {

class String;
class Variant;

class Condition : public IUnknown {
public:
    static constexpr UID iid{0xB9CEF7B3, 0x4EA1, 0x4C9E, 0xBD, 0x72, 0x50, 0x88, 0xE0, 0x7C, 0x5E, 0xF4};

    /** The engine's numbers (RecordCondition::Kind), so a kind is handed on as it stands. */
    enum Kind : std::int32_t {
        kAnd = RecordCondition::kAnd,         // both operands hold
        kOr = RecordCondition::kOr,           // at least one operand holds
        kEquals = RecordCondition::kEquals,   // the property equals the value
        kDiffers = RecordCondition::kDiffers, // the property differs from the value
        kMatches = RecordCondition::kMatches  // the property matches the value as a pattern; "%" stands for
                                              // any run of characters
    };
    // Stored and scripted conditions use these numbers.
    static_assert(kAnd == 0 && kOr == 1 && kEquals == 3 && kDiffers == 4 && kMatches == 9);

    virtual std::int32_t getKind() const = 0;
    /** The operands of a combination (no new reference); null for a comparison. */
    virtual Condition* getFirst() const = 0;
    virtual Condition* getSecond() const = 0;
    /** The property of a comparison; the empty text for a combination. */
    virtual const char* getName() const = 0;
    /** The value of a comparison; an empty value for a combination. */
    virtual const Variant& getValue() const = 0;
    /** Kept free for a later query; answers 0. */
    virtual std::int32_t getSpare() const = 0;

    // Each create function hands the new node's first reference to the caller through out; it answers
    // false, and out null, when an operand or the name is missing.
    /** Both operands are retained by the node. */
    static bool createAnd(Condition** out, Condition* first, Condition* second);
    static bool createOr(Condition** out, Condition* first, Condition* second);
    /** The value is copied; a string or object in it is retained. */
    static bool createPropertyEquals(Condition** out, const char* name, const Variant& value);
    static bool createPropertyDiffers(Condition** out, const char* name, const Variant& value);
    static bool createPropertyMatches(Condition** out, const char* name, const String& pattern);

protected:
    ~Condition() = default;
};

} // namespace tz

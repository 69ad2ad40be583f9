// BinaryArchive: a compact byte format for an attribute list and the objects nested in it, which always
// records the class of nested objects.
#pragma once

#include "foundation/storage/archive/Archive.h"

#include <cstdint>

namespace tz {

class PersistentAttributes;

/** The document: the magic ".zrv", the version 1 (32-bit), the record name and the top-level record.
    A record is "attr", a 32-bit entry count and the entries; an entry is a name, a 16-bit type code and
    the value. Numbers are little-endian; names and texts carry the length prefix of BinaryStream.
    Options have no effect. Reading creates objects only through createObject, so the class filter
    applies; a class that cannot be made fails the load. */
class BinaryArchive : public Archive {
public:
    /** Type codes of entries. */
    enum TypeCode : std::uint16_t {
        kTypeEmpty = 0x0000,  ///< written for an empty value just before the save fails
        kTypeInt = 0x0001,    ///< 8 bytes, 64-bit signed
        kTypeFloat = 0x0002,  ///< 8 bytes, IEEE double
        kTypeUTF16 = 0x0003,  ///< length in 16-bit characters, then the characters; read only
        kTypeObject = 0x0004, ///< class name, then a record
        kTypeQueue = 0x0010,  ///< 32-bit item count, then per item kTypeObject and an object
        kTypeUTF8 = 0x0011,   ///< length in bytes, then UTF-8
    };
    static constexpr char kMagic[4] = {'.', 'z', 'r', 'v'};
    static constexpr char kRecordTag[4] = {'a', 't', 't', 'r'};
    static constexpr std::int32_t kVersion = 1;
    /** Objects nested deeper than this below the top-level record are neither written nor read (a queue
        is no level of its own; its items are): the deepest tree that saves loads back. */
    static constexpr std::int32_t kMaxDepth = 256;

    using Archive::Archive;

    std::int32_t getFormat() const override { return kBinary; }
    bool isUntyped() const override { return false; }
    [[nodiscard]] bool saveObject(const char* name, Attributes& attributes) override;
    /** saveInstance(name, list), quicker for a list of ASCII names and numbers or texts: the same bytes,
        written with no object made per entry. */
    [[nodiscard]] bool saveAttributeList(const char* name, const PersistentAttributes& list);
    /** The stored record name is read but not compared with name. Entries read before a failure stay in
        the list. A load reads no byte past the record, so on any stream, seekable or not, a following
        record loads next. */
    [[nodiscard]] bool loadObject(const char* name, Attributes& attributes) override;
    /** Loads a record saved from a PersistentAttributes into list, the same entries as loadInstance gives
        a list that loads as PersistentAttributes does. On a seekable stream the usual form (entries of
        numbers and texts) is read straight into the list, without an object per entry; any other form is
        read again by loadInstance. On failure the list holds part of the entries or none. */
    [[nodiscard]] bool loadAttributeList(const char* name, PersistentAttributes& list);
};

} // namespace tz

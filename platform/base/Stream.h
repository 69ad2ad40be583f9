// IStream: the byte stream of files, package items and memory; IMemoryStream exposes a memory buffer.
#pragma once

#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class IStream : public IUnknown {
public:
    static constexpr UID iid{0x7FCAB9B0, 0xE595, 0x4A01, 0x9E, 0xF1, 0xA7, 0x3F, 0x22, 0xBA, 0x89, 0xBD};

    enum SeekMode : std::int32_t { kSeekSet = 0, kSeekCurrent = 1, kSeekEnd = 2 };

    /** Reads up to count bytes; answers how many were read, 0 at the end. */
    virtual std::int32_t read(void* destination, std::int32_t count) = 0;
    /** Writes count bytes; answers how many were written, -1 on failure. */
    virtual std::int32_t write(const void* source, std::int32_t count) = 0;
    virtual std::int64_t tell() = 0;
    /** Whether the stream can seek (memory and files can). */
    virtual bool isSeekable() const = 0;
    /** Moves the position; answers the new position. */
    virtual std::int64_t seek(std::int64_t offset, std::int32_t mode) = 0;

protected:
    ~IStream() = default;
};

class IMemoryStream : public IStream {
public:
    static constexpr UID iid{0x4BFCD923, 0xCD79, 0x47FF, 0x8F, 0xB4, 0xFE, 0x02, 0x45, 0x0B, 0x38, 0x18};

    /** The first byte of the buffer (null when there is none). */
    virtual void* getBuffer() = 0;
    /** The number of valid bytes. */
    virtual std::int32_t getSize() const = 0;
    virtual bool setSize(std::int32_t size) = 0;
    /** Makes room for capacity bytes. */
    virtual bool allocate(std::int32_t capacity) = 0;

protected:
    ~IMemoryStream() = default;
};

} // namespace tz

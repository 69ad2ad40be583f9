// A memory stream of the network library: request and reply bodies.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/Stream.h"

#include <string>

namespace tz::net {

/** Bytes in a std::string with a position; writes past the end grow it. */
class ByteStream final : public Counted<IMemoryStream> {
public:
    ByteStream() = default;
    explicit ByteStream(std::string bytes) : bytes(std::move(bytes)) {}

    std::int32_t read(void* destination, std::int32_t count) override;
    std::int32_t write(const void* source, std::int32_t count) override;
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override;
    void* getBuffer() override { return bytes.empty() ? nullptr : bytes.data(); }
    std::int32_t getSize() const override { return static_cast<std::int32_t>(bytes.size()); }
    bool setSize(std::int32_t size) override;
    bool allocate(std::int32_t capacity) override;

    const std::string& contents() const { return bytes; }

private:
    std::string bytes;
    std::size_t position = 0;
};

/** Reads stream from its position to its end into out; false when it holds more than limit bytes or a
    read fails. */
bool readStream(IStream& stream, std::string& out, std::int64_t limit);

} // namespace tz::net

// Shared helpers of the fuzz targets: silent debug output, a scratch folder for targets that read files,
// the input cut into lines, and a stream over bytes in memory.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/Stream.h"
#include "platform/system/core/DebugOutput.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tz::fuzz {

/** Drops the debug output for the rest of the process: warnings about bad input are expected here. */
inline void silenceDebugOutput() {
    static const bool silenced = [] {
        ZorvSetDebugOutput([](std::string_view) {});
        return true;
    }();
    (void)silenced;
}

/** A folder of its own under the temporary folder, removed with everything in it when the process ends. */
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code error;
        std::string pattern = (std::filesystem::temp_directory_path(error) / "tz-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /** Removes everything inside the folder. */
    void empty() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(path, error))
            std::filesystem::remove_all(entry.path(), error);
    }
    /** Writes bytes to a file below the folder, making the folders above it. */
    bool write(const std::string& name, const std::uint8_t* data, std::size_t size) const {
        const std::filesystem::path file = std::filesystem::path(path) / name;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        return static_cast<bool>(out.flush());
    }

    std::string path; // empty when the folder could not be made
};

/** The input cut at each "\n" (the pieces keep every other byte, zero bytes included). */
inline std::vector<std::string> splitLines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<char>(data[i]));
    }
    return lines;
}

/** A seekable stream over bytes in memory: reads what it holds, writes replace or extend it. */
class BytesStream final : public Counted<IStream> {
public:
    BytesStream() = default;
    BytesStream(const std::uint8_t* data, std::size_t size) : bytes(data, data + size) {}

    std::int32_t read(void* destination, std::int32_t count) override {
        if (count <= 0 || position >= bytes.size()) return 0;
        const std::size_t taken = std::min(static_cast<std::size_t>(count), bytes.size() - position);
        std::memcpy(destination, bytes.data() + position, taken);
        position += taken;
        return static_cast<std::int32_t>(taken);
    }
    std::int32_t write(const void* source, std::int32_t count) override {
        if (count < 0) return -1;
        const auto* from = static_cast<const std::uint8_t*>(source);
        const auto size = static_cast<std::size_t>(count);
        if (position + size > bytes.size()) bytes.resize(position + size);
        std::copy(from, from + size, bytes.begin() + static_cast<std::ptrdiff_t>(position));
        position += size;
        return count;
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override {
        const std::int64_t base = mode == kSeekSet       ? 0
                                  : mode == kSeekCurrent ? static_cast<std::int64_t>(position)
                                                         : static_cast<std::int64_t>(bytes.size());
        if (offset < -base || offset > (std::int64_t(1) << 40)) return -1;
        position = static_cast<std::size_t>(base + offset);
        return static_cast<std::int64_t>(position);
    }

    std::vector<std::uint8_t> bytes;

private:
    std::size_t position = 0;
};

} // namespace tz::fuzz

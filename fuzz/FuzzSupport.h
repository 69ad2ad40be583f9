// Shared helpers of the fuzz targets: silent debug output, a scratch folder for targets that read files,
// and the input cut into lines.
#pragma once

#include "platform/system/DebugOutput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

} // namespace tz::fuzz

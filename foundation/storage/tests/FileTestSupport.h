// Shared helpers of the file tests: a temporary folder that goes away with everything in it, and small
// readers and writers of its files.
#pragma once

#include "foundation/storage/Url.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace tz::filetest {

/** A new folder under /tmp, removed at the end; the tests never touch any other folder. */
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = "/tmp/tz-files-XXXXXX";
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code error;
        if (!path.empty()) std::filesystem::remove_all(path, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    bool isValid() const { return !path.empty(); }
    std::string at(const std::string& name) const { return path + "/" + name; }

    /** Writes a file, making the folders above it. */
    void write(const std::string& name, const std::string& content) const {
        std::filesystem::create_directories(std::filesystem::path(at(name)).parent_path());
        std::ofstream(at(name), std::ios::binary) << content;
    }
    std::string read(const std::string& name) const {
        std::ifstream file(at(name), std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    bool exists(const std::string& name) const {
        return std::filesystem::exists(std::filesystem::symlink_status(at(name)));
    }
    void makeFolder(const std::string& name) const { std::filesystem::create_directories(at(name)); }

    /** The location of an entry of the folder ("" for the folder itself). */
    Url url(const std::string& name = "", std::int32_t type = IUrl::kFile) const {
        Url location;
        location.fromPosixPath((name.empty() ? path : at(name)).c_str(), name.empty() ? IUrl::kFolder : type);
        return location;
    }

    std::string path;
};

} // namespace tz::filetest

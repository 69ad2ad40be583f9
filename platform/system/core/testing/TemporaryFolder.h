// A fresh folder for a test's files, removed with everything in it when the object goes.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace tz::test {

/** A new folder under base (by default $TMPDIR, or /tmp when that is not set); path is empty when it could
    not be made. The tests never touch files outside it. */
class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* base = nullptr) {
        if (!base) base = defaultBase();
        std::string pattern = std::string(base) + "/tz-test-XXXXXX";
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
    /** The content of a file; empty when there is none. */
    std::string read(const std::string& name) const {
        std::ifstream file(at(name), std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    /** Whether the entry exists; a link counts itself, not its target. */
    bool exists(const std::string& name) const {
        return std::filesystem::exists(std::filesystem::symlink_status(at(name)));
    }
    void makeFolder(const std::string& name) const { std::filesystem::create_directories(at(name)); }

    /** Keeps entries from being added to or removed from a folder while it lives, and gives the owner all
        rights back as it goes, so that the folder can be removed. */
    class WriteProtection {
    public:
        explicit WriteProtection(std::string folder) : folder(std::move(folder)) {
            std::filesystem::permissions(this->folder, std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::owner_exec);
        }
        ~WriteProtection() {
            std::error_code error;
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
        }
        WriteProtection(const WriteProtection&) = delete;
        WriteProtection& operator=(const WriteProtection&) = delete;

    private:
        std::string folder;
    };
    /** Write-protects this folder, or the folder name inside it, until the answer goes. */
    [[nodiscard]] WriteProtection protectFolder(const std::string& name = "") const {
        return WriteProtection(name.empty() ? path : at(name));
    }

    std::string path;

private:
    static const char* defaultBase() {
        const char* base = ::getenv("TMPDIR");
        return base && *base ? base : "/tmp";
    }
};

} // namespace tz::test

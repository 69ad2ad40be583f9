#include "platform/system/packages/PackageHandler.h"

#include "platform/base/Counted.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/PosixPaths.h"
#include "platform/system/packages/ZipLibrary.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <utility>

namespace tz {

namespace {

void warn(const std::string& text) { ZorvDebugPrintCString(text.c_str()); }

bool isLegalMountName(const char* name) {
    if (!name || !*name) return false;
    for (const char* c = name; *c; ++c)
        if (*c == '/' || *c == '\\' || *c == ':') return false;
    return true;
}

/** Whether path stays below root once the links of its existing part are followed (root canonical). */
bool resolvesBelow(const std::string& root, const std::string& path) {
    std::error_code error;
    const std::string resolved = std::filesystem::weakly_canonical(path, error).string();
    if (error) return false;
    return resolved == root ||
           (resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0 &&
            (root == "/" || resolved[root.size()] == '/'));
}

bool folderStaysInside(const std::string& path) {
    std::error_code error;
    const std::string root = std::filesystem::canonical(path, error).string();
    if (error) return false;
    std::filesystem::recursive_directory_iterator walk(root, error), end;
    for (; !error && walk != end; walk.increment(error)) {
        std::error_code kindError;
        if (walk->is_symlink(kindError) && !resolvesBelow(root, walk->path().string())) return false;
    }
    return !error;
}

bool zipStaysInside(const std::string& path) {
    const ZipLibrary* zip = ZorvGetZipLibrary();
    if (!zip) {
        warn("Package \"" + path + "\" cannot be checked: " + ZorvGetZipLibraryError() + "\n");
        return false;
    }
    int code = 0;
    zip_t* archive = zip->zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive) return false;
    bool inside = true;
    const zip_int64_t count = zip->zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; inside && i < count; ++i) {
        const char* name = zip->zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        std::string text = name ? name : "";
        if (!text.empty() && text.back() == '/') text.pop_back(); // a folder entry
        std::string normal;
        if (!ZorvNormalizePackagePath(text.c_str(), normal)) {
            warn("Package entry \"" + text + "\" leads out of the package\n");
            inside = false;
            break;
        }
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip->zip_file_get_external_attributes(archive, static_cast<zip_uint64_t>(i), 0, &system,
                                                  &attributes) == 0 &&
            system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
            warn("Package entry \"" + text + "\" is a link\n");
            inside = false;
        }
    }
    zip->zip_discard(archive);
    return inside;
}

/** The mounted packages, shared with the protocol handler (any thread). */
class MountTable {
public:
    Mutex lock;
    std::vector<std::pair<std::string, ObjectRef<IPackage>>> mounts TZ_GUARDED_BY(lock);

    IPackage* find(const std::string& name) TZ_REQUIRES(lock) {
        for (auto& mount : mounts)
            if (mount.first == name) return mount.second.get();
        return nullptr;
    }
};

/** Lists a fixed set of entries. */
class ListIterator final : public Counted<IFolderIterator> {
public:
    explicit ListIterator(std::vector<FileInfo> entries) : entries(std::move(entries)) {}
    bool next(FileInfo& entry) override {
        if (index >= entries.size()) return false;
        entry = entries[index++];
        return true;
    }

private:
    std::vector<FileInfo> entries;
    std::size_t index = 0;
};

/** "package://<mount name>/<item path>"; "package:///" lists the mounted packages as folders. */
class PackageProtocol final : public Counted<IProtocolHandler> {
public:
    explicit PackageProtocol(MountTable& table) : table(table) {}

    const char* getProtocol() const override { return IPackageHandler::kProtocol; }

    IStream* openStream(const char* host, const char* path, std::int32_t mode) override {
        if (IFileSystem::isWriteMode(mode)) return nullptr;
        MutexLock guard(table.lock);
        IPackage* package = table.find(host ? host : "");
        return package ? package->openItem(path, mode) : nullptr;
    }

    bool fileExists(const char* host, const char* path) override {
        FileInfo info;
        return getFileInfo(host, path, info);
    }

    bool getFileInfo(const char* host, const char* path, FileInfo& info) override {
        const std::string name = host ? host : "";
        const std::string item = path ? path : "";
        MutexLock guard(table.lock);
        info = FileInfo();
        if (name.empty()) {
            info.isFolder = item.empty();
            return item.empty();
        }
        IPackage* package = table.find(name);
        if (!package) return false;
        info.path = std::string(IPackageHandler::kProtocol) + "://" + name + "/" + item;
        info.name = item.empty() ? name : posixpath::nameOf(item);
        if (item.empty()) {
            info.isFolder = true;
            return true;
        }
        std::string normal;
        if (!ZorvNormalizePackagePath(item.c_str(), normal)) return false;
        if (package->itemExists(normal.c_str())) return true;
        const std::string prefix = normal + "/";
        std::string each;
        for (std::int32_t i = 0, count = package->countItems(); i < count; ++i)
            if (package->getItemPath(i, each) && each.compare(0, prefix.size(), prefix) == 0) {
                info.isFolder = true;
                return true;
            }
        return false;
    }

    IFolderIterator* newIterator(const char* host, const char* path, std::int32_t mode) override {
        const std::string name = host ? host : "";
        std::string folder = path ? path : "";
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        std::vector<FileInfo> entries;
        MutexLock guard(table.lock);
        if (name.empty()) {
            if (!folder.empty()) return nullptr;
            if (mode & IFileSystem::kIterateFolders)
                for (auto& mount : table.mounts) {
                    FileInfo entry;
                    entry.name = mount.first;
                    entry.path = std::string(IPackageHandler::kProtocol) + "://" + mount.first + "/";
                    entry.isFolder = true;
                    entries.push_back(entry);
                }
            return new ListIterator(std::move(entries));
        }
        IPackage* package = table.find(name);
        if (!package) return nullptr;
        std::string prefix;
        if (!folder.empty()) {
            if (!ZorvNormalizePackagePath(folder.c_str(), prefix)) return nullptr;
            prefix += "/";
        }
        // Folders are not items: a name with more components below it stands for one.
        std::map<std::string, bool> children;
        std::string each;
        for (std::int32_t i = 0, count = package->countItems(); i < count; ++i) {
            if (!package->getItemPath(i, each) || each.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string rest = each.substr(prefix.size());
            const std::size_t slash = rest.find('/');
            if (slash == std::string::npos)
                children.emplace(rest, false);
            else
                children[rest.substr(0, slash)] = true;
        }
        if (children.empty() && !prefix.empty()) return nullptr; // no such folder
        for (const auto& [child, isFolder] : children) {
            if (!(mode & (isFolder ? IFileSystem::kIterateFolders : IFileSystem::kIterateFiles))) continue;
            FileInfo entry;
            entry.name = child;
            entry.path = std::string(IPackageHandler::kProtocol) + "://" + name + "/" + prefix + child;
            entry.isFolder = isFolder;
            entries.push_back(entry);
        }
        return new ListIterator(std::move(entries));
    }

private:
    MountTable& table;
};

class PackageHandler final : public IPackageHandler {
public:
    PackageHandler() : protocol(makeRef<PackageProtocol>(table)) {
        if (!ZorvGetProtocolRegistry().registerProtocol(protocol.get()))
            warn("The package protocol is taken: mounted packages cannot be listed\n");
    }

    ObjectRef<IPackage> openPackage(const char* path, std::int32_t) override {
        if (!path || !*path) return nullptr;
        return adoptRef(ZorvOpenPackage(path));
    }

    tresult mountPackage(IPackage* package, const char* name, std::int32_t) override {
        if (!package || !isLegalMountName(name)) return kResultFailed;
        {
            MutexLock guard(table.lock);
            if (table.find(name)) return kResultFailed;
            table.mounts.emplace_back(name, ObjectRef<IPackage>(package));
        }
        changed();
        return kResultOk;
    }

    bool unmountPackage(IPackage* package) override {
        ObjectRef<IPackage> released; // let go outside the lock
        {
            MutexLock guard(table.lock);
            for (auto mount = table.mounts.begin(); mount != table.mounts.end(); ++mount)
                if (mount->second.get() == package) {
                    released = std::move(mount->second);
                    table.mounts.erase(mount);
                    break;
                }
        }
        if (!released) return false;
        changed();
        return true;
    }

    ObjectRef<IPackage> findPackage(const char* name) override {
        MutexLock guard(table.lock);
        return ObjectRef<IPackage>(table.find(name ? name : ""));
    }

    std::vector<std::string> getMountNames() override {
        MutexLock guard(table.lock);
        std::vector<std::string> names;
        for (auto& mount : table.mounts)
            names.push_back(mount.first);
        return names;
    }

    std::int32_t extractPackage(IPackage& package, const char* folder, IFileProgress* progress) override {
        IFileSystem& files = ZorvGetFileSystem();
        const std::string target = posixpath::trimmed(folder ? folder : "");
        if (target.empty() || target.front() != '/' || files.fileExists(target.c_str())) return 0;
        if (!ZorvPackageStaysInside(package.getLocation())) {
            warn(std::string("Package \"") + package.getLocation() +
                 "\" is not extracted: it leads outside\n");
            return 0;
        }
        if (!files.createFolder(target.c_str())) return 0;
        if (!extractItems(package, target, progress)) {
            (void)files.removeFolder(target.c_str(), IFileSystem::kRemoveContents);
            return 0;
        }
        return 1;
    }

    void rescan() override { changed(); }
    void setChangeHook(std::function<void()> hook) override { changeHook = std::move(hook); }

private:
    bool extractItems(IPackage& package, const std::string& target, IFileProgress* progress) {
        IFileSystem& files = ZorvGetFileSystem();
        const std::int32_t count = package.countItems();
        std::string item;
        std::string normal;
        for (std::int32_t i = 0; i < count; ++i) {
            if (progress && progress->isCancelled()) return false;
            if (!package.getItemPath(i, item) || !ZorvNormalizePackagePath(item.c_str(), normal))
                return false;
            const std::string file = target + "/" + normal;
            // Only this call writes below target, and it makes plain folders and files: nothing links out.
            if (!files.createFolder(posixpath::parentOf(file).c_str())) return false;
            const ObjectRef<IStream> in = adoptRef(package.openItem(normal.c_str(), IFileSystem::kModeRead));
            const ObjectRef<IStream> out = adoptRef(files.openStream(file.c_str(), IFileSystem::kModeCreate));
            if (!in || !out || !ZorvCopyStream(*in, *out, nullptr, -1)) return false;
            if (progress) progress->setProgress(static_cast<double>(i + 1) / count);
        }
        return !(progress && progress->isCancelled());
    }

    void changed() {
        if (changeHook) changeHook();
    }

    MountTable table;
    ObjectRef<PackageProtocol> protocol;
    std::function<void()> changeHook;
};

} // namespace

IPackageHandler& ZorvGetPackageHandler() {
    static PackageHandler handler;
    return handler;
}

bool ZorvPackageStaysInside(const char* path) {
    if (!path || !*path) return false;
    struct stat info {};
    if (::stat(path, &info) != 0) return false;
    return S_ISDIR(info.st_mode) ? folderStaysInside(path) : zipStaysInside(path);
}

} // namespace tz

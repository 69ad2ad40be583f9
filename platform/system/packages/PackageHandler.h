// The package handler: packages mounted under a name, so that the file system lists and reads their items as
// "package://<name>/<item path>" (and the mounted packages as "package:///"), and the extraction of a
// package into a folder on disk.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/Package.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tz {

/** Called on the main thread, unlocked (this library sees no threads and does not check it); the protocol
    handler it registers answers the file system on any thread. */
class IPackageHandler {
public:
    /** The protocol of mounted packages. */
    static constexpr const char* kProtocol = "package";

    /** Opens a package for reading (ZorvOpenPackage); options are kept for later kinds of packages. Null
        when it cannot be opened. */
    [[nodiscard]] virtual ObjectRef<IPackage> openPackage(const char* path, std::int32_t options) = 0;
    /** Mounts package (retained) under name: kResultOk, else kResultFailed for a null package, a name that
        is empty, holds "/", "\\" or ":", or is taken. */
    [[nodiscard]] virtual tresult mountPackage(IPackage* package, const char* name, std::int32_t options) = 0;
    /** Unmounts package (the mount's reference is released); false when it is not mounted. */
    virtual bool unmountPackage(IPackage* package) = 0;
    /** The package mounted under name, or null. */
    virtual ObjectRef<IPackage> findPackage(const char* name) = 0;
    /** The names of the mounted packages, in the order they were mounted. */
    virtual std::vector<std::string> getMountNames() = 0;

    /** Writes every item of package below folder, which must not exist yet and is made: 1 on success. 0,
        with folder and what was written removed, when an item's name or a link in the package would lead
        out of folder (then nothing is written at all), when a write fails, or when progress (may be null)
        asks to stop. */
    [[nodiscard]] virtual std::int32_t extractPackage(IPackage& package, const char* folder,
                                                      IFileProgress* progress) = 0;

    /** Looks at the mounted packages again and calls the change hook once, during the call. */
    virtual void rescan() = 0;
    /** Called after every mount, unmount and rescan (null: none); the nodes' channel announces it. */
    virtual void setChangeHook(std::function<void()> hook) = 0;

protected:
    ~IPackageHandler() = default;
};

/** The process's package handler, made (and its protocol registered) on first use. */
IPackageHandler& ZorvGetPackageHandler();

/** Whether every item of the package at path stays inside the package: for a zip archive, no entry whose
    name leaves it (absolute, "..", a drive) and no entry that is a symbolic link; for a folder, no link that
    leads out of it. False for a package that cannot be read. */
bool ZorvPackageStaysInside(const char* path);

} // namespace tz

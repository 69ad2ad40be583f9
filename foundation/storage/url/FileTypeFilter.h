// FileTypeFilter: lets folders pass by a flag and files by their file type, for views and scans that
// show only some kinds of files. Also the two interfaces it answers.
#pragma once

#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/Object.h"
#include "foundation/storage/url/FileType.h"

#include <cstdint>

namespace tz {

class IUrl;

/** Decides whether a location passes. */
class IUrlFilter : public IUnknown {
public:
    static constexpr UID iid{0xE87EEFD2, 0xE062, 0x4CE5, 0x98, 0x83, 0xC1, 0xA2, 0x6E, 0xEA, 0xE4, 0x3D};
    virtual bool matches(const IUrl& url) const = 0;

protected:
    ~IUrlFilter() = default;
};

/** A list of file types. */
class IFileTypeList : public IUnknown {
public:
    static constexpr UID iid{0xBAE218AC, 0xEFE3, 0x4E57, 0xAA, 0x3E, 0x30, 0xE8, 0x02, 0x8B, 0xC0, 0xC0};
    /** Appends a copy; false (list unchanged) when the list cannot grow. */
    virtual bool add(const FileType& fileType) = 0;
    virtual std::int32_t count() const = 0;
    /** A shared empty type for an index outside the list. */
    virtual const FileType& at(std::int32_t index) const = 0;
    /** Whether an element has the same extension, without regard to case. */
    virtual bool contains(const FileType& fileType) const = 0;

protected:
    ~IFileTypeList() = default;
};

class FileTypeFilter : public Implements<RefCounted, IUrlFilter, IFileTypeList> {
public:
    explicit FileTypeFilter(bool foldersPass = true) : foldersPass(foldersPass) {}

    /** Folders by the flag; files when their file type is in the list. */
    bool matches(const IUrl& url) const override;

    bool add(const FileType& fileType) override { return types.add(fileType); }
    std::int32_t count() const override { return types.count(); }
    const FileType& at(std::int32_t index) const override;
    bool contains(const FileType& fileType) const override;

    bool getFoldersPass() const { return foldersPass; }
    void setFoldersPass(bool pass) { foldersPass = pass; }

private:
    bool foldersPass;
    Vector<FileType> types{5};
};

} // namespace tz

// FileDescriptor: a read-only description of one file (name, title, type, size, time, meta information).
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/FileType.h"
#include "platform/base/DateTime.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class IAttributes;
class Url;

/** The description face; each operation writes its out-parameter and answers whether there was a value. */
class IFileDescriptor : public IUnknown {
public:
    static constexpr UID iid{0x03834D15, 0x8525, 0x4FB8, 0x84, 0xAB, 0x1A, 0x4D, 0x28, 0x94, 0xF8, 0xC7};

    /** The title, or the file name cut at its last "." (unless that is the first character). */
    virtual bool getTitle(String& title) const = 0;
    virtual bool getFileName(String& name) const = 0;
    /** The registry's type for the name's extension, or a type holding only the extension; false without
        an extension (out untouched). */
    virtual bool getFileType(FileType& type) const = 0;
    /** False while the size is unknown. */
    virtual bool getFileSize(std::int64_t& size) const = 0;
    /** Always writes the time; false when it is "no time" (1900-01-01 00:00:00). */
    virtual bool getFileTime(DateTime& time) const = 0;
    /** Copies the meta information into list; false without any. */
    virtual bool getMetaInfo(IAttributes& list) const = 0;

protected:
    ~IFileDescriptor() = default;
};

/** A file that is not there yet: its description, and the writing of it to a location the receiver chooses
    (a drag out of the program). Answers the description's identifier. */
class IFileExportData : public IFileDescriptor {
public:
    /** kResultOk, or kResultFailed when nothing was written. */
    [[nodiscard]] virtual tresult writeToLocation(const Url& location) = 0;

protected:
    ~IFileExportData() = default;
};

class FileDescriptor : public Implements<Object, IFileDescriptor> {
    DECLARE_CLASS(FileDescriptor, Object)
public:
    static constexpr std::int64_t kUnknownSize = -1;

    /** Size unknown, no time, no meta information. */
    explicit FileDescriptor(const String& fileName = String());
    /** metaInfo is retained (null: none). */
    FileDescriptor(const String& fileName, const String& title, std::int64_t fileSize,
                   const DateTime& fileTime, IAttributes* metaInfo = nullptr);
    FileDescriptor(const FileDescriptor& other);
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() override;

    /** A description of the file on disk at location (name, size and modification time); null when the
        file system knows no such entry. The caller owns it. */
    static FileDescriptor* describeFile(const Url& location);

    /** Whether a time stands for "no time": 1900-01-01 00:00:00, milliseconds not compared. */
    static bool isNoTime(const DateTime& time);

    Object* clone() const override;

    bool getTitle(String& title) const override;
    bool getFileName(String& name) const override;
    bool getFileType(FileType& type) const override;
    bool getFileSize(std::int64_t& size) const override;
    bool getFileTime(DateTime& time) const override;
    bool getMetaInfo(IAttributes& list) const override;

private:
    String fileName;
    String title;
    std::int64_t fileSize = kUnknownSize;
    DateTime fileTime;
    ObjectRef<IAttributes> metaInfo;
};

} // namespace tz

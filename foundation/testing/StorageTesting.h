// Makers and readers shared by the storage tests: a memory stream of given bytes, a package item's content,
// a location's text and an object saved and loaded again through an XML document.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/files/FileSystem.h"

#include <string>

namespace tz::test {

/** A new memory stream holding bytes, positioned at its start. */
inline ObjectRef<MemoryStream> streamOf(const std::string& bytes) {
    ObjectRef<MemoryStream> stream;
    stream = makeRef<MemoryStream>();
    stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    stream->seek(0, IStream::kSeekSet);
    return stream;
}

/** The content of an item of the handler's package; "<none>" when it cannot be opened. */
inline std::string readItem(const ArchiveHandler& handler, const char* path) {
    ObjectRef<IStream> stream;
    stream.adopt(handler.openItem(String(path), IFileSystem::kModeRead));
    return stream ? readAll(*stream) : "<none>";
}

/** The text of a location. */
inline std::string printed(const IUrl& url, bool withParameters = true) {
    String text;
    url.getUrl(text, withParameters);
    return text.toUTF8();
}

/** into loads what from saves, through an XML document: what a reader meets after a reload, where a text
    of digits ("808", "1.5", "-12") comes back typed as a number. */
inline bool reloadThroughXml(const Object& from, Object& into) {
    MemoryStream stream;
    if (!XmlArchive(stream).saveInstance("Record", from)) return false;
    stream.seek(0, IStream::kSeekSet);
    XmlArchive archive(stream);
    return archive.loadInstance("Record", into);
}

} // namespace tz::test

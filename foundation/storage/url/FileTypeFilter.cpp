/*
 * Settles folders by the flag alone, before the list is looked at, and compares a file's type with
 * the elements in turn, so an empty list passes no file.
 */
#include "foundation/storage/url/FileTypeFilter.h"

#include "foundation/storage/url/Url.h"

namespace tz {

bool FileTypeFilter::matches(const IUrl& url) const {
    if (url.getType() == IUrl::kFolder) return foldersPass;
    return contains(url.getFileType());
}

const FileType& FileTypeFilter::at(std::int32_t index) const {
    static const FileType* const emptyType = new FileType;
    return index >= 0 && index < types.count() ? types[index] : *emptyType;
}

bool FileTypeFilter::contains(const FileType& fileType) const {
    for (const FileType& element : types)
        if (element.isSameType(fileType)) return true;
    return false;
}

} // namespace tz

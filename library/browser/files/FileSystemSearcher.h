// FileSystemSearcher: the file system's searcher of a search description as a searcher of the browser's
// search: it walks the folder tree below the description's start point and hands the hits to a sink, one
// page at a time.
#pragma once

#include "foundation/objects/core/Object.h"
#include "library/browser/files/SearchFaces.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class FileSystemSearcher : public Implements<Object, ISearcher> {
public:
    /** The hits of one page: the description's user value is the page number. */
    static constexpr std::int32_t kPageSize = 10000;

    /** Keeps a reference to description, which find tests on its own thread alone. */
    explicit FileSystemSearcher(ISearchDescription& description, std::int32_t pageSize = kPageSize);
    ~FileSystemSearcher() override;

    /** Walks on the calling thread, polling progress between entries. After a full page the walk stops
        and the sink hears that the hits go beyond it. kResultOk, kCancelled, or kResultFailed when the
        start point is no folder on disk. */
    tresult find(ISearchResultSink& sink, IFileProgress* progress) override;

private:
    ObjectRef<ISearchDescription> description;
    const std::int32_t pageSize;
};

} // namespace tz

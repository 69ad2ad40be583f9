/*
 * Runs one page of a file search on the calling thread: the walk numbers its hits from 0 and hands
 * the sink only those that fall on the page named by the description's user value.
 */
#include "library/browser/files/FileSystemSearcher.h"

#include "foundation/storage/files/FileSearch.h"
#include "platform/system/files/FileSystem.h"

namespace tz {

FileSystemSearcher::FileSystemSearcher(ISearchDescription& description, std::int32_t pageSize)
    : description(&description), pageSize(pageSize > 0 ? pageSize : kPageSize) {}

FileSystemSearcher::~FileSystemSearcher() = default;

tresult FileSystemSearcher::find(ISearchResultSink& sink, IFileProgress* progress) {
    // Widened before the multiplication so that a high page number cannot overflow 32 bits; page 2
    // of 10000 covers hits 20000 to 29999.
    const std::int64_t first = static_cast<std::int64_t>(description->getUserValue()) * pageSize;
    const std::int64_t end = first + pageSize;
    std::int64_t found = 0;
    bool pageFull = false;
    const bool walked = FileSearcher(*description)
                            .find(
                                [&](Url& hit) {
                                    const std::int64_t number = found++;
                                    // One hit beyond the page proves that there are more, so
                                    // exactly 10000 hits on page 0 ask for no pagination.
                                    if (number >= end) {
                                        pageFull = true;
                                        return;
                                    }
                                    if (number < first) return;
                                    // The sink takes over a reference, so one is added for it.
                                    hit.retain();
                                    sink.addResult(static_cast<IUrl*>(&hit));
                                },
                                [&] { return pageFull || (progress && progress->isCancelled()); });
    if (pageFull) sink.setPaginationNeeded(true);
    if (progress && progress->isCancelled()) return kCancelled;
    return walked || pageFull ? kResultOk : kResultFailed;
}

} // namespace tz

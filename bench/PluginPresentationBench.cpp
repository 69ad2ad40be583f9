// The plug-in presentation's document, read at every start and written at every end: loading and storing a
// "PluginPresentation.settings" of 5,000 classes with sort paths (a fifth of them favourites with a
// favourite path, every one used once) and 200 folders, against an XmlTree round trip of the same file (read
// into a tree of nodes, written back through the same safe replacement). Goal: at most 2 times the
// reference. Both sides run in one process, interleaved by round, the heap settled before each side.
//
//   plugin_presentation_bench [--reps N]   (default 21 rounds)
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/XmlTree.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/plugins/PluginPresentation.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr int kClasses = 5000;
constexpr int kCategories = 4;
constexpr int kFoldersPerCategory = 50; // 200 folders

UID classAt(int index) {
    return UID{0xB0000000u + static_cast<std::uint32_t>(index),
               0x1111,
               0x2222,
               0x33,
               0x44,
               0x55,
               0x66,
               0x77,
               0x88,
               0x99,
               0xAA};
}

String categoryAt(int index) { return String(("Category " + std::to_string(index % kCategories)).c_str()); }

String folderAt(int index) {
    const int folder = index % kFoldersPerCategory;
    return String(("Group " + std::to_string(folder / 10) + "/Folder " + std::to_string(folder)).c_str());
}

/** Writes the document once through the service. */
bool makeDocument() {
    auto* service = new PluginPresentation;
    for (int index = 0; index < kClasses; ++index) {
        const UID cid = classAt(index);
        service->setSortPath(cid, folderAt(index));
        if (index % 5 == 0) service->setFavorite(cid, true, folderAt(index / 5));
        service->markUsed(cid);
    }
    for (int index = 0; index < kCategories * kFoldersPerCategory; ++index)
        service->addSortFolder(categoryAt(index), folderAt(index / kCategories));
    const bool stored = service->store();
    service->release(); // stores once more
    return stored;
}

int run(int argc, char** argv) {
    int reps = 21;
    for (int index = 1; index + 1 < argc; ++index)
        if (std::strcmp(argv[index], "--reps") == 0) reps = std::atoi(argv[index + 1]);

    char pattern[] = "/tmp/plugin-presentation-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const std::string home = pattern;
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    ZorvSetApplicationFolderName("PresentationBench");
    if (!makeDocument()) {
        std::fprintf(stderr, "the document could not be written\n");
        return 1;
    }
    const std::string documentPath =
        home + "/PresentationBench/" + PluginPresentation::kDocumentName + ".settings";
    Url copyLocation;
    copyLocation.fromPosixPath((home + "/PresentationBench/Reference.settings").c_str(), IUrl::kFile);
    Url documentLocation;
    documentLocation.fromPosixPath(documentPath.c_str(), IUrl::kFile);

    std::int32_t records = 0;
    std::vector<bench::PairedRow> rows;
    rows.push_back(bench::PairedRow{
        "load and store (5,000 classes, 200 folders)",
        [&records] {
            auto* service = new PluginPresentation;
            (void)service->restore();
            records = service->getRecords().count();
            service->release(); // stores the document
        },
        [&] {
            XmlTree tree;
            ObjectRef<IStream> in = adoptRef(openFileStream(documentLocation, IFileSystem::kModeRead));
            if (!in || !tree.loadFromStream(*in)) std::abort();
            in.reset();
            if (!saveFileSafely(copyLocation, [&tree](IStream& out) { return tree.saveToStream(out); }))
                std::abort();
        }});
    bench::runInterleaved(rows, reps);
    std::printf("document: %s, %lld bytes, %d records read\n", documentPath.c_str(),
                static_cast<long long>(std::filesystem::file_size(documentPath)), records);
    bench::printPairedRows(rows, 44);
    std::printf("goal: at most 2.00x\n");

    std::error_code error;
    std::filesystem::remove_all(home, error);
    benchmark::DoNotOptimize(records);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }

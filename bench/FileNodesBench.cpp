// The file nodes on the paths a user takes, each timed in the same run against a plain floor:
// - opening a folder of 10,000 files in a browser: a DirectoryNode lists its children and every child's icon
//   is looked up, against a std::filesystem::directory_iterator walk that collects and sorts the names.
//   Goal: at most 4 times the floor.
// - dropping a folder of 1,000 small files onto another folder: a FileBatchOperation copies it with
//   progress, against std::filesystem::copy of the same folder. Goal: at most 1.5 times the floor.
//
//   file_nodes_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "framework/application/actions/Action.h"
#include "library/browser/files/nodes/FileNode.h"
#include "library/browser/files/tasks/FileTasks.h"
#include "platform/system/plugins/PlugInManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tz {
namespace {

namespace fs = std::filesystem;

constexpr int kListed = 10000;
constexpr int kCopied = 1000;

/** A progress indicator that shows nothing (the copy's progress is reported to it all the same). */
class QuietIndicator : public Implements<Object, IProgressIndicator> {
public:
    void setTitle(const String&) override {}
    void setText(const String&) override {}
    void setProgress(const ProgressValue& value) override { benchmark::DoNotOptimize(value.fraction); }
    void setOptions(std::uint32_t) override {}
    void beginProgress() override {}
    void endProgress() override {}
};

/** The copy of a drop, confirmed: the question is the user's time, not the program's. */
class ConfirmedCopy : public FileBatchOperation {
public:
    using FileBatchOperation::FileBatchOperation;

protected:
    bool prepare() override { return true; }
};

Url folderUrl(const fs::path& path) {
    Url url;
    url.fromPosixPath(path.string().c_str(), IUrl::kFolder);
    return url;
}

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    ZorvGetPlugInManager().registerFactory(kProgressIndicatorClass, [] {
        return static_cast<IUnknown*>(static_cast<IProgressIndicator*>(new QuietIndicator));
    });

    char pattern[] = "/tmp/file-nodes-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return 1;
    const fs::path root(pattern);
    const fs::path listed = root / "listed";
    const fs::path source = root / "source";
    fs::create_directories(listed);
    fs::create_directories(source);
    const char* extensions[] = {".wav", ".aiff", ".mp3", ".txt", ".preset"};
    for (int i = 0; i < kListed; ++i)
        std::ofstream(listed / ("sample " + std::to_string(i * 7919 % kListed) + extensions[i % 5])) << 'x';
    for (int i = 0; i < kCopied; ++i)
        std::ofstream(source / ("take " + std::to_string(i) + ".wav")) << "RIFF data";
    const fs::path ourTargets = root / "ours";
    const fs::path floorTargets = root / "floor";
    fs::create_directories(ourTargets);
    fs::create_directories(floorTargets);

    const Url listedUrl = folderUrl(listed);
    const Url sourceUrl = folderUrl(source);
    int copies = 0;
    std::vector<bench::PairedRow> rows;
    rows.push_back({"list 10,000 files with icons / directory_iterator + sort",
                    [&] {
                        auto folder = makeRef<DirectoryNode>(&listedUrl);
                        ObjectList children;
                        folder->getSubNodes(children, kSubAll);
                        for (Object* child : children)
                            benchmark::DoNotOptimize(static_cast<FileNode*>(child)->getIcon());
                        benchmark::DoNotOptimize(children.count());
                    },
                    [&] {
                        std::vector<std::string> names;
                        for (const auto& entry : fs::directory_iterator(listed))
                            names.push_back(entry.path().filename().string());
                        std::sort(names.begin(), names.end());
                        benchmark::DoNotOptimize(names.size());
                    }});
    rows.push_back({"copy a folder of 1,000 files / std::filesystem::copy",
                    [&] {
                        const fs::path target = ourTargets / std::to_string(copies++);
                        fs::create_directories(target);
                        auto batch = makeRef<ConfirmedCopy>(FileBatchOperation::kCopy, folderUrl(target));
                        batch->createTask(sourceUrl);
                        benchmark::DoNotOptimize(batch->run(String("Copying files")));
                    },
                    [&] {
                        const fs::path target = floorTargets / std::to_string(copies++) / "source";
                        fs::create_directories(target.parent_path());
                        fs::copy(source, target, fs::copy_options::recursive);
                    }});
    bench::runInterleaved(rows, reps);
    std::printf("goals: listing at most 4 times the floor, copying at most 1.5 times\n");
    bench::printPairedRows(rows, 58);
    std::error_code error;
    fs::remove_all(root, error);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }

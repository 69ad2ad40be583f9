// Filing a library into sort folders, timed in the same run against a plain floor: a sorted node populated
// with 10,000 nodes whose sort paths name 200 folders (two levels, mixed case), against a std::map from the
// lower-cased paths to vectors of the titles built from the same pairs. Goal: at most 4 times the floor
// (preset libraries are sorted so at every open).
//
//   browser_sorting_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/String.h"
#include "library/browser/sorting/SortedNode.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

constexpr int kNodes = 10000;
constexpr int kFolders = 200;

struct Entry {
    std::string title;
    std::string path;
};

/** A node that knows its entry. */
class EntryNode : public BrowserNode {
public:
    EntryNode(const String& title, std::size_t index) : BrowserNode(title), index(index) {}
    std::size_t index;
};

/** Each node's path comes from the table by its entry. */
class TableSorter : public NodeSorter {
public:
    explicit TableSorter(const std::vector<Entry>& entries) : entries(entries) {}
    bool getSortPath(String& path, BrowserNode& node) const override {
        path = paths[static_cast<EntryNode&>(node).index];
        return true;
    }
    void prepare() {
        for (const Entry& entry : entries)
            paths.push_back(String::fromUTF8(entry.path.c_str()));
    }
    const std::vector<Entry>& entries;
    std::vector<String> paths;
};

class Library : public SortedNode {
public:
    Library(const std::vector<Entry>& entries, const std::vector<String>& titles)
        : SortedNode(String("Library")), entries(entries), titles(titles) {}
    void populate() override {
        for (std::size_t i = 0; i < entries.size(); i++) {
            getSortFolderFor(new EntryNode(titles[i], i));
        }
    }
    const std::vector<Entry>& entries;
    const std::vector<String>& titles;
};

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    std::mt19937 random(11);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> folder(0, kFolders - 1);
    std::vector<std::string> folders;
    for (int f = 0; f < kFolders; ++f) {
        std::string top = "Group" + std::to_string(f % 20);
        std::string name = "Folder" + std::to_string(f);
        if (f % 3 == 0) name[0] = 'f'; // mixed case, as users type
        folders.push_back(top + "/" + name);
    }
    std::vector<Entry> entries;
    std::vector<String> titles;
    for (int i = 0; i < kNodes; ++i) {
        std::string title;
        for (int j = 0; j < 10; ++j)
            title.push_back(static_cast<char>(letter(random)));
        entries.push_back({title, folders[static_cast<std::size_t>(folder(random))]});
        titles.push_back(String::fromUTF8(title.c_str()));
    }
    auto sorter = makeRef<TableSorter>(entries);
    sorter->prepare();

    std::vector<bench::PairedRow> rows;
    rows.push_back({"10,000 nodes in 200 sort folders / std::map",
                    [&] {
                        auto library = makeRef<Library>(entries, titles);
                        library->setNodeSorter(sorter.get());
                        ObjectArray list;
                        library->getSubNodes(list, kSubAll);
                        benchmark::DoNotOptimize(list.count());
                    },
                    [&] {
                        std::map<std::string, std::vector<std::string>> byPath;
                        for (const Entry& entry : entries) {
                            std::string key = entry.path;
                            for (char& c : key)
                                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                            byPath[key].push_back(entry.title);
                        }
                        for (auto& [path, list] : byPath)
                            std::sort(list.begin(), list.end());
                        benchmark::DoNotOptimize(byPath.size());
                    }});
    bench::runInterleaved(rows, reps);
    std::printf("goal: at most 4 times the floor\n");
    bench::printPairedRows(rows, 46);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }

// The browser's search, timed in the same run against plain floors:
// - 50,000 hits filed into the result list (20 categories, sort keys, sorted insert, in batches of 500 as
//   the search component hands them over) against a std::vector of the same keys kept sorted with
//   std::lower_bound (indexes of the keys, as the list holds pointers). Goal: at most 5 times the floor.
// - A name search over a generated tree of 50,000 files (500 folders) with the file system's searcher
//   against a std::filesystem::recursive_directory_iterator walk testing the same names with the same
//   description. Goal: at most 1.5 times the floor.
//
//   browser_search_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/files/FileSystemSearcher.h"
#include "library/browser/search/SearchProvider.h"
#include "library/browser/search/SearchResultList.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace tz {
namespace {

constexpr int kHits = 50000;
constexpr int kCategories = 20;
constexpr int kBatch = 500;
constexpr int kFolders = 500;
constexpr int kFilesPerFolder = 100;

/** The category and sort key of each hit, by its index in the path. */
class TableProvider : public SearchProvider {
public:
    IUnknown* prepareResult(SearchResultEntry& entry, IUnknown* hit) override {
        const std::size_t index = indexOf.at(static_cast<const void*>(Object::castFrom(hit)));
        entry.category = categories[index];
        entry.sortKey = keys[index];
        return nullptr;
    }
    std::vector<String> categories;
    std::vector<String> keys;
    std::unordered_map<const void*, std::size_t> indexOf; // the hit's index by its location object
};

class CountingSink : public Implements<Object, ISearchResultSink> {
public:
    void addResult(IUnknown* result) override {
        result->release();
        ++hits;
    }
    void addResults(const Container&) override {}
    void setPaginationNeeded(bool) override {}
    long hits = 0;
};

int run(int argc, char** argv) {
    int reps = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));

    // The hits: a path each, its category and sort key.
    std::mt19937 random(5);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> category(0, kCategories - 1);
    auto provider = makeRef<TableProvider>();
    std::vector<ObjectRef<ObjectList>> batches;
    using Key = std::tuple<std::string, std::string, std::string, std::string, std::string>;
    std::vector<Key> keys;
    for (int i = 0; i < kHits; ++i) {
        std::string name;
        for (int j = 0; j < 12; ++j)
            name.push_back(static_cast<char>(letter(random)));
        const std::string path = "/library/" + name + ".wav";
        const std::string cat = "Category " + std::to_string(category(random));
        const std::string sortKey = std::string(1, static_cast<char>(letter(random)));
        provider->categories.push_back(String(cat.c_str()));
        provider->keys.push_back(String(sortKey.c_str()));
        keys.emplace_back(cat, "b" + sortKey, "", path, "file");
        if (i % kBatch == 0) {
            batches.push_back(makeRef<ObjectList>());
            batches.back()->setOwnsItems(true);
        }
        auto* url = new Url(String("file"), String(), String(path.c_str()), IUrl::kFile);
        provider->indexOf[static_cast<const void*>(static_cast<Object*>(url))] = static_cast<std::size_t>(i);
        batches.back()->add(url);
    }
    ObjectRef<SearchDescription> description;
    description.adopt(SearchDescription::create(Url(), String("q"), 4, String()));

    // The tree: 500 folders of 100 files, one name in ten holding "kick".
    test::TemporaryFolder tree;
    for (int f = 0; f < kFolders; ++f) {
        const std::string folder = tree.at("folder" + std::to_string(f));
        std::filesystem::create_directories(folder);
        for (int n = 0; n < kFilesPerFolder; ++n) {
            const std::string name =
                (n % 10 == 0 ? "kick_" : "take_") + std::to_string(f * kFilesPerFolder + n);
            std::fclose(std::fopen((folder + "/" + name + ".wav").c_str(), "w"));
        }
    }
    Url start;
    start.fromPosixPath(tree.path.c_str(), IUrl::kFolder);
    ObjectRef<SearchDescription> nameSearch;
    nameSearch.adopt(SearchDescription::create(start, String("kick"), 4, String()));

    std::vector<bench::PairedRow> rows;
    rows.push_back({"50,000 hits into the result list / sorted vector",
                    [&] {
                        auto list = makeRef<BrowserSearchResultList>(nullptr);
                        list->beginResults(*description, provider.get());
                        for (const auto& batch : batches)
                            list->addResults(*batch);
                        benchmark::DoNotOptimize(list->countItems());
                    },
                    [&] {
                        // Indexes into the keys, as the list holds pointers to its rows.
                        std::vector<std::size_t> sorted;
                        const auto before = [&](std::size_t a, const Key& b) { return keys[a] < b; };
                        for (std::size_t i = 0; i < keys.size(); ++i) {
                            auto at = std::lower_bound(sorted.begin(), sorted.end(), keys[i], before);
                            if (at == sorted.end() || keys[*at] != keys[i]) sorted.insert(at, i);
                        }
                        benchmark::DoNotOptimize(sorted.size());
                    }});
    rows.push_back({"name search, 50,000 files / filesystem walk",
                    [&] {
                        auto sink = makeRef<CountingSink>();
                        auto searcher = makeRef<FileSystemSearcher>(*nameSearch, kHits);
                        searcher->find(*sink, nullptr);
                        benchmark::DoNotOptimize(sink->hits);
                    },
                    [&] {
                        long hits = 0;
                        std::error_code error;
                        for (auto it = std::filesystem::recursive_directory_iterator(tree.path, error);
                             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
                            if (nameSearch->matchesName(String::fromUTF8(it->path().filename().c_str()))) {
                                auto url = makeRef<Url>();
                                url->fromPosixPath(it->path().c_str(),
                                                   it->is_directory() ? IUrl::kFolder : IUrl::kFile);
                                ++hits;
                            }
                        }
                        benchmark::DoNotOptimize(hits);
                    }});
    bench::runInterleaved(rows, reps);
    std::printf("goals: the result list at most 5 times its floor, the name search at most 1.5 times\n");
    bench::printPairedRows(rows, 50);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }

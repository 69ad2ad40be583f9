// The browser's list of a large folder, each row timed in the same run against a plain floor: a folder of
// 10,000 nodes built, set as the shown root, focused and listed by the list model (then the browser ends),
// against building the same titles into a std::vector of std::string, sorting it and dropping it; and one
// node inserted into the listed folder and taken out again, against an insert at std::lower_bound into the
// sorted vector and its erase. Goals: the listing at most 5 times, the insert at most 20 times the floor
// (the preset browser lists libraries of this size).
//
//   browser_core_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/String.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr int kNodes = 10000;

/** A browser showing a folder of the titles as its root, listed. */
ObjectRef<Browser> listFolder(const std::vector<std::string>& titles, FolderNode*& folderOut) {
    auto browser = makeRef<Browser>(String("Bench"));
    auto* folder = new FolderNode(String("Library"));
    for (const std::string& title : titles)
        folder->addNode(new BrowserNode(String::fromUTF8(title.c_str())));
    browser->addToRoot(folder);
    browser->getNodeTree().setRoot(folder);
    browser->setFocusNode(folder, true);
    folderOut = folder;
    return browser;
}

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));

    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::vector<std::string> titles;
    for (int i = 0; i < kNodes; ++i) {
        std::string title;
        for (int j = 0; j < 12; ++j)
            title.push_back(static_cast<char>(letter(random)));
        titles.push_back(title);
    }

    FolderNode* listed = nullptr;
    ObjectRef<Browser> held = listFolder(titles, listed);
    if (held->getViews().getListModel()->countItems() != kNodes) {
        std::fprintf(stderr, "the folder was not listed\n");
        return 1;
    }
    std::vector<std::string> sorted = titles;
    std::sort(sorted.begin(), sorted.end());
    const std::string extra = "mmmmmmmmmmmm";

    std::vector<bench::PairedRow> rows;
    rows.push_back({"10,000 nodes listed / vector<string> sorted",
                    [&] {
                        FolderNode* folder = nullptr;
                        ObjectRef<Browser> browser = listFolder(titles, folder);
                        benchmark::DoNotOptimize(browser->getViews().getListModel()->countItems());
                        browser->terminate();
                    },
                    [&] {
                        std::vector<std::string> copy(titles.begin(), titles.end());
                        std::sort(copy.begin(), copy.end());
                        benchmark::DoNotOptimize(copy.data());
                    }});
    rows.push_back({"one node inserted and removed / lower_bound insert",
                    [&] {
                        for (int i = 0; i < 100; ++i) {
                            auto* node = new BrowserNode(String::fromUTF8(extra.c_str()));
                            listed->getChildren().add(node);
                            node->retain(); // the reference insertNode consumes
                            held->getNodeTree().insertNode(listed, node);
                            held->removeNode(node);
                        }
                    },
                    [&] {
                        for (int i = 0; i < 100; ++i) {
                            auto at =
                                sorted.insert(std::lower_bound(sorted.begin(), sorted.end(), extra), extra);
                            benchmark::DoNotOptimize(&*at);
                            sorted.erase(at);
                        }
                    }});
    bench::runInterleaved(rows, reps);
    std::printf("goals: the listing at most 5 times, the insert at most 20 times the floor\n");
    bench::printPairedRows(rows, 52);
    held->terminate();
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }

// List sorting, each row timed in the same run against a plain floor: 100,000 list items sorted by title
// (ListViewSorter) against std::stable_sort of the same titles with ICU's root collator without case, and by
// an integer detail (DetailListViewSorter) against std::stable_sort of the same 64-bit integers. Both sides
// start from the same shuffled order each round and include copying it. Goals: at most 1.5 times the floor
// by title, at most 3 times by integer detail.
//
//   list_models_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "framework/controls/listmodels/ListViewSorter.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr std::int32_t kItems = 100000;

int run(int argc, char** argv) {
    int reps = 9;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));

    std::mt19937 random(42);
    std::uniform_int_distribution<int> letter(0, 51);
    std::uniform_int_distribution<std::int64_t> number(-1000000000, 1000000000);
    std::vector<ObjectRef<ListViewItem>> owned;
    std::vector<ListViewItem*> shuffled;
    std::vector<icu::UnicodeString> titles;
    std::vector<std::int64_t> numbers;
    for (std::int32_t i = 0; i < kItems; ++i) {
        std::string title;
        for (int n = 0; n < 12; ++n) {
            const int l = letter(random);
            title += static_cast<char>(l < 26 ? 'a' + l : 'A' + l - 26);
        }
        const std::int64_t value = number(random);
        owned.push_back(makeRef<ListViewItem>(String::fromUTF8(title)));
        owned.back()->setDetail("size", Variant(value));
        shuffled.push_back(owned.back().get());
        titles.push_back(icu::UnicodeString::fromUTF8(title));
        numbers.push_back(value);
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) return 1;
    collator->setStrength(icu::Collator::SECONDARY);

    auto titleSorter = adoptRef(ListViewSorter::createTitleSorter(String()));
    auto detailSorter = makeRef<DetailListViewSorter>("size", "size", String());
    std::vector<bench::PairedRow> rows;
    rows.push_back({"100,000 items by title / ICU stable_sort",
                    [&] {
                        std::vector<ListViewItem*> items = shuffled;
                        titleSorter->sort(items);
                        benchmark::DoNotOptimize(items.data());
                    },
                    [&] {
                        std::vector<icu::UnicodeString> copy = titles;
                        std::stable_sort(copy.begin(), copy.end(), [&](const auto& a, const auto& b) {
                            UErrorCode error = U_ZERO_ERROR;
                            return collator->compare(a, b, error) == UCOL_LESS;
                        });
                        benchmark::DoNotOptimize(copy.data());
                    }});
    rows.push_back({"100,000 items by integer detail / stable_sort",
                    [&] {
                        std::vector<ListViewItem*> items = shuffled;
                        detailSorter->sort(items);
                        benchmark::DoNotOptimize(items.data());
                    },
                    [&] {
                        std::vector<std::int64_t> copy = numbers;
                        std::stable_sort(copy.begin(), copy.end());
                        benchmark::DoNotOptimize(copy.data());
                    }});
    bench::runInterleaved(rows, reps);
    std::printf("goals: by title at most 1.5 times, by integer detail at most 3 times the floor\n");
    bench::printPairedRows(rows, 46);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }

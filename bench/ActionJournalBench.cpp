// The undo journal's hot paths, each timed in the same run against a raw floor: 100,000 trivial actions
// through an ActionExecuter into a journal limited to 1,000 actions (merging off, then on), then 1,000
// undos and 1,000 redos, on a fresh journal and 50 times over a warm one. The floor allocates each action,
// makes a virtual call per step (execute, merge or undo, kept virtual: see tz::floor) and keeps a bounded
// std::deque of std::unique_ptr. The journal's side includes its log line for every action. Goal: at most 4
// times the floor.
//
// How the fresh-journal row measures: 2,000 steps of ~10 ns are too short for one timing to mean much, so
// the whole measurement is repeated in rounds of its own (--cold-rounds, default 151). Each round builds a
// fresh journal of 100,000 executes and the floor a fresh bounded deque the same way (neither timed), then
// times each side's 1,000 undos and 1,000 redos right after its own build, the side that goes first
// alternating by round, the heap settled before each timing; a side's journal goes after its timing. The
// table shows the medians and the median and spread of the rounds' ratios, as for the other rows.
//
//   action_journal_bench [--reps N] [--cold-rounds N] [--rows TEXT]   (--rows: only the rows whose name
//   holds TEXT, to profile one)
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/storage/settings/Configuration.h"
#include "framework/application/actions/ActionExecuter.h"
#include "platform/base/ObjectRef.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace tz::floor {

std::int64_t calls = 0;
constexpr std::size_t kLimit = 1000;

// The floor: what recording costs at the least. Its types are visible outside this file, so the compiler
// cannot know every class that may derive from RawAction and keeps the virtual calls a step makes; in an
// unnamed namespace it saw the only one and made them plain increments. Its calls each start on a cache
// line (see TZ_BENCH_HOT below).
struct RawAction {
    virtual ~RawAction();
    virtual bool execute();
    virtual bool merge(RawAction&);
    virtual void undo();
    bool mergeable = false;
};

struct RawJournal {
    std::deque<std::unique_ptr<RawAction>> undoStack;
    std::deque<std::unique_ptr<RawAction>> redoStack;

    bool execute(std::unique_ptr<RawAction> action) {
        if (!undoStack.empty() && undoStack.back()->merge(*action)) return true;
        if (!action->execute()) return false;
        undoStack.push_back(std::move(action));
        if (undoStack.size() > kLimit) undoStack.pop_front();
        redoStack.clear();
        return true;
    }
    void undo() {
        undoStack.back()->undo();
        redoStack.push_back(std::move(undoStack.back()));
        undoStack.pop_back();
    }
    void redo() {
        redoStack.back()->execute();
        undoStack.push_back(std::move(redoStack.back()));
        redoStack.pop_back();
    }
};

} // namespace tz::floor

namespace tz {
namespace {

using floor::RawAction;
using floor::RawJournal;

constexpr std::int32_t kActions = 100000;
constexpr std::int32_t kLimit = static_cast<std::int32_t>(floor::kLimit);
constexpr std::int32_t kUndos = 1000;
constexpr std::int32_t kWarmUndoPasses = 50;
constexpr int kColdRounds = 151;

std::int64_t counter = 0;

// The timed loops and the floor's calls each start on a cache line: this file's code moves with what the
// linker places before it, so a change elsewhere in the program would otherwise move the floor's loops
// across fetch boundaries and change its time between builds.
#define TZ_BENCH_HOT [[gnu::aligned(64), gnu::noinline]]

class TrivialAction : public Action {
public:
    explicit TrivialAction(bool mergeable) : mergeable(mergeable) {}
    bool executeSelf() override {
        ++counter;
        return true;
    }
    bool merge(Action&) override { return mergeable && ++counter != 0; }

private:
    bool mergeable;
};

class Provider : public Counted<IActionJournalProvider> {
public:
    ActionJournal* getActionJournal() override { return journal.get(); }
    ObjectRef<ActionJournal> journal = makeRef<ActionJournal>();
};

} // namespace

// Out of line, so that every step makes its virtual call.
TZ_BENCH_HOT floor::RawAction::~RawAction() = default;
TZ_BENCH_HOT bool floor::RawAction::execute() {
    ++calls;
    return true;
}
TZ_BENCH_HOT bool floor::RawAction::merge(RawAction&) { return mergeable && ++calls != 0; }
TZ_BENCH_HOT void floor::RawAction::undo() { ++calls; }

namespace {

TZ_BENCH_HOT void executeOurs(bool mergeable) {
    auto provider = makeRef<Provider>();
    auto executer = makeRef<ActionExecuter>(provider.get());
    for (std::int32_t i = 0; i < kActions; ++i)
        if (!executer->execute(makeRef<TrivialAction>(mergeable))) std::abort();
}

TZ_BENCH_HOT void executeReference(bool mergeable) {
    RawJournal journal;
    for (std::int32_t i = 0; i < kActions; ++i) {
        auto action = std::make_unique<RawAction>();
        action->mergeable = mergeable;
        if (!journal.execute(std::move(action))) std::abort();
    }
}

/** A journal after 100,000 executes, as the executes row leaves it. */
ObjectRef<Provider> freshJournal() {
    auto provider = makeRef<Provider>();
    auto executer = makeRef<ActionExecuter>(provider.get());
    for (std::int32_t i = 0; i < kActions; ++i)
        if (!executer->execute(makeRef<TrivialAction>(false))) std::abort();
    return provider;
}

std::unique_ptr<RawJournal> freshFloor() {
    auto journal = std::make_unique<RawJournal>();
    for (std::int32_t i = 0; i < kActions; ++i)
        (void)journal->execute(std::make_unique<RawAction>());
    return journal;
}

TZ_BENCH_HOT void undoAndRedo(ActionJournal& journal) {
    for (std::int32_t i = 0; i < kUndos; ++i)
        if (!journal.undo()) std::abort();
    for (std::int32_t i = 0; i < kUndos; ++i)
        if (!journal.redo()) std::abort();
}

TZ_BENCH_HOT void undoAndRedo(RawJournal& journal) {
    for (std::int32_t i = 0; i < kUndos; ++i)
        journal.undo();
    for (std::int32_t i = 0; i < kUndos; ++i)
        journal.redo();
}

/** The fresh-journal row (see the top of this file): its rounds fill row's times. */
void runFreshRounds(bench::PairedRow& row, int rounds) {
    const auto timeOurs = [] {
        ObjectRef<Provider> provider = freshJournal();
        bench::settleHeap();
        return bench::timeOf([&] { undoAndRedo(*provider->journal); });
    };
    const auto timeFloor = [] {
        std::unique_ptr<RawJournal> journal = freshFloor();
        bench::settleHeap();
        return bench::timeOf([&] { undoAndRedo(*journal); });
    };
    (void)timeOurs(); // warm-up
    (void)timeFloor();
    for (int round = 0; round < rounds; ++round) {
        if (round % 2) {
            row.referenceTimes.push_back(timeFloor());
            row.oursTimes.push_back(timeOurs());
        } else {
            row.oursTimes.push_back(timeOurs());
            row.referenceTimes.push_back(timeFloor());
        }
    }
}

int run(int argc, char** argv) {
    int reps = 9;
    int coldRounds = kColdRounds;
    const char* only = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--cold-rounds") == 0) coldRounds = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--rows") == 0) only = argv[i + 1];
    }

    registerActionExecutionClasses();
    Registry::instance().setValue("Zorv.Actions", "undoStackLimit", Variant(kLimit));

    // Undo and redo work on a full journal that every round leaves as it found it.
    auto provider = makeRef<Provider>();
    auto executer = makeRef<ActionExecuter>(provider.get());
    for (std::int32_t i = 0; i < kLimit; ++i)
        if (!executer->execute(makeRef<TrivialAction>(false))) std::abort();
    if (provider->journal->countUndo() != kLimit) {
        std::fprintf(stderr, "the journal kept %d actions, not %d\n", provider->journal->countUndo(), kLimit);
        return 1;
    }
    RawJournal raw;
    for (std::int32_t i = 0; i < kLimit; ++i)
        (void)raw.execute(std::make_unique<RawAction>());

    std::vector<bench::PairedRow> rows;
    rows.push_back({"100,000 executes, merging off / deque", [] { executeOurs(false); },
                    [] { executeReference(false); }});
    rows.push_back(
        {"100,000 executes, merging on / deque", [] { executeOurs(true); }, [] { executeReference(true); }});
    // Many passes over one journal run from warm caches and show the journal's own work per step.
    rows.push_back({"50 x (1,000 undos, 1,000 redos) / deque",
                    [&provider] {
                        for (std::int32_t pass = 0; pass < kWarmUndoPasses; ++pass)
                            undoAndRedo(*provider->journal);
                    },
                    [&raw] {
                        for (std::int32_t pass = 0; pass < kWarmUndoPasses; ++pass)
                            undoAndRedo(raw);
                    }});
    if (only) std::erase_if(rows, [&](const bench::PairedRow& row) { return !std::strstr(row.name, only); });
    bench::runInterleaved(rows, reps);

    // One pass right after the edits, as an undo after an edit runs: in rounds of its own.
    constexpr const char* kFreshRow = "1,000 undos and 1,000 redos, fresh / deque";
    bench::PairedRow fresh{kFreshRow, {}, {}};
    if (!only || std::strstr(kFreshRow, only)) {
        runFreshRounds(fresh, coldRounds);
        rows.push_back(std::move(fresh));
    }
    std::printf("undo limit %d; the journal logs a line per action; goal: at most 4 times the floor\n",
                kLimit);
    bench::printPairedRows(rows, 42);
    for (const bench::PairedRow& row : rows)
        if (row.name == kFreshRow)
            std::printf(
                "the fresh row: %d rounds of its own, each on a fresh journal of %d executes per side; "
                "a step %.1f ns, the floor's %.1f ns (medians)\n",
                coldRounds, kActions, bench::median(row.oursTimes) * 1e9 / (2 * kUndos),
                bench::median(row.referenceTimes) * 1e9 / (2 * kUndos));
    benchmark::DoNotOptimize(counter);
    benchmark::DoNotOptimize(floor::calls);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }

// The undo journal's hot paths, each timed in the same run against a raw floor: 100,000 trivial actions
// through an ActionExecuter into a journal limited to 1,000 actions (merging off, then on), then 1,000
// undos and 1,000 redos, once and 50 times over. The floor allocates each action, calls a virtual execute
// (and merge) and keeps a bounded std::deque of std::unique_ptr. The journal's side includes its log line
// for every action. Goal: at most 4 times the floor.
//
//   action_journal_bench [--reps N] [--rows TEXT]   (--rows: only the rows whose name holds TEXT, to profile
//   one)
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

namespace tz {
namespace {

constexpr std::int32_t kActions = 100000;
constexpr std::int32_t kLimit = 1000;
constexpr std::int32_t kUndos = 1000;
constexpr std::int32_t kWarmUndoPasses = 50;

std::int64_t counter = 0;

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

/** The floor: what recording costs at the least. */
struct RawAction {
    virtual ~RawAction() = default;
    virtual bool execute() {
        ++counter;
        return true;
    }
    virtual bool merge(RawAction&) { return mergeable && ++counter != 0; }
    virtual void undo() { ++counter; }
    bool mergeable = false;
};

struct RawJournal {
    std::deque<std::unique_ptr<RawAction>> undoStack;
    std::deque<std::unique_ptr<RawAction>> redoStack;

    bool execute(std::unique_ptr<RawAction> action) {
        if (!undoStack.empty() && undoStack.back()->merge(*action)) return true;
        if (!action->execute()) return false;
        undoStack.push_back(std::move(action));
        if (undoStack.size() > std::size_t(kLimit)) undoStack.pop_front();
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

void executeOurs(bool mergeable) {
    auto provider = makeRef<Provider>();
    auto executer = makeRef<ActionExecuter>(provider.get());
    for (std::int32_t i = 0; i < kActions; ++i)
        if (!executer->execute(makeRef<TrivialAction>(mergeable))) std::abort();
}

void executeReference(bool mergeable) {
    RawJournal journal;
    for (std::int32_t i = 0; i < kActions; ++i) {
        auto action = std::make_unique<RawAction>();
        action->mergeable = mergeable;
        if (!journal.execute(std::move(action))) std::abort();
    }
}

int run(int argc, char** argv) {
    int reps = 9;
    const char* only = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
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
    // One pass starts from what the settled heap left in the caches, as an undo after an edit does; the
    // floor's side of many passes runs from warm caches and shows the journal's own work per step.
    const auto undoRow = [&](const char* name, std::int32_t passes) {
        rows.push_back({name,
                        [&provider, passes] {
                            ActionJournal& journal = *provider->journal;
                            for (std::int32_t pass = 0; pass < passes; ++pass) {
                                for (std::int32_t i = 0; i < kUndos; ++i)
                                    if (!journal.undo()) std::abort();
                                for (std::int32_t i = 0; i < kUndos; ++i)
                                    if (!journal.redo()) std::abort();
                            }
                        },
                        [&raw, passes] {
                            for (std::int32_t pass = 0; pass < passes; ++pass) {
                                for (std::int32_t i = 0; i < kUndos; ++i)
                                    raw.undo();
                                for (std::int32_t i = 0; i < kUndos; ++i)
                                    raw.redo();
                            }
                        }});
    };
    undoRow("1,000 undos and 1,000 redos / deque", 1);
    undoRow("50 x (1,000 undos, 1,000 redos) / deque", kWarmUndoPasses);
    if (only) std::erase_if(rows, [&](const bench::PairedRow& row) { return !std::strstr(row.name, only); });
    bench::runInterleaved(rows, reps);
    std::printf("undo limit %d; the journal logs a line per action; goal: at most 4 times the floor\n",
                kLimit);
    bench::printPairedRows(rows, 42);
    benchmark::DoNotOptimize(counter);
    return 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }

// A configured tool on the path a pointer takes: 10,000 pointer moves through a ConfigTool on a native
// script object (one "findAction", three property reads of the action, the cursor looked up in the
// theme), against calling the same script object's members directly, in the same run. Goal: at most 1.5
// times the floor, and no heap allocation per move; the allocations of one move are counted and shown.
// Rounds are interleaved, the side that goes first alternating, the heap settled before each side; the
// table shows medians.
//
//   config_tool_bench [--reps N]
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ScriptObject.h"
#include "foundation/objects/messages/Message.h"
#include "library/editing/scripts/ConfigTool.h"
#include "library/editing/view/EditView.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Events.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- counting allocations --------------------------------------------------------------------------------
// malloc, calloc and realloc forward to glibc's allocator and count: every allocation is seen.

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {
std::int64_t allocationCount = 0;
}

extern "C" void* malloc(std::size_t size) {
    ++allocationCount;
    return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    ++allocationCount;
    return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) {
    if (!block) ++allocationCount;
    return __libc_realloc(block, size);
}

extern "C" void free(void* block) { __libc_free(block); }

namespace tz {
namespace {

constexpr int kMoves = 10000;

/** The action: a cursor, a cross-hair wish and an ignored modifier, all properties. */
class ActionScript : public ScriptObject {
public:
    ActionScript() { cursor.setCString("pen"); }
    bool getProperty(Variant& value, const char* name) const override {
        if (std::strcmp(name, "cursor") == 0) {
            value = cursor;
            return true;
        }
        if (std::strcmp(name, "crossCursor") == 0) {
            value = Variant(std::int32_t(1));
            return true;
        }
        if (std::strcmp(name, "ignoreModifier") == 0) {
            value = Variant(std::int32_t(4));
            return true;
        }
        return false;
    }
    Variant cursor;
};

/** The configuration: "findAction" answers the one action. */
class ConfigScript : public ScriptObject {
public:
    bool invokeMethod(Variant& returnValue, IMessage& message) override {
        if (std::strcmp(message.getID().str(), "findAction") != 0) return false;
        returnValue.setObject(action.get());
        return true;
    }
    ObjectRef<ActionScript> action = makeRef<ActionScript>();
};

int run(int argc, char** argv) {
    int reps = 31;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::atoi(argv[i + 1]);

    registerToolStubClasses();
    auto script = makeRef<ConfigScript>();
    ObjectRef<IToolConfiguration> configuration =
        adoptRef(tz::queryInterface<IToolConfiguration>(script->asUnknown()));
    auto tool = makeRef<ConfigTool>(configuration);
    auto* view = new EditView();
    ObjectRef<IUnknown> owner = view->getView() ? adoptRef(static_cast<IUnknown*>(view->getView()))
                                                : adoptRef(static_cast<IUnknown*>(view->asUnknown()));
    MouseEvent move = MouseEvent::make(MouseEvent::kMove, Point(0, 0), 0);
    std::int64_t sink = 0;

    std::vector<bench::PairedRow> rows;
    rows.push_back({"10,000 moves through a ConfigTool",
                    [&] {
                        for (int i = 0; i < kMoves; ++i) {
                            move.position = Point(i & 0x3FF, i & 0xFF);
                            tool->onMouseMove(*view, move);
                        }
                        sink += tool->getIgnoreModifier();
                    },
                    [&] {
                        for (int i = 0; i < kMoves; ++i) {
                            move.position = Point(i & 0x3FF, i & 0xFF);
                            auto message = makeRef<Message>(MutableCString("findAction"));
                            Variant found;
                            script->invokeMethod(found, *message);
                            Variant value;
                            script->action->getProperty(value, "cursor");
                            script->action->getProperty(value, "crossCursor");
                            sink += value.asInt();
                            script->action->getProperty(value, "ignoreModifier");
                            sink += value.asInt();
                        }
                    }});
    bench::runInterleaved(rows, reps);
    bench::printPairedRows(rows, 40);

    // One more move, counted.
    tool->onMouseMove(*view, move);
    const std::int64_t before = allocationCount;
    for (int i = 0; i < 100; ++i)
        tool->onMouseMove(*view, move);
    std::printf("allocations per move: %.2f\n", static_cast<double>(allocationCount - before) / 100.0);
    std::printf("goal: ratio at most 1.50x, no allocation per move\n");
    return sink == 42 ? 1 : 0;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) { return tz::run(argc, argv); }

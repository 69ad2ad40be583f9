// Where a client's mirror keeps its heap: the "Corvane" tree built from the compiled-in host model as a
// client builds it (ZadavuComponent nodes, parameters from the model), measured while a second build runs
// (the first fills what the builder and the model keep). Prints the heap per parameter as mallinfo2 counts it
// (as client_sync_bench does, and with the blocks glibc maps on their own), the first build's, which
// also holds what later builds share, then every block the second build left behind, by what holds it: the
// body of each component and parameter class (found by walking the tree; one kept in a slab is listed
// with its place's size, and its slab among the rest), and the rest by the size glibc gave it. With
// --callers the rest is also listed by the code that asked for it (offsets in this program, for addr2line -f
// -C -e mirror_heap_bench).
//
//   mirror_heap_bench [--callers]
#include "bench/BenchSupport.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamBlocks.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/builder/ZadavuStartUp.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/model/ComponentModel.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cxxabi.h>
#include <map>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

// ---- counting allocator ----------------------------------------------------------------------------------
// Every block the program asks for goes through these while recording is on; a table without allocations of
// its own keeps the live ones with the size glibc gave them and, with --callers, who asked.

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

constexpr std::size_t kSlots = std::size_t{1} << 22; // far more than the tree's blocks
constexpr int kFrames = 6;

struct Slot {
    void* block;
    std::size_t size;
    void* callers[kFrames];
};

Slot slots[kSlots];
bool recording = false;
bool withCallers = false;
thread_local bool inside = false; // backtrace may allocate

std::size_t slotOf(const void* block) {
    auto key = reinterpret_cast<std::uintptr_t>(block);
    key ^= key >> 17;
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key >> 40) & (kSlots - 1);
}

void remember(void* block) {
    if (!recording || !block || inside) return;
    inside = true;
    std::size_t i = slotOf(block);
    while (slots[i].block)
        i = (i + 1) & (kSlots - 1);
    slots[i].block = block;
    slots[i].size = malloc_usable_size(block) + sizeof(std::size_t); // the chunk, header included
    std::memset(slots[i].callers, 0, sizeof slots[i].callers);
    if (withCallers) {
        void* frames[kFrames + 2];
        const int n = backtrace(frames, kFrames + 2);
        for (int f = 2; f < n; ++f)
            slots[i].callers[f - 2] = frames[f];
    }
    inside = false;
}

void forget(void* block) {
    if (!block) return;
    std::size_t i = slotOf(block);
    while (slots[i].block && slots[i].block != block)
        i = (i + 1) & (kSlots - 1);
    if (!slots[i].block) return;
    // Backward-shift deletion keeps every probe chain whole.
    std::size_t hole = i;
    for (std::size_t j = (i + 1) & (kSlots - 1); slots[j].block; j = (j + 1) & (kSlots - 1)) {
        const std::size_t home = slotOf(slots[j].block);
        if (((j - home) & (kSlots - 1)) >= ((j - hole) & (kSlots - 1))) {
            slots[hole] = slots[j];
            hole = j;
        }
    }
    slots[hole].block = nullptr;
}

} // namespace

extern "C" {
void* malloc(std::size_t size) {
    void* block = __libc_malloc(size);
    remember(block);
    return block;
}
void* calloc(std::size_t count, std::size_t size) {
    void* block = __libc_calloc(count, size);
    remember(block);
    return block;
}
void* realloc(void* block, std::size_t size) {
    forget(block);
    void* moved = __libc_realloc(block, size);
    remember(moved);
    return moved;
}
void free(void* block) {
    forget(block);
    __libc_free(block);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    void* block = __libc_memalign(alignment, size);
    remember(block);
    return block;
}
void* memalign(std::size_t alignment, std::size_t size) { return aligned_alloc(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* block = aligned_alloc(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}
}

namespace tz {
namespace {

std::string readableName(const std::type_info& type) {
    int status = 0;
    char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && text ? text : type.name();
    std::free(text);
    return name;
}

struct Share {
    std::int64_t blocks = 0;
    std::int64_t bytes = 0;
};

/** Bodies of the tree's objects: each found block is taken out of the table and counted under its class. */
struct Walk {
    std::map<std::string, Share> bodies;
    std::set<const void*> slabbed;
    std::int64_t components = 0;
    std::int64_t parameters = 0;

    void take(Object& object) {
        void* block = dynamic_cast<void*>(&object);
        std::size_t i = slotOf(block);
        while (slots[i].block && slots[i].block != block)
            i = (i + 1) & (kSlots - 1);
        if (!slots[i].block) {
            // A parameter or component in a slab (counted with the slabs below): its place, under its class.
            const bool slabClass =
                Parameter::castFrom(object.asUnknown()) || Component::cast(object.asUnknown());
            const std::size_t place = slabClass ? ParamBlocks::placeSize(block) : 0;
            if (place == 0 || !slabbed.insert(block).second)
                return; // seen already, or not made by this build
            Share& share = bodies[readableName(typeid(object)) + " (in slabs)"];
            share.blocks++;
            share.bytes += static_cast<std::int64_t>(place);
            return;
        }
        Share& share = bodies[readableName(typeid(object))];
        share.blocks++;
        share.bytes += static_cast<std::int64_t>(slots[i].size);
        forget(block);
    }

    void visit(Component& component) {
        ++components;
        take(component);
        parameters += component.parameterCount();
        for (std::int32_t i = 0; i < component.parameterCount(); ++i)
            if (Object* parameter = Object::castFrom(component.parameterAt(i))) take(*parameter);
        for (std::int32_t i = 0; i < component.countChildren(); ++i)
            if (auto* child = unknown_cast<Component>(component.getChild(i))) visit(*child);
    }
};

/** The bytes in use, by mallinfo2: the heap's chunks and the blocks glibc maps on their own (large ones). */
std::size_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

ObjectRef<ClientRootComponent> buildClient(ComponentModel& model) {
    auto root = makeRef<ClientRootComponent>();
    root->setSuspended(true);
    const auto builder = makeRef<UniversalComponentBuilder>(&model);
    if (!builder->buildFromTemplate(*root, "Corvane", &ZadavuComponent::typeInfo)) return {};
    return root;
}

} // namespace
} // namespace tz

int main(int argc, char** argv) {
    using namespace tz;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--callers") == 0) withCallers = true;

    registerZadavuFormats();
    const auto model = makeRef<ComponentModel>();
    if (!model->load(Url(String("resource:///corvane.xml")))) {
        std::fprintf(stderr, "corvane.xml did not load\n");
        return 1;
    }
    // The first build also makes what later builds share (the builder's and model's caches, the parameters'
    // shared names, title lists and list texts); its heap is printed for comparison, while it stands.
    bench::settleHeap();
    const std::size_t beforeFirst = heapInUse();
    std::size_t firstGrowth = 0;
    std::int64_t firstParameters = 0;
    if (const auto first = buildClient(*model)) {
        firstGrowth = heapInUse() - beforeFirst;
        Walk count;
        count.visit(*first);
        firstParameters = count.parameters;
    }
    bench::settleHeap();
    const std::size_t before = heapInUse();
    recording = true;
    const auto root = buildClient(*model);
    recording = false;
    const std::size_t after = heapInUse();
    if (!root) {
        std::fprintf(stderr, "Corvane was not built\n");
        return 1;
    }

    std::int64_t liveBlocks = 0;
    std::int64_t liveBytes = 0;
    for (const Slot& slot : slots)
        if (slot.block) {
            ++liveBlocks;
            liveBytes += static_cast<std::int64_t>(slot.size);
        }
    Walk walk;
    walk.visit(*root);
    const double perParameter = 1.0 / static_cast<double>(std::max<std::int64_t>(1, walk.parameters));
    std::printf("mirror: %lld components, %lld parameters; heap %.0f B per parameter (mallinfo2), "
                "%lld blocks, %.0f B per parameter (blocks kept)\n",
                static_cast<long long>(walk.components), static_cast<long long>(walk.parameters),
                static_cast<double>(after - before) * perParameter, static_cast<long long>(liveBlocks),
                static_cast<double>(liveBytes) * perParameter);

    std::printf("first build: %.0f B per parameter (mallinfo2, with what later builds share)\n",
                static_cast<double>(firstGrowth) /
                    static_cast<double>(std::max<std::int64_t>(1, firstParameters)));

    std::printf("\n%-44s %9s %9s %11s\n", "object bodies", "blocks", "B each", "B/param");
    std::vector<std::pair<std::string, Share>> bodies(walk.bodies.begin(), walk.bodies.end());
    std::sort(bodies.begin(), bodies.end(),
              [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
    for (const auto& [name, share] : bodies)
        std::printf("%-44s %9lld %9.0f %11.1f\n", name.c_str(), static_cast<long long>(share.blocks),
                    static_cast<double>(share.bytes) / static_cast<double>(share.blocks),
                    static_cast<double>(share.bytes) * perParameter);

    std::map<std::size_t, Share> sizes;
    for (const Slot& slot : slots)
        if (slot.block) {
            sizes[slot.size].blocks++;
            sizes[slot.size].bytes += static_cast<std::int64_t>(slot.size);
        }
    std::printf("\n%-44s %9s %9s %11s\n", "other blocks, by chunk size", "blocks", "", "B/param");
    for (const auto& [size, share] : sizes)
        if (share.bytes * 200 >= liveBytes) // the sizes that hold at least half a percent
            std::printf("%-44zu %9lld %9s %11.1f\n", size, static_cast<long long>(share.blocks), "",
                        static_cast<double>(share.bytes) * perParameter);

    if (withCallers) {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&slotOf), &self); // an address in this program
        const auto base = reinterpret_cast<std::uintptr_t>(self.dli_fbase);
        std::map<std::vector<std::uintptr_t>, Share> callers;
        for (const Slot& slot : slots)
            if (slot.block) {
                std::vector<std::uintptr_t> frames;
                for (void* frame : slot.callers)
                    if (frame) frames.push_back(reinterpret_cast<std::uintptr_t>(frame) - base);
                callers[frames].blocks++;
                callers[frames].bytes += static_cast<std::int64_t>(slot.size);
            }
        std::vector<std::pair<std::vector<std::uintptr_t>, Share>> sorted(callers.begin(), callers.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.second.bytes > b.second.bytes; });
        std::printf("\nother blocks, by caller (B/param, blocks, frames)\n");
        for (std::size_t i = 0; i < sorted.size() && i < 25; ++i) {
            std::printf("%8.1f %8lld ", static_cast<double>(sorted[i].second.bytes) * perParameter,
                        static_cast<long long>(sorted[i].second.blocks));
            for (std::uintptr_t frame : sorted[i].first)
                std::printf(" 0x%zx", static_cast<std::size_t>(frame));
            std::printf("\n");
        }
    }
    return 0;
}

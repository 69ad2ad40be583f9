// The program's memory: the program itself (its application, the in-process demo host, the SDL back end and
// the real run loop) at its start page, and with the demo open, its host window on the mixer page and
// playing, against meter_reference, a small SDL2 + cairo program drawing 16 meters in one window of the
// same size (the floor). Each runs in a process of its own on the display of DISPLAY, the order changing by
// round; each reads its resident, proportional and private memory from /proc/self/smaps_rollup once it has
// settled. Prints per round and the medians, the ratios to the floor, and where the program's memory goes:
// its mappings by kind (heap, program, libraries, fonts and text engine, GL driver, shared images) and the
// larger other libraries by file, then, from one more run of each state that labels every heap block by the
// library that asked for it, the heap by asker (text engine, images, GL driver, window system, the
// component trees' slabs before and after the demo opened, the program's other blocks), and what one more
// demo tree and one more client mirror cost when built beside the rest (the program builds its demo tree
// for the demo's first client). The start page is measured as well with preset libraries of 10,000 and
// 100,000 presets in the user's preset folder (packages of one kind, 50 folders): its resident memory and
// when its first window came (from the process's start to the run loop's first pass, the window shown)
// beside those of a start without presets. The program's settings and data go to a folder of the run's own,
// first written by one start that is not measured: its window takes the program's first size, whatever the
// user's settings hold, and those stay untouched. Under a private Xvfb:
//
//   cmake/run_with_xvfb.sh build/release/bench/program_memory_bench [--rounds N] [--settle S]
//       [--libraries 10000,100000]
//   program_memory_bench --side start|demo [--settle S] [--by-asker]   one program run
#include "app/mixer/DAWMixer.h"
#include "app/shell/app/CorvaneApp.h"
#include "app/shell/app/MainModule.h"
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/host/HostClasses.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "bench/PresetSettings.h"
#include "bench/ProcessUsage.h"
#include "bench/ProgramSide.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/app/Application.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamBlocks.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/PresetFile.h"
#include "platform/base/Counted.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/trunnel/TransportOptions.h"
#include "zadavu/builder/UniversalComponentBuilder.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/core/ZadavuComponent.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/discovery/NetworkItem.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// ---- labelled heap (--by-asker only) ---------------------------------------------------------------------
// Every block carries a 16-byte label in front (where the block from glibc starts and who asked), and live
// bytes are summed by asker. Off, each call goes straight to glibc; the resident figures come from runs
// with it off.

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

// The labelling code's own frames, skipped when the asker is looked for: kept in a section of their own,
// whose bounds the linker gives.
#define LABEL_CODE __attribute__((noinline, section("zadavu_label_code")))
extern "C" const char __start_zadavu_label_code[];
extern "C" const char __stop_zadavu_label_code[];

namespace {

enum Asker : std::uint32_t {
    kText,
    kImages,
    kGl,
    kWindowSystem,
    kSlabsAtStart,
    kSlabsLater,
    kProgramAtStart,
    kProgramLater,
    kOtherLibraries,
    kAskers
};
const char* const kAskerNames[kAskers] = {
    "fonts and text engine (pango, harfbuzz, fontconfig, freetype, icu)",
    "images (pixman, cairo, rsvg, png; window pixels, decoded images)",
    "GL driver (GL, dri, drm)",
    "window system (X11, xcb, SDL)",
    "component trees' slabs made up to the start page",
    "component trees' slabs made after the demo opened (demo tree, mirror)",
    "program's other blocks up to the start page",
    "program's other blocks after the demo opened",
    "other libraries (glib, xml, ssl, sqlite, libc, ...)",
};

constexpr std::uint32_t kLabelMark = 0x5A4D454Du; // never the upper half of a glibc chunk's size field
struct Label {
    void* start;         // what glibc gave
    std::uint32_t asker; // Asker
    std::uint32_t mark;  // kLabelMark: the block is labelled
};
static_assert(sizeof(Label) == 16);

bool labelling = false;
std::atomic<bool> demoOpened{false};
std::atomic<std::int64_t> liveBytes[kAskers];
thread_local bool insideLabel = false; // backtrace and dladdr may allocate

// Askers of return addresses already looked up; the table makes no allocation of its own. Mapped only
// for a labelled run: in the program's image it was 1 MB of resident pages that the program has not.
constexpr std::size_t kPlaces = std::size_t{1} << 16;
struct Place {
    std::atomic<std::uintptr_t> address; // set after kind: a reader that sees it sees its kind
    std::int32_t kind; // -1: a frame to look through (libc, libstdc++, glib's g_malloc); else an Asker
};
Place* places = nullptr;
std::uintptr_t programStart = 0, programEnd = 0;

bool named(const char* file, const char* part) { return file && std::strstr(file, part); }

std::int32_t kindOfFile(const char* file) {
    if (named(file, "/libc.so") || named(file, "/libstdc++") || named(file, "/libglib-2") ||
        named(file, "/libgcc_s") || named(file, "/ld-linux"))
        return -1;
    if (named(file, "pango") || named(file, "harfbuzz") || named(file, "fontconfig") ||
        named(file, "freetype") || named(file, "fribidi") || named(file, "libthai") ||
        named(file, "datrie") || named(file, "graphite2") || named(file, "libicu"))
        return kText;
    if (named(file, "pixman") || named(file, "cairo") || named(file, "rsvg") || named(file, "png") ||
        named(file, "jpeg") || named(file, "pixbuf"))
        return kImages;
    if (named(file, "libGL") || named(file, "libEGL") || named(file, "_dri") || named(file, "gallium") ||
        named(file, "glapi") || named(file, "libdrm") || named(file, "LLVM"))
        return kGl;
    if (named(file, "libX") || named(file, "libxcb") || named(file, "SDL2") || named(file, "xkb"))
        return kWindowSystem;
    return kOtherLibraries;
}

std::int32_t kindOfAddress(std::uintptr_t address) {
    if (address >= programStart && address < programEnd) return kProgramAtStart;
    std::size_t slot = (address * 0x9E3779B97F4A7C15ull) >> 48;
    for (std::size_t probe = 0; probe < 64; ++probe, slot = (slot + 1) & (kPlaces - 1)) {
        const std::uintptr_t held = places[slot].address.load(std::memory_order_acquire);
        if (held == address) return places[slot].kind;
        if (held == 0) {
            Dl_info info{};
            const std::int32_t kind = dladdr(reinterpret_cast<void*>(address), &info)
                                          ? kindOfFile(info.dli_fname)
                                          : std::int32_t{kOtherLibraries};
            std::uintptr_t empty = 0;
            // Two threads may look up at once: the first to claim the slot writes it, the other just answers.
            if (places[slot].address.compare_exchange_strong(empty, ~std::uintptr_t{0})) {
                places[slot].kind = kind;
                places[slot].address.store(address, std::memory_order_release);
            }
            return kind;
        }
    }
    return kOtherLibraries; // a full neighbourhood: rare, counted among the others
}

/** The first asker below the allocator; cairo and pixman asked by the text engine (its glyph caches and
    scaled fonts) count as the text engine's. */
LABEL_CODE std::uint32_t askerOf(std::size_t size) {
    void* frames[16];
    const int count = backtrace(frames, 16);
    std::int32_t first = -1;
    for (int i = 0; i < count; ++i) {
        const auto* frame = static_cast<const char*>(frames[i]);
        if (frame >= __start_zadavu_label_code && frame < __stop_zadavu_label_code) continue;
        const std::int32_t kind = kindOfAddress(reinterpret_cast<std::uintptr_t>(frames[i]));
        if (kind < 0) continue;
        if (first < 0) first = kind;
        if (first != kImages || kind == kText) {
            first = kind == kText ? kind : first;
            break;
        }
    }
    const bool later = demoOpened.load(std::memory_order_relaxed);
    if (first == kProgramAtStart && size == tz::ParamBlocks::kSlabBytes)
        return later ? kSlabsLater : kSlabsAtStart;
    if (first == kProgramAtStart) return later ? kProgramLater : kProgramAtStart;
    return first < 0 ? kOtherLibraries : static_cast<std::uint32_t>(first);
}

/** glibc's malloc_usable_size, read from the chunk's size word as glibc reads it (the exported name is
    taken by this program's own, which must answer for labelled blocks too). */
std::size_t glibcUsableSize(void* block) {
    if (!block) return 0;
    const std::size_t word = static_cast<const std::size_t*>(block)[-1];
    const std::size_t chunk = word & ~std::size_t{7};
    return (word & 2) ? chunk - 16 : chunk - 8; // mapped on its own: two header words
}

std::size_t sizeOf(void* block, const Label& label) {
    return glibcUsableSize(label.start) -
           static_cast<std::size_t>(static_cast<char*>(block) - static_cast<char*>(label.start));
}

LABEL_CODE void* labelled(void* start, std::size_t offset, std::size_t size) {
    if (!start) return nullptr;
    auto* label = reinterpret_cast<Label*>(static_cast<char*>(start) + offset) - 1;
    label->start = start;
    label->asker = kOtherLibraries;
    if (!insideLabel) {
        insideLabel = true;
        label->asker = askerOf(size);
        insideLabel = false;
    }
    label->mark = kLabelMark;
    liveBytes[label->asker] += static_cast<std::int64_t>(sizeOf(label + 1, *label));
    return label + 1;
}

Label* labelOf(void* block) {
    if (!block) return nullptr;
    auto* label = static_cast<Label*>(block) - 1;
    return label->mark == kLabelMark ? label : nullptr;
}

LABEL_CODE void* labelledAligned(std::size_t alignment, std::size_t size) {
    if (alignment <= 16) return labelled(__libc_malloc(size + sizeof(Label)), sizeof(Label), size);
    return labelled(__libc_memalign(alignment, size + alignment), alignment, size);
}

} // namespace

extern "C" {
LABEL_CODE void* malloc(std::size_t size) {
    if (!labelling) return __libc_malloc(size);
    return labelled(__libc_malloc(size + sizeof(Label)), sizeof(Label), size);
}
LABEL_CODE void free(void* block) {
    Label* label = labelOf(block);
    if (!label) return __libc_free(block);
    liveBytes[label->asker] -= static_cast<std::int64_t>(sizeOf(block, *label));
    label->mark = 0;
    __libc_free(label->start);
}
LABEL_CODE void* calloc(std::size_t count, std::size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    void* block = malloc(count * size);
    if (block) std::memset(block, 0, count * size);
    return block;
}
LABEL_CODE void* realloc(void* block, std::size_t size) {
    Label* label = labelOf(block);
    if (!label && (!labelling || !block)) {
        if (!block) return malloc(size);
        return __libc_realloc(block, size);
    }
    void* moved = malloc(size);
    if (!moved) return nullptr;
    const std::size_t old = label ? sizeOf(block, *label) : glibcUsableSize(block);
    std::memcpy(moved, block, std::min(old, size));
    free(block);
    return moved;
}
LABEL_CODE void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (!labelling) return __libc_memalign(alignment, size);
    return labelledAligned(alignment, size);
}
LABEL_CODE void* memalign(std::size_t alignment, std::size_t size) { return aligned_alloc(alignment, size); }
LABEL_CODE int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* block = aligned_alloc(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}
std::size_t malloc_usable_size(void* block) {
    if (const Label* label = labelOf(block)) return sizeOf(block, *label);
    return glibcUsableSize(block);
}
LABEL_CODE void* valloc(std::size_t size) {
    return aligned_alloc(static_cast<std::size_t>(getpagesize()), size);
}
}

namespace {

using namespace tz;

using bench::medianOf;

// ---- mappings by kind -----------------------------------------------------------------------------------

struct Share {
    double resident = 0;
    double priv = 0;
};

const char* mappingKind(const std::string& path) {
    if (path.empty() || path == "[heap]" || path.rfind("[anon", 0) == 0) return "heap and anonymous";
    if (path[0] == '[') return "stacks and kernel pages";
    if (path.find("/fonts/") != std::string::npos || path.find("fontconfig") != std::string::npos ||
        path.find("pango") != std::string::npos || path.find("harfbuzz") != std::string::npos ||
        path.find("freetype") != std::string::npos || path.find("fribidi") != std::string::npos ||
        path.find("libicu") != std::string::npos || path.find("graphite2") != std::string::npos ||
        path.find("libthai") != std::string::npos || path.find("datrie") != std::string::npos)
        return "fonts and text engine (files and code)";
    if (path.find("libGL") != std::string::npos || path.find("_dri") != std::string::npos ||
        path.find("/dev/dri") != std::string::npos || path.find("glapi") != std::string::npos ||
        path.find("libdrm") != std::string::npos || path.find("LLVM") != std::string::npos ||
        path.find("libEGL") != std::string::npos || path.find("gallium") != std::string::npos)
        return "GL driver";
    if (path.rfind("/SYSV", 0) == 0 || path.rfind("/dev/shm", 0) == 0 || path.rfind("/memfd", 0) == 0)
        return "shared images (window pixels shared with X)";
    if (path.find(".so") != std::string::npos) return "other libraries (code and data)";
    return "program (code, data, compiled-in resources)";
}

/** The mappings by kind, and the other libraries each by its file (what a library loaded on demand adds). */
std::map<std::string, Share> mappingsByKind(std::map<std::string, Share>* libraries = nullptr) {
    std::map<std::string, Share> kinds;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    std::string kind = "heap and anonymous";
    Share* library = nullptr;
    while (std::getline(smaps, line)) {
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
            line.find('-') < line.find(' ')) {
            // address perms offset dev inode [path]
            std::size_t at = 0;
            for (int field = 0; field < 5 && at != std::string::npos; ++field)
                at = line.find_first_not_of(' ', line.find(' ', at));
            const std::string path = at == std::string::npos ? std::string() : line.substr(at);
            kind = mappingKind(path);
            library = libraries && std::strcmp(kind.c_str(), "other libraries (code and data)") == 0
                          ? &(*libraries)[path.substr(path.rfind('/') + 1)]
                          : nullptr;
            continue;
        }
        const auto value = [&](const char* name) {
            const std::size_t length = std::strlen(name);
            return line.compare(0, length, name) == 0 ? std::atof(line.c_str() + length) / 1024.0 : 0.0;
        };
        const double resident = value("Rss:");
        const double priv = value("Private_Clean:") + value("Private_Dirty:");
        kinds[kind].resident += resident;
        kinds[kind].priv += priv;
        if (library) library->resident += resident, library->priv += priv;
    }
    return kinds;
}

double heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

/** What one more of each tree costs in heap, built beside the rest and released. */
void printTreeCosts() {
    double before = heapInUse();
    {
        const auto demo = makeRef<DAWDemoComponent>();
        std::printf("  one more demo tree (a DAWDemoComponent, not serving): %.1f MB heap\n",
                    heapInUse() - before);
    }
    before = heapInUse();
    {
        const auto root = makeRef<ClientRootComponent>();
        root->setSuspended(true);
        UniversalComponentBuilder& builder = getDAWComponentBuilder();
        const bool deferred = builder.getDeferLoopContents();
        builder.setDeferLoopContents(true); // as the host client's mirror is built
        builder.buildFromTemplate(*root, "Corvane", &ZadavuComponent::typeInfo);
        builder.setDeferLoopContents(deferred);
        std::printf("  one more client mirror (\"Corvane\" as the host client builds it): %.1f MB heap\n",
                    heapInUse() - before);
    }
}

/** Seconds since this process started, as the kernel counts them (to its clock tick); -1 unknown. */
double secondsSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The command name may hold spaces: the fields after it follow its closing parenthesis (field 3 on).
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    unsigned long long startTicks = 0;
    for (int number = 3; number <= 22 && fields >> field; number++)
        if (number == 22) startTicks = std::strtoull(field.c_str(), nullptr, 10);
    timespec now{};
    if (startTicks == 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
           static_cast<double>(startTicks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/** Drives the program as a user would, to the state measured, then prints and quits. */
class Driver final : public bench::StepDriver {
public:
    bool demo = false;
    bool byAsker = false;
    double settle = 8;

private:
    void onStep(std::int64_t now) override {
        // The run loop's first pass: start-up is done and the first window shown.
        if (firstWindow < 0) firstWindow = secondsSinceProcessStart();
        switch (step) {
        case kOpen:
            if (!demo) {
                step = kMeasure;
                due = now + static_cast<std::int64_t>(settle * 1000);
                return;
            }
            demoOpened = true;
            if (giveUpAt == 0) giveUpAt = now + kPatience;
            if (DAWNetworkManager* hosts = DAWNetworkManager::peekInstance(); hosts && hosts->openDemo())
                step = kSync;
            due = now + 50;
            return;
        case kSync: {
            ControlPanelItem* item = nullptr;
            DAWClientComponent* client = bench::synchronisedClient(item);
            if (!client && now > giveUpAt) {
                std::printf("the demo did not open within %lld s: %s\n",
                            static_cast<long long>(kPatience / 1000),
                            !item                     ? "no open host item"
                            : !item->isSynchronized() ? "its client is not synchronised"
                                                      : "its window is not shown");
                std::fflush(stdout);
                step = kDone;
                ZorvGetGUI().quit(1);
                return;
            }
            if (!client) {
                due = now + 50;
                return;
            }
            bench::showMixerAndPlay(*client);
            step = kMeasure;
            due = now + static_cast<std::int64_t>(settle * 1000);
            return;
        }
        case kMeasure:
            measure();
            step = kDone;
            due = IIdleTask::kNeverDue;
            ZorvGetGUI().quit(0);
            return;
        case kDone:
            due = IIdleTask::kNeverDue;
            return;
        }
    }

    enum Step { kOpen, kSync, kMeasure, kDone };
    static constexpr std::int64_t kPatience = 60000; // ms for the demo to open and synchronise
    Step step = kOpen;
    std::int64_t giveUpAt = 0;
    double firstWindow = -1;

    void measure() {
        const MemoryRollup memory = readMemoryRollup();
        IGUI& gui = ZorvGetGUI();
        const Rect size = gui.countWindows() > 0 ? gui.getWindow(0)->getSize() : Rect();
        std::printf("rss=%.1f pss=%.1f private=%.1f width=%d height=%d windows=%d firstwindow=%.3f\n",
                    memory.resident, memory.proportional, memory.priv, size.width(), size.height(),
                    gui.countWindows(), firstWindow);
        if (demo) {
            auto* app = static_cast<CorvaneApp*>(Application::getCurrent());
            auto* host = app && app->getDemoHost()
                             ? unknown_cast<DAWDemoComponent>(app->getDemoHost()->asUnknown())
                             : nullptr;
            if (!host || !host->isPlaying()) std::printf("the demo host does not play\n");
        }
        if (!byAsker) {
            std::map<std::string, Share> libraries;
            for (const auto& [kind, share] : mappingsByKind(&libraries))
                std::printf("mapping %.1f %.1f %s\n", share.resident, share.priv, kind.c_str());
            // Private pages of a library move with what other processes map; its resident ones do not.
            std::printf("other libraries of 0.5 MB resident or more (resident / private):");
            for (const auto& [name, share] : libraries)
                if (share.resident >= 0.5)
                    std::printf(" %s %.1f/%.1f", name.c_str(), share.resident, share.priv);
            std::printf("\n");
            std::printf("heap in use %.1f MB (mallinfo2; %.1f MB free in the arenas), of it %.1f MB in %lld "
                        "component tree slabs\n",
                        heapInUse(), static_cast<double>(mallinfo2().fordblks) / (1024.0 * 1024.0),
                        static_cast<double>(ParamBlocks::slabCount() * ParamBlocks::kSlabBytes) /
                            (1024.0 * 1024.0),
                        static_cast<long long>(ParamBlocks::slabCount()));
            std::fflush(stdout);
            return;
        }
        labelling = false;
        std::int64_t total = 0;
        for (const auto& live : liveBytes)
            total += live.load();
        std::printf("heap by asker (live bytes, labels not counted): %.1f MB\n",
                    static_cast<double>(total) / (1024.0 * 1024.0));
        for (std::uint32_t i = 0; i < kAskers; ++i)
            std::printf("  %6.1f MB  %s\n", static_cast<double>(liveBytes[i].load()) / (1024.0 * 1024.0),
                        kAskerNames[i]);
        printTreeCosts();
        std::fflush(stdout);
    }
};

int runProgramSide(bool demo, bool byAsker, double settle) {
    if (byAsker) {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&runProgramSide), &self);
        // The program's own code: from its load address to the end of its text, read from its mappings.
        std::ifstream maps("/proc/self/maps");
        std::string line;
        const auto base = reinterpret_cast<std::uintptr_t>(self.dli_fbase);
        while (std::getline(maps, line)) {
            std::uintptr_t from = 0, to = 0;
            char perms[8] = {};
            if (std::sscanf(line.c_str(), "%zx-%zx %7s", &from, &to, perms) != 3) continue;
            if (from >= base && perms[2] == 'x' && line.find(self.dli_fname) != std::string::npos) {
                programStart = from;
                programEnd = to;
            }
        }
        void* table = mmap(nullptr, sizeof(Place) * kPlaces, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (table == MAP_FAILED) return 1;
        places = static_cast<Place*>(table); // zero-filled: every slot empty
        void* warm[4];
        backtrace(warm, 4); // loads the unwinder before any block is labelled
        labelling = true;
    }
    static Driver driver;
    driver.demo = demo;
    driver.byAsker = byAsker;
    driver.settle = settle;
    return bench::runProgramWith("program_memory_bench", [] { driver.start(); });
}

struct Sample {
    double resident = 0;
    double proportional = 0;
    double priv = 0;
    int width = 0;
    int height = 0;
    double firstWindow = -1;        // seconds from the process's start
    std::vector<std::string> lines; // everything else it printed
};

bool runSide(const std::string& command, Sample& out) {
    out = Sample();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char line[1024];
    bool found = false;
    while (std::fgets(line, sizeof line, pipe)) {
        double cpu = 0, frames = 0;
        if (std::sscanf(line, "rss=%lf pss=%lf private=%lf width=%d height=%d", &out.resident,
                        &out.proportional, &out.priv, &out.width, &out.height) >= 3) {
            found = true;
            if (const char* at = std::strstr(line, "firstwindow=")) out.firstWindow = std::atof(at + 12);
        } else if (std::sscanf(line, "cpu=%lf frames=%lf rss=%lf private=%lf", &cpu, &frames, &out.resident,
                               &out.priv) == 4)
            found = true;
        else
            out.lines.emplace_back(line);
    }
    return pclose(pipe) == 0 && found;
}

void printLines(const Sample& sample, const char* prefix) {
    for (const std::string& line : sample.lines)
        std::printf("%s%s", prefix, line.c_str());
}

/** count presets of one kind in the user's preset folder below dataHome, in 50 folders: one package written
    by the program's writer, the others copies of it (the writer syncs each file to disk, minutes for
    100,000). */
bool writeLibrary(const std::string& dataHome, int count) {
    registerPresetClasses();
    const std::string model = dataHome + "/Synth.preset"; // beside the program's folder, not in it
    std::error_code error;
    std::filesystem::create_directories(dataHome, error);
    Url file;
    file.fromPosixPath(model.c_str(), IUrl::kFile);
    auto info = makeRef<PackageInfo>();
    MetaInfo::setTitle(*info, String("Synth"));
    Attributes::setString(*info, MetaInfo::kClassCategory, String("Synth"));
    if (error || !makeRef<PresetFile>(file, info.get())->store(makeRef<bench::PresetSettings>()->asUnknown()))
        return false;
    const std::string kind = dataHome + "/Tessaro Zadavu/Presets/(Unknown Vendor)/Synth/";
    for (int i = 0; i < count && !error; i++) {
        const std::string folder =
            kind + "Group" + std::to_string(i % 5) + "/Folder" + std::to_string(i % 50);
        if (i < 50) std::filesystem::create_directories(folder, error);
        if (!error)
            std::filesystem::copy_file(model, folder + "/Synth " + std::to_string(i) + ".preset", error);
    }
    return !error;
}

/** The machine's load averages over 1, 5 and 15 minutes, as the kernel gives them. */
std::string loadAverages() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

/** A start page measured with a preset library of count presets (none: 0), its data in dataHome. */
struct StartSide {
    int count = 0;
    std::string dataHome;
    Sample last;
    std::vector<double> rss, priv, firstWindow, ratio;
};

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    double settle = 8;
    bool byAsker = false;
    std::string side;
    std::vector<int> librarySizes = {10000, 100000};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&] { return i + 1 < argc ? argv[++i] : "0"; };
        if (arg == "--rounds")
            rounds = std::max(1, std::atoi(next()));
        else if (arg == "--settle")
            settle = std::max(1.0, std::atof(next()));
        else if (arg == "--side")
            side = next();
        else if (arg == "--by-asker")
            byAsker = true;
        else if (arg == "--libraries") {
            librarySizes.clear();
            for (const char* at = next(); *at;) {
                char* end = nullptr;
                const long size = std::strtol(at, &end, 10);
                if (end == at) break;
                if (size > 0) librarySizes.push_back(static_cast<int>(size));
                at = *end == ',' ? end + 1 : end;
            }
        }
    }
    if (side == "start" || side == "demo") return runProgramSide(side == "demo", byAsker, settle);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "program_memory_bench: no DISPLAY; run it under Xvfb\n");
        return 2;
    }
    const std::string folder = bench::ownFolder();
    const std::string settleText = " --settle " + std::to_string(settle);
    test::TemporaryFolder home;
    if (!home.isValid()) {
        std::fprintf(stderr, "program_memory_bench: no folder for the program's settings\n");
        return 1;
    }
    ::setenv("XDG_CONFIG_HOME", home.at("config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.at("data").c_str(), 1);
    std::printf("load averages at the start: %s\n", loadAverages().c_str());
    std::vector<StartSide> starts(1 + librarySizes.size());
    starts[0].dataHome = home.at("data");
    for (std::size_t at = 0; at < librarySizes.size(); ++at) {
        StartSide& library = starts[at + 1];
        library.count = librarySizes[at];
        library.dataHome = home.at("data-" + std::to_string(library.count));
        if (!writeLibrary(library.dataHome, library.count)) {
            std::fprintf(stderr, "program_memory_bench: the library of %d presets was not written\n",
                         library.count);
            return 1;
        }
    }
    if (Sample first; !runSide(folder + "/program_memory_bench --side start" + settleText, first))
        std::printf("the first start (not measured) failed\n");
    std::vector<double> demoRss, floorRss, demoPriv, floorPriv;
    Sample demo, floor;
    int width = 0, height = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::function<void()>> sides;
        for (StartSide& started : starts)
            sides.emplace_back([&, round] {
                const std::string data = "XDG_DATA_HOME='" + started.dataHome + "' ";
                if (!runSide(data + folder + "/program_memory_bench --side start" + settleText, started.last))
                    std::printf("round %d: the start page side (%d presets) failed\n", round, started.count);
                if (started.last.width > 0) width = started.last.width, height = started.last.height;
            });
        sides.emplace_back([&, round] {
            // The floor's window takes the start page's size (the program's main window).
            if (!runSide(folder + "/meter_reference --surface --width " +
                             std::to_string(width > 0 ? width : 1024) + " --height " +
                             std::to_string(height > 0 ? height : 600) + " --seconds " +
                             std::to_string(std::max(1.0, settle - 2)),
                         floor))
                std::printf("round %d: the floor failed\n", round);
        });
        sides.emplace_back([&, round] {
            if (!runSide(folder + "/program_memory_bench --side demo" + settleText, demo))
                std::printf("round %d: the demo side failed\n", round);
        });
        // The order turns by round; the start page without presets goes first in the first round, so the
        // floor takes its window's size.
        for (std::size_t at = 0; at < sides.size(); ++at)
            sides[(at + static_cast<std::size_t>(round)) % sides.size()]();
        std::printf("round %d:", round);
        for (StartSide& started : starts) {
            std::printf(" start page (%d presets) rss %.1f private %.1f MB, first window %.2f s |",
                        started.count, started.last.resident, started.last.priv, started.last.firstWindow);
            started.rss.push_back(started.last.resident), started.priv.push_back(started.last.priv);
            started.firstWindow.push_back(started.last.firstWindow);
            if (floor.resident > 0) started.ratio.push_back(started.last.resident / floor.resident);
        }
        std::printf(" demo playing rss %.1f private %.1f MB | floor rss %.1f private %.1f MB (%dx%d)\n",
                    demo.resident, demo.priv, floor.resident, floor.priv, width, height);
        demoRss.push_back(demo.resident), demoPriv.push_back(demo.priv);
        floorRss.push_back(floor.resident), floorPriv.push_back(floor.priv);
    }
    std::printf("\nmedians (MB):                        resident  private  first window\n");
    std::printf("  floor (one window)                 %8.1f %8.1f\n", medianOf(floorRss),
                medianOf(floorPriv));
    for (StartSide& started : starts)
        std::printf(
            "  start page, %7d presets         %8.1f %8.1f  %6.2f s   %.2fx the floor's resident (goal 2x), "
            "median ratio %.2f\n",
            started.count, medianOf(started.rss), medianOf(started.priv), medianOf(started.firstWindow),
            medianOf(floorRss) > 0 ? medianOf(started.rss) / medianOf(floorRss) : 0, medianOf(started.ratio));
    std::printf("  demo playing (mixer)               %8.1f %8.1f            goal at most 64 MB resident\n",
                medianOf(demoRss), medianOf(demoPriv));
    std::printf("load averages at the end: %s\n", loadAverages().c_str());
    Sample& start = starts[0].last;

    std::printf("\nwhere it goes, by mapping (MB resident / private), last round:\n");
    for (const Sample* sample : {&start, &demo}) {
        std::printf(" %s\n", sample == &start ? "start page" : "demo playing");
        for (const std::string& line : sample->lines) {
            double resident = 0, priv = 0;
            int at = 0;
            if (std::sscanf(line.c_str(), "mapping %lf %lf %n", &resident, &priv, &at) == 2)
                std::printf("  %6.1f %6.1f  %s", resident, priv, line.c_str() + at);
            else
                std::printf("  %s", line.c_str());
        }
    }
    std::printf("\nthe heap by asker (one labelled run of each):\n");
    for (const char* which : {"start", "demo"}) {
        Sample labelledRun;
        std::printf(" %s\n", std::strcmp(which, "start") == 0 ? "start page" : "demo playing");
        if (!runSide(folder + "/program_memory_bench --by-asker --side " + which + settleText, labelledRun))
            std::printf("  the labelled run failed\n");
        printLines(labelledRun, "  ");
    }
    return 0;
}

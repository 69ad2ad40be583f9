// The mixer page's cost while the demo plays: the program itself (its application, the in-process demo
// host, its host window switched to the mixer page, the SDL back end and the real run loop) against
// meter_reference, a small SDL2 + cairo program animating 16 meters in a window of the same size, one frame
// of its own per frame the program presented, shown the same way. Each side runs in a process of its own
// on the display of DISPLAY, sides alternating by round; a side measures its own CPU time (every thread)
// over 10 s after a warm-up. Prints per round and the medians: CPU seconds per wall second, frames per
// second, resident memory, and the ratio program / reference. Under a private Xvfb:
//
//   cmake/run_with_xvfb.sh build/release/bench/mixer_page_bench [--rounds N] [--seconds S]
//   mixer_page_bench --side program [--seconds S] [--warmup S] [--threads] [--picture PNG]   one program run
//
// Both sides show their windows as the program does: through the window surface, or through the renderer
// SDL_RENDER_DRIVER names (opengl, software). --threads prints the program's CPU by thread and its frames
// by window; --picture writes the host window at the start and the end of the measured span.
#include "app/mixer/DAWMixer.h"
#include "app/shell/app/CorvaneApp.h"
#include "app/shell/app/MainModule.h"
#include "app/shell/demo/DAWDemoComponent.h"
#include "app/shell/host/DAWClientComponent.h"
#include "app/shell/hostlist/DAWNetworkManager.h"
#include "bench/ProcessUsage.h"
#include "bench/ProgramSide.h"
#include "framework/application/app/Application.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/WindowManager.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/View.h"
#include "platform/gui/window/SdlBackend.h"
#include "platform/gui/window/testing/SdlBackendTesting.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/trunnel/TransportOptions.h"
#include "zadavu/discovery/ControlPanelManager.h"
#include "zadavu/discovery/NetworkItem.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tz;

/** CPU ticks of each thread of this process by its name (threads of one name summed). */
std::map<std::string, long> threadTicks() {
    std::map<std::string, long> ticks;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return ticks;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto open = text.find('(');
        const auto close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string name = text.substr(open + 1, close - open - 1);
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        long user = 0;
        long system = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) user = std::atol(field.c_str());
            if (i == 15) system = std::atol(field.c_str());
        }
        ticks[name] += user + system;
    }
    closedir(tasks);
    return ticks;
}

using bench::medianOf;

/** Drives the program as a user would: opens the demo, shows the mixer page, presses play, then measures
    and quits. Due only when its next step is. */
class Driver final : public bench::StepDriver {
public:
    double seconds = 10;
    double warmup = 3;
    bool threads = false;
    std::string picture; // where the host window's last frame goes, when given

private:
    void onStep(std::int64_t now) override {
        switch (step) {
        case kOpen:
            if (rssAtStart == 0) rssAtStart = residentMegabytes();
            if (DAWNetworkManager* hosts = DAWNetworkManager::peekInstance(); hosts && hosts->openDemo())
                step = kSync;
            due = now + 50;
            return;
        case kSync: {
            ControlPanelItem* item = nullptr;
            DAWClientComponent* client = bench::synchronisedClient(item);
            if (!client) {
                due = now + 50;
                return;
            }
            rssBeforePlay = residentMegabytes();
            bench::showMixerAndPlay(*client);
            window = ZorvGetWindowManager().getWindowView(item->getWindowId().c_str());
            step = kWarm;
            due = now + static_cast<std::int64_t>(warmup * 1000);
            return;
        }
        case kWarm:
            if (!picture.empty()) writePicture(picture + ".start.png");
            step = kMeasure;
            cpuAtStart = selfCpuSeconds();
            wallAtStart = std::chrono::steady_clock::now();
            ticksAtStart = threadTicks();
            framesAtStart = frames();
            due = now + static_cast<std::int64_t>(seconds * 1000);
            return;
        case kMeasure: {
            const double cpu = selfCpuSeconds() - cpuAtStart;
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wallAtStart).count();
            const Rect size = window ? window->getSize() : Rect();
            std::printf("cpu=%.4f frames=%.1f rss=%.1f width=%d height=%d\n", cpu / wall,
                        static_cast<double>(frames() - framesAtStart) / wall, residentMegabytes(),
                        size.width(), size.height());
            if (!picture.empty()) writePicture(picture);
            if (threads) {
                std::printf(
                    "  resident: %.1f MB up to the start page, %.1f MB with the demo's client synchronised\n",
                    rssAtStart, rssBeforePlay);
                IGUI& gui = ZorvGetGUI();
                auto* sdl = dynamic_cast<SdlBackend*>(&gui.getBackend());
                for (std::int32_t i = 0; sdl && i < gui.countWindows(); ++i)
                    if (NativeView* view = NativeView::from(gui.getWindow(i)); view && view->windowState())
                        std::printf("  window %d (%dx%d): %d frames in all\n", i, view->getSize().width(),
                                    view->getSize().height(),
                                    sdlCountFramesForTesting(*sdl, view->windowState()->id));
                const long hz = sysconf(_SC_CLK_TCK);
                for (const auto& [name, ticks] : threadTicks()) {
                    const long before = ticksAtStart.count(name) ? ticksAtStart[name] : 0;
                    std::printf("  thread %-16s %.3f\n", name.c_str(),
                                static_cast<double>(ticks - before) / static_cast<double>(hz) / wall);
                }
            }
            auto* app = static_cast<CorvaneApp*>(Application::getCurrent());
            auto* demo = app && app->getDemoHost()
                             ? unknown_cast<DAWDemoComponent>(app->getDemoHost()->asUnknown())
                             : nullptr;
            if (!demo || !demo->isPlaying()) std::printf("the demo host does not play\n");
            std::fflush(stdout);
            step = kDone;
            due = IIdleTask::kNeverDue;
            ZorvGetGUI().quit(0);
            return;
        }
        case kDone:
            due = IIdleTask::kNeverDue;
            return;
        }
    }

    enum Step { kOpen, kSync, kWarm, kMeasure, kDone };
    Step step = kOpen;
    IView* window = nullptr;
    double cpuAtStart = 0;
    std::chrono::steady_clock::time_point wallAtStart;
    std::map<std::string, long> ticksAtStart;
    std::int64_t framesAtStart = 0;
    double rssAtStart = 0;    // before the demo's window opened
    double rssBeforePlay = 0; // once its client is synchronised

    void writePicture(const std::string& path) {
        auto* sdl = dynamic_cast<SdlBackend*>(&ZorvGetGUI().getBackend());
        NativeView* view = NativeView::from(window);
        ObjectRef<IBitmap> shown = adoptRef(sdl && view && view->windowState()
                                                ? sdlReadWindowForTesting(*sdl, view->windowState()->id)
                                                : nullptr);
        if (!shown || !ZorvWritePngFile(shown.get(), path.c_str())) std::printf("no picture of the window\n");
    }

    /** Frames the back end presented, over the program's windows. */
    static std::int64_t frames() {
        std::int64_t count = 0;
        IGUI& gui = ZorvGetGUI();
        auto* sdl = dynamic_cast<SdlBackend*>(&gui.getBackend());
        for (std::int32_t i = 0; sdl && i < gui.countWindows(); ++i)
            if (NativeView* view = NativeView::from(gui.getWindow(i)); view && view->windowState())
                count += sdlCountFramesForTesting(*sdl, view->windowState()->id);
        return count;
    }
};

int runProgramSide(double seconds, double warmup, bool threads, const std::string& picture) {
    static Driver driver;
    driver.seconds = seconds;
    driver.warmup = warmup;
    driver.threads = threads;
    driver.picture = picture;
    return bench::runProgramWith("mixer_page_bench", [] { driver.start(); });
}

struct Sample {
    double cpu = 0;
    double frames = 0;
    double rss = 0;
    int width = 0;
    int height = 0;
};

bool runSide(const std::string& command, Sample& out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char line[512];
    bool found = false;
    while (std::fgets(line, sizeof line, pipe)) {
        if (std::sscanf(line, "cpu=%lf frames=%lf rss=%lf width=%d height=%d", &out.cpu, &out.frames,
                        &out.rss, &out.width, &out.height) >= 3)
            found = true;
        else
            std::fputs(line, stdout);
    }
    return pclose(pipe) == 0 && found;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    double seconds = 10;
    bool threads = false;
    std::string side;
    std::string picture;
    double warmup = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&] { return i + 1 < argc ? argv[++i] : "0"; };
        if (arg == "--rounds")
            rounds = std::max(1, std::atoi(next()));
        else if (arg == "--seconds")
            seconds = std::max(1.0, std::atof(next()));
        else if (arg == "--side")
            side = next();
        else if (arg == "--threads")
            threads = true;
        else if (arg == "--picture")
            picture = next();
        else if (arg == "--warmup")
            warmup = std::atof(next());
    }
    if (side == "program") return runProgramSide(seconds, warmup, threads, picture);
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "mixer_page_bench: no DISPLAY; run it under Xvfb\n");
        return 2;
    }
    const std::string folder = bench::ownFolder();
    const char* driverName = std::getenv("SDL_RENDER_DRIVER");
    const bool surface = !driverName || !*driverName;
    std::printf("shown through: %s\n", surface ? "the window surface" : driverName);
    std::vector<double> ours, theirs, ratios;
    Sample program;
    for (int round = 0; round < rounds; ++round) {
        Sample reference;
        const auto runProgramOnce = [&] {
            if (!runSide(folder + "/mixer_page_bench --side program --seconds " + std::to_string(seconds),
                         program))
                std::printf("round %d: the program side failed\n", round);
        };
        const auto runReference = [&] {
            const int width = program.width > 0 ? program.width : 1024;
            const int height = program.height > 0 ? program.height : 600;
            // The meters move as often as the program's did: one frame of theirs per frame of the program.
            const int interval =
                program.frames > 1 ? static_cast<int>(std::lround(1000.0 / program.frames)) : 20;
            if (!runSide(folder + "/meter_reference --width " + std::to_string(width) + " --height " +
                             std::to_string(height) + " --seconds " + std::to_string(seconds) +
                             " --interval " + std::to_string(interval) + (surface ? " --surface" : ""),
                         reference))
                std::printf("round %d: the reference failed\n", round);
        };
        // The program goes first in the first round: the reference takes its window's size.
        if (round % 2 == 0) {
            runProgramOnce();
            runReference();
        } else {
            runReference();
            runProgramOnce();
        }
        std::printf(
            "round %d: program cpu %.3f frames/s %.1f rss %.0f MB (%dx%d) | reference cpu %.3f frames/s "
            "%.1f rss %.0f MB | ratio %.2f\n",
            round, program.cpu, program.frames, program.rss, program.width, program.height, reference.cpu,
            reference.frames, reference.rss, reference.cpu > 0 ? program.cpu / reference.cpu : 0);
        ours.push_back(program.cpu);
        theirs.push_back(reference.cpu);
        if (reference.cpu > 0) ratios.push_back(program.cpu / reference.cpu);
    }
    std::printf(
        "median: program %.3f, reference %.3f CPU s per s; ratio of medians %.2f, median ratio %.2f\n",
        medianOf(ours), medianOf(theirs), medianOf(theirs) > 0 ? medianOf(ours) / medianOf(theirs) : 0,
        ratios.empty() ? 0 : medianOf(ratios));
    return 0;
}

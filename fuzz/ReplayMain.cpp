// Runs the fuzz targets without libFuzzer, all of them in one program: the first argument names the target
// (as fuzz/<Target>Fuzz.cpp does), and each further argument is an input file or a folder of them (its files
// in name order; names starting with "." are skipped). Each input goes through the target's entry point
// once. An unknown target, a missing argument, an unreadable file or no input at all fails the run.
//
// Each target's LLVMFuzzerTestOneInput is compiled under a name of its own (tzFuzzReplay<Target>, by the
// wrapper the build generates for it), and FuzzReplayTargets.inc lists the targets, one
// TZ_FUZZ_REPLAY_TARGET(<Target>) each.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#define TZ_FUZZ_REPLAY_TARGET(target) extern "C" int tzFuzzReplay##target(const std::uint8_t*, std::size_t);
#include "FuzzReplayTargets.inc"
#undef TZ_FUZZ_REPLAY_TARGET

namespace {

namespace replayfs = std::filesystem;

struct ReplayTarget {
    const char* name;
    int (*testOneInput)(const std::uint8_t* data, std::size_t size);
};

constexpr ReplayTarget kReplayTargets[] = {
#define TZ_FUZZ_REPLAY_TARGET(target) {#target, &tzFuzzReplay##target},
#include "FuzzReplayTargets.inc"
#undef TZ_FUZZ_REPLAY_TARGET
};

const ReplayTarget* findReplayTarget(const char* name) {
    for (const ReplayTarget& target : kReplayTargets)
        if (std::strcmp(target.name, name) == 0) return &target;
    return nullptr;
}

bool collectInputs(const replayfs::path& argument, std::vector<replayfs::path>& inputs) {
    std::error_code error;
    if (replayfs::is_regular_file(argument, error)) {
        inputs.push_back(argument);
        return true;
    }
    if (!replayfs::is_directory(argument, error)) {
        std::fprintf(stderr, "no such input or folder: %s\n", argument.c_str());
        return false;
    }
    std::vector<replayfs::path> found;
    for (const replayfs::directory_entry& entry : replayfs::directory_iterator(argument, error))
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            found.push_back(entry.path());
    if (error) {
        std::fprintf(stderr, "cannot list %s: %s\n", argument.c_str(), error.message().c_str());
        return false;
    }
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const ReplayTarget* target = argc > 1 ? findReplayTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <input or folder>...\ntargets:", argv[0]);
        for (const ReplayTarget& known : kReplayTargets)
            std::fprintf(stderr, " %s", known.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::vector<replayfs::path> inputs;
    for (int i = 2; i < argc; ++i)
        if (!collectInputs(argv[i], inputs)) return 2;
    if (inputs.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 2;
    }
    for (const replayfs::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 2;
        }
        // A buffer of exactly the input's size, so that AddressSanitizer sees any read past its end.
        auto data = std::make_unique<std::uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), data.get());
        std::printf("%s\n", input.c_str());
        std::fflush(stdout);
        target->testOneInput(data.get(), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}

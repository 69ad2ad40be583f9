// The road the main thread's wait takes, for the test programs that make test runs on each road: once as
// the system has it, once more with ZADAVU_MAIN_WAIT=poll.
#pragma once

#include "platform/system/threads/MainWait.h"
#include "platform/system/threads/MainWaitRing.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace tz::test {

/** The road this run's waits should take: poll where ZADAVU_MAIN_WAIT=poll forces it or the system gives
    no ring, the ring otherwise. */
inline MainWaitSleep expectedMainWaitRoad() {
    const char* const road = std::getenv("ZADAVU_MAIN_WAIT");
    if (road && std::string_view(road) == "poll") return MainWaitSleep::poll;
    WaitRing probe;
    return probe.open() ? MainWaitSleep::ring : MainWaitSleep::poll;
}

/** The road the main thread's wait takes now for a stream socket's input: read in the ring as it waits, or
    polled, then read by its source. Main thread; a few waits. */
inline MainWaitSleep mainWaitRoadTaken() {
    class Probe final : public IWaitSource {
    public:
        Probe() {
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) ends[0] = ends[1] = -1;
        }
        ~Probe() override {
            ::close(ends[0]);
            ::close(ends[1]);
        }
        void collectWaitDescriptors(std::vector<pollfd>& descriptors) override {
            descriptors.push_back({ends[0], POLLIN, 0});
        }
        void serveWaitDescriptors(const pollfd*, std::size_t) override {
            char byte = 0;
            if (::recv(ends[0], &byte, 1, 0) == 1) arrived = true;
        }
        bool readsAhead() const override { return true; }
        std::uint8_t* readAheadBuffer(std::size_t, std::size_t& size) override {
            size = 1;
            return &buffer;
        }
        void serveReadAhead(std::size_t, std::ptrdiff_t result) override {
            if (result == 1) arrived = byRing = true;
        }

        int ends[2] = {-1, -1};
        std::uint8_t buffer = 0;
        bool arrived = false;
        bool byRing = false;
    } probe;
    ZorvAddWaitSource(&probe);
    // A wait that ends at once (a wake-up pending: another thread's, or the adding's) polls on either road:
    // a few bytes, each after such a wait, and the ring's road is the one where any of them came by the ring.
    for (int round = 0; round < 3 && !probe.byRing; ++round) {
        ZorvWaitOnMainThread(0);
        probe.arrived = false;
        const char byte = 'r';
        if (::send(probe.ends[1], &byte, 1, 0) != 1) break;
        // A bound against a lost wake-up, never the synchronisation itself.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!probe.arrived && std::chrono::steady_clock::now() < until)
            ZorvWaitOnMainThread(1000);
    }
    ZorvRemoveWaitSource(&probe);
    return probe.byRing ? MainWaitSleep::ring : MainWaitSleep::poll;
}

inline const char* mainWaitRoadName(MainWaitSleep road) {
    return road == MainWaitSleep::ring ? "ring" : "poll";
}

} // namespace tz::test

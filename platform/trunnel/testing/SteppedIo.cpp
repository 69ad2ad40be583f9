/*
 * Runs an asio context's handlers on whichever thread calls runOne or drain, never inside post.
 */
#include "platform/trunnel/testing/SteppedIo.h"

#include <asio.hpp>

namespace tz::trunnel {

SteppedIo::SteppedIo() : io(std::make_unique<asio::io_context>()) {}

SteppedIo::~SteppedIo() = default;

asio::io_context& SteppedIo::context() { return *io; }

bool SteppedIo::runOne(std::chrono::milliseconds bound) {
    // A context that ran out of work stays stopped and runs nothing until restarted.
    if (io->stopped()) io->restart();
    return io->run_one_for(bound) > 0;
}

void SteppedIo::drain() {
    io->restart();
    io->poll();
}

void SteppedIo::post(std::function<void()> handler) { asio::post(*io, std::move(handler)); }

} // namespace tz::trunnel

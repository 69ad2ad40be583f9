// An asio context that a test runs by hand on its own thread, for links driven step by step.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace asio {
class io_context;
}

namespace tz::trunnel {

/** Owns an io_context that nothing runs but the test: each runOne runs one handler. Keeps asio out of the
    test files. */
class SteppedIo {
public:
    SteppedIo();
    ~SteppedIo();
    SteppedIo(const SteppedIo&) = delete;
    SteppedIo& operator=(const SteppedIo&) = delete;

    asio::io_context& context();
    /** Runs one handler, waiting at most bound for one to be ready; false when none ran. */
    bool runOne(std::chrono::milliseconds bound);
    /** Runs every handler that is ready now. */
    void drain();
    /** Queues a handler behind those posted before it. */
    void post(std::function<void()> handler);

private:
    std::unique_ptr<asio::io_context> io;
};

} // namespace tz::trunnel

// The hand-over of a second start's command line to the instance already running: a Unix socket of the
// user's own beside the single-instance lock. The running instance listens; the second start connects,
// sends its arguments and learns whether they were taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tz {

/** The largest message accepted or sent: the arguments with their lengths. */
inline constexpr std::size_t kMaxHandOverBytes = 64 * 1024;
/** A peer's message must be whole this many milliseconds (system ticks) after it connected. */
inline constexpr std::int64_t kHandOverDeadlineMs = 5000;
/** The most peers served at once; one more is closed at once. */
inline constexpr std::size_t kMaxPendingHandOvers = 8;

/** What the running instance answers a hand-over (one byte on the socket). */
enum HandOverAnswer : std::int32_t {
    kHandOverNotTaken = 0, ///< not taken, or no answer came
    kHandOverTaken = 1,    ///< taken: the document named, if any, was opened
    kHandOverRefused = 2,  ///< taken, but the document named was refused
};

/** Called on the main thread with the arguments of each accepted hand-over (the program path first, as
    the sender gave them; bytes as they are, not checked for UTF-8). Answers a HandOverAnswer (true stands
    for kHandOverTaken). It runs while the main thread waits, so it must not stop the listening itself: it
    posts what takes long. */
using ArgumentReceiver = std::function<std::int32_t(const std::vector<std::string>& arguments)>;

/** Starts listening on the hand-over socket of name (ZorvGetInstanceSocketPath), made with mode 0600 in
    place of any left by an earlier process: only the holder of name's lock listens. The main thread
    serves it while it waits (ZorvWaitOnMainThread). A peer of another user (SO_PEERCRED), a message over
    kMaxHandOverBytes or a malformed one is refused, as are a peer whose message is not whole by
    kHandOverDeadlineMs and one beyond kMaxPendingHandOvers: its connection is closed without an answer and
   the receiver never hears of it. A peer may shut its side once its message is sent. False when the socket
   cannot be made (a warning is printed). Listening again replaces the earlier socket. Main thread only. */
bool ZorvListenForArguments(const char* name, ArgumentReceiver receiver);
/** Stops listening and removes the socket file. Main thread only. */
void ZorvStopListeningForArguments();
/** Whether this process listens. */
bool ZorvIsListeningForArguments();

/** The message that hands the arguments over, as it goes on the socket; empty when it would be over
    kMaxHandOverBytes (a warning is printed) or the arguments are missing. */
std::string ZorvEncodeArgumentHandOver(std::int32_t count, const char* const* arguments);

/** Sends the arguments to the instance listening on name's socket and waits at most timeoutMs for its
    answer: the HandOverAnswer it gave; kHandOverNotTaken when nobody listens within that time, the message
    would be too large, or no answer came in time. A socket not there yet, or not listening yet, is tried
    again within timeoutMs: the instance that holds the lock makes it a moment after it took the lock. So is
    one whose queue of connections is full: the call never waits past timeoutMs for the instance to accept. */
std::int32_t ZorvHandArgumentsOver(const char* name, std::int32_t count, const char* const* arguments,
                                   std::int32_t timeoutMs);

} // namespace tz

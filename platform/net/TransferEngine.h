// The transfer thread: every HTTP exchange of the network library runs on one worker thread through
// libcurl's multi interface, under one transport policy (HTTPS with verification, plain http only to
// loopback, same-origin redirects, time-outs and a size limit).
#pragma once

#include "platform/base/Stream.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tz::net {

/** The limits of every transfer. Tests shorten them; the defaults are the program's. */
struct TransferLimits {
    std::int64_t connectTimeoutMs = 30000;
    /** A transfer that receives no byte for this long fails (measured by the transfer thread itself:
        libcurl's low-speed check averages over seconds and ends a stall late). */
    std::int64_t stallTimeoutMs = 60000;
    /** A reply held in memory larger than this fails the request. */
    std::int64_t maxMemoryBody = std::int64_t(64) << 20;
    std::int32_t maxRedirects = 5;
};

/** One exchange. The owner fills the request part and the callbacks, hands it to the engine, and reads the
    result after onDone; the engine's thread writes the result part and calls the callbacks. */
struct Transfer {
    // Request, fixed once started.
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /** When set, the request body in place of body: sourceSize bytes from its start, read on the engine's
        thread as they go out (through a buffer of the transfer's, so memory stays bounded whatever the size;
        read again from the start for a followed redirect); its owner keeps it until onDone. A source that
        ends or fails before sourceSize bytes, or holds more, fails the transfer: a file that changed while
        it was sent. */
    IStream* source = nullptr;
    std::int64_t sourceSize = 0;
    /** When set, the reply body goes here (on the engine's thread) instead of into memory; its owner waits
        for onDone before touching it. */
    IStream* destination = nullptr;

    /** Called on the engine's thread when bytes arrived; called again only after progressTaken. */
    std::function<void()> onProgress;
    /** Called once on the engine's thread when the transfer ended in any way. */
    std::function<void()> onDone;

    // Result, written by the engine's thread before onDone.
    std::int32_t status = 0;
    bool exchanged = false; // an HTTP exchange finished
    bool cancelled = false;
    std::string error;    // why it failed (no URL query, header value or body in it)
    std::string received; // the body, when there is no destination
    std::map<std::string, std::string> responseHeaders; // lower-case names
    std::string finalUrl;

    std::atomic<std::int64_t> receivedBytes{0};
    std::atomic<std::int64_t> expectedBytes{-1};
    /** Bytes of the request body sent so far (uploads). */
    std::atomic<std::int64_t> sentBytes{0};
    std::atomic<bool> progressPending{false};
    std::atomic<bool> cancelRequested{false};
};

/** The most response headers kept; later names are dropped. */
inline constexpr std::size_t kMaxResponseHeaders = 200;
/** Takes one header line of a reply, as libcurl hands it over (its line end included): a status line
    ("HTTP/...") starts the headers afresh (a followed redirect or an interim reply came before); "name:
    value" sets headers[lower-case name] to the value without its leading blanks; anything else is ignored. */
void readHeaderLine(std::string_view line, std::map<std::string, std::string>& headers);

/** Whether url may be fetched at all: https, or http to a literal loopback address (127.0.0.0/8, ::1).
    why says what is wrong, without the query. */
bool isAllowedUrl(const std::string& url, std::string& why);
/** Whether url is plain http to a literal loopback address, as libcurl reads it, with no user information
    (which would put the real host behind an "@"). */
bool isLoopbackHttpUrl(const std::string& url);
/** Whether url carries user information before its host ("name:password@host"), as libcurl reads it. */
bool hasUserInformation(const std::string& url);
/** scheme, "://", host and path of url: what diagnostics may show. */
std::string describeUrl(const std::string& url);

/** Starts the transfer on the transfer thread (started on first use). A transfer the policy refuses ends
    there before any connection is made. */
void startTransfer(const std::shared_ptr<Transfer>& transfer);
/** Asks the transfer thread to stop the transfer; onDone follows (with cancelled set) unless it has
    ended already. Any thread. */
void cancelTransfer(const std::shared_ptr<Transfer>& transfer);

/** Ends every transfer still running or waiting to start: each ends as cancelled (onDone on the calling
    thread or the transfer thread) before this returns, and the transfer thread stops; the next transfer
    starts it again. Not from a transfer's callback. */
void shutDownTransfers();

TransferLimits getTransferLimits();

} // namespace tz::net

namespace tz {

/** Testing hooks. The certificate (PEM) is trusted besides nothing else: while it is set, the system's
    authorities are not used; an empty text goes back to the system's authorities. */
void ZorvNetSetTrustedCertificateForTesting(const std::string& pem);
void ZorvNetSetLimitsForTesting(const net::TransferLimits& limits);
/** Back to the program's limits and the system's authorities. */
void ZorvNetResetForTesting();

} // namespace tz

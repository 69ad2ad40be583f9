#include "platform/net/TransferEngine.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/Logger.h"
#include "platform/system/core/SystemTicks.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <thread>

namespace tz::net {

namespace {

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
    bool hasUser = false; // user information before the host ("name:password@")
};

bool splitUrl(const std::string& url, UrlParts& parts) {
    CURLU* handle = curl_url();
    if (!handle) return false;
    bool ok = curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    auto take = [&](CURLUPart part, std::string& out, unsigned flags) {
        char* text = nullptr;
        if (curl_url_get(handle, part, &text, flags) == CURLUE_OK && text) {
            out = text;
            curl_free(text);
            return true;
        }
        return false;
    };
    if (ok) ok = take(CURLUPART_SCHEME, parts.scheme, 0) && take(CURLUPART_HOST, parts.host, 0);
    if (ok) take(CURLUPART_PORT, parts.port, CURLU_DEFAULT_PORT);
    if (ok) take(CURLUPART_PATH, parts.path, 0);
    std::string user;
    if (ok) parts.hasUser = take(CURLUPART_USER, user, 0) || take(CURLUPART_PASSWORD, user, 0);
    curl_url_cleanup(handle);
    for (char& c : parts.scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : parts.host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ok;
}

bool isLoopback(const std::string& host) {
    if (host == "[::1]") return true;
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

struct Settings {
    Mutex mutex;
    TransferLimits limits TZ_GUARDED_BY(mutex);
    std::string trustedPem TZ_GUARDED_BY(mutex);
};

Settings& settings() {
    static Settings instance;
    return instance;
}

std::string lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/** One attempt of a transfer on the engine's thread (a redirect makes a new one). */
struct Attempt {
    std::shared_ptr<Transfer> transfer;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::int64_t memoryLimit = 0;
    bool oversized = false;
    bool writeFailed = false;
    std::int32_t redirects = 0;
    std::string method;
    std::string url;
    /** The transfer's own body, or ownBody after a redirect changed it: a large upload is not copied. */
    const std::string* body = nullptr;
    std::string ownBody;
    /** The body comes from the transfer's source; how much of it was read. */
    bool fromSource = false;
    std::int64_t sourceRead = 0;
    bool sourceChanged = false;
    /** System ticks of the last byte in either direction (tests replace the clock). */
    std::int64_t lastByte = ZorvGetSystemTicks();
    std::int64_t stallTimeoutMs = 60000;
    /** The body of a 3xx reply for a destination, held back until it is known whether the redirect is
        followed: a followed one must leave nothing in the destination. */
    std::string heldBody;

    ~Attempt() {
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }
};

bool writeAll(IStream& destination, const char* data, size_t bytes) {
    size_t done = 0;
    while (done < bytes) {
        const std::int32_t piece = static_cast<std::int32_t>(std::min<size_t>(bytes - done, 1 << 30));
        const std::int32_t wrote = destination.write(data + done, piece);
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool writeAll(IStream& destination, const std::string& bytes) {
    return writeAll(destination, bytes.data(), bytes.size());
}

size_t onWrite(char* data, size_t size, size_t count, void* context) {
    auto* attempt = static_cast<Attempt*>(context);
    attempt->lastByte = ZorvGetSystemTicks();
    Transfer& transfer = *attempt->transfer;
    const size_t bytes = size * count;
    long replyStatus = 0;
    if (transfer.destination) curl_easy_getinfo(attempt->easy, CURLINFO_RESPONSE_CODE, &replyStatus);
    if (replyStatus >= 300 && replyStatus < 400) {
        if (static_cast<std::int64_t>(attempt->heldBody.size() + bytes) > attempt->memoryLimit) {
            attempt->oversized = true;
            return 0;
        }
        attempt->heldBody.append(data, bytes);
        return bytes;
    }
    if (transfer.destination) {
        if (!writeAll(*transfer.destination, data, bytes)) {
            attempt->writeFailed = true;
            return 0;
        }
    } else {
        if (static_cast<std::int64_t>(transfer.received.size() + bytes) > attempt->memoryLimit) {
            attempt->oversized = true;
            return 0;
        }
        transfer.received.append(data, bytes);
    }
    transfer.receivedBytes.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    if (transfer.onProgress && !transfer.progressPending.exchange(true)) transfer.onProgress();
    return bytes;
}

size_t onHeader(char* data, size_t size, size_t count, void* context) {
    auto* attempt = static_cast<Attempt*>(context);
    attempt->lastByte = ZorvGetSystemTicks();
    const size_t bytes = size * count;
    readHeaderLine(std::string_view(data, bytes), attempt->transfer->responseHeaders);
    return bytes;
}

size_t onRead(char* buffer, size_t size, size_t count, void* context) {
    auto* attempt = static_cast<Attempt*>(context);
    Transfer& transfer = *attempt->transfer;
    if (transfer.cancelRequested.load()) return CURL_READFUNC_ABORT;
    const std::int64_t left = transfer.sourceSize - attempt->sourceRead;
    const auto wanted =
        static_cast<size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(size * count)));
    size_t done = 0;
    while (done < wanted) {
        const auto piece = static_cast<std::int32_t>(std::min<size_t>(wanted - done, 1 << 30));
        const std::int32_t got = transfer.source->read(buffer + done, piece);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    attempt->sourceRead += static_cast<std::int64_t>(done);
    bool changed = done < wanted; // shorter than it was, or no longer readable
    if (!changed && attempt->sourceRead == transfer.sourceSize) {
        char beyond = 0;
        changed = transfer.source->read(&beyond, 1) > 0; // longer than it was
    }
    if (changed) {
        attempt->sourceChanged = true;
        return CURL_READFUNC_ABORT;
    }
    return done;
}

int onSeek(void* context, curl_off_t offset, int origin) {
    auto* attempt = static_cast<Attempt*>(context);
    if (origin != SEEK_SET || offset < 0 || offset > attempt->transfer->sourceSize) return CURL_SEEKFUNC_FAIL;
    if (attempt->transfer->source->seek(offset, IStream::kSeekSet) != offset) return CURL_SEEKFUNC_FAIL;
    attempt->sourceRead = offset;
    return CURL_SEEKFUNC_OK;
}

int onProgressInfo(void* context, curl_off_t downloadTotal, curl_off_t, curl_off_t, curl_off_t uploadNow) {
    auto* attempt = static_cast<Attempt*>(context);
    Transfer& transfer = *attempt->transfer;
    if (transfer.cancelRequested.load()) return 1;
    if (downloadTotal > 0) transfer.expectedBytes.store(downloadTotal, std::memory_order_relaxed);
    // Sending a body counts as progress too (uploads report the share sent).
    if (uploadNow > transfer.sentBytes.load(std::memory_order_relaxed)) {
        // Ordered with the clock's reading below for every thread: one that moves the clock and only then
        // misses this count gets a time from after its move.
        transfer.sentBytes.store(uploadNow);
        attempt->lastByte = ZorvGetSystemTicks(); // a long upload receives nothing until its end
        if (transfer.onProgress && !transfer.progressPending.exchange(true)) transfer.onProgress();
    }
    return 0;
}

class Engine {
public:
    ~Engine() { shutDown(); }

    /** Ends every transfer as cancelled and stops the thread; the next start begins a new one. */
    void shutDown() {
        {
            MutexLock lock(mutex);
            if (!multi) return;
            stopping = true;
            curl_multi_wakeup(multi);
        }
        worker.join();
        std::deque<std::shared_ptr<Transfer>> unstarted;
        {
            MutexLock lock(mutex);
            unstarted.swap(incoming);
            cancels.clear();
            curl_multi_cleanup(multi);
            multi = nullptr;
            stopping = false;
        }
        for (auto& transfer : unstarted)
            endCancelled(*transfer);
    }

    void start(const std::shared_ptr<Transfer>& transfer) {
        MutexLock lock(mutex);
        ensureRunning();
        incoming.push_back(transfer);
        curl_multi_wakeup(multi);
    }

    void cancel(const std::shared_ptr<Transfer>& transfer) {
        transfer->cancelRequested.store(true);
        MutexLock lock(mutex);
        if (!multi) return;
        cancels.push_back(transfer);
        curl_multi_wakeup(multi);
    }

private:
    void ensureRunning() TZ_REQUIRES(mutex) {
        if (multi) return;
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        worker = std::thread([this] { run(); });
    }

    void run() {
        for (;;) {
            std::deque<std::shared_ptr<Transfer>> added;
            std::deque<std::shared_ptr<Transfer>> cancelled;
            {
                MutexLock lock(mutex);
                if (stopping) break;
                added.swap(incoming);
                cancelled.swap(cancels);
            }
            for (auto& transfer : added)
                begin(transfer, transfer->method, transfer->url, transfer->body, transfer->source != nullptr,
                      0);
            for (auto& transfer : cancelled) {
                auto found = std::find_if(attempts.begin(), attempts.end(),
                                          [&](const auto& attempt) { return attempt->transfer == transfer; });
                if (found == attempts.end()) continue;
                std::unique_ptr<Attempt> attempt = std::move(*found);
                attempts.erase(found);
                curl_multi_remove_handle(multi, attempt->easy);
                attempt->transfer->cancelled = true;
                attempt->transfer->error = "cancelled";
                finish(*attempt->transfer);
            }
            int running = 0;
            curl_multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                complete(message->easy_handle, message->data.result);
            }
            curl_multi_poll(multi, nullptr, 0, endStalled(), nullptr);
        }
        std::vector<std::unique_ptr<Attempt>> ending;
        ending.swap(attempts);
        for (auto& attempt : ending) {
            curl_multi_remove_handle(multi, attempt->easy);
            attempt->transfer->received.clear();
            endCancelled(*attempt->transfer);
        }
    }

    /** Fails the attempts that received nothing for their stall time-out; answers how long the thread may
        wait before the next one could be due (at most a second). */
    int endStalled() {
        const std::int64_t now = ZorvGetSystemTicks();
        // A replaced clock moves without time passing: look again soon.
        std::int64_t wait = ZorvTickSourceReplaced() ? 5 : 1000;
        for (std::size_t i = 0; i < attempts.size();) {
            Attempt& attempt = *attempts[i];
            const std::int64_t quiet = now - attempt.lastByte;
            if (quiet < attempt.stallTimeoutMs) {
                wait = std::min(wait, attempt.stallTimeoutMs - quiet);
                ++i;
                continue;
            }
            std::unique_ptr<Attempt> ended = std::move(attempts[i]);
            attempts.erase(attempts.begin() + static_cast<std::ptrdiff_t>(i));
            curl_multi_remove_handle(multi, ended->easy);
            ended->transfer->received.clear();
            fail(*ended->transfer, "no data arrived for too long");
        }
        return static_cast<int>(std::max<std::int64_t>(wait, 1));
    }

    static void endCancelled(Transfer& transfer) {
        transfer.status = 0;
        transfer.exchanged = false;
        transfer.cancelled = true;
        transfer.error = "cancelled";
        finish(transfer);
    }

    static void finish(Transfer& transfer) {
        if (transfer.onDone) transfer.onDone();
    }

    void fail(Transfer& transfer, std::string why) {
        transfer.status = 0;
        transfer.exchanged = false;
        transfer.error = std::move(why);
        ZorvGetLogger().reportEvent(
            AlertRecord::make("Web transfer " + describeUrl(transfer.url) + " failed: " + transfer.error,
                              AlertRecord::kWarning));
        finish(transfer);
    }

    /** fromSource: the body is the transfer's source rather than body. */
    void begin(const std::shared_ptr<Transfer>& transfer, const std::string& method, const std::string& url,
               const std::string& body, bool fromSource, std::int32_t redirects) {
        std::string why;
        if (!isAllowedUrl(url, why)) {
            fail(*transfer, why);
            return;
        }
        TransferLimits limits;
        std::string pem;
        {
            MutexLock lock(settings().mutex);
            limits = settings().limits;
            pem = settings().trustedPem;
        }
        auto attempt = std::make_unique<Attempt>();
        attempt->transfer = transfer;
        attempt->memoryLimit = limits.maxMemoryBody;
        attempt->redirects = redirects;
        attempt->stallTimeoutMs = limits.stallTimeoutMs;
        attempt->method = method;
        attempt->url = url;
        if (&body == &transfer->body) {
            attempt->body = &transfer->body;
        } else {
            attempt->ownBody = body;
            attempt->body = &attempt->ownBody;
        }
        attempt->fromSource = fromSource;
        if (fromSource && transfer->source->seek(0, IStream::kSeekSet) != 0) {
            fail(*transfer, "the body cannot be read from its start");
            return;
        }
        transfer->received.clear();
        transfer->responseHeaders.clear();
        transfer->finalUrl = url;
        CURL* easy = attempt->easy = curl_easy_init();
        if (!easy) {
            fail(*transfer, "no transfer handle");
            return;
        }
        curl_easy_setopt(easy, CURLOPT_URL, attempt->url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https,http");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https,http");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectTimeoutMs));
        if (!pem.empty()) {
            curl_blob blob{pem.data(), pem.size(), CURL_BLOB_COPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        }
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, attempt.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, attempt.get());
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgressInfo);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, attempt.get());
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_PRIVATE, attempt.get());
        if (method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (method == "POST" || method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            if (fromSource) {
                // Without POSTFIELDS libcurl asks the read function for the body as it sends.
                curl_easy_setopt(easy, CURLOPT_READFUNCTION, &onRead);
                curl_easy_setopt(easy, CURLOPT_READDATA, attempt.get());
                curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &onSeek);
                curl_easy_setopt(easy, CURLOPT_SEEKDATA, attempt.get());
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(transfer->sourceSize));
            } else {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, attempt->body->data());
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(attempt->body->size()));
            }
            if (method == "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        bool hasExpect = false;
        for (const auto& [name, value] : transfer->headers) {
            if (lower(name) == "expect") hasExpect = true;
            attempt->headerList = curl_slist_append(attempt->headerList, (name + ": " + value).c_str());
        }
        // No "100-continue" round trip for bodies: the servers answer at once.
        if (!hasExpect) attempt->headerList = curl_slist_append(attempt->headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, attempt->headerList);
        if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
            fail(*transfer, "the transfer could not start");
            return;
        }
        attempts.push_back(std::move(attempt));
    }

    void complete(CURL* easy, CURLcode code) {
        auto found = std::find_if(attempts.begin(), attempts.end(),
                                  [&](const auto& attempt) { return attempt->easy == easy; });
        if (found == attempts.end()) return;
        std::unique_ptr<Attempt> attempt = std::move(*found);
        attempts.erase(found);
        curl_multi_remove_handle(multi, easy);
        Transfer& transfer = *attempt->transfer;
        if (transfer.cancelRequested.load()) {
            transfer.cancelled = true;
            transfer.error = "cancelled";
            finish(transfer);
            return;
        }
        if (code != CURLE_OK) {
            std::string why = curl_easy_strerror(code);
            if (attempt->oversized) why = "the reply is larger than the limit";
            if (attempt->writeFailed) why = "the destination refused the data";
            if (attempt->sourceChanged) why = "the body changed while it was sent";
            transfer.received.clear();
            fail(transfer, why);
            return;
        }
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 300 && status < 400) {
            char* location = nullptr;
            curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
            if (location && followable(attempt->url, location, attempt->redirects)) {
                std::string method = attempt->method;
                std::string body = *attempt->body;
                bool fromSource = attempt->fromSource;
                if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
                    method = "GET";
                    body.clear();
                    fromSource = false;
                }
                begin(attempt->transfer, method, location, body, fromSource, attempt->redirects + 1);
                return;
            }
        }
        if (!attempt->heldBody.empty() && !writeAll(*transfer.destination, attempt->heldBody)) {
            fail(transfer, "the destination refused the data");
            return;
        }
        transfer.status = static_cast<std::int32_t>(status);
        transfer.exchanged = status > 0;
        if (!transfer.exchanged) transfer.error = "no HTTP reply";
        finish(transfer);
    }

    static bool followable(const std::string& from, const std::string& to, std::int32_t redirects) {
        TransferLimits limits = getTransferLimits();
        if (redirects >= limits.maxRedirects) return false;
        UrlParts a;
        UrlParts b;
        if (!splitUrl(from, a) || !splitUrl(to, b)) return false;
        return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
    }

    Mutex mutex;
    bool stopping TZ_GUARDED_BY(mutex) = false;
    // Set under the lock before the thread starts and cleared after it has ended: the thread uses it
    // without the lock.
    CURLM* multi = nullptr;
    std::thread worker;
    std::deque<std::shared_ptr<Transfer>> incoming TZ_GUARDED_BY(mutex);
    std::deque<std::shared_ptr<Transfer>> cancels TZ_GUARDED_BY(mutex);
    // Engine thread only.
    std::vector<std::unique_ptr<Attempt>> attempts;
};

Engine& engine() {
    static Engine instance;
    return instance;
}

} // namespace

void readHeaderLine(std::string_view text, std::map<std::string, std::string>& headers) {
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
        headers.clear();
        return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    if (headers.size() < kMaxResponseHeaders) headers[lower(line.substr(0, colon))] = value;
}

bool isAllowedUrl(const std::string& url, std::string& why) {
    UrlParts parts;
    if (!splitUrl(url, parts)) {
        why = "not a URL";
        return false;
    }
    if (parts.scheme == "https") return true;
    if (parts.scheme == "http") {
        if (isLoopback(parts.host)) return true;
        why = "plain http is allowed only to loopback addresses";
        return false;
    }
    why = "the scheme is neither https nor http";
    return false;
}

bool isLoopbackHttpUrl(const std::string& url) {
    UrlParts parts;
    return splitUrl(url, parts) && parts.scheme == "http" && !parts.hasUser && isLoopback(parts.host);
}

bool hasUserInformation(const std::string& url) {
    UrlParts parts;
    return splitUrl(url, parts) && parts.hasUser;
}

std::string describeUrl(const std::string& url) {
    UrlParts parts;
    if (!splitUrl(url, parts)) return "(unreadable URL)";
    return parts.scheme + "://" + parts.host + parts.path;
}

void startTransfer(const std::shared_ptr<Transfer>& transfer) { engine().start(transfer); }

void cancelTransfer(const std::shared_ptr<Transfer>& transfer) { engine().cancel(transfer); }

void shutDownTransfers() { engine().shutDown(); }

TransferLimits getTransferLimits() {
    MutexLock lock(settings().mutex);
    return settings().limits;
}

} // namespace tz::net

namespace tz {

void ZorvNetSetTrustedCertificateForTesting(const std::string& pem) {
    MutexLock lock(net::settings().mutex);
    net::settings().trustedPem = pem;
}

void ZorvNetSetLimitsForTesting(const net::TransferLimits& limits) {
    MutexLock lock(net::settings().mutex);
    net::settings().limits = limits;
}

void ZorvNetResetForTesting() {
    MutexLock lock(net::settings().mutex);
    net::settings().limits = net::TransferLimits();
    net::settings().trustedPem.clear();
}

} // namespace tz

/*
 * Downloads a URL into a stream while the caller waits, by one of two ways chosen from the URL's
 * scheme. A scheme with a registered handler goes to a client made by that handler, which also
 * gets the credentials, observer and flags; the rest goes to the transfer thread as a Transfer.
 * The service is a single object made on first use, and its mutex guards the handler list, not the
 * transfers. Credentials are a separate counted object, kept as an ordered list of names and
 * values.
 */
#include "platform/net/ByteStream.h"
#include "platform/net/TransferEngine.h"
#include "platform/net/WebInterfaces.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/Logger.h"
#include "platform/system/threads/MainThread.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tz::net {

namespace {

// A plain list keeps the order of first setting for getNameAt and describe. setValue replaces in
// place, so a name occurs once.
class Credentials final : public Counted<IWebCredentials> {
public:
    void setValue(const char* name, const std::string& value) override {
        if (!name) return;
        for (auto& entry : values)
            if (entry.first == name) {
                entry.second = value;
                return;
            }
        values.emplace_back(name, value);
    }
    bool getValue(const char* name, std::string& value) const override {
        for (const auto& entry : values)
            if (name && entry.first == name) {
                value = entry.second;
                return true;
            }
        return false;
    }
    std::int32_t countValues() const override { return static_cast<std::int32_t>(values.size()); }
    // The pointer belongs to the entry, so it must not be kept past a later setValue or removeAll.
    const char* getNameAt(std::int32_t index) const override {
        if (index < 0 || index >= countValues()) return nullptr;
        return values[static_cast<std::size_t>(index)].first.c_str();
    }
    void removeAll() override { values.clear(); }
    // Gives sizes in place of values, so the text can be shown without revealing them: "user" set
    // to "abc" reads "user (3 bytes)".
    std::string describe() const override {
        std::string text;
        for (const auto& [name, value] : values) {
            if (!text.empty()) text += ", ";
            text += name + " (" + std::to_string(value.size()) + " bytes)";
        }
        return text;
    }

private:
    std::vector<std::pair<std::string, std::string>> values;
};

/** The scheme of url in lower case, empty when it has none. */
std::string schemeOf(const std::string& url) {
    const std::size_t end = url.find("://");
    if (end == std::string::npos || end == 0) return {};
    std::string scheme = url.substr(0, end);
    for (char& c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

class WebService final : public Uncounted<IWebService, IWebProtocolRegistry> {
public:
    IWebCredentials* createCredentials() override { return new Credentials(); }

    bool registerProtocol(IWebClientProtocol* protocol) override {
        if (!protocol || !protocol->getProtocol()) return false;
        // The scheme is stored as the handler spells it, while downloadData looks it up in lower
        // case, so a handler has to name its scheme in lower case to be found.
        const std::string scheme = protocol->getProtocol();
        // "http" and "https" stay with the direct way. An empty scheme is refused too, so a URL
        // without one cannot match a handler.
        if (scheme.empty() || scheme == "http" || scheme == "https") return false;
        MutexLock lock(mutex);
        for (const auto& entry : protocols)
            if (entry.first == scheme) return false;
        protocols.emplace_back(scheme, retainRef(protocol));
        return true;
    }

    // Handlers are matched by pointer, not by scheme, so another object with the same scheme
    // cannot remove the registered one.
    bool unregisterProtocol(IWebClientProtocol* protocol) override {
        MutexLock lock(mutex);
        for (auto entry = protocols.begin(); entry != protocols.end(); ++entry)
            if (entry->second.get() == protocol) {
                protocols.erase(entry);
                return true;
            }
        return false;
    }

    tresult downloadData(const char* url, IStream* destination, IWebCredentials* credentials,
                         IObserver* observer, std::int32_t flags, std::int32_t* status) override {
        // Set first, so every early return leaves a status of 0.
        if (status) *status = 0;
        if (!url || !destination) return kResultFailed;
        const std::string text = url;
        const std::string scheme = schemeOf(text);
        if (ObjectRef<IWebClientProtocol> protocol = find(scheme))
            return downloadThrough(*protocol, text, destination, credentials, observer, flags, status);
        return downloadDirect(text, *destination, status);
    }

private:
    // Returns a counted reference taken under the lock. The handler thus outlives an
    // unregisterProtocol during the download, and the lock is not held while the client works.
    ObjectRef<IWebClientProtocol> find(const std::string& scheme) {
        MutexLock lock(mutex);
        for (const auto& entry : protocols)
            if (entry.first == scheme) return entry.second;
        return {};
    }

    static tresult downloadThrough(IWebClientProtocol& protocol, const std::string& url, IStream* destination,
                                   IWebCredentials* credentials, IObserver* observer, std::int32_t flags,
                                   std::int32_t* status) {
        ObjectRef<IWebClient> client = adoptRef(protocol.createClient());
        if (!client) return kResultFailed;
        // "scheme://host/rest": the client gets the host and "/rest" with its query.
        const std::size_t hostStart = url.find("://") + 3;
        std::size_t pathStart = url.find('/', hostStart);
        const std::size_t queryStart = url.find('?', hostStart);
        if (queryStart != std::string::npos && (pathStart == std::string::npos || queryStart < pathStart))
            pathStart = queryStart;
        const std::string host =
            url.substr(hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
        std::string path = pathStart == std::string::npos ? "/" : url.substr(pathStart);
        if (path[0] != '/') path.insert(0, "/");
        client->setCredentials(credentials);
        client->connect(host.c_str());
        const tresult result = client->downloadData(path.c_str(), destination, observer, flags);
        // The status is read before disconnect, while the client still has its connection.
        if (status) *status = client->getLastStatus();
        client->disconnect();
        client->setCredentials(nullptr);
        return result;
    }

    static tresult downloadDirect(const std::string& url, IStream& destination, std::int32_t* status) {
        auto transfer = std::make_shared<Transfer>();
        transfer->url = url;
        // A plain pointer is enough because this function does not return before the transfer has
        // ended.
        transfer->destination = &destination;
        struct Waiter {
            Mutex mutex;
            ConditionVariable ended;
            bool done TZ_GUARDED_BY(mutex) = false;
        };
        // Shared with onDone, because the waiting thread may wake and return while the callback is
        // still inside notifyAll or releasing the mutex.
        auto waiter = std::make_shared<Waiter>();
        transfer->onDone = [waiter] {
            MutexLock lock(waiter->mutex);
            waiter->done = true;
            waiter->ended.notifyAll();
        };
        startTransfer(transfer);
        {
            MutexLock lock(waiter->mutex);
            // The flag covers an end that comes before the wait begins, as well as spurious
            // wake-ups. The transfer thread must not call this function, as it would wait for a
            // callback that it has to run itself.
            waiter->ended.wait(lock, [&]() TZ_REQUIRES(waiter->mutex) { return waiter->done; });
        }
        if (status) *status = transfer->exchanged ? transfer->status : 0;
        // A 204 is a success; a 304 or 404 fails, yet its status is still reported to the caller.
        const bool ok = transfer->exchanged && transfer->status >= 200 && transfer->status < 300;
        return ok ? kResultOk : kResultFailed;
    }

    Mutex mutex;
    std::vector<std::pair<std::string, ObjectRef<IWebClientProtocol>>> protocols TZ_GUARDED_BY(mutex);
};

} // namespace

} // namespace tz::net

namespace tz {

IWebService& ZorvGetWebService() {
    static net::WebService service;
    return service;
}

// Stops the transfers only; registered handlers stay in the service's list.
void ZorvShutDownWebService() {
    TZ_ASSERT_MAIN_THREAD();
    net::shutDownTransfers();
}

} // namespace tz

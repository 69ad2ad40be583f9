#include "platform/trunnel/NetworkManager.h"

#include "platform/base/Subject.h"
#include "platform/system/DebugOutput.h"
#include "platform/system/SignalHandler.h"
#include "platform/system/Thread.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tz {

bool trunnelCodeHasBody(std::int32_t code) {
    switch (code) {
    case trunnelCode('J', 'M'):
    case trunnelCode('U', 'B'):
    case trunnelCode('Z', 'M'):
    case trunnelCode('Z', 'B'):
    case trunnelCode('B', 'O'):
        return true;
    default:
        return false;
    }
}

namespace {

// ---- Diagnostics ----

std::mutex& reportMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const char*)>& reportFunction() {
    static std::function<void(const char*)> function;
    return function;
}

void reportText(const char* text) {
    std::function<void(const char*)> function;
    {
        std::lock_guard lock(reportMutex());
        function = reportFunction();
    }
    if (function) {
        function(text);
        return;
    }
    const std::string line = std::string("Trunnel:") + text + "\n";
    ZorvDebugPrintCString(line.c_str());
}

std::int32_t readInt32(const void* record, std::size_t offset) {
    std::uint32_t value = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(record) + offset;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return static_cast<std::int32_t>(value);
}

std::string codeText(std::int32_t code) {
    const char first = static_cast<char>((code >> 8) & 0xFF);
    const char second = static_cast<char>(code & 0xFF);
    const auto printable = [](char c) { return c >= 0x20 && c < 0x7F ? c : '?'; };
    return {printable(first), printable(second)};
}

/** Copies text into a fixed field, cut so that no UTF-8 sequence is split and the zero fits. */
void copyField(char* field, std::size_t width, const std::string& text) {
    std::size_t length = std::min(text.size(), width - 1);
    if (length < text.size())
        while (length > 0 && (static_cast<std::uint8_t>(text[length]) & 0xC0) == 0x80)
            --length;
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, width - length);
}

std::string machineName() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return "localhost";
    return name;
}

constexpr const char* kInProcessAddress = "127.0.0.1";

// ---- The in-process manager ----

struct ServiceCopy {
    std::string name;
    std::string category;
    std::optional<std::string> classId;
    std::optional<std::string> persistentId;
    std::uint32_t flags = 0;

    static ServiceCopy of(const TrunnelServiceRecord& record) {
        ServiceCopy copy;
        copy.name = record.name ? record.name : "";
        copy.category = record.category ? record.category : "";
        if (record.classId) copy.classId = record.classId;
        if (record.persistentId) copy.persistentId = record.persistentId;
        copy.flags = record.flags;
        return copy;
    }

    TrunnelServiceRecord record() const {
        TrunnelServiceRecord out;
        out.name = name.c_str();
        out.category = category.c_str();
        out.classId = classId ? classId->c_str() : nullptr;
        out.persistentId = persistentId ? persistentId->c_str() : nullptr;
        out.flags = flags;
        return out;
    }
};

struct Endpoint {
    ITrunnelPacketHandler* handler = nullptr;
    bool server = false;
    ServiceCopy service;
};

struct QueuedPacket {
    std::int32_t target = 0;
    std::int32_t code = 0;
    std::unique_ptr<std::byte[]> record;
    std::unique_ptr<std::byte[]> body;
};

/** A registration of a listener or error handler; serial tells a later registration of the same object
    from an earlier one, so a report queued for the earlier one never reaches the later one. */
template <class T>
struct Registration {
    T* object = nullptr;
    std::uint64_t serial = 0;
};

/** One job of the transport thread: a report for a fixed set of registrations. */
struct TransportJob {
    enum Kind { available, unavailable, changed, error } kind = available;
    std::int32_t serverId = 0;
    ServiceCopy service;
    TrunnelErrorRecord errorRecord;
    std::string errorAddress;
    std::vector<Registration<ITrunnelDiscoveryListener>> listeners;
    std::vector<Registration<ITrunnelErrorHandler>> errorHandlers;
};

class InProcessNetworkManager final : public INetworkManager, public IObserver {
public:
    ~InProcessNetworkManager() {
        INativeThread* thread = nullptr;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            thread = thread_;
            thread_ = nullptr;
        }
        workCondition_.notify_all();
        if (thread) {
            thread->wait(-1);
            thread->release();
        }
    }

    // INetworkManager

    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        if (packet)
            UCReportMessage(0, "no handler for packet '%s' at endpoint %d",
                            codeText(readInt32(packet, 0)).c_str(), context ? context->endpointId : 0);
        return 0;
    }

    std::int32_t start(std::int32_t) override {
        std::lock_guard lock(mutex_);
        discovering_ = true;
        return kTrunnelOk;
    }

    void stop() override {
        std::lock_guard lock(mutex_);
        discovering_ = false;
    }

    void configure(std::int32_t, std::int32_t, std::int32_t) override {}

    /** A new name changes the host name of every running server: listeners hear serverChanged. */
    void setLocalName(const char* name) override {
        std::lock_guard lock(mutex_);
        const std::string newName = name ? name : "";
        if (newName == localName_) return;
        localName_ = newName;
        for (const auto& [id, endpoint] : endpoints_) {
            if (!endpoint.server) continue;
            TransportJob job;
            job.kind = TransportJob::changed;
            job.serverId = id;
            job.listeners = listeners_;
            queueJob(std::move(job));
        }
    }

    void setDiscoveryMode(std::int32_t) override {}

    void addListener(ITrunnelDiscoveryListener* listener) override {
        if (!listener) return;
        std::lock_guard lock(mutex_);
        if (findRegistration(listeners_, listener)) return;
        listeners_.push_back({listener, ++serial_});
        // Servers already running are reported to this listener alone; later ones reach it through their own
        // announcement, so none is reported twice.
        for (const auto& [id, endpoint] : endpoints_) {
            if (!endpoint.server) continue;
            TransportJob job;
            job.kind = TransportJob::available;
            job.serverId = id;
            job.service = endpoint.service;
            job.listeners.push_back(listeners_.back());
            queueJob(std::move(job));
        }
    }

    void removeListener(ITrunnelDiscoveryListener* listener) override {
        std::unique_lock lock(mutex_);
        std::erase_if(listeners_, [&](const auto& entry) { return entry.object == listener; });
        waitUntilNotCalling(lock, listener);
    }

    std::int32_t startServer(std::int32_t* serverId, ITrunnelPacketHandler* handler,
                             const TrunnelServiceRecord* record, std::int32_t, std::int32_t) override {
        if (!serverId || !handler || !record) return kTrunnelInvalidArgument;
        std::lock_guard lock(mutex_);
        if (findEndpoint(handler, true)) return kTrunnelAlreadyRegistered;
        const std::int32_t id = nextId_++;
        Endpoint& endpoint = endpoints_[id];
        endpoint.handler = handler;
        endpoint.server = true;
        endpoint.service = ServiceCopy::of(*record);
        *serverId = id;
        TransportJob job;
        job.kind = TransportJob::available;
        job.serverId = id;
        job.service = endpoint.service;
        job.listeners = listeners_;
        queueJob(std::move(job));
        return kTrunnelOk;
    }

    void stopServer(ITrunnelPacketHandler* handler) override {
        std::lock_guard lock(mutex_);
        const std::int32_t id = findEndpoint(handler, true);
        if (!id) return;
        endpoints_.erase(id);
        TransportJob gone;
        gone.kind = TransportJob::unavailable;
        gone.serverId = id;
        gone.listeners = listeners_;
        queueJob(std::move(gone));
        for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
            if (it->second == id) {
                queueError(kTrunnelErrorLinkLost, id);
                it = subscriptions_.erase(it);
            } else {
                ++it;
            }
        }
    }

    std::int32_t addPacketHandler(std::int32_t* endpointId, ITrunnelPacketHandler* handler) override {
        if (!endpointId || !handler) return kTrunnelInvalidArgument;
        std::lock_guard lock(mutex_);
        if (findEndpoint(handler, false)) return kTrunnelAlreadyRegistered;
        const std::int32_t id = nextId_++;
        endpoints_[id].handler = handler;
        *endpointId = id;
        return kTrunnelOk;
    }

    void removePacketHandler(ITrunnelPacketHandler* handler) override {
        std::lock_guard lock(mutex_);
        const std::int32_t id = findEndpoint(handler, false);
        if (!id) return;
        endpoints_.erase(id);
        std::erase_if(subscriptions_, [&](const auto& entry) { return entry.first == id; });
    }

    std::int32_t send(const void* packet, std::int32_t) override {
        if (!packet) return kTrunnelInvalidArgument;
        const std::int32_t code = readInt32(packet, 0);
        const std::int32_t size = readInt32(packet, 4);
        const std::int32_t target = readInt32(packet, 12);
        if (size < kTrunnelHeaderSize || size > kTrunnelMaxRecordSize) {
            UCReportMessage(0, "packet '%s' refused: size word %d", codeText(code).c_str(), size);
            return kTrunnelInvalidArgument;
        }
        const void* bodySource = nullptr;
        std::uint32_t bodyLength = 0;
        if (trunnelCodeHasBody(code) && size >= kTrunnelBodyRecordSize) {
            std::memcpy(&bodySource, static_cast<const std::byte*>(packet) + kTrunnelBodyAddressOffset,
                        sizeof(bodySource));
            bodyLength = static_cast<std::uint32_t>(readInt32(packet, kTrunnelBodyLengthOffset));
            if (bodyLength > kTrunnelMaxBodySize) {
                UCReportMessage(0, "packet '%s' refused: body of %u bytes", codeText(code).c_str(),
                                bodyLength);
                return kTrunnelBodyTooLarge;
            }
            if (bodyLength > 0 && !bodySource) {
                UCReportMessage(0, "packet '%s' refused: body without bytes", codeText(code).c_str());
                return kTrunnelInvalidArgument;
            }
        }

        QueuedPacket queued;
        queued.target = target;
        queued.code = code;
        queued.record = std::make_unique<std::byte[]>(static_cast<std::size_t>(size));
        std::memcpy(queued.record.get(), packet, static_cast<std::size_t>(size));
        if (trunnelCodeHasBody(code) && size >= kTrunnelBodyRecordSize) {
            const std::byte* bodyCopy = nullptr;
            if (bodyLength > 0) {
                queued.body = std::make_unique<std::byte[]>(bodyLength);
                std::memcpy(queued.body.get(), bodySource, bodyLength);
                bodyCopy = queued.body.get();
            }
            std::memcpy(queued.record.get() + kTrunnelBodyAddressOffset, &bodyCopy, sizeof(bodyCopy));
        }

        bool known = false;
        {
            std::lock_guard lock(mutex_);
            known = endpoints_.contains(target);
            if (known) packets_.push_back(std::move(queued));
        }
        flushReports();
        if (!known) {
            UCReportMessage(0, "packet '%s' for unknown endpoint %d dropped", codeText(code).c_str(), target);
            return kTrunnelUnknownEndpoint;
        }
        // The main thread's queue delivers too when messages can be made; idle() does in any case.
        if (IMessage* message = ZorvCreateMessage("trunnelDeliver"))
            ZorvGetSignalHandler().postMessage(this, message, 0);
        return kTrunnelOk;
    }

    void setSubscription(std::int32_t endpointId, std::int32_t serverId, std::int32_t, bool active,
                         bool) override {
        std::lock_guard lock(mutex_);
        std::erase_if(subscriptions_, [&](const auto& entry) {
            return entry.first == endpointId && entry.second == serverId;
        });
        if (!active) return;
        const auto server = endpoints_.find(serverId);
        if (server == endpoints_.end() || !server->second.server) {
            queueError(kTrunnelErrorRefused, serverId);
            return;
        }
        subscriptions_.emplace_back(endpointId, serverId);
    }

    void idle() override {
        flushReports();
        deliver();
    }

    std::int32_t getServerInfo(TrunnelServerInfo* info, std::int32_t serverId) override {
        if (!info) return kTrunnelInvalidArgument;
        std::lock_guard lock(mutex_);
        const auto server = endpoints_.find(serverId);
        if (server == endpoints_.end() || !server->second.server) return kTrunnelUnknownEndpoint;
        info->serverContext = kTrunnelInProcessContext;
        copyField(info->hostAddress, sizeof(info->hostAddress), kInProcessAddress);
        copyField(info->hostName, sizeof(info->hostName), localName_.empty() ? machineName() : localName_);
        info->port = portOf(serverId);
        info->flags = server->second.service.flags;
        return kTrunnelOk;
    }

    // The in-process list is always current: there is nothing to search again.
    void rescan(std::int32_t) override {}

    void setErrorHandler(ITrunnelErrorHandler* handler) override {
        if (!handler) return;
        std::lock_guard lock(mutex_);
        if (!findRegistration(errorHandlers_, handler)) errorHandlers_.push_back({handler, ++serial_});
    }

    void removeErrorHandler(ITrunnelErrorHandler* handler) override {
        std::unique_lock lock(mutex_);
        std::erase_if(errorHandlers_, [&](const auto& entry) { return entry.object == handler; });
        waitUntilNotCalling(lock, handler);
    }

    void simulateErrors() override {
        std::lock_guard lock(mutex_);
        for (const auto& [endpoint, server] : subscriptions_)
            queueError(kTrunnelErrorLinkLost, server);
    }

    std::int32_t queryClient(std::int32_t) override { return 0; }

    // IObserver: a posted delivery turn of the main thread's queue.

    tresult queryInterface(const UID& iid, void** out) override {
        if (!out) return kResultFailed;
        if (iid == IObserver::iid || iid == IUnknown::iid) {
            *out = static_cast<IObserver*>(this);
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }
    void notify(ISubject*, IMessage&) override { deliver(); }

    // Testing

    void waitForTransport() {
        std::unique_lock lock(mutex_);
        idleCondition_.wait(lock, [&] { return jobs_.empty() && !working_; });
    }

    std::int32_t queuedPacketCount() {
        std::lock_guard lock(mutex_);
        return static_cast<std::int32_t>(packets_.size());
    }

    void reset() {
        waitForTransport();
        std::lock_guard lock(mutex_);
        endpoints_.clear();
        subscriptions_.clear();
        listeners_.clear();
        errorHandlers_.clear();
        packets_.clear();
        localName_.clear();
        discovering_ = false;
    }

private:
    template <class T>
    static bool findRegistration(const std::vector<Registration<T>>& list, T* object) {
        return std::any_of(list.begin(), list.end(),
                           [&](const auto& entry) { return entry.object == object; });
    }

    template <class T>
    static bool stillRegistered(const std::vector<Registration<T>>& list,
                                const Registration<T>& registration) {
        return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
            return entry.object == registration.object && entry.serial == registration.serial;
        });
    }

    std::int32_t findEndpoint(ITrunnelPacketHandler* handler, bool server) const {
        for (const auto& [id, endpoint] : endpoints_)
            if (endpoint.handler == handler && endpoint.server == server) return id;
        return 0;
    }

    static std::uint16_t portOf(std::int32_t serverId) { return static_cast<std::uint16_t>(serverId); }

    // Caller holds mutex_.
    void queueError(std::int32_t code, std::int32_t serverId) {
        TransportJob job;
        job.kind = TransportJob::error;
        job.errorAddress = kInProcessAddress;
        job.errorRecord.code = code;
        job.errorRecord.port = portOf(serverId);
        job.errorRecord.local = 1;
        job.errorHandlers = errorHandlers_;
        queueJob(std::move(job));
    }

    // Caller holds mutex_.
    void queueJob(TransportJob job) {
        jobs_.push_back(std::move(job));
        if (!thread_ && !stopping_) {
            thread_ = ZorvCreateNativeThread(&InProcessNetworkManager::transportEntry, "trunnel", this);
            if (thread_ && !thread_->start()) {
                thread_->release();
                thread_ = nullptr;
            }
            if (!thread_) {
                // Without a thread the reports cannot keep their threading; they are dropped, not made here.
                jobs_.clear();
                reportLater_.push_back("no transport thread: reports dropped");
                idleCondition_.notify_all();
                return;
            }
        }
        workCondition_.notify_all();
    }

    /** Prints the lines queued under the lock. */
    void flushReports() {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mutex_);
            lines.swap(reportLater_);
        }
        for (const auto& line : lines)
            UCReportMessage(0, "%s", line.c_str());
    }

    // Caller holds lock; waits while the transport thread is inside a call to object.
    void waitUntilNotCalling(std::unique_lock<std::mutex>& lock, const void* object) {
        if (std::this_thread::get_id() == transportThreadId_) return;
        callCondition_.wait(lock, [&] { return calling_ != object; });
    }

    static std::int32_t transportEntry(void* argument) {
        static_cast<InProcessNetworkManager*>(argument)->transportLoop();
        return 0;
    }

    void transportLoop() {
        std::unique_lock lock(mutex_);
        transportThreadId_ = std::this_thread::get_id();
        for (;;) {
            workCondition_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            working_ = true;
            TransportJob job = std::move(jobs_.front());
            jobs_.pop_front();
            run(lock, job);
            working_ = false;
            if (jobs_.empty()) idleCondition_.notify_all();
        }
        working_ = false;
        idleCondition_.notify_all();
    }

    // Runs one job with lock held on entry and exit; every call is made without it.
    void run(std::unique_lock<std::mutex>& lock, TransportJob& job) {
        const auto call = [&](const void* object, auto&& function) {
            calling_ = object;
            lock.unlock();
            function();
            lock.lock();
            calling_ = nullptr;
            callCondition_.notify_all();
        };
        if (job.kind == TransportJob::error) {
            job.errorRecord.address = job.errorAddress.c_str();
            for (const auto& handler : job.errorHandlers)
                if (stillRegistered(errorHandlers_, handler))
                    call(handler.object, [&] { handler.object->reportError(&job.errorRecord); });
            return;
        }
        const TrunnelServiceRecord record = job.service.record();
        for (const auto& listener : job.listeners) {
            if (!stillRegistered(listeners_, listener)) continue;
            call(listener.object, [&] {
                switch (job.kind) {
                case TransportJob::available:
                    listener.object->serverAvailable(job.serverId, &record);
                    break;
                case TransportJob::unavailable:
                    listener.object->serverUnavailable(job.serverId);
                    break;
                case TransportJob::changed:
                    listener.object->serverChanged(job.serverId);
                    break;
                case TransportJob::error:
                    break;
                }
            });
        }
    }

    /** Delivers the packets queued before the call; those that handlers send meanwhile wait for the next
        turn, so two endpoints answering each other cannot hold the main thread. */
    void deliver() {
        std::size_t count = 0;
        {
            std::lock_guard lock(mutex_);
            count = packets_.size();
        }
        for (; count > 0; --count) {
            QueuedPacket packet;
            ITrunnelPacketHandler* handler = nullptr;
            {
                std::lock_guard lock(mutex_);
                if (packets_.empty()) break;
                packet = std::move(packets_.front());
                packets_.pop_front();
                const auto endpoint = endpoints_.find(packet.target);
                if (endpoint != endpoints_.end()) handler = endpoint->second.handler;
            }
            if (!handler) {
                UCReportMessage(0, "packet '%s' for gone endpoint %d dropped", codeText(packet.code).c_str(),
                                packet.target);
                continue;
            }
            const TrunnelContext context{packet.target, 0};
            handler->handlePacket(&context, packet.record.get());
        }
    }

    std::mutex mutex_;
    std::condition_variable workCondition_;
    std::condition_variable idleCondition_;
    std::condition_variable callCondition_;
    std::map<std::int32_t, Endpoint> endpoints_;
    std::vector<std::pair<std::int32_t, std::int32_t>> subscriptions_; // endpoint, server
    std::vector<Registration<ITrunnelDiscoveryListener>> listeners_;
    std::vector<Registration<ITrunnelErrorHandler>> errorHandlers_;
    std::deque<QueuedPacket> packets_;
    std::deque<TransportJob> jobs_;
    std::vector<std::string> reportLater_;
    std::string localName_;
    std::int32_t nextId_ = 1;
    std::uint64_t serial_ = 0;
    bool discovering_ = false;
    INativeThread* thread_ = nullptr;
    std::thread::id transportThreadId_;
    bool stopping_ = false;
    bool working_ = false;
    const void* calling_ = nullptr;
};

/** In-process endpoints share the file system, so no transfer is ever open: requests are taken and
    answered 0, and ending an endpoint's transfers has nothing to end. */
class InProcessFileTransferManager final : public IFileTransferManager {
public:
    std::int32_t handlePacket(const TrunnelContext* context, const void* packet) override {
        if (!packet) return 0;
        const std::int32_t code = readInt32(packet, 0);
        if (code != trunnelCode('F', 'A') && code != trunnelCode('F', 'D') && code != trunnelCode('F', 'S'))
            UCReportMessage(0, "file transfer: packet '%s' at endpoint %d ignored", codeText(code).c_str(),
                            context ? context->endpointId : 0);
        return 0;
    }

    void endTransfers(std::int32_t, bool) override {}
};

InProcessNetworkManager& manager() {
    static InProcessNetworkManager instance;
    return instance;
}

InProcessFileTransferManager& fileTransferManager() {
    static InProcessFileTransferManager instance;
    return instance;
}

} // namespace

INetworkManager* UCGetNetworkManager() { return &manager(); }

IFileTransferManager* UCGetFileTransferManager(INetworkManager*) { return &fileTransferManager(); }

void UCReportMessage(std::int32_t, const char* format, ...) {
    if (!format) return;
    va_list arguments;
    va_start(arguments, format);
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(arguments);
    reportText(text.c_str());
}

void UCSetReportFunction(std::function<void(const char*)> function) {
    std::lock_guard lock(reportMutex());
    reportFunction() = std::move(function);
}

void trunnelWaitForTransport() { manager().waitForTransport(); }

std::int32_t trunnelQueuedPacketCount() { return manager().queuedPacketCount(); }

void trunnelResetForTesting() {
    manager().reset();
    UCSetReportFunction({});
}

} // namespace tz

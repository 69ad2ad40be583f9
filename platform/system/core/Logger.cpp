/*
 * Takes alert records, drops those above a level limit, cleans a copy of the rest and hands it to
 * registered sinks on the reporting thread. The logger and the console each own a channel that
 * does this; the console also passes a callback that stores and prints the clean copy before the
 * sinks get it. Their sinks, limits and locks are separate, but both share the per-thread
 * delivering flag, so a sink of one that reports to the other is dropped too. Where a channel
 * holds both its locks, the delivery lock is taken first.
 */
#include "platform/system/core/Logger.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/LocalTime.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

namespace tz {

std::int32_t AlertRecord::levelForType(std::int32_t type) {
    switch (type) {
    case kInformation:
        return kLevelInformation;
    case kWarning:
        return kLevelWarning;
    default:
        return kLevelError;
    }
}

AlertRecord AlertRecord::make(std::string message, std::int32_t type) {
    AlertRecord record;
    record.type = type;
    record.level = levelForType(type);
    record.message = std::move(message);
    return record;
}

std::string ZorvFormatAlertRecord(const AlertRecord& record) {
    std::string line = record.type == AlertRecord::kInformation ? "[Info] "
                       : record.type == AlertRecord::kWarning   ? "[Warning] "
                                                                : "[Error] ";
    if (!record.module.empty()) line += "(" + record.module + ") ";
    line += record.message;
    if (!record.file.empty()) line += " (" + record.file + ":" + std::to_string(record.line) + ")";
    return line;
}

namespace {

std::string cleanText(const std::string& text) {
    // The repair comes before the cut because it can lengthen the text: one bad byte may become
    // the three bytes of U+FFFD, so text within the limit before may exceed it afterwards.
    std::string valid = textcodec::toValidUtf8(text);
    if (valid.size() > IAlertChannel::kMaxTextBytes)
        valid.resize(textcodec::utf8CutLength(valid, IAlertChannel::kMaxTextBytes));
    return valid;
}

AlertRecord cleanRecord(const AlertRecord& record) {
    AlertRecord clean = record;
    clean.message = cleanText(record.message);
    clean.module = cleanText(record.module);
    clean.file = cleanText(record.file);
    // A time the reporter set is kept; only the default value is replaced.
    if (clean.time == DateTime()) clean.time = ZorvGetLocalTime();
    return clean;
}

// Set while this thread hands a record to sinks: a record reported meanwhile is dropped.
thread_local bool delivering = false;

/** Sinks are called under deliveryLock, so removeSink (which takes it) never returns while its sink runs;
    the state has its own lock, so asking the channel from a sink does not wait. */
class AlertChannel {
public:
    void report(const AlertRecord& record, const std::function<void(const AlertRecord&)>& keep) {
        // This comes before the locks: deliveryLock is recursive and would let the same thread in
        // again, so a sink that reports would recurse without end.
        if (delivering) return;
        {
            MutexLock lock(stateLock);
            // Lower numbers are more severe: with a limit of 2, errors (1) and warnings (2) pass
            // and information (3) stops here, before it is cleaned or kept.
            if (record.level > levelLimit) return;
        }
        const AlertRecord clean = cleanRecord(record);
        // Runs before deliveryLock is taken, so a slow sink on another thread does not delay it.
        // Two threads' records may therefore be kept in one order and delivered in the other.
        if (keep) keep(clean);
        const std::lock_guard<std::recursive_mutex> lock(deliveryLock);
        std::vector<IAlertSink*> current;
        {
            // The loop below walks a copy, since a sink may add or remove sinks while it receives.
            // One added during the round first hears the next record.
            MutexLock stateGuard(stateLock);
            current = sinks;
        }
        delivering = true;
        for (IAlertSink* sink : current) {
            // Asked again before each call: if sinks A and B are in the copy and A removes B, B
            // must not be called, as it may already be gone.
            bool stillThere = false;
            {
                MutexLock stateGuard(stateLock);
                stillThere = std::find(sinks.begin(), sinks.end(), sink) != sinks.end();
            }
            if (stillThere) sink->receiveAlert(clean);
        }
        delivering = false;
    }

    void setLevelLimit(std::int32_t level) {
        MutexLock lock(stateLock);
        levelLimit = level;
    }
    std::int32_t getLevelLimit() const {
        MutexLock lock(stateLock);
        return levelLimit;
    }
    void addSink(IAlertSink* sink) {
        if (!sink) return;
        // Takes only the state lock, so adding a sink does not wait for a delivery under way.
        MutexLock lock(stateLock);
        if (std::find(sinks.begin(), sinks.end(), sink) == sinks.end()) sinks.push_back(sink);
    }
    void removeSink(IAlertSink* sink) {
        // A sink may remove itself (or another) while it receives: the delivery lock is recursive.
        const std::lock_guard<std::recursive_mutex> delivery(deliveryLock);
        MutexLock lock(stateLock);
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }
    // Holds both locks as removeSink does, so a round on another thread ends before the sinks are
    // cleared.
    void reset() {
        const std::lock_guard<std::recursive_mutex> delivery(deliveryLock);
        MutexLock lock(stateLock);
        sinks.clear();
        levelLimit = AlertRecord::kLevelTrace;
    }

private:
    mutable Mutex stateLock;
    // Plain: the analysis cannot follow a lock taken again by the thread that holds it.
    std::recursive_mutex deliveryLock;
    // In the order added, which is the order of delivery. The pointers are not owned.
    std::vector<IAlertSink*> sinks TZ_GUARDED_BY(stateLock);
    std::int32_t levelLimit TZ_GUARDED_BY(stateLock) = AlertRecord::kLevelTrace;
};

class Logger final : public ILogger {
public:
    // With no keep callback, a record reported while no sink is registered leaves no trace.
    void reportEvent(const AlertRecord& record) override { channel.report(record, nullptr); }
    void setLevelLimit(std::int32_t level) override { channel.setLevelLimit(level); }
    std::int32_t getLevelLimit() const override { return channel.getLevelLimit(); }
    void addSink(IAlertSink* sink) override { channel.addSink(sink); }
    void removeSink(IAlertSink* sink) override { channel.removeSink(sink); }
    void reset() { channel.reset(); }

private:
    AlertChannel channel;
};

class Console final : public IConsole {
public:
    void reportEvent(const AlertRecord& record) override {
        channel.report(record, [this](const AlertRecord& clean) { keep(clean); });
    }
    void setLevelLimit(std::int32_t level) override { channel.setLevelLimit(level); }
    std::int32_t getLevelLimit() const override { return channel.getLevelLimit(); }
    void addSink(IAlertSink* sink) override { channel.addSink(sink); }
    void removeSink(IAlertSink* sink) override { channel.removeSink(sink); }

    std::int32_t countRecords() const override {
        MutexLock lock(recordsLock);
        return static_cast<std::int32_t>(records.size());
    }
    // Copies the record out under the lock. Indexes shift once the store is full: one more report
    // turns index 1 into index 0, so a count read earlier does not pin down a record. On false,
    // record is left as it was.
    bool getRecord(std::int32_t index, AlertRecord& record) const override {
        MutexLock lock(recordsLock);
        if (index < 0 || static_cast<std::size_t>(index) >= records.size()) return false;
        record = records[static_cast<std::size_t>(index)];
        return true;
    }
    void clearRecords() override {
        MutexLock lock(recordsLock);
        records.clear();
    }
    void setEcho(bool on) override {
        MutexLock lock(recordsLock);
        echo = on;
    }
    void reset() {
        // Must come before recordsLock is taken: it waits for a running delivery, and a sink in
        // that delivery may call getRecord, so holding the lock here could deadlock.
        channel.reset();
        MutexLock lock(recordsLock);
        records.clear();
        echo = true;
    }

private:
    void keep(const AlertRecord& record) {
        bool print = false;
        {
            MutexLock lock(recordsLock);
            records.push_back(record);
            while (records.size() > static_cast<std::size_t>(kMaxKeptRecords))
                records.pop_front();
            // Read under the lock but used after its release, so slow output does not hold up
            // threads that read the records.
            print = echo;
        }
        if (print) ZorvDebugPrintCString((ZorvFormatAlertRecord(record) + "\n").c_str());
    }

    AlertChannel channel;
    mutable Mutex recordsLock;
    std::deque<AlertRecord> records TZ_GUARDED_BY(recordsLock);
    bool echo TZ_GUARDED_BY(recordsLock) = true;
};

Logger& logger() {
    static Logger instance;
    return instance;
}

Console& console() {
    static Console instance;
    return instance;
}

} // namespace

ILogger& ZorvGetLogger() { return logger(); }
IConsole& ZorvGetConsole() { return console(); }

void ZorvResetLoggerAndConsole() {
    logger().reset();
    console().reset();
}

} // namespace tz

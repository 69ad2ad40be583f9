// The logger and the console of the system library: both take alert records, stamp and clean them, keep
// the console's newest lines and hand every record to the sinks that listen.
#pragma once

#include "platform/base/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tz {

/** One event to log or show, as the platform takes it. The object library's AlertEvent converts to it
    field by field (its String texts as UTF-8). */
struct AlertRecord {
    enum Type : std::int32_t { kInformation = 0, kWarning = 1, kError = 2 };
    enum Level : std::int32_t {
        kLevelFatal = 0,
        kLevelError = 1,
        kLevelWarning = 2,
        kLevelInformation = 3,
        kLevelDebug = 4,
        kLevelTrace = 5,
    };

    std::int32_t type = kInformation;
    std::int32_t level = kLevelInformation;
    std::string message; // UTF-8
    std::int32_t code = 0;
    DateTime time; // 1900-01-01 00:00:00.000: not set
    std::string module;
    std::string file;
    std::int32_t line = 0;

    /** A record of that type whose level follows it: information 3, warning 2, anything else 1. */
    static AlertRecord make(std::string message, std::int32_t type = kInformation);
    static std::int32_t levelForType(std::int32_t type);
};

/** "[Info] ", "[Warning] " or "[Error] " by type, then "(module) " when there is a module, then the
    message; a file adds " (file:line)" at the end. */
std::string ZorvFormatAlertRecord(const AlertRecord& record);

/** Receives the records of a logger or console, on the thread that reported them. A sink must not wait
    for another thread that reports, and must be removed before it goes. */
class IAlertSink {
public:
    virtual void receiveAlert(const AlertRecord& record) = 0;

protected:
    ~IAlertSink() = default;
};

/** A channel of records. Any thread may report. Every record is cleaned before it goes on: its texts
    become valid UTF-8 (bad bytes as U+FFFD) cut at kMaxTextBytes on a character boundary, and a time not
    set becomes the local time of the report. A record reported by a sink while it receives one on the
    same thread is dropped, so a sink that reports cannot loop. */
class IAlertChannel {
public:
    virtual void reportEvent(const AlertRecord& record) = 0;
    /** Records whose level is above the limit are dropped; the default keeps all (kLevelTrace). */
    virtual void setLevelLimit(std::int32_t level) = 0;
    virtual std::int32_t getLevelLimit() const = 0;
    /** Adding a sink twice keeps one entry. Once removeSink returns, the sink is not called again. */
    virtual void addSink(IAlertSink* sink) = 0;
    virtual void removeSink(IAlertSink* sink) = 0;

    static constexpr std::size_t kMaxTextBytes = 16 * 1024;

protected:
    ~IAlertChannel() = default;
};

/** The program's log: records go to the sinks only (the log files of the framework listen). */
class ILogger : public IAlertChannel {
protected:
    ~ILogger() = default;
};

/** The console of developers and script authors: keeps the newest kMaxKeptRecords records, prints each
    one's formatted line on the debug output (unless echo is off), and hands it to the sinks. */
class IConsole : public IAlertChannel {
public:
    virtual std::int32_t countRecords() const = 0;
    /** The kept record at index, 0 the oldest kept; false outside. */
    virtual bool getRecord(std::int32_t index, AlertRecord& record) const = 0;
    virtual void clearRecords() = 0;
    virtual void setEcho(bool echo) = 0;

    static constexpr std::int32_t kMaxKeptRecords = 500;

protected:
    ~IConsole() = default;
};

ILogger& ZorvGetLogger();
IConsole& ZorvGetConsole();

/** Removes every sink, the kept records and the level limits, and turns the console's echo on (tests). */
void ZorvResetLoggerAndConsole();

} // namespace tz

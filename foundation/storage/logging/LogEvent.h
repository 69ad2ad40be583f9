// Log events: one event record as an object, a storable list of them, the log listener face, the log file
// that appends one line per event, and the in-memory buffer of the newest log lines.
#pragma once

#include "foundation/objects/collections/Linkable.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/files/TextFile.h"
#include "platform/base/DateTime.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tz {

class ISyncPrimitive;

/** Receives events to write down. Listeners take events from any thread. */
class ILogListener : public IUnknown {
public:
    static constexpr UID iid{0xF8F3A8BD, 0x85A2, 0x460D, 0x84, 0xF8, 0x29, 0xB3, 0x77, 0x23, 0x54, 0x79};

    virtual void logEvent(const AlertEvent& event) = 0;
    /** LogEvent::FormatFlags for the lines the listener writes. */
    virtual void setFormatFlags(std::int32_t flags) = 0;

protected:
    ~ILogListener() = default;
};

/** One event record. Events are saved (for reports) but never loaded back. */
class LogEvent : public Object {
    DECLARE_CLASS(LogEvent, Object)
public:
    /** What a formatted line holds before the message. */
    enum FormatFlags : std::int32_t {
        kFormatTime = 1,   ///< the time, when set, and ": "
        kFormatType = 2,   ///< "[Info]", "[Warning]" or "[Error]" by type, and a space
        kFormatLevel = 4,  ///< without kFormatType: the level's tag, and a space
        kFormatModule = 8, ///< " (module) " when there is a module
    };

    /** An empty information event. */
    LogEvent() = default;
    explicit LogEvent(const AlertEvent& event) : event(event) {}
    LogEvent(const LogEvent& other) : Object(other), event(other.event) {}
    LogEvent& operator=(const LogEvent&) = delete;

    const AlertEvent& getEvent() const { return event; }
    AlertEvent& getEvent() { return event; }

    /** Replaces out with the event's line: the parts the flags ask for, then the message. */
    static String& format(const AlertEvent& event, String& out, std::int32_t flags);
    /** Whether the time differs from 1900-01-01 00:00:00 (milliseconds do not count). */
    static bool isTimeSet(const AlertEvent::Time& time);

    Object* clone() const override;
    /** False: events are not read back. */
    bool load(const Storage& storage) override;
    /** "time" (when set), "type", "message", then "module", "file" and "line" when not empty or 0. */
    bool save(const Storage& storage) const override;

private:
    AlertEvent event;
};

/** A list of events (owned) that saves them, in order, as the queue under the empty name. */
class LogEventList : public StorableObject {
    DECLARE_CLASS(LogEventList, StorableObject)
public:
    LogEventList() { events.setOwnsItems(true); }
    /** Clones of other's events. */
    LogEventList(const LogEventList& other) : StorableObject(other), events(other.events) {}
    LogEventList& operator=(const LogEventList&) = delete;

    /** Takes over the caller's reference (given back at once when the list cannot grow). */
    void add(LogEvent* event) {
        if (event && !events.add(event)) event->release(); // the list refused it
    }
    const ObjectArray& getEvents() const { return events; }

    Object* clone() const override;
    /** False: event lists are not read back. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

private:
    ObjectArray events;
};

/** Appends one line per event to a text file. Events without a module are not written. The lines hold the
    time, the type tag and the module (flags 11, which setFormatFlags does not change). Clones share the
    open file and the lock, so lines written through any of them from several threads never mix. */
class LogFile : public Implements<TextFile, ILogListener> {
    DECLARE_CLASS(LogFile, TextFile)
public:
    static constexpr std::int32_t kFormatFlags =
        LogEvent::kFormatTime | LogEvent::kFormatType | LogEvent::kFormatModule;

    /** Opens the program's log (see getProgramLogLocation), making its folder when missing; stays closed
        when the log cannot be opened. */
    LogFile();
    /** Opens the file at location, written on at its end. */
    explicit LogFile(const Url& location);
    LogFile(const LogFile& other);
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() override;

    void logEvent(const AlertEvent& event) override;
    /** Does nothing: the file's line format is fixed. */
    void setFormatFlags(std::int32_t) override {}

    Object* clone() const override;
    /** The script methods of a text file, under the same lock as the events. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** The file in folder named like executable without its extension ("app" when there is no executable),
        with the extension ".log". */
    static Url makeLocation(const Url& folder, const Url& executable);
    /** Overrides the folder for the program's own files and the program's executable file; an empty one
        leaves that part to the system library (its 'Apps' folder and the running executable). */
    static void setProgramLocations(const Url& folder, const Url& executable);
    /** The program's log: named after the executable in the program's folder; empty when the system knows
        no folder (no home folder), and a log file made without a location then stays closed. */
    static Url getProgramLogLocation();

private:
    bool moduleFilter = true;
    ObjectRef<ISyncPrimitive> lock;
    std::int32_t formatFlags = kFormatFlags;
};

/** Keeps the newest lines in memory, each with the time of day in front; when full, a new line replaces
    the oldest. Used from any thread. */
class LogLineBuffer : public SimpleInterfaceObject<ILogListener> {
public:
    static constexpr std::int32_t kDefaultMaxLines = 30;
    static constexpr std::int32_t kDefaultFormatFlags = LogEvent::kFormatType | LogEvent::kFormatModule;

    /** Answers the current local time; replaceable so that tests see fixed times. */
    using Clock = DateTime (*)();

    explicit LogLineBuffer(std::int32_t maxLines = kDefaultMaxLines,
                           std::int32_t formatFlags = kDefaultFormatFlags);
    ~LogLineBuffer() override;
    LogLineBuffer(const LogLineBuffer&) = delete;
    LogLineBuffer& operator=(const LogLineBuffer&) = delete;

    void logEvent(const AlertEvent& event) override;
    void setFormatFlags(std::int32_t flags) override;
    std::int32_t getFormatFlags() const;

    /** Adds the line; the time of day it was added is put in front when the lines are read. */
    void addLine(std::string_view text);
    /** Adds the line stamped with a time its caller already read. */
    void addLine(std::string_view text, const DateTime& time);
    /** Adds a line that fill(std::string&) writes into an emptied, reused text, under the buffer's lock:
        nothing copied, nothing allocated once warm. fill must not reach this buffer. */
    template <typename Fill>
    void addLineWith(const DateTime& time, Fill&& fill) {
        MutexLock hold(mutex);
        fill(nextLine(time));
    }
    /** A line kept as its parts and written out only when it is read: a writer on a hot path stores a few
        words instead of a text. format appends the line's text; the words must outlive the buffer (static
        texts such as class names), the subject is a shared copy that later changes of the caller's text do
        not reach. */
    struct LineParts {
        using Format = void (*)(std::string& out, const LineParts& parts);
        Format format = nullptr;
        const char* words[3] = {};
        String subject;
    };
    /** Adds a line kept as parts that fill(LineParts&) sets, under the buffer's lock, in a reused record:
        fill sets format and every word it uses; the subject comes empty. fill must not reach this buffer. */
    template <typename Fill>
    void addPartsWith(const DateTime& time, Fill&& fill) {
        MutexLock hold(mutex);
        fill(nextParts(time));
    }
    /** Adds a line kept as parts, as addPartsWith does, from its words: the undo journal's line per step.
        The subject, when given, is shared as addPartsWith's is. */
    void addParts(const DateTime& time, LineParts::Format format, const char* first, const char* second,
                  const char* third, const String* subject) {
        MutexLock hold(mutex);
        Line& line = nextSlot(time);
        LineParts& parts = line.parts;
        parts.format = format;
        parts.words[0] = first;
        parts.words[1] = second;
        parts.words[2] = third;
        if (subject) {
            parts.subject = *subject;
            line.subjectSet = true;
        } else if (line.subjectSet) {
            parts.subject.clear();
            line.subjectSet = false;
        }
    }
    /** Copies of the lines, oldest first (UTF-8). */
    std::vector<MutableCString> getLines() const;
    std::int32_t countLines() const;
    std::int32_t getMaxLines() const { return maxLines; }

    /** A heading for whoever shows the lines ("Actions:"); the buffer does not use it. */
    const MutableCString& getTitle() const { return title; }
    void setTitle(const char* text) { title = text; }

    void setClock(Clock clock);

private:
    // Lines are kept raw and formatted when read: adding one is on the undo journal's hot path.
    struct Line {
        DateTime time;
        std::string text; // when parts.format is null (else left as it was: never read)
        LineParts parts;
        bool subjectSet = false; // whether parts.subject may hold a text
    };

    void addLocked(std::string_view text, const DateTime& time) TZ_REQUIRES(mutex);
    /** The newest line's text, emptied, with its time set. */
    std::string& nextLine(const DateTime& time) TZ_REQUIRES(mutex);
    /** The newest line as parts, with its time set and an empty subject. */
    LineParts& nextParts(const DateTime& time) TZ_REQUIRES(mutex);
    /** The line in the ring that takes the next one, with its time set. */
    Line& nextSlot(const DateTime& time) TZ_REQUIRES(mutex) {
        if (!full) [[unlikely]]
            return appendSlot(time);
        Line& line = lines[oldest]; // reused: its text keeps its capacity
        line.time = time;
        if (++oldest == capacity) oldest = 0;
        return line;
    }
    Line& appendSlot(const DateTime& time) TZ_REQUIRES(mutex);

    MutableCString title;
    // Held for a few instructions at a time: readers copy the lines and format them after.
    mutable Mutex mutex;
    std::vector<Line> lines TZ_GUARDED_BY(mutex); // a ring once full: `oldest` is where the next line goes
    std::size_t oldest TZ_GUARDED_BY(mutex) = 0;
    const std::int32_t maxLines;
    const std::size_t capacity;             // a buffer of no lines still keeps the newest one
    bool full TZ_GUARDED_BY(mutex) = false; // lines holds capacity of them
    std::int32_t formatFlags TZ_GUARDED_BY(mutex);
    Clock clock TZ_GUARDED_BY(mutex);
};

} // namespace tz

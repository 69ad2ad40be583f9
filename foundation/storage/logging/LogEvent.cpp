/*
 * Turns alert events into text lines and stored attributes, and delivers the lines either to a log
 * file or to a limited buffer in memory. Both targets pass their events through LogEvent::format
 * with their own flags, so a change there shows in both. A log file and its clones write under one
 * shared lock, while the buffer has its own mutex. The default log file takes its place from
 * process-wide locations, which must be set before it is constructed because it reads them once.
 */
#include "foundation/storage/logging/LogEvent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/values/Formatters.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/LocalTime.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/Thread.h"

#include <algorithm>
#include <cstdlib>

namespace tz {
namespace {

// An unknown type gives an empty tag, and format still adds the space that follows it.
const char* typeTag(std::int32_t type) {
    switch (type) {
    case AlertEvent::kInformation:
        return "[Info]";
    case AlertEvent::kWarning:
        return "[Warning]";
    case AlertEvent::kError:
        return "[Error]";
    default:
        return "";
    }
}

const char* levelTag(std::int32_t level) {
    switch (level) {
    case AlertEvent::kLevelFatal:
        return "[Fatal]";
    case AlertEvent::kLevelError:
        return "[Error]";
    case AlertEvent::kLevelWarning:
        return "[Warning]";
    case AlertEvent::kLevelInformation:
        return "[Info]";
    case AlertEvent::kLevelDebug:
        return "[Debug]";
    case AlertEvent::kLevelTrace:
        return "[Trace]";
    default:
        return "";
    }
}

/** Holds a re-entrant lock for the length of a scope. */
class LockHolder {
public:
    // A null lock is accepted and means no locking. The lock is borrowed, so its owner must keep
    // it alive until the scope ends.
    explicit LockHolder(ISyncPrimitive* lock) : lock(lock) {
        if (lock) lock->lock();
    }
    ~LockHolder() {
        if (lock) lock->unlock();
    }
    // A copy would unlock the same lock a second time.
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

private:
    ISyncPrimitive* lock;
};

ObjectRef<ISyncPrimitive> newLock() {
    ObjectRef<ISyncPrimitive> lock;
    // adopt takes over the reference that comes with the new lock instead of adding one.
    lock.adopt(ZorvCreateSyncPrimitive());
    return lock;
}

// An empty Url stands for a location that was not set; getProgramLogLocation then asks the system
// instead.
struct ProgramLocations {
    Mutex guard;
    Url folder TZ_GUARDED_BY(guard);
    Url executable TZ_GUARDED_BY(guard);
};

ProgramLocations& programLocations() {
    // The language makes this first construction happen once, even when several threads arrive
    // together.
    static ProgramLocations* locations =
        new ProgramLocations; // never destroyed: log files may outlive statics
    return *locations;
}

} // namespace

// ---- LogEvent ---------------------------------------------------------------------------------------------

DEFINE_CLASS(LogEvent, Object, "LogEvent");
CLASS_INITIALIZER(LogEvent) =
    ClassDescription::Initializer(LogEvent::typeInfo).classNamespace("Zorv").registerClass();

// The first of January 1900 at midnight serves as "no time". One differing field is enough to
// count as set, so 1900-01-01 00:00:01 is a real time.
bool LogEvent::isTimeSet(const AlertEvent::Time& time) {
    return time.year != 1900 || time.month != 1 || time.day != 1 || time.hour != 0 || time.minute != 0 ||
           time.second != 0;
}

// Adds the parts chosen by flags in a fixed order: time, tag, module, message. A warning "lost"
// from module "Net", with type and module asked for, becomes "[Warning]  (Net) lost"; both the tag
// and the module bring a space, hence two.
String& LogEvent::format(const AlertEvent& event, String& out, std::int32_t flags) {
    String line;
    if ((flags & kFormatTime) && isTimeSet(event.time)) {
        String time;
        DateTimeFormatter::printPortable(time, event.time);
        line.append(time).append(String(": "));
    }
    // The type wins when both flags are set, so a line never has two tags.
    if (flags & kFormatType) {
        line.append(String(typeTag(event.type))).append(String(" "));
    } else if (flags & kFormatLevel) {
        line.append(String(levelTag(event.level))).append(String(" "));
    }
    if ((flags & kFormatModule) && !event.module.isEmpty())
        line.append(String(" (")).append(event.module).append(String(") "));
    line.append(event.message);
    // Assigned only when the line is complete, so out may even be the event's own message.
    out = line;
    return out;
}

Object* LogEvent::clone() const { return new LogEvent(*this); }

// Events can be saved but not read back.
bool LogEvent::load(const Storage&) { return false; }

// Leaves out the time, module, file and line when they are unset, while type and message are
// stored in any case. A line number of 0 counts as unset.
bool LogEvent::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    if (isTimeSet(event.time)) {
        String time;
        DateTimeFormatter::printPortable(time, event.time);
        Attributes::setString(list, "time", time);
    }
    Attributes::setInt64Value(list, "type", event.type);
    Attributes::setString(list, "message", event.message);
    if (!event.module.isEmpty()) Attributes::setString(list, "module", event.module);
    if (!event.file.isEmpty()) Attributes::setString(list, "file", event.file);
    if (event.line != 0) Attributes::setInt64Value(list, "line", event.line);
    return true;
}

// ---- LogEventList -----------------------------------------------------------------------------------------

DEFINE_CLASS(LogEventList, StorableObject, "LogEventList");
CLASS_INITIALIZER(LogEventList) =
    ClassDescription::Initializer(LogEventList::typeInfo).classNamespace("Zorv").registerClass();

Object* LogEventList::clone() const { return new LogEventList(*this); }

bool LogEventList::load(const Storage&) { return false; }

bool LogEventList::save(const Storage& storage) const {
    Attributes::queueObjects(storage.getAttributes(), "", events, 0);
    return true;
}

// ---- LogFile ----------------------------------------------------------------------------------------------

// Made only through its record's factory: not listed by name.
DEFINE_CLASS(LogFile, TextFile, "LogFile");
CLASS_INITIALIZER(LogFile) = ClassDescription::Initializer(LogFile::typeInfo).classNamespace("Zorv").done();

LogFile::LogFile() : lock(newLock()) {
    const Url location = getProgramLogLocation();
    // The program's folder does not exist before the program first saves something there.
    Url folder(location);
    // ascend drops the file name, so for /data/app.log the folder /data is created.
    std::string folderPath;
    if (folder.ascend() && toFilePath(folder, folderPath))
        (void)ZorvGetFileSystem().createFolder(folderPath.c_str()); // a failure shows in the open below
    (void)openForWriting(location); // a log that cannot be opened writes nothing (see isOpen)
}

// Unlike the default constructor, this one creates no folder before opening.
LogFile::LogFile(const Url& location) : lock(newLock()) {
    (void)openForWriting(location); // a log that cannot be opened writes nothing (see isOpen)
}

// The clone writes through the same streamer, so it must write under the same lock too.
LogFile::LogFile(const LogFile& other)
    : Implements(other), moduleFilter(other.moduleFilter), lock(other.lock), formatFlags(other.formatFlags) {}

// Gives up this object's reference only; a clone keeps the lock alive with its own.
LogFile::~LogFile() { lock.reset(); }

// With the module filter on, events without a module are dropped; those that name one pass,
// whichever it is.
void LogFile::logEvent(const AlertEvent& event) {
    if (moduleFilter && event.module.isEmpty()) return;
    // Taken before isOpen, so a script call cannot close the file between the check and the write.
    LockHolder hold(lock);
    if (!isOpen()) return;
    String line;
    LogEvent::format(event, line, formatFlags);
    (void)writeString(line, true); // a failed write loses this line only
}

Object* LogFile::clone() const { return new LogFile(*this); }

// Script calls change the same stream that logEvent writes to, so they wait for the same lock.
bool LogFile::invokeMethod(Variant& returnValue, IMessage& message) {
    LockHolder hold(lock);
    return TextFile::invokeMethod(returnValue, message);
}

// Joins folder and program name into the log's location, with "app" as the name when no executable
// is known. Folder /data or /data/ with that name gives /data/app.log.
Url LogFile::makeLocation(const Url& folder, const Url& executable) {
    String name;
    if (!executable.isEmpty())
        executable.getName(name, false);
    else
        name = String("app");
    name.append(String(".log"));

    String path = folder.getPath();
    // Adds a slash only where none is present. An empty path gets none, since a leading slash
    // would turn a relative name into an absolute one.
    if (!path.isEmpty() && !path.endsWith(String("/")) && !name.startsWith(String("/")))
        path.append(String("/"));
    path.append(name);
    // Starts as a copy of the folder, so whatever else the Url holds besides its path is kept.
    Url location(folder);
    location.setPath(path, IUrl::kFile);
    return location;
}

// Stores both under one lock, so a reader never sees a new folder with an old executable. Log
// files that are already open stay where they are.
void LogFile::setProgramLocations(const Url& folder, const Url& executable) {
    ProgramLocations& locations = programLocations();
    MutexLock hold(locations.guard);
    locations.folder = folder;
    locations.executable = executable;
}

// Copies the locations under the lock and asks the system after releasing it. Folder and
// executable fall back separately, so setting one of them is enough to override it.
Url LogFile::getProgramLogLocation() {
    Url folder;
    Url executable;
    {
        ProgramLocations& locations = programLocations();
        MutexLock hold(locations.guard);
        folder = locations.folder;
        executable = locations.executable;
    }
    if (folder.isEmpty()) {
        std::string path;
        if (!ZorvGetSystemFolder(kSystemFolderApplication, path)) return Url(); // no home: no log
        folder.fromPosixPath(path.c_str(), IUrl::kFolder);
    }
    if (executable.isEmpty()) {
        const std::string path = ZorvGetExecutablePath();
        // If the system gives no path either, the Url stays empty and makeLocation uses its
        // default name.
        if (!path.empty()) executable.fromPosixPath(path.c_str(), IUrl::kFile);
    }
    return makeLocation(folder, executable);
}

// ---- LogLineBuffer ----------------------------------------------------------------------------------------

LogLineBuffer::LogLineBuffer(std::int32_t maxLines, std::int32_t formatFlags)
    : maxLines(maxLines), capacity(static_cast<std::size_t>(std::max<std::int32_t>(maxLines, 1))),
      formatFlags(formatFlags), clock(&ZorvGetLocalTime) {}

LogLineBuffer::~LogLineBuffer() = default;

// Formats and converts before the line is added, so other writers are not held up by it. The mutex
// is taken twice in a row, for the flags and for the line, and is free in between.
void LogLineBuffer::logEvent(const AlertEvent& event) {
    String line;
    LogEvent::format(event, line, getFormatFlags());
    addLine(MutableCString(line, kEncodingUTF8).str());
}

void LogLineBuffer::setFormatFlags(std::int32_t flags) {
    MutexLock hold(mutex);
    formatFlags = flags;
}

std::int32_t LogLineBuffer::getFormatFlags() const {
    MutexLock hold(mutex);
    return formatFlags;
}

void LogLineBuffer::addLine(std::string_view text) {
    // The clock is read under the lock so that lines keep the order of their times.
    MutexLock hold(mutex);
    // The clock runs while the mutex is held, so a clock function must not use this buffer.
    addLocked(text, clock());
}

// The given time is stored as it is; lines keep the order in which they were added, even if their
// times do not.
void LogLineBuffer::addLine(std::string_view text, const DateTime& time) {
    MutexLock hold(mutex);
    addLocked(text, time);
}

// The caller must hold the mutex.
void LogLineBuffer::addLocked(std::string_view text, const DateTime& time) { nextLine(time).assign(text); }

// Grows the buffer by one line and notes when it has reached its capacity, which is at least 1
// even if maxLines is 0 or negative. With a capacity of 3, the third call sets full.
LogLineBuffer::Line& LogLineBuffer::appendSlot(const DateTime& time) {
    lines.emplace_back();
    lines.back().time = time;
    full = lines.size() == capacity;
    return lines.back();
}

// The slot may still hold an older line, so its leftovers are cleared first. A null format marks
// the line as plain text, which is what getLines goes by.
std::string& LogLineBuffer::nextLine(const DateTime& time) {
    Line& line = nextSlot(time);
    line.parts.format = nullptr;
    if (line.subjectSet) {
        line.parts.subject.clear();
        line.subjectSet = false;
    }
    line.text.clear();
    return line.text;
}

// Prepares a slot whose text is put together later, when getLines calls its format function. If
// the filler leaves format null, the line reads as empty, because its text was cleared here.
LogLineBuffer::LineParts& LogLineBuffer::nextParts(const DateTime& time) {
    Line& line = nextSlot(time);
    line.text.clear();
    LineParts& parts = line.parts;
    parts.format = nullptr;
    parts.words[0] = parts.words[1] = parts.words[2] = nullptr;
    if (line.subjectSet) parts.subject.clear();
    line.subjectSet = true; // whatever fill does with it
    return parts;
}

// Answers the lines from oldest to newest, starting at oldest and wrapping around: with three
// lines and oldest at 2, the order is 2, 0, 1. An empty buffer never reaches the modulo.
std::vector<MutableCString> LogLineBuffer::getLines() const {
    // Copied under the lock, formatted after it: writers wait only for the copy.
    std::vector<Line> copy;
    {
        MutexLock hold(mutex);
        copy.reserve(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i)
            copy.push_back(lines[(oldest + i) % lines.size()]);
    }
    std::vector<MutableCString> result;
    result.reserve(copy.size());
    String time;
    for (const Line& line : copy) {
        DateTimeFormatter::printLocalized(time, line.time, DateTimeFormatter::kTime);
        MutableCString text;
        text.assign(time, kEncodingASCII);
        text.append(" ");
        // The costly part of a line stored in parts happens here, on the reader's side, and not
        // while logging.
        if (line.parts.format) {
            std::string parts;
            line.parts.format(parts, line.parts);
            text.append(parts.data(), static_cast<std::int32_t>(parts.size()));
        } else {
            text.append(line.text.data(), static_cast<std::int32_t>(line.text.size()));
        }
        result.push_back(std::move(text));
    }
    return result;
}

// Counts the lines held now, not those ever added.
std::int32_t LogLineBuffer::countLines() const {
    MutexLock hold(mutex);
    return static_cast<std::int32_t>(lines.size());
}

void LogLineBuffer::setClock(Clock newClock) {
    MutexLock hold(mutex);
    // Null brings back the system's local time, so clock can be called without a check.
    clock = newClock ? newClock : &ZorvGetLocalTime;
}

} // namespace tz

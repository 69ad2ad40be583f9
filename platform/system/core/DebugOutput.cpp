// Debug output: printing to standard error (or a sink that tests install), warning reports and the
// debugger break point.

#include "platform/system/core/DebugOutput.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/text/Utf.h"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

namespace tz {
namespace {

using OutputSink = std::function<void(std::string_view)>;
using WarningSink = std::function<void(const void*, std::string_view)>;

struct Sinks {
    Mutex mutex;
    std::shared_ptr<const OutputSink> output TZ_GUARDED_BY(mutex);   // null: standard error
    std::shared_ptr<const WarningSink> warning TZ_GUARDED_BY(mutex); // null: nothing
};

Sinks& sinks() {
    static Sinks* all = new Sinks;
    return *all;
}

void writeOutput(std::string_view text) {
    std::shared_ptr<const OutputSink> sink;
    {
        MutexLock lock(sinks().mutex);
        sink = sinks().output;
    }
    // Sinks run without the lock, so one may print again.
    if (sink) {
        (*sink)(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

/** The text in UTF-8, up to its first zero character as in its C-string form; U+FFFD stands for each
    unpaired surrogate, so that debug output still shows the rest. */
std::string toUtf8(const IString* text) {
    if (!text || text->length() <= 0) return {};
    std::u16string_view units(text->getCharacters(), static_cast<std::size_t>(text->length()));
    units = units.substr(0, units.find(u'\0'));
    return textcodec::toValidUtf8(units);
}

bool debuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) != 0) continue;
        const auto digit = line.find_first_of("123456789");
        return digit != std::string::npos;
    }
    return false;
}

} // namespace

void ZorvDebugPrintCString(const char* text) {
    if (!text || !*text) return;
    writeOutput(text);
}

void ZorvDebugPrintString(const IString* text) {
    const std::string utf8 = toUtf8(text);
    if (!utf8.empty()) writeOutput(utf8);
}

void ZorvDebugReportWarning(const void* module, const IString* text) {
    std::shared_ptr<const WarningSink> sink;
    {
        MutexLock lock(sinks().mutex);
        sink = sinks().warning;
    }
    if (sink) (*sink)(module, toUtf8(text));
}

void ZorvDebugBreakPoint() {
    if (debuggerAttached()) std::raise(SIGTRAP);
}

void ZorvSetDebugOutput(std::function<void(std::string_view)> sink) {
    std::shared_ptr<const OutputSink> replacement;
    if (sink) replacement = std::make_shared<const OutputSink>(std::move(sink));
    MutexLock lock(sinks().mutex);
    sinks().output.swap(replacement);
}

void ZorvSetWarningReport(std::function<void(const void* module, std::string_view utf8)> sink) {
    std::shared_ptr<const WarningSink> replacement;
    if (sink) replacement = std::make_shared<const WarningSink>(std::move(sink));
    MutexLock lock(sinks().mutex);
    sinks().warning.swap(replacement);
}

} // namespace tz

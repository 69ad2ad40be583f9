// Debug output: printing to standard error (or a sink that tests install), warning reports and the
// debugger break point.

#include "platform/system/DebugOutput.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace tz {
namespace {

using OutputSink = std::function<void(std::string_view)>;
using WarningSink = std::function<void(const void*, std::string_view)>;

// The mutex covers the two pointers, not the running of a sink. Callers copy the shared pointer
// under it, which keeps a sink alive while it runs even if another thread replaces it meanwhile.
struct Sinks {
    std::mutex mutex;
    std::shared_ptr<const OutputSink> output;   // null: standard error
    std::shared_ptr<const WarningSink> warning; // null: nothing
};

Sinks& sinks() {
    // Never deleted, so destructors that print while the process exits still find the mutex and
    // the sinks.
    static Sinks* all = new Sinks;
    return *all;
}

void writeOutput(std::string_view text) {
    std::shared_ptr<const OutputSink> sink;
    {
        std::lock_guard lock(sinks().mutex);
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

// Picks the shortest form for the code point: U+20AC falls in the three-byte range and becomes E2
// 82 AC.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/** Lossy conversion for text the encoder refuses (an unpaired surrogate): debug output should still show
    the rest, with U+FFFD in place of what cannot be encoded. */
std::string replacingConversion(const IString& text) {
    std::string out;
    const char16_t* units = text.getCharacters();
    const std::int32_t length = text.length();
    for (std::int32_t i = 0; i < length; ++i) {
        const char16_t unit = units[i];
        // The check of i + 1 comes before the look at the next unit, so a high surrogate at the
        // very end is not paired with something past the text.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is
            // U+1F600. The extra step of i skips the low half just used.
            appendUTF8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            appendUTF8(out, 0xFFFD);
        } else {
            appendUTF8(out, unit);
        }
    }
    return out;
}

std::string toUTF8(const IString* text) {
    if (!text) return {};
    const std::int32_t length = text->length();
    if (length <= 0) return {};
    // Above this limit length * 4 + 1 would no longer fit the 32-bit size given to the encoder;
    // the replacing conversion grows its string instead.
    if (length > (INT32_MAX - 1) / 4) return replacingConversion(*text);
    // At most three bytes per UTF-16 unit (four per pair), plus the terminator.
    std::string buffer(static_cast<std::size_t>(length) * 4 + 1, '\0');
    if (!text->toCString(kEncodingUTF8, buffer.data(), static_cast<std::int32_t>(buffer.size())))
        return replacingConversion(*text);
    // The buffer was sized for the worst case, so it is cut at the first zero byte.
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// The kernel reports the tracing process in this line, with 0 for none, so one nonzero digit is
// enough: "TracerPid: 1204" answers true. Without a readable status file the answer is false.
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
    const std::string utf8 = toUTF8(text);
    if (!utf8.empty()) writeOutput(utf8);
}

void ZorvDebugReportWarning(const void* module, const IString* text) {
    std::shared_ptr<const WarningSink> sink;
    {
        std::lock_guard lock(sinks().mutex);
        sink = sinks().warning;
    }
    // The text is converted only when a sink is there to take it, and outside the lock, so a sink
    // may itself report a warning.
    if (sink) (*sink)(module, toUTF8(text));
}

void ZorvDebugBreakPoint() {
    // SIGTRAP ends a process by default, hence the check for a debugger first.
    if (debuggerAttached()) std::raise(SIGTRAP);
}

// An empty function leaves the pointer null, which brings back standard error. After the swap,
// replacement holds the old sink; being declared before the lock, it is destroyed after the
// unlocking, so a sink whose destruction prints does not deadlock.
void ZorvSetDebugOutput(std::function<void(std::string_view)> sink) {
    std::shared_ptr<const OutputSink> replacement;
    if (sink) replacement = std::make_shared<const OutputSink>(std::move(sink));
    std::lock_guard lock(sinks().mutex);
    sinks().output.swap(replacement);
}

void ZorvSetWarningReport(std::function<void(const void* module, std::string_view utf8)> sink) {
    std::shared_ptr<const WarningSink> replacement;
    if (sink) replacement = std::make_shared<const WarningSink>(std::move(sink));
    std::lock_guard lock(sinks().mutex);
    sinks().warning.swap(replacement);
}

} // namespace tz

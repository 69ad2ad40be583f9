#include "foundation/objects/core/Debug.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/text/TextEncoding.h"

#include <cstdarg>
#include <string>
#include <string_view>

namespace tz {

namespace {
constexpr std::size_t kMaxLength = 4095;
// A few bytes past the limit, so the cut can see whether a UTF-8 sequence reaches over it.
constexpr std::size_t kBufferSize = kMaxLength + 4;

/** Formats into buffer and cuts the text at kMaxLength bytes, never inside a UTF-8 sequence; answers the
    length. */
std::size_t formatCut(char (&buffer)[kBufferSize], const char* format, std::va_list args) {
    formatCStringIntoV(buffer, sizeof(buffer), format, args);
    const std::string_view text(buffer);
    const std::size_t length = textcodec::utf8CutLength(text, kMaxLength);
    buffer[length] = 0;
    return length;
}
} // namespace

void debugPrintCString(const char* format, ...) {
    char buffer[kBufferSize];
    std::va_list args;
    va_start(args, format);
    formatCut(buffer, format, args);
    va_end(args);
    ZorvDebugPrintCString(buffer);
}

void debugWarning(const char* format, ...) {
    char buffer[kBufferSize];
    std::va_list args;
    va_start(args, format);
    std::size_t n = formatCut(buffer, format, args);
    va_end(args);

    debugPrintCString("### Warning: %s", buffer);

    while (n > 0 && buffer[n - 1] == '\n')
        --n;
    // Callers pass file names and system messages that need not be UTF-8: the report keeps every valid
    // character and marks each other byte, rather than losing the whole text.
    const String text = String::fromUTF8(textcodec::toValidUtf8(std::string_view(buffer, n)));
    ZorvDebugReportWarning(ClassDescription::getProgramModule(), text.getText());
}

void reportHeapCheckFailure() {
    String text("Heap check failed!");
    ZorvDebugPrintString(text.getText());
    ZorvDebugBreakPoint();
}

} // namespace tz

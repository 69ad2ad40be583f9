// Helpers the command library's sources share.
#include "platform/gui/commands/CommandsInternal.h"

#include "platform/base/ObjectRef.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/files/FileSystem.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace tz::commands {

// The message is formatted into a fixed buffer, so at most 511 characters survive and longer ones
// are cut. A cut can fall inside a multi-byte character, which is why the text goes through
// toValidUtf8 before it is printed and reported.
void warn(const char* format, ...) {
    char buffer[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    try {
        const std::string text = textcodec::toValidUtf8(std::string_view(buffer));
        ZorvDebugPrintCString(("### Warning: " + text + "\n").c_str());
        const ObjectRef<IString> report = adoptRef(
            ZorvCreateStringFromCString(kEncodingUTF8, text.data(), static_cast<std::int32_t>(text.size())));
        if (report) ZorvDebugReportWarning(nullptr, report);
    } catch (...) {
        // A warning that cannot be built is dropped; the caller's answer still tells the failure.
    }
}

std::int32_t ByteStream::read(void* destination, std::int32_t count) {
    // Seeking past the end is allowed, so position may exceed the size. Testing that first keeps
    // the unsigned subtraction below from wrapping round.
    if (count <= 0 || position >= bytes.size()) return 0;
    const std::size_t n = std::min(static_cast<std::size_t>(count), bytes.size() - position);
    std::memcpy(destination, bytes.data() + position, n);
    position += n;
    return static_cast<std::int32_t>(n);
}

std::int32_t ByteStream::write(const void* source, std::int32_t count) {
    if (count < 0) return -1;
    if (count == 0) return 0;
    try {
        // A write after a seek past the end fills the gap with zero bytes. With 3 bytes and
        // position 5, writing 2 bytes first grows the string to 5, then to 7.
        if (position > bytes.size()) bytes.resize(position);
        const std::size_t n = static_cast<std::size_t>(count);
        if (position + n > bytes.size()) bytes.resize(position + n);
        std::memcpy(bytes.data() + position, source, n);
        // The position moves only after the copy, so a write that fails to get memory answers -1
        // with the position unchanged.
        position += n;
        return count;
    } catch (...) {
        return -1;
    }
}

std::int64_t ByteStream::seek(std::int64_t offset, std::int32_t mode) {
    std::int64_t base = 0;
    if (mode == kSeekCurrent)
        base = static_cast<std::int64_t>(position);
    else if (mode == kSeekEnd)
        base = static_cast<std::int64_t>(bytes.size());
    // A target before the start is ignored and the position stays. The answer is the position now
    // in force, so a caller notices a refused seek by comparing it with the one asked for.
    const std::int64_t target = base + offset;
    if (target >= 0) position = static_cast<std::size_t>(target);
    return static_cast<std::int64_t>(position);
}

bool readAll(IStream& stream, std::string& out, std::int64_t limit) {
    out.clear();
    char chunk[4096];
    while (true) {
        const std::int32_t n = stream.read(chunk, sizeof(chunk));
        if (n < 0) return false;
        if (n == 0) return true;
        // The limit is tested before the chunk is appended, so out never grows beyond it, and a
        // stream of exactly limit bytes still passes. On failure out keeps what was read so far
        // and must not be used as the whole content.
        if (static_cast<std::int64_t>(out.size()) + n > limit) return false;
        out.append(chunk, static_cast<std::size_t>(n));
    }
}

bool locationExists(const char* location) {
    return location && *location && ZorvGetFileSystem().fileExists(location);
}

bool readLocation(const char* location, std::string& out, std::int64_t limit) {
    if (!location || !*location) return false;
    const ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(location, IFileSystem::kModeRead));
    return stream && readAll(*stream, out, limit);
}

bool writeLocation(const char* location, const std::string& bytes) {
    if (!location || !*location) return false;
    const ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(location, IFileSystem::kModeCreate));
    if (!stream) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // Pieces of at most 1 MiB keep the count within the 32 bits that write takes, however long
        // the text is. A short write counts as a failure and is not continued.
        const std::size_t n = std::min<std::size_t>(bytes.size() - done, 1 << 20);
        if (stream->write(bytes.data() + done, static_cast<std::int32_t>(n)) != static_cast<std::int32_t>(n))
            return false;
        done += n;
    }
    return true;
}

} // namespace tz::commands

#include "platform/system/threads/SignalHandler.h"

namespace tz::commands {

// The handler knows observers by the address of their subject, so that address has to be withdrawn
// before the object goes.
SignalSubject::~SignalSubject() { ZorvGetSignalHandler().cancelSubject(this); }

void SignalSubject::addObserver(IObserver* observer) { ZorvGetSignalHandler().addObserver(this, observer); }
void SignalSubject::removeObserver(IObserver* observer) {
    ZorvGetSignalHandler().removeObserver(this, observer);
}
void SignalSubject::signal(IMessage& message) { ZorvGetSignalHandler().signal(this, message); }
void SignalSubject::deferSignal(IMessage* message) { ZorvGetSignalHandler().deferSignal(this, message); }

// The message belongs to this call and is released on return. If none can be created, observers
// hear nothing.
void SignalSubject::signalChanged() {
    const ObjectRef<IMessage> message = adoptRef(ZorvCreateMessage("changed"));
    if (message) signal(*message);
}

std::string utf8Of(const IString* text) {
    if (!text) return {};
    return textcodec::toValidUtf8(
        std::u16string_view(text->getCharacters(), static_cast<std::size_t>(text->length())));
}

} // namespace tz::commands

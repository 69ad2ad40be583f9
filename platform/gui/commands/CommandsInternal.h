// Helpers the command library's sources share: warnings and a growable byte stream.
#pragma once

#include "platform/base/Counted.h"
#include "platform/base/Stream.h"
#include "platform/base/Subject.h"
#include "platform/text/TextString.h"

#include <cstdint>
#include <string>

namespace tz::commands {

/** Prints a warning on the debug output and reports it (printf format). */
void warn(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/** A stream over a byte string of its own: written files are built here before they reach a file. */
class ByteStream final : public Counted<IStream> {
public:
    ByteStream() = default;
    explicit ByteStream(std::string content) : bytes(std::move(content)) {}

    std::int32_t read(void* destination, std::int32_t count) override;
    std::int32_t write(const void* source, std::int32_t count) override;
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return true; }
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override;

    const std::string& content() const { return bytes; }

private:
    std::string bytes;
    std::size_t position = 0;
};

/** Reads the whole stream, at most limit bytes; false when it fails or is longer. */
bool readAll(IStream& stream, std::string& out, std::int64_t limit);

/** Whether a file or resource exists at location. */
bool locationExists(const char* location);

/** Reads the file or resource at location, at most limit bytes. */
bool readLocation(const char* location, std::string& out, std::int64_t limit);

/** Writes bytes into a new file at location (an existing one is replaced only once all bytes are ready). */
bool writeLocation(const char* location, const std::string& bytes);

} // namespace tz::commands

namespace tz::commands {

/** A subject whose observers the signal handler keeps. */
class SignalSubject final : public Uncounted<ISubject> {
public:
    virtual ~SignalSubject();
    void addObserver(IObserver* observer) override;
    void removeObserver(IObserver* observer) override;
    void signal(IMessage& message) override;
    void deferSignal(IMessage* message) override;
    /** Sends "changed" at once. */
    void signalChanged();
};

/** UTF-8 of a text object (invalid parts replaced). */
std::string utf8Of(const IString* text);

} // namespace tz::commands

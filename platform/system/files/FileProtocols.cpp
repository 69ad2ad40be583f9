// Protocol locations ("name:/path") and the registry of their handlers.
#include "platform/system/files/FileSystemParts.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/Resources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string_view>
#include <utility>

namespace tz::fileparts {

std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

/** Whether text is a protocol name: a letter, then letters, digits, "+", "-" and ".". */
bool isProtocolName(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text.front()))) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

/** Splits a location of a protocol other than the compiled-in files; false for a POSIX path. */
bool splitProtocolLocation(const char* location, ProtocolLocation& out) {
    if (!location || ZorvIsResourceLocation(location)) return false;
    const std::string_view text(location);
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos || !isProtocolName(text.substr(0, colon))) return false;
    out.protocol = lowerAscii(text.substr(0, colon));
    const std::string_view rest = text.substr(colon + 3);
    const std::size_t slash = rest.find('/');
    out.host = std::string(rest.substr(0, slash));
    out.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash + 1));
    return true;
}

class ProtocolRegistry final : public IProtocolRegistry {
public:
    bool registerProtocol(IProtocolHandler* handler) override {
        if (!handler) return false;
        const char* name = handler->getProtocol();
        if (!name || !isProtocolName(name)) return false;
        const std::string protocol = lowerAscii(name);
        if (protocol == "file" || protocol == "resource") return false; // served here, never taken over
        MutexLock guard(mutex);
        return handlers.try_emplace(protocol, handler).second;
    }

    bool unregisterProtocol(IProtocolHandler* handler) override {
        if (!handler || !handler->getProtocol()) return false;
        ObjectRef<IProtocolHandler> removed; // released after the lock is dropped
        MutexLock guard(mutex);
        auto found = handlers.find(lowerAscii(handler->getProtocol()));
        if (found == handlers.end() || found->second.get() != handler) return false;
        removed = std::move(found->second);
        handlers.erase(found);
        return true;
    }

    ObjectRef<IProtocolHandler> findProtocol(const char* protocol) const override {
        if (!protocol) return {};
        MutexLock guard(mutex);
        auto found = handlers.find(lowerAscii(protocol));
        return found == handlers.end() ? ObjectRef<IProtocolHandler>() : found->second;
    }

private:
    mutable Mutex mutex;
    std::map<std::string, ObjectRef<IProtocolHandler>> handlers TZ_GUARDED_BY(mutex);
};

ProtocolRegistry& protocolRegistry() {
    static auto* registry = new ProtocolRegistry; // never destroyed: handlers may be asked for at exit
    return *registry;
}

/** The handler of a protocol location, or null: for a POSIX path, a compiled-in file, and a location of
    a protocol nobody registered (which then has nothing). isLocation tells a location from a POSIX path. */
ObjectRef<IProtocolHandler> handlerFor(const char* path, ProtocolLocation& location, bool& isLocation) {
    isLocation = splitProtocolLocation(path, location);
    return isLocation ? protocolRegistry().findProtocol(location.protocol.c_str())
                      : ObjectRef<IProtocolHandler>();
}

bool isProtocolLocation(const char* path) {
    ProtocolLocation location;
    return splitProtocolLocation(path, location);
}

bool hasWriteBit(const struct stat& info) { return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0; }

} // namespace tz::fileparts

namespace tz {

IProtocolRegistry& ZorvGetProtocolRegistry() { return fileparts::protocolRegistry(); }

} // namespace tz

// Drag sessions, the drag operation, dropped paths and the check of drops from other programs.
#include "platform/gui/views/DragDrop.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/views/DragSession.h"
#include "platform/system/core/DebugOutput.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace tz {
namespace {

// Turns text dropped from other programs into checked local paths, and carries the data of drags
// started in this program. Dropped text is trimmed, read as an absolute path or a file URL, and
// kept only if the path exists; a separate factory wraps one path in an object that remembers
// whether it was a folder at creation. A drag operation gathers its items, source and handler in
// one session, which the GUI's run loop then works on.
class DroppedPath final : public Counted<IDroppedPath> {
public:
    DroppedPath(std::string path, bool folder) : path(std::move(path)), folder(folder) {}
    const char* getPath() const override { return path.c_str(); }
    bool isFolder() const override { return folder; }

private:
    const std::string path;
    const bool folder;
};

// Answers -1 for a character that is no hex digit, so that it cannot be confused with the digit 0;
// 'b' gives 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/** The path of a "file" URL whose host is empty or "localhost", percent escapes decoded; empty for
    anything else (other hosts, bad escapes, NUL). */
std::string pathOfFileUrl(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size()) return {};
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return {};
    url.remove_prefix(scheme.size());
    const std::size_t slash = url.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view host = url.substr(0, slash);
    if (!host.empty() && host != "localhost") return {};
    url.remove_prefix(slash);
    std::string path;
    for (std::size_t i = 0; i < url.size(); ++i) {
        // A query or fragment is no part of the path; a file name holding these characters has
        // them escaped, as %3F and %23.
        if (url[i] == '?' || url[i] == '#') break;
        if (url[i] != '%') {
            path += url[i];
            continue;
        }
        // Both digits must lie within the text, so a URL ending in "%4" is refused as a whole.
        const int high = i + 2 < url.size() ? hexValue(url[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(url[i + 2]) : -1;
        if (low < 0 || (high == 0 && low == 0)) return {};
        // "%20" gives 2 * 16 + 0 = 32, a space. Skipping two digits here and one character in the
        // loop header moves past the whole escape.
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return path;
}

/** Drop lists come as lines: surrounding white space and a carriage return are no part of a path. */
std::string_view trimmed(std::string_view text) {
    // The result is a view into the caller's text and must not outlive it.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::vector<std::string> ZorvCheckDroppedPaths(const std::vector<std::string>& texts) {
    std::vector<std::string> paths;
    std::size_t refused = 0;
    for (const std::string& text : texts) {
        const std::string_view item = trimmed(text);
        // Text starting with a slash is taken literally, so "%20" in it stays three characters;
        // only URLs are decoded.
        std::string path = !item.empty() && item.front() == '/' ? std::string(item) : pathOfFileUrl(item);
        // An empty path is how pathOfFileUrl reports a refusal. The length is measured after
        // decoding.
        if (path.empty() || path.front() != '/' || path.size() > DropLimits::kMaxPathLength ||
            path.find('\0') != std::string::npos) {
            ++refused;
            continue;
        }
        std::error_code error;
        const std::filesystem::path native(path);
        // The overload with an error code does not throw, so a path that cannot be examined costs
        // only its own item.
        if (!std::filesystem::exists(native, error) || error) {
            ++refused;
            continue;
        }
        // "/tmp/a/" becomes "/tmp/a", while the root keeps its single slash.
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        // Checked last, so refused items do not use up places under the limit.
        if (static_cast<std::int32_t>(paths.size()) >= DropLimits::kMaxItems) {
            ++refused;
            continue;
        }
        paths.push_back(std::move(path));
    }
    if (refused > 0)
        ZorvDebugPrintCString(("GUI: " + std::to_string(refused) +
                               " dropped items left out (not existing local paths, or too many)\n")
                                  .c_str());
    return paths;
}

IDroppedPath* ZorvCreateDroppedPath(const char* path) {
    if (!path) return nullptr;
    std::error_code error;
    // A path that is missing or cannot be examined counts as no folder.
    const bool folder = std::filesystem::is_directory(std::filesystem::path(path), error) && !error;
    return new DroppedPath(path, folder);
}

// DragSession

IUnknown* DragSession::getItem(std::int32_t index) const {
    if (index < 0 || index >= countItems()) return nullptr;
    return items[static_cast<std::size_t>(index)].get();
}

bool DragSession::addItem(IUnknown* item) {
    // With null kept out, a null from getItem means an index outside the list.
    if (!item) return false;
    items.emplace_back(item);
    return true;
}

// DragOperation

namespace {

class DragOperation final : public Counted<IDragOperation> {
public:
    DragOperation() : session(makeRef<DragSession>()) {}

    void setTouchInput(bool touch) override {
        session->setDeviceKind(touch ? IDragSession::kTouchDevice : IDragSession::kMouseDevice);
    }
    void setSource(IUnknown* source) override { session->setSource(source); }
    // The flags are ignored.
    bool addData(IUnknown* item, std::int32_t) override { return session->addItem(item); }
    void setDragHandler(IDragHandler* handler) override { session->setHandler(handler); }
    // The session applies these when a result is set: allowed bits 1 turn a result of 3 into 1,
    // and 0 lets any result through.
    void setDropEffect(std::int32_t effects) override { session->setAllowedEffects(effects); }
    void setImageSize(const Rect& size) override { session->setImageSize(size); }
    void setImageOffset(Point offset) override { session->setImageOffset(offset); }
    std::int32_t run() override {
        // Kept so that getResult can still answer after the run.
        result = gui_internal::runDrag(*session);
        return result;
    }
    std::int32_t getResult() const override { return result; }

private:
    ObjectRef<DragSession> session;
    std::int32_t result = IDragSession::kDropNone;
};

} // namespace

IDragOperation* ZorvCreateDragOperation() { return new DragOperation; }

} // namespace tz

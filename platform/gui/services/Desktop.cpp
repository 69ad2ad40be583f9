/*
 * Decides which addresses and paths may be handed to the desktop, starts xdg-open for them, and
 * keeps the small desktop state: permissions and the main window. A request is first turned into
 * an argument vector or refused, then recorded with the headless UI, and only then launched, if a
 * real GUI is running. A check-only request stops after the first step. The objects belong to the
 * main thread; only the wait for the child process runs on another.
 */
#include "platform/gui/services/Desktop.h"

#include "platform/base/Hex.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/SpawnAttributes.h"
#include "platform/system/threads/MainThread.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>
#include <thread>

// Declared here because POSIX leaves that to the program. It is passed on so that the child sees
// this process's environment.
extern char** environ;

namespace tz {
namespace {

// Bounds both the targets accepted and the text kept in the record, where a refused target may be
// longer.
constexpr std::size_t kMaxTargetLength = 8192;

// The prefix must be given in lower case, as only the text is folded. The cast is needed because
// tolower is undefined for negative char values.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t index = 0; index < prefix.size(); ++index)
        if (std::tolower(static_cast<unsigned char>(text[index])) != prefix[index]) return false;
    return true;
}

/** The path of a file:// address (host empty or "localhost"), percent-decoded; false when malformed or
    decoding gives a zero byte. */
bool pathOfFileUrl(std::string_view url, std::string& path) {
    std::string_view rest = url.substr(7);
    // Takes off the nine letters of the host and leaves the slash that starts the path. Any other
    // host fails the next test, since the rest then does not begin with a slash.
    if (startsWithNoCase(rest, "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return false;
    path.clear();
    for (std::size_t index = 0; index < rest.size(); ++index) {
        if (rest[index] != '%') {
            path += rest[index];
            continue;
        }
        // Two digits must follow the percent sign, so an address ending in "%4" is refused.
        if (index + 2 >= rest.size()) return false;
        const int high = hexDigitValue(rest[index + 1]);
        const int low = hexDigitValue(rest[index + 2]);
        if (high < 0 || low < 0) return false;
        // "%20" gives 2 × 16 + 0 = 32, a space.
        const char decoded = static_cast<char>(high * 16 + low);
        // A zero byte would end the path early once it is used as a C string.
        if (decoded == '\0') return false;
        path += decoded;
        // Skips the two digits; the loop's own step takes the percent sign.
        index += 2;
    }
    return true;
}

// stat follows symbolic links, so a link counts as what it points to. Devices, sockets and pipes
// are refused.
bool existsLocally(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
}

/** Starts xdg-open with the arguments, no signal blocked, and reaps it in the background. */
bool launch(const std::vector<std::string>& arguments) {
    // Holds pointers into the caller's strings, which must stay unchanged until the spawn has
    // returned. The const_cast only satisfies the parameter type.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // Searches PATH for the program. Success means that the process was started, not that the
    // target was opened.
    if (::posix_spawnp(&child, argv[0], nullptr, SpawnAttributes().get(), argv.data(), environ) != 0)
        return false;
    // Without the wait the finished child would remain as a zombie. The thread is detached because
    // xdg-open may run for a while and the caller must not block.
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}

class SystemShell final : public ISystemShell {
public:
    bool openUrl(const char* target, std::int32_t flags) override TZ_REQUIRES(theMainThread) {
        return open("shell", target, flags);
    }
    bool showInFileManager(const char* path, std::int32_t flags) override TZ_REQUIRES(theMainThread) {
        // Only local paths; a file is shown by its folder.
        std::string target = path ? path : "";
        struct stat info {};
        if (target.empty() || target.front() != '/' || ::stat(target.c_str(), &info) != 0) return false;
        // "/music/a.txt" becomes "/music". For a file directly under the root the last slash is at
        // 0, and the minimum length of 1 keeps "/" instead of an empty path.
        if (S_ISREG(info.st_mode)) target = target.substr(0, std::max<std::size_t>(1, target.rfind('/')));
        return open("shell", target.c_str(), flags);
    }

private:
    static bool open(const char* what, const char* target, std::int32_t flags) TZ_REQUIRES(theMainThread) {
        std::vector<std::string> arguments;
        const bool allowed = ZorvShellArguments(target, arguments);
        // Leaves before the record is made, so asking has no visible effect.
        if (flags & kCheckOnly) return allowed;
        ShownUI shown;
        shown.what = what;
        shown.text = target ? std::string(target).substr(0, kMaxTargetLength) : std::string();
        shown.arguments = arguments;
        const bool headless = ZorvIsHeadlessGUI();
        // Headless nothing is started: the request is only recorded.
        shown.reply = allowed && !headless ? 0 : 1;
        // Refused requests are recorded too, with reply 1. A reply of 0 is written before the
        // launch, so a failed start shows only in the return value.
        ZorvGetHeadlessUI().record(std::move(shown));
        if (!allowed || headless) return false;
        return launch(arguments);
    }
};

class Desktop final : public IDesktop {
public:
    // False tells the caller to run the command itself; the offer is only recorded, as
    // "category/name".
    bool offerCommand(const char* category, const char* name, IUnknown*) override TZ_REQUIRES(theMainThread) {
        ZorvGetHeadlessUI().record({"desktop",
                                    std::string(category ? category : "") + "/" + (name ? name : ""),
                                    0,
                                    0,
                                    false,
                                    {},
                                    {}});
        return false;
    }
    bool askPermission(std::int32_t what) override TZ_REQUIRES(theMainThread) {
        auto found = permissions.find(what);
        // Only explicit answers are stored, so a question without an entry counts as allowed.
        return found == permissions.end() || found->second;
    }
    void setPermission(std::int32_t what, bool allowed) override TZ_REQUIRES(theMainThread) {
        permissions[what] = allowed;
    }
    IView* getWindow(std::int32_t index) const override TZ_REQUIRES(theMainThread) {
        return index == 0 ? mainWindow.get() : nullptr;
    }
    void setMainWindow(IView* window) override TZ_REQUIRES(theMainThread) { mainWindow.assign(window); }
    std::int32_t countScreens() const override { return ZorvGetGUI().getBackend().countScreens(); }
    float getScreenScale(std::int32_t index) const override {
        ScreenInfo screen;
        return ZorvGetGUI().getBackend().getScreen(index, screen) ? screen.scale : 1.0f;
    }

    // Forgets the denials and releases the main window, while the Desktop object itself stays.
    void reset() TZ_REQUIRES(theMainThread) {
        permissions.clear();
        mainWindow.reset();
    }

private:
    std::map<std::int32_t, bool> permissions TZ_GUARDED_BY(theMainThread);
    ObjectRef<IView> mainWindow TZ_GUARDED_BY(theMainThread);
};

Desktop& theDesktop() {
    static Desktop& desktop = *new Desktop; // never destroyed: it may hold a window
    return desktop;
}

} // namespace

// The single gate for whatever reaches xdg-open. Each accepted form starts with a known scheme or
// a slash, so the argument cannot be taken for an option.
bool ZorvShellArguments(const char* target, std::vector<std::string>& out) {
    out.clear();
    if (!target) return false;
    const std::string_view text(target);
    if (text.empty() || text.size() > kMaxTargetLength) return false;
    // No control characters, and no raw spaces in an address: it never needs them, and whatever the
    // handler runs next could split it there. Local paths may hold spaces.
    for (char c : text) {
        // The cast keeps UTF-8 bytes from 0x80 up acceptable; as signed chars they would be
        // negative and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
        if (c == ' ' && text.front() != '/') return false;
    }
    std::string argument;
    if (startsWithNoCase(text, "http://") || startsWithNoCase(text, "https://")) {
        const std::size_t hostStart = text.find("//") + 2;
        if (hostStart >= text.size() || text[hostStart] == '/') return false;
        argument = text;
    } else if (startsWithNoCase(text, "mailto:")) {
        if (text.size() == 7) return false;
        argument = text;
    } else if (startsWithNoCase(text, "file://")) {
        std::string path;
        if (!pathOfFileUrl(text, path) || !existsLocally(path)) return false;
        // The decoded path is passed on, not the address, so what was checked for existence is
        // what gets opened.
        argument = path;
    } else if (text.front() == '/') {
        if (!existsLocally(std::string(text))) return false;
        argument = text;
    } else {
        return false;
    }
    out = {"xdg-open", argument};
    return true;
}

IDesktop& ZorvGetDesktop() {
    TZ_ASSERT_MAIN_THREAD();
    return theDesktop();
}

ISystemShell& ZorvGetSystemShell() {
    TZ_ASSERT_MAIN_THREAD();
    static SystemShell shell;
    return shell;
}

void ZorvResetDesktop() { theDesktop().reset(); }

} // namespace tz

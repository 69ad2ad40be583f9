/*
 * Keeps numbered secret entries in named items, each item stored as one text by a backend.
 * KeyStore checks the item name, takes its mutex, then loads and decodes the whole item; a write
 * changes one entry and stores the whole item again. The backend is picked on first use, the
 * Secret Service if one answers and files otherwise, and is kept until setFolder changes it.
 * Backends handle encoded text and know nothing of entries. An item that exists but cannot be used
 * is reported apart from a missing one, so that a write does not replace it.
 */
#include "platform/security/KeyStore.h"

#include "platform/base/Hex.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/core/Logger.h"
#include "platform/system/packages/SystemFolders.h"

#include <libsecret/secret.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tz {

namespace {

constexpr std::size_t kMaxItemText = 64 * 1024;
constexpr std::size_t kMaxEntries = 64;

using Entries = std::map<std::int32_t, std::string>;

// The name becomes part of a file path, so "/" is kept out by the character check, and "." and
// ".." are refused although their characters are allowed.
bool isItemName(const char* item) {
    if (!item) return false;
    const std::size_t length = std::strlen(item);
    if (length == 0 || length > 64) return false;
    if (std::strcmp(item, ".") == 0 || std::strcmp(item, "..") == 0) return false;
    for (std::size_t i = 0; i < length; ++i) {
        const char c = item[i];
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

void warn(const std::string& text) {
    ZorvGetLogger().reportEvent(AlertRecord::make("Key store: " + text, AlertRecord::kWarning));
}

// An item's text: one line per entry, its number, ":" and its bytes in hexadecimal.
std::string encodeItem(const Entries& entries) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // The map runs in ascending number order. Entry 1 with the bytes 00 and ff becomes "1:00ff";
    // an entry without bytes still gets its line, "1:".
    for (const auto& [number, bytes] : entries) {
        text += std::to_string(number);
        text += ':';
        // unsigned char keeps byte >> 4 within 0 to 15; a signed 0xff would give a negative index.
        for (unsigned char byte : bytes) {
            text += digits[byte >> 4];
            text += digits[byte & 15];
        }
        text += '\n';
    }
    return text;
}

// One malformed line refuses the whole text, because entries skipped here would be lost when
// writeEntry stores the item again. Empty text gives an empty map, which is not a failure. The
// last line may lack its newline, and a repeated number keeps its last value.
std::optional<Entries> decodeItem(const std::string& text) {
    if (text.size() > kMaxItemText) return std::nullopt;
    Entries entries;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(position, end - position);
        position = end + 1;
        if (line.empty()) continue;
        const std::size_t colon = line.find(':');
        // With at most nine digits the largest number is 999999999, which fits in 32 bits, so the
        // sum below cannot overflow.
        if (colon == std::string::npos || colon == 0 || colon > 9) return std::nullopt;
        std::int32_t number = 0;
        for (std::size_t i = 0; i < colon; ++i) {
            if (line[i] < '0' || line[i] > '9') return std::nullopt;
            number = number * 10 + (line[i] - '0');
        }
        // For "1:00ff" the line has 6 characters and the colon is at 1, so 4 digits remain, which
        // make 2 bytes. An even count also keeps line[i + 1] inside the line.
        const std::size_t hexLength = line.size() - colon - 1;
        if (hexLength % 2 != 0 || hexLength / 2 > IKeyStore::kMaxEntrySize) return std::nullopt;
        std::string bytes;
        for (std::size_t i = colon + 1; i < line.size(); i += 2) {
            const int high = hexDigitValue(line[i]);
            const int low = hexDigitValue(line[i + 1]);
            if (high < 0 || low < 0) return std::nullopt;
            bytes += static_cast<char>(high * 16 + low);
        }
        entries[number] = std::move(bytes);
        if (entries.size() > kMaxEntries) return std::nullopt;
    }
    return entries;
}

/** What a backend found for an item. */
enum class Found { kText, kMissing, kRefused };

/** Where items are kept. */
class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* name() const = 0;
    /** The item's text in text when kText; kRefused when it exists but is not usable. */
    virtual Found load(const char* item, std::string& text) = 0;
    virtual bool store(const char* item, const std::string& text) = 0;
    // True when the item is gone afterwards, even if it was not there before.
    virtual bool remove(const char* item) = 0;
};

class FileBackend final : public Backend {
public:
    explicit FileBackend(std::string folder) : folder(std::move(folder)) {}
    const char* name() const override { return "file"; }

    Found load(const char* item, std::string& text) override {
        const std::string path = pathOf(item);
        // O_NOFOLLOW makes the open fail on a symbolic link, which then counts as refused. The
        // checks below use the descriptor and not the path, so they concern the same file that is
        // read.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) return errno == ENOENT ? Found::kMissing : Found::kRefused;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size > static_cast<off_t>(kMaxItemText)) {
            ::close(fd);
            return Found::kRefused;
        }
        // One permission bit for group or others is enough to refuse the item: 0644 & 077 is 044,
        // while 0600 & 077 is 0.
        if ((info.st_mode & 077) != 0) {
            ::close(fd);
            warn(std::string("item \"") + item + "\" is readable by others and is not used");
            return Found::kRefused;
        }
        text.assign(static_cast<std::size_t>(info.st_size), '\0');
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        ::close(fd);
        text.resize(done);
        return Found::kText;
    }

    // Writes a new file beside the old one and renames it into place as the last step, so the old
    // item stays whole if an earlier step fails. Item paths end in ".key", so no item can have the
    // path of a ".new" file.
    bool store(const char* item, const std::string& text) override {
        if (!makeFolder()) return false;
        const std::string path = pathOf(item);
        const std::string temporary = path + ".new";
        ::unlink(temporary.c_str());
        // O_EXCL fails on an existing file, so the unlink above must first clear what an
        // interrupted write left behind.
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return false;
        // The umask can take bits away from the mode given to open; fchmod sets exactly 0600.
        bool ok = ::fchmod(fd, 0600) == 0;
        std::size_t done = 0;
        while (ok && done < text.size()) {
            const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0)
                ok = false;
            else
                done += static_cast<std::size_t>(wrote);
        }
        // The data is flushed before the rename; otherwise a crash could leave the item's name on
        // an incomplete file.
        ok = ok && ::fsync(fd) == 0;
        // close stands first so that it runs even when an earlier step failed.
        ok = (::close(fd) == 0) && ok;
        if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
        if (!ok) ::unlink(temporary.c_str());
        return ok;
    }

    bool remove(const char* item) override {
        const std::string path = pathOf(item);
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    }

private:
    std::string pathOf(const char* item) const { return folder + "/" + item + ".key"; }

    bool makeFolder() const {
        std::string partial;
        std::size_t position = 0;
        while (position != std::string::npos) {
            // Creates the parents in turn: for "/a/b" the search starts at index 1, so partial is
            // "/a" and then "/a/b". Folders that exist already keep the mode they have.
            position = folder.find('/', position + 1);
            partial = folder.substr(0, position);
            if (partial.empty()) continue;
            if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
        return true;
    }

    std::string folder;
};

const SecretSchema* secretSchema() {
    // Value initialisation zeroes the attributes after the first, and libsecret takes a null name
    // as the end of the list.
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.tessaro.KeyStore";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = "item";
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return &schema;
}

class SecretServiceBackend final : public Backend {
public:
    const char* name() const override { return "secret-service"; }

    /** Whether a Secret Service answers on the session bus (asked once). */
    static bool available() {
        // Without a bus address the answer is no, and libsecret is not called at all.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return false;
        GError* error = nullptr;
        SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
        if (error) g_error_free(error);
        if (!service) return false;
        g_object_unref(service);
        return true;
    }

    Found load(const char* item, std::string& text) override {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(secretSchema(), nullptr, &error, "item", item, nullptr);
        const bool failed = error != nullptr;
        if (error) g_error_free(error);
        // The lookup returns null both for no match and for an error. Taking an error for a
        // missing item would let writeEntry replace an item that is still there.
        if (!secret) return failed ? Found::kRefused : Found::kMissing;
        text = secret;
        secret_password_free(secret);
        return Found::kText;
    }

    bool store(const char* item, const std::string& text) override {
        GError* error = nullptr;
        const std::string label = std::string("Tessaro key ") + item;
        const gboolean ok =
            secret_password_store_sync(secretSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                       nullptr, &error, "item", item, nullptr);
        if (error) g_error_free(error);
        return ok != FALSE;
    }

    bool remove(const char* item) override {
        GError* error = nullptr;
        secret_password_clear_sync(secretSchema(), nullptr, &error, "item", item, nullptr);
        // The call also returns false when nothing matched, so the error decides instead: removing
        // a missing item succeeds, as it does with files.
        const bool ok = error == nullptr;
        if (error) g_error_free(error);
        return ok;
    }
};

class KeyStore final : public IKeyStore {
public:
    // Nothing goes to out until the item is decoded and the entry found. A missing item, a refused
    // one and an unknown number all give kResultFailed; an entry without bytes gives kResultOk and
    // writes nothing. If out fails midway, it keeps what it has taken.
    tresult readEntry(const char* item, std::int32_t entry, IStream& out) override {
        if (!isItemName(item)) return kResultFailed;
        MutexLock lock(mutex);
        Found state = Found::kMissing;
        const std::optional<Entries> entries = loadEntries(item, state);
        if (!entries) return kResultFailed;
        const auto found = entries->find(entry);
        if (found == entries->end()) return kResultFailed;
        const std::string& bytes = found->second;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const std::int32_t wrote =
                out.write(bytes.data() + done, static_cast<std::int32_t>(bytes.size() - done));
            if (wrote <= 0) return kResultFailed;
            done += static_cast<std::size_t>(wrote);
        }
        return kResultOk;
    }

    // The lock is held from load to store; otherwise two threads could both load the old item and
    // the later store would drop the other's entry. Null data passes only with size 0.
    tresult writeEntry(const char* item, std::int32_t entry, const void* data, std::int32_t size) override {
        if (!isItemName(item) || entry < 0 || size < 0 || size > kMaxEntrySize || (size > 0 && !data))
            return kResultFailed;
        MutexLock lock(mutex);
        Found state = Found::kMissing;
        std::optional<Entries> loaded = loadEntries(item, state);
        if (!loaded && state != Found::kMissing) {
            // Replacing it would lose the entries it may still hold (the owner can mend or remove it).
            warn(std::string("item \"") + item + "\" cannot be read, so it is not written");
            return kResultFailed;
        }
        Entries entries = loaded.value_or(Entries());
        entries[entry] = std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
        // Counted after the change, so replacing one of 64 entries works and a 65th is refused.
        // entries is a local copy, so the stored item is still unchanged here.
        if (entries.size() > kMaxEntries) return kResultFailed;
        return backend().store(item, encodeItem(entries)) ? kResultOk : kResultFailed;
    }

    tresult removeItem(const char* item) override {
        if (!isItemName(item)) return kResultFailed;
        MutexLock lock(mutex);
        return backend().remove(item) ? kResultOk : kResultFailed;
    }

    // Asking for the name also makes the choice of backend if there is none yet. The names are
    // string literals, so the pointer stays valid after the backend is replaced.
    const char* getBackendName() override {
        MutexLock lock(mutex);
        return backend().name();
    }

    // Swaps the backend only: items in the former place are not moved. An empty folder drops the
    // choice, and the next call that needs a backend chooses anew.
    void setFolder(const std::string& folder) {
        MutexLock lock(mutex);
        if (folder.empty())
            chosen.reset();
        else
            chosen = std::make_unique<FileBackend>(folder);
    }

private:
    /** The item's entries; nullopt with found telling whether it is missing or refused (damaged counts as
        refused). */
    std::optional<Entries> loadEntries(const char* item, Found& found) TZ_REQUIRES(mutex) {
        std::string text;
        found = backend().load(item, text);
        if (found != Found::kText) return std::nullopt;
        std::optional<Entries> entries = decodeItem(text);
        if (!entries) {
            warn(std::string("item \"") + item + "\" is damaged and is not used");
            found = Found::kRefused;
        }
        return entries;
    }

    // The choice is kept once made, so a Secret Service that starts later is not noticed until
    // setFolder resets it. The reference is good only while the mutex is held, since setFolder
    // destroys the old backend.
    Backend& backend() TZ_REQUIRES(mutex) {
        if (!chosen) {
            if (SecretServiceBackend::available()) {
                chosen = std::make_unique<SecretServiceBackend>();
            } else {
                std::string settings;
                ZorvGetSystemFolder(kSystemFolderSettings, settings);
                chosen = std::make_unique<FileBackend>(settings + "/keys");
            }
        }
        return *chosen;
    }

    Mutex mutex;
    std::unique_ptr<Backend> chosen TZ_GUARDED_BY(mutex);
};

// Returns KeyStore and not IKeyStore, because ZorvSetKeyStoreFolder needs setFolder, which the
// interface lacks.
KeyStore& store() {
    static KeyStore instance;
    return instance;
}

} // namespace

IKeyStore& ZorvGetKeyStore() { return store(); }

void ZorvSetKeyStoreFolder(const std::string& folder) { store().setFolder(folder); }

} // namespace tz

/*
 * Keeps one process-wide table of file types and answers look-ups by number, extension, MIME type
 * or path. Records handed out are bare pointers into the entries' texts, and the storage follows
 * from that: entries are added at the end, switched off instead of erased, and their texts never
 * change. Look-ups scan in order of entry, so the predefined types, entered by the constructor,
 * come first. One lock guards the entries and the categories object.
 */
#include "platform/system/files/FileTypes.h"

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/text/Utf.h"

#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace tz {
namespace {

std::string_view viewOf(const char* text) { return text ? std::string_view(text) : std::string_view(); }

// Works without the locale and leaves bytes outside A to Z alone, so multi-byte UTF-8 characters
// stay intact and match only when identical.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

class FileTypeRegistry final : public IFileTypeRegistry {
public:
    // No other thread can reach the object before it is built, so the entries go in without the
    // lock that addPredefined otherwise requires.
    FileTypeRegistry() {
        addPredefined(kEmptyType, "", "", "");
        addPredefined(kPlainText, "Text File", "txt", "text/plain");
        addPredefined(kStoredObject, "XML Document", "xml", "text/xml");
        addPredefined(kHtmlDocument, "HTML Document", "html", "text/html");
        addPredefined(kJsonStoredObject, "JSON Document", "json", "application/json");
    }

    bool getFileTypeByNumber(std::int32_t number, FileTypeRecord& out) const override {
        MutexLock guard(lock);
        for (const Entry& entry : entries)
            if (entry.predefined && entry.number == number) return answer(entry, out);
        return false;
    }

    bool getFileTypeByExtension(const char* extension, FileTypeRecord& out) const override {
        MutexLock guard(lock);
        return findByExtension(viewOf(extension), out);
    }

    bool getFileTypeByMimeType(const char* mimeType, FileTypeRecord& out) const override {
        const std::string_view wanted = viewOf(mimeType);
        // A type can be registered without a MIME type; an empty search text would match the first
        // such entry.
        if (wanted.empty()) return false;
        MutexLock guard(lock);
        // Several types may share a MIME type, and the first active entry wins: a "log" type
        // registered as "text/plain" does not displace "txt" here.
        for (const Entry& entry : entries)
            if (entry.active && equalIgnoringAsciiCase(entry.mimeType, wanted)) return answer(entry, out);
        return false;
    }

    bool getFileTypeOfPath(const char* path, FileTypeRecord& out) const override {
        std::string_view name = viewOf(path);
        const std::size_t slash = name.rfind('/');
        // The folders go first, so that the dot in "/home/a.b/readme" is not taken for the start
        // of an extension.
        if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) return false;
        MutexLock guard(lock);
        // "a.tar.gz" is looked up as "gz" and ".profile" as "profile"; a name ending in a dot
        // leaves an empty extension, which finds nothing.
        return findByExtension(name.substr(dot + 1), out);
    }

    bool registerFileType(const FileTypeRecord& type) override {
        // Stored as given, so it has to come without a dot: look-ups by path pass only what
        // follows the last one.
        const std::string_view extension = viewOf(type.extension);
        if (extension.empty() || !textcodec::isValidUtf8(extension) ||
            !textcodec::isValidUtf8(viewOf(type.description)) ||
            !textcodec::isValidUtf8(viewOf(type.mimeType)))
            return false;
        MutexLock guard(lock);
        FileTypeRecord existing{};
        // The check and the insertion share one hold of the lock, so two threads cannot both enter
        // an extension. "TXT" is refused while "txt" is active.
        if (findByExtension(extension, existing)) return false;
        // A deque never moves its elements, so records handed out earlier stay valid.
        entries.push_back(Entry{std::string(viewOf(type.description)), std::string(extension),
                                std::string(viewOf(type.mimeType)), -1, false, true});
        return true;
    }

    bool unregisterFileType(const char* extension) override {
        const std::string_view wanted = viewOf(extension);
        MutexLock guard(lock);
        for (Entry& entry : entries) {
            // Predefined types cannot be removed. Stopping at the first match is enough, since
            // registerFileType allows one active entry per extension.
            if (entry.active && !entry.predefined && equalIgnoringAsciiCase(entry.extension, wanted)) {
                entry.active = false; // kept, so that its texts outlive every record handed out
                return true;
            }
        }
        return false;
    }

    IFileTypeCategories* getCategories() const override {
        MutexLock guard(lock);
        // The caller's own reference is taken under the lock, so a setCategories on another thread
        // cannot drop the object in between.
        return ObjectRef(categories).detach();
    }

    void setCategories(IFileTypeCategories* newCategories) override {
        ObjectRef<IFileTypeCategories> old(newCategories); // released after the lock is dropped
        MutexLock guard(lock);
        // old now holds the previous object. It must stay declared before guard, because locals
        // are destroyed in reverse order.
        std::swap(categories, old);
    }

private:
    struct Entry {
        std::string description;
        std::string extension;
        std::string mimeType;
        // -1 for registered types, which getFileTypeByNumber passes over.
        std::int32_t number;
        bool predefined;
        // Cleared only by unregisterFileType; registering the extension again adds a new entry.
        bool active;
    };

    mutable Mutex lock;
    std::deque<Entry> entries TZ_GUARDED_BY(lock);
    ObjectRef<IFileTypeCategories> categories TZ_GUARDED_BY(lock);

    void addPredefined(std::int32_t number, const char* description, const char* extension,
                       const char* mimeType) TZ_REQUIRES(lock) {
        entries.push_back(Entry{description, extension, mimeType, number, true, true});
    }

    // Leaves locking to the caller, because registerFileType needs the same hold for its
    // insertion.
    bool findByExtension(std::string_view extension, FileTypeRecord& out) const TZ_REQUIRES(lock) {
        if (extension.empty()) return false;
        for (const Entry& entry : entries)
            if (entry.active && equalIgnoringAsciiCase(entry.extension, extension)) return answer(entry, out);
        return false;
    }

    // The entry must be the stored one, not a copy, or the pointers would dangle. The constant
    // true lets look-ups return this call directly.
    static bool answer(const Entry& entry, FileTypeRecord& out) {
        out = FileTypeRecord{entry.description.c_str(), entry.extension.c_str(), entry.mimeType.c_str()};
        return true;
    }
};

} // namespace

IFileTypeRegistry& ZorvGetFileTypeRegistry() {
    // Never destroyed: records handed out must stay valid while other statics shut down.
    static FileTypeRegistry* const registry = new FileTypeRegistry;
    return *registry;
}

} // namespace tz

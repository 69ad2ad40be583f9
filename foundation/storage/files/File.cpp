/*
 * Carries out operations on local files and folders named by a Url, for C++ callers and for
 * scripts. File's disk operations first have toFilePath turn the location into a POSIX path; a
 * location it refuses makes them return false before the file system is asked. After a successful
 * rename or move, File brings its own location up to date. Scripts reach the same operations by
 * name through invokeMethod, and the location through the "path" property. Messages about changed
 * locations go out separately, over one named channel, either directly or through a queue.
 */
#include "foundation/storage/files/File.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileSystemRules.h"

#include <climits>
#include <cstring>

namespace tz {
namespace {

// Describes the methods to scripts, while invokeMethod does the work by comparing the same names,
// so a change here needs the matching change there. The row of nulls ends the table.
const MethodDefinition fileMethods[] = {
    {"exists", nullptr, nullptr},   {"remove", "bool, bool", nullptr}, {"rename", "newName", nullptr},
    {"moveTo", "dstPath", nullptr}, {"copyTo", "dstPath", nullptr},    {nullptr, nullptr, nullptr},
};

const PropertyDefinition fileProperties[] = {
    {"path", kTypeUnspecified, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

bool named(const char* name, const char* expected) { return name && std::strcmp(name, expected) == 0; }

// Scripts receive results as the integer 1 or 0.
Variant flag(bool value) { return Variant(static_cast<std::int32_t>(value ? 1 : 0)); }

/** The Url behind a script argument, or null when it is no object with a location face. */
ObjectRef<IUrl> urlArgument(IMessage& message, std::int32_t index) {
    ObjectRef<IUrl> url;
    if (message.getArgCount() > index) url.adopt(tz::queryInterface<IUrl>(message.getArg(index).asUnknown()));
    return url;
}

// Accepts a name but not a path, so a rename cannot move a file to another folder: "b.txt" passes,
// "../b.txt" fails at its slash and ".." at the first test.
bool isPlainName(const String& name) {
    if (name.isEmpty() || name == "." || name == "..") return false;
    for (std::int32_t i = 0; i < name.length(); ++i) {
        // The backslash is refused too, although POSIX allows it in names. A NUL would cut the
        // name short once it is passed on as a C string.
        if (name.at(i) == u'/' || name.at(i) == u'\\' || name.at(i) == 0) return false;
    }
    return true;
}

} // namespace

DEFINE_CLASS(File, Object, "File");
CLASS_INITIALIZER(File) =
    ClassDescription::Initializer(File::typeInfo).methods(fileMethods).properties(fileProperties).done();

File::~File() = default;

Object* File::clone() const { return new File(*this); }

bool toFilePath(const IUrl& location, std::string& out) {
    // Cleared first and filled after the last check, so a refused location leaves out empty and
    // not holding an earlier path.
    out.clear();
    if (!location.getProtocol().equals(String(Url::kFileProtocol))) return false;
    const String& host = location.getHostName();
    // An empty host or "localhost" means this machine; another host would name a file that a local
    // path cannot reach.
    if (!host.isEmpty() && !host.equals(String("localhost"))) return false;
    if (location.isRelative() || location.getPath().isEmpty()) return false;
    // The path converted once, in the form toPosixPath gives: an absolute location keeps its path
    // without the leading "/".
    const std::string utf8 = location.getPath().toUTF8();
    // Tested on the converted text, since that is what the file system gets. A NUL inside it would
    // end the path early and name a different file.
    if (utf8.empty() || utf8.find('\0') != std::string::npos) return false;
    // The path "docs/a.txt" of an absolute location becomes "/docs/a.txt"; one that already starts
    // with a slash is taken as it is.
    const bool slash = utf8.front() != '/';
    if (utf8.size() + slash > PATH_MAX) return false; // a cut path would name another file
    if (slash) out += '/';
    out += utf8;
    return true;
}

// Replacing a file changes its folder as well, so both are asked. A location without a file path
// counts as protected, which keeps callers from trying to write there.
bool isReplaceProtected(const IUrl& location) {
    std::string path;
    if (!toFilePath(location, path)) return true;
    IFileSystem& files = ZorvGetFileSystem();
    if (files.isWriteProtected(path.c_str())) return true;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    // For "/docs/a.txt" the folder is "/docs". For "/a.txt" the slash is at 0 and substr would
    // give an empty string, hence the explicit "/". The temporary string lives until the call has
    // returned, so its c_str stays valid.
    return files.isWriteProtected(slash == 0 ? "/" : path.substr(0, slash).c_str());
}

bool setFileAside(const std::string& path, std::string& newPath) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string newName =
        ZorvMakeUniqueFileName(folder.c_str(), (name + kSetAsideSuffix).c_str(), false, false);
    // renameFile takes the full old path but a bare new name, as in File::rename, so the file
    // stays in its folder. newPath is set after success and is otherwise left unchanged.
    if (newName.empty() || !ZorvGetFileSystem().renameFile(path.c_str(), newName.c_str())) return false;
    newPath = folder + "/" + newName;
    return true;
}

// The caller owns the stream and must release it, as File::create does.
IStream* openFileStream(const Url& location, std::int32_t mode) {
    std::string file;
    return toFilePath(location, file) ? ZorvGetFileSystem().openStream(file.c_str(), mode) : nullptr;
}

bool File::exists() const {
    std::string file;
    return toFilePath(path, file) && ZorvGetFileSystem().fileExists(file.c_str());
}

bool File::remove(std::int32_t mode) const {
    std::string file;
    if (!toFilePath(path, file)) return false;
    IFileSystem& files = ZorvGetFileSystem();
    // The type stored in the location picks the call, not what is on the disk, so a Url for a file
    // must carry the file type.
    return path.getType() == IUrl::kFile ? files.removeFile(file.c_str(), mode)
                                         : files.removeFolder(file.c_str(), mode);
}

bool File::rename(const String& newName) {
    std::string file;
    if (!isPlainName(newName) || !toFilePath(path, file)) return false;
    const std::string name = newName.toUTF8();
    if (name.empty() || !ZorvGetFileSystem().renameFile(file.c_str(), name.c_str())) return false;
    // Changed after the disk, so a failed rename leaves path naming the file that still exists.
    // The type is kept because remove and create depend on it.
    path.setName(newName, IUrl::kKeepType);
    return true;
}

bool File::moveTo(const Url& destination) {
    std::string source, target;
    if (!toFilePath(path, source) || !toFilePath(destination, target)) return false;
    if (!ZorvGetFileSystem().moveFile(source.c_str(), target.c_str())) return false;
    // Takes over the whole Url, its type included, so the destination's type decides how later
    // calls to remove and create behave.
    path = destination;
    return true;
}

bool File::copyTo(const Url& destination) const {
    std::string source, target;
    return toFilePath(path, source) && toFilePath(destination, target) &&
           ZorvGetFileSystem().copyFile(source.c_str(), target.c_str());
}

bool File::create() const {
    std::string file;
    if (!toFilePath(path, file)) return false;
    IFileSystem& files = ZorvGetFileSystem();
    if (path.getType() == IUrl::kFolder) return files.createFolder(file.c_str());
    IStream* stream = openFileStream(path, IFileSystem::kModeCreate);
    if (!stream) return false;
    stream->release(); // only the file was wanted
    return true;
}

bool File::getProperty(Variant& value, const char* name) const {
    if (!named(name, "path")) return Object::getProperty(value, name);
    // Scripts get a copy, so changing the Url they receive does not redirect this File. The local
    // reference ends on return, so the variant has to share ownership to keep the copy alive.
    ObjectRef<Url> copy;
    copy = makeRef<Url>(path);
    value.setObjectShared(copy.get());
    return true;
}

bool File::setProperty(const char* name, const Variant& value) {
    if (!named(name, "path")) return Object::setProperty(name, value);
    ObjectRef<IUrl> url;
    url.adopt(tz::queryInterface<IUrl>(value.asUnknown()));
    // A value that is no location, such as a number, resets path to an empty Url. The result is
    // true either way: it says that the property is known, not that a location was taken.
    if (url)
        path.assign(*url);
    else
        path = Url();
    return true;
}

// Returning true means that the method name was known; whether the operation worked is in
// returnValue. Unknown names go on to Object.
bool File::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* method = message.getID().str();
    if (named(method, "exists")) {
        returnValue = flag(exists());
    } else if (named(method, "remove")) {
        const std::int32_t count = message.getArgCount();
        // Arguments left out count as true. On a folder, remove() gives kRemoveToWasteBin plus
        // kRemoveContents, remove(false) gives kRemoveContents alone and remove(false, false)
        // gives 0. Without the folder type the second argument is ignored.
        std::int32_t mode = count == 0 || message.getArg(0).asBool() ? kRemoveToWasteBin : 0;
        if (path.getType() == IUrl::kFolder && (count < 2 || message.getArg(1).asBool()))
            mode += kRemoveContents;
        returnValue = flag(remove(mode));
    } else if (named(method, "rename")) {
        returnValue = flag(message.getArgCount() > 0 && rename(message.getArg(0).asString()));
    } else if (named(method, "moveTo") || named(method, "copyTo")) {
        // The destination must be an object with a location face; without one the script gets 0
        // and nothing is moved or copied.
        ObjectRef<IUrl> destination = urlArgument(message, 0);
        bool done = false;
        if (destination) {
            const Url target(*destination);
            done = named(method, "moveTo") ? moveTo(target) : copyTo(target);
        }
        returnValue = flag(done);
    } else {
        return Object::invokeMethod(returnValue, message);
    }
    return true;
}

// Empty means that no file is found at any depth, so a folder holding nothing but empty folders is
// empty. A location without a file path, or one whose iterators cannot be made, also counts as
// empty, so true does not prove that the folder exists.
bool isFolderEmpty(const Url& folder) {
    std::string path;
    if (!toFilePath(folder, path)) return true;
    IFileSystem& files = ZorvGetFileSystem();
    FileInfo entry;
    {
        // The inner scope releases this iterator before the recursion below, so a deep tree holds
        // one folder iterator per level and no file iterators.
        ObjectRef<IFolderIterator> entries;
        entries.adopt(files.newIterator(path.c_str(), IFileSystem::kIterateFiles));
        if (entries && entries->next(entry)) return false;
    }
    ObjectRef<IFolderIterator> folders;
    folders.adopt(files.newIterator(path.c_str(), IFileSystem::kIterateFolders));
    while (folders && folders->next(entry)) {
        // Links are not followed: one that points back to a parent folder would make the recursion
        // endless. A linked folder therefore does not count as content.
        if (entry.isLink) continue;
        Url inner;
        if (inner.fromPosixPath(entry.path.c_str(), IUrl::kFolder) && !isFolderEmpty(inner)) return false;
    }
    return true;
}

namespace {

NamedSubject& fileSystemChannel() {
    // Built on first use, so it does not depend on the order in which static objects of different
    // source files are initialised.
    static NamedSubject channel("Zorv.FileSystem");
    return channel;
}

/** The message with a copy of the location as its one argument. */
ObjectRef<Message> fileSystemMessage(const char* messageID, const IUrl& location) {
    // The copy keeps a deferred message valid after the caller's location has changed or gone, and
    // keeps receivers from altering that location.
    ObjectRef<Url> url;
    url = makeRef<Url>(location);
    Variant argument;
    argument.setObject(url.get()); // the message holds a reference of its own
    return makeRef<Message>(MutableCString(messageID), argument);
}

} // namespace

void signalFileSystem(const char* messageID, IUrl& location) {
    // The temporary message lives until the end of this statement, and so for the whole signal
    // call.
    fileSystemChannel().signal(*fileSystemMessage(messageID, location));
}

void postFileSystemSignal(const char* messageID, const IUrl& location) {
    ObjectRef<Message> message = fileSystemMessage(messageID, location);
    fileSystemChannel().deferSignal(message.detach()); // the queue takes our reference
}

bool saveFileSafely(const Url& location, const std::function<bool(IStream& stream)>& writer) {
    std::string file;
    // An empty writer is refused before the file is touched; calling an empty std::function would
    // throw.
    return writer && toFilePath(location, file) && ZorvSaveFileSafely(file.c_str(), writer);
}

} // namespace tz

#include "foundation/storage/settings/XmlSettings.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/UnknownList.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/packages/SystemFolders.h"

#include <set>
#include <string>

namespace tz {

namespace {

constexpr const char* kRootName = "Settings";

XmlSettings* theInstance = nullptr;

/** The file lives in the user's folder, where anybody may have edited it: only plain data is made. Saving
    keeps to the same classes, so that whatever is written comes back. */
ClassFilter& settingsClassList() {
    // Never destroyed, as the data classes: the kernel's exit handler may still save.
    static ClassFilter* const filter = [] {
        auto* classes = new ClassFilter(ClassFilter::dataClasses());
        classes->allow(Settings::Section::typeInfo.getClassName());
        return classes;
    }();
    return *filter;
}

const ClassFilter& settingsClasses() { return settingsClassList(); }

/** The files a restore found and could not read in this process: no settings object writes over them,
    whichever read them. Never destroyed: the kernel's exit handler may still save. */
std::set<std::string>& filesLeftUnread() {
    static auto* const files = new std::set<std::string>;
    return *files;
}

/** One legal component of a location made of name; empty when nothing of it is legal. */
String legalName(const String& name) {
    return String::fromUTF8(ZorvMakeLegalFileName(name.toUTF8().c_str()));
}

} // namespace

DEFINE_CLASS(XmlSettings, Settings, "XmlSettings");
CLASS_INITIALIZER(XmlSettings) =
    ClassDescription::Initializer(XmlSettings::typeInfo).classNamespace("Zorv").registerClass();

XmlSettings::XmlSettings(const String& name) : Settings(name) {}

void XmlSettings::allowSettingsClass(const char* className) { settingsClassList().allow(className); }

XmlSettings::XmlSettings(const XmlSettings& other) : Settings(other), classFilter(other.classFilter) {
    if (other.fileUrl) fileUrl = std::make_unique<Url>(*other.fileUrl);
}

XmlSettings::~XmlSettings() {
    if (theInstance == this) theInstance = nullptr;
    // Changes made since the last save would be lost at shut-down otherwise; what the last save wrote, or
    // tried to, is not written again. The observers are not asked: they hand their state over when they
    // leave, and some may already be gone.
    if (bound && hasFlag(kAutoSave) && !isFileLeftUnread())
        (void)writeFile(true); // writeFile reports a failure; no one is left to ask
}

XmlSettings& XmlSettings::instance() {
    if (!theInstance) {
        theInstance = new XmlSettings;
        theInstance->setFlags(theInstance->getFlags() | kAutoSave);
        theInstance->setSignalsEnabled(true);
        Kernel::instance().addToCleanupList(static_cast<Object*>(theInstance), true);
    }
    return *theInstance;
}

const FileType& XmlSettings::getFileType() {
    // Never destroyed: settings may still be saved while other statics shut down.
    static const FileType* const type = new FileType("User Settings", "settings", "text/xml");
    return *type;
}

const Url& XmlSettings::getFileUrl() {
    if (fileUrl) return *fileUrl;
    fileUrl = std::make_unique<Url>();
    String fileName = legalName(getName());
    if (fileName.isEmpty()) fileName = String(kDefaultFileName);

    const String first = legalName(getFirstSubFolder());
    const String second = legalName(getSecondSubFolder());
    const bool inSubFolders = !getFirstSubFolder().isEmpty() || !getSecondSubFolder().isEmpty();
    std::string folder;
    if (!ZorvGetSystemFolder(inSubFolders ? kSystemFolderSettings : kSystemFolderApplication, folder))
        return *fileUrl; // no home folder: an empty location, which no file operation accepts
    fileUrl->fromPosixPath(folder.c_str(), IUrl::kFolder);
    if (!first.isEmpty()) fileUrl->descend(first, IUrl::kFolder);
    if (!second.isEmpty()) fileUrl->descend(second, IUrl::kFolder);
    fileUrl->descend(fileName, IUrl::kFile);
    fileUrl->setFileType(getFileType(), true);
    return *fileUrl;
}

Object* XmlSettings::clone() const { return new XmlSettings(*this); }

bool XmlSettings::restore() {
    bound = true;
    setAsidePath.clear();
    std::string path;
    if (!toFilePath(getFileUrl(), path)) return true; // there can be no file
    filesLeftUnread().erase(path);
    IFileSystem& files = ZorvGetFileSystem();
    if (!files.fileExists(path.c_str())) return true;

    ObjectRef<IStream> stream;
    stream.adopt(files.openStream(path.c_str(), IFileSystem::kModeRead));
    if (!stream) {
        // Not ours to replace: what it holds was never seen here.
        filesLeftUnread().insert(path);
        debugWarning("Settings file \"%s\" cannot be opened; it is left as it is and nothing is saved over "
                     "it\n",
                     path.c_str());
        return false;
    }
    bool read = false;
    bool accepted = false;
    {
        XmlArchive archive(*stream);
        archive.setClassFilter(classFilter ? classFilter : &settingsClasses());
        Attributes list;
        read = archive.loadObject(kRootName, list);
        accepted = read && load(Storage(list, &archive));
    }
    stream.reset(); // closed before it may be renamed

    if (!accepted) {
        const char* problem = read ? "belongs to other settings or another version" : "is damaged";
        if (setFileAside(path, setAsidePath)) {
            debugWarning("Settings file \"%s\" %s; kept as \"%s\", the settings stay as they are\n",
                         path.c_str(), problem, setAsidePath.c_str());
        } else {
            setAsidePath.clear();
            filesLeftUnread().insert(path);
            debugWarning("Settings file \"%s\" %s and cannot be set aside; it is left as it is and nothing "
                         "is saved over it\n",
                         path.c_str(), problem);
        }
        return false;
    }
    restoreObservers();
    return true;
}

bool XmlSettings::isFileLeftUnread() {
    std::string path;
    return toFilePath(getFileUrl(), path) && filesLeftUnread().count(path) > 0;
}

bool XmlSettings::flush() {
    storeObservers();
    return writeFile(false);
}

bool XmlSettings::renderDocument(std::string& document) {
    ObjectRef<MemoryStreamObject> memory = makeRef<MemoryStreamObject>();
    {
        XmlArchive archive(*memory, XmlArchive::kDeclareNamespace);
        archive.setClassFilter(classFilter ? classFilter : &settingsClasses());
        // One entry that cannot be stored must not cost the user every later save.
        archive.setSkipUnwritable(true);
        if (!archive.saveInstance(kRootName, *this)) return false;
    }
    const char* bytes = static_cast<const char*>(memory->getBuffer());
    document.assign(bytes ? bytes : "", bytes ? static_cast<std::size_t>(memory->getSize()) : 0);
    return true;
}

bool XmlSettings::writeFile(bool onlyWhenChanged) {
    bound = true;
    const Url& location = getFileUrl();
    std::string path;
    if (!toFilePath(location, path)) {
        debugWarning("Settings \"%s\" have no file location\n", getName().toUTF8().c_str());
        return false;
    }
    if (filesLeftUnread().count(path) > 0) {
        debugWarning("Settings file \"%s\" was not read; it is left as it is and nothing is saved over it\n",
                     path.c_str());
        return false;
    }
    std::string document;
    if (!renderDocument(document)) {
        debugWarning("Settings file \"%s\" could not be saved; the old file stays\n", path.c_str());
        return false;
    }
    // A save that failed is not tried again with the same document: it would fail the same way.
    if (onlyWhenChanged && document == lastSaved) return lastSaveWorked;
    // The application's folder does not exist before its first save; a failure shows in the save.
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        (void)ZorvGetFileSystem().createFolder(path.substr(0, slash).c_str());

    lastSaved = std::move(document);
    lastSaveWorked = saveFileSafely(location, [this](IStream& stream) {
        const auto size = static_cast<std::int32_t>(lastSaved.size());
        return stream.write(lastSaved.data(), size) == size;
    });
    if (!lastSaveWorked)
        debugWarning("Settings file \"%s\" could not be saved; the old file stays\n", path.c_str());
    return lastSaveWorked;
}

void XmlSettings::notify(ISubject*, IMessage& message) {
    if (message.getID() == kBackupSettings) {
        if (!hasFlag(kBackup)) return;
        ObjectRef<IUnknownList> list;
        list.adopt(tz::queryInterface<IUnknownList>(message.getArg(0).asUnknown()));
        if (!list) return;
        auto* copy = new Url(getFileUrl());
        if (!list->add(copy->asUnknown(), false)) copy->release(); // the list takes over our reference
    } else if (message.getID() == kAutoSaveSettings) {
        if (hasFlag(kAutoSave)) (void)flush(); // writeFile reports a failure, and the next save tries again
    }
}

} // namespace tz

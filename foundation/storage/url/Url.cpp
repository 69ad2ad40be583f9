/*
 * Holds a location as type, protocol, host, path and parameters, and converts it to text and back.
 * setUrl splits a text by offsets and passes the pieces to setParts, where applyType settles the
 * type and cuts a trailing slash; getUrl joins them again. The file type is a cache that setParts
 * clears and getFileType fills on demand. Storing, loading and the script entry points are built
 * on the same text form and path operations.
 */
#include "foundation/storage/url/Url.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/UrlEncoding.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/files/FileTypes.h"
#include "platform/text/TextString.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace tz {
namespace {

// These names must match the branches of invokeMethod: a method added here needs a branch there
// too.
const MethodDefinition urlMethods[] = {
    {"ascend", nullptr, nullptr},
    {"descend", "name, folder=false", nullptr},
    {"makeUnique", "forceSuffix=false", nullptr},
    {"toDisplayString", "", "string"},
    {"fromDisplayString", "string, folder=false", nullptr},
    {"contains", "childUrl: Url", nullptr},
    {"getName", "withExtension: bool=true", "string"},
    {nullptr, nullptr, nullptr},
};

// The names getProperty answers; the two lists have to be changed together.
const PropertyDefinition urlProperties[] = {
    {"name", kTypeUnspecified, nullptr, nullptr},      {"url", kTypeUnspecified, nullptr, nullptr},
    {"extension", kTypeUnspecified, nullptr, nullptr}, {"protocol", kTypeUnspecified, nullptr, nullptr},
    {"hostname", kTypeUnspecified, nullptr, nullptr},  {nullptr, 0, nullptr, nullptr},
};

bool named(const char* name, const char* expected) { return name && std::strcmp(name, expected) == 0; }

bool endsWithSlash(const String& text) { return !text.isEmpty() && text.at(text.length() - 1) == u'/'; }

/** The text without one leading "/"; the root "/" stays, as the empty path is the list of all volumes. */
String withoutLeadingSlash(const String& text) {
    // "/a/b" becomes "a/b", so isEqual takes both spellings for the same path, while "/" and the
    // empty path stay different.
    return text.length() > 1 && text.at(0) == u'/' ? text.subString(1) : text;
}

bool sameText(const String& a, const String& b, bool caseSensitive) {
    return caseSensitive ? a.equals(b) : a.compare(b, IString::kIgnoreCase) == 0;
}

bool sameParameters(const IStringDictionary* a, const IStringDictionary* b) {
    // A missing list counts as an empty one, and with a count of 0 the loop touches neither
    // pointer. Entries are compared by position, so x=1, y=2 differs from y=2, x=1.
    const std::int32_t count = a ? a->countEntries() : 0;
    if (count != (b ? b->countEntries() : 0)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!a->getKeyAt(i)->equals(b->getKeyAt(i)) || !a->getValueAt(i)->equals(b->getValueAt(i)))
            return false;
    }
    return true;
}

/** part set to count characters of source from start. The empty text and the file protocol (most locations
    parsed) are shared texts rather than new ones. */
void setPart(String& part, const String& source, std::int32_t start, std::int32_t count) {
    static const String fileProtocol(ZorvGetConstantString(Url::kFileProtocol), false);
    if (count == 0) {
        part.clear();
    } else if (std::u16string_view(source.getCharacters() + start, static_cast<std::size_t>(count)) ==
               u"file") {
        part = fileProtocol;
    } else {
        part = source.subString(start, count);
    }
}

/** A script method's truth argument, or fallback when it was not given. */
bool flagArgument(IMessage& message, std::int32_t index, bool fallback) {
    return message.getArgCount() > index ? message.getArg(index).asBool() : fallback;
}

} // namespace

DEFINE_CLASS(Url, Object, "Url");
CLASS_INITIALIZER(Url) = ClassDescription::Initializer(Url::typeInfo)
                             .classNamespace("Zorv")
                             .methods(urlMethods)
                             .properties(urlProperties)
                             .registerClass();

// ---- construction ------------------------------------------------------------------------------------

Url::Url() = default;

// The member starts as kFile, so kKeepType gives a file here even when the text ends with "/".
Url::Url(const String& text, std::int32_t type) { setUrl(text, type); }

// The parts copied as they are rather than made empty and then assigned: locations are copied a lot.
Url::Url(const Url& other)
    : Implements(), type(other.type), protocol(other.protocol), host(other.host), path(other.path),
      fileType(other.getFileType()) {
    // A source without a list leaves this one without a list too, so plain locations are copied
    // without making a dictionary.
    if (other.parameters) getParameters().copyFrom(other.parameters.get());
}

Url::Url(const IUrl& other) { assign(other); }

Url::Url(const String& protocol, const String& host, const String& path, std::int32_t type)
    : type(type), protocol(protocol), host(host), path(path) {}

Url::~Url() = default;

Url& Url::operator=(const Url& other) {
    if (this != &other) assign(other);
    return *this;
}

Url Url::makeMemoryUrl(const String& host, const String& path) {
    // Starts with an empty path and descends, because the four-part constructor would store the
    // path as it is, without the separator and type rules.
    Url url(String(kMemoryProtocol), host, String(), kFile);
    url.descend(path, kFolder);
    return url;
}

Url Url::makePackageUrl(const String& packageID, const String& path, std::int32_t type) {
    Url url(String(kPackageProtocol), packageID, String(), kFile);
    url.descend(path, type);
    return url;
}

Url Url::makeResourceUrl(const String& path) {
    // The program's own module is named by the empty host.
    Url url(String(kResourceProtocol), String(), String(), kFile);
    url.descend(path, kFile);
    return url;
}

const Url& Url::empty() {
    // Never destroyed, so it can be handed out while other statics shut down.
    static const Url* const instance = new Url;
    return *instance;
}

Object* Url::clone() const { return new Url(*this); }

// The cast down to Url comes first because Object and IUrl are separate bases; the conversion to
// IUrl then finds the right one.
IUrl* Url::cloneUrl() const { return static_cast<Url*>(clone()); }

bool Url::equals(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::equals(other);
    return isEqual(static_cast<const Url&>(other), true);
}

void Url::assign(const IUrl& other) {
    // Without this test, copyFrom would be given the very list it is filling.
    if (&other == this) return;
    type = other.getType();
    protocol = other.getProtocol();
    host = other.getHostName();
    path = other.getPath();
    fileType = other.getFileType();
    const IStringDictionary* otherParameters = other.getParameterList();
    // The existing dictionary is refilled or emptied, not exchanged, so references obtained from
    // getParameters stay valid.
    if (otherParameters)
        getParameters().copyFrom(otherParameters);
    else if (parameters)
        parameters->removeAll();
}

bool Url::isEqual(const IUrl& other, bool compareParameters) const {
    // The type takes part, so a folder and a file with the same path are different locations. The
    // protocol is compared exactly, whatever the file system does.
    if (type != other.getType() || !protocol.equals(other.getProtocol())) return false;
    const bool fileProtocol = isFileProtocol();
    const bool caseSensitive = isCaseSensitive();

    const String localhost("localhost");
    String thisHost = host;
    String otherHost = other.getHostName();
    if (fileProtocol) {
        if (thisHost.equals(localhost)) thisHost.clear();
        if (otherHost.equals(localhost)) otherHost.clear();
    }
    if (!sameText(thisHost, otherHost, caseSensitive)) return false;
    if (!sameText(withoutLeadingSlash(path), withoutLeadingSlash(other.getPath()), caseSensitive))
        return false;
    return !compareParameters || sameParameters(parameters.get(), other.getParameterList());
}

bool Url::isEmpty() const { return protocol.isEmpty() && host.isEmpty() && path.isEmpty(); }

bool Url::isFileProtocol() const { return protocol == kFileProtocol; }

bool Url::isCaseSensitive() const { return ZorvIsFileSystemCaseSensitive() || !isFileProtocol(); }

// ---- text form ---------------------------------------------------------------------------------------

void Url::clearLocation(std::int32_t newType) {
    protocol.clear();
    host.clear();
    path.clear();
    fileType.clear();
    // Runs after the path is cleared, so kDetect sees an empty path and makes a folder. The
    // parameters are not touched.
    applyType(newType);
}

void Url::applyType(std::int32_t newType) {
    const std::int32_t length = path.length();
    switch (newType) {
    case kDetect:
        // With kDetect "a/b/" becomes the folder "a/b", "a/b" a file, and "/" a folder that keeps
        // its slash, since cutting it would turn the root into the empty path. One slash goes at
        // most: "a//" becomes "a/".
        if (endsWithSlash(path)) {
            type = kFolder;
            if (length > 1) path.truncate(length - 1);
        } else {
            type = path.isEmpty() ? kFolder : kFile;
        }
        break;
    case kFile:
    case kFolder:
    case kKeepType:
        if (newType != kKeepType) type = newType;
        // The caller's type wins over the slash here: "a/b/" with kFile becomes the file "a/b".
        if (length > 1 && endsWithSlash(path)) path.truncate(length - 1);
        break;
    default:
        break;
    }
}

void Url::getUrl(String& out, bool withParameters) const {
    String text(protocol);
    text.append(String("://")).append(host).append(String("/")).append(path);
    if (type == kFolder && !endsWithSlash(text)) text.append(String("/"));
    if (withParameters && hasParameters()) {
        String query;
        getParameterString(query);
        if (!query.isEmpty()) text.append(String("?")).append(query);
    }
    out = text;
}

void Url::setUrl(const String& text, std::int32_t newType) {
    if (text.isEmpty()) {
        clearLocation(newType);
        return;
    }
    // Split by index, making only the parts: a data store reads a location per record this way. A
    // holder of its own: text may be one of the parts about to be replaced.
    const String source(text);
    const TextParts parts =
        splitText(std::u16string_view(source.getCharacters(), static_cast<std::size_t>(source.length())));
    const auto at = [](std::size_t offset) { return static_cast<std::int32_t>(offset); };
    if (parts.end < static_cast<std::size_t>(source.length()))
        setParameterString(source.subString(at(parts.end) + 1));
    String newProtocol, newHost, newPath;
    setPart(newProtocol, source, 0, at(parts.protocolEnd));
    // A text such as "abc", with no "://", "/" or "?", is all host. Its path is empty, so kDetect
    // makes it a folder.
    if (!parts.hasProtocol && !parts.hasPath && parts.end == static_cast<std::size_t>(source.length()))
        newHost = source; // the whole text
    else
        setPart(newHost, source, at(parts.hostStart), at(parts.hostEnd - parts.hostStart));
    setPart(newPath, source, at(parts.pathStart), at(parts.end - parts.pathStart));
    setParts(newProtocol, newHost, newPath, newType);
}

void Url::setParts(const String& newProtocol, const String& newHost, const String& newPath,
                   std::int32_t newType) {
    protocol = newProtocol;
    host = newHost;
    path = newPath;
    // A type cached for the old path would otherwise be returned by getFileType without a new
    // lookup.
    fileType.clear();
    applyType(newType);
}

void Url::setPath(const String& newPath, std::int32_t newType) {
    path.clear();
    descend(newPath, newType);
}

// ---- file type ---------------------------------------------------------------------------------------

const FileType& Url::getFileType() const {
    if (type == kFolder) return fileType;
    // Either field being set marks the cache as filled. When a lookup finds neither, the cache
    // stays empty and the next call searches again.
    if (!fileType.getExtension().isEmpty() || !fileType.getMimeType().isEmpty()) return fileType;

    // The registry goes by the last component's extension. A name of ASCII characters (the usual one) has
    // its extension taken in place; any other is converted whole, as the registry reads a path.
    FileTypeRecord record{};
    const std::u16string_view units(path.getCharacters(), static_cast<std::size_t>(path.length()));
    // The dot is sought in the last component alone, so "a.b/c" has no extension, and "a/b.tar.gz"
    // has "gz".
    const std::size_t slash = units.rfind(u'/');
    const std::u16string_view name = slash == std::u16string_view::npos ? units : units.substr(slash + 1);
    const std::size_t dot = name.rfind(u'.');
    char ascii[32];
    // The difference counts the dot and the extension. The dot is not copied, which leaves its
    // place for the terminator: 31 characters of extension fill the 32 bytes exactly. Refusing
    // zero characters keeps the C string from ending early.
    const bool plain = dot != std::u16string_view::npos && name.size() - dot <= sizeof ascii &&
                       std::all_of(name.begin(), name.end(), [](char16_t c) { return c != 0 && c < 0x80; });
    bool found = false;
    if (plain) {
        const std::u16string_view characters = name.substr(dot + 1);
        // Narrowing to char loses nothing, as plain has established that the whole name is below
        // 0x80.
        std::copy(characters.begin(), characters.end(), ascii);
        ascii[characters.size()] = '\0';
        found = ZorvGetFileTypeRegistry().getFileTypeByExtension(ascii, record);
    } else if (dot != std::u16string_view::npos) {
        String whole;
        getName(whole, true);
        const std::string utf8Name = whole.toUTF8();
        // Reached by names with other characters and by extensions too long for the buffer.
        found = !utf8Name.empty() && ZorvGetFileTypeRegistry().getFileTypeOfPath(utf8Name.c_str(), record);
    }
    if (found) {
        fileType = FileType::fromRecord(record);
        return fileType;
    }
    String extension;
    // An extension the registry does not know is still kept, so the location can be compared by
    // it.
    if (getExtension(extension)) {
        fileType.setExtension(extension);
    } else if (hasParameters()) {
        // A path without an extension may carry a readable name in its parameters: "Report.pdf"
        // there gives "pdf", and a name without a dot gives an empty extension.
        const String displayName(
            const_cast<IString*>(parameters->lookupValue(String("DisplayName").getText())), false);
        const std::int32_t dot = displayName.find(String("."), true, true);
        fileType.setExtension(dot >= 0 ? displayName.subString(dot + 1) : String());
    }
    return fileType;
}

void Url::setFileType(const FileType& newFileType, bool replace) {
    // The path gets its extension first and the cache is set afterwards, so it ends up holding
    // newFileType whatever setExtension does to it. The location becomes a file even if it was a
    // folder.
    setExtension(newFileType.getExtension(), replace);
    fileType = newFileType;
    type = kFile;
}

// ---- parameters --------------------------------------------------------------------------------------

IStringDictionary& Url::getParameters() {
    // Made once and then kept for the life of the location; hasParameters and getParameterList
    // test the pointer instead, so that reading makes no list.
    if (!parameters) parameters.adopt(ZorvCreateStringDictionary());
    return *parameters;
}

bool Url::hasParameters() const { return parameters && parameters->countEntries() > 0; }

void Url::getParameterString(String& out) const {
    out = parameters ? UrlEncoding().encodeParameters(*parameters) : String();
}

void Url::setParameterString(const String& text) { UrlEncoding().decodeParameters(getParameters(), text); }

// ---- persistence -------------------------------------------------------------------------------------

bool Url::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    // 0 is kDetect, so a document without a type has it decided by the path's trailing slash.
    std::int32_t storedType = 0;
    Attributes::getIntValue(list, storedType, "type");
    String text;
    Attributes::readString(list, text, "url");
    setUrl(text, storedType);
    // Access data would grant rights to whatever location the document names, so it is never taken from
    // a document: the parameter is dropped and handed to no store.
    if (parameters) parameters->removeEntry(String("SecurityAccessData").getText());
    return true;
}

bool Url::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    // The text alone would not do: a file location with all parts empty is written as ":///",
    // which kDetect would read back as a folder.
    Attributes::setInt64Value(list, "type", type);
    String text;
    getUrl(text, true);
    Attributes::setString(list, "url", text);
    return true;
}

// ---- scripting ---------------------------------------------------------------------------------------

bool Url::getProperty(Variant& value, const char* name) const {
    String text;
    // A known name returns true even when its text is empty; a null or unknown name is left to
    // Object.
    if (named(name, "name")) {
        getName(text, true);
    } else if (named(name, "url")) {
        // Leaves the parameters out, unlike the text that save writes.
        getUrl(text, false);
    } else if (named(name, "extension")) {
        getExtension(text);
    } else if (named(name, "protocol")) {
        text = protocol;
    } else if (named(name, "hostname")) {
        text = host;
    } else {
        return Object::getProperty(value, name);
    }
    value.setStringShared(text);
    return true;
}

bool Url::invokeMethod(Variant& returnValue, IMessage& message) {
    const char* method = message.getID().str();
    if (named(method, "ascend")) {
        // Truth values are handed to scripts as the integers 1 and 0.
        returnValue = Variant(static_cast<std::int32_t>(ascend() ? 1 : 0));
        return true;
    }
    if (named(method, "descend")) {
        // A script gives a flag instead of a type, and without it the result is a file; the C++
        // default, kKeepType, cannot be asked for here.
        const bool done =
            descend(message.getArg(0).asString(), flagArgument(message, 1, false) ? kFolder : kFile);
        returnValue = Variant(static_cast<std::int32_t>(done ? 1 : 0));
        return true;
    }
    if (named(method, "makeUnique")) {
        makeUnique(flagArgument(message, 0, false));
        return true;
    }
    if (named(method, "toDisplayString")) {
        String text;
        toDisplayString(text, 0);
        returnValue.setStringShared(text);
        return true;
    }
    if (named(method, "fromDisplayString")) {
        fromDisplayString(message.getArg(0).asString(), flagArgument(message, 1, false) ? kFolder : kFile);
        return true;
    }
    if (named(method, "contains")) {
        // queryInterface hands over a reference, which is released once the answer is taken. An
        // argument that is not a location leaves returnValue untouched, and the call still counts
        // as handled.
        if (IUrl* child = ::tz::queryInterface<IUrl>(message.getArg(0).asUnknown())) {
            returnValue = Variant(static_cast<std::int32_t>(contains(*child) ? 1 : 0));
            child->release(); // the queried face
        }
        return true;
    }
    if (named(method, "getName")) {
        String text;
        // The fallback must agree with the default written in the method table.
        getName(text, flagArgument(message, 0, true));
        returnValue.setStringShared(text);
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

} // namespace tz

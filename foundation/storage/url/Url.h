// Url: the one way the system names a location — a file or folder on disk, an item in a package, a
// resource of the program, an in-memory item — with its text form, path algebra and parameters.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/FileType.h"
#include "platform/base/ObjectRef.h"
#include "platform/text/Dictionaries.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace tz {

/** The interface of a location. Paths use "/" between components and carry no "/" after the host. */
class IUrl : public IUnknown {
public:
    static constexpr UID iid{0xBFCA729D, 0x5097, 0x4B38, 0x9F, 0x15, 0x52, 0x13, 0xF9, 0x79, 0x00, 0xC4};

    /** The type arguments of every operation that sets a path. */
    enum Type : std::int32_t {
        kKeepType = -1, // keep the current type
        kDetect = 0,    // a path ending in "/" or an empty path makes a folder, any other a file
        kFile = 1,
        kFolder = 2
    };

    /** A new copy; the caller holds it. */
    virtual IUrl* cloneUrl() const = 0;
    virtual void assign(const IUrl& other) = 0;
    virtual bool isEqual(const IUrl& other, bool compareParameters = true) const = 0;
    /** Protocol, host and path all empty. */
    virtual bool isEmpty() const = 0;
    virtual std::int32_t getType() const = 0;
    /** protocol "://" host "/" path, "/" after folders, then "?" and the parameters when asked for. */
    virtual void getUrl(String& out, bool withParameters = false) const = 0;
    /** Parses that form; a "?" replaces the parameters, its absence keeps them. */
    virtual void setUrl(const String& text, std::int32_t type = kDetect) = 0;
    virtual const String& getProtocol() const = 0;
    virtual void setProtocol(const String& protocol) = 0;
    virtual const String& getHostName() const = 0;
    virtual void setHostName(const String& host) = 0;
    virtual const String& getPath() const = 0;
    virtual void setPath(const String& path, std::int32_t type = kDetect) = 0;

    /** The path before the last "/"; empty without one. */
    virtual void getFolderPath(String& out) const = 0;
    /** The last component, optionally without what follows its last ".". */
    virtual void getName(String& out, bool withExtension = true) const = 0;
    /** Replaces the last component. */
    virtual void setName(const String& name, std::int32_t type = kKeepType) = 0;
    /** The last component's text after its last ".", in lower case; false when empty. */
    virtual bool getExtension(String& out) const = 0;
    /** Appends "." and the extension, after cutting the old one (replace), or unless the name already ends
        with it (no replace). */
    virtual void setExtension(const String& extension, bool replace = true) = 0;
    /** The cached type; filled from the file-type registry on first use for files. */
    virtual const FileType& getFileType() const = 0;
    virtual void setFileType(const FileType& fileType, bool replace = true) = 0;
    virtual bool isRootPath() const = 0;
    virtual bool isNativePath() const = 0;
    /** The path with backslashes ("\\\\host\\" in front for a "file" host); false when the path is empty
        or the text does not fit (the buffer then holds the empty text). */
    virtual bool toNativePath(char16_t* buffer, std::int32_t capacity) const = 0;
    /** A native path text (null: empty); false for text that is not valid UTF-16. */
    virtual bool fromNativePath(const char16_t* text, std::int32_t type = kDetect) = 0;
    /** The path as UTF-8 with "/" in front when the location is absolute; false when the path is empty or
        the text does not fit (the buffer then holds the empty text). */
    virtual bool toPosixPath(char* buffer, std::int32_t capacity) const = 0;
    /** A "file" location from a UTF-8 POSIX path, kept without its leading "/" except for the root "/"
        itself (the empty path is the list of all volumes); false (nothing changed) for text that is not
        UTF-8. */
    virtual bool fromPosixPath(const char* text, std::int32_t type = kDetect) = 0;
    virtual bool toDisplayString(String& out, std::int32_t mode = 0) const = 0;
    virtual bool fromDisplayString(const String& text, std::int32_t type = kDetect) = 0;
    virtual bool isAbsolute() const = 0;
    /** An empty path, ".", "..", or one beginning with "./" or "../". */
    virtual bool isRelative() const = 0;
    /** Resolves this path against base: ".." ascends, also above the base (see Url::makeAbsoluteWithin). */
    virtual bool makeAbsolute(const IUrl& base) = 0;
    /** "./" and the path below base's path; "." for base's own path; false when not below it. */
    virtual bool makeRelative(const IUrl& base) = 0;
    /** Drops the last component and becomes a folder; false at a root or an empty path. */
    virtual bool ascend() = 0;
    /** Appends a component, with a "/" between unless one is there; below the root "/" the component
        takes the root's place, as fromPosixPath gives such paths. */
    virtual bool descend(const String& name, std::int32_t type = kKeepType) = 0;
    /** normalize's flags. */
    enum NormalizeFlags : std::int32_t { kResolveDots = 1 };
    /** kResolveDots: resolves "." and ".." components ("a/./b/../c" becomes "a/c"). */
    virtual void normalize(std::int32_t flags) = 0;

    virtual void getParameterString(String& out) const = 0;
    /** The parameter list, made on first use; callers read and change it directly. */
    virtual IStringDictionary& getParameters() = 0;
    /** The parameter list for reading; null while none has been made. */
    virtual const IStringDictionary* getParameterList() const = 0;
    virtual void setParameterString(const String& text) = 0;
    /** A parameter list with at least one entry exists (never makes one). */
    virtual bool hasParameters() const = 0;

protected:
    ~IUrl() = default;
};

class Url : public Implements<Object, IUrl> {
    DECLARE_CLASS(Url, Object)
public:
    static constexpr const char* kFileProtocol = "file";
    static constexpr const char* kPackageProtocol = "package";
    static constexpr const char* kResourceProtocol = "resource";
    static constexpr const char* kMemoryProtocol = "memory";

    /** An empty file location. */
    Url();
    explicit Url(const String& text, std::int32_t type = kDetect);
    Url(const Url& other);
    explicit Url(const IUrl& other);
    /** Stores the four values as they are (no trailing "/" rule). */
    Url(const String& protocol, const String& host, const String& path, std::int32_t type);
    ~Url() override;

    Url& operator=(const Url& other);

    /** A folder in memory: protocol "memory", the host, the path descended as a folder. */
    static Url makeMemoryUrl(const String& host, const String& path);
    /** An item of a package: protocol "package", the package identifier as host. */
    static Url makePackageUrl(const String& packageID, const String& path, std::int32_t type = kDetect);
    /** A resource file of the program's own module ("resource:///path"). */
    static Url makeResourceUrl(const String& path);

    /** A shared empty location, for code that must hand out none. */
    static const Url& empty();

    // IUnknown
    // Object
    Object* clone() const override;
    /** Another Url: isEqual with parameters; anything else: identity. */
    bool equals(const Object& other) const override;
    /** "type" (an integer; a floating-point value truncated, anything else 0) and "url" (empty when
        missing). A "SecurityAccessData" parameter is dropped unread: stored access rights are never taken
        from a document. Always true. */
    bool load(const Storage& storage) override;
    /** "type" and "url" (getUrl with parameters); true. */
    bool save(const Storage& storage) const override;
    /** "name", "url", "extension", "protocol" and "hostname"; none can be set. */
    bool getProperty(Variant& value, const char* name) const override;
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    // IUrl
    IUrl* cloneUrl() const override;
    void assign(const IUrl& other) override;
    bool isEqual(const IUrl& other, bool compareParameters = true) const override;
    bool isEmpty() const override;
    std::int32_t getType() const override { return type; }
    void getUrl(String& out, bool withParameters = false) const override;
    void setUrl(const String& text, std::int32_t type = kDetect) override;
    /** Where setUrl splits a location's text: protocol "://" host "/" path, up to the parameters' "?".
        Offsets into the text; the separators are ASCII, so UTF-8 bytes split where their characters do. */
    struct TextParts {
        std::size_t protocolEnd = 0; // 0 without a protocol
        std::size_t hostStart = 0;
        std::size_t hostEnd = 0;
        std::size_t pathStart = 0; // hostEnd when there is no path
        std::size_t end = 0;       // the parameters' "?", or the text's length
        bool hasProtocol = false;
        bool hasPath = false;
    };
    template <typename C>
    static TextParts splitText(std::basic_string_view<C> text);
    /** The parts as setUrl sets those it split from a text (the parameters are left as they are). */
    void setParts(const String& newProtocol, const String& newHost, const String& newPath, std::int32_t type);
    const String& getProtocol() const override { return protocol; }
    void setProtocol(const String& newProtocol) override { protocol = newProtocol; }
    const String& getHostName() const override { return host; }
    void setHostName(const String& newHost) override { host = newHost; }
    const String& getPath() const override { return path; }
    void setPath(const String& newPath, std::int32_t type = kDetect) override;
    void getFolderPath(String& out) const override;
    void getName(String& out, bool withExtension = true) const override;
    void setName(const String& name, std::int32_t type = kKeepType) override;
    bool getExtension(String& out) const override;
    void setExtension(const String& extension, bool replace = true) override;
    const FileType& getFileType() const override;
    void setFileType(const FileType& newFileType, bool replace = true) override;
    bool isRootPath() const override;
    bool isNativePath() const override;
    bool toNativePath(char16_t* buffer, std::int32_t capacity) const override;
    bool fromNativePath(const char16_t* text, std::int32_t type = kDetect) override;
    bool toPosixPath(char* buffer, std::int32_t capacity) const override;
    bool fromPosixPath(const char* text, std::int32_t type = kDetect) override;
    bool toDisplayString(String& out, std::int32_t mode = 0) const override;
    bool fromDisplayString(const String& text, std::int32_t type = kDetect) override;
    bool isAbsolute() const override { return !isRelative(); }
    bool isRelative() const override;
    bool makeAbsolute(const IUrl& base) override;
    bool makeRelative(const IUrl& base) override;
    bool ascend() override;
    bool descend(const String& name, std::int32_t type = kKeepType) override;
    void normalize(std::int32_t flags) override;
    void getParameterString(String& out) const override;
    IStringDictionary& getParameters() override;
    const IStringDictionary* getParameterList() const override { return parameters.get(); }
    void setParameterString(const String& text) override;
    bool hasParameters() const override;

    /** Sets the type and removes one trailing "/" from a path longer than one character; kDetect decides by
        that "/"; values other than -1, 0, 1 and 2 change nothing. */
    void applyType(std::int32_t newType);
    /** Whether other lies below this location (same protocol and host; the path continues after a "/");
        an empty host and path contain every location of the protocol, the root "/" every other path of
        its host. */
    bool contains(const IUrl& other) const;
    /** Gives the last component a name nothing else in its folder uses (see ZorvMakeUniqueFileName). */
    void makeUnique(bool forceSuffix = false);
    /** Parses display and native path texts: "\\\\?\\" and "\\\\.\\" prefixes, UNC paths, drive paths and
        POSIX paths all become "file" locations. */
    bool setDisplayString(const String& text, std::int32_t type = kDetect);
    /** Paths compare exactly unless this is a "file" location on a file system blind to case. */
    bool isCaseSensitive() const;

    /** makeAbsolute for paths that come from documents or other outside input: false, and nothing
        changed, when a ".." would climb above the base's path or a component holds a backslash (a
        separator on other systems). */
    bool makeAbsoluteWithin(const IUrl& base);
    /** Whether a relative path stays inside the folder it is resolved against: no ".." climbs above its
        start and no component holds a backslash. */
    static bool isConfinedPath(const String& relativePath);

private:
    /** The empty location: no protocol, host, path or file type, then newType applied. */
    void clearLocation(std::int32_t newType);

    std::int32_t type = kFile;
    String protocol;
    String host;
    String path;
    mutable FileType fileType; // a cache, filled by getFileType
    ObjectRef<IStringDictionary> parameters;

    bool isFileProtocol() const;
};

/** A copy of text without any trailing "/". */
String removeTrailingSeparators(const String& text);

template <typename C>
Url::TextParts Url::splitText(std::basic_string_view<C> text) {
    TextParts parts;
    parts.end = std::min(text.find(C('?')), text.size());
    const std::basic_string_view<C> head = text.substr(0, parts.end);
    static constexpr C separator[] = {C(':'), C('/'), C('/')};
    const std::size_t found = head.find(std::basic_string_view<C>(separator, 3));
    parts.hasProtocol = found != std::basic_string_view<C>::npos;
    parts.protocolEnd = parts.hasProtocol ? found : 0;
    parts.hostStart = parts.hasProtocol ? found + 3 : 0;
    const std::size_t slash = head.find(C('/'), parts.hostStart);
    parts.hasPath = slash != std::basic_string_view<C>::npos;
    parts.hostEnd = parts.hasPath ? slash : parts.end;
    parts.pathStart = parts.hasPath ? slash + 1 : parts.hostEnd;
    return parts;
}

} // namespace tz

// The path operations of Url: names and extensions, walking the tree, relative and absolute paths,
// containment, and the native, POSIX and display forms.
#include "foundation/storage/url/Url.h"

#include "platform/system/files/FileSystemRules.h"
#include "platform/text/Utf.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

bool pathEndsWithSlash(const String& text) { return !text.isEmpty() && text.at(text.length() - 1) == u'/'; }

// Gives -1 when the character is absent, which callers use directly: a slash index of -1 means the
// path is a single component.
std::int32_t lastIndexOf(const String& text, char16_t c) {
    // Over the characters themselves, not one call each: a listing asks every entry's name and extension.
    const std::u16string_view units(text.getCharacters(), static_cast<std::size_t>(text.length()));
    const std::size_t at = units.rfind(c);
    return at == std::u16string_view::npos ? -1 : static_cast<std::int32_t>(at);
}

bool startsWithText(const String& text, const char* ascii) { return text.startsWith(String(ascii)); }

/** The path "/": the root of the file system, whose descendants keep no leading "/". */
bool isRootSlash(const String& path) { return path.length() == 1 && path.at(0) == u'/'; }

/** The non-empty components between "/" separators. */
std::vector<String> components(const String& path) {
    std::vector<String> pieces;
    const std::int32_t length = path.length();
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= length; ++i) {
        // The loop runs one step past the last character so that the final piece is closed too;
        // the length test comes first to keep at() inside the text. "/a//b/" gives "a" and "b".
        if (i < length && path.at(i) != u'/') continue;
        if (i > start) pieces.push_back(path.subString(start, i - start));
        start = i + 1;
    }
    return pieces;
}

String replaceBackslashes(const String& text) {
    String result(text);
    result.replace(String("\\"), String("/"));
    return result;
}

} // namespace

// ---- names and extensions ----------------------------------------------------------------------------

void Url::getFolderPath(String& out) const {
    const std::int32_t slash = lastIndexOf(path, u'/');
    out = slash < 0 ? String() : path.subString(0, slash);
}

void Url::getName(String& out, bool withExtension) const {
    const std::int32_t slash = lastIndexOf(path, u'/');
    // A path without a slash is its own name. Only the last dot is cut below, so "a/b.tar.gz"
    // without its extension gives "b.tar".
    String name = slash < 0 ? path : path.subString(slash + 1);
    if (!withExtension) {
        const std::int32_t dot = lastIndexOf(name, u'.');
        if (dot >= 0) name.truncate(dot);
    }
    out = name;
}

// Cuts the last component and lets descend put the new one in its place, so separators, type and
// cached file type are handled there: "a/b" with "c" becomes "a", then "a/c".
void Url::setName(const String& name, std::int32_t newType) {
    const std::int32_t slash = lastIndexOf(path, u'/');
    if (slash < 0)
        path.clear();
    else
        path.truncate(slash);
    descend(name, newType);
}

// The dot is looked for in the name alone, so "a.b/c" has no extension. "x.TXT" gives "txt", while
// "x." gives an empty text and false.
bool Url::getExtension(String& out) const {
    String name;
    getName(name, true);
    const std::int32_t dot = lastIndexOf(name, u'.');
    out = dot < 0 ? String() : name.subString(dot + 1);
    out.toLowercase();
    return !out.isEmpty();
}

void Url::setExtension(const String& extension, bool replace) {
    if (replace) {
        const std::int32_t dot = lastIndexOf(path, u'.');
        // A dot counts only after the last slash, so the folder's dot in "a.b/c" (1 against 3) is
        // left alone. With neither present both are -1 and nothing is cut. An empty extension with
        // replace set just strips the old one.
        if (dot > lastIndexOf(path, u'/')) path.truncate(dot);
    } else {
        String suffix(".");
        suffix.append(extension);
        if (path.endsWith(suffix, false)) return; // already there: the cached type stays too
    }
    if (!extension.isEmpty()) path.append(String(".")).append(extension);
    fileType.clear();
}

// ---- walking the tree --------------------------------------------------------------------------------

bool Url::isRootPath() const {
    // Goes by length and the position of ":" and "/" only: "", "/", "C:" and "C:/" are roots, and
    // the character before the colon is not checked.
    switch (path.length()) {
    case 0:
        return true;
    case 1:
        return path.at(0) == u'/';
    case 2:
        return path.at(1) == u':';
    case 3:
        return path.at(1) == u':' && path.at(2) == u'/';
    default:
        return false;
    }
}

// Repeated calls take "a/b" to "a", then to "", and then return false. A false result leaves path,
// type and cached file type as they were.
bool Url::ascend() {
    const std::int32_t slash = lastIndexOf(path, u'/');
    if (slash >= 0) {
        path.truncate(slash);
    } else {
        // No slash is left at this point, so the roots that can stop the climb here are the empty
        // path and a volume such as "C:".
        if (isRootPath()) return false;
        path.clear();
    }
    type = kFolder;
    fileType.clear();
    return true;
}

// The name may hold several components; it is appended as it stands, with no "." or ".." resolved.
// Callers that need those resolved split the text first, as makeAbsolute and normalize do.
bool Url::descend(const String& name, std::int32_t newType) {
    const bool nameHasSlash = !name.isEmpty() && name.at(0) == u'/';
    if (isRootSlash(path)) {
        // Below the root a path reads as fromPosixPath makes it, so the two compare and contain alike.
        const String below = nameHasSlash ? name.subString(1) : name;
        // An empty name, or "/" alone, leaves the root as "/" instead of turning it into the empty
        // path, which has another meaning.
        if (!below.isEmpty()) path = below;
    } else {
        // An empty path gets no separator, since a path below the top is kept without a leading
        // "/": "" and "a" give "a", "a" and "b" give "a/b".
        if (!path.isEmpty() && !pathEndsWithSlash(path) && !nameHasSlash) path.appendCharacters(u"/", 1);
        path.append(name);
    }
    fileType.clear();
    applyType(newType);
    return true;
}

bool Url::isRelative() const {
    // "", ".", "..", or a path that starts with "./" or "../"; compared by characters, as every path a
    // file is opened by is asked.
    const std::int32_t length = path.length();
    if (length == 0) return true;
    if (path.at(0) != u'.') return false;
    if (length == 1 || path.at(1) == u'/') return true;
    // Names that merely begin with dots are not relative: ".profile" stops here, and "..." fails
    // the test on its third character. A plain "a/b" is not relative either, because absolute
    // paths are kept without their leading "/".
    if (path.at(1) != u'.') return false;
    return length == 2 || path.at(2) == u'/';
}

// Takes protocol and host from the base, then walks this path's components from the base path:
// "../a" on "x/y" goes to "x", then "x/a". It does not ask isRelative first, so a plain "a/b" is
// appended to the base as well.
bool Url::makeAbsolute(const IUrl& base) {
    protocol = base.getProtocol();
    host = base.getHostName();
    if (path.isEmpty()) {
        path = base.getPath();
        type = kFolder;
        fileType.clear();
        return true;
    }
    const String oldPath = path;
    // Saved because ascend sets type to kFolder; a descend after ".." must still apply the type
    // this Url had. When ".." comes last, the result stays a folder.
    const std::int32_t oldType = type;
    path = base.getPath();
    for (const String& piece : components(oldPath)) {
        if (piece == "..")
            ascend(); // climbing above the base is allowed here; makeAbsoluteWithin refuses it
        else if (!(piece == "."))
            descend(piece, oldType);
    }
    return true;
}

// Follows the depth below the base and refuses at the first step that would leave it, not by the
// final sum: "a/../b" runs 1, 0, 1 and passes, while "../a" is refused although it would end at 0.
bool Url::isConfinedPath(const String& relativePath) {
    std::int32_t depth = 0;
    for (const String& piece : components(relativePath)) {
        // Components are split at "/" only, so "a\..\..\b" would count as one harmless name here,
        // yet toNativePath output uses the backslash as its separator.
        if (piece.find(String("\\")) >= 0) return false;
        if (piece == "..") {
            if (depth == 0) return false;
            --depth;
        } else if (!(piece == ".")) {
            ++depth;
        }
    }
    return true;
}

bool Url::makeAbsoluteWithin(const IUrl& base) {
    // Checked before makeAbsolute changes any member, so a refused Url keeps its old location.
    if (!isConfinedPath(path)) return false;
    return makeAbsolute(base);
}

bool Url::makeRelative(const IUrl& base) {
    if (!protocol.equals(base.getProtocol()) || !host.equals(base.getHostName())) return false;
    const String& basePath = base.getPath();
    // Every other path lies below the root "/" (kept without a leading "/"); the root against itself is ".".
    const bool rootBase = isRootSlash(basePath);
    // The closing "/" makes the match end at a component: base "a/b" gives prefix "a/b/", which
    // fits "a/b/c" but not "a/bc". An empty prefix, from an empty or root base, matches without
    // comparing text.
    String prefix(rootBase ? String() : basePath);
    if (!prefix.isEmpty()) prefix.append(String("/"));
    const bool below =
        prefix.isEmpty() ? !(rootBase && isRootSlash(path)) : path.startsWith(prefix, isCaseSensitive());
    if (below) {
        path.remove(0, prefix.length());
        if (!path.isEmpty() && path.at(0) == u'/') path.remove(0, 1);
        // The "./" is what marks the result as relative: isRelative would take a bare "c" for an
        // absolute path. With base "a/b", "a/b/c" becomes "./c".
        if (!path.isEmpty()) path.insert(0, String("./"));
        host.clear();
        return true;
    }
    if (path.equals(basePath)) {
        path = ".";
        host.clear();
        return true;
    }
    return false;
}

void Url::normalize(std::int32_t flags) {
    // "../" contains "./", so this one search finds both forms and spares other paths the
    // rebuilding.
    if (!(flags & kResolveDots) || path.find(String("./")) < 0) return;
    // Rebuilt component by component; the parameters stay with this Url.
    Url rebuilt(protocol, host, String(), kFile);
    const std::vector<String> pieces = components(path);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const String& piece = pieces[i];
        if (piece == ".") continue;
        // Components before the last are entered as folders; only the last gets this Url's type.
        // "a/./b/../c" goes through "a", "a/b", "a" and "a/c".
        if (piece == "..")
            rebuilt.ascend();
        else
            rebuilt.descend(piece, i + 1 == pieces.size() ? type : kFolder);
    }
    // Taken from the rebuilt Url because a final ".." makes the result a folder, whatever the type
    // was before.
    type = rebuilt.type;
    path = rebuilt.path;
    fileType.clear();
}

bool Url::contains(const IUrl& other) const {
    if (!protocol.equals(other.getProtocol())) return false;
    if (host.equals(other.getHostName())) {
        if (path.isEmpty()) return true;
        if (isRootSlash(path)) return !other.getPath().isEmpty() && !isRootSlash(other.getPath());
        // The other path begins with this path and a "/", compared without making that text.
        const String& otherPath = other.getPath();
        if (!otherPath.startsWith(path, isCaseSensitive())) return false;
        const std::int32_t length = path.length();
        // The next character must be a slash, so "a/b" contains "a/b/c" but neither "a/bc" nor
        // itself.
        return pathEndsWithSlash(path) || (otherPath.length() > length && otherPath.at(length) == u'/');
    }
    // Across different hosts, only a Url with neither host nor path contains the other: it stands
    // for everything under its protocol.
    return host.isEmpty() && path.isEmpty();
}

// ---- platform paths ----------------------------------------------------------------------------------

bool Url::isNativePath() const { return protocol == kFileProtocol; }

bool Url::toNativePath(char16_t* buffer, std::int32_t capacity) const {
    if (!buffer || capacity <= 0) return false;
    buffer[0] = 0;
    String text(path);
    text.replace(String("/"), String("\\"));
    // A file Url with a host takes the network form: host "srv" and path "a/b" give "\\srv\a\b".
    if (!host.isEmpty() && isNativePath()) {
        String unc("\\\\");
        unc.append(host).append(String("\\")).append(text);
        text = unc;
    }
    // A cut path would name another file: refuse instead.
    if (text.length() >= capacity) return false;
    std::memcpy(buffer, text.getCharacters(), sizeof(char16_t) * static_cast<std::size_t>(text.length()));
    buffer[text.length()] = 0;
    return !path.isEmpty();
}

bool Url::fromNativePath(const char16_t* text, std::int32_t newType) {
    String native;
    if (text) {
        const std::size_t length = std::char_traits<char16_t>::length(text);
        // Refused before setDisplayString runs, so invalid text leaves the Url unchanged. A null
        // text goes on as an empty one and clears the location.
        if (!textcodec::isValidUtf16({text, length})) return false;
        native.appendCharacters(text, static_cast<std::int32_t>(length));
    }
    return setDisplayString(native, newType);
}

bool Url::toPosixPath(char* buffer, std::int32_t capacity) const {
    if (!buffer || capacity <= 0) return false;
    buffer[0] = 0;
    std::string text = path.toUTF8();
    if (text.empty() && !path.isEmpty()) return false; // not representable in UTF-8
    // Puts back the leading "/" that fromPosixPath takes off: "usr/lib" is written "/usr/lib",
    // while the root "/" is not doubled.
    if (isAbsolute() && (path.isEmpty() || path.at(0) != u'/')) text.insert(0, "/");
    if (text.size() >= static_cast<std::size_t>(capacity)) return false; // a cut path would name another file
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = 0;
    return !path.isEmpty();
}

bool Url::fromPosixPath(const char* text, std::int32_t newType) {
    const String posix = String::fromUTF8(text ? text : "");
    // fromUTF8 gives an empty text for invalid input, so empty output from non-empty input means
    // failure. Null and "" are accepted and give an empty path.
    if (posix.isEmpty() && text && *text) return false; // not valid UTF-8
    protocol = kFileProtocol;
    host.clear();
    // "/" stays: without it the path would be empty, which stands for the list of all volumes.
    if (isRootSlash(posix))
        path = posix;
    else
        path = !posix.isEmpty() && posix.at(0) == u'/' ? posix.subString(1) : posix;
    fileType.clear();
    applyType(newType);
    return true;
}

bool Url::toDisplayString(String& out, std::int32_t mode) const {
    // These strings must live until the display text is made, since parts holds only pointers into
    // them.
    const std::string utf8Protocol = protocol.toUTF8();
    const std::string utf8Host = host.toUTF8();
    const std::string utf8Path = path.toUTF8();
    if (utf8Path.empty() && !path.isEmpty()) return false; // not representable in UTF-8
    const LocationParts parts{utf8Protocol.c_str(), utf8Host.c_str(), utf8Path.c_str(), type == kFolder};
    out = String::fromUTF8(ZorvGetLocationDisplayText(parts, mode));
    return true;
}

bool Url::fromDisplayString(const String& text, std::int32_t newType) {
    return setDisplayString(text, newType);
}

bool Url::setDisplayString(const String& text, std::int32_t newType) {
    if (text.isEmpty()) {
        clearLocation(newType);
        return true;
    }
    if (startsWithText(text, "\\\\?\\") || startsWithText(text, "\\\\.\\")) {
        String location("file:///");
        location.append(replaceBackslashes(text.subString(4)));
        setUrl(location, newType);
        return true;
    }
    if (startsWithText(text, "\\\\")) {
        String location("file:");
        location.append(replaceBackslashes(text));
        setUrl(location, newType);
        return true;
    }
    protocol = kFileProtocol;
    host.clear();
    path = replaceBackslashes(!text.isEmpty() && text.at(0) == u'/' ? text.subString(1) : text);
    fileType.clear();
    applyType(newType);
    return true;
}

void Url::makeUnique(bool forceSuffix) {
    String name;
    getName(name, true);
    if (name.isEmpty()) return;
    std::string folder;
    const bool onDisk = isNativePath() && host.isEmpty();
    if (onDisk) {
        String folderPath;
        getFolderPath(folderPath);
        folder = folderPath.toUTF8();
        // An entry directly below the root has an empty folder path, which becomes "/" here.
        if (isAbsolute() && (folder.empty() || folder.front() != '/')) folder.insert(0, "/");
    }
    const std::string current = name.toUTF8();
    if (current.empty()) return;
    const std::string unique = ZorvMakeUniqueFileName(onDisk ? folder.c_str() : nullptr, current.c_str(),
                                                      type == kFolder, forceSuffix);
    // An unchanged name skips setName, which would clear the cached file type for nothing.
    if (unique != current) setName(String::fromUTF8(unique), kKeepType);
}

// Works on a copy and removes every trailing "/", so "a//" gives "a" and "/" gives the empty text.
String removeTrailingSeparators(const String& text) {
    String result(text);
    std::int32_t length = result.length();
    while (length > 0 && result.at(length - 1) == u'/')
        --length;
    result.truncate(length);
    return result;
}

} // namespace tz

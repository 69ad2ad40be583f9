/*
 * Tests the path side of Url: splitting names and extensions, walking up and down, absolute and
 * relative forms, containment, and conversion to and from Windows and POSIX paths. Many tests are
 * tables run in a loop, with fileUrl storing a path unparsed where slashes and dots must arrive
 * intact. Rows that depend on letter case set the file system's rule for their own duration. The
 * last fixture works with a real folder on disk, because unique names depend on what exists there.
 */
#include "foundation/storage/url/Url.h"

#include "foundation/testing/StorageTesting.h"
#include "platform/system/files/FileSystemRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tz {
namespace {

std::string utf8(const String& text) { return text.toUTF8(); }

using test::printed;

/** A "file" location with a path exactly as given. */
Url fileUrl(const char* path, std::int32_t type = IUrl::kFile) {
    return Url(String("file"), String(), String::fromUTF8(path), type);
}

TEST(UrlPath, NamesFoldersAndExtensions) {
    struct Case {
        const char* path;
        const char* name;
        const char* bareName;
        const char* folder;
        const char* extension;
    };
    // The name follows the last slash, and the extension follows the last dot within that name. So
    // "a.b/c" has no extension, ".hidden" is an extension with an empty bare name, and a trailing
    // slash leaves an empty name.
    const Case cases[] = {
        {"a/b/song.wav", "song.wav", "song", "a/b", "wav"},
        {"a/b/.hidden", ".hidden", "", "a/b", "hidden"},
        {"a/b/Song.WAV", "Song.WAV", "Song", "a/b", "wav"},
        {"a.b/c", "c", "c", "a.b", ""},
        {"noslash.tar.gz", "noslash.tar.gz", "noslash.tar", "", "gz"},
        {"", "", "", "", ""},
        {"a/b/", "", "", "a/b", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Url url = fileUrl(c.path);
        // One text is reused for the answers, so a method that left it untouched when it has
        // nothing to give would show the previous answer.
        String text;
        url.getName(text, true);
        EXPECT_EQ(utf8(text), c.name);
        url.getName(text, false);
        EXPECT_EQ(utf8(text), c.bareName);
        url.getFolderPath(text);
        EXPECT_EQ(utf8(text), c.folder);
        // The result tells whether there is an extension; without one the text is emptied as well.
        EXPECT_EQ(url.getExtension(text), *c.extension != 0);
        EXPECT_EQ(utf8(text), c.extension);
    }
}

TEST(UrlPath, SetNameAndExtension) {
    Url url = fileUrl("a/b.txt");
    url.setName(String("c.txt"));
    EXPECT_EQ(utf8(url.getPath()), "a/c.txt");
    // Without a slash the whole path is the name, and no separator may appear in front of the new
    // one.
    url = fileUrl("b.txt");
    url.setName(String("c.txt"));
    EXPECT_EQ(utf8(url.getPath()), "c.txt");
    url = fileUrl("a/b", IUrl::kFolder);
    url.setName(String("c"));
    EXPECT_EQ(url.getType(), IUrl::kFolder) << "the type stays by default";

    struct Case {
        const char* path;
        const char* extension;
        bool replace;
        const char* result;
    };
    // With replace, the old extension is exchanged, or removed when the new one is empty. Without
    // it, an extension that matches apart from case stays as it is, and a different one is kept
    // with the new one added: "a.txt" becomes "a.txt.wav".
    const Case cases[] = {
        {"a.b/c", "wav", true, "a.b/c.wav"}, // a "." in a folder name is no extension
        {"a/b.txt", "wav", true, "a/b.wav"}, {"a/b", "wav", true, "a/b.wav"},
        {"a.WAV", "wav", false, "a.WAV"},    {"a.txt", "wav", false, "a.txt.wav"},
        {"a/b.txt", "", true, "a/b"},        {"x.tar.gz", "zip", true, "x.tar.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " + " + c.extension);
        Url changed = fileUrl(c.path);
        changed.setExtension(String(c.extension), c.replace);
        EXPECT_EQ(utf8(changed.getPath()), c.result);
    }

    Url kept = fileUrl("a.WAV");
    // Stores a type with the location that a change of the path would outdate. Asking for wav on
    // "a.WAV" changes nothing, so the stored description has to survive.
    kept.setFileType(FileType("Wave", "wav", "audio/wav"), false);
    kept.setExtension(String("wav"), false);
    EXPECT_EQ(utf8(kept.getFileType().getDescription()), "Wave") << "nothing changed, the cache stays";
}

TEST(UrlPath, DescendAndAscend) {
    Url url = fileUrl("C:/music", IUrl::kFolder);
    // A slash at the start of the name is dropped, so the join has a single separator.
    EXPECT_TRUE(url.descend(String("/a"), IUrl::kFolder));
    EXPECT_EQ(utf8(url.getPath()), "C:/music/a");
    EXPECT_TRUE(url.descend(String(""), IUrl::kFolder));
    EXPECT_EQ(utf8(url.getPath()), "C:/music/a") << "an empty name adds nothing";
    // With kDetect the trailing slash decides that the result is a folder; the slash itself is not
    // stored in the path.
    EXPECT_TRUE(url.descend(String("b/"), IUrl::kDetect));
    EXPECT_EQ(url.getType(), IUrl::kFolder);
    EXPECT_EQ(utf8(url.getPath()), "C:/music/a/b");
    // Below an empty path no separator is added, so the result is "a" and not "/a".
    url = fileUrl("");
    url.descend(String("a"), IUrl::kFile);
    EXPECT_EQ(utf8(url.getPath()), "a");

    struct Case {
        const char* path;
        bool result;
        const char* after;
    };
    // Going up cuts at the last slash. From "a" or "/" this gives the empty path, which has
    // nothing above it. A drive is a top of its own: "C:/a" and "C:/" both lead to "C:", where the
    // next step fails.
    const Case cases[] = {
        {"a/b", true, "a"},  {"a", true, ""},     {"", false, ""},      {"/", true, ""},
        {"C:", false, "C:"}, {"C:/", true, "C:"}, {"C:/a", true, "C:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Url walked = fileUrl(c.path);
        EXPECT_EQ(walked.ascend(), c.result);
        EXPECT_EQ(utf8(walked.getPath()), c.after);
        // A successful step leaves a folder, while a failed one keeps the type, here the kFile set
        // by fileUrl.
        EXPECT_EQ(walked.getType(), c.result ? IUrl::kFolder : IUrl::kFile);
    }
}

TEST(UrlPath, RootsAndRelativePaths) {
    struct Case {
        const char* path;
        bool root;
        bool relative;
    };
    // Roots are the empty path, a lone slash and a drive with or without its slash. A path is
    // relative when it is empty or its first component is "." or "..", so "a/b" counts as absolute
    // and "..a" is an ordinary name. The empty path is both a root and relative.
    const Case cases[] = {
        {"", true, true},       {"/", true, false},    {"C:", true, false},       {"C:/", true, false},
        {"C:/a", false, false}, {"./a", false, true},  {"../a", false, true},     {".", false, true},
        {"..", false, true},    {"a/b", false, false}, {".hidden", false, false}, {"..a", false, false},
        {"ab", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Url url = fileUrl(c.path);
        EXPECT_EQ(url.isRootPath(), c.root);
        EXPECT_EQ(url.isRelative(), c.relative);
        EXPECT_EQ(url.isAbsolute(), !c.relative);
    }
}

TEST(UrlPath, MakeAbsolute) {
    // Scheme and host differ from those of the locations under test, which shows that both are
    // taken from the base.
    const Url base(String("package"), String("p"), String("C:/a/b"), IUrl::kFolder);
    struct Case {
        const char* path;
        const char* result;
        std::int32_t type;
        bool within; // what the checked form answers
    };
    // Components are applied to the base in turn: "../../../x" climbs from "C:/a/b" to "C:" and
    // can go no higher, giving "C:/x". A result equal to the base is a folder. The checked form
    // refuses results outside the base, and also the row with backslashes, which is a single name
    // here but would climb on a system that separates with backslashes.
    const Case cases[] = {
        {"../x", "C:/a/x", IUrl::kFile, false},
        {"./x", "C:/a/b/x", IUrl::kFile, true},
        {"", "C:/a/b", IUrl::kFolder, true},
        {"a/b", "C:/a/b/a/b", IUrl::kFile, true}, // an absolute path is appended too
        {"../../../x", "C:/x", IUrl::kFile, false},
        {"a/../b", "C:/a/b/b", IUrl::kFile, true},
        {"a/../../x", "C:/a/x", IUrl::kFile, false},
        {"a/..", "C:/a/b", IUrl::kFolder, true},
        {"a\\..\\..\\x", "C:/a/b/a\\..\\..\\x", IUrl::kFile, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Url url = fileUrl(c.path);
        EXPECT_TRUE(url.makeAbsolute(base));
        EXPECT_EQ(utf8(url.getPath()), c.result);
        EXPECT_EQ(url.getType(), c.type);
        EXPECT_EQ(utf8(url.getProtocol()), "package");
        EXPECT_EQ(utf8(url.getHostName()), "p");

        // Starts from the input again, because makeAbsolute has already changed the other
        // location.
        Url checked = fileUrl(c.path);
        EXPECT_EQ(checked.makeAbsoluteWithin(base), c.within);
        if (c.within) {
            // Where the checked form accepts, it must give the same location as the unchecked one.
            EXPECT_TRUE(checked.equals(url));
        } else {
            EXPECT_EQ(printed(checked), printed(fileUrl(c.path))) << "refused: nothing changed";
        }
    }
}

TEST(UrlPath, MakeRelative) {
    struct Case {
        const char* path;
        const char* base;
        bool caseSensitive;
        bool result;
        const char* after;
    };
    // The base has to end at a component boundary, so "C:/ab" is not below "C:/a". Results begin
    // with "./", which isRelative recognises, and a location relative to itself is a single dot.
    const Case cases[] = {
        {"C:/a/b/c.txt", "C:/a", true, true, "./b/c.txt"},
        {"C:/a/b/c.txt", "C:/a/b/c.txt", true, true, "."},
        {"C:/a/b/c.txt", "D:/x", true, false, "C:/a/b/c.txt"},
        {"C:/ab", "C:/a", true, false, "C:/ab"},
        {"x/y", "", true, true, "./x/y"},
        {"/x", "/", true, true, "./x"},
        {"C:/a/b", "c:/A", false, true, "./b"},
        {"C:/a/b", "c:/A", true, false, "C:/a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " against " + c.base);
        // The rule holds while this object lives, so it needs a name and must come before the
        // comparison; an unnamed temporary would end at once.
        ScopedFileSystemCaseSensitivity rule(c.caseSensitive);
        Url url(String("file"), String("h"), String(c.path), IUrl::kFile);
        const Url base(String("file"), String("h"), String(c.base), IUrl::kFolder);
        EXPECT_EQ(url.makeRelative(base), c.result);
        EXPECT_EQ(utf8(url.getPath()), c.after);
        // A relative location carries no host, so success clears it, while a failed call keeps
        // "h".
        EXPECT_EQ(utf8(url.getHostName()), c.result ? "" : "h");
    }
    Url url(String("file"), String("h"), String("C:/a/b"), IUrl::kFile);
    // The paths would fit in both calls, but a different host or a different scheme is enough to
    // refuse.
    EXPECT_FALSE(url.makeRelative(Url(String("file"), String("other"), String("C:/a"), IUrl::kFolder)));
    EXPECT_FALSE(url.makeRelative(Url(String("package"), String("h"), String("C:/a"), IUrl::kFolder)));
}

TEST(UrlPath, Normalize) {
    struct Case {
        const char* path;
        std::int32_t flags;
        const char* result;
    };
    // Flag 0 changes nothing. With 1, empty and "." components are dropped and ".." removes the
    // one before it, so "a/./b/../c" becomes "a/c". A ".." at the start has nothing to remove and
    // disappears: "../a/./b" becomes "a/b".
    const Case cases[] = {
        {"a/./b/../c", 1, "a/c"}, {"a/./b/../c", 0, "a/./b/../c"},
        {"a//./b", 1, "a/b"},     {"a/b/..", 1, "a/b/.."}, // no "./" in it: left alone
        {"../a/./b", 1, "a/b"},   {"a/b", 1, "a/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Url url(String("package"), String("p"), String(c.path), IUrl::kFile);
        url.normalize(c.flags);
        EXPECT_EQ(utf8(url.getPath()), c.result);
        EXPECT_EQ(utf8(url.getHostName()), "p");
    }
    // The slash after b is kept as the folder type and not in the path, so it shows again in the
    // printed form only if the type survives.
    Url folder(String("file:///a/./b/?x=1"), IUrl::kDetect);
    folder.normalize(1);
    EXPECT_EQ(printed(folder), "file:///a/b/?x=1") << "type and parameters stay";
}

TEST(UrlPath, Contains) {
    struct Case {
        const char* outer;
        const char* inner;
        bool caseSensitive;
        bool contains;
    };
    // The scheme has to match, and the inner path must continue past the outer one at a slash:
    // "C:/a" holds "C:/a/b" but neither "C:/ab" nor itself. When case does not count, A matches a
    // in file locations, while package locations still tell them apart.
    const Case cases[] = {
        {"file:///C:/a/", "file:///C:/a/b", true, true},
        {"file:///C:/a/", "file:///C:/ab", true, false},
        {"file:///C:/a/", "file:///C:/a/", true, false}, // not itself
        {"file:///C:/A/", "file:///c:/a/b", false, true},
        {"file:///C:/A/", "file:///c:/a/b", true, false},
        {"package://p/A/", "package://p/a/b", false, false},
        {"file:///C:/a/", "package:///C:/a/b", true, false},
        {"package://p/", "package://p/x/y", true, true},  // an empty path holds everything
        {"package:///", "package://other/x", true, true}, // and so do an empty host and path
        {"package://p/a/", "package://q/a/b", true, false},
        {"file:////", "file:///x", true, true},             // the root holds every path on the disk
        {"file:////", "file:////", true, false},            // but not itself
        {"file:////", "file:///", true, false},             // nor the list of all volumes
        {"file:///C:/a/b/", "file:///C:/a", true, false},   // the outer path is longer
        {"file:///C:/a/b/", "file:///C:/a/b", true, false}, // the same path without its slash
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.outer) + " holds " + c.inner);
        ScopedFileSystemCaseSensitivity rule(c.caseSensitive);
        EXPECT_EQ(Url(String(c.outer), 0).contains(Url(String(c.inner), 0)), c.contains);
    }
}

TEST(UrlPath, NativePaths) {
    struct Case {
        const char* url;
        const char16_t* native; // null: false
    };
    // A file location with a host becomes a network path and needs a share after the host, so the
    // server alone fails. For the package location the host is left out and just the path is
    // converted.
    const Case cases[] = {
        {"file://server/share/a.txt", u"\\\\server\\share\\a.txt"},
        {"package://p/a/b", u"a\\b"},
        {"file:///C:/a/b.wav", u"C:\\a\\b.wav"},
        {"file://server/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        char16_t buffer[64];
        EXPECT_EQ(Url(String(c.url), 0).toNativePath(buffer, 64), c.native != nullptr);
        if (c.native) {
            EXPECT_EQ(std::u16string(buffer), std::u16string(c.native));
        }
    }
    // The native path has six characters and an ending zero, so four places are too few. The
    // buffer starts with an x so that emptying it on failure can be seen.
    char16_t small[4] = {u'x'};
    EXPECT_FALSE(Url(String("file:///C:/a/b")).toNativePath(small, 4)) << "a cut path would name another";
    EXPECT_EQ(small[0], 0);
    EXPECT_FALSE(Url(String("file:///C:/a")).toNativePath(nullptr, 10));
}

TEST(UrlPath, DisplayAndNativeTextsParse) {
    struct Case {
        const char16_t* text;
        const char* printed;
    };
    const Case cases[] = {
        {u"\\\\?\\C:\\a\\b.wav", "file:///C:/a/b.wav"},
        {u"\\\\.\\C:\\x", "file:///C:/x"},
        {u"\\\\server\\share\\a.txt", "file://server/share/a.txt"},
        {u"\\\\server\\share\\a.txt?x=1", "file://server/share/a.txt?x=1"},
        {u"C:\\Music\\a.wav", "file:///C:/Music/a.wav"},
        {u"C:\\Music\\", "file:///C:/Music/"},
        {u"/home/a.txt", "file:///home/a.txt"},
        {u"", ":///"},
        {nullptr, ":///"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printed);
        // Starts from a filled location, so a scheme, host or path left over from it would show in
        // the printed result.
        Url url(String("package://old/path?keep=1"));
        // Cleared by hand, so the printed form holds just the parameters that the parsed text
        // brings along, as with "x=1".
        url.getParameters().removeAll();
        EXPECT_TRUE(url.fromNativePath(c.text, IUrl::kDetect));
        EXPECT_EQ(printed(url), c.printed);
        // The null row is for the native call alone; the other texts must give the same location
        // through both parsers.
        if (c.text) {
            Url viaDisplay;
            String text;
            text.appendCharacters(c.text, -1);
            EXPECT_TRUE(viaDisplay.fromDisplayString(text, IUrl::kDetect));
            EXPECT_EQ(printed(viaDisplay), c.printed);
        }
    }
    // 0xDC00 is the second half of a surrogate pair without a first half, so the text is
    // malformed. The call fails and the earlier location stays.
    const char16_t unpaired[] = {u'C', u':', 0xDC00, 0};
    Url url(String("file:///kept"));
    EXPECT_FALSE(url.fromNativePath(unpaired, IUrl::kDetect));
    EXPECT_EQ(printed(url), "file:///kept");
}

TEST(UrlPath, PosixPaths) {
    Url url;
    // The path is stored without its leading slash, and toPosixPath puts it back. The folder's
    // trailing slash appears in the printed form but not in the POSIX path.
    ASSERT_TRUE(url.fromPosixPath("/usr/lib", IUrl::kFolder));
    EXPECT_EQ(printed(url), "file:///usr/lib/");
    char buffer[64];
    EXPECT_TRUE(url.toPosixPath(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/usr/lib");

    struct Case {
        const char* url;
        const char* posix; // null: false
    };
    // A path that begins with "." stays relative and gets no leading slash. Escapes in the
    // location's text are passed on undecoded. The empty path names no single place in the file
    // system, so it has no POSIX form.
    const Case cases[] = {
        {"file:///C:/a", "/C:/a"},
        {"file:///./a", "./a"},
        {"file:///%C3%A9t%C3%A9", "/%C3%A9t%C3%A9"},
        {"file:///", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(Url(String(c.url), 0).toPosixPath(buffer, sizeof buffer), c.posix != nullptr);
        if (c.posix) {
            EXPECT_STREQ(buffer, c.posix);
        }
    }
    Url accented;
    ASSERT_TRUE(accented.fromPosixPath("/home/\xC3\xA9t\xC3\xA9.txt", IUrl::kDetect));
    EXPECT_TRUE(accented.toPosixPath(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/home/\xC3\xA9t\xC3\xA9.txt");

    // Filled beforehand so that a partial write would show. "/usr/lib" needs nine bytes with its
    // ending zero and five are offered, so the call fails and leaves the empty text instead of a
    // cut path.
    char small[5] = "xxxx";
    EXPECT_FALSE(url.toPosixPath(small, sizeof small));
    EXPECT_STREQ(small, "");

    EXPECT_FALSE(url.fromPosixPath("/bad/\xC3\x28", IUrl::kDetect));
    EXPECT_EQ(printed(url), "file:///usr/lib/") << "bad text changes nothing";
    // A null path counts as empty and succeeds. The result is the empty path and not the root,
    // which would print with a fourth slash.
    EXPECT_TRUE(url.fromPosixPath(nullptr, IUrl::kDetect));
    EXPECT_EQ(printed(url), "file:///");
}

TEST(UrlPath, TheRootOfTheFileSystemIsAFolderOfItsOwn) {
    Url root;
    ASSERT_TRUE(root.fromPosixPath("/", IUrl::kFolder));
    // Here the slash is kept as the path itself. Dropping it, as is done for "/usr/lib", would
    // leave the empty path, which stands for the list of all volumes.
    EXPECT_EQ(utf8(root.getPath()), "/");
    EXPECT_EQ(printed(root), "file:////");
    EXPECT_TRUE(root.isRootPath());
    char buffer[64];
    EXPECT_TRUE(root.toPosixPath(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "/");
    const Url volumes(String("file:///"), IUrl::kFolder);
    EXPECT_FALSE(root.isEqual(volumes, true)) << "the list of all volumes is another place";

    Url usrLib;
    ASSERT_TRUE(usrLib.fromPosixPath("/usr/lib", IUrl::kFolder));
    Url below(root);
    below.descend(String("usr"), IUrl::kFolder);
    // The root's slash must go when a name is joined to it. If "/usr" were stored, the location
    // would differ from one made from the same POSIX path, and the isEqual check below would fail.
    EXPECT_EQ(utf8(below.getPath()), "usr") << "kept as a location made from its POSIX path";
    below.descend(String("lib"), IUrl::kFolder);
    EXPECT_TRUE(below.isEqual(usrLib, true));
    Url slashed(root);
    slashed.descend(String("/usr"), IUrl::kFolder);
    EXPECT_EQ(utf8(slashed.getPath()), "usr");
    Url unchanged(root);
    unchanged.descend(String(""), IUrl::kFolder);
    EXPECT_EQ(utf8(unchanged.getPath()), "/") << "an empty name adds nothing";

    EXPECT_TRUE(root.contains(usrLib));
    Url relative(usrLib);
    // The stored path "usr/lib" does not begin with the root's "/", so a plain comparison of
    // prefixes would not find it below the root.
    EXPECT_TRUE(relative.makeRelative(root));
    EXPECT_EQ(utf8(relative.getPath()), "./usr/lib");
    Url itself(root);
    EXPECT_TRUE(itself.makeRelative(root));
    EXPECT_EQ(utf8(itself.getPath()), ".");
}

TEST(UrlPath, DisplayTextRoundTrip) {
    const Url url(String("file:///home/user/a.txt"));
    String text;
    EXPECT_TRUE(url.toDisplayString(text, 0));
    EXPECT_EQ(utf8(text), "/home/user/a.txt");
    Url back;
    // The display text has lost its scheme, so parsing has to supply "file" again for the two
    // locations to be equal.
    back.fromDisplayString(text, IUrl::kFile);
    EXPECT_TRUE(back.equals(url));
}

TEST(UrlPath, RemoveTrailingSeparators) {
    // Repeated separators go together, and a lone slash becomes the empty text, so a caller that
    // must tell the root apart has to do so before this call.
    const std::pair<const char*, const char*> cases[] = {
        {"a//", "a"}, {"/", ""}, {"a/b", "a/b"}, {"", ""}, {"a/b/", "a/b"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(utf8(removeTrailingSeparators(String(text))), expected) << text;
}

// Provides a folder that holds one file, a.txt, so that one name is taken and the others are free.
class UrlUniqueNames : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test programs that run at the same time out of each other's
        // folder.
        folder = std::filesystem::temp_directory_path() / ("tz-url-unique-" + std::to_string(::getpid()));
        // A run that broke off may have left a folder under the same number, and its files would
        // change which names are free.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The stream is a temporary, so the file is written and closed by the end of this
        // statement.
        std::ofstream(folder / "a.txt") << "x";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    Url inFolder(const char* name) {
        Url url;
        // The joined path is a temporary that lives until the end of this statement, long enough
        // for the call to read its text.
        url.fromPosixPath((folder / name).c_str(), IUrl::kFile);
        return url;
    }

    std::filesystem::path folder;
};

TEST_F(UrlUniqueNames, TakenNamesGetACounter) {
    Url taken = inFolder("a.txt");
    // With false a counter is added when the name is taken; it goes in front of the extension, so
    // the file keeps its type.
    taken.makeUnique(false);
    String name;
    taken.getName(name);
    EXPECT_EQ(utf8(name), "a (1).txt");

    Url free = inFolder("b.txt");
    free.makeUnique(false);
    free.getName(name);
    EXPECT_EQ(utf8(name), "b.txt");
    // With true the counter is added although no b.txt exists.
    free.makeUnique(true);
    free.getName(name);
    EXPECT_EQ(utf8(name), "b (1).txt");
}

} // namespace
} // namespace tz

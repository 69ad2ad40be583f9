/*
 * Exercises Url in memory: splitting a text into protocol, host, path, type and parameters,
 * printing it again, comparing, copying, and the access scripts have to it. Most tests build a Url
 * from text, change or query it, and compare its printed form, which shows all parts but the
 * cached file type. Type 0 lets the text decide between file (1) and folder (2), and a folder's
 * trailing "/" is normally taken off the path and added back in print. The table tests run each
 * row as its own traced case. The last test feeds generated texts through the parsers to see that
 * they cope and that ascending ends.
 */
#include "foundation/storage/url/Url.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/UrlEncoding.h"
#include "foundation/testing/StorageTesting.h"
#include "platform/system/files/FileSystemRules.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using test::printed;

std::string utf8Text(const String& text) { return text.toUTF8(); }

TEST(Url, ParsesAndPrintsItsTextForm) {
    struct Case {
        const char* text;
        std::int32_t type;
        const char* protocol;
        const char* host;
        const char* path;
        std::int32_t resultType;
        const char* printed;
    };
    const Case cases[] = {
        {"file:///C:/a/b.txt", 0, "file", "", "C:/a/b.txt", 1, "file:///C:/a/b.txt"},
        {"package://pack1/folder/", 0, "package", "pack1", "folder", 2, "package://pack1/folder/"},
        {"resource:///commands.xml", 0, "resource", "", "commands.xml", 1, "resource:///commands.xml"},
        {"abc/def", 0, "", "abc", "def", 1, "://abc/def"},
        {"file:///C:/folder/", 0, "file", "", "C:/folder", 2, "file:///C:/folder/"},
        {"file:////", 0, "file", "", "/", 2, "file:////"},
        {"file:///C:/", 0, "file", "", "C:", 2, "file:///C:/"},
        {"file:///C:", 2, "file", "", "C:", 2, "file:///C:/"},
        {"", 0, "", "", "", 2, ":///"},
        {"", 1, "", "", "", 1, ":///"},
        {"justhost", 0, "", "justhost", "", 2, "://justhost/"},
        {"file:///a//", 0, "file", "", "a/", 2, "file:///a/"}, // only one trailing "/" goes
        {"file:///a//", 1, "file", "", "a/", 1, "file:///a/"},
        {"file:///a/", 5, "file", "", "a/", 1, "file:///a/"}, // an unknown type changes nothing
        {"http://host:80/x%20y/z", 0, "http", "host:80", "x%20y/z", 1, "http://host:80/x%20y/z"},
        {"a://b://c", 0, "a", "b:", "/c", 1, "a://b://c"},
        {"://", 0, "", "", "", 2, ":///"},
        {"file:///C:/a.txt?x=1&y", 0, "file", "", "C:/a.txt", 1, "file:///C:/a.txt?x=1&y"},
        {"?", 0, "", "", "", 2, ":///"},
        {"FILE:///a", 0, "FILE", "", "a", 1, "FILE:///a"},
        {"files:///a", 0, "files", "", "a", 1, "files:///a"},
        {"fil:///a", 0, "fil", "", "a", 1, "fil:///a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Url url(String(c.text), c.type);
        EXPECT_EQ(utf8Text(url.getProtocol()), c.protocol);
        EXPECT_EQ(utf8Text(url.getHostName()), c.host);
        EXPECT_EQ(utf8Text(url.getPath()), c.path);
        EXPECT_EQ(url.getType(), c.resultType);
        EXPECT_EQ(printed(url), c.printed);
    }
}

TEST(Url, TakesItsTextFromOneOfItsOwnParts) {
    // The part read from is replaced while it is split.
    Url fromProtocol;
    // The whole location is put into the protocol first; setUrl must then split it into "a",
    // "host", "folder/b.txt" and the parameter while overwriting that same protocol.
    fromProtocol.setProtocol(String("a://host/folder/b.txt?k=v"));
    fromProtocol.setUrl(fromProtocol.getProtocol(), 0);
    EXPECT_EQ(printed(fromProtocol), "a://host/folder/b.txt?k=v");

    Url fromHost;
    fromHost.setHostName(String("c://h/p"));
    fromHost.setUrl(fromHost.getHostName(), 0);
    EXPECT_EQ(printed(fromHost), "c://h/p");
}

TEST(Url, PartsOfParsedLocationsChangeAlone) {
    Url first(String("file:///a/b.txt"));
    // Shares its protocol text and empty host with the first location. Appending to copies of
    // those strings must reach neither this Url nor one parsed afterwards.
    const Url second(String("file:///c/d.txt"));
    String protocol = first.getProtocol();
    protocol.append(String("x"));
    first.setProtocol(protocol);
    String host = first.getHostName();
    host.append(String("h"));
    first.setHostName(host);
    EXPECT_EQ(printed(first), "filex://h/a/b.txt");
    EXPECT_EQ(printed(second), "file:///c/d.txt");
    EXPECT_EQ(printed(Url(String("file:///e"))), "file:///e");
}

TEST(Url, PrintedFormsParseBack) {
    for (const char* text :
         {"file:///C:/a/b.txt", "file:///C:/folder/", "file:////", "file:///C:/", ":///",
          "package://pack1/presets/a.preset?DisplayName=Lead%20Synth&x", "memory://store/a/b/"}) {
        SCOPED_TRACE(text);
        const Url url(String(text), 0);
        EXPECT_EQ(printed(url), text);
        // The reparse uses type 0, so a folder is recognised again only through the "/" that
        // printing adds.
        EXPECT_TRUE(Url(String(printed(url).c_str()), 0).equals(url));
    }
}

TEST(Url, ApplyType) {
    struct Case {
        const char* path;
        std::int32_t startType;
        std::int32_t applied;
        const char* resultPath;
        std::int32_t resultType;
    };
    // Type 0 decides by the path: "a/" becomes folder "a", while "a" becomes a file. Types 1 and 2
    // set the type and take off one trailing "/", except from a path that is only "/". With -1 the
    // slash goes but the type stays, so "a//" ends as "a/" with type 1. The unknown 5 leaves both
    // alone.
    const Case cases[] = {
        {"a/", 1, 0, "a", 2}, {"a", 2, 0, "a", 1},     {"", 1, 0, "", 2},
        {"/", 1, 0, "/", 2},  {"a//", 1, -1, "a/", 1}, {"a/", 2, 5, "a/", 2},
        {"a/", 2, 1, "a", 1}, {"/", 2, 1, "/", 1},     {"a", 1, 2, "a", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " with " + std::to_string(c.applied));
        // This constructor keeps path and type as given, so a file with the path "a/" can be set
        // up; parsing from text would already have applied the type.
        Url url(String("file"), String(), String(c.path), c.startType);
        url.applyType(c.applied);
        EXPECT_EQ(utf8Text(url.getPath()), c.resultPath);
        EXPECT_EQ(url.getType(), c.resultType);
    }
}

struct EqualityCase {
    const char* a;
    const char* b;
    bool caseSensitiveFileSystem;
    bool equal;
};

TEST(Url, Equality) {
    // The host "localhost" equals an empty host for the file protocol only. Likewise the case rule
    // of the file system affects host and path of file locations, while package locations compare
    // by exact case under either rule.
    const EqualityCase cases[] = {
        {"file://localhost/C:/x", "file:///C:/x", true, true},
        {"package://localhost/x", "package:///x", true, false},
        {"file:///C:/Music/A.wav", "file:///c:/music/a.wav", false, true},
        {"file:///C:/Music/A.wav", "file:///c:/music/a.wav", true, false},
        {"package://p/Music/A.wav", "package://p/music/a.wav", false, false},
        {"file://Server/a", "file://server/a", false, true},
        {"file:///a/", "file:///a", true, false}, // folder and file
        {"file:///a", "package:///a", true, false},
        {"file:///C:/x", "file:///C:/x", true, true},
    };
    for (const EqualityCase& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + (c.caseSensitiveFileSystem ? "" : " (case-blind)"));
        // Set anew for each row and before the comparisons, because they depend on this rule.
        ScopedFileSystemCaseSensitivity rule(c.caseSensitiveFileSystem);
        const Url a(String(c.a)), b(String(c.b));
        // Compared in both directions, since a rule applied to one side only would make the result
        // depend on the order. Plain equals must agree with isEqual when parameters count.
        EXPECT_EQ(a.isEqual(b, true), c.equal);
        EXPECT_EQ(b.isEqual(a, true), c.equal);
        EXPECT_EQ(a.equals(b), c.equal);
    }
    // One leading "/" of a path does not count.
    EXPECT_TRUE(Url(String("file"), String(), String("/a"), 1).isEqual(Url(String("file:///a")), true));
}

TEST(Url, ParametersTakePartInEquality) {
    const Url plain(String("file:///C:/a.txt"));
    const Url withParameter(String("file:///C:/a.txt?x=1"));
    // The second argument says whether parameters count; equals behaves as if it were true.
    EXPECT_TRUE(plain.isEqual(withParameter, false));
    EXPECT_FALSE(plain.isEqual(withParameter, true));
    EXPECT_FALSE(plain.equals(withParameter));

    EXPECT_FALSE(Url(String("file:///a?a=1&b=2")).equals(Url(String("file:///a?b=2&a=1"))))
        << "the order of parameters counts";
    EXPECT_TRUE(Url(String("file:///a?a=1&b=2")).equals(Url(String("file:///a?a=1&b=2"))));

    Url emptyList(String("file:///C:/a.txt"));
    // Called for its side effect: asking for the modifiable parameters makes an empty list where
    // there was none.
    emptyList.getParameters();
    EXPECT_TRUE(emptyList.equals(plain)) << "an empty list equals none";

    // A plain Object is not a Url, so equals has to answer false instead of reading it as one.
    ObjectRef<Object> other;
    other = makeRef<Object>();
    EXPECT_FALSE(plain.equals(*other));
}

TEST(Url, ParametersComeAndGoWithTheQuery) {
    Url url(String("file:///C:/a.txt?x=1&y"));
    ASSERT_TRUE(url.hasParameters());
    EXPECT_EQ(url.getParameters().countEntries(), 2);

    // Only the part before a "?" is replaced here, so x and y from the first text stay attached to
    // b.txt.
    url.setUrl(String("file:///C:/b.txt"), 0);
    EXPECT_EQ(printed(url), "file:///C:/b.txt?x=1&y") << "a text without \"?\" keeps them";

    url.setUrl(String("file:///C:/b.txt?"), 0);
    EXPECT_FALSE(url.hasParameters()) << "a text ending with \"?\" empties them";
    EXPECT_EQ(printed(url), "file:///C:/b.txt");

    Url fresh(String("file:///C:/c.txt"));
    EXPECT_FALSE(fresh.hasParameters());
    // getParameterList only looks and gives null without a list, unlike getParameters, which makes
    // one.
    EXPECT_EQ(fresh.getParameterList(), nullptr) << "asking does not make a list";

    Url package = Url::makePackageUrl(String("pack1"), String("presets/a.preset"));
    package.getParameters().setEntry(String("DisplayName").getText(), String("Lead Synth").getText());
    // The entry was set with a plain space; the encoding to %20 happens when the text is put
    // together.
    EXPECT_EQ(printed(package), "package://pack1/presets/a.preset?DisplayName=Lead%20Synth");
    EXPECT_EQ(printed(package, false), "package://pack1/presets/a.preset");
    String query;
    package.getParameterString(query);
    // The query comes without its leading "?".
    EXPECT_EQ(utf8Text(query), "DisplayName=Lead%20Synth");

    package.setParameterString(String("a=1;b=%C3%A9"));
    // Both ";" and "&" separate parameters when read, but "&" is what gets written. The old
    // DisplayName is gone because the new string replaces the whole list.
    EXPECT_EQ(printed(package), "package://pack1/presets/a.preset?a=1&b=%C3%A9");
}

TEST(Url, AssignAndCloneCopyEverything) {
    Url source(String("package://p/a/b.txt?k=v"));
    // The made-up description marks the cached type, so a copied cache can be told from one looked
    // up again by the extension "txt".
    source.setFileType(FileType("Custom", "txt", "text/x-custom"), false);
    Url target(String("file:///other?old=1"));
    target.assign(source);
    EXPECT_TRUE(target.equals(source));
    EXPECT_EQ(utf8Text(target.getFileType().getDescription()), "Custom");

    // Differs from setUrl, where a text without "?" keeps the old parameters: assign takes the
    // source's state as a whole.
    target.assign(Url(String("file:///x")));
    EXPECT_FALSE(target.hasParameters()) << "assigning a Url without parameters empties them";

    // The clone carries a reference that belongs to the caller, hence the release below.
    IUrl* copy = source.cloneUrl();
    EXPECT_TRUE(source.isEqual(*copy, true));
    copy->release();

    Url copied(source);
    EXPECT_TRUE(copied.equals(source));
    EXPECT_EQ(utf8Text(copied.getFileType().getDescription()), "Custom") << "the type comes along";
    copied.setParameterString(String("k=w"));
    String text;
    source.getUrl(text, true);
    EXPECT_EQ(utf8Text(text), "package://p/a/b.txt?k=v") << "the copy's parameters are its own";
    // The stored path is "a" without its "/", so a copy has to take over the type; detecting it
    // again from the path would give a file.
    const Url folder(String("file:///a/"), 0);
    EXPECT_EQ(Url(folder).getType(), IUrl::kFolder);
    Url assigned;
    assigned = source;
    EXPECT_TRUE(assigned.equals(source));
}

TEST(Url, FileTypeCache) {
    // The lookup ignores the case of the extension, and the answer carries the lower-case form.
    const Url known(String("file:///a/notes.TXT"));
    EXPECT_EQ(utf8Text(known.getFileType().getMimeType()), "text/plain") << "the registry answers";
    EXPECT_EQ(utf8Text(known.getFileType().getExtension()), "txt");

    // An extension the registry does not know still gives a file type, with the extension in lower
    // case and no description.
    const Url unknown(String("file:///a/b.ZZQ"));
    EXPECT_EQ(utf8Text(unknown.getFileType().getExtension()), "zzq");
    EXPECT_TRUE(unknown.getFileType().getDescription().isEmpty());

    // The path has no extension, so the one in the DisplayName parameter is used. A DisplayName
    // without a dot, as in the next case, leaves it empty.
    const Url displayName(String("file:///C:/a/song?DisplayName=Song.wav"));
    EXPECT_EQ(utf8Text(displayName.getFileType().getExtension()), "wav");
    const Url noDot(String("file:///C:/a/song?DisplayName=Song"));
    EXPECT_TRUE(noDot.getFileType().getExtension().isEmpty());

    EXPECT_TRUE(Url(String("file:///a/b.txt/"), 0).getFileType().isEmpty()) << "folders have none";

    Url url(String("file:///a/b.txt"));
    // Passing true also rewrites the extension in the path, from "a/b.txt" to "a/b.wav".
    url.setFileType(FileType("Audio", "wav", "audio/wav"), true);
    EXPECT_EQ(utf8Text(url.getPath()), "a/b.wav");
    EXPECT_EQ(utf8Text(url.getFileType().getDescription()), "Audio");
    url.setProtocol(String("package"));
    url.setHostName(String("p"));
    EXPECT_EQ(utf8Text(url.getFileType().getDescription()), "Audio") << "protocol and host leave the cache";
    // The extension is wav before and after, so the lost description shows that the cached type
    // itself was dropped.
    url.setName(String("c.wav"));
    EXPECT_TRUE(url.getFileType().getDescription().isEmpty()) << "a path change clears it";

    Url folder(String("file:///a/"), 0);
    // Only files carry a file type, so the folder "a" turns into the file "a.txt".
    folder.setFileType(FileType("Text", "txt", "text/plain"), true);
    EXPECT_EQ(folder.getType(), IUrl::kFile);
    EXPECT_EQ(utf8Text(folder.getPath()), "a.txt");
}

TEST(Url, ProtocolConstructors) {
    // A memory location is a folder even though "a/b" has no trailing "/". Package locations below
    // go by the path instead: "presets/" is a folder and "presets/a.preset" a file.
    EXPECT_EQ(printed(Url::makeMemoryUrl(String("store"), String("a/b"))), "memory://store/a/b/");
    EXPECT_EQ(printed(Url::makePackageUrl(String("pack1"), String("presets/a.preset"))),
              "package://pack1/presets/a.preset");
    EXPECT_EQ(printed(Url::makePackageUrl(String("pack1"), String("presets/"))), "package://pack1/presets/");
    EXPECT_EQ(printed(Url::makeResourceUrl(String("commands.xml"))), "resource:///commands.xml");
    const Url raw(String("file"), String("h"), String("a/"), 1);
    EXPECT_EQ(utf8Text(raw.getPath()), "a/") << "kept as given";
    EXPECT_TRUE(Url::empty().isEmpty());
    // The empty location is a file, whereas parsing an empty text with type 0 gives a folder.
    EXPECT_EQ(Url::empty().getType(), IUrl::kFile);
}

TEST(Url, ClassRecordAndInterface) {
    // The new object comes with a reference owned by this test, given back by the release at the
    // end.
    Object* made = ClassList::instance().createObject("Url");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->canCast<Url>());
    EXPECT_STREQ(Url::typeInfo.getClassNamespace(), "Zorv");
    // Methods and properties are read by index, so these checks pin the order of the tables:
    // "ascend" comes first and "hostname" fifth.
    EXPECT_STREQ(Url::typeInfo.getMethods()[0].name, "ascend");
    EXPECT_STREQ(Url::typeInfo.getProperties()[4].name, "hostname");

    // A successful query adds a reference of its own, so the interface is released separately from
    // the object.
    IUrl* face = queryInterface<IUrl>(made->asUnknown());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getType(), IUrl::kFile);
    EXPECT_TRUE(face->isEmpty());
    // Casting back from the interface must lead to the very same object, not to a copy or wrapper.
    EXPECT_EQ(unknown_cast<Url>(face), made);
    face->release();

    Object* copy = made->clone();
    EXPECT_TRUE(copy->canCast<Url>());
    copy->release();
    made->release();
}

TEST(Url, ScriptProperties) {
    // The upper-case ending shows that "extension" is given in lower case while "name" and "url"
    // keep the original spelling.
    const Url url(String("file://host/C:/Music/Song.WAV"));
    struct Case {
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {"name", "Song.WAV"}, {"url", "file://host/C:/Music/Song.WAV"},
        {"extension", "wav"}, {"protocol", "file"},
        {"hostname", "host"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant value;
        ASSERT_TRUE(url.getProperty(value, c.name));
        EXPECT_EQ(utf8Text(value.asString()), c.value);
    }
    Variant value;
    EXPECT_FALSE(url.getProperty(value, "path"));
    // The properties are read-only for scripts; the copy is needed because the Url above is const.
    Url writable(url);
    EXPECT_FALSE(writable.setProperty("name", Variant("x")));
}

// Fixture that sends script messages to a Url and hands back their result.
class UrlScript : public ::testing::Test {
protected:
    // Takes over the caller's reference to the message and releases it after the call, so tests
    // can pass a new Message inline and must not use it again. expectHandled is the expected
    // return of invokeMethod, which is separate from whether the result holds a value.
    Variant call(Url& url, Message* message, bool expectHandled = true) {
        Variant result;
        EXPECT_EQ(url.invokeMethod(result, *message), expectHandled);
        message->release();
        return result;
    }
};

TEST_F(UrlScript, Methods) {
    // The steps below build on each other: the same Url moves from the song up to Music, down into
    // Sub and on to a.wav, so reordering them changes the expected texts.
    Url url(String("file:///C:/Music/Song.wav"));
    EXPECT_EQ(utf8Text(call(url, new Message("getName")).asString()), "Song.wav");
    // The optional argument says whether the extension is included; without it, it is.
    EXPECT_EQ(utf8Text(call(url, new Message("getName", Variant(false))).asString()), "Song");

    EXPECT_EQ(call(url, new Message("ascend")).asInt(), 1);
    EXPECT_EQ(printed(url), "file:///C:/Music/");
    // The second argument of descend asks for a folder. Left out, as in the next call, the result
    // is a file.
    EXPECT_EQ(call(url, new Message("descend", Variant("Sub"), Variant(true))).asInt(), 1);
    EXPECT_EQ(printed(url), "file:///C:/Music/Sub/");
    EXPECT_EQ(call(url, new Message("descend", Variant("a.wav"))).asInt(), 1);
    EXPECT_EQ(url.getType(), IUrl::kFile);

    Url parent(String("file:///C:/Music/"), 0);
    Variant child;
    child.setObject(static_cast<IScriptable*>(&url));
    EXPECT_EQ(call(parent, new Message("contains", child)).asInt(), 1);
    EXPECT_TRUE(call(parent, new Message("contains", Variant(3))).isEmpty()) << "handled, no result";

    EXPECT_EQ(utf8Text(call(url, new Message("toDisplayString")).asString()), "/C:/Music/Sub/a.wav");
    // The text has no trailing "/", so it is the second argument that makes "/home/x" a folder.
    EXPECT_TRUE(call(url, new Message("fromDisplayString", Variant("/home/x"), Variant(true))).isEmpty());
    EXPECT_EQ(printed(url), "file:///home/x/");
    Url item = Url::makePackageUrl(String("p"), String("a.txt"));
    EXPECT_TRUE(call(item, new Message("makeUnique", Variant(true))).isEmpty());
    // The number goes in front of the extension, so the file keeps its type.
    EXPECT_EQ(printed(item), "package://p/a (1).txt");

    // An unknown name is reported as not handled, unlike the wrong argument to "contains" above.
    call(url, new Message("noSuchMethod"), false);
}

TEST(Url, ArbitraryTextNeverBreaksIt) {
    // Texts made of the characters the parsers care about, from a fixed seed.
    static const char16_t alphabet[] = {u'/', u':', u'?', u'&', u'=', u';', u'%', u'.',   u'\\',  u'@',
                                        u'#', u'+', u' ', u'a', u'Z', u'9', u'~', 0x00E9, 0xD800, 0xDC00};
    // With a fixed start value every run builds the same texts, so a failure can be repeated.
    std::uint32_t seed = 12345;
    // A linear congruential generator that relies on unsigned 32-bit wrap-around. Its low bits
    // repeat after short periods, which is why the callers shift the value right by 16 before
    // taking a remainder.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    const Url base(String("file:///C:/base/dir/"), 0);
    for (int round = 0; round < 400; ++round) {
        String text;
        // Gives 0 to 23 characters, so empty texts are covered too.
        const int length = static_cast<int>(next() >> 16) % 24;
        for (int i = 0; i < length; ++i) {
            // Characters are picked one by one, so the surrogates 0xD800 and 0xDC00 can turn up
            // alone or in the wrong order as well as in a valid pair.
            const char16_t c = alphabet[(next() >> 16) % (sizeof alphabet / sizeof alphabet[0])];
            text.appendCharacters(&c, 1);
        }
        // The remainder 0 to 3 less one gives the types -1 to 2, which covers leaving, detecting
        // and forcing the type.
        Url url(text, static_cast<std::int32_t>((next() >> 16) % 4) - 1);
        String out;
        url.getUrl(out, true);
        // Reparsing the printed form sends the generated characters through both directions before
        // the other operations change the location.
        Url again(out, 0);
        again.normalize(1);
        again.getFileType();
        again.makeRelative(base);
        again.makeAbsoluteWithin(base);
        again.makeAbsolute(base);
        again.fromDisplayString(text, 0);
        again.toDisplayString(out, 0);
        char posix[64];
        again.toPosixPath(posix, sizeof posix);
        // Bounds the loop, so an ascend that kept returning true would fail the test instead of
        // hanging it.
        int steps = 0;
        while (again.ascend())
            ASSERT_LT(++steps, 64) << "ascending ends at a root";
        // The raw text goes straight to the decoders, including a "%" with no valid digits after
        // it. The results are not compared; the calls only have to return.
        UrlEncoding().decodePath(text);
        UrlEncoding().decode(text);
    }
}

} // namespace
} // namespace tz

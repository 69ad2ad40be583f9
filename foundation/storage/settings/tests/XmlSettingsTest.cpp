/*
 * Runs XmlSettings against real files: where the file lies, what survives the way through XML,
 * what happens to damaged or unreadable files, and which events write. The fixture sends the
 * configuration home to a temporary folder and collects debug output, so a test can plant a file,
 * restore, flush, and then compare contents, folder listing and warnings. Settings are held by
 * reference and often reset on purpose, because giving up the last reference may itself write the
 * file. Where rewriting identical bytes would matter, the inode is compared as well. Tests that
 * take away permissions give them back before they go on, since later steps and the clean-up need
 * them.
 */
#include "foundation/storage/settings/XmlSettings.h"

#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/UnknownList.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/Configuration.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/testing/PermissionBits.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

// Also the name of the folder below the configuration home, which is why the expected paths spell
// it out.
constexpr const char* kApplication = "SettingsTestApp";

/** An object whose save always fails, so a whole settings document cannot be written. */
class Unsavable : public Object {
    DECLARE_CLASS(Unsavable, Object)
public:
    // The failure concerns this object only; settings that contain it are expected to leave it out
    // and save the rest.
    bool save(const Storage&) const override { return false; }
};
// Registered under a name that differs from the C++ one; the expected warning quotes the
// registered name.
DEFINE_CLASS(Unsavable, Object, "XmlSettingsTestUnsavable");
CLASS_INITIALIZER(Unsavable) = ClassDescription::Initializer(Unsavable::typeInfo).done();

/** Settings whose record cannot be made once refuse is set, so that no document can be written at all. */
class RefusingSettings : public XmlSettings {
public:
    using XmlSettings::XmlSettings;
    // While refuse is false this is the normal save, so a test can first write a good file and
    // then make the next attempt fail.
    bool save(const Storage& storage) const override { return !refuse && XmlSettings::save(storage); }
    bool refuse = false;
};

/** Keeps "window.width" in the settings: stores its value, and records what it got back. */
class WindowObserver : public SimpleInterfaceObject<ISettingsObserver> {
public:
    // The live value: restoreSettings overwrites it from the settings, storeSettings writes it
    // back to them.
    std::int64_t width = 0;
    std::int32_t restores = 0;

    void restoreSettings(Settings& settings) override {
        // Counted apart from the value, since a restore that brings the same width would otherwise
        // go unnoticed.
        ++restores;
        width = Attributes::getNumberAsInt64(settings.getAttributes(String("window")), "width");
    }
    void storeSettings(Settings& settings) override {
        settings.getAttributes(String("window")).setAttribute("width", Variant(width));
    }
};

/** A scriptable object that answers the list face, as a backup collector hands it over. */
class CollectedFiles : public Object {
public:
    // The list exists from the start, so queryInterface below can pass requests on without
    // checking for null.
    CollectedFiles() { list = makeRef<UnknownList>(); }
    tresult queryInterface(const UID& iid, void** out) override {
        // Answers with the member's own interface, so whatever the receiver adds can be read from
        // list afterwards.
        if (iid == IUnknownList::iid) return list->queryInterface(iid, out);
        return Object::queryInterface(iid, out);
    }
    ObjectRef<UnknownList> list;
};

/** Every section as "path{key=value,...}", in order. */
std::string describe(const Settings& settings) {
    std::string text;
    for (Object* item : settings.getSections().getItems()) {
        const auto* section = static_cast<const Settings::Section*>(item);
        text += section->getPath().toUTF8() + "{";
        if (const Attributes* list = section->getAttributes())
            for (std::int32_t i = 0; i < list->countAttributes(); ++i) {
                const Attribute* entry = list->entryAt(i);
                String value;
                entry->getValue().toString(value);
                text += (i ? "," : "") + std::string(entry->getName().str()) + "=" + value.toUTF8();
            }
        text += "}";
    }
    return text;
}

// A location that is no file path fails the test, but the call still returns, so the comparison
// that follows also runs.
std::string pathOf(const Url& location) {
    std::string path;
    EXPECT_TRUE(toFilePath(location, path));
    return path;
}

/** Points the configuration home at a temporary folder and names the application, for each test. */
class XmlSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // The callback holds this and appends to output, so TearDown has to remove it before the
        // fixture is destroyed. Text piles up until a test clears it.
        ZorvSetDebugOutput([this](std::string_view text) { output += text; });
    }
    void TearDown() override { ZorvSetDebugOutput(nullptr); }

    /** A file below the application's folder. */
    std::string file(const std::string& name) const { return std::string(kApplication) + "/" + name; }
    // Sorted, because a directory is listed in no particular order. A folder that does not exist
    // gives an empty list, since the error goes into the code and is not thrown.
    std::vector<std::string> filesInApplicationFolder() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(home.at(kApplication), error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static ObjectRef<XmlSettings> make(const char* name, std::uint32_t extraFlags = 0) {
        ObjectRef<XmlSettings> settings;
        settings = makeRef<XmlSettings>(String(name));
        // Adds to the default flags instead of replacing them, so the name and version checks stay
        // on.
        settings->setFlags(settings->getFlags() | extraFlags);
        return settings;
    }

    test::ConfigurationHome config{kApplication};
    // Refers into config and therefore has to be declared after it, as members are initialised in
    // the order of declaration.
    const test::TemporaryFolder& home = config.home;
    std::string output;
};

TEST_F(XmlSettingsTest, FileIsNamedAfterTheSettingsInTheApplicationFolder) {
    struct Case {
        const char* name;
        const char* firstSubFolder;
        const char* secondSubFolder;
        const char* expected; // below the configuration home
    };
    // A slash inside the name becomes "_" and makes no folder, an empty name and ".." both fall
    // back to "UserSettings", and an empty sub folder is skipped without leaving a gap in the
    // path.
    const Case cases[] = {
        {"", "", "", "SettingsTestApp/UserSettings.settings"},
        {"Presets", "", "", "SettingsTestApp/Presets.settings"},
        {"Mixer/Layouts", "", "", "SettingsTestApp/Mixer_Layouts.settings"},
        {"..", "", "", "SettingsTestApp/UserSettings.settings"},
        {"Mixer", "Studio", "Layouts", "SettingsTestApp/Studio/Layouts/Mixer.settings"},
        {"", "", "Layouts", "SettingsTestApp/Layouts/UserSettings.settings"},
    };
    for (const Case& c : cases) {
        ObjectRef<XmlSettings> settings = make(c.name);
        // Has to come before getFileUrl, which fixes the location on its first call.
        settings->setSubFolders(String(c.firstSubFolder), String(c.secondSubFolder));
        EXPECT_EQ(pathOf(settings->getFileUrl()), home.at(c.expected)) << c.name;
    }

    const FileType& type = XmlSettings::getFileType();
    EXPECT_EQ(type.getDescription().toUTF8(), "User Settings");
    EXPECT_EQ(type.getExtension().toUTF8(), "settings");
    EXPECT_EQ(type.getMimeType().toUTF8(), "text/xml");
}

TEST_F(XmlSettingsTest, LocationIsFixedOnFirstUse) {
    ObjectRef<XmlSettings> settings = make("Presets");
    // This first request settles the path; the new name and sub folder set afterwards no longer
    // change it.
    const std::string first = pathOf(settings->getFileUrl());
    settings->setName(String("Renamed"));
    settings->setSubFolders(String("Elsewhere"), String());
    EXPECT_EQ(pathOf(settings->getFileUrl()), first);

    ObjectRef<Object> copy;
    copy.adopt(settings->clone());
    // The copy is called "Renamed" and still answers the first path, so a clone takes over the
    // settled location and does not work it out again.
    EXPECT_EQ(pathOf(static_cast<XmlSettings*>(copy.get())->getFileUrl()), first);
}

TEST_F(XmlSettingsTest, FlushAndRestoreRoundTrip) {
    ObjectRef<XmlSettings> saved = make("Presets");
    saved->getAttributes(String("b")).setAttribute("size", Variant(std::int32_t(3)));
    // Holds a letter beyond ASCII and the characters &, < and >, which XML has to escape.
    saved->getAttributes(String("a")).setAttribute("title", Variant(String::fromUTF8("Caf\xC3\xA9 & <co>")));
    ASSERT_TRUE(saved->flush()); // makes the application's folder on the way
    EXPECT_EQ(filesInApplicationFolder(), std::vector<std::string>{"Presets.settings"});
    const std::string document = home.read(file("Presets.settings"));
    EXPECT_NE(document.find("<Settings"), std::string::npos);
    EXPECT_NE(document.find("xmlns:x="), std::string::npos);

    ObjectRef<XmlSettings> restored = make("Presets");
    restored->getAttributes(String("stale")); // replaced by what the file holds
    ASSERT_TRUE(restored->restore());
    // Comparing with the saved settings alone would pass if both were empty, so the next line
    // states the text. The section a comes first although b was created first.
    EXPECT_EQ(describe(*restored), describe(*saved));
    EXPECT_EQ(describe(*restored), "a{title=Caf\xC3\xA9 & <co>}b{size=3}");

    // Saving again replaces the file and leaves nothing else behind.
    restored->getAttributes(String("c"));
    ASSERT_TRUE(restored->flush());
    // The exact listing also shows that writing leaves no temporary file in the folder.
    EXPECT_EQ(filesInApplicationFolder(), std::vector<std::string>{"Presets.settings"});
    EXPECT_TRUE(output.empty()) << output;
}

// The kernel releases its clean-up list from an exit handler, which runs after the constant-initialised
// class records have been torn down; settings written then must still find their records.
TEST_F(XmlSettingsTest, ChangesAreWrittenByTheKernelAtExit) {
    // The block runs in a child process. It saves the value 1, changes it to 2 without saving and
    // exits, so a 2 in the file can only have been written by the clean-up at exit. If the first
    // flush fails, _Exit(2) ends the child without running exit handlers, and the exit code no
    // longer matches.
    EXPECT_EXIT(
        {
            auto* settings = new XmlSettings(String("AtExit"));
            settings->setFlags(settings->getFlags() | XmlSettings::kAutoSave);
            Kernel::instance().addToCleanupList(static_cast<Object*>(settings), true);
            settings->getAttributes(String("section")).setAttribute("value", Variant(std::int32_t(1)));
            if (!settings->flush()) std::_Exit(2);
            settings->getAttributes(String("section")).setAttribute("value", Variant(std::int32_t(2)));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The parent reads what the child wrote, since both use the same configuration home.
    ObjectRef<XmlSettings> restored = make("AtExit");
    ASSERT_TRUE(restored->restore());
    EXPECT_EQ(describe(*restored), "section{value=2}");
}

TEST_F(XmlSettingsTest, SettingsWithoutSectionsStoreVersionAndName) {
    ObjectRef<XmlSettings> unnamed = make("");
    ASSERT_TRUE(unnamed->flush());
    const std::string document = home.read(file("UserSettings.settings"));
    // 1 is the version that new settings start with.
    EXPECT_NE(document.find("version=\"1\""), std::string::npos) << document;
    // With no sections in the document, no other entry could bring in a name attribute.
    EXPECT_EQ(document.find("name="), std::string::npos) << document;

    ObjectRef<XmlSettings> named = make("Presets");
    ASSERT_TRUE(named->flush());
    EXPECT_NE(home.read(file("Presets.settings")).find("name=\"Presets\""), std::string::npos);
}

TEST_F(XmlSettingsTest, ObserversStoreBeforeFlushAndRestoreAfterARead) {
    ObjectRef<WindowObserver> observer;
    observer = makeRef<WindowObserver>();
    {
        ObjectRef<XmlSettings> settings = make("Windows");
        settings->addObserver(observer.get());
        // Set after addObserver, because adding calls restoreSettings, which replaces the width by
        // whatever the settings hold.
        observer->width = 640;
        // No one has put the width into the settings by hand; it reaches the file because flush
        // asks the observers to store first.
        ASSERT_TRUE(settings->flush());
        settings->removeObserver(observer.get());
    }
    // Cleared so that the 640 expected below has to come from the file.
    observer->width = 0;
    ObjectRef<XmlSettings> settings = make("Windows");
    settings->addObserver(observer.get());
    // Taken after addObserver, which has already caused one restore of its own.
    const std::int32_t before = observer->restores;
    ASSERT_TRUE(settings->restore());
    EXPECT_EQ(observer->restores, before + 1);
    EXPECT_EQ(observer->width, 640);

    // Damages the file behind the settings' back, so that the next read fails after an earlier one
    // has succeeded.
    home.write(file("Windows.settings"), "damaged");
    EXPECT_FALSE(settings->restore());
    EXPECT_EQ(observer->restores, before + 1) << "a failed read tells no observer";
    settings->removeObserver(observer.get());
}

TEST_F(XmlSettingsTest, FailedFlushLeavesTheOldFileIntact) {
    ObjectRef<RefusingSettings> settings;
    settings = makeRef<RefusingSettings>(String("Presets"));
    settings->getAttributes(String("kept")).setAttribute("value", Variant(std::int32_t(1)));
    ASSERT_TRUE(settings->flush());
    // The file as it is with the value 1; the attempt with the value 2 must not change a byte of
    // it.
    const std::string before = home.read(file("Presets.settings"));

    settings->getAttributes(String("kept")).setAttribute("value", Variant(std::int32_t(2)));
    settings->refuse = true;
    EXPECT_FALSE(settings->flush());
    EXPECT_EQ(home.read(file("Presets.settings")), before);
    // The failed attempt leaves no half-written file beside the good one either.
    EXPECT_EQ(filesInApplicationFolder(), std::vector<std::string>{"Presets.settings"});
    EXPECT_NE(output.find("### Warning: "), std::string::npos);
}

/** Puts a new object under name, handing over the caller's reference. */
void put(Attributes& list, const char* name, Object* object) {
    Variant holder;
    holder.setObject(object);
    // kAdopt hands the reference on, so callers can pass the result of new directly and must not
    // release it.
    list.setAttribute(name, holder, IAttributes::kAdopt);
}

TEST_F(XmlSettingsTest, EntriesTheFileCannotHoldAreLeftOutWithAWarningAndTheRestIsSaved) {
    struct Case {
        const char* what;
        std::function<void(Attributes&)> add; // adds the entry "bad"
        // What a second settings object reads back. The "kept" section has to survive in every
        // case, as does the entry "ok" that sits beside the bad one.
        const char* restored;
        const char* warning; // names the entry left out and why
    };
    // Two outcomes occur: an object that cannot be stored disappears altogether, while a list that
    // is only partly storable stays as "[OBJECT]" and loses just the entry named in the warning.
    const Case cases[] = {
        {"the configuration loader", [](Attributes& list) { put(list, "bad", new Loader); },
         "kept{value=1}mixed{ok=2}",
         "Entry \"bad\" is left out of the XML document: class \"Configuration\" is not read back"},
        {"an object of a class that cannot be made by name",
         [](Attributes& list) { put(list, "bad", new Unsavable); }, "kept{value=1}mixed{ok=2}",
         "Entry \"bad\" is left out of the XML document: class \"XmlSettingsTestUnsavable\""},
        {"settings", [](Attributes& list) { put(list, "bad", new Settings(String("inner"))); },
         "kept{value=1}mixed{ok=2}", "Entry \"bad\" is left out of the XML document: class \"Settings\""},
        {"a list that holds itself",
         [](Attributes& list) {
             auto* loop = new Attributes;
             Variant self;
             self.setObject(loop);
             // Shares a reference to the list with the list itself, which makes a cycle that has
             // to be broken by hand at the end of the case.
             loop->setAttribute("self", self, IAttributes::kShare);
             put(list, "bad", loop);
         },
         "kept{value=1}mixed{ok=2,bad=[OBJECT]}",
         "Entry \"self\" is left out of the XML document: it holds itself"},
        {"lists nested deeper than the file allows",
         [](Attributes& list) {
             Attributes* innermost = &list;
             // Builds a chain of 300 lists, one inside the other: the first is called "bad", the
             // other 299 "n". That passes the 256 levels named in the warning, so the cut falls on
             // an "n" and "bad" stays.
             for (int level = 0; level < 300; ++level) {
                 auto* nested = new Attributes;
                 put(*innermost, level == 0 ? "bad" : "n", nested);
                 innermost = nested;
             }
         },
         "kept{value=1}mixed{ok=2,bad=[OBJECT]}",
         "Entry \"n\" is left out of the XML document: it is nested deeper than 256 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case without a folder, so a file from the case before cannot pass for this
        // one's result.
        std::filesystem::remove_all(home.at(kApplication));
        output.clear();
        ObjectRef<XmlSettings> settings = make("Presets");
        settings->getAttributes(String("kept")).setAttribute("value", Variant(std::int32_t(1)));
        Attributes& mixed = settings->getAttributes(String("mixed"));
        mixed.setAttribute("ok", Variant(std::int32_t(2)));
        c.add(mixed);
        // Leaving out an entry counts as a successful save; only the warning tells about it.
        EXPECT_TRUE(settings->flush());
        // Searched as a part of the output, so a case may give just the beginning of the message.
        EXPECT_NE(output.find(c.warning), std::string::npos) << output;

        ObjectRef<XmlSettings> restored = make("Presets");
        ASSERT_TRUE(restored->restore());
        EXPECT_EQ(describe(*restored), c.restored);
        // The first settings still hold the bad entry in memory, so this save has to cope with it
        // again.
        EXPECT_TRUE(settings->flush()) << "every later save works too";
        EXPECT_TRUE(restored->flush());
        // Only the label "a list that holds itself" matches. Emptying that list drops the
        // reference it holds to itself, without which it would never be freed.
        if (Attribute* bad = mixed.find("bad");
            bad && std::string(c.what).find("itself") != std::string::npos)
            static_cast<Attributes*>(Object::castFrom(bad->getValue().asUnknown()))->removeAll();
    }
}

TEST_F(XmlSettingsTest, AnyKeyIsSavedAndRestored) {
    // Keys that cannot simply become XML attribute names: with a space or a tab, empty, starting
    // with a digit, or with colons that look like a namespace prefix, besides some beyond ASCII.
    // The last letter of one is written \x65 because a plain e after \x9F would be read as another
    // hex digit.
    const char* const keys[] = {"my key",
                                "",
                                "1abc",
                                "a:b",
                                "x:id",
                                "xmlns:x",
                                "gr\xC3\xB6\xC3\x9F\x65", // "groesse" with umlaut and sharp s
                                "\xC3\xA9",
                                "\xC3\xBC",
                                "tab\there"};
    ObjectRef<XmlSettings> settings = make("Presets");
    Attributes& section = settings->getAttributes(String("names"));
    std::int32_t number = 0;
    for (const char* key : keys) {
        // Gives every key its own number from 1 to 10, so two keys that were mixed up on the way
        // would show.
        section.setAttribute(key, Variant(++number));
        auto* nested = new Attributes;
        // The key is used a second time inside a list stored under that key: the third one,
        // "1abc", holds 3 directly and 103 in its nested list.
        nested->setAttribute(key, Variant(std::int32_t(100) + number));
        if (*key)
            put(settings->getAttributes(String("keys")), key, nested);
        else
            nested->release(); // the empty key means "no key" to the archive
    }
    ASSERT_TRUE(settings->flush());
    // Unusual keys are stored in full, so there is nothing to warn about.
    EXPECT_TRUE(output.empty()) << output;

    ObjectRef<XmlSettings> restored = make("Presets");
    ASSERT_TRUE(restored->restore());
    const Attributes* names = restored->findSection(String("names"))->getAttributes();
    const Attributes* nestedKeys = restored->findSection(String("keys"))->getAttributes();
    ASSERT_NE(names, nullptr);
    ASSERT_NE(nestedKeys, nullptr);
    // Equal counts rule out that two keys fell together or that an extra one appeared.
    ASSERT_EQ(names->countAttributes(), section.countAttributes());
    number = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // Raised before the empty key is skipped further down, so the numbers stay in step with
        // those given when saving.
        ++number;
        const Attribute* entry = names->find(key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->getValue().asInt(), number);
        if (!*key) continue;
        const Attribute* keyed = nestedKeys->find(key);
        ASSERT_NE(keyed, nullptr);
        auto* nested = unknown_cast<Attributes>(keyed->getValue().asUnknown());
        // unknown_cast gives null for an object of another class, so this also checks that the
        // nested value came back as a list.
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(Attributes::getNumberAsInt64(*nested, key), 100 + number);
    }
    EXPECT_TRUE(restored->flush());
}

TEST_F(XmlSettingsTest, AFileWithNamesInAnyScriptRestoresAndStaysSaveable) {
    // Written by hand, with names beyond ASCII directly as attribute names and with an element
    // that is not accepted inside a section. The string is broken before the e so that the letter
    // is not read as part of the hex escape.
    home.write(file("Presets.settings"),
               "<Settings name=\"Presets\" version=\"1\">"
               "<Section path=\"s\"><Attributes gr\xC3\xB6\xC3\x9F"
               "e=\"3\" \xC3\xA9=\"1\" \xC3\xBC=\"2\">"
               "<Configuration x:id=\"config\"><Attribute id=\"a.b\" value=\"1\"/></Configuration>"
               "</Attributes></Section></Settings>");
    ObjectRef<XmlSettings> settings = make("Presets");
    ASSERT_TRUE(settings->restore());
    const std::string expected = "s{gr\xC3\xB6\xC3\x9F"
                                 "e=3,\xC3\xA9=1,\xC3\xBC=2}";
    // The rejected element is dropped with a warning and the three values beside it are still
    // read; one bad element does not make the whole file unreadable.
    EXPECT_EQ(describe(*settings), expected);
    EXPECT_NE(output.find("\"Configuration\" is not allowed"), std::string::npos) << output;

    // Saving what was read and reading it again has to give the same text, so nothing accepted on
    // the way in is lost on the way out.
    ASSERT_TRUE(settings->flush());
    ObjectRef<XmlSettings> again = make("Presets");
    ASSERT_TRUE(again->restore());
    EXPECT_EQ(describe(*again), expected);
}

TEST_F(XmlSettingsTest, FlushFailsWhenTheFolderCannotBeMade) {
    // A plain file occupies the path where the folder would go, so the folder cannot be created,
    // and the file must not be removed to make room.
    home.write(kApplication, "a file where the folder belongs");
    ObjectRef<XmlSettings> settings = make("Presets");
    EXPECT_FALSE(settings->flush());
    EXPECT_EQ(home.read(kApplication), "a file where the folder belongs");
}

TEST_F(XmlSettingsTest, UnreadableFilesAreSetAsideAndTheSettingsStayAsTheyWere) {
    // A valid document, to cut short or to put under another name.
    ObjectRef<XmlSettings> writer = make("Presets");
    writer->getAttributes(String("stored")).setAttribute("value", Variant(std::int32_t(9)));
    ASSERT_TRUE(writer->flush());
    const std::string valid = home.read(file("Presets.settings"));
    std::string foreign = valid;
    // 14 is the length of name="Presets" including its quotes. Only the name differs from the
    // valid document, so the refusal must come from the name check and not from damaged XML.
    foreign.replace(foreign.find("name=\"Presets\""), 14, "name=\"Other\"");

    struct Case {
        const char* label;
        // Keeps a missing file apart from an empty one: the first is an ordinary first start, the
        // second counts as damaged.
        std::optional<std::string> content; // none: no file
        bool restored;
    };
    const Case cases[] = {
        {"missing", std::nullopt, true},
        {"empty", std::string(), false},
        {"truncated", valid.substr(0, valid.size() / 2), false},
        {"not XML", std::string("just some text\n"), false},
        {"another record", std::string("<Configuration/>"), false},
        {"other settings", foreign, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(home.at(kApplication));
        if (c.content) home.write(file("Presets.settings"), *c.content);
        output.clear();

        ObjectRef<XmlSettings> settings = make("Presets");
        // Stands for the program's defaults, which neither a missing nor a damaged file may take
        // away.
        settings->getAttributes(String("default")).setAttribute("value", Variant(std::int32_t(1)));
        EXPECT_EQ(settings->restore(), c.restored);
        EXPECT_EQ(describe(*settings), "default{value=1}");
        // A missing file restores successfully, changes nothing and gives no warning, so the
        // checks on the file set aside do not apply.
        if (!c.content) {
            EXPECT_TRUE(output.empty()) << output;
            continue;
        }
        EXPECT_NE(output.find("### Warning: "), std::string::npos);
        // The damaged file is moved and not copied: its old place is free, and its bytes are found
        // under the name with ".bad" added.
        EXPECT_FALSE(home.exists(file("Presets.settings")));
        EXPECT_EQ(home.read(file("Presets.settings.bad")), *c.content);
        EXPECT_EQ(settings->getSetAsidePath(), home.at(file("Presets.settings.bad")));
        // Once the damaged file is out of the way, nothing would be lost by saving, so the
        // settings are not barred from it.
        EXPECT_FALSE(settings->isFileLeftUnread());

        // The next save writes a new file and keeps what was set aside.
        ASSERT_TRUE(settings->flush());
        EXPECT_EQ(home.read(file("Presets.settings.bad")), *c.content);
        EXPECT_EQ(filesInApplicationFolder(),
                  (std::vector<std::string>{"Presets.settings", "Presets.settings.bad"}));
    }
}

TEST_F(XmlSettingsTest, ASecondDamagedFileDoesNotReplaceTheFirstOneSetAside) {
    home.write(file("Presets.settings"), "first damage");
    // Occupies the usual name, so the new damaged file has to find another.
    home.write(file("Presets.settings.bad"), "kept from before");
    ObjectRef<XmlSettings> settings = make("Presets");
    EXPECT_FALSE(settings->restore());
    EXPECT_EQ(home.read(file("Presets.settings.bad")), "kept from before");
    EXPECT_FALSE(home.exists(file("Presets.settings")));
    const std::vector<std::string> files = filesInApplicationFolder();
    // Exactly the older file and the new one; the listing must hold them before the first is
    // looked at.
    ASSERT_EQ(files.size(), 2u);
    // Leaves the exact name open: it only has to begin and end as shown. The listing is sorted,
    // and the new file is expected in front of the older one.
    EXPECT_TRUE(files[0].starts_with("Presets.settings") && files[0].ends_with(".bad")) << files[0];
    EXPECT_EQ(home.read(file(files[0])), "first damage") << files[0];
}

/** Which file is at path (its inode) and what it holds: a save replaces the file, so the inode tells a
    write even of the same bytes. */
struct FileSnapshot {
    ino_t inode = 0;
    std::string content;
    // Compares inode and content, so a file replaced by one with the same bytes still counts as
    // changed.
    bool operator==(const FileSnapshot&) const = default;
};

// GoogleTest finds this by the argument type and uses it when a comparison of snapshots fails.
void PrintTo(const FileSnapshot& file, std::ostream* out) {
    *out << "inode " << file.inode << " holding \"" << file.content << "\"";
}

FileSnapshot snapshot(const test::TemporaryFolder& home, const std::string& relative) {
    struct stat info {};
    // A missing file gives inode 0 and no content, so two snapshots of a missing file are equal.
    // stat needs no permission to read the file itself, so the inode is known even for a file that
    // cannot be opened.
    if (::stat(home.at(relative).c_str(), &info) != 0) return {};
    return {info.st_ino, home.read(relative)};
}

// Run by someone who may not read the file (a file left by an administrator's run, or made unreadable),
// or with a damaged file that cannot be set aside: the user's file stays exactly as it was, whatever
// saves later.
TEST_F(XmlSettingsTest, AFileThatCouldNotBeReadIsNeverWrittenOver) {
    ObjectRef<XmlSettings> writer = make("Presets");
    writer->getAttributes(String("lyrics")).setAttribute("fontSize", Variant(std::int32_t(44)));
    ASSERT_TRUE(writer->flush());
    const std::string valid = home.read(file("Presets.settings"));
    writer.reset();

    struct Case {
        const char* label;
        std::string content;
        // Permission bits of the file; they stay in force for the saves that follow the failed
        // read.
        mode_t fileMode;
        mode_t folderMode; // while the file is read
    };
    // 0 lets nobody in. 0004 still refuses the owner, because the owner's own bits decide and
    // those for others are not consulted. In the last case the file can be read, but renaming it
    // needs write permission on the folder, which 0555 does not give.
    const Case cases[] = {
        {"a file that cannot be opened", valid, 0, 0755},
        {"a file only others may read", valid, 0004, 0755},
        {"a damaged file that cannot be set aside", "damaged", 0644, 0555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(home.at(kApplication));
        home.write(file("Presets.settings"), c.content);
        ASSERT_EQ(::chmod(home.at(file("Presets.settings")).c_str(), c.fileMode), 0);
        // Comes after the file is written and its mode is set, since a folder with mode 0555 takes
        // no new file.
        ASSERT_EQ(::chmod(home.at(kApplication).c_str(), c.folderMode), 0);
        const FileSnapshot before = snapshot(home, file("Presets.settings"));
        output.clear();

        // With kAutoSave and listening switched on, the message and the destruction would both
        // write, so each of them really is put to the test.
        ObjectRef<XmlSettings> settings = make("Presets", Settings::kAutoSave);
        settings->setSignalsEnabled(true);
        {
            test::PermissionBitsApply bits;
            EXPECT_FALSE(settings->restore());
        }
        // The folder is writable again before any save is tried, so a refusal below cannot be put
        // down to the folder. The next round also needs this to clear it.
        ASSERT_EQ(::chmod(home.at(kApplication).c_str(), 0755), 0);
        EXPECT_TRUE(settings->isFileLeftUnread());
        EXPECT_TRUE(settings->getSetAsidePath().empty());
        // Nothing half read may remain: the settings hold no section at all after the failed read.
        EXPECT_TRUE(describe(*settings).empty()) << "defaults";
        EXPECT_NE(output.find("### Warning: "), std::string::npos);

        // Everything that saves: a flush, the message, the end, and other settings of the same file that
        // never read it.
        settings->getAttributes(String("lyrics")).setAttribute("fontSize", Variant(std::int32_t(12)));
        EXPECT_FALSE(settings->flush());
        Settings::signalAutoSave();
        settings->setSignalsEnabled(false);
        // Gives up the last reference with a change pending, which for auto-saving settings is
        // normally the moment to write.
        settings.reset();
        ObjectRef<XmlSettings> other = make("Presets");
        // This object has not called restore, yet it knows that the file was left unread;
        // otherwise its first save would replace the user's file.
        EXPECT_TRUE(other->isFileLeftUnread());
        other->getAttributes(String("lyrics")).setAttribute("fontSize", Variant(std::int32_t(12)));
        EXPECT_FALSE(other->flush());
        // The inode is part of the comparison, so a rewrite with the same bytes would be found as
        // well.
        EXPECT_EQ(snapshot(home, file("Presets.settings")), before);
        EXPECT_EQ(filesInApplicationFolder(), std::vector<std::string>{"Presets.settings"});
        EXPECT_NE(output.find("is left as it is and nothing is saved over it"), std::string::npos) << output;
    }

    // A file that can be read again is read, and saved as usual.
    ASSERT_EQ(::chmod(home.at(file("Presets.settings")).c_str(), 0644), 0);
    // The last case left the text "damaged" here, so the valid document is put back before
    // reading.
    home.write(file("Presets.settings"), valid);
    ObjectRef<XmlSettings> settings = make("Presets");
    EXPECT_TRUE(settings->restore());
    // A successful read lifts the bar, and the flush after it goes through.
    EXPECT_FALSE(settings->isFileLeftUnread());
    EXPECT_TRUE(settings->flush());
}

// At the end the settings write only what changed since their last save: a quit that saved them does
// not write the file a second time.
TEST_F(XmlSettingsTest, TheEndWritesTheFileOnlyWhenItChangedSinceTheLastSave) {
    struct Case {
        const char* label;
        bool changedAfterTheSave;
    };
    const Case cases[] = {{"nothing changed", false}, {"a value changed after the save", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(home.at(kApplication));
        // Auto-save together with the restore that follows are the two conditions for writing at
        // destruction; without either, the second half of the case would prove nothing.
        ObjectRef<XmlSettings> settings = make("Quit", Settings::kAutoSave);
        EXPECT_TRUE(settings->restore()); // no file yet
        settings->getAttributes(String("window")).setAttribute("width", Variant(std::int32_t(640)));
        ASSERT_TRUE(settings->flush());
        const FileSnapshot saved = snapshot(home, file("Quit.settings"));
        if (c.changedAfterTheSave)
            settings->getAttributes(String("window")).setAttribute("width", Variant(std::int32_t(800)));
        // The last reference goes here, so this is the end that may or may not write.
        settings.reset();

        const FileSnapshot after = snapshot(home, file("Quit.settings"));
        // Unchanged settings must leave the same inode and bytes, while a changed width must give
        // a different snapshot.
        EXPECT_EQ(after == saved, !c.changedAfterTheSave);
        EXPECT_NE(after.content.find(c.changedAfterTheSave ? "width=\"800\"" : "width=\"640\""),
                  std::string::npos)
            << after.content;
    }

    // A save that failed (a folder that takes no new file) is not tried again by the end.
    ObjectRef<XmlSettings> settings = make("Quit", Settings::kAutoSave);
    // Reads the file left by the last round, so these settings too would write their changes at
    // the end.
    EXPECT_TRUE(settings->restore());
    const FileSnapshot before = snapshot(home, file("Quit.settings"));
    // With 0555 the existing file stays readable, but no new file can be created beside it to
    // replace it.
    ASSERT_EQ(::chmod(home.at(kApplication).c_str(), 0555), 0);
    output.clear();
    {
        test::PermissionBitsApply bits;
        settings->getAttributes(String("window")).setAttribute("width", Variant(std::int32_t(1024)));
        EXPECT_FALSE(settings->flush());
        // The change to 1024 is still unsaved, but the failed flush has already reported it, so
        // the end stays silent.
        settings.reset();
    }
    // Lets the folder be changed again, which clearing the temporary files depends on.
    ASSERT_EQ(::chmod(home.at(kApplication).c_str(), 0755), 0);
    EXPECT_EQ(snapshot(home, file("Quit.settings")), before);
    std::size_t warnings = 0;
    // Counts the occurrences by continuing one character behind the last hit. The flush accounts
    // for one; a second attempt at the end would make it 2.
    for (std::size_t at = output.find("could not be saved"); at != std::string::npos;
         at = output.find("could not be saved", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u) << output;
}

TEST_F(XmlSettingsTest, AutoSaveMessageFlushesOnlySettingsThatAllowIt) {
    ObjectRef<XmlSettings> autoSaving = make("Auto", Settings::kAutoSave);
    autoSaving->setSignalsEnabled(true);
    // Listens as well but lacks kAutoSave, so only the flag makes the difference.
    ObjectRef<XmlSettings> manual = make("Manual");
    manual->setSignalsEnabled(true);

    Settings::signalAutoSave();
    // These settings never called restore, and the message saves them all the same; a prior
    // restore is required only for the write at destruction.
    EXPECT_TRUE(home.exists(file("Auto.settings")));
    EXPECT_FALSE(home.exists(file("Manual.settings")));

    autoSaving->setSignalsEnabled(false);
    manual->setSignalsEnabled(false);
}

TEST_F(XmlSettingsTest, BackupMessageHandsOutTheFileLocation) {
    struct Case {
        const char* label;
        std::uint32_t flags;
        bool listArgument;
        // 1 when the file's location should be handed over, otherwise 0.
        std::int32_t expectedCount;
    };
    const Case cases[] = {
        {"backup set", Settings::kBackup, true, 1},
        {"backup clear", 0, true, 0},
        {"not a list", Settings::kBackup, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ObjectRef<XmlSettings> settings = make("Presets", c.flags);
        settings->setSignalsEnabled(true);
        ObjectRef<CollectedFiles> collected;
        collected = makeRef<CollectedFiles>();
        Variant argument;
        if (c.listArgument)
            argument.setObject(collected.get());
        else
            argument.setInt(7);
        // The argument is the object that collects the locations, or in the last case the plain
        // number 7, which has to be ignored without harm.
        Message message(MutableCString(Settings::kBackupSettings), argument);
        NamedSubject(Settings::kChannelName).signal(message);

        // Only looks at whether the list is empty, so 1 stands for at least one entry.
        ASSERT_EQ(static_cast<std::int32_t>(collected->list->isEmpty() ? 0 : 1), c.expectedCount);
        if (c.expectedCount) {
            auto* location = unknown_cast<Url>(collected->list->getFirst());
            ASSERT_NE(location, nullptr);
            // The location is handed out although no file has been written yet, so a receiver
            // cannot take the file's existence for granted.
            EXPECT_EQ(pathOf(*location), pathOf(settings->getFileUrl()));
            EXPECT_NE(location, &settings->getFileUrl()) << "the list owns a copy";
        }
        EXPECT_FALSE(home.exists(file("Presets.settings"))) << "backup does not save";
        settings->setSignalsEnabled(false);
    }
}

TEST_F(XmlSettingsTest, DestructionWritesPendingChangesOfBoundAutoSavingSettings) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool restoredFirst;
        bool written;
    };
    // Writing at destruction needs both the auto-save flag and an earlier restore. The first case
    // has both, and the other two lack one each.
    const Case cases[] = {
        {"Bound", Settings::kAutoSave, true, true},
        {"NeverRestored", Settings::kAutoSave, false, false},
        {"NoAutoSave", 0, true, false},
    };
    for (const Case& c : cases) {
        ObjectRef<XmlSettings> settings = make(c.name, c.flags);
        if (c.restoredFirst) {
            // Finding no file is a success and is enough to bind the settings to their location.
            EXPECT_TRUE(settings->restore()); // no file yet
        }
        settings->getAttributes(String("late")).setAttribute("change", Variant(std::int32_t(5)));
        // Drops the only reference, so the destructor has run before the file is looked for.
        settings.reset();
        const std::string name = std::string(c.name) + ".settings";
        EXPECT_EQ(home.exists(file(name)), c.written) << c.name;
        if (c.written) {
            EXPECT_NE(home.read(file(name)).find("change=\"5\""), std::string::npos);
        }
    }
}

TEST_F(XmlSettingsTest, ProcessWideInstanceSavesItselfUnderTheDefaultName) {
    XmlSettings& settings = XmlSettings::instance();
    EXPECT_EQ(&XmlSettings::instance(), &settings);
    EXPECT_TRUE(settings.getName().isEmpty());
    EXPECT_TRUE(settings.hasFlag(Settings::kAutoSave));
    EXPECT_TRUE(settings.isListening());
    // The location is fixed on first use and the home belongs to this test, so this holds only
    // while nothing earlier in the process has asked the instance for its location.
    EXPECT_EQ(pathOf(settings.getFileUrl()), home.at(file("UserSettings.settings")));
    // The instance lives until the kernel's clean-up: leave it deaf, so no later test makes it save.
    settings.setSignalsEnabled(false);
    // Without the flag its destruction does not write either, by which time this test's temporary
    // folder is gone.
    settings.setFlags(settings.getFlags() & ~Settings::kAutoSave);
}

TEST_F(XmlSettingsTest, IsCreatableByName) {
    ObjectRef<Object> made;
    // createObject returns a new reference, which adopt takes over without adding one.
    made.adopt(ClassList::instance().createObject("XmlSettings"));
    ASSERT_NE(made.get(), nullptr);
    EXPECT_TRUE(made->isClass(XmlSettings::typeInfo));
}

} // namespace
} // namespace tz

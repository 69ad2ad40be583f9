/*
 * Exercises settings held in memory: sections kept sorted by path, each with an optional attribute
 * list, that are loaded from and saved to an attribute record, cloned, and reached by observers,
 * channel messages and script calls. No file is involved, because the subclass used where flushing
 * matters only counts and passes the call on to its observers. Observers append to one shared
 * string, so a single comparison checks who was called, how often and in what order. Stack objects
 * that were added as observers or made to listen are detached before their test ends, since the
 * settings or the channel would otherwise still refer to them.
 */
#include "foundation/storage/settings/Settings.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Settings whose store only counts: flush and restore tell the observers as a file-backed store does. */
class CountingSettings : public Settings {
public:
    using Settings::Settings;
    // Counts a direct call and one caused by a channel message alike, so a test can compare the
    // total after either.
    bool flush() override {
        ++flushes;
        storeObservers();
        return true;
    }
    bool restore() override {
        restoreObservers();
        return true;
    }
    std::int32_t flushes = 0;
};

/** Writes "name.restore;" and "name.store;" into a shared log. */
class LoggingObserver : public SimpleInterfaceObject<ISettingsObserver> {
public:
    // Keeps a reference to the log, so the string has to outlive the observer; the tests declare
    // it first for that reason.
    LoggingObserver(const char* name, std::string& log) : name(name), log(log) {}
    void restoreSettings(Settings&) override { log += name + ".restore;"; }
    void storeSettings(Settings&) override { log += name + ".store;"; }

private:
    std::string name;
    std::string& log;
};

/** Records the identifiers of the messages it hears. */
class ChannelListener : public Object {
public:
    // The ";" after each identifier makes both the order and the number of messages visible in one
    // string.
    void notify(ISubject*, IMessage& message) override {
        received += std::string(message.getID().str()) + ";";
    }
    std::string received;
};

// Cuts the text at its commas and keeps empty parts: "b,a,c" gives three parts, "a," gives "a" and
// "", and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // The test is <= and not <, so that a comma at the very end still yields its last, empty part.
    while (start <= text.size()) {
        const std::string::size_type comma = text.find(',', start);
        const std::string::size_type end = comma == std::string::npos ? text.size() : comma;
        parts.push_back(text.substr(start, end - start));
        // For the last part end is text.size(), so start becomes size + 1 and the loop stops.
        start = end + 1;
    }
    return parts;
}

// Joins the paths in the order the settings hold them, without sorting, so the result shows the
// order that Settings itself keeps. The cast relies on the section array holding nothing but
// Settings::Section objects.
std::string pathsOf(const Settings& settings) {
    std::string paths;
    for (Object* item : settings.getSections().getItems()) {
        if (!paths.empty()) paths += ",";
        paths += static_cast<Settings::Section*>(item)->getPath().toUTF8();
    }
    return paths;
}

// ---- sections ----------------------------------------------------------------------------------------

TEST(SettingsSections, AreKeptInPathOrderAndFoundByTheirWholePath) {
    struct Case {
        // Serves twice: as the order in which sections are created and as the list of paths that
        // must be found afterwards.
        const char* inserted;
        const char* ordered;
    };
    const Case cases[] = {
        {"b,a,c", "a,b,c"},
        {"only", "only"},
        // Code-unit order: capitals before small letters, a prefix before its extensions.
        {"Zeta,alpha,Alpha,a/b,a", "Alpha,Zeta,a,a/b,alpha"},
        // Paths are never split at their dots or slashes.
        {"x.y.z,x.y,x", "x,x.y,x.y.z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        Settings settings;
        // Asking for the list is what creates the section; the returned reference is not needed
        // here.
        for (const std::string& path : split(c.inserted))
            settings.getAttributes(String(path.c_str()));
        EXPECT_EQ(pathsOf(settings), c.ordered);
        for (const std::string& path : split(c.inserted)) {
            const Settings::Section* found = settings.findSection(String(path.c_str()));
            ASSERT_NE(found, nullptr) << path;
            // A lookup that stopped at a neighbouring section would also be non-null, so the path
            // is compared too.
            EXPECT_EQ(found->getPath().toUTF8(), path);
        }
        // Chosen to land around the stored paths: before all of them, between two, just behind
        // "b", after the last, as an extension of "x.y.z", and differing from "a" only in case.
        // None of them may occur in any case above.
        for (const char* absent : {"", "aa", "b0", "zz", "x.y.z.w", "A"})
            EXPECT_EQ(settings.findSection(String(absent)), nullptr) << absent;
    }
}

TEST(SettingsSections, ManySectionsInScrambledOrderAreAllFound) {
    Settings settings;
    constexpr int kCount = 200;
    for (int i = 0; i < kCount; ++i) {
        // 7919 and 200 share no factor, so the remainders do not repeat: i = 1 gives 119, i = 2
        // gives 38, i = 3 gives 157. The largest product, 199 * 7919 = 1575881, fits an int.
        const int n = (i * 7919) % kCount; // each of 0..199 once, out of order
        settings.getAttributes(String(("section/" + std::to_string(n)).c_str()));
    }
    // Has to stop the test on failure, since the next loop indexes the items up to kCount - 1.
    ASSERT_EQ(settings.countSections(), kCount);
    const Vector<Object*>& items = settings.getSections().getItems();
    // Strictly less for every neighbouring pair proves the order and the absence of duplicates
    // together. The order is that of text, not of numbers: "section/10" comes before "section/2".
    for (int i = 1; i < kCount; ++i)
        EXPECT_LT(items[i - 1]->compare(*items[i]), 0) << i;
    for (int n = 0; n < kCount; ++n)
        EXPECT_NE(settings.findSection(String(("section/" + std::to_string(n)).c_str())), nullptr) << n;
    // 200 is the first number that was not inserted, and "section/" is only the prefix that all
    // the paths share.
    EXPECT_EQ(settings.findSection(String("section/200")), nullptr);
    EXPECT_EQ(settings.findSection(String("section/")), nullptr);
}

TEST(SettingsSections, FindingNeverCreatesButGettingTheListDoes) {
    Settings settings;
    EXPECT_EQ(settings.findSection(String("a")), nullptr);
    // The failed lookup above must not have left an empty section behind.
    EXPECT_EQ(settings.countSections(), 0);

    Attributes& first = settings.getAttributes(String("a"));
    Attributes& again = settings.getAttributes(String("a"));
    // Compares addresses: callers may hold on to the reference, so a second request has to answer
    // the same list and not an equal one.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(settings.countSections(), 1);
    EXPECT_EQ(settings.findSection(String("a"))->getAttributes(), &first);
}

TEST(SettingsSections, ASectionComparedWithAnotherClassGoesByAddress) {
    ObjectRef<Settings::Section> section;
    section = makeRef<Settings::Section>(String("a"));
    Object other;
    // Both sides are taken as Object addresses and turned into integers, because ordering pointers
    // to unrelated objects directly has no guaranteed result.
    const bool greater = reinterpret_cast<std::uintptr_t>(static_cast<Object*>(section.get())) >
                         reinterpret_cast<std::uintptr_t>(&other);
    // Where the two objects lie differs between runs, so the expected sign is worked out here and
    // not written down.
    const std::int32_t expected = greater ? 1 : -1;
    EXPECT_EQ(section->compare(other), expected);
    EXPECT_EQ(section->compare(*section), 0);
}

// ---- load and save -----------------------------------------------------------------------------------

/** A stored settings record: name and version as given, then one queued section "stored". */
void fillStored(Attributes& list, const char* name, const Variant& version) {
    // A null name stores no attribute at all, which is a different record from one that stores an
    // empty name.
    if (name) list.setAttribute("name", Variant(name));
    if (!version.isEmpty()) list.setAttribute("version", version);
    auto* section = new Settings::Section(String("stored"));
    // kAdopt passes the reference from new on to the list, so nothing is released here.
    queueObjectAttribute(list, "", section, IAttributes::kAdopt);
}

TEST(SettingsLoad, NameAndVersionAreCheckedOrTakenAsTheFlagsSay) {
    // These two flags are also what new settings start with; the cases switch them off one at a
    // time.
    constexpr std::uint32_t kBoth = Settings::kCheckName | Settings::kCheckVersion;
    struct Case {
        const char* what;
        std::uint32_t flags;
        std::int32_t ownVersion;
        const char* storedName; // null: not stored
        Variant storedVersion;  // empty: not stored
        bool loads;
        // Name and version expected after the call, whether it succeeded or not.
        const char* name;
        std::int32_t version;
    };
    const Case cases[] = {
        {"both match", kBoth, 1, "Prefs", Variant(1), true, "Prefs", 1},
        {"other name", kBoth, 1, "Other", Variant(1), false, "Prefs", 1},
        {"name taken when unchecked", Settings::kCheckVersion, 1, "Other", Variant(1), true, "Other", 1},
        {"no stored name is the empty name", kBoth, 1, nullptr, Variant(1), false, "Prefs", 1},
        {"version 1.9 is 1", kBoth, 1, "Prefs", Variant(1.9), true, "Prefs", 1},
        {"other version", kBoth, 1, "Prefs", Variant(2), false, "Prefs", 1},
        {"no stored version is 0", kBoth, 1, "Prefs", Variant(), false, "Prefs", 1},
        {"no stored version into version 0", kBoth, 0, "Prefs", Variant(), true, "Prefs", 0},
        {"version taken when unchecked", Settings::kCheckName, 1, "Prefs", Variant(), true, "Prefs", 0},
        {"a text version is 0", Settings::kCheckName, 1, "Prefs", Variant("7"), true, "Prefs", 0},
        // The name is settled before the version is looked at.
        {"name taken, then version fails", Settings::kCheckVersion, 1, "Other", Variant(2), false, "Other",
         1},
        {"name fails, version not taken", Settings::kCheckName, 1, "Other", Variant(5), false, "Prefs", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings settings(String("Prefs"));
        settings.setFlags(c.flags);
        settings.setVersion(c.ownVersion);
        // Tells the outcomes apart: a successful load replaces this section by "stored", a failed
        // one leaves it.
        settings.getAttributes(String("old"));

        Attributes stored;
        fillStored(stored, c.storedName, c.storedVersion);
        EXPECT_EQ(settings.load(Storage(stored)), c.loads);
        EXPECT_EQ(settings.getName().toUTF8(), c.name);
        EXPECT_EQ(settings.getVersion(), c.version);
        // Sections change only when the whole load succeeds. In "name taken, then version fails"
        // the name has already become "Other", yet the section is still "old".
        EXPECT_EQ(pathsOf(settings), c.loads ? "stored" : "old");
    }
}

TEST(SettingsLoad, QueuedSectionsAreSortedAndOtherValuesDropped) {
    Attributes stored;
    // Enough for new settings to accept the record: their version is 1 by default, and the missing
    // name counts as empty, which equals their own.
    stored.setAttribute("version", Variant(1));
    // The plain pointer is kept only to recognise the object after loading; its reference goes to
    // the stored list below.
    auto* b = new Settings::Section(String("b"));
    Attributes::setInt64Value(b->makeAttributes(), "x", 2);
    queueObjectAttribute(stored, "", b, IAttributes::kAdopt);
    queueObjectAttribute(stored, "", new Attributes, IAttributes::kAdopt); // not a section
    stored.queueAttribute("", Variant("text"));                            // not an object
    queueObjectAttribute(stored, "", new Settings::Section(String("a")), IAttributes::kAdopt);
    auto* second = new Settings::Section(String("b")); // same path: goes behind the first
    Attributes::setInt64Value(second->makeAttributes(), "x", 3);
    queueObjectAttribute(stored, "", second, IAttributes::kAdopt);

    Settings settings;
    settings.getAttributes(String("replaced"));
    ASSERT_TRUE(settings.load(Storage(stored)));
    // Queued were b, a list, a text, a and b again. The two values that are no sections vanish, a
    // moves to the front, and the two b keep their queue order.
    EXPECT_EQ(pathsOf(settings), "a,b,b");
    const ObjectArray& sections = settings.getSections();
    // Identity and not equality: loading takes over the queued section objects themselves instead
    // of copying them.
    EXPECT_EQ(sections.at(1), b);
    EXPECT_EQ(sections.at(2), second);

    // A section stored without a list comes without one, until somebody asks for it.
    Settings::Section* a = settings.findSection(String("a"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getAttributes(), nullptr);
    // The request itself attaches an empty list to the section, which the next check sees through
    // the pointer found earlier.
    EXPECT_TRUE(settings.getAttributes(String("a")).isEmpty());
    EXPECT_NE(a->getAttributes(), nullptr);
}

TEST(SettingsSave, WritesNameVersionAndSectionsInPathOrder) {
    Settings named(String("Prefs"));
    named.setVersion(3);
    // Inserted out of order, and each list holds its own path as a value, so that a list attached
    // to the wrong section would be noticed later.
    for (const char* path : {"b", "a", "c"})
        Attributes::setStringValue(named.getAttributes(String(path)), "key", path);

    Attributes list;
    ASSERT_TRUE(named.save(Storage(list)));
    String name;
    ASSERT_TRUE(getStringAttribute(list, name, "name"));
    EXPECT_EQ(name.toUTF8(), "Prefs");
    std::int32_t version = 0;
    ASSERT_TRUE(Attributes::getIntValue(list, version, "version"));
    EXPECT_EQ(version, 3);

    // Read back into settings that expect the same name and version.
    Settings restored(String("Prefs"));
    // Name and version are both checked by default, so with the initial version 1 the stored 3
    // would be refused.
    restored.setVersion(3);
    ASSERT_TRUE(restored.load(Storage(list)));
    EXPECT_EQ(pathsOf(restored), "a,b,c");
    for (const char* path : {"a", "b", "c"}) {
        String text;
        ASSERT_TRUE(getStringAttribute(restored.getAttributes(String(path)), text, "key"));
        EXPECT_EQ(text.toUTF8(), path);
    }

    Settings unnamed;
    Attributes bare;
    ASSERT_TRUE(unnamed.save(Storage(bare)));
    // An empty name is left out of the record, while the version is written in any case. Loading
    // reads a missing name as empty, so such a record still fits unnamed settings.
    EXPECT_FALSE(bare.contains("name"));
    EXPECT_TRUE(bare.contains("version"));
}

TEST(SettingsSave, SectionsRoundTripThroughTheirStoredRecord) {
    Settings::Section section(String("window/main"));
    // A new section has no list until makeAttributes creates one.
    Attributes::setInt64Value(section.makeAttributes(), "width", 640);
    Attributes record;
    ASSERT_TRUE(section.save(Storage(record)));

    // Built without a path, so the path checked below can only come from the record.
    Settings::Section loaded;
    ASSERT_TRUE(loaded.load(Storage(record)));
    EXPECT_EQ(loaded.getPath().toUTF8(), "window/main");
    ASSERT_NE(loaded.getAttributes(), nullptr);
    EXPECT_EQ(Attributes::getNumberAsInt64(*loaded.getAttributes(), "width"), 640);

    Settings::Section withoutList(String("empty"));
    Attributes bare;
    ASSERT_TRUE(withoutList.save(Storage(bare)));
    Settings::Section reloaded;
    ASSERT_TRUE(reloaded.load(Storage(bare)));
    // Having no list survives the round trip and does not turn into an empty list.
    EXPECT_EQ(reloaded.getAttributes(), nullptr);
}

TEST(SettingsClone, CopiesEverythingButObserversAndItsSectionsAreItsOwn) {
    CountingSettings original(String("Prefs"));
    original.setVersion(4);
    original.setFlags(Settings::kAutoSave);
    original.setSubFolders(String("one"), String("two"));
    Attributes::setInt64Value(original.getAttributes(String("s")), "k", 1);
    std::string log;
    LoggingObserver observer("o", log);
    // Added so that there is something the clone could wrongly take over.
    original.addObserver(&observer);

    ObjectRef<Settings> copy;
    // clone hands a reference to the caller; adopt takes it over without adding another, so the
    // copy is released exactly once.
    copy.adopt(static_cast<Settings*>(original.clone()));
    EXPECT_EQ(copy->getName().toUTF8(), "Prefs");
    EXPECT_EQ(copy->getVersion(), 4);
    EXPECT_EQ(copy->getFlags(), Settings::kAutoSave);
    EXPECT_EQ(copy->getFirstSubFolder().toUTF8(), "one");
    EXPECT_EQ(copy->getSecondSubFolder().toUTF8(), "two");
    EXPECT_EQ(copy->countObservers(), 0);
    EXPECT_FALSE(copy->isListening());

    // The original still holds 1 after the copy is set to 2, so the lists inside the sections were
    // copied and not shared.
    Attributes::setInt64Value(copy->getAttributes(String("s")), "k", 2);
    EXPECT_EQ(Attributes::getNumberAsInt64(original.getAttributes(String("s")), "k"), 1);
    // The observer is declared after the settings and is therefore destroyed first, so it has to
    // be taken out of their list here.
    original.removeObserver(&observer);
}

TEST(SettingsClassList, SettingsAndSectionsAreMadeByTheirStoredNames) {
    EXPECT_EQ(ClassList::instance().findByName("Settings"), &Settings::typeInfo);
    // The nested class is registered under its short name, without that of the enclosing class.
    EXPECT_EQ(ClassList::instance().findByName("Section"), &Settings::Section::typeInfo);

    ObjectRef<Object> made;
    made.adopt(ClassList::instance().createObject("Settings"));
    ASSERT_NE(made.get(), nullptr);
    auto* settings = static_cast<Settings*>(made.get());
    // The state of settings made without arguments. Tests that load a record into unnamed settings
    // depend on the version 1 and on both checks being on.
    EXPECT_TRUE(settings->getName().isEmpty());
    EXPECT_EQ(settings->getVersion(), 1);
    EXPECT_EQ(settings->getFlags(), Settings::kCheckName | Settings::kCheckVersion);
}

// ---- observers ---------------------------------------------------------------------------------------

TEST(SettingsObservers, AreToldToRestoreWhenAddedAndToStoreWhenRemoved) {
    std::string log;
    LoggingObserver first("first", log);
    LoggingObserver second("second", log);
    LoggingObserver stranger("stranger", log);
    CountingSettings settings;

    // Adding calls restoreSettings at once, so an observer receives its values without waiting for
    // the next restore.
    settings.addObserver(&first);
    settings.addObserver(&second);
    EXPECT_EQ(log, "first.restore;second.restore;");

    log.clear();
    settings.flush();
    settings.restore();
    // Observers are called in the order they were added, and all of them are done storing before
    // the restore begins.
    EXPECT_EQ(log, "first.store;second.store;first.restore;second.restore;");

    log.clear();
    settings.removeObserver(&stranger); // never added: still asked to store
    // Null is accepted: it adds nothing to the log and does not change the count.
    settings.removeObserver(static_cast<ISettingsObserver*>(nullptr));
    settings.removeObserver(&first);
    EXPECT_EQ(log, "stranger.store;first.store;");
    // Two were added and one of them removed; removing the stranger took nobody out of the list.
    EXPECT_EQ(settings.countObservers(), 1);

    log.clear();
    settings.flush();
    EXPECT_EQ(log, "second.store;");
    settings.removeObserver(&second);
}

TEST(SettingsObservers, AnObserverLeftInTheListIsNotReleasedWithTheSettings) {
    std::string log;
    // Made with new, so that its reference count can be looked at after the settings are gone.
    auto* observer = new LoggingObserver("left", log);
    {
        Settings settings;
        settings.addObserver(observer);
    }
    // The list never held a reference, so it must not give one back.
    EXPECT_EQ(observer->retain(), 2);
    // Undoes the retain above, which leaves 1; the second release gives up the reference from new
    // and ends the object.
    observer->release();
    observer->release();
}

TEST(SettingsObservers, AnObserverMayLeaveWhileTheOthersAreCalled) {
    std::string log;
    LoggingObserver second("second", log);
    CountingSettings settings;

    class Leaving : public SimpleInterfaceObject<ISettingsObserver> {
    public:
        Leaving(Settings& settings, ISettingsObserver& other) : settings(settings), other(other) {}
        void restoreSettings(Settings&) override {}
        // removeObserver asks the removed observer to store straight away, which is where the
        // single log entry comes from.
        void storeSettings(Settings&) override { settings.removeObserver(&other); }

    private:
        Settings& settings;
        ISettingsObserver& other;
    } leaving(settings, second);

    // The order matters: leaving has to run first, while second is still waiting for its turn. The
    // other way round second would store twice, once for the flush and once for its removal.
    settings.addObserver(&leaving);
    settings.addObserver(&second);
    // Drops the "second.restore;" that adding has written.
    log.clear();
    settings.flush();
    // Told to store once, by its removal; a removed observer is not called again (it may be going away).
    EXPECT_EQ(log, "second.store;");
    EXPECT_EQ(settings.countObservers(), 1);
    // Asks leaving to store once more, which removes second again and logs another store; the log
    // has been compared before that.
    settings.removeObserver(&leaving);
}

// ---- the settings channel ----------------------------------------------------------------------------

void sendOnChannel(const char* id) {
    Message message(id);
    // A subject made on the spot is enough, because listeners are found by the channel's name and
    // not through a particular subject object.
    NamedSubject channel(Settings::kChannelName);
    channel.signal(message);
}

TEST(SettingsChannel, AutoSaveFlushesEveryListeningSettingsThatAllowsIt) {
    CountingSettings listening;
    listening.setFlags(Settings::kAutoSave);
    listening.setSignalsEnabled(true);
    listening.setSignalsEnabled(true); // once is enough: still one flush per message
    // Listens but has only the default flags, and kAutoSave is not one of them.
    CountingSettings withoutAutoSave;
    withoutAutoSave.setSignalsEnabled(true);
    // The reverse: it would allow the save but never joined the channel.
    CountingSettings notListening;
    notListening.setFlags(Settings::kAutoSave);
    CountingSettings alsoListening;
    alsoListening.setFlags(Settings::kAutoSave | Settings::kCheckName);
    alsoListening.setSignalsEnabled(true);

    Settings::signalAutoSave();
    // Delivered before the call returned; nothing is left queued for later.
    EXPECT_EQ(listening.flushes, 1);
    EXPECT_EQ(alsoListening.flushes, 1);
    EXPECT_EQ(withoutAutoSave.flushes, 0);
    EXPECT_EQ(notListening.flushes, 0);
    // Runs whatever is still waiting; a flush that had been posted as well would raise the count
    // to 2 here.
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(listening.flushes, 1);

    listening.setSignalsEnabled(false);
    EXPECT_FALSE(listening.isListening());
    // The second message reaches only the settings still listening: one count stays at 1, the
    // other rises to 2.
    Settings::signalAutoSave();
    EXPECT_EQ(listening.flushes, 1);
    EXPECT_EQ(alsoListening.flushes, 2);

    // The settings live on the stack, so they leave the channel before they are destroyed.
    withoutAutoSave.setSignalsEnabled(false);
    alsoListening.setSignalsEnabled(false);
}

TEST(SettingsChannel, OtherMessagesAndBackupDoNotFlushPlainSettings) {
    CountingSettings settings;
    settings.setFlags(Settings::kAutoSave | Settings::kBackup);
    settings.setSignalsEnabled(true);
    sendOnChannel(Settings::kBackupSettings);
    sendOnChannel("autosavesettings"); // compared byte for byte
    sendOnChannel("somethingElse");
    EXPECT_EQ(settings.flushes, 0);
    // The control: the same settings do answer the exact name, so the 0 above does not come from
    // being deaf.
    sendOnChannel(Settings::kAutoSaveSettings);
    EXPECT_EQ(settings.flushes, 1);
    settings.setSignalsEnabled(false);
}

TEST(SettingsChannel, CarriesTheAutoSaveMessageUnderItsName) {
    ObjectRef<ChannelListener> listener;
    listener = makeRef<ChannelListener>();
    // The channel and the message names are written out here instead of using the constants, so
    // that changing a constant makes this test fail.
    addNamedObserver("Zorv.Settings", listener.get());
    Settings::signalAutoSave();
    sendOnChannel("BackupSettings");
    EXPECT_EQ(listener->received, "AutoSaveSettings;BackupSettings;");
    // The channel must not keep the listener once the last reference to it goes at the end of the
    // test.
    removeNamedObserver("Zorv.Settings", listener.get());
}

// ---- scripting ---------------------------------------------------------------------------------------

TEST(SettingsScript, GetAttributesAnswersTheSectionListWithoutAReference) {
    Settings settings;
    // A script call arrives as a message: its identifier is the method name and its first argument
    // the section path.
    Message call("getAttributes", Variant("view/left"));
    Variant result;
    ASSERT_TRUE(settings.invokeMethod(result, call));
    Attributes& list = settings.getAttributes(String("view/left"));
    EXPECT_EQ(Object::castFrom(result.asUnknown()), &list);
    // The list belongs to its section, so the script gets a plain pointer and must not release it.
    EXPECT_FALSE(result.isOwned());
    // The script call created the section, and the later getAttributes found that same one.
    EXPECT_EQ(settings.countSections(), 1);
}

// The tool bar of the editing views answers it by this identifier.
TEST(DesignIdentifiers, ISettingsObserverIsTheAgreedOne) {
    String text;
    ISettingsObserver::iid.toString(text);
    EXPECT_EQ(text.toUTF8(), "{F374B83A-5841-4512-B876-C145A49AD528}");
}

} // namespace
} // namespace tz

/*
 * Exercises a store of configuration values addressed by section and key, the typed values that
 * cache one entry of it, and the loader that fills it from stored lists. Store tests build a
 * Registry of their own and can count its sections from zero. ConfigurationValue and Loader::load
 * work on the process-wide Registry::instance(), which outlives a test, so sections such as
 * Test.Early keep one test's data from another's. A write goes into the store and out again as a
 * "changed" message, and MessageLog collects such messages in one string, so that a single
 * comparison checks their content, order and number.
 */
#include "foundation/storage/settings/Configuration.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlContentHandler.h"
#include "foundation/storage/settings/Settings.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/DebugOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

/** The text of a value for comparisons: "int 3", "double 0.5", "text a;b", "empty". */
std::string describeValue(const Variant& value) {
    // The type is part of the text, so an integer 1 and a text "1" compare as different: "int 1"
    // against "text 1". Reading through asInt64 keeps values above 32 bits whole.
    if (value.isInt()) return "int " + std::to_string(value.asInt64());
    if (value.isFloat()) {
        String text;
        value.toString(text);
        return "double " + text.toUTF8();
    }
    if (value.isString()) return "text " + value.asString().toUTF8();
    // An object comes out as the bare word, so two different objects compare equal here; compare
    // objects some other way.
    return value.isEmpty() ? "empty" : "object";
}

/** Records "id(arg0,arg1);" for each message it hears. */
class MessageLog : public Object {
public:
    // Entries pile up until the test ends, since nothing clears them. A message without arguments
    // gets no parentheses: "destroyed;" against "changed(GUI,Width);". The sender is ignored, so a
    // log that listens to two subjects could not tell them apart.
    void notify(ISubject*, IMessage& message) override {
        entries += message.getID().str();
        if (message.getArgCount() > 0) {
            // The first argument is written apart from the rest so that commas stand only between
            // arguments.
            entries += "(" + message.getArg(0).asString().toUTF8();
            for (std::int32_t i = 1; i < message.getArgCount(); ++i)
                entries += "," + message.getArg(i).asString().toUTF8();
            entries += ")";
        }
        entries += ";";
    }
    std::string entries;
};

// Gives a test an empty store apart from the process-wide one, which is what makes section counts
// such as 0 or 1 in the tests below dependable.
ObjectRef<Registry> newRegistry() {
    ObjectRef<Registry> registry;
    registry = makeRef<Registry>();
    return registry;
}

/** A stored configuration list: queued "Attribute" records, as an archive hands them to Loader::load. */
void queueEntry(Attributes& list, const char* id, const Variant& value) {
    // The record itself has no name in the list; the id travels inside the Attribute. kAdopt hands
    // the new Attribute over to the list, so the caller must not release it.
    queueObjectAttribute(list, "", new Attribute(id, value, IAttributes::kShare), IAttributes::kAdopt);
}

// ---- the values the framework defines ----------------------------------------------------------------

TEST(ConfigurationDefaults, TheSystemValuesStartWithTheirDefaults) {
    struct Case {
        // A reference, because the test must look at the framework's own object and its cached
        // state.
        ConfigurationValue& value;
        const char* section;
        const char* key;
        std::int32_t expected;
    };
    // The table relies on no other test writing to these keys in the process-wide registry; a test
    // that needs to change one has to put the default back.
    const Case cases[] = {
        {SystemConfiguration::autoSnapDistance, "TimeEdit.Snapper", "autoSnapDistance", 25},
        {SystemConfiguration::magneticDistance, "TimeEdit.Snapper", "magneticDistance", 25},
        {SystemConfiguration::gridDominance, "TimeEdit.Snapper", "gridDominance", 10},
        {SystemConfiguration::autoscrollAlways, "TimeEdit.TimeLine", "autoscrollAlways", 0},
        {SystemConfiguration::timeOffsetFrames, "Media.TimeOffsetDisplayed", "Frames", 0},
        {SystemConfiguration::timeOffsetMusical, "Media.TimeOffsetDisplayed", "Musical", 0},
        {SystemConfiguration::timeOffsetSeconds, "Media.TimeOffsetDisplayed", "Seconds", 0},
        {SystemConfiguration::timeOffsetSamples, "Media.TimeOffsetDisplayed", "Samples", 0},
        {SystemConfiguration::tempoEnvelopeEnabled, "Media.Tempo", "envelopeEnabled", 0},
        {SystemConfiguration::toolMenuIconsEnabled, "Editing", "toolMenuIconsEnabled", 1},
        {SystemConfiguration::contextMenuSelectAll, "Editing", "contextMenu.selectAll", 1},
        {SystemConfiguration::contextMenuUndo, "Editing", "contextMenu.undo", 1},
        {SystemConfiguration::crossCursorEnabled, "Editing", "crossCursorEnabled", 1},
        {SystemConfiguration::undoStackLimit, "Zorv.Actions", "undoStackLimit", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.key);
        EXPECT_STREQ(c.value.getSection().str(), c.section);
        EXPECT_STREQ(c.value.getKey().str(), c.key);
        Variant stored;
        // The registry is asked before getInt is called, which shows that the definition alone
        // puts the default into the store, without waiting for a first read.
        ASSERT_TRUE(Registry::instance().getValue(stored, c.section, c.key));
        EXPECT_EQ(describeValue(stored), "int " + std::to_string(c.expected)); // booleans as 0 or 1
        EXPECT_EQ(c.value.getInt(), c.expected);
        // Any number but 0 reads as true, so the undo limit of -1 gives true while
        // autoscrollAlways with 0 gives false.
        EXPECT_EQ(c.value.getBool(), c.expected != 0);
    }
}

// ---- the registry ------------------------------------------------------------------------------------

TEST(ConfigurationRegistry, SetValueStoresAndAnnouncesTheChangeAtOnce) {
    ObjectRef<Registry> registry = newRegistry();
    ObjectRef<MessageLog> log;
    log = makeRef<MessageLog>();
    registry->addObserver(log.get());

    // The message names the section and the key but not the new value; a listener has to fetch
    // that from the registry.
    registry->setValue("TimeEdit.Snapper", "gridDominance", Variant(12));
    EXPECT_EQ(log->entries, "changed(TimeEdit.Snapper,gridDominance);");
    // The type may change with a write: the integer 12 gives way to a text under the same key.
    registry->setValue("TimeEdit.Snapper", "gridDominance", Variant("wide"));

    Variant value;
    ASSERT_TRUE(registry->getValue(value, "TimeEdit.Snapper", "gridDominance"));
    EXPECT_EQ(describeValue(value), "text wide");
    const Settings::Section* section = registry->getStore().findSection(String("TimeEdit.Snapper"));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section->getAttributes()->countAttributes(), 1); // replaced, not added
    // A registry announces its own end to its observers. As log is declared later, it lets go of
    // its reference before registry does, so it has to stop listening first.
    registry->removeObserver(log.get());
}

TEST(ConfigurationRegistry, ReadingAMissingValueCreatesNothing) {
    ObjectRef<Registry> registry = newRegistry();
    // Starts out filled so that the check for an empty value proves that a failed read clears the
    // old 7.
    Variant value(7);
    EXPECT_FALSE(registry->getValue(value, "Never.Written", "key"));
    EXPECT_TRUE(value.isEmpty());

    Variant property;
    // The property and the method below answer true even for a missing value. True only says that
    // the request was understood; the empty result tells that nothing is stored.
    EXPECT_TRUE(registry->getProperty(property, "value[Also.Never.key]"));
    Message call("getValue", Variant("Neither"), Variant("key"));
    Variant result;
    EXPECT_TRUE(registry->invokeMethod(result, call));
    // Checked after all three ways of reading, so a lookup that adds its section on demand would
    // be caught whichever path it came from.
    EXPECT_EQ(registry->getStore().countSections(), 0);

    registry->setValue("Written", "key", Variant(1));
    // Now the section exists and only the key is missing. The count of one attribute below shows
    // that the lookup did not add an empty entry for "other".
    EXPECT_FALSE(registry->getValue(value, "Written", "other"));
    EXPECT_EQ(registry->getStore().countSections(), 1);
    EXPECT_EQ(registry->getStore().findSection(String("Written"))->getAttributes()->countAttributes(), 1);

    // The same holds for the process-wide registry and the values read through it.
    EXPECT_FALSE(Registry::instance().getValue(value, "Test.NeverRead", "key"));
    EXPECT_EQ(Registry::instance().getStore().findSection(String("Test.NeverRead")), nullptr);
}

// A semicolon is added only when a text is already stored. With "a" stored, appending 5 gives "a"
// + ";" + no text, thus "a;". With the number 7 stored there is no text to join to, so appending
// "b" replaces it with plain "b".
TEST(ConfigurationRegistry, AppendValueJoinsTextsWithSemicolons) {
    struct Case {
        const char* what;
        Variant initial; // empty: nothing stored
        Variant appended;
        const char* expected;
    };
    const Case cases[] = {
        {"absent key", Variant(), Variant("b"), "text b"},
        {"one text", Variant("a"), Variant("b"), "text a;b"},
        {"a list", Variant("a;b"), Variant("c"), "text a;b;c"},
        {"a number appends no text", Variant("a"), Variant(5), "text a;"},
        {"a stored number counts as no text", Variant(7), Variant("b"), "text b"},
        {"nothing but a number", Variant(), Variant(5), "text "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<Registry> registry = newRegistry();
        // An empty initial value means that setValue is not called at all, so the key is truly
        // absent, not present with an empty value.
        if (!c.initial.isEmpty()) registry->setValue("XML.Parsers", "definitions", c.initial);
        registry->appendValue("XML.Parsers", "definitions", c.appended);
        Variant value;
        // Even the case with nothing but a number must leave an entry behind: it reads "text "
        // with no characters after the type, where an unset value would read "empty".
        ASSERT_TRUE(registry->getValue(value, "XML.Parsers", "definitions"));
        EXPECT_EQ(describeValue(value), c.expected);
    }
}

// Takes each id through splitID directly and then through a loader, so that both agree on where
// the section ends. An id needs a dot, but either side of it may be empty: "a." gives section "a"
// with an empty key, and ".k" the reverse.
TEST(ConfigurationRegistry, DocumentIdsSplitAtTheirLastDot) {
    struct Case {
        const char* id;
        const char* section; // null: the entry is skipped
        const char* key;
    };
    const Case cases[] = {
        {"GUI.ApplicationType", "GUI", "ApplicationType"},
        {"a.b.c", "a.b", "c"},
        {"GUI.Theme.StatusBarHeight", "GUI.Theme", "StatusBarHeight"},
        {"a.", "a", ""},
        {".k", "", "k"},
        // A key with a dot in it cannot be addressed by an id: the id names another section.
        {"Editing.contextMenu.undo", "Editing.contextMenu", "undo"},
        {"Editing", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        MutableCString section;
        MutableCString key;
        ASSERT_EQ(Registry::splitID(c.id, section, key), c.section != nullptr);

        // A new registry for each id keeps the section count and the log free of what the previous
        // case stored.
        ObjectRef<Registry> registry = newRegistry();
        ObjectRef<MessageLog> log;
        log = makeRef<MessageLog>();
        registry->addObserver(log.get());
        Loader loader;
        loader.setAttribute(c.id, Variant(1));
        // Applying to a given registry is separate from loading: load fills the process-wide one,
        // while apply writes wherever it is told to.
        loader.apply(*registry);
        if (!c.section) {
            // An id without a dot is passed over without a message and without an empty section
            // left behind.
            EXPECT_EQ(log->entries, "");
            EXPECT_EQ(registry->getStore().countSections(), 0);
        } else {
            EXPECT_STREQ(section.str(), c.section);
            EXPECT_STREQ(key.str(), c.key);
            // For "a.b.c" this is "changed(a.b,c);", the form that setValue sends as well.
            EXPECT_EQ(log->entries, std::string("changed(") + c.section + "," + c.key + ");");
            Variant value;
            EXPECT_TRUE(registry->getValue(value, c.section, c.key));
        }
        registry->removeObserver(log.get());
    }
}

TEST(ConfigurationRegistry, ValuePropertyNamesSectionAndKey) {
    ObjectRef<Registry> registry = newRegistry();
    registry->setValue("GUI.Theme", "StatusBarHeight", Variant(24));
    // Stored under two empty names so that "value[.]" has something to find: its id is a single
    // dot, which splits into an empty section and an empty key.
    registry->setValue("", "", Variant("bare"));
    struct Case {
        const char* name;
        // Whether getProperty accepts the name. A well-formed name for a missing value is still
        // answered, with an empty result; a name is refused when its id has no dot, its bracket is
        // not closed or its prefix differs, if only in case.
        bool answered;
        const char* expected;
    };
    // Text after the closing bracket is ignored, so the name with "tail" reads the same 24.
    const Case cases[] = {
        {"value[GUI.Theme.StatusBarHeight]", true, "int 24"},
        {"value[GUI.Theme.StatusBarHeight]tail", true, "int 24"},
        {"value[GUI.Theme.Missing]", true, "empty"},
        {"value[.]", true, "text bare"},
        {"value[Editing]", false, nullptr},
        {"value[]", false, nullptr},
        {"value[GUI.Theme.StatusBarHeight", false, nullptr},
        {"Value[GUI.Theme.StatusBarHeight]", false, nullptr},
        {"StatusBarHeight", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variant value;
        ASSERT_EQ(registry->getProperty(value, c.name), c.answered);
        if (c.answered) {
            EXPECT_EQ(describeValue(value), c.expected);
        }
    }
    Variant ignored;
    // Values can be read but not written through properties. The second read proves that the
    // refused call left 24 in place instead of 1.
    EXPECT_FALSE(registry->setProperty("value[GUI.Theme.StatusBarHeight]", Variant(1)));
    ASSERT_TRUE(registry->getProperty(ignored, "value[GUI.Theme.StatusBarHeight]"));
    EXPECT_EQ(describeValue(ignored), "int 24");
}

TEST(ConfigurationRegistry, GetValueMethodAnswersTheValueOrNothing) {
    ObjectRef<Registry> registry = newRegistry();
    registry->setValue("GUI.Theme", "StatusBarHeight", Variant(24));

    Message found("getValue", Variant("GUI.Theme"), Variant("StatusBarHeight"));
    Variant result;
    ASSERT_TRUE(registry->invokeMethod(result, found));
    EXPECT_EQ(describeValue(result), "int 24");

    // The result variable still holds 24 from the call before, so "empty" shows that the method
    // resets it when nothing is found.
    Message missing("getValue", Variant("GUI.Theme"), Variant("Width"));
    ASSERT_TRUE(registry->invokeMethod(result, missing));
    EXPECT_EQ(describeValue(result), "empty");

    // Too few arguments do not make the call fail: it counts as handled and yields an empty
    // result.
    Message noArguments("getValue");
    EXPECT_TRUE(registry->invokeMethod(result, noArguments));
    EXPECT_EQ(describeValue(result), "empty");
}

TEST(ConfigurationRegistry, AnswersItsInterfaceAndAClonesSharesTheStore) {
    ObjectRef<Registry> registry = newRegistry();
    IConfigurationRegistry* face = nullptr;
    ASSERT_EQ(registry->queryInterface(IConfigurationRegistry::iid, reinterpret_cast<void**>(&face)),
              kResultOk);
    // The static_cast gives the address of the interface part within the object, which need not be
    // the address of the object itself.
    EXPECT_EQ(face, static_cast<IConfigurationRegistry*>(registry.get()));
    // Gives back the reference that queryInterface handed out with the pointer.
    face->release();

    ObjectRef<Object> copy;
    // The clone arrives with a reference that belongs to the caller; adopt takes it over, so that
    // copy releases the twin at the end of the test.
    copy.adopt(registry->clone());
    auto* twin = static_cast<Registry*>(copy.get());
    // Written through the twin and read through the first registry: the two share one store, so a
    // clone is no snapshot and changes to it show up in its source.
    twin->setValue("Shared", "key", Variant(5));
    Variant value;
    ASSERT_TRUE(registry->getValue(value, "Shared", "key"));
    EXPECT_EQ(describeValue(value), "int 5");
    EXPECT_EQ(&twin->getStore(), &registry->getStore());
}

TEST(ConfigurationRegistry, DestructionAnnouncesDestroyedAndLeavesTheProcessWideOneAlone) {
    // Fetched first so that a process-wide registry surely exists, and its address can be compared
    // after the other one is gone.
    Registry& processWide = Registry::instance();
    ObjectRef<MessageLog> log;
    log = makeRef<MessageLog>();
    auto* registry = new Registry;
    registry->addObserver(log.get());
    // Drops the only reference, which ends the registry and sends the message. The observer is
    // therefore not removed afterwards: there is no registry left to call.
    registry->release();
    EXPECT_EQ(log->entries, "destroyed;");
    EXPECT_EQ(Registry::peekInstance(), &processWide);
    EXPECT_EQ(ClassList::instance().findByName("Registry"), nullptr); // not creatable by name
}

// ---- configuration values ----------------------------------------------------------------------------

TEST(ConfigurationValues, AValueLoadedBeforeTheDefinitionWins) {
    Attributes stored;
    queueEntry(stored, "Test.Early.distance", Variant(40));
    Loader loader;
    // Loading also applies the list, so 40 is in the process-wide registry before the value below
    // is defined. Defined in the other order, this would test a change and not a start value.
    ASSERT_TRUE(loader.load(Storage(stored)));
    // The 25 is used only when the key has no entry yet; here the stored 40 stays.
    ConfigurationValue value("Test.Early", "distance", 25);
    EXPECT_EQ(value.getInt(), 40);
}

TEST(ConfigurationValues, ADefinedValueFollowsALaterLoad) {
    // The process-wide registry keeps what earlier runs stored: a section of this run's own.
    static int run = 0;
    const std::string section = "Test.Late" + std::to_string(++run);
    ConfigurationValue value(section.c_str(), "distance", 25);
    ObjectRef<MessageLog> log;
    log = makeRef<MessageLog>();
    value.addObserver(log.get());

    // This read fills the cache. Without it there would be nothing for the later load to
    // invalidate, and isLoaded would prove little.
    EXPECT_EQ(value.getInt(), 25);
    Attributes stored;
    queueEntry(stored, (section + ".distance").c_str(), Variant(40));
    Loader loader;
    ASSERT_TRUE(loader.load(Storage(stored)));
    // The change only drops the cached number; the next getInt fetches 40 from the registry and
    // caches it, which is why isLoaded is true again further down.
    EXPECT_FALSE(value.isLoaded());
    // A value's own message carries no arguments, unlike the registry's, since the listener
    // already knows which value it watches.
    EXPECT_EQ(log->entries, "changed;");
    EXPECT_EQ(value.getInt(), 40);

    // Changes of other keys, or of the same key in another section, leave the cached value alone.
    Registry::instance().setValue(section.c_str(), "other", Variant(1));
    // With "Test.Late1" as the section this writes to "Test.Late1x", so a comparison by prefix
    // instead of the whole name would wrongly drop the cache.
    Registry::instance().setValue((section + "x").c_str(), "distance", Variant(1));
    EXPECT_TRUE(value.isLoaded());
    EXPECT_EQ(log->entries, "changed;");
    value.removeObserver(log.get());
}

// Booleans follow from the integer, not from the stored number: 0.5 is cut to 0 and reads false,
// while -1.9 is cut to -1 and reads true. A wide integer keeps its low 32 bits, so 0x100000003
// becomes 3.
TEST(ConfigurationValues, StoredValuesReadAsIntegersAndBooleans) {
    struct Case {
        const char* what;
        Variant stored;
        std::int32_t integer;
        bool boolean;
    };
    const Case cases[] = {
        {"a half is false", Variant(0.5), 0, false},
        {"two is true", Variant(2), 2, true},
        {"minus one is true", Variant(-1), -1, true},
        {"a double truncated towards zero", Variant(-1.9), -1, true},
        {"a text reads 0", Variant("1"), 0, false},
        {"the low 32 bits", Variant(std::int64_t{0x100000003}), 3, true},
    };
    // The default 9 matches none of the expected integers, and one value object serves all cases,
    // so each pass also checks that the cache follows the latest write.
    ConfigurationValue value("Test.Read", "number", 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registry::instance().setValue("Test.Read", "number", c.stored);
        EXPECT_EQ(value.getInt(), c.integer);
        EXPECT_EQ(value.getBool(), c.boolean);
    }
}

TEST(ConfigurationValues, ADefinitionKeepsAnEarlierValueAndSendsNothing) {
    Registry::instance().setValue("Test.Twice", "limit", Variant(3));
    ObjectRef<MessageLog> log;
    log = makeRef<MessageLog>();
    // Attached after the 3 is stored, so the log hears only what the two definitions below might
    // send.
    Registry::instance().addObserver(log.get());
    ConfigurationValue second("Test.Twice", "limit", 8);
    // No entry exists for this key, so the default 8 applies, yet without a message: listeners
    // hear of changes, not of definitions.
    ConfigurationValue fresh("Test.Twice", "fresh", 8);
    EXPECT_EQ(log->entries, "");
    EXPECT_EQ(second.getInt(), 3);
    EXPECT_EQ(fresh.getInt(), 8);
    // The process-wide registry lives on after log, so the log must be taken off before the test
    // returns.
    Registry::instance().removeObserver(log.get());
}

// ---- the loader --------------------------------------------------------------------------------------

TEST(ConfigurationLoader, AStoredListFillsTheProcessWideRegistry) {
    Attributes stored;
    queueEntry(stored, "Test.Doc.size", Variant(12));
    queueObjectAttribute(stored, "", new Attributes, IAttributes::kAdopt); // not an entry: dropped
    stored.queueAttribute("", Variant("loose text"));                      // not an object: dropped
    queueEntry(stored, "NoDot", Variant(1));                               // kept, but not applied
    queueEntry(stored, "Test.Doc.name", Variant("wide"));

    ObjectRef<MessageLog> log;
    log = makeRef<MessageLog>();
    Registry::instance().addObserver(log.get());
    ObjectRef<Object> made;
    // The loader is registered under the name "Configuration", which differs from its C++ class
    // name; documents refer to it by the registered one.
    made.adopt(ClassList::instance().createObject("Configuration"));
    ASSERT_NE(made.get(), nullptr);
    ASSERT_TRUE(made->canCast(Loader::typeInfo));
    auto* loader = static_cast<Loader*>(made.get());
    // Present before the load to show that loading replaces the loader's contents and does not add
    // to them.
    loader->setAttribute("Old.entry", Variant(1));
    // Records of the wrong kind do not make the load fail; they are skipped and the rest is taken.
    EXPECT_TRUE(loader->load(Storage(stored)));
    Registry::instance().removeObserver(log.get());

    // Messages come in the order of the list. "NoDot" sends none, as it names no section.
    EXPECT_EQ(log->entries, "changed(Test.Doc,size);changed(Test.Doc,name);");
    // The three are size, NoDot and name: an entry that cannot be applied is still kept, so that
    // saving the loader again would not lose it.
    EXPECT_EQ(loader->countAttributes(), 3);
    EXPECT_FALSE(loader->contains("Old.entry"));
    Variant value;
    ASSERT_TRUE(Registry::instance().getValue(value, "Test.Doc", "size"));
    EXPECT_EQ(describeValue(value), "int 12");
    ASSERT_TRUE(Registry::instance().getValue(value, "Test.Doc", "name"));
    EXPECT_EQ(describeValue(value), "text wide");
}

TEST(ConfigurationLoader, SavesTheFormItLoads) {
    Loader original;
    original.setAttribute("Test.Saved.first", Variant(1));
    original.setAttribute("Test.Saved.second", Variant("two"));
    Attributes stored;
    ASSERT_TRUE(original.save(Storage(stored)));

    Loader copy;
    ASSERT_TRUE(copy.load(Storage(stored)));
    EXPECT_TRUE(copy.equals(original));
    Variant value;
    // Reading back through the registry shows that load applied the entries too; original was only
    // saved and wrote nothing there.
    ASSERT_TRUE(Registry::instance().getValue(value, "Test.Saved", "second"));
    EXPECT_EQ(describeValue(value), "text two");
}

/** An archive that reads and writes nothing: enough to ask which classes it may create. */
class NullArchive : public Archive {
public:
    explicit NullArchive(IStream& stream) : Archive(stream) {}
    std::int32_t getFormat() const override { return kXml; }
    bool saveObject(const char*, Attributes&) override { return false; }
    bool loadObject(const char*, Attributes&) override { return false; }
};

TEST(ConfigurationLoader, DocumentsFromOutsideCannotCreateIt) {
    // A loader writes into the process-wide registry as it loads: outside data must not be able to make one.
    const ClassFilter& data = ClassFilter::dataClasses();
    EXPECT_FALSE(data.allows(Loader::typeInfo));
    // The filter is asked by type and by both names, the registered one and that of the C++ class,
    // so that neither spelling lets the loader in.
    EXPECT_FALSE(data.allows("Configuration"));
    EXPECT_FALSE(data.allows("Loader"));

    std::string output;
    // The callback writes into a local string, so it has to be taken off again before that string
    // goes away.
    ZorvSetDebugOutput([&output](std::string_view text) { output += text; });
    MemoryStream stream;
    NullArchive archive(stream);
    archive.setClassFilter(&data);
    EXPECT_EQ(archive.createObject("Configuration"), nullptr);
    ZorvSetDebugOutput({});
    // A refusal is not silent: besides the null result, the debug output names the class that was
    // turned down.
    EXPECT_NE(output.find("Configuration"), std::string::npos);

    // The program's own documents, read without a filter, still make it.
    archive.setClassFilter(nullptr);
    ObjectRef<Object> own;
    own.adopt(archive.createObject("Configuration"));
    ASSERT_NE(own.get(), nullptr);
    EXPECT_TRUE(own->isClass(Loader::typeInfo));
}

TEST(ConditionalDefinitionsRegistryTest, DefinitionsComeFromTheConfigurationRegistry) {
    // Set before the conditions object is made, so the test holds whether it reads the list on
    // construction or on evaluation. The semicolon separates two names, the same form that
    // appendValue builds.
    Registry::instance().setValue("XML.Parsers", "definitions", Variant("FEATURE_X;FEATURE_Y"));
    ConditionalDefinitions conditions;
    conditions.evaluate(String("defined"), String("FEATURE_Y"));
    EXPECT_FALSE(conditions.isExcluded());
    // Each evaluation replaces the outcome of the one before: FEATURE_Y is in the list and
    // includes, FEATURE_Z is not and excludes.
    conditions.evaluate(String("defined"), String("FEATURE_Z"));
    EXPECT_TRUE(conditions.isExcluded());
    // The registry is shared by the whole process, so the two names are removed again for tests
    // that run later.
    Registry::instance().setValue("XML.Parsers", "definitions", Variant(""));
}

} // namespace
} // namespace tz

/*
 * Checks how preset descriptors and locations travel from presets into a record store and back out
 * through folder, class, search and single-file queries. Most tests share a fixture that holds a
 * store at a memory URL: records are queued with addItem, written by a forced commit and then read
 * back, since a query sees written rows and not pending ones. Tests that need an older table or a
 * damaged file use a temporary folder instead and keep each store in a scope of its own, so that
 * it is closed before the file is opened again or compared. Many expected lists rely on rows
 * coming back in the order they were added.
 */
#include "library/presets/index/PresetQueries.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/url/tests/FileTestSupport.h"
#include "library/presets/model/Preset.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/files/RecordStore.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace tz {
namespace {

/** A preset with meta information that describes itself as a fixed blob. */
class DescribedPreset : public Preset {
public:
    explicit DescribedPreset(std::string blob = "description bytes") : blob(std::move(blob)) {}
    IAttributes* getMetaInfo() override { return metaInfo.get(); }
    // Succeeds only if the whole blob was written, so a short write counts as a failure. In
    // failing mode four bytes reach the stream before false is returned, which lets a test check
    // that the caller drops a half-written description.
    bool saveDescription(IPresetDescriptorData& data) override {
        IStream* stream = data.getDataStream();
        if (failing && stream) stream->write("part", 4); // fails part way
        if (failing) return false;
        return stream && stream->write(blob.data(), static_cast<std::int32_t>(blob.size())) ==
                             static_cast<std::int32_t>(blob.size());
    }
    // Public so that tests can fill it directly. getMetaInfo hands out a plain pointer to this
    // same object, so later changes are seen by whoever asks the preset.
    ObjectRef<Attributes> metaInfo = makeRef<Attributes>();
    std::string blob;
    bool failing = false;
};

// Rewinds before reading because the position belongs to the stream and an earlier reader may have
// left it at the end; the stream is left at its end again. A null stream gives "(none)", which
// keeps "no data" apart from a stream with no bytes, which gives "".
std::string bytesOf(IStream* stream) {
    if (!stream) return "(none)";
    stream->seek(0, 0);
    std::string text;
    char buffer[256];
    while (std::int32_t count = stream->read(buffer, sizeof buffer)) {
        // A negative count is nonzero and so enters the loop. It has to stop here, before the cast
        // to size_t would turn it into a huge length.
        if (count < 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

// Filled by position in brace lists, so changing the field order silently shifts the values of
// every record below. Fields without a value are given as "" rather than null.
struct Record {
    const char* url;
    const char* title;
    const char* classID;
    const char* category;
    const char* vendor;
    const char* creator;
    const char* subFolder;
};

class IndexFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink writes into this fixture, so it must not outlive it; TearDown removes it.
        ZorvSetDebugOutput([this](std::string_view text) { output += text; });
    }
    // Members are destroyed in reverse order, output before store. Removing the sink here keeps a
    // message sent while the store closes from being appended to a destroyed string.
    void TearDown() override { ZorvSetDebugOutput(nullptr); }

    // Only queues the record; commit() writes it. A failing assertion leaves this helper but not
    // the calling test, which carries on without the record.
    void add(const Record& record, const char* blob = nullptr) {
        auto descriptor = makeRef<PresetDescriptor>();
        descriptor->setUrl(Url(String(record.url)));
        descriptor->setTitle(String::fromUTF8(record.title));
        descriptor->setClassID(String(record.classID));
        descriptor->setCategory(String(record.category));
        descriptor->setVendor(String(record.vendor));
        descriptor->setCreator(String(record.creator));
        descriptor->setSubFolder(String::fromUTF8(record.subFolder));
        // Without a blob the data stream is not even asked for, so the descriptor stays one
        // without data. The length is taken up to the first zero byte: "blob\0with zero" writes
        // the 4 bytes "blob".
        if (blob)
            descriptor->getDataStream()->write(blob, static_cast<std::int32_t>(std::string(blob).size()));
        ASSERT_TRUE(store.addItem(descriptor.get()));
    }
    // Forced, so that a handful of records is written although it is far below a batch. The
    // captured debug output is printed on failure.
    void commit() { ASSERT_TRUE(store.commit(true)) << output; }

    // A null condition selects every descriptor. A query that yields no cursor looks the same as
    // one without matches: both give an empty list. Titles are copied out before the cursor is
    // released, and their order is the cursor's.
    std::vector<std::string> titlesWhere(Condition* condition) {
        std::vector<std::string> titles;
        Iterator* cursor = store.query(PresetDescriptor::typeInfo, condition);
        if (!cursor) return titles;
        while (!cursor->done())
            if (auto* descriptor = unknown_cast<PresetDescriptor>(cursor->nextObject()))
                titles.push_back(descriptor->getTitle().toUTF8());
        cursor->release();
        return titles;
    }

    PresetDescriptorStore store{Url::makeMemoryUrl(String("tests"), String("presets"))};
    std::string output;
};

// ---- records ---------------------------------------------------------------------------------------------

TEST(PresetDescriptorTest, TimeKeyCountsEveryMonthAs31Days) {
    // Months are counted from January of year 1 as year * 12 + month - 13, and each takes 31 days.
    // For 2024-03-05 that is month 24278, day 24278 * 31 + 5 = 752623, and with 10:20:30 as 37230
    // seconds the key is 752623 * 86400 + 37230 = 65026664430. Keys therefore keep the order of
    // times but their differences are not real durations: 29 February and 1 March lie three days
    // apart.
    const struct {
        DateTime time;
        std::int64_t expected;
    } cases[] = {
        {DateTime(2024, 3, 5, 10, 20, 30),
         ((2024LL * 12 + 3 - 13) * 31 + 5) * 86400 + (10 * 60 + 20) * 60 + 30},
        {DateTime(2024, 3, 5, 10, 20, 31),
         ((2024LL * 12 + 3 - 13) * 31 + 5) * 86400 + (10 * 60 + 20) * 60 + 31},
        {DateTime(1900, 1, 1), ((1900LL * 12 + 1 - 13) * 31 + 1) * 86400},
        // The day part times 86400 does not fit 32 bits.
        {DateTime(9999, 12, 31, 23, 59, 59), ((9999LL * 12 + 12 - 13) * 31 + 31) * 86400 + 86399},
    };
    // The year is printed on failure to tell the cases apart.
    for (const auto& [time, expected] : cases)
        EXPECT_EQ(encodeModifiedTime(time), expected) << time.year;
    EXPECT_NE(encodeModifiedTime(DateTime(2024, 3, 5, 10, 20, 30)),
              encodeModifiedTime(DateTime(2024, 3, 5, 10, 20, 31)));
}

TEST_F(IndexFixture, DescriptorsAndLocationsComeBackFromTheStore) {
    add({"file:///lib/Pads/Warm.preset", "Warm", "{11111111-2222-3333-4444-555555555555}", "Synth", "Zorv",
         "Anna", "Pads"},
        "blob\0with zero");
    // Has neither a class ID nor a blob, to show that missing values survive the round trip as
    // missing.
    add({"file:///lib/Pads/Bare.preset", "Bare", "", "Synth", "", "", ""});
    auto location = makeRef<PresetLocation>();
    location->setUrl(Url(String("file:///lib/"), IUrl::kFolder));
    location->setSubFolder(String("Factory"));
    // Set before the location is added, so that reading back 0 below proves the flags were left
    // out and not merely unset.
    location->setFlags(PresetLocation::kNew | PresetLocation::kTitleChanged);
    ASSERT_TRUE(store.addItem(location.get()));
    commit();

    std::vector<ObjectRef<PresetDescriptor>> found =
        queryFolder(store, Url(String("file:///lib/Pads/"), IUrl::kFolder));
    ASSERT_EQ(found.size(), 2u);
    // A reference into an object that the vector keeps alive, so found must stay untouched while
    // warm is used. Index 0 relies on rows coming back in the order they were added.
    const PresetDescriptor& warm = *found[0];
    EXPECT_EQ(warm.getTitle().toUTF8(), "Warm");
    EXPECT_EQ(warm.getClassID().toUTF8(), "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(warm.getCategory().toUTF8(), "Synth");
    EXPECT_EQ(warm.getVendor().toUTF8(), "Zorv");
    EXPECT_EQ(warm.getCreator().toUTF8(), "Anna");
    EXPECT_EQ(warm.getSubFolder().toUTF8(), "Pads");
    // Just the four bytes before the zero, because add() measures the blob as a C string; zero
    // bytes inside data are covered by DescriptionBytesAreKeptAsABlob.
    EXPECT_EQ(bytesOf(warm.getData()), "blob");
    EXPECT_EQ(found[1]->getData(), nullptr) << "no data stays no data";

    // The store now holds records of two types. The type info selects the location, so the first
    // object is it and not one of the descriptors.
    Iterator* cursor = store.query(PresetLocation::typeInfo);
    ASSERT_NE(cursor, nullptr);
    auto* loaded = unknown_cast<PresetLocation>(cursor->nextObject());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getSubFolder().toUTF8(), "Factory");
    EXPECT_EQ(loaded->getFlags(), 0u) << "flags are never stored";
    cursor->release();
}

TEST_F(IndexFixture, TheIndexWritesInBatchesOfAThousand) {
    // A scan commits without force after every folder: below a batch nothing is written yet.
    std::vector<ObjectRef<PresetDescriptor>> made;
    for (int at = 0; at < PresetDescriptorStore::kIndexBatchSize; at++) {
        auto descriptor = makeRef<PresetDescriptor>();
        descriptor->setUrl(Url(String::fromUTF8("file:///lib/p" + std::to_string(at) + ".preset")));
        ASSERT_TRUE(store.addItem(descriptor.get()));
        // The index is zero based, so at kIndexBatchSize - 2 there are kIndexBatchSize - 1 records
        // queued: one short of a batch.
        if (at == PresetDescriptorStore::kIndexBatchSize - 2) {
            // Returns true although nothing is written: holding records back is no failure. The
            // pending count and the empty query result below show that they are still waiting.
            EXPECT_TRUE(store.commit(false));
            EXPECT_EQ(store.countPending(), PresetDescriptorStore::kIndexBatchSize - 1);
            EXPECT_TRUE(titlesWhere(nullptr).empty());
        }
    }
    // The loop has added the last missing record, so the same unforced call now reaches the batch
    // size and writes everything.
    EXPECT_TRUE(store.commit(false));
    EXPECT_EQ(store.countPending(), 0);
    EXPECT_EQ(titlesWhere(nullptr).size(), static_cast<std::size_t>(PresetDescriptorStore::kIndexBatchSize));
}

TEST_F(IndexFixture, DescriptionBytesAreKeptAsABlob) {
    // The explicit length keeps the zero inside the text from ending the string. The bytes ff and
    // 80 are not valid UTF-8 here, so a path that treated the data as text could not return them
    // unchanged.
    const std::string bytes("de\0scr\xff\x80iption\0", 14);
    auto descriptor = makeRef<PresetDescriptor>();
    descriptor->setUrl(Url(String("file:///lib/Pads/Binary.preset")));
    descriptor->setTitle(String("Binary"));
    descriptor->getDataStream()->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    ASSERT_TRUE(store.addItem(descriptor.get()));
    commit();

    // Goes past the descriptor's own loading to see the raw row. Reading through the store alone
    // could not tell a blob from an encoded text that is decoded on the way back.
    IRecordStore* engine = store.getBackend();
    ASSERT_NE(engine, nullptr);
    // The cursor arrives with a reference that the caller owns, hence adoptRef; a plain copy would
    // add a second one and leak.
    ObjectRef<IRecordCursor> rows = adoptRef(engine->query("PresetDescriptor", nullptr));
    ASSERT_TRUE(rows);
    std::int64_t rowId = -1;
    RecordFields fields;
    ASSERT_TRUE(rows->next(rowId, fields));
    // Stays false when the row has no "data" field at all, so a missing column fails the test just
    // like a wrong value.
    bool storedAsBlob = false;
    for (const RecordField& field : fields)
        if (field.name == "data") storedAsBlob = field.value == RecordValue::makeBlob(bytes);
    EXPECT_TRUE(storedAsBlob) << "the bytes themselves, not a text form of them";
    // Gives the cursor back before the store runs its own query on the same backend.
    rows.reset();

    ObjectRef<PresetDescriptor> found = findDescriptor(store, Url(String("file:///lib/Pads/Binary.preset")));
    ASSERT_TRUE(found);
    EXPECT_EQ(bytesOf(found->getData()), bytes);
}

// Rows are put straight into the backend because the store itself writes data as a blob and could
// not produce these forms. "YWJj" is base64 for "abc". Text that does not decode and values of
// another kind must still give a loaded descriptor, only one without data.
TEST_F(IndexFixture, DataOfEarlierStoresIsReadFromItsText) {
    IRecordStore* engine = store.getBackend();
    ASSERT_NE(engine, nullptr);
    const struct {
        const char* title;
        RecordValue data;
        const char* expected;
    } cases[] = {
        {"base64 text", RecordValue::makeText("YWJj"), "abc"},
        {"text that does not decode", RecordValue::makeText("not base64!"), "(none)"},
        {"a number", RecordValue::makeInteger(7), "(none)"},
    };
    for (const auto& entry : cases) {
        // The insert reports the new row's number through this variable; the test needs the call
        // to succeed but not the number.
        std::int64_t rowId = -1;
        ASSERT_TRUE(engine->insert("PresetDescriptor",
                                   {{"url", RecordValue::makeText(std::string("file:///old/") + entry.title)},
                                    {"title", RecordValue::makeText(entry.title)},
                                    {"data", entry.data}},
                                   rowId));
    }
    Iterator* cursor = store.query(PresetDescriptor::typeInfo);
    ASSERT_NE(cursor, nullptr);
    // Walks the cases in step with the cursor, so it depends on rows coming back in insertion
    // order; the title check catches a slip before the data is compared.
    for (const auto& entry : cases) {
        auto* loaded = unknown_cast<PresetDescriptor>(cursor->nextObject());
        ASSERT_NE(loaded, nullptr) << entry.title;
        EXPECT_EQ(loaded->getTitle().toUTF8(), entry.title);
        EXPECT_EQ(bytesOf(loaded->getData()), entry.expected) << entry.title;
    }
    cursor->release();
}

TEST(PresetDescriptorTest, ObjectStorageKeepsDataAsAnObjectValue) {
    auto descriptor = makeRef<PresetDescriptor>();
    descriptor->setTitle(String("Warm"));
    descriptor->setCategory(String("Synth"));
    // Stands in for a file: save fills this list through a Storage and load reads from the same
    // list through a new one.
    auto list = makeRef<Attributes>();
    {
        Storage storage(*list);
        ASSERT_TRUE(descriptor->save(storage));
    }
    // Saving writes the "data" entry even when there is no stream. Loading must then recognise the
    // empty object as no data instead of failing.
    Variant data;
    ASSERT_TRUE(list->getAttribute(data, "data"));
    EXPECT_TRUE(data.isObject()) << "an empty object value without data";
    auto loaded = makeRef<PresetDescriptor>();
    {
        Storage storage(*list);
        ASSERT_TRUE(loaded->load(storage));
    }
    EXPECT_EQ(loaded->getData(), nullptr) << "an object that is no stream gives no data";
    EXPECT_EQ(loaded->getCategory().toUTF8(), "Synth");

    // Asking for the data stream gives the descriptor one to write to, so the second save takes
    // the path with data. The same loaded object is used again, which also shows that a later load
    // replaces its earlier state of no data.
    descriptor->getDataStream()->write("abc", 3);
    auto withData = makeRef<Attributes>();
    {
        Storage storage(*withData);
        ASSERT_TRUE(descriptor->save(storage));
    }
    {
        Storage storage(*withData);
        ASSERT_TRUE(loaded->load(storage));
    }
    EXPECT_EQ(bytesOf(loaded->getData()), "abc");
    // A clone shares the stream.
    ObjectRef<PresetDescriptor> copy = adoptRef(static_cast<PresetDescriptor*>(descriptor->clone()));
    // Compares pointers, not bytes: content written or a position moved through one of the two
    // descriptors shows in the other.
    EXPECT_EQ(copy->getData(), descriptor->getData());
}

TEST(PresetDescriptorTest, AssignFromPresetAndSubFolderBack) {
    auto preset = makeRef<DescribedPreset>();
    // Refers to the preset's own attributes, so what is set here is what assignFromPreset reads,
    // and what writeSubFolderToMetaInfo writes can be read back from it.
    Attributes& meta = *preset->metaInfo;
    MetaInfo::setTitle(meta, String("Warm"));
    Attributes::setString(meta, MetaInfo::kClassCategory, String("Synth"));
    Attributes::setString(meta, MetaInfo::kClassID, String("{11111111-2222-3333-4444-555555555555}"));
    Attributes::setString(meta, MetaInfo::kClassVendor, String("Zorv"));
    Attributes::setString(meta, MetaInfo::kCreator, String("Anna"));
    Attributes::setString(meta, MetaInfo::kGenerator, String("Gen/1"));
    Attributes::setString(meta, MetaInfo::kSubFolder, String("Pads/Soft"));
    auto descriptor = makeRef<PresetDescriptor>();
    ASSERT_TRUE(
        assignFromPreset(*descriptor, *preset, Url(String("file:///lib/Warm.preset")), DateTime(2024, 3, 5)));
    EXPECT_EQ(descriptor->getTitle().toUTF8(), "Warm");
    EXPECT_EQ(descriptor->getGenerator().toUTF8(), "Gen/1");
    EXPECT_EQ(descriptor->getSubFolder().toUTF8(), "Pads/Soft");
    EXPECT_EQ(descriptor->getModified(), encodeModifiedTime(DateTime(2024, 3, 5)));
    EXPECT_EQ(bytesOf(descriptor->getData()), "description bytes");

    // The direction is now reversed, from descriptor to preset. An empty sub folder means nothing
    // to write, so it cannot be used to clear the one in the meta information.
    descriptor->setSubFolder(String());
    writeSubFolderToMetaInfo(*descriptor, *preset);
    String kept;
    Attributes::readString(meta, kept, MetaInfo::kSubFolder);
    EXPECT_EQ(kept.toUTF8(), "Pads/Soft") << "an empty sub folder leaves the meta information alone";
    descriptor->setSubFolder(String("Leads"));
    writeSubFolderToMetaInfo(*descriptor, *preset);
    Attributes::readString(meta, kept, MetaInfo::kSubFolder);
    EXPECT_EQ(kept.toUTF8(), "Leads");
}

// The descriptor already holds 21 bytes and its stream stands at the end. Writing "new" on from
// there would give "the first descriptionnew", and rewinding without cutting off the rest would
// give "new first description"; the cases rule out both. When the second description fails,
// neither the old bytes nor the partial "part" may remain.
TEST(PresetDescriptorTest, FillingAgainReplacesTheDescription) {
    const struct {
        const char* what;
        std::string second; // empty: the second description fails
        bool described;
        const char* expected;
    } cases[] = {
        {"shorter", "new", true, "new"},
        {"longer", "a much longer description", true, "a much longer description"},
        {"failing", "", false, "(none)"},
    };
    for (const auto& c : cases) {
        auto preset = makeRef<DescribedPreset>("the first description");
        MetaInfo::setTitle(*preset->metaInfo, String("Warm"));
        auto descriptor = makeRef<PresetDescriptor>();
        const Url url(String("file:///lib/Warm.preset"));
        ASSERT_TRUE(assignFromPreset(*descriptor, *preset, url, DateTime(2024, 3, 5)));
        bytesOf(descriptor->getData()); // a reader leaves the stream at its end
        preset->blob = c.second;
        preset->failing = !c.described;
        // The return value follows the description: when it cannot be saved, the whole call
        // reports false.
        EXPECT_EQ(assignFromPreset(*descriptor, *preset, url, DateTime(2024, 3, 6)), c.described) << c.what;
        EXPECT_EQ(bytesOf(descriptor->getData()), c.expected) << c.what;
    }
}

// ---- class selection and keys ----------------------------------------------------------------------------

constexpr const char* kEcho = "{0A1B2C3D-0000-4000-8000-00000000E0C0}";
// A well-formed ID that is not registered by the tests here. It serves as the alternative ID and
// as a class unknown to the plug-in manager.
constexpr const char* kOldEcho = "{0A1B2C3D-0000-4000-8000-0000000001D0}";

class ClassFixture : public IndexFixture {
protected:
    // The base SetUp must run first because it installs the output capture that commit() prints.
    // The order of the records matters: titles, sub folders and class keys are compared as lists
    // in this order.
    void SetUp() override {
        IndexFixture::SetUp();
        add({"file:///p/a.preset", "Echo A", kEcho, "Delay", "", "", "Short"});
        add({"file:///p/b.preset", "Echo Old", kOldEcho, "Delay", "", "", "Long"});
        add({"file:///p/c.preset", "Plain Delay", "", "Delay", "", "", "Short"});
        add({"file:///p/d.preset", "Odd", "{not-a-class}", "Delay", "", "", ""});
        add({"file:///p/e.preset", "Synth", "", "Synth", "", "", "Pads"});
        add({"file:///p/f.preset", "Synth Two", "", "Synth", "", "", "Pads"}); // its category is listed once
        commit();
    }
    // A null argument leaves the attribute out, while "" sets an empty one. The difference is what
    // the case of the empty alternative tests.
    ObjectRef<Attributes> classInfo(const char* classID, const char* category,
                                    const char* alternative = nullptr) {
        auto meta = makeRef<Attributes>();
        if (classID) Attributes::setString(*meta, MetaInfo::kClassID, String(classID));
        if (category) Attributes::setString(*meta, MetaInfo::kClassCategory, String(category));
        if (alternative) Attributes::setString(*meta, "Class:AltClassID", String(alternative));
        return meta;
    }
};

TEST_F(ClassFixture, ClassConditionsSelectTheClass) {
    const struct {
        const char* what;
        ObjectRef<Attributes> meta;
        std::vector<std::string> titles;
    } cases[] = {
        {"category without class ID",
         classInfo(nullptr, "Delay"),
         {"Echo A", "Echo Old", "Plain Delay", "Odd"}},
        {"class ID", classInfo(kEcho, "Delay"), {"Echo A"}},
        {"class ID or its alternative", classInfo(kEcho, "Delay", kOldEcho), {"Echo A", "Echo Old"}},
        {"empty alternative is none", classInfo(kEcho, "Delay", ""), {"Echo A"}},
    };
    for (const auto& [what, meta, titles] : cases) {
        // A class ID takes the place of the category instead of narrowing it: with kEcho and
        // "Delay" the result is "Echo A" and not the four Delay records. Without an ID the
        // category alone decides, whatever class the rows name.
        ObjectRef<Condition> condition = makeClassCondition(*meta);
        EXPECT_EQ(titlesWhere(condition.get()), titles) << what;
    }
    EXPECT_EQ(presetClassKey(*classInfo(kEcho, "Delay")).toUTF8(), kEcho);
    EXPECT_EQ(presetClassKey(*classInfo(nullptr, "Delay")).toUTF8(), "Delay");

    std::vector<String> folders;
    // Each name is listed once, in the order first met: a gives "Short", b "Long", c repeats
    // "Short" and d adds the empty name. The temporary attributes live until the end of this
    // statement, long enough for the call.
    collectSubFolders(store, folders, classInfo(nullptr, "Delay").get());
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0].toUTF8(), "Short");
    EXPECT_EQ(folders[1].toUTF8(), "Long");
    EXPECT_EQ(folders[2].toUTF8(), "");
    // Emptied so that the count below is the second call's own. A null kind takes in every record,
    // and the two Synth rows add "Pads" once, which makes 4.
    folders.clear();
    collectSubFolders(store, folders, nullptr);
    EXPECT_EQ(folders.size(), 4u);
}

TEST_F(ClassFixture, ClassKeysListIDsThenCategories) {
    PlugInClassDescription description;
    UID echo;
    ASSERT_TRUE(echo.fromCString(kEcho));
    description.classID = echo;
    description.name = "Echo";
    // The factory returns null because only the registration matters here. The result is kept so
    // that a class registered by someone else is not removed at the end.
    const bool registered =
        ZorvGetPlugInManager().registerFactory(description, []() -> IUnknown* { return nullptr; });
    // IDs come first in record order, then categories, each once. Records with an empty class ID
    // contribute just their category.
    rebuildClassKeys(store);
    std::vector<std::string> keys;
    for (const String& key : store.getClassKeys())
        keys.push_back(key.toUTF8());
    // The known class resolves to itself and is not listed twice; an unparsable ID is listed but not
    // resolved.
    EXPECT_EQ(keys, (std::vector<std::string>{kEcho, kOldEcho, "{not-a-class}", "Delay", "Synth"}));
    // The plug-in manager is shared by the whole process, so the class has to be taken out again.
    // The checks above use EXPECT, which does not return, so a mismatch still gets here.
    if (registered) ZorvGetPlugInManager().unregisterFactory(echo);
}

// ---- search ----------------------------------------------------------------------------------------------

class SearchFixture : public IndexFixture {
protected:
    // Each record serves a contrast: the second "Warm Pad" belongs to C2 and shows up if the class
    // restriction is lost, "Plucked" is found by "pad" through its folder alone, and "100%" holds
    // a character that could act as a wildcard.
    void SetUp() override {
        IndexFixture::SetUp();
        add({"file:///p/warm.preset", "Warm Pad", "C1", "", "Zorv", "Anna", "Pads/Soft"});
        add({"file:///p/lead.preset", "Bright Lead", "C1", "", "Acme", "", "Leads"});
        add({"file:///p/wet.preset", "Pad 100% wet", "C1", "", "", "", "Fx"});
        add({"file:///p/other.preset", "Warm Pad", "C2", "", "", "", ""});
        add({"file:///p/pluck.preset", "Plucked", "C1", "", "", "", "Keys/Pads"});
        add({"file:///p/cat.preset", "Warm Keys", "", "Keys", "", "", ""});
        commit();
    }
};

struct SearchCase {
    const char* what;
    std::vector<const char*> terms;
    // Takes effect when there are no terms: the case with "pluck" here and an empty term list
    // finds the plucked record.
    const char* wholeText;
    // With 0 a record matches if one term is found; 0x10 asks for every term.
    std::int32_t options;
    const char* restriction; // "class", "category" or none
    const char* value;
    std::int32_t code;
    // Paths without the leading slash, as getPath gives them. A set, because these cases do not
    // check the order of results.
    std::set<std::string> files;
};

class SearchTest : public SearchFixture, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchTest, Finds) {
    const SearchCase& c = GetParam();
    PresetSearch search;
    for (const char* term : c.terms)
        search.terms.push_back(String(term));
    search.wholeText = String(c.wholeText);
    search.options = c.options;
    auto start = makeRef<Attributes>();
    // Without a restriction the start information is present but empty, which is what leads to
    // kSearchNoClass instead of a search over all classes.
    if (c.restriction) Attributes::setString(*start, c.restriction, String(c.value));
    search.startInfo = start.get();
    std::set<std::string> files;
    // The null last argument means that nobody can cancel, so the code depends on the search
    // alone.
    const std::int32_t code = searchPresets(
        store, search, [&files](const Url& url) { files.insert(url.getPath().toUTF8()); }, nullptr);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(files, c.files);
}

// "pa*d" asks for "pa" with "d" somewhere after it, which "Pad" and the folder "Pads" both
// satisfy. Folder names match from the start of any level, so "soft" finds "Pads/Soft" but "ads"
// finds nothing. If "%" were a wildcard, "1%0" would match "100% wet". No terms with an empty text
// lists the whole class, while a list holding one empty term finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Index, SearchTest,
    ::testing::Values(
        SearchCase{"star splits a term",
                   {"pa*d"},
                   "",
                   0,
                   "class",
                   "C1",
                   0,
                   {"p/warm.preset", "p/wet.preset", "p/pluck.preset"}},
        SearchCase{"restricted to the class", {"warm"}, "", 0, "class", "C1", 0, {"p/warm.preset"}},
        SearchCase{
            "either term", {"warm", "lead"}, "", 0, "class", "C1", 0, {"p/warm.preset", "p/lead.preset"}},
        SearchCase{"every term", {"warm", "lead"}, "", 0x10, "class", "C1", 0, {}},
        SearchCase{"every term found", {"warm", "pad"}, "", 0x10, "class", "C1", 0, {"p/warm.preset"}},
        SearchCase{"vendor and creator",
                   {"acme", "ANNA"},
                   "",
                   0,
                   "class",
                   "C1",
                   0,
                   {"p/warm.preset", "p/lead.preset"}},
        SearchCase{"later folder name", {"soft"}, "", 0, "class", "C1", 0, {"p/warm.preset"}},
        SearchCase{"folder names only from their start", {"ads"}, "", 0, "class", "C1", 0, {}},
        SearchCase{"percent matches itself", {"100%"}, "", 0, "class", "C1", 0, {"p/wet.preset"}},
        SearchCase{"percent is no wildcard", {"1%0"}, "", 0, "class", "C1", 0, {}},
        SearchCase{"empty text lists the class",
                   {},
                   "",
                   0,
                   "class",
                   "C1",
                   0,
                   {"p/warm.preset", "p/lead.preset", "p/wet.preset", "p/pluck.preset"}},
        SearchCase{"whole text without terms", {}, "pluck", 0, "class", "C1", 0, {"p/pluck.preset"}},
        SearchCase{"only empty terms", {""}, "", 0, "class", "C1", 0, {}},
        SearchCase{"by category", {"warm"}, "", 0, "category", "Keys", 0, {"p/cat.preset"}},
        SearchCase{"no class restriction", {"warm"}, "", 0, nullptr, "", kSearchNoClass, {}}),
    test::CaseName());

TEST_F(SearchFixture, CancellationIsAskedBeforeEachResult) {
    PresetSearch search;
    auto start = makeRef<Attributes>();
    Attributes::setString(*start, "class", String("C1"));
    search.startInfo = start.get();
    std::vector<std::string> files;
    // The callback answers false for the first and second question and true for the third. Four C1
    // records match, so two are delivered, the third is held back and the fourth is never asked
    // about.
    int asked = 0;
    const std::int32_t code = searchPresets(
        store, search, [&files](const Url& url) { files.push_back(url.getPath().toUTF8()); },
        [&asked] { return ++asked > 2; });
    EXPECT_EQ(code, kSearchCancelled);
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(asked, 3);
}

// ---- lookup by location ----------------------------------------------------------------------------------

TEST_F(IndexFixture, FolderQueriesMatchTheFolderExactly) {
    // The names differ in just one respect each: letter case, a subfolder, a "%" that as a
    // wildcard would also match "100x", and "Padsx", which shares the prefix up to the slash. They
    // are chosen so that a loose comparison returns an extra file.
    for (const char* url :
         {"file:///lib/Pads/a.preset", "file:///lib/pads/b.preset", "file:///lib/Pads/Sub/c.preset",
          "file:///lib/100%/d.preset", "file:///lib/100x/e.preset", "file:///lib/Padsx/f.preset"})
        add({url, "t", "", "", "", "", ""});
    commit();
    const struct {
        const char* folder;
        std::set<std::string> files;
    } folders[] = {
        {"file:///lib/Pads/", {"lib/Pads/a.preset", "lib/Pads/Sub/c.preset"}},
        {"file:///lib/pads/", {"lib/pads/b.preset"}},
        {"file:///lib/100%/", {"lib/100%/d.preset"}},
    };
    // Records in subfolders belong to the result, so "Pads/" also gives "Pads/Sub/c.preset"; the
    // exactness concerns letter case and special characters.
    for (const auto& [folder, files] : folders) {
        std::set<std::string> found;
        for (const ObjectRef<PresetDescriptor>& descriptor :
             queryFolder(store, Url(String(folder), IUrl::kFolder)))
            found.insert(descriptor->getUrl().getPath().toUTF8());
        EXPECT_EQ(found, files) << folder;
    }
    ObjectRef<PresetDescriptor> exact = findDescriptor(store, Url(String("file:///lib/pads/b.preset")));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->getUrl().getPath().toUTF8(), "lib/pads/b.preset");
    // Looking up a single file is as strict as the folder query: another letter case finds
    // nothing, and the "%" in the next line is an ordinary character.
    EXPECT_FALSE(findDescriptor(store, Url(String("file:///lib/Pads/b.preset"))));
    EXPECT_FALSE(findDescriptor(store, Url(String("file:///lib/Pads/%.preset"))));
}

TEST_F(IndexFixture, AddingOnePresetIndexesItAtOnce) {
    filetest::TemporaryFolder folder;
    // The file has to exist because its modification time is checked below. Its content differs
    // from the description, which shows that the indexed data comes from the preset and not from
    // the file.
    folder.write("Warm.preset", "bytes");
    auto preset = makeRef<DescribedPreset>("the description");
    MetaInfo::setTitle(*preset->metaInfo, String("Warm"));
    const Url url = folder.url("Warm.preset");
    ASSERT_TRUE(addPresetToStore(store, url, *preset));
    // A single record is far below a batch, so an empty queue shows that the call forces the
    // write.
    EXPECT_EQ(store.countPending(), 0);
    ObjectRef<PresetDescriptor> found = findDescriptor(store, url);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->getTitle().toUTF8(), "Warm");
    EXPECT_EQ(bytesOf(found->getData()), "the description");
    // The exact file time is not known to the test; a key later than the year 2000 shows that a
    // real time was read and not left at zero.
    EXPECT_GT(found->getModified(), encodeModifiedTime(DateTime(2000, 1, 1)));
}

std::vector<std::string> titlesOf(const std::vector<ObjectRef<PresetDescriptor>>& descriptors) {
    std::vector<std::string> titles;
    for (const ObjectRef<PresetDescriptor>& descriptor : descriptors)
        titles.push_back(descriptor->getTitle().toUTF8());
    return titles;
}

TEST(PresetIndexStoreTest, KindsAnswerTheSameRowsFromAFileWrittenWithoutTheirIndexes) {
    // Declared first so that the folder outlives every engine and store opened on the file in it.
    filetest::TemporaryFolder folder;
    {
        // The records' table as an earlier store left it: fewer columns and no index on the kind.
        void* made = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(IRecordStore::cid, IRecordStore::iid, &made),
                  kResultOk);
        // createInstance hands over a reference through the void pointer; adopting it lets the
        // engine be released at the end of this scope.
        const ObjectRef<IRecordStore> engine = adoptRef(static_cast<IRecordStore*>(made));
        ASSERT_TRUE(engine->open(folder.at("Index.db").c_str()));
        ASSERT_TRUE(engine->registerClass("PresetDescriptor",
                                          {{"url", RecordProperty::kText},
                                           {"title", RecordProperty::kText},
                                           {"classID", RecordProperty::kText},
                                           {"category", RecordProperty::kText}},
                                          IRecordStore::kCreateTable));
        const struct {
            const char* title;
            const char* classID; // null: no value
            const char* category;
        } rows[] = {
            {"Echo A", kEcho, "Delay"}, {"Synth", "", "Synth"},       {"Echo Old", kOldEcho, "Delay"},
            {"Bare", nullptr, nullptr}, {"Plain Delay", "", "Delay"}, {"Echo B", kEcho, "Echo"},
        };
        for (const auto& row : rows) {
            RecordFields fields = {{"url", RecordValue::makeText(std::string("file:///p/") + row.title)},
                                   {"title", RecordValue::makeText(row.title)}};
            // A null leaves the field out of the row, whereas "" stores an empty text. "Bare" has
            // neither field and must appear only when no kind is asked for.
            if (row.classID) fields.push_back({"classID", RecordValue::makeText(row.classID)});
            if (row.category) fields.push_back({"category", RecordValue::makeText(row.category)});
            std::int64_t rowId = -1;
            ASSERT_TRUE(engine->insert("PresetDescriptor", fields, rowId)) << engine->getLastError();
        }
        // Closed before the store opens the same file, so that the store finds a finished
        // database.
        engine->close();
    }
    const auto kind = [](const char* classID, const char* category, const char* alternative = nullptr) {
        auto meta = makeRef<Attributes>();
        if (classID) Attributes::setString(*meta, MetaInfo::kClassID, String(classID));
        if (category) Attributes::setString(*meta, MetaInfo::kClassCategory, String(category));
        if (alternative) Attributes::setString(*meta, "Class:AltClassID", String(alternative));
        return meta;
    };
    // The expected order is that of the rows, not of the IDs: with kOldEcho first and kEcho as its
    // alternative, "Echo A" still leads. An index lookup that answered ID by ID would break this.
    // "Echo B" has another category and is found all the same, because the class ID decides.
    const struct {
        const char* what;
        ObjectRef<Attributes> meta;
        std::vector<std::string> titles;
        std::vector<std::string> afterAdding; // once "Synth Two" and "Echo C" are added
    } cases[] = {
        {"category", kind(nullptr, "Delay"), {"Echo A", "Echo Old", "Plain Delay"}, {}},
        {"class ID", kind(kEcho, "Delay"), {"Echo A", "Echo B"}, {"Echo A", "Echo B", "Echo C"}},
        {"class ID or its alternative",
         kind(kOldEcho, "Delay", kEcho),
         {"Echo A", "Echo Old", "Echo B"},
         {"Echo A", "Echo Old", "Echo B", "Echo C"}},
        {"category of rows with and without a class ID",
         kind(nullptr, "Synth"),
         {"Synth"},
         {"Synth", "Synth Two"}},
        {"no kind",
         nullptr,
         {"Echo A", "Synth", "Echo Old", "Bare", "Plain Delay", "Echo B"},
         {"Echo A", "Synth", "Echo Old", "Bare", "Plain Delay", "Echo B", "Synth Two", "Echo C"}},
    };
    {
        PresetDescriptorStore store(folder.url("Index.db"));
        // Runs before anything is added, so these answers come entirely from rows that the bare
        // engine wrote.
        for (const auto& c : cases)
            EXPECT_EQ(titlesOf(queryClass(store, c.meta.get())), c.titles) << c.what;
        // Rows written once the indexes are there are found by them.
        for (const auto& [title, classID, category] :
             {std::tuple{"Synth Two", "", "Synth"}, std::tuple{"Echo C", kEcho, "Echo"}}) {
            auto descriptor = makeRef<PresetDescriptor>();
            descriptor->setUrl(Url(String("file:///p/").append(String(title))));
            descriptor->setTitle(String(title));
            descriptor->setClassID(String(classID));
            descriptor->setCategory(String(category));
            ASSERT_TRUE(store.addItem(descriptor.get()));
        }
        // Two records do not fill a batch, so the write is forced before the scope closes the
        // store.
        ASSERT_TRUE(store.commit(true));
    }
    // A second store on the same file: its answers, including the two added rows, can only come
    // from what was written to disk.
    PresetDescriptorStore reopened(folder.url("Index.db"));
    for (const auto& c : cases)
        EXPECT_EQ(titlesOf(queryClass(reopened, c.meta.get())),
                  c.afterAdding.empty() ? c.titles : c.afterAdding)
            << c.what << " (reopened)";
}

TEST(PresetIndexStoreTest, CorruptDatabaseGivesEmptyAnswersAndStaysAsItIs) {
    filetest::TemporaryFolder folder;
    const std::string garbage(4096, 'x');
    folder.write("Index.db", garbage);
    std::string output;
    // Captures a local string, so the sink must be removed before this function ends. The checks
    // in between use EXPECT, since an early return from ASSERT would leave the sink pointing at a
    // dead string.
    ZorvSetDebugOutput([&output](std::string_view text) { output += text; });
    {
        PresetDescriptorStore store(folder.url("Index.db"));
        EXPECT_TRUE(queryFolder(store, Url(String("file:///lib/"), IUrl::kFolder)).empty());
        EXPECT_FALSE(findDescriptor(store, Url(String("file:///lib/a.preset"))));
        std::vector<String> folders;
        collectSubFolders(store, folders, nullptr);
        EXPECT_TRUE(folders.empty());
        rebuildClassKeys(store);
        EXPECT_TRUE(store.getClassKeys().empty());
    }
    // The store is already closed here, so messages from closing it are captured too.
    ZorvSetDebugOutput(nullptr);
    EXPECT_FALSE(output.empty()) << "a warning";
    // Read after the store has gone, so this also covers closing: a file that cannot be opened as
    // a database is neither replaced nor repaired.
    EXPECT_EQ(folder.read("Index.db"), garbage);
}

} // namespace
} // namespace tz

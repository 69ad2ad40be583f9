/*
 * Exercises pitch name lists from XML text to entries and back, along with lookup, reordering, the
 * entry limit, class registration and the separate name settings. Most tests build a document or a
 * list, pass it through an in-memory stream with loadDocument and savedDocument, and compare what
 * comes out. The list classes are registered by a global test environment before the tests run,
 * which creating a list by its class name relies on. The fixture supplies a mixed list whose odd
 * entries probe the rules for dropping, clamping and ignoring input.
 */
#include "music/model/pitch/PitchInfoList.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/FileType.h"
#include "music/model/pitch/NotationSymbols.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/StreamTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

class PitchClassesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { registerPitchClasses(); }
};
// Initialising this constant adds the environment before the tests are run, and the comma operator
// supplies its value. GoogleTest takes ownership of the environment, so nothing here deletes it.
const bool pitchClassesStarted = (::testing::AddGlobalTestEnvironment(new PitchClassesEnvironment), true);

/** A document as the list's XML archive reads it. */
std::string documentOf(const std::string& entries, const char* title = "Kit") {
    // Title and entries go in unescaped, so callers must pass text that is already valid inside
    // XML.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Music.PitchNameList title=\"") + title +
           "\">\n" + entries + "</Music.PitchNameList>\n";
}

bool loadDocument(PitchInfoList& list, const std::string& document) {
    MemoryStream stream;
    stream.write(document.data(), static_cast<std::int32_t>(document.size()));
    // Writing leaves the position at the end of the data, so the stream must be rewound before the
    // list reads it.
    stream.seek(0, IStream::kSeekSet);
    return list.loadFromStream(stream);
}

std::string savedDocument(const PitchInfoList& list) {
    MemoryStream stream;
    // An ASSERT macro returns without a value and would not compile in a function that returns a
    // string, hence EXPECT.
    EXPECT_TRUE(list.saveToStream(stream));
    return test::bytesOf(stream);
}

/** Counts the "changed" signals of a subject. */
class ChangeCounter : public Object {
public:
    std::vector<std::string> names;
    // Every message is recorded whatever its name, so comparing the vector with a single "changed"
    // checks both the number and the kind of signals.
    void notify(ISubject*, IMessage& message) override { names.emplace_back(message.getID().str()); }
};

TEST(PitchInfoTest, DefaultsAndVisibility) {
    PitchInfo info;
    // -1 stands for no score pitch, because 0 is a valid one and counts as information when an
    // entry is saved.
    EXPECT_EQ(info.scorePitch, -1);
    EXPECT_FALSE(info.carriesInformation());
    const struct {
        std::int32_t state;
        std::uint32_t flags;
    } steps[] = {{1, 0x20}, {2, 0x40}, {3, 0x40}, {-1, 0x40}, {0, 0}, {1, 0x20}};
    // The steps share one PitchInfo, so their order matters. Going from 1 to 2 must clear 0x20 as
    // well as set 0x40, and 0 must clear what the step before it left.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.state);
        info.setVisibility(step.state);
        EXPECT_EQ(info.flags, step.flags);
    }
}

/** Two entries for pitch 36 with flag words, colours and codes. */
class PitchInfoListFixture : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so a test may change this list without
    // affecting another.
    ObjectRef<PitchInfoList> list = makeRef<PitchInfoList>();
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running on a list that was only partly
        // loaded.
        ASSERT_TRUE(loadDocument(
            *list, documentOf("<Music.PitchName pitch=\"36\" name=\"Kick\" color=\"FF0000FF\" "
                              "flags=\"hide,show assigned bogus\" notehead=\"nhTr\"/>\n"
                              "<Music.PitchName pitch=\"38\" name=\"Snare\" scorePitch=\"72\" "
                              "notehead=\"stac\" technique=\"stac\"/>\n"
                              "<Music.PitchName pitch=\"36\" name=\"Kick 2\" color=\"zz\"/>\n"
                              "<Music.PitchName pitch=\"40\" technique=\"pizz\"/>\n"
                              "<Music.PitchName pitch=\"41\" name=\"Switch\" flags=\"keyswitch\"/>\n"
                              "<Music.PitchName pitch=\"200\" flags=\"show\"/>\n"
                              "<Music.PitchName pitch=\"-3\" color=\"255\"/>\n")));
    }
};

TEST_F(PitchInfoListFixture, EntriesLoadInOrderAndTheLastOfAPitchIsFound) {
    EXPECT_EQ(list->getTitle().toUTF8(), "Kit");
    // The technique-only entry and the key switch are not read.
    ASSERT_EQ(list->countPitchInfos(), 5);
    const PitchInfo* kick = list->getPitchInfoAt(0);
    ASSERT_NE(kick, nullptr);
    EXPECT_EQ(kick->color, 0xFF0000FFu);
    // Commas and spaces both separate flag words, and the unknown word "bogus" is dropped without
    // rejecting the entry.
    EXPECT_EQ(kick->flags, PitchInfo::kShow | PitchInfo::kHide | PitchInfo::kAssigned);
    EXPECT_EQ(kick->notehead, notationSymbolCode("nhTr"));
    const PitchInfo* snare = list->getPitchInfoAt(1);
    EXPECT_EQ(snare->scorePitch, 72);
    EXPECT_EQ(snare->notehead, 0u); // "stac" is no notehead
    EXPECT_EQ(snare->technique, notationSymbolCode("stac"));
    // "zz" is not a hexadecimal number, so the colour falls back to 0 while the entry itself
    // stays.
    EXPECT_EQ(list->getPitchInfoAt(2)->color, 0u);
    // Pitches are held to 0..127 on loading: 200 becomes 127 and -3 becomes 0.
    EXPECT_EQ(list->getPitchInfoAt(3)->pitch, 127);
    EXPECT_EQ(list->getPitchInfoAt(4)->pitch, 0);
    EXPECT_EQ(list->getPitchInfoAt(5), nullptr);
    EXPECT_EQ(list->getPitchInfoAt(-1), nullptr);

    // Pitch 36 occurs at indexes 0 and 2, and lookup by pitch returns the later one. Lookup by
    // name still reaches the first, since "Kick" does not match "Kick 2".
    EXPECT_EQ(list->getPitchInfo(36), list->getPitchInfoAt(2));
    EXPECT_EQ(list->findPitchInfo(String("Kick")), kick);
    EXPECT_EQ(list->findPitchInfo(String("Tom")), nullptr);
    EXPECT_EQ(list->getPitchInfo(41), nullptr);
    // Lookup does not clamp as loading does: 128 finds nothing although an entry sits at 127, and
    // -1 does not find the one at 0.
    EXPECT_EQ(list->getPitchInfo(128), nullptr);
    EXPECT_EQ(list->getPitchInfo(-1), nullptr);

    auto message = makeRef<Message>(MutableCString("getPitchName"), Variant(36));
    Variant name;
    ASSERT_TRUE(list->invokeMethod(name, *message));
    String text;
    name.toString(text);
    EXPECT_EQ(text.toUTF8(), "Kick 2");
    auto missing = makeRef<Message>(MutableCString("getPitchName"), Variant(60));
    // An unknown pitch still counts as a handled call. The result variable is reused, so the empty
    // text also shows that the earlier "Kick 2" was overwritten.
    ASSERT_TRUE(list->invokeMethod(name, *missing));
    name.toString(text);
    EXPECT_EQ(text.toUTF8(), "");
}

TEST_F(PitchInfoListFixture, SavedDocumentReadsBackTheSame) {
    const std::string saved = savedDocument(*list);
    EXPECT_NE(saved.find("color=\"FF0000FF\""), std::string::npos) << saved;
    // The words come out in a fixed order, not in that of the source, where "assigned" stood last.
    EXPECT_NE(saved.find("flags=\"assigned hide\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("notehead=\"nhTr\""), std::string::npos) << saved;
    // The entry with color="255" was read as 0x255 and is written padded to eight digits. Had it
    // been taken as decimal, the text would end in 000000FF.
    EXPECT_NE(saved.find("00000255\""), std::string::npos) << saved << "digits are hexadecimal";
    // The default score pitch is left out of the document, and reading supplies -1 again.
    EXPECT_EQ(saved.find("scorePitch=\"-1\""), std::string::npos) << saved;
    auto back = makeRef<PitchInfoList>();
    ASSERT_TRUE(loadDocument(*back, saved));
    ASSERT_EQ(back->countPitchInfos(), list->countPitchInfos());
    for (std::int32_t i = 0; i < list->countPitchInfos(); ++i) {
        SCOPED_TRACE(i);
        const PitchInfo& a = *list->getPitchInfoAt(i);
        const PitchInfo& b = *back->getPitchInfoAt(i);
        EXPECT_EQ(a.pitch, b.pitch);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.color, b.color);
        // "hide" wins over "show": both load, only "hide" is written.
        const std::uint32_t written =
            (a.flags & PitchInfo::kHide) != 0 ? a.flags & ~PitchInfo::kShow : a.flags;
        EXPECT_EQ(b.flags, written);
        EXPECT_EQ(a.scorePitch, b.scorePitch);
        EXPECT_EQ(a.notehead, b.notehead);
        EXPECT_EQ(a.technique, b.technique);
    }
    // clone returns a reference that the caller owns, so it is adopted rather than counted once
    // more. Lookup in the copy must also prefer the last entry for pitch 36.
    ObjectRef<Object> copy = adoptRef(list->clone());
    EXPECT_EQ(static_cast<PitchInfoList&>(*copy).getPitchInfo(36)->name.toUTF8(), "Kick 2");
}

// A colour is hexadecimal text, but some values look like other numbers to the archive: 0x80808080
// has decimal digits only, and 0x1E000000 reads like 1 with an exponent. Each has to survive
// saving and loading bit for bit.
TEST(PitchInfoListTest, EveryColourReadsBackTheSame) {
    struct Case {
        const char* name;
        std::uint32_t color;
    };
    const Case cases[] = {
        {"all digits", 0x80808080u},
        {"all digits, lowest eight", 0x10000000u},
        {"highest digits", 0x99999999u},
        {"leading zeros", 0x00000080u},
        {"digits and an exponent", 0x1E000000u},
        {"letters", 0xFF0000FFu},
        {"one digit", 0x00000007u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = makeRef<PitchInfoList>();
        PitchInfo info;
        info.pitch = 60;
        info.color = c.color;
        list->addPitchInfo(info);
        auto back = makeRef<PitchInfoList>();
        ASSERT_TRUE(loadDocument(*back, savedDocument(*list)));
        ASSERT_EQ(back->countPitchInfos(), 1);
        EXPECT_EQ(back->getPitchInfoAt(0)->color, c.color);
    }
    auto written = makeRef<PitchInfoList>();
    // This text is given literally instead of coming from saveToStream, so bare digits must be
    // read as hexadecimal whatever form saving uses.
    ASSERT_TRUE(loadDocument(*written, documentOf("<Music.PitchName pitch=\"60\" color=\"80808080\"/>\n")));
    ASSERT_EQ(written->countPitchInfos(), 1);
    EXPECT_EQ(written->getPitchInfoAt(0)->color, 0x80808080u) << "a document written before";
}

// A visibility flag, a colour or a score pitch within range is enough for an entry to be written;
// a technique or a notehead is not. A key switch is left out even when it has a name.
TEST(PitchInfoListTest, SaveWritesOnlyEntriesThatCarryInformation) {
    const struct {
        const char* what;
        PitchInfo info;
        bool written;
    } cases[] = {
        {"a technique alone", {.pitch = 40, .technique = notationSymbolCode("pizz")}, false},
        {"a notehead alone", {.pitch = 41, .notehead = notationSymbolCode("nhTr")}, false},
        {"nothing", {.pitch = 42}, false},
        {"a score pitch outside the range", {.pitch = 43, .scorePitch = 128}, false},
        {"a named key switch",
         {.pitch = 44, .name = String("Legato"), .flags = PitchInfo::kKeySwitch},
         false},
        {"show alone", {.pitch = 45, .flags = PitchInfo::kShow}, true},
        {"hide alone", {.pitch = 46, .flags = PitchInfo::kHide}, true},
        {"a colour alone", {.pitch = 47, .color = 0x102030u}, true},
        {"a score pitch alone", {.pitch = 48, .scorePitch = 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = makeRef<PitchInfoList>();
        // Adding succeeds for the rows that are not written too, so the filter works at saving and
        // not at insertion.
        ASSERT_TRUE(list->addPitchInfo(c.info));
        const std::string saved = savedDocument(*list);
        // The space after the tag name matters: without it the search would also match the root
        // element Music.PitchNameList.
        EXPECT_EQ(saved.find("<Music.PitchName ") != std::string::npos, c.written) << saved;
    }
}

TEST(PitchInfoListTest, NamesAndTitlesOfDigitsReadBackAsText) {
    // The XML archive types an attribute of digits as a number; a drum kit names its pads so.
    const struct {
        const char* what;
        const char* text;
    } cases[] = {{"digits", "808"}, {"a decimal", "1.5"}, {"leading zero", "007"}, {"negative", "-12"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto list = makeRef<PitchInfoList>();
        // The title and the entry name are separate attributes, so the same digits are tried in
        // both. Read as a number, "007" would come back as 7.
        list->setTitle(String(c.text));
        PitchInfo info;
        info.pitch = 36;
        info.name = String(c.text);
        ASSERT_TRUE(list->addPitchInfo(info));
        auto back = makeRef<PitchInfoList>();
        ASSERT_TRUE(loadDocument(*back, savedDocument(*list)));
        EXPECT_EQ(back->getTitle().toUTF8(), c.text);
        const PitchInfo* entry = back->getPitchInfoAt(0);
        // A missing entry is reported without ending the test, so the remaining texts are still
        // tried; the check below keeps the null pointer from being used.
        EXPECT_NE(entry, nullptr) << "the name is the entry's only information";
        if (entry) EXPECT_EQ(entry->name.toUTF8(), c.text);
    }
}

TEST_F(PitchInfoListFixture, OrderIsSetOnlyWhenEveryEntryIsNamedOnce) {
    auto counter = makeRef<ChangeCounter>();
    list->addObserver(counter.get());
    std::int32_t order[128];
    const auto fill = [&](std::initializer_list<std::int32_t> pitches) {
        // setPitchOrder gets a full array of 128 places, and -1 marks those that name no pitch.
        std::fill(std::begin(order), std::end(order), -1);
        std::copy(pitches.begin(), pitches.end(), order);
    };
    // Pitch 36 names one entry (its last), so the five entries are not all named.
    fill({36, 38, 127, 0});
    EXPECT_FALSE(list->setPitchOrder(order));
    // A refused order leaves the entries where they were.
    EXPECT_EQ(list->getPitchInfoAt(0)->name.toUTF8(), "Kick");

    auto two = makeRef<PitchInfoList>();
    // One counter watches both lists, so the check below that no names were recorded also covers
    // the refused order above.
    two->addObserver(counter.get());
    PitchInfo a;
    a.pitch = 60;
    a.name = String("A");
    PitchInfo b;
    b.pitch = 62;
    b.name = String("B");
    ASSERT_TRUE(two->addPitchInfo(a));
    ASSERT_TRUE(two->addPitchInfo(b));
    // This is the order the entries already have, so the call succeeds without sending a signal.
    fill({60, 62});
    EXPECT_TRUE(two->setPitchOrder(order));
    EXPECT_TRUE(counter->names.empty());
    // Pitch 5 has no entry and is passed over. Both entries are still named, so the order is
    // accepted and the whole move sends one signal.
    fill({62, 5, 60});
    EXPECT_TRUE(two->setPitchOrder(order));
    EXPECT_EQ(counter->names, std::vector<std::string>{"changed"});
    EXPECT_EQ(two->getPitchInfoAt(0)->name.toUTF8(), "B");
    EXPECT_EQ(two->getPitchInfo(60)->name.toUTF8(), "A");
    // The list belongs to the fixture and outlives the local counter, so the counter is detached
    // before it goes away.
    list->removeObserver(counter.get());
    two->removeObserver(counter.get());
}

TEST(PitchInfoListTest, AtMost128EntriesAndTheFileType) {
    std::string entries;
    // Numbers 128 to 139 wrap round to pitches 0 to 11. They come after the list is full, so they
    // are dropped while loading still succeeds, and the last entry is n127.
    for (std::int32_t i = 0; i < 140; ++i)
        entries += "<Music.PitchName pitch=\"" + std::to_string(i % 128) + "\" name=\"n" + std::to_string(i) +
                   "\"/>\n";
    auto list = makeRef<PitchInfoList>();
    ASSERT_TRUE(loadDocument(*list, documentOf(entries)));
    EXPECT_EQ(list->countPitchInfos(), 128);
    EXPECT_EQ(list->getPitchInfoAt(127)->name.toUTF8(), "n127");
    PitchInfo more;
    more.name = String("x");
    // A full list refuses a further entry, even one that carries a name.
    EXPECT_FALSE(list->addPitchInfo(more));

    const FileType& type = PitchInfoList::getFileType();
    EXPECT_EQ(type.getExtension().toUTF8(), "pitchlist");
    EXPECT_EQ(type.getMimeType().toUTF8(), "application/x.orvessan-pitchlist+xml");
    EXPECT_EQ(type.getDescription().toUTF8(), "Pitch Names");
    EXPECT_STREQ(PitchInfoList::typeInfo.getClassName(), "Music.PitchNameList");
    EXPECT_STREQ(PitchInfoList::PitchInfoObject::typeInfo.getClassName(), "Music.PitchName");
    // Creation by name works only for a registered class, and the name is the one documentOf uses
    // for the root element.
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("Music.PitchNameList"));
    ASSERT_NE(made, nullptr);
    ObjectRef<IPitchInfoList> face;
    // queryInterface returns a reference that the caller must release, so the smart pointer adopts
    // it.
    face.adopt(tz::queryInterface<IPitchInfoList>(made->asUnknown()));
    EXPECT_NE(face, nullptr);
}

TEST(PitchNameSettingsTest, ChildListsSetTheFirstRecords) {
    auto list = makeRef<Attributes>();
    list->setAttribute("useSettingsOrder", Variant(1));
    for (std::int32_t n = 0; n < 3; ++n) {
        auto child = makeRef<Attributes>();
        child->setAttribute("order", Variant(100 + n));
        // The middle child has no visibility, which shows that a missing attribute reads as 0.
        if (n != 1) child->setAttribute("visibility", Variant(2));
        // detach gives up the local reference and kAdopt makes the parent list take it over, so
        // the child is released exactly once.
        queueObjectAttribute(*list, "", child.detach(), IAttributes::kAdopt);
    }
    PitchNameSettings settings;
    ASSERT_TRUE(settings.load(Storage(*list)));
    EXPECT_EQ(settings.getFlags(), PitchNameSettings::kUseSettingsOrder);
    EXPECT_EQ(settings.getRecord(0).order, 100);
    EXPECT_EQ(settings.getRecord(0).visibility, 2);
    EXPECT_EQ(settings.getRecord(1).order, 101);
    EXPECT_EQ(settings.getRecord(1).visibility, 0);
    // Three children fill records 0 to 2. A record without a child keeps its own index as its
    // order.
    EXPECT_EQ(settings.getRecord(3).order, 3);
    EXPECT_EQ(settings.getRecord(127).order, 127);
    auto empty = makeRef<Attributes>();
    // Loading starts from the defaults again: the flag is cleared and record 0 goes from order 100
    // back to 0.
    ASSERT_TRUE(settings.load(Storage(*empty)));
    EXPECT_EQ(settings.getFlags(), 0u);
    EXPECT_EQ(settings.getRecord(0).order, 0);
}

} // namespace
} // namespace tz

/*
 * Follows song data from the host's bytes to the lists and lyrics that the rest of the program
 * reads. Blocks of timed entries are decoded whole or refused whole, with times and names brought
 * into range on the way. The model takes decoded lists, replaces or appends, and announces the
 * change by kind. For lyrics, its source also builds a region of syllables and posts a message
 * that arrives when the signal handler is pumped. Most tests write a block with the program's own
 * writer and then alter single bytes to reach the edge cases.
 */
#include "app/show/DAWDataModel.h"
#include "app/show/DAWLyricsregionList.h"
#include "app/show/TransportTimeState.h"
#include "foundation/objects/core/String.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "music/model/events/EventRegion.h"
#include "music/model/events/LyricsEvent.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds one entry with a fixed color. The name goes through setName, so a bad or overlong one is
// already corrected before a block is written.
TimeEntry entryOf(std::uint32_t kind, double start, const char* name, std::uint32_t flags = 0,
                  double end = 0) {
    TimeEntry entry;
    entry.kind = kind;
    entry.start = start;
    entry.end = end;
    entry.flags = flags;
    entry.color = 0xFF8A6B32;
    entry.setName(name);
    return entry;
}

// Each end is twice its start (1 to 2, 2 to 4, 4 to 8), and the three names let a test check order
// as well as count.
std::vector<TimeEntry> threeEntries(std::uint32_t kind) {
    return {entryOf(kind, 1, "one", 0, 2), entryOf(kind, 2, "two", 0, 4), entryOf(kind, 4, "three", 0, 8)};
}

/** The model with its time state and source, as the arrangement makes them (no transport). */
struct SongFixture {
    ObjectRef<TransportTimeState> timeState = makeRef<TransportTimeState>(nullptr);
    ObjectRef<DAWDataModel> model = makeRef<DAWDataModel>();
    // The source is built from the time state and the model, so both members must exist first. The
    // temporary reference ends with this statement; from then on the model keeps the source alive.
    SongFixture() { model->setSource(makeRef<SongTimeSource>(*timeState, *model).get()); }
    // Lyrics changes are posted, so they are delivered here while the model and its source still
    // exist.
    ~SongFixture() { ZorvGetSignalHandler().pump(); }
};

// ---- blocks ----------------------------------------------------------------------------------------------

struct BlockCase {
    // For a refused block the kind, count and names are not compared, and those rows leave them
    // zero or empty.
    const char* what;
    Bytes bytes;
    EventDataBlock::Result result;
    std::uint32_t kind;
    std::int32_t count;
    std::vector<std::string> names;
};

// Works on its own copy, so one block can serve several cases. The position must lie inside the
// block.
Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes[at] = value;
    return bytes;
}

/** Three 'Arng' entries whose third name is 64 bytes without a zero. */
Bytes nameWithoutZero() {
    Bytes bytes =
        EventDataBlock::write(TimeListKind::kArrangerSections, threeEntries(TimeListKind::kArrangerSections));
    // The third entry's name is the block's last bytes: "three" and its zero.
    bytes.resize(bytes.size() - 6);
    // A name has room for 63 bytes and its zero. With 64 bytes and no zero the reader must refuse
    // the block, not run past its end.
    bytes.insert(bytes.end(), 64, 'x');
    return bytes;
}

// The count sits in bytes 10 to 13, low byte first, and becomes 0x7FFFFFFF while the block holds
// one entry. The reader has to refuse it rather than reserve memory for that many.
Bytes hugeCount() {
    Bytes bytes = EventDataBlock::write(TimeListKind::kMarkers, {entryOf(TimeListKind::kSongStart, 1, "a")});
    bytes[10] = bytes[11] = bytes[12] = 0xFF;
    bytes[13] = 0x7F;
    return bytes;
}

// Good blocks of all six kinds come first, then blocks with one thing changed. Those changes show
// which faults refuse a block and which are tolerated.
std::vector<BlockCase> blockCases() {
    std::vector<BlockCase> cases;
    const struct {
        const char* what;
        std::uint32_t kind;
    } kinds[] = {{"markers", TimeListKind::kMarkers},  {"arranger sections", TimeListKind::kArrangerSections},
                 {"chords", TimeListKind::kChords},    {"lyrics", TimeListKind::kLyrics},
                 {"set list", TimeListKind::kSetList}, {"sections", TimeListKind::kSections}};
    for (const auto& kind : kinds)
        cases.push_back({kind.what,
                         EventDataBlock::write(kind.kind, threeEntries(kind.kind)),
                         EventDataBlock::Result::ok,
                         kind.kind,
                         3,
                         {"one", "two", "three"}});
    const Bytes arranger =
        EventDataBlock::write(TimeListKind::kArrangerSections, threeEntries(TimeListKind::kArrangerSections));
    // The block opens with the 16-bit number 1 as bytes 1, 0. Swapping them gives 256 when read
    // low byte first, the sign of a writer with the other byte order.
    cases.push_back({"byte order word 256",
                     withByte(withByte(arranger, 0, 0), 1, 1),
                     EventDataBlock::Result::wrongByteOrder,
                     0,
                     0,
                     {}});
    cases.push_back(
        {"64 byte name without zero", nameWithoutZero(), EventDataBlock::Result::malformed, 0, 0, {}});
    cases.push_back({"huge count", hugeCount(), EventDataBlock::Result::malformed, 0, 0, {}});
    // Byte 13 is the count's high byte, so 0x80 sets the sign bit. A negative count reads as an
    // empty list and keeps the kind; it does not make the block malformed.
    cases.push_back({"negative count reads none",
                     withByte(arranger, 13, 0x80),
                     EventDataBlock::Result::ok,
                     TimeListKind::kArrangerSections,
                     0,
                     {}});
    // The decoder does not judge kinds. An unknown one is discarded later, when the model looks
    // for a list to put it in.
    cases.push_back({"unknown kind decoded",
                     EventDataBlock::write(fourCC("Xyzw"), threeEntries(1)),
                     EventDataBlock::Result::ok,
                     fourCC("Xyzw"),
                     3,
                     {"one", "two", "three"}});
    // With no bytes at all the order word cannot be matched, so the result is wrongByteOrder and
    // not malformed.
    cases.push_back({"empty block", {}, EventDataBlock::Result::wrongByteOrder, 0, 0, {}});
    // Two bytes with the right order word are accepted as an empty list of kind 0: the fields
    // after the word may be absent.
    cases.push_back({"header only", Bytes{1, 0}, EventDataBlock::Result::ok, 0, 0, {}});
    Bytes badText = EventDataBlock::write(TimeListKind::kChords, {entryOf(TimeListKind::kChords, 0, "Cm")});
    // The header takes 14 bytes and an entry's numbers 28, so this is the first byte of the name.
    // "Cm" becomes the bytes C3 6D and is read as "?m".
    badText[14 + 28] = 0xC3; // a lead byte followed by 'm': no character
    cases.push_back(
        {"name not UTF-8 replaced", badText, EventDataBlock::Result::ok, TimeListKind::kChords, 1, {"?m"}});
    return cases;
}

class EventDataBlockTest : public ::testing::TestWithParam<BlockCase> {};

// The list starts with a kind and an entry of its own. A refused block must leave both as they
// were, and an accepted one must replace them, so the old entry is not counted in the result.
TEST_P(EventDataBlockTest, DecodesOrRefusesWhole) {
    const BlockCase& c = GetParam();
    TimeEntryList out;
    out.kind = 77;
    out.add(entryOf(1, 0, "kept"));
    const EventDataBlock::Result result = EventDataBlock::read(c.bytes.data(), c.bytes.size(), out);
    ASSERT_EQ(result, c.result);
    if (result != EventDataBlock::Result::ok) {
        EXPECT_EQ(out.kind, 77u) << "a refused block leaves the list alone";
        ASSERT_EQ(out.count(), 1);
        EXPECT_EQ(out.at(0).getName(), "kept");
        return;
    }
    EXPECT_EQ(out.kind, c.kind);
    ASSERT_EQ(out.count(), c.count);
    EXPECT_LE(out.capacity(), c.count) << "capacity bounded by what was read";
    for (std::int32_t i = 0; i < out.count(); ++i)
        EXPECT_EQ(out.at(i).getName(), c.names[static_cast<std::size_t>(i)]);
}

INSTANTIATE_TEST_SUITE_P(Blocks, EventDataBlockTest, ::testing::ValuesIn(blockCases()), test::CaseName());

// Times beyond the farthest allowed are pulled back to it, with their sign kept, and NaN becomes
// 0. The limit itself passes unchanged. Start and end are sent the same value, so both fields are
// checked.
TEST(EventDataBlockTimes, HostTimesAreHeldWhereTheyAreRead) {
    constexpr double kFar = EventDataBlock::kFarthestTime;
    struct Case {
        const char* what;
        double sent;
        double read;
    };
    const Case cases[] = {
        {"a time of a song", 3600.5, 3600.5},
        {"a week on", kFar, kFar},
        {"far future", 1e8, kFar},
        {"far past", -1e300, -kFar},
        {"infinite", std::numeric_limits<double>::infinity(), kFar},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = EventDataBlock::write(TimeListKind::kLyrics,
                                                  {entryOf(TimeListKind::kLyrics, c.sent, "la", 0, c.sent)});
        TimeEntryList out;
        ASSERT_EQ(EventDataBlock::read(bytes.data(), bytes.size(), out), EventDataBlock::Result::ok);
        ASSERT_EQ(out.count(), 1);
        EXPECT_EQ(out.at(0).start, c.read);
        EXPECT_EQ(out.at(0).end, c.read);
    }
}

// The flags 0xFE300007 are stored low byte first: 07 at byte 18 and FE at byte 21. The top byte
// read as a signed number is -2, which is the repeat count expected below.
TEST(EventDataBlock, FieldsRoundTripInOrder) {
    const TimeEntry sent = entryOf(TimeListKind::kSongEnd, 12.5, "Ende \xC3\xA4", 0xFE300007, 99.25);
    const Bytes bytes = EventDataBlock::write(TimeListKind::kMarkers, {sent});
    // Codes in reading order, numbers little-endian.
    EXPECT_EQ(std::string(bytes.begin() + 2, bytes.begin() + 6), "Mark");
    EXPECT_EQ(std::string(bytes.begin() + 14, bytes.begin() + 18), "MEnd");
    EXPECT_EQ(bytes[18], 0x07);
    EXPECT_EQ(bytes[21], 0xFE);
    TimeEntryList out;
    ASSERT_EQ(EventDataBlock::read(bytes.data(), bytes.size(), out), EventDataBlock::Result::ok);
    ASSERT_EQ(out.count(), 1);
    const TimeEntry& read = out.at(0);
    EXPECT_EQ(read.kind, sent.kind);
    EXPECT_EQ(read.flags, sent.flags);
    EXPECT_EQ(read.color, sent.color);
    EXPECT_EQ(read.start, 12.5);
    EXPECT_EQ(read.end, 99.25);
    EXPECT_EQ(read.getName(), "Ende \xC3\xA4");
    EXPECT_EQ(read.playbackMode(), 3);
    EXPECT_EQ(read.repeatCount(), -2);
}

// Cuts start at 14, right after the header, whose count still promises three entries. Even losing
// just the last byte, the zero that ends "three", refuses the block, and the entries already read
// must not reach the list.
TEST(EventDataBlock, TruncationAtEveryEntryByteDropsTheBlock) {
    const Bytes whole = EventDataBlock::write(TimeListKind::kSetList, threeEntries(TimeListKind::kSetList));
    for (std::size_t cut = 14; cut < whole.size(); ++cut) {
        TimeEntryList out;
        EXPECT_EQ(EventDataBlock::read(whole.data(), cut, out), EventDataBlock::Result::malformed) << cut;
        EXPECT_EQ(out.count(), 0) << cut;
    }
}

// 63 bytes and the closing zero fill the name field exactly; one byte more would have to be cut.
TEST(EventDataBlock, NameOfSixtyThreeBytesIsKeptWhole) {
    const std::string name(63, 'n');
    const Bytes bytes =
        EventDataBlock::write(TimeListKind::kChords, {entryOf(TimeListKind::kChords, 0, name.c_str())});
    TimeEntryList out;
    ASSERT_EQ(EventDataBlock::read(bytes.data(), bytes.size(), out), EventDataBlock::Result::ok);
    EXPECT_EQ(out.at(0).getName(), name);
}

struct NameCase {
    const char* what;
    std::string given;
    std::string kept;
};

class EntryNameTest : public ::testing::TestWithParam<NameCase> {};

// The last byte of the field must be zero whatever the input, because readers take the name as
// text that ends with a zero.
TEST_P(EntryNameTest, KeepsValidTextAndReplacesBadBytes) {
    TimeEntry entry;
    entry.setName(GetParam().given);
    EXPECT_EQ(entry.getName(), GetParam().kept);
    EXPECT_EQ(entry.name[TimeEntry::kNameSize - 1], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Names, EntryNameTest,
    ::testing::Values(NameCase{"ascii", "Verse", "Verse"},
                      NameCase{"two byte character",
                               "Ch\xC3\xA4"
                               "r",
                               "Ch\xC3\xA4"
                               "r"},
                      NameCase{"four byte character", "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
                      NameCase{"lead byte without continuation", "\xC3m", "?m"},
                      NameCase{"lone continuation",
                               "\x80"
                               "a",
                               "?a"},
                      NameCase{"overlong", "\xC0\xAF", "??"}, NameCase{"surrogate", "\xED\xA0\x80", "???"},
                      NameCase{"cut at a character boundary", std::string(62, 'a') + "\xC3\xA4",
                               std::string(62, 'a')},
                      NameCase{"cut at 63 bytes", std::string(70, 'b'), std::string(63, 'b')}),
    test::CaseName());

// The record has a fixed size of 40 bytes and refers to its body by pointer: the address read back
// is that of the original block. The block therefore has to stay alive for as long as the record
// is used.
TEST(EventListRecord, RoundTripsAndRefusesOtherSizes) {
    const Bytes body = EventDataBlock::write(TimeListKind::kChords, {});
    EventListRecord record{EventListRecord::kAppend, body.data(), static_cast<std::uint32_t>(body.size())};
    Bytes bytes = record.write();
    ASSERT_EQ(bytes.size(), 40u);
    EventListRecord read;
    ASSERT_TRUE(EventListRecord::read(bytes.data(), bytes.size(), read));
    EXPECT_EQ(read.subkind, EventListRecord::kAppend);
    EXPECT_EQ(read.body, body.data());
    EXPECT_EQ(read.bodyLength, body.size());
    EXPECT_FALSE(EventListRecord::read(bytes.data(), 39, read));
    // The length is still 40 here, so this refusal comes from the changed byte inside the record
    // and not from the buffer's size.
    bytes[4] = 32;
    EXPECT_FALSE(EventListRecord::read(bytes.data(), bytes.size(), read));
}

// ---- the model -------------------------------------------------------------------------------------------

TimeEntryList listOf(std::uint32_t kind, std::vector<TimeEntry> entries) {
    TimeEntryList list;
    list.kind = kind;
    // Room for exactly these entries is reserved first, so the list need not grow while they are
    // added.
    list.resetWithCapacity(static_cast<std::int32_t>(entries.size()));
    for (const TimeEntry& entry : entries)
        list.add(entry);
    return list;
}

struct MessageCase {
    const char* what;
    std::uint32_t kind;
    std::vector<std::string> messages;
};

class DataModelMessagesTest : public ::testing::TestWithParam<MessageCase> {};

// applyEntries answers true just for the kinds that cause messages. An unknown kind returns false,
// sends nothing and has no list, so the checks in the last block are passed over.
TEST_P(DataModelMessagesTest, FollowEachKind) {
    const MessageCase& c = GetParam();
    SongFixture song;
    test::ScopedObserver observer(song.model->asUnknown());
    EXPECT_EQ(song.model->applyEntries(listOf(c.kind, threeEntries(c.kind)), false), !c.messages.empty());
    EXPECT_EQ(observer.messages(), c.messages);
    if (TimeEntryList* list = song.model->listOfKind(c.kind)) {
        EXPECT_EQ(list->kind, c.kind);
        EXPECT_EQ(list->count(), 3);
    }
}

// "changed" comes first for every known kind. Markers, the set list and sections add a message of
// their own, so that listeners to one of these need not react to the others.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DataModelMessagesTest,
    ::testing::Values(MessageCase{"markers", TimeListKind::kMarkers, {"changed", "markerTrackChanged"}},
                      MessageCase{"arranger", TimeListKind::kArrangerSections, {"changed"}},
                      MessageCase{"chords", TimeListKind::kChords, {"changed"}},
                      MessageCase{"lyrics", TimeListKind::kLyrics, {"changed"}},
                      MessageCase{"set list", TimeListKind::kSetList, {"changed", "setListChanged"}},
                      MessageCase{"sections", TimeListKind::kSections, {"changed", "sectionsChanged"}},
                      MessageCase{"unknown kind discarded", fourCC("Xyzw"), {}}),
    test::CaseName());

// Of several markers of one kind the last in the list wins: starts at 3 and 5 give 5, although 3
// comes first.
TEST(DataModel, SongStartAndEndFromTheLastMarkersOfTheirKind) {
    SongFixture song;
    song.model->applyEntries(listOf(TimeListKind::kMarkers, {entryOf(TimeListKind::kSongStart, 3, "s1"),
                                                             entryOf(TimeListKind::kSongEnd, 90, "e"),
                                                             entryOf(TimeListKind::kSongStart, 5, "s2")}),
                             false);
    EXPECT_EQ(song.model->songStart, 5);
    EXPECT_EQ(song.model->songEnd, 90);
    // A new list without an end resets it.
    song.model->applyEntries(listOf(TimeListKind::kMarkers, {entryOf(TimeListKind::kSongStart, 7, "s")}),
                             false);
    EXPECT_EQ(song.model->songStart, 7);
    // The end was 90 before. It goes back to 0 because start and end are worked out anew from each
    // list and not merged with the old values.
    EXPECT_EQ(song.model->songEnd, 0);
}

// Five entries and then six single appends must give eleven, in the order they came. The appended
// entries carry kind 1, which must not rub off on the list.
TEST(DataModel, AppendAddsAfterTheEntriesInOrderAndKeepsTheKind) {
    SongFixture song;
    std::vector<TimeEntry> five(5, entryOf(TimeListKind::kChords, 0, "c"));
    song.model->applyEntries(listOf(TimeListKind::kChords, five), false);
    // Enough appends that the list grows more than once; entries of another kind keep the list's.
    const std::vector<std::string> appended = {"x1", "x2", "x3", "x4", "x5", "x6"};
    for (const std::string& name : appended)
        song.model->setEntries(song.model->chords,
                               listOf(TimeListKind::kChords, {entryOf(1, 0, name.c_str())}), true);
    const TimeEntryList& chords = song.model->chords;
    ASSERT_EQ(chords.count(), 11);
    for (std::int32_t i = 0; i < chords.count(); ++i)
        EXPECT_EQ(chords.at(i).getName(),
                  i < 5 ? std::string("c") : appended[static_cast<std::size_t>(i - 5)]);
    EXPECT_EQ(chords.kind, TimeListKind::kChords);

    const TimeEntryList one = listOf(TimeListKind::kChords, {entryOf(1, 0, "x")});
    // A list never replaced keeps kind 0 when appended to.
    test::ScopedObserver observer(song.model->asUnknown());
    // Appending sends "changed" alone; "sectionsChanged" belongs to applyEntries, which is not
    // used here.
    song.model->setEntries(song.model->sections, one, true);
    EXPECT_EQ(song.model->sections.kind, 0u);
    EXPECT_EQ(observer.messages(), std::vector<std::string>{"changed"});
}

// A host could go on appending for ever, so the list has a fixed limit. At the limit add answers
// false, and a further append leaves the last entry as it was.
TEST(DataModel, EndlessAppendsStopAtTheListLimit) {
    SongFixture song;
    TimeEntryList many;
    many.kind = TimeListKind::kChords;
    many.resetWithCapacity(TimeEntryList::kMaxEntries);
    for (std::int32_t i = 0; i < TimeEntryList::kMaxEntries; ++i)
        many.add(entryOf(TimeListKind::kChords, i, "c"));
    EXPECT_FALSE(many.add(entryOf(TimeListKind::kChords, 0, "over")));
    song.model->applyEntries(many, false);
    song.model->applyEntries(listOf(TimeListKind::kChords, {entryOf(1, 0, "late")}), true);
    EXPECT_EQ(song.model->chords.count(), TimeEntryList::kMaxEntries);
    EXPECT_EQ(song.model->chords.at(TimeEntryList::kMaxEntries - 1).getName(), "c");
}

// Replace gives three entries and append brings them to six. A record with an unknown subkind or a
// malformed block is refused, and the count of six shows that the old list was not cleared first.
TEST(DataModel, EventListRecordsReplaceAppendOrChangeNothing) {
    SongFixture song;
    const Bytes body = EventDataBlock::write(TimeListKind::kSetList, threeEntries(TimeListKind::kSetList));
    // The packet holds only a pointer to the block. The block must therefore be a named variable
    // that lives until the packet has been handled, as body and broken are.
    const auto record = [&](std::uint32_t subkind, const Bytes& block) {
        return EventListRecord{subkind, block.data(), static_cast<std::uint32_t>(block.size())}.write();
    };
    Bytes packet = record(EventListRecord::kReplace, body);
    EXPECT_TRUE(song.model->handleEventListPacket(packet.data(), packet.size()));
    packet = record(EventListRecord::kAppend, body);
    EXPECT_TRUE(song.model->handleEventListPacket(packet.data(), packet.size()));
    EXPECT_EQ(song.model->setList.count(), 6);
    packet = record(fourCC("EvDX"), body);
    EXPECT_FALSE(song.model->handleEventListPacket(packet.data(), packet.size()));
    const Bytes broken = nameWithoutZero();
    packet = record(EventListRecord::kReplace, broken);
    EXPECT_FALSE(song.model->handleEventListPacket(packet.data(), packet.size()));
    EXPECT_EQ(song.model->setList.count(), 6);
}

// The copy gets its own lists and times but points at the same source object. Work on the copy's
// source is thus work on the original's.
TEST(DataModel, CloneCopiesListsAndSharesTheSource) {
    SongFixture song;
    song.model->applyEntries(listOf(TimeListKind::kSetList, threeEntries(TimeListKind::kSetList)), false);
    song.model->songEnd = 4;
    // clone returns a reference that belongs to the caller, and adoptRef takes it over so that it
    // is released once.
    ObjectRef<DAWDataModel> copy = adoptRef(static_cast<DAWDataModel*>(song.model->clone()));
    EXPECT_EQ(copy->setList.count(), 3);
    EXPECT_EQ(copy->songEnd, 4);
    EXPECT_EQ(copy->getSource(), song.model->getSource());
    registerShowClasses();
    EXPECT_TRUE(ClassList::instance().findByName("DAWDataModel") != nullptr);
}

// ---- lyrics ----------------------------------------------------------------------------------------------

struct Syllable {
    std::string text;
    double start;
    std::uint32_t flags;
};

// Returns nothing unless there is exactly one region, so a missing or extra region shows up as a
// wrong count. Other flag bits of an event are masked out and not compared.
std::vector<Syllable> syllablesOf(DAWLyricsregionList& list) {
    std::vector<Syllable> out;
    const Container& regions = list.getRegions();
    if (regions.count() != 1) return out;
    auto* region = static_cast<TimeEventRegion*>(regions.at(0));
    for (auto* event = region->getList().getFirst(); event; event = event->getNextEvent()) {
        auto* lyric = static_cast<LyricsEvent*>(event);
        out.push_back({lyric->getRawText().toUTF8(), lyric->getStart(),
                       lyric->getFlags() & (LyricsEvent::kWordContinues | LyricsEvent::kNewLine |
                                            LyricsEvent::kNewParagraph)});
    }
    return out;
}

// texts, starts and flags run in parallel: one element in each for every syllable expected.
struct LyricsCase {
    const char* what;
    std::vector<TimeEntry> entries;
    std::vector<std::string> texts;
    std::vector<double> starts;
    std::vector<std::uint32_t> flags;
};

class LyricsRebuildTest : public ::testing::TestWithParam<LyricsCase> {};

// Applying the entries only posts the message, so the observer must be empty until the pump and
// have exactly one message after it. A listener therefore never runs in the middle of the change.
TEST_P(LyricsRebuildTest, SyllablesFromTheEntries) {
    const LyricsCase& c = GetParam();
    SongFixture song;
    SongTimeSource* source = song.model->getSource();
    test::ScopedObserver observer(source->asUnknown());
    song.model->applyEntries(listOf(TimeListKind::kLyrics, c.entries), false);
    EXPECT_TRUE(observer.messages().empty()) << "posted, not signalled";
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(observer.messages(), std::vector<std::string>{"LyricsChanged"});
    DAWLyricsregionList* list = source->getLyricsRegions();
    ASSERT_NE(list, nullptr);
    // True for the case without entries as well: the list then holds one region with no syllables
    // in it.
    EXPECT_TRUE(list->hasItems());
    ASSERT_EQ(list->getRegions().count(), 1);
    auto* region = static_cast<TimeEventRegion*>(list->getRegions().at(0));
    EXPECT_EQ(region->startTime.getValue(), 0);
    EXPECT_EQ(region->endTime.getValue(), 1.7976931348623156e200);
    const std::vector<Syllable> syllables = syllablesOf(*list);
    ASSERT_EQ(syllables.size(), c.texts.size());
    for (std::size_t i = 0; i < syllables.size(); ++i) {
        EXPECT_EQ(syllables[i].text, c.texts[i]);
        EXPECT_EQ(syllables[i].start, c.starts[i]);
        EXPECT_EQ(syllables[i].flags, c.flags[i]);
    }
}

// "Hal" is marked as continuing, so it waits for "lo" and the two become "Hallo" at 2, the start
// of the last part. The entry flags 1, 2 and 4 become 0x800, 0x1000 and 0x2000. A continuing entry
// with nothing after it has no syllable to join and is dropped.
INSTANTIATE_TEST_SUITE_P(
    Entries, LyricsRebuildTest,
    ::testing::Values(LyricsCase{"joined without separator",
                                 {entryOf(TimeListKind::kLyrics, 1, "Hal", TimeEntry::kContinues),
                                  entryOf(TimeListKind::kLyrics, 2, "lo")},
                                 {"Hallo"},
                                 {2},
                                 {0}},
                      LyricsCase{"flag bits",
                                 {entryOf(TimeListKind::kLyrics, 1, "a", 1),
                                  entryOf(TimeListKind::kLyrics, 2, "b", 2),
                                  entryOf(TimeListKind::kLyrics, 3, "c", 4 | 0x100)},
                                 {"a", "b", "c"},
                                 {1, 2, 3},
                                 {0x800, 0x1000, 0x2000}},
                      LyricsCase{"trailing joined text dropped",
                                 {entryOf(TimeListKind::kLyrics, 1, "la"),
                                  entryOf(TimeListKind::kLyrics, 2, "lost", TimeEntry::kContinues)},
                                 {"la"},
                                 {1},
                                 {0}},
                      LyricsCase{"none", {}, {}, {}, {}}),
    test::CaseName());

// New lyrics are built into a new list, and the old one is not changed. A reader that holds a
// reference can finish its walk on the old list while others already get the new one.
TEST(LyricsRebuild, ReaderKeepsTheOldListWhenNewLyricsArrive) {
    SongFixture song;
    song.model->applyEntries(listOf(TimeListKind::kLyrics, {entryOf(TimeListKind::kLyrics, 1, "old")}),
                             false);
    // The list can be fetched without pumping; it is only the message that waits. Holding a
    // counted reference is what keeps it alive past the next change.
    ObjectRef<DAWLyricsregionList> held(song.model->getSource()->getLyricsRegions());
    song.model->applyEntries(listOf(TimeListKind::kLyrics, {entryOf(TimeListKind::kLyrics, 1, "new")}),
                             false);
    ZorvGetSignalHandler().pump();
    EXPECT_NE(song.model->getSource()->getLyricsRegions(), held.get());
    const std::vector<Syllable> kept = syllablesOf(*held);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "old");
    EXPECT_EQ(syllablesOf(*song.model->getSource()->getLyricsRegions())[0].text, "new");
}

// The iterator gets only the list's IUnknown face, so the list must offer through it whatever the
// iterator asks for. "Hal" and "lo" arrive as one event, and the walk ends when next returns null.
TEST(LyricsRebuild, TheLyricsIteratorWalksTheListThroughItsFace) {
    SongFixture song;
    song.model->applyEntries(
        listOf(TimeListKind::kLyrics,
               {entryOf(TimeListKind::kLyrics, 1, "Hal", TimeEntry::kContinues),
                entryOf(TimeListKind::kLyrics, 2, "lo"), entryOf(TimeListKind::kLyrics, 3, "Welt")}),
        false);
    DAWLyricsregionList* list = song.model->getSource()->getLyricsRegions();
    ASSERT_NE(list, nullptr);
    // The range uses the source's own time context, the one the lyrics are placed in.
    MediaTimeRange range(&song.model->getSource()->getTimeContext());
    LyricsEventIterator walk(list->asUnknown(), range);
    std::vector<std::string> texts;
    bool newRegion = false;
    while (LyricsEvent* event = walk.next(newRegion))
        texts.push_back(event->getRawText().toUTF8());
    EXPECT_EQ(texts, (std::vector<std::string>{"Hallo", "Welt"}));
}

// The entries are kept and the call succeeds even when there is no source to build syllables for.
// The model can thus be filled before it is connected.
TEST(LyricsRebuild, NothingWithoutASource) {
    ObjectRef<DAWDataModel> model = makeRef<DAWDataModel>();
    EXPECT_TRUE(
        model->applyEntries(listOf(TimeListKind::kLyrics, {entryOf(TimeListKind::kLyrics, 1, "x")}), false));
    EXPECT_EQ(model->lyrics.count(), 1);
}

} // namespace
} // namespace tz

/*
 * Exercises an event that carries a four-letter symbol, and the list that holds such events. The
 * symbol decides whether the stored length counts, and that rule shows up both in the end-time
 * calls and in the binary record. Attribute saves and loads are checked for key order, defaults
 * and the choice between the two side flags. The list test then follows one event through
 * signalling, id hand-out, cloning and a JSON round trip.
 */
#include "music/model/events/SymbolicControlEvent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "music/model/events/tests/EventsTesting.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// Names come back in index order, so comparing the result checks the order of the keys as well as
// their presence.
std::vector<std::string> keysOf(const Attributes& list) {
    std::vector<std::string> keys;
    for (std::int32_t i = 0; i < list.countAttributes(); ++i)
        keys.emplace_back(list.nameAt(i));
    return keys;
}

TEST(SymbolicControlEventTest, LengthsFollowTheSymbol) {
    // The parameter is a reference to an array of five chars, so a literal that is not four
    // letters plus its terminator does not compile.
    const auto tag = [](const char(&text)[5]) { return eventKindTag(text); };
    const struct {
        std::int32_t code;
        bool hasLength;
    } cases[] = {
        {0, true},
        {tag("cres"), true},
        {tag("dimi"), true},
        {tag("hpcr"), true},
        {tag("hpdi"), true},
        {tag("oc1u"), true},
        {tag("oc1d"), true},
        {tag("oc2u"), true},
        {tag("oc2d"), true},
        {tag("slur"), true},
        {tag("vibr"), true},
        {tag("wvib"), true},
        {tag("trlF"), true},
        {tag("trlN"), true},
        {tag("trlS"), true},
        {tag("trll"), true},
        {tag("trHT"), true},
        {tag("trWT"), true},
        {tag("stac"), false},
        {tag("dyMF"), false},
        {tag("trm1"), false},
        {tag("ontr"), false},
        {tag("Coda"), false},
    };
    // All cases use the same numbers. With start 4 and length 2 the end is 4 + 2 = 6 when the
    // symbol has a length, and the start itself, 4, when it has none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        SymbolicControlEvent event;
        event.setSymbol(c.code);
        event.setStart(4);
        event.setLength(2);
        EXPECT_EQ(event.hasLength(), c.hasLength);
        EXPECT_EQ(event.getEndTime(), c.hasLength ? 6 : 4);
        event.setEndTime(3); // before the start: never
        // An end of 3 would give 3 - 4 = -1, so the call is ignored and the length stays 2 for
        // both sorts of symbol.
        EXPECT_EQ(event.getLength(), 2);
        event.setEndTime(7);
        // With a length, the new end gives 7 - 4 = 3. Without one the call changes nothing, yet
        // getLength still returns the stored 2.
        EXPECT_EQ(event.getLength(), c.hasLength ? 3 : 2);
    }
}

TEST(SymbolicControlEventTest, KeysInOrderAndBackWithOneSideAtMost) {
    SymbolicControlEvent plain;
    Attributes saved;
    ASSERT_TRUE(plain.save(Storage(saved)));
    // The symbol is written even when nothing was set; the other fields are left out at their
    // defaults.
    EXPECT_EQ(keysOf(saved), std::vector<std::string>{"symbol"});

    SymbolicControlEvent full;
    full.setStart(2);
    full.setGroup(3);
    full.setSymbol(eventKindTag("hpcr"));
    full.setLength(1.5);
    full.setID(7);
    full.setEndSymbol(eventKindTag("dyF2"));
    // Both sides are set on purpose. The save writes "above" alone, and the selection gets no key.
    full.setFlags(SymbolicControlEvent::kAbove | SymbolicControlEvent::kBelow | TimeEvent::kSelected);
    Attributes all;
    ASSERT_TRUE(full.save(Storage(all)));
    EXPECT_EQ(keysOf(all),
              (std::vector<std::string>{"start", "group", "symbol", "length", "iid", "endSymbol", "above"}));

    SymbolicControlEvent loaded;
    // Puts the second side back by hand, so that the load has to choose as well.
    all.setAttribute("below", Variant(1));
    ASSERT_TRUE(loaded.load(Storage(all)));
    EXPECT_EQ(loaded.getStart(), 2);
    EXPECT_EQ(loaded.getGroup(), 3);
    EXPECT_EQ(loaded.getSymbol(), eventKindTag("hpcr"));
    EXPECT_EQ(loaded.getLength(), 1.5);
    EXPECT_EQ(loaded.getID(), 7);
    EXPECT_EQ(loaded.getEndSymbol(), eventKindTag("dyF2"));
    // Comparing the whole flag word shows that "below" lost and that the selection did not come
    // back.
    EXPECT_EQ(loaded.getFlags(), SymbolicControlEvent::kAbove);

    Attributes below;
    below.setAttribute("below", Variant(1));
    // A string does not count as a set flag, so "above" drops out here and "below" is taken.
    below.setAttribute("above", Variant(String("yes")));
    // The same object is loaded again, so id -1 and symbol 0 show that missing keys reset what the
    // earlier load left behind.
    ASSERT_TRUE(loaded.load(Storage(below)));
    EXPECT_EQ(loaded.getFlags(), SymbolicControlEvent::kBelow);
    EXPECT_EQ(loaded.getID(), -1);
    EXPECT_EQ(loaded.getSymbol(), 0);
    Attributes back;
    ASSERT_TRUE(loaded.save(Storage(back)));
    // Start, group, length and end symbol must have been reset too, or their keys would appear
    // here.
    EXPECT_EQ(keysOf(back), (std::vector<std::string>{"symbol", "below"}));
}

TEST(SymbolicControlEventTest, RecordAndClone) {
    SymbolicControlEvent event;
    event.setStart(1);
    event.setSymbol(eventKindTag("stac"));
    event.setLength(2);
    event.setGroup(4);
    event.setID(9);
    event.setVertical(3);
    event.setFlags(std::uint32_t{SymbolicControlEvent::kBelow} | TimeEvent::kSelected);
    EXPECT_EQ(event.getKind(), eventKindTag("SymC"));
    ASSERT_EQ(event.getDataSize(), 40);

    // The buffer is viewed as a record and read as a double at offset 32, hence the alignment.
    // That last field fills bytes 32 to 39, the end of the 40.
    alignas(8) std::byte buffer[40] = {};
    auto* record = reinterpret_cast<EventDataRecord*>(buffer);
    record->size = 40;
    ASSERT_TRUE(event.getData(record, sizeof buffer));
    EXPECT_EQ(record->kind, eventKindTag("SymC"));
    EXPECT_EQ(getField<std::int32_t>(buffer, 24), eventKindTag("stac"));
    EXPECT_EQ(getField<double>(buffer, 32), 0.0); // no length for a symbol without one

    // Only the symbol changes. The length of 2 was kept all along and now reaches the record.
    event.setSymbol(eventKindTag("slur"));
    ASSERT_TRUE(event.getData(record, sizeof buffer));
    EXPECT_EQ(getField<double>(buffer, 32), 2.0);
    SymbolicControlEvent restored;
    ASSERT_TRUE(restored.setData(record, sizeof buffer));
    EXPECT_EQ(restored.getSymbol(), eventKindTag("slur"));
    EXPECT_EQ(restored.getLength(), 2.0);
    EXPECT_EQ(restored.getStart(), 1.0);

    // clone hands over a new reference, which adoptRef takes without adding another.
    ObjectRef<SymbolicControlEvent> copy = adoptRef(static_cast<SymbolicControlEvent*>(event.clone()));
    EXPECT_EQ(copy->getGroup(), 4);
    EXPECT_EQ(copy->getSymbol(), eventKindTag("slur"));
    EXPECT_EQ(copy->getLength(), 2);
    // The side flag is copied but the selection is not; id and vertical also fall back to their
    // defaults of -1 and 0.
    EXPECT_EQ(copy->getFlags(), SymbolicControlEvent::kBelow);
    EXPECT_EQ(copy->getID(), -1);
    EXPECT_EQ(copy->getVertical(), 0);
}

TEST(SymbolicControlEventTest, ListsCountChangedSignalsAndLoadTheirEvents) {
    ObjectRef<SymbolicControlEventList> list = makeRef<SymbolicControlEventList>();
    auto log = makeRef<test::MessageLog>();
    list->addObserver(log.get());
    // The count is raised before the signal goes out.
    log->reaction = [&](ISubject*, IMessage&) { EXPECT_EQ(list->getChangeSignalCount(), 1); };
    Message changed("changed"), other("other");
    list->signal(changed);
    log->reaction = nullptr;
    // A message with another id must leave the count alone. Adding an event must too, as the count
    // is still 1 further down.
    list->signal(other);
    auto* event = new SymbolicControlEvent;
    event->setSymbol(eventKindTag("cres"));
    event->setStart(3);
    ASSERT_TRUE(list->addEvent(event));
    EXPECT_EQ(event->getID(), 1);
    EXPECT_EQ(list->getChangeSignalCount(), 1);
    ObjectRef<SymbolicControlEventList> copy =
        adoptRef(static_cast<SymbolicControlEventList*>(list->clone()));
    EXPECT_EQ(copy->getChangeSignalCount(), 1);
    list->removeObserver(log.get());

    // Saved without class records, so the loading list itself has to decide which class its
    // entries become.
    const std::string text = test::saveAsJson(*list, false);
    SymbolicControlEventList loaded;
    ASSERT_TRUE(test::loadFromJson(loaded, text, false));
    ASSERT_NE(loaded.getFirst(), nullptr);
    // Confirms the class before the unchecked cast on the next line.
    ASSERT_TRUE(loaded.getFirst()->canCast(SymbolicControlEvent::typeInfo));
    EXPECT_EQ(static_cast<SymbolicControlEvent*>(loaded.getFirst())->getSymbol(), eventKindTag("cres"));
    EXPECT_EQ(loaded.getFirst()->getID(), 1);
}

} // namespace
} // namespace tz

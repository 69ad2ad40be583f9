/*
 * Checks how an event record turns into text, into saved attributes, into a line kept in memory
 * and into a line on disk. Small builders make the events and reduce results to plain strings, so
 * the tests compare exact texts, often from a table of cases. Buffer tests that depend on the
 * buffer's own clock replace it with one that gives the same time on each call, which makes the
 * time in front of a line predictable. The threaded tests count broken lines while writers run and
 * look at the result after joining them. Log file tests work in temporary folders and let go of
 * the log before reading what it wrote; those that override the program's locations change state
 * shared by the whole process and set it back to empty at their end.
 */
#include "foundation/storage/logging/LogEvent.h"
#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/packages/testing/Environment.h"

#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/objects/attributes/tests/AttributesText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

// Leaves the time unset, so a line asked for with kFormatTime has no time part until the test
// fills one in. The level is not set here either: it follows from the type, as the clone test
// below shows for a warning.
AlertEvent makeEvent(const char* message, std::int32_t type, const char* module = "") {
    AlertEvent event(String::fromUTF8(message), type);
    event.module = String::fromUTF8(module);
    return event;
}

// The text starts with content on purpose: a format that appended to out instead of replacing it
// would fail each comparison made through here.
std::string formatted(const AlertEvent& event, std::int32_t flags) {
    String out("left over");
    LogEvent::format(event, out, flags);
    return out.toUTF8();
}

// One text of "name=value;" entries lets a single comparison cover the names, the values, their
// order and the absence of entries that should not have been saved.
std::string keysOf(const Attributes& list) { return test::entriesText(list); }

/** The file's lines without the byte-order mark the text file writes first. */
std::vector<std::string> linesOf(const std::string& content) {
    // rfind with position 0 can only match at the very start, so this is a prefix test that does
    // not search the whole content. The mark is three bytes long, hence substr(3).
    std::string text = content.rfind("\xEF\xBB\xBF", 0) == 0 ? content.substr(3) : content;
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line end and gives no extra empty string after a final newline, so the
    // size of the result is the number of lines written.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// ---- formatting -------------------------------------------------------------------------------------------

TEST(LogEvent, FormatsTheFlaggedPartsBeforeTheMessage) {
    AlertEvent timed = makeEvent("msg", AlertEvent::kError, "M");
    // The order is year, month, day, hour, minute, second, millisecond. The 10 at the end comes
    // out as ".010", padded to three digits.
    timed.time = {2024, 3, 5, 7, 8, 9, 10};
    AlertEvent noTime = makeEvent("msg", AlertEvent::kInformation, "M");
    noTime.time.millisecond = 500; // milliseconds alone do not make a time
    AlertEvent dayOnly = makeEvent("msg", AlertEvent::kInformation);
    // One field away from 1900-01-01 is enough to count as a set time, so the line shows
    // "1900/01/02 00:00:00.000".
    dayOnly.time.day = 2;
    AlertEvent traced = makeEvent("msg", AlertEvent::kWarning);
    // Set after construction so that type and level disagree. Flag 2 must then give "[Warning]"
    // and flag 4 "[Trace]", which shows which of the two fields each flag reads.
    traced.level = AlertEvent::kLevelTrace;
    AlertEvent oddLevel = makeEvent("msg", AlertEvent::kInformation);
    // Outside the levels that have a tag (0 to 5). The tag is left out but the space after it
    // stays, so the line is " msg".
    oddLevel.level = 9;

    // Flags add up: 11 is time (1), type (2) and module (8). The type tag ends with a space and
    // the module part begins with one, which is where the two spaces in the first line come from;
    // with the module alone the line still begins with a space.
    const struct {
        const AlertEvent* event;
        std::int32_t flags;
        const char* line;
    } cases[] = {
        {&timed, 11, "2024/03/05 07:08:09.010: [Error]  (M) msg"}, // two spaces before "("
        {&timed, 0, "msg"},
        {&timed, 1, "2024/03/05 07:08:09.010: msg"},
        {&noTime, 1 | 8, " (M) msg"},
        {&dayOnly, 1, "1900/01/02 00:00:00.000: msg"},
        {&traced, 2, "[Warning] msg"},
        {&traced, 4, "[Trace] msg"},
        {&traced, 6, "[Warning] msg"}, // the type tag wins
        {&oddLevel, 4, " msg"},
        {&timed, 8, " (M) msg"},
        {&dayOnly, 8, "msg"}, // no module, no parentheses
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(formatted(*c.event, c.flags), c.line);
    }
}

TEST(LogEvent, TagsEveryTypeAndLevel) {
    // Types and levels count in opposite directions: type 0 is "[Info]" and type 2 "[Error]",
    // while level 0 is "[Fatal]" and level 5 "[Trace]". Types 7, -1 and 3 have no tag and leave
    // only the space. Each row checks a type and a level independently of each other.
    const struct {
        std::int32_t type;
        std::int32_t level;
        const char* typeLine;
        const char* levelLine;
    } cases[] = {
        {0, 0, "[Info] x", "[Fatal] x"},    {1, 1, "[Warning] x", "[Error] x"},
        {2, 2, "[Error] x", "[Warning] x"}, {7, 3, " x", "[Info] x"},
        {-1, 4, " x", "[Debug] x"},         {3, 5, " x", "[Trace] x"},
    };
    for (const auto& c : cases) {
        AlertEvent event = makeEvent("x", c.type);
        // Has to come after makeEvent, because the event's constructor has already given it a
        // level that matches its type.
        event.level = c.level;
        EXPECT_EQ(formatted(event, LogEvent::kFormatType), c.typeLine) << c.type;
        EXPECT_EQ(formatted(event, LogEvent::kFormatLevel), c.levelLine) << c.level;
    }
}

// ---- persistence ------------------------------------------------------------------------------------------

TEST(LogEvent, SavesOnlyTheFieldsThatHoldSomething) {
    AlertEvent plain = makeEvent("hello", AlertEvent::kInformation);
    AlertEvent full = makeEvent("disk full", AlertEvent::kError, "Storage");
    full.time = {2024, 3, 5, 7, 8, 9, 10};
    full.file = String("Archive.cpp");
    full.line = 42;
    full.value = 99; // carried, never saved
    AlertEvent warning = makeEvent("careful", AlertEvent::kWarning);
    // A negative line number is saved too: the field is left out only when it is 0, not whenever
    // it is below 1.
    warning.line = -1;

    const struct {
        const AlertEvent* event;
        const char* keys;
    } cases[] = {
        {&plain, "type=0;message=hello;"},
        {&full,
         "time=2024/03/05 07:08:09.010;type=2;message=disk full;module=Storage;file=Archive.cpp;line=42;"},
        {&warning, "type=1;message=careful;line=-1;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        LogEvent event(*c.event);
        Attributes list;
        EXPECT_TRUE(event.save(Storage(list)));
        EXPECT_EQ(keysOf(list), c.keys);
        // Loading refuses even the attributes this same event has just written.
        EXPECT_FALSE(event.load(Storage(list)));
    }
}

TEST(LogEvent, MadeByNameHoldsAnEmptyInformationEventAndClonesCopyTheRecord) {
    ObjectRef<Object> made;
    // adopt takes over the reference that createObject hands out instead of adding one, so the
    // object is released once, when made goes out of scope.
    made.adopt(ClassList::instance().createObject("LogEvent"));
    ASSERT_NE(made, nullptr);
    auto* event = static_cast<LogEvent*>(made.get());
    EXPECT_EQ(event->getEvent().type, AlertEvent::kInformation);
    EXPECT_EQ(event->getEvent().level, AlertEvent::kLevelInformation);
    EXPECT_TRUE(event->getEvent().message.isEmpty());

    // The accessor returns a reference to the event's own record, so this replaces the whole
    // record in place before it is cloned.
    event->getEvent() = makeEvent("copied", AlertEvent::kWarning, "Mod");
    ObjectRef<Object> copy;
    copy.adopt(event->clone());
    const AlertEvent& record = static_cast<LogEvent*>(copy.get())->getEvent();
    EXPECT_TRUE(record.message == "copied");
    EXPECT_TRUE(record.module == "Mod");
    // Nothing here set a level: the constructor derived it from kWarning, and the clone carried it
    // along with the texts.
    EXPECT_EQ(record.level, AlertEvent::kLevelWarning);
}

TEST(LogEventList, SavesItsEventsInOrderAsTheUnnamedQueue) {
    LogEventList list;
    // The list takes over the reference from new, so the test must neither release the event nor
    // keep using it as its own.
    list.add(new LogEvent(makeEvent("first", AlertEvent::kInformation)));
    list.add(new LogEvent(makeEvent("second", AlertEvent::kError, "M")));

    Attributes saved;
    EXPECT_TRUE(list.save(Storage(saved)));
    // The queue is looked up under the empty name, the one the list saves it under.
    AttributeQueue* queue = saved.getQueue("");
    ASSERT_NE(queue, nullptr);
    std::vector<std::string> messages;
    // Takes values off the front of the queue until none is left, so messages end up in saved
    // order and the queue is used up afterwards.
    for (Variant value; saved.unqueueAttribute("", value);) {
        auto* event = unknown_cast<LogEvent>(value.asUnknown());
        ASSERT_NE(event, nullptr);
        messages.push_back(event->getEvent().message.toUTF8());
        // event points to the object that value holds, so its message is copied out before the
        // value is cleared for the next round.
        value.clear();
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(list.load(Storage(saved)));

    MemoryStream stream;
    // The second save, now as a whole document, also shows that the first one left the list's own
    // events in place.
    ASSERT_TRUE(list.saveToStream(stream));
    // The size is passed explicitly, so the text does not depend on a terminating null in the
    // stream's memory.
    const std::string document(static_cast<const char*>(stream.getBuffer()),
                               static_cast<std::size_t>(stream.getSize()));
    const std::size_t first = document.find("<LogEvent type=\"0\" message=\"first\"");
    const std::size_t second = document.find("<LogEvent type=\"2\" message=\"second\" module=\"M\"");
    EXPECT_NE(first, std::string::npos) << document;
    EXPECT_NE(second, std::string::npos) << document;
    // Compares positions in the document, so the events must be written in the order they were
    // added. If both texts were missing, the two equal npos values would fail here as well.
    EXPECT_LT(first, second);

    ObjectRef<Object> copy;
    copy.adopt(list.clone());
    const ObjectArray& events = static_cast<LogEventList*>(copy.get())->getEvents();
    ASSERT_EQ(events.count(), 2);
    EXPECT_NE(events.at(0), list.getEvents().at(0)); // clones, not shared
    EXPECT_TRUE(static_cast<LogEvent*>(events.at(1))->getEvent().message == "second");
}

// ---- line buffer ------------------------------------------------------------------------------------------

DateTime fixedTime() { return DateTime(2024, 3, 5, 7, 8, 9, 10); }

TEST(LogLineBuffer, KeepsTheNewestLinesOldestFirst) {
    ObjectRef<LogLineBuffer> buffer;
    buffer = makeRef<LogLineBuffer>();
    buffer->setClock(&fixedTime);
    buffer->setTitle("Actions:");
    // One event more than the 30 lines a buffer holds by default. Event 1 is pushed out, so the
    // front is event 2, index 28 is event 30 and the back is event 31, the only one with a module.
    for (int i = 1; i <= 31; ++i) {
        const std::string message = "event " + std::to_string(i);
        buffer->logEvent(makeEvent(message.c_str(), AlertEvent::kInformation, i == 31 ? "Undo" : ""));
    }
    const std::vector<MutableCString> lines = buffer->getLines();
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_STREQ(lines.front().str(), "07:08:09 [Info] event 2");
    EXPECT_STREQ(lines[28].str(), "07:08:09 [Info] event 30");
    EXPECT_STREQ(lines.back().str(), "07:08:09 [Info]  (Undo) event 31");
    EXPECT_STREQ(buffer->getTitle().str(), "Actions:");
}

TEST(LogLineBuffer, KeepsItsOrderOverManyTurnsAndItsCallersStamps) {
    struct Case {
        std::int32_t maxLines;
        int added;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {3, 10, {"line 8", "line 9", "line 10"}},
        {3, 3, {"line 1", "line 2", "line 3"}},
        {0, 4, {"line 4"}}, // a buffer of no lines still keeps the newest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxLines);
        ObjectRef<LogLineBuffer> buffer;
        buffer = makeRef<LogLineBuffer>(c.maxLines);
        buffer->setClock(&fixedTime);
        for (int i = 1; i <= c.added; ++i)
            buffer->addLine("line " + std::to_string(i));
        std::vector<std::string> lines;
        for (const MutableCString& line : buffer->getLines())
            lines.push_back(line.str());
        std::vector<std::string> expected;
        for (const std::string& text : c.expected)
            expected.push_back("07:08:09 " + text);
        EXPECT_EQ(lines, expected);
        // For a maximum of 0 lines the count is 1, not 0, because the ring has at least one slot.
        EXPECT_EQ(buffer->countLines(), static_cast<std::int32_t>(expected.size()));
    }

    LogLineBuffer stamped;
    stamped.setClock(&fixedTime);
    // A later time than the clock's, added first. It must stay in front: lines are ordered by when
    // they were added and are not sorted by their stamps.
    stamped.addLine("then", DateTime(2024, 3, 5, 23, 59, 58, 0));
    stamped.addLine("now");
    const std::vector<MutableCString> lines = stamped.getLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0].str(), "23:59:58 then");
    EXPECT_STREQ(lines[1].str(), "07:08:09 now");
}

// A line written in place reuses the oldest line's text: what the writer leaves is all the line holds, even
// when a longer line stood there before.
TEST(LogLineBuffer, LinesWrittenInPlaceReplaceTheOldestWhole) {
    LogLineBuffer buffer(2);
    buffer.setClock(&fixedTime);
    // The lengths matter: "3rd" goes into the slot of "a long first line", so any text not cleared
    // from that slot would show behind it.
    const char* const written[] = {"a long first line", "second", "3rd", "fourth line"};
    for (const char* text : written)
        buffer.addLineWith(DateTime(2024, 3, 5, 10, 0, 1, 0), [&](std::string& line) {
            // The text must arrive empty, since the writer only appends to it.
            EXPECT_TRUE(line.empty());
            line += text;
        });
    // Takes slot 0 from "3rd", which leaves "fourth line" in slot 1 as the oldest. It carries the
    // clock's time, the others the one handed in.
    buffer.addLine("last");
    const std::vector<MutableCString> lines = buffer.getLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0].str(), "10:00:01 fourth line");
    EXPECT_STREQ(lines[1].str(), "07:08:09 last");
}

/** Test lines kept as parts: "first word|subject|second word". */
void formatTestParts(std::string& out, const LogLineBuffer::LineParts& parts) {
    // A null word is written as "-", so a word left over from an earlier line can be told from one
    // that was never set. An empty subject simply leaves nothing between the bars. The third word
    // is not written out.
    out.append(parts.words[0] ? parts.words[0] : "-").append("|").append(parts.subject.toUTF8());
    out.append("|").append(parts.words[1] ? parts.words[1] : "-");
}

// Each call goes through getLines and so writes stored parts out anew; calling it twice reads the
// same records again.
std::vector<std::string> textsOf(const LogLineBuffer& buffer) {
    std::vector<std::string> texts;
    for (const MutableCString& line : buffer.getLines())
        texts.push_back(line.str());
    return texts;
}

// Lines kept as parts share the ring with text lines: whichever kind takes a slot shows only its own line,
// and a subject is the text as it was when the line was added.
TEST(LogLineBuffer, LinesKeptAsPartsAreWrittenOutWhenRead) {
    LogLineBuffer buffer(2);
    buffer.setClock(&fixedTime);
    const DateTime stamp(2024, 3, 5, 10, 0, 1, 0);
    String subject("subject");
    buffer.addPartsWith(stamp, [&](LogLineBuffer::LineParts& parts) {
        parts.format = &formatTestParts;
        parts.words[0] = "first";
        parts.words[1] = "word";
        parts.subject = subject;
    });
    // Changes the caller's text after the line was added but before it is first written out, the
    // moment at which a subject that was not kept apart would show " changed".
    subject.append(String(" changed"));
    buffer.addLine("plain");
    EXPECT_EQ(textsOf(buffer), (std::vector<std::string>{"10:00:01 first|subject|word", "07:08:09 plain"}));

    // Into the slot of the first line: no subject and no second word left over from it.
    buffer.addPartsWith(stamp, [&](LogLineBuffer::LineParts& parts) {
        // This slot held "subject" and "word" a moment ago. Both must be gone before fill runs,
        // because fill sets only what its own line needs.
        EXPECT_TRUE(parts.subject.isEmpty());
        EXPECT_EQ(parts.words[1], nullptr);
        parts.format = &formatTestParts;
        parts.words[0] = "second";
    });
    EXPECT_EQ(textsOf(buffer), (std::vector<std::string>{"07:08:09 plain", "10:00:01 second||-"}));

    // "text" takes the slot of "plain", and "over parts" the slot that held parts. The latter
    // shows its text only if adding it also removed the slot's format, since a slot with a format
    // is read through that format.
    buffer.addLine("text");
    buffer.addLine("over parts");
    EXPECT_EQ(textsOf(buffer), (std::vector<std::string>{"07:08:09 text", "07:08:09 over parts"}));
    buffer.addLineWith(stamp, [](std::string& line) {
        EXPECT_TRUE(line.empty());
        line += "in place";
    });
    EXPECT_EQ(textsOf(buffer), (std::vector<std::string>{"07:08:09 over parts", "10:00:01 in place"}));
}

// The owner's lines take the slot of whatever line was there: nothing of it shows, and the next line of any
// kind finds no subject left over.
TEST(LogLineBuffer, OwnLinesReplaceWhatTheirSlotHeld) {
    const DateTime stamp(2024, 3, 5, 10, 0, 1, 0);
    const String subject("held");
    using Fill = void (*)(LogLineBuffer&, const DateTime&, const String&);
    // The lambdas capture nothing so that they convert to a plain function pointer; whatever they
    // need comes in as arguments.
    struct Earlier {
        const char* what;
        Fill add;
    };
    // The first entry leaves the ring empty, so the line under test gets a newly appended slot.
    // The other four fill the only slot first, so the line reuses one.
    const Earlier earlier[] = {
        {"nothing", [](LogLineBuffer&, const DateTime&, const String&) {}},
        {"a text line", [](LogLineBuffer& b, const DateTime&, const String&) { b.addLine("some text"); }},
        {"parts with a subject",
         [](LogLineBuffer& b, const DateTime& t, const String& text) {
             b.addPartsWith(t, [&](LogLineBuffer::LineParts& parts) {
                 parts.format = &formatTestParts;
                 parts.words[0] = "old";
                 parts.words[1] = "older";
                 parts.subject = text;
             });
         }},
        {"own parts with a subject",
         [](LogLineBuffer& b, const DateTime& t, const String& text) {
             b.addParts(t, &formatTestParts, "old", "older", "oldest", &text);
         }},
        {"own parts without one",
         [](LogLineBuffer& b, const DateTime& t, const String&) {
             b.addParts(t, &formatTestParts, "old", "older", nullptr, nullptr);
         }},
    };
    // The expected line depends only on the line itself and not on what came before it, so the
    // same two rows serve for each earlier content.
    struct Own {
        const String* subject;
        const char* second;
        const char* line;
    };
    const Own own[] = {
        {&subject, "word", "10:00:01 new|held|word"},
        {nullptr, nullptr, "10:00:01 new||-"},
    };
    for (const Earlier& before : earlier) {
        for (const Own& line : own) {
            SCOPED_TRACE(std::string(before.what) +
                         (line.subject ? ", then one with a subject" : ", then one without"));
            // With a single slot each line added lands where the previous one was, so leftovers
            // cannot hide in another slot.
            LogLineBuffer buffer(1);
            buffer.setClock(&fixedTime);
            before.add(buffer, stamp, subject);
            // addParts overwrites the format and all three words but clears an old subject only
            // when the slot is marked as possibly holding one. "parts with a subject" followed by
            // a line without one depends on that mark: if addPartsWith had not set it, "held"
            // would still show.
            buffer.addParts(stamp, &formatTestParts, "new", line.second, nullptr, line.subject);
            EXPECT_EQ(textsOf(buffer), std::vector<std::string>{line.line});
            // A third line looks at what addParts left behind. Subject and words must come empty
            // here too, so the two ways of adding parts have to agree on the mark.
            buffer.addPartsWith(stamp, [](LogLineBuffer::LineParts& parts) {
                EXPECT_TRUE(parts.subject.isEmpty());
                EXPECT_EQ(parts.words[1], nullptr);
                parts.format = &formatTestParts;
                parts.words[0] = "after";
            });
            EXPECT_EQ(textsOf(buffer), std::vector<std::string>{"10:00:01 after||-"});
        }
    }
}

// Lines from the owner, many of them at one time, and from other writers: however often the ring turns
// over, each line shows the time it was added with.
TEST(LogLineBuffer, OwnLinesShowTheTimeTheyWereAddedWith) {
    // The key counts seconds after 10:00:00: key 75 gives 75 / 60 = 1 minute and 75 % 60 = 15
    // seconds, so 10:01:15.
    const auto ownTime = [](std::uint64_t key) {
        return DateTime(2024, 3, 5, 10, static_cast<std::int32_t>(key / 60 % 60),
                        static_cast<std::int32_t>(key % 60));
    };
    // Uses hour 11, so a line that took over the time of one of the owner's lines, which are in
    // hour 10, would be noticed.
    const auto otherTime = [](std::uint32_t n) {
        return DateTime(2024, 3, 5, 11, 0, static_cast<std::int32_t>(n % 60));
    };
    const auto clockText = [](const DateTime& t) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
        return std::string(text);
    };
    // 0 and 1 both give a ring of one slot. At 7 slots the 400 steps still turn the ring over 57
    // times.
    for (const std::int32_t maxLines : {0, 1, 2, 3, 7}) {
        SCOPED_TRACE(maxLines);
        LogLineBuffer buffer(maxLines);
        std::vector<std::string> expected;
        std::uint64_t key = 1;
        // A constant start value gives the same sequence of writers on each run and for each size,
        // so a failure can be repeated.
        std::uint32_t random = 12345;
        for (std::uint32_t step = 0; step < 400; ++step) {
            // The unsigned arithmetic wraps around by definition. The pick comes from the upper 16
            // bits because the low bits of this kind of generator repeat after short cycles. Of
            // the 8 picks, 4 go to the owner's usual time, 1 to the owner with another time, 1 to
            // addPartsWith and 2 to text lines.
            random = random * 1103515245u + 12345u;
            const std::uint32_t pick = (random >> 16) % 8;
            static const char* const names[] = {"a", "b", "c", "d", "e"}; // words live as long as the buffer
            const char* name = names[step % 5];
            std::string text = std::to_string(step);
            DateTime time;
            if (pick < 4) { // the owner, mostly at the time of its line before
                // Only one pick in four moves the time on by a second; the other three repeat it,
                // which gives runs of lines with equal times.
                if (pick == 0) ++key;
                time = ownTime(key);
                buffer.addParts(time, &formatTestParts, "own", name, nullptr, nullptr);
                text = std::string("own||") + name;
            } else if (pick == 4) { // the owner, with a time of its own
                time = otherTime(step);
                buffer.addParts(time, &formatTestParts, "single", name, nullptr, nullptr);
                text = std::string("single||") + name;
            } else if (pick == 5) {
                time = otherTime(step);
                // Sets the first word only, so a name left in the slot by one of the owner's lines
                // would show in place of the "-".
                buffer.addPartsWith(time, [&](LogLineBuffer::LineParts& parts) {
                    parts.format = &formatTestParts;
                    parts.words[0] = "parts";
                });
                text = "parts||-";
            } else {
                time = otherTime(step);
                buffer.addLine(text, time);
            }
            expected.push_back(clockText(time) + " " + text);
            // The vector is a plain model of the ring: append at the back, drop the front once
            // there are more lines than slots. max(maxLines, 1) mirrors the one slot that a
            // maximum of 0 still has.
            if (expected.size() > static_cast<std::size_t>(std::max(maxLines, 1)))
                expected.erase(expected.begin());
            // Comparing after each step names the step at which ring and model part; ASSERT stops
            // there, since later steps would only repeat the difference.
            ASSERT_EQ(textsOf(buffer), expected) << "after step " << step;
        }
    }
}

TEST(LogLineBuffer, UsesItsFlagsAndKeepsTextAsUTF8) {
    ObjectRef<LogLineBuffer> buffer;
    buffer = makeRef<LogLineBuffer>(2, LogEvent::kFormatLevel);
    buffer->setClock(&fixedTime);
    // The literal is split because a hex escape takes in all hex digits that follow: "\x9Fe" would
    // be read as one escape that swallows the letter e.
    buffer->logEvent(makeEvent("Gr\xC3\xB6\xC3\x9F"
                               "e",
                               AlertEvent::kWarning, "Mixer"));
    buffer->setFormatFlags(0);
    // Lines added as text get no tags whatever the flags are. The two of them fill both slots and
    // push out the event above.
    buffer->addLine("plain");
    buffer->addLine("third");
    const std::vector<MutableCString> lines = buffer->getLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0].str(), "07:08:09 plain");
    EXPECT_STREQ(lines[1].str(), "07:08:09 third");

    buffer = makeRef<LogLineBuffer>(5, LogEvent::kFormatLevel);
    buffer->setClock(&fixedTime);
    buffer->logEvent(makeEvent("Gr\xC3\xB6\xC3\x9F"
                               "e",
                               AlertEvent::kWarning, "Mixer"));
    // Only the level was asked for, so the module "Mixer" does not appear, and the bytes of the
    // message come through unchanged.
    EXPECT_STREQ(buffer->getLines().at(0).str(), "07:08:09 [Warning] Gr\xC3\xB6\xC3\x9F"
                                                 "e");
}

TEST(LogLineBuffer, AnswersOnlyTheListenerFaceAndItsIdentity) {
    ObjectRef<LogLineBuffer> buffer;
    buffer = makeRef<LogLineBuffer>();
    IUnknown* face = static_cast<ILogListener*>(buffer.get());
    ObjectRef<ILogListener> listener;
    listener.adopt(queryInterface<ILogListener>(face));
    EXPECT_EQ(listener.get(), static_cast<ILogListener*>(buffer.get()));
    ObjectRef<IUnknown> identity;
    identity.adopt(queryInterface<IUnknown>(face));
    // Asking for IUnknown must lead to one pointer that stands for the whole object, and here that
    // is the RefCounted side and not the listener face the question was asked through.
    EXPECT_EQ(identity.get(), static_cast<RefCounted*>(buffer.get()));
    // Nothing is adopted because null is expected: a refused query hands out no reference that
    // would need releasing.
    EXPECT_EQ(queryInterface<IObject>(face), nullptr);
}

TEST(LogLineBuffer, LinesFromManyThreadsStayWhole) {
    ObjectRef<LogLineBuffer> buffer;
    buffer = makeRef<LogLineBuffer>();
    buffer->setClock(&fixedTime);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop goes on changing t. The buffer
        // can be captured by reference because the threads are joined before it goes out of scope.
        threads.emplace_back([&buffer, t] {
            const std::string message = "thread " + std::to_string(t) + " says hello";
            for (int i = 0; i < 200; ++i)
                buffer->logEvent(makeEvent(message.c_str(), AlertEvent::kInformation));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const std::vector<MutableCString> lines = buffer->getLines();
    ASSERT_EQ(lines.size(), 30u);
    for (const MutableCString& line : lines) {
        const std::string text = line.str();
        EXPECT_EQ(text.rfind("07:08:09 [Info] thread ", 0), 0u) << text;
        // The thread numbers have one digit, so whole lines all have the same length. With the
        // prefix check above, this catches lines that were cut short or run together.
        EXPECT_EQ(text.size(), std::string("07:08:09 [Info] thread 0 says hello").size()) << text;
    }
}

TEST(LogLineBuffer, ReadersBesideWritersSeeWholeLines) {
    ObjectRef<LogLineBuffer> buffer;
    buffer = makeRef<LogLineBuffer>();
    buffer->setClock(&fixedTime);
    const std::string expected = "07:08:09 [Info] thread 0 says hello";
    // Counts the writers still at work. Each takes itself off after its last line, so the reading
    // loop below runs beside them until both are done.
    std::atomic<int> writersLeft{2};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&buffer, &writersLeft, t] {
            const std::string message = "thread " + std::to_string(t) + " says hello";
            for (int i = 0; i < 500; ++i)
                buffer->logEvent(makeEvent(message.c_str(), AlertEvent::kInformation));
            --writersLeft;
        });
    }
    // Broken lines are counted and checked once after the join, so a fault does not print a
    // message for each line read. The do loop makes sure the lines are read at least once, even if
    // the writers finish first.
    std::size_t broken = 0;
    do {
        for (const MutableCString& line : buffer->getLines()) {
            const std::string text = line.str();
            if (text.rfind("07:08:09 [Info] thread ", 0) != 0 || text.size() != expected.size()) ++broken;
        }
    } while (writersLeft.load() > 0);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(broken, 0u);
    EXPECT_EQ(buffer->countLines(), 30);
}

// Readers copy the parts and write them out after the lock, while the writer drops the subjects they share.
TEST(LogLineBuffer, ReadersBesideAPartsWriterSeeWholeLines) {
    ObjectRef<LogLineBuffer> buffer;
    buffer = makeRef<LogLineBuffer>(4);
    buffer->setClock(&fixedTime);
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            // A new text each round, dropped by the writer at the end of it. After that only the
            // slot, and any copy a reader has just made, still hold it.
            String subject = String::fromUTF8(i % 2 ? "odd subject" : "even subject");
            buffer->addPartsWith(fixedTime(), [&](LogLineBuffer::LineParts& parts) {
                parts.format = &formatTestParts;
                parts.words[0] = "w";
                // Each third line sets no subject and relies on getting an empty one, so "w||-"
                // must appear and not the subject the slot held before.
                if (i % 3) parts.subject = subject;
            });
        }
        writing = false;
    });
    std::size_t broken = 0;
    do {
        for (const MutableCString& line : buffer->getLines()) {
            const std::string text = line.str();
            if (text != "07:08:09 w|odd subject|-" && text != "07:08:09 w|even subject|-" &&
                text != "07:08:09 w||-")
                ++broken;
        }
    } while (writing.load());
    writer.join();
    EXPECT_EQ(broken, 0u);
    EXPECT_EQ(buffer->countLines(), 4);
}

// The journal's writer beside readers and another writer: each sees whole lines, each either the
// journal's or the other's.
TEST(LogLineBuffer, TheOwnerWritesBesideReadersAndAnotherWriter) {
    ObjectRef<LogLineBuffer> buffer;
    buffer = makeRef<LogLineBuffer>(4);
    buffer->setClock(&fixedTime);
    std::atomic<int> writersLeft{2};
    // Each of the owner's lines agrees with itself: a line read while being written would not.
    std::thread owner([&] {
        const String odd = String::fromUTF8("odd");
        // Alternates lines with and without a subject, so addParts keeps switching between setting
        // one and clearing one while readers copy the slots.
        for (int i = 0; i < 100000; ++i) {
            if (i % 2)
                buffer->addParts(fixedTime(), &formatTestParts, "odd", "odd", nullptr, &odd);
            else
                buffer->addParts(fixedTime(), &formatTestParts, "even", "even", nullptr, nullptr);
        }
        --writersLeft;
    });
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i)
            buffer->addLine("another writer's line");
        --writersLeft;
    });
    // First word, subject and second word match in each of the owner's lines. A record copied half
    // way through a write would give a mix such as "odd||odd", which is not in this list.
    const std::vector<std::string> whole = {"07:08:09 odd|odd|odd", "07:08:09 even||even",
                                            "07:08:09 another writer's line"};
    std::size_t broken = 0;
    do {
        for (const std::string& text : textsOf(*buffer))
            if (std::find(whole.begin(), whole.end(), text) == whole.end()) ++broken;
    } while (writersLeft.load() > 0);
    owner.join();
    other.join();
    EXPECT_EQ(broken, 0u);
    EXPECT_EQ(buffer->countLines(), 4);
    // Reads once more with no writer left, to check the lines the threads left behind.
    for (const std::string& text : textsOf(*buffer))
        EXPECT_NE(std::find(whole.begin(), whole.end(), text), whole.end()) << text;
}

// ---- log file ---------------------------------------------------------------------------------------------

TEST(LogFile, WritesOneLinePerEventWithAModule) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    {
        // The block ends the log and the listener reference before the file is read back below.
        ObjectRef<LogFile> log;
        log = makeRef<LogFile>(folder.url("show.log"));
        ASSERT_TRUE(log->isOpen());
        ObjectRef<ILogListener> listener;
        // The listener is reached through the object's interfaces, as a caller that knows only
        // ILogListener would do it.
        listener.adopt(queryInterface<ILogListener>(log->asUnknown()));
        ASSERT_NE(listener, nullptr);
        listener->setFormatFlags(0); // the file keeps its own format

        AlertEvent timed = makeEvent("disk full", AlertEvent::kError, "Storage");
        timed.time = {2024, 3, 5, 7, 8, 9, 10};
        listener->logEvent(timed);
        // The module alone decides whether an event is written; being an error does not get it
        // into the file.
        listener->logEvent(makeEvent("no module, even as an error", AlertEvent::kError));
        listener->logEvent(makeEvent("started", AlertEvent::kInformation, "App"));
    }
    EXPECT_EQ(linesOf(folder.read("show.log")),
              (std::vector<std::string>{"2024/03/05 07:08:09.010: [Error]  (Storage) disk full",
                                        "[Info]  (App) started"}));
}

TEST(LogFile, ClonesWritingFromTwoThreadsProduceWholeLines) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    // Lines longer than what the text streamer hands to the file in one write, so that a line written
    // without the other clone's lock could be split by the other thread's line.
    constexpr std::size_t kLineLength = 1300 * 1024;
    // Two threads with 6 lines each make 12 lines of 1300 * 1024 = 1331200 characters plus their
    // prefix, so the file grows to about 16 MB.
    constexpr int kLinesPerThread = 6;
    {
        ObjectRef<LogFile> first;
        first = makeRef<LogFile>(folder.url("shared.log"));
        ASSERT_TRUE(first->isOpen());
        ObjectRef<LogFile> second;
        // The clone shares the open file and the lock with the first log; it does not open the
        // location a second time.
        second.adopt(static_cast<LogFile*>(first->clone()));
        ASSERT_TRUE(second->isOpen());

        // Fills the message with the module's own letter, so any piece of the other thread's line
        // stands out as a foreign character.
        auto writer = [](LogFile* log, const char* module) {
            AlertEvent event(String(std::string(kLineLength, module[0]).c_str()), AlertEvent::kInformation);
            event.module = String(module);
            for (int i = 0; i < kLinesPerThread; ++i)
                log->logEvent(event);
        };
        // The threads get plain pointers. That holds because both are joined inside this block,
        // while first and second still keep the logs alive.
        std::thread a(writer, first.get(), "A");
        std::thread b(writer, second.get(), "B");
        a.join();
        b.join();
    }
    const std::vector<std::string> lines = linesOf(folder.read("shared.log"));
    EXPECT_EQ(lines.size(), 2u * kLinesPerThread);
    for (const std::string& line : lines) {
        const bool whole = line == "[Info]  (A) " + std::string(kLineLength, 'A') ||
                           line == "[Info]  (B) " + std::string(kLineLength, 'B');
        // Prints only the first 40 characters and the size, since a line is more than a million
        // characters long.
        EXPECT_TRUE(whole) << line.substr(0, 40) << "... of " << line.size() << " bytes";
    }
}

TEST(LogFile, DropsEventsWhenTheFileCannotBeOpened) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    ObjectRef<LogFile> log;
    // A log made for a given location does not create missing folders, unlike the one made for the
    // program's own location.
    log = makeRef<LogFile>(folder.url("missing/folder/x.log"));
    EXPECT_FALSE(log->isOpen());
    // The event has a module, so it passes the module test and is dropped only because the file is
    // closed. The check after it shows that logging does not create the folder either.
    log->logEvent(makeEvent("lost", AlertEvent::kError, "M"));
    EXPECT_FALSE(folder.exists("missing"));
}

TEST(LogFile, NamesTheFileAfterTheExecutable) {
    const Url folder(String("file:///home/user/.config/Show/"), IUrl::kFolder);
    // An extension is replaced ("show.bin" gives "show.log"), and a name without one just gets
    // ".log". An empty executable falls back to "app".
    const struct {
        const Url* folder;
        const char* executable;
        const char* location;
    } cases[] = {
        {&folder, "file:///usr/bin/show.bin", "file:///home/user/.config/Show/show.log"},
        {&folder, "file:///usr/bin/show", "file:///home/user/.config/Show/show.log"},
        {&folder, "", "file:///home/user/.config/Show/app.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        Url executable;
        // The empty case keeps a default Url, the form makeLocation takes as "no executable", and
        // does not build one from an empty text.
        if (*c.executable) executable = Url(String(c.executable), IUrl::kFile);
        const Url location = LogFile::makeLocation(*c.folder, executable);
        String text;
        location.getUrl(text);
        EXPECT_EQ(text.toUTF8(), c.location);
        EXPECT_EQ(location.getType(), IUrl::kFile);
    }
    // With neither a folder nor an executable the result is the bare file name.
    EXPECT_EQ(LogFile::makeLocation(Url(), Url()).getPath().toUTF8(), "app.log");
}

TEST(LogFile, MadeThroughItsRecordOpensTheProgramLog) {
    // The class cannot be found by name, so the test makes the object from its type record
    // instead.
    EXPECT_EQ(ClassList::instance().findByName("LogFile"), nullptr);
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    // Has to come before the object is made: the default constructor asks for the program's log
    // location as it runs. The executable need not exist, since only its name is used.
    LogFile::setProgramLocations(folder.url(), Url(String("file:///opt/zadavu/bin/mixer.exe"), IUrl::kFile));
    {
        ObjectRef<Object> made;
        made.adopt(LogFile::typeInfo.newObject());
        ASSERT_NE(made, nullptr);
        auto* log = static_cast<LogFile*>(made.get());
        EXPECT_TRUE(log->isOpen());
        log->logEvent(makeEvent("hello", AlertEvent::kWarning, "Mixer"));
    }
    // The locations are shared by the whole process. Setting them back to empty keeps later tests
    // from being sent to this temporary folder.
    LogFile::setProgramLocations(Url(), Url());
    EXPECT_EQ(linesOf(folder.read("mixer.log")), (std::vector<std::string>{"[Warning]  (Mixer) hello"}));
}

TEST(LogFile, MadeThroughItsRecordWithoutProgramLocationsWritesBesideTheSettings) {
    test::ConfigurationHome config("LogHome");
    ASSERT_TRUE(config.home.isValid());
    // The application folder need not exist yet: the program's first run makes it.
    const std::string logName = std::filesystem::read_symlink("/proc/self/exe").stem().string() + ".log";
    {
        ObjectRef<Object> made;
        made.adopt(LogFile::typeInfo.newObject());
        ASSERT_NE(made, nullptr);
        auto* log = static_cast<LogFile*>(made.get());
        EXPECT_TRUE(log->isOpen());
        String path;
        log->getLocation().getUrl(path);
        // The log lands in a folder with the application's name below the configuration home, and
        // is named after the running test program, as no override is in force.
        EXPECT_EQ(path.toUTF8(), "file://" + config.home.at("LogHome/" + logName));
        log->logEvent(makeEvent("hello", AlertEvent::kWarning, "Mixer"));
    }
    EXPECT_EQ(linesOf(config.home.read("LogHome/" + logName)),
              (std::vector<std::string>{"[Warning]  (Mixer) hello"}));
}

TEST(LogFile, ProgramLocationsLeftEmptyComeFromTheSystem) {
    test::ConfigurationHome config("LogHome");
    ASSERT_TRUE(config.home.isValid());
    const Url executable(String("file:///opt/zadavu/bin/mixer.exe"), IUrl::kFile);
    // On Linux this link leads to the running executable. stem drops the extension, as the log's
    // own naming does.
    const std::string exeLog = std::filesystem::read_symlink("/proc/self/exe").stem().string() + ".log";
    const std::string appsFolder = "file://" + config.home.at("LogHome/");
    const Url otherFolder(String("file:///var/log/zadavu/"), IUrl::kFolder);
    // A null pointer stands for a part that is left empty. Each row checks that an override
    // changes its own part of the location and leaves the other to the system.
    const struct {
        const char* what;
        const Url* folder;
        const Url* executable;
        std::string location;
    } cases[] = {
        {"executable only", nullptr, &executable, appsFolder + "mixer.log"},
        {"folder only", &otherFolder, nullptr, "file:///var/log/zadavu/" + exeLog},
        {"neither", nullptr, nullptr, appsFolder + exeLog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets both parts in each round, so an override from the row before does not carry over.
        LogFile::setProgramLocations(c.folder ? *c.folder : Url(), c.executable ? *c.executable : Url());
        String text;
        // Only works out the location and opens no log, so the folder under /var/log need not
        // exist or be writable.
        LogFile::getProgramLogLocation().getUrl(text);
        EXPECT_EQ(text.toUTF8(), c.location);
    }
    LogFile::setProgramLocations(Url(), Url());
}

} // namespace
} // namespace tz

// The logger and the console: records, their lines, cleaning, limits, kept records and sinks.
#include "platform/system/core/Logger.h"

#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

/** Collects what it receives; may run an action on each record. */
class Collector final : public IAlertSink {
public:
    // Stores the record before the action runs, so it counts as received even when the action
    // reports again or removes this sink.
    void receiveAlert(const AlertRecord& record) override {
        records.push_back(record);
        if (action) action(record);
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const AlertRecord& record : records)
            texts.push_back(record.message);
        return texts;
    }
    std::vector<AlertRecord> records;
    std::function<void(const AlertRecord&)> action;
};

// Tests share one logger and one console, so both are reset before and after each test to keep
// what one leaves behind out of the next. Sinks are locals of a test body and are gone before
// TearDown runs, which is why the tests take them off themselves.
class LoggerAndConsole : public ::testing::Test {
protected:
    void SetUp() override { ZorvResetLoggerAndConsole(); }
    void TearDown() override { ZorvResetLoggerAndConsole(); }
    DebugCapture capture;
};

struct TypeCase {
    const char* what;
    std::int32_t type;
    std::int32_t level;
    std::string line;
};

class AlertRecordTypes : public ::testing::TestWithParam<TypeCase> {};

// Levels run opposite to types: information is type 0 but level 3, an error is type 2 but level 1.
// Type 7 stays 7 in the record, and only its level and label become those of an error. The time is
// still the default DateTime, because make does not stamp it; reportEvent does.
TEST_P(AlertRecordTypes, LevelAndLineFollowTheType) {
    const TypeCase& c = GetParam();
    const AlertRecord record = AlertRecord::make("Welcome to Corvane!", c.type);
    EXPECT_EQ(record.type, c.type);
    EXPECT_EQ(record.level, c.level);
    EXPECT_EQ(record.code, 0);
    EXPECT_EQ(record.time, DateTime());
    EXPECT_EQ(ZorvFormatAlertRecord(record), c.line);
}

INSTANTIATE_TEST_SUITE_P(Logger, AlertRecordTypes,
                         ::testing::Values(TypeCase{"information", 0, 3, "[Info] Welcome to Corvane!"},
                                           TypeCase{"warning", 1, 2, "[Warning] Welcome to Corvane!"},
                                           TypeCase{"error", 2, 1, "[Error] Welcome to Corvane!"},
                                           TypeCase{"other type counts as error", 7, 1,
                                                    "[Error] Welcome to Corvane!"}),
                         test::CaseName());

TEST(Logger, LineNamesModuleAndFile) {
    AlertRecord record = AlertRecord::make("x", AlertRecord::kWarning);
    record.module = "script";
    record.file = "a.js";
    record.line = 3;
    EXPECT_EQ(ZorvFormatAlertRecord(record), "[Warning] (script) x (a.js:3)");
}

TEST_F(LoggerAndConsole, ConsoleKeepsPrintsAndHandsOn) {
    Collector sink;
    ZorvGetConsole().addSink(&sink);
    // If the same pointer were entered twice, messages() would return the text twice below.
    ZorvGetConsole().addSink(&sink); // once only
    ZorvGetConsole().reportEvent(
        AlertRecord::make("Scripting Warning: File: a.js Line: 3: x", AlertRecord::kWarning));
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"Scripting Warning: File: a.js Line: 3: x"});
    ASSERT_EQ(ZorvGetConsole().countRecords(), 1);
    AlertRecord kept;
    ASSERT_TRUE(ZorvGetConsole().getRecord(0, kept));
    EXPECT_EQ(kept.message, "Scripting Warning: File: a.js Line: 3: x");
    EXPECT_EQ(kept.type, AlertRecord::kWarning);
    // With one record kept, 0 is the only valid index: 1 equals the count and -1 lies below the
    // range.
    EXPECT_FALSE(ZorvGetConsole().getRecord(1, kept));
    EXPECT_FALSE(ZorvGetConsole().getRecord(-1, kept));
    EXPECT_EQ(capture.output(), "[Warning] Scripting Warning: File: a.js Line: 3: x\n");

    ZorvGetConsole().setEcho(false);
    ZorvGetConsole().reportEvent(AlertRecord::make("quiet"));
    // The captured output accumulates, so unchanged text means the second record was not printed.
    // The count of 2 below shows that it was kept all the same: echo governs printing only.
    EXPECT_EQ(capture.output(), "[Warning] Scripting Warning: File: a.js Line: 3: x\n");
    EXPECT_EQ(ZorvGetConsole().countRecords(), 2);
    ZorvGetConsole().clearRecords();
    EXPECT_EQ(ZorvGetConsole().countRecords(), 0);
    ZorvGetConsole().removeSink(&sink);
}

TEST_F(LoggerAndConsole, ConsoleKeepsOnlyTheNewestRecords) {
    ZorvGetConsole().setEcho(false);
    // Each record's message is its own number, so the survivors show which end was dropped. Twenty
    // records too many push out 0 to 19, which leaves "20" at index 0 and total - 1 at the last
    // index.
    const std::int32_t total = IConsole::kMaxKeptRecords + 20;
    for (std::int32_t i = 0; i < total; ++i)
        ZorvGetConsole().reportEvent(AlertRecord::make(std::to_string(i)));
    ASSERT_EQ(ZorvGetConsole().countRecords(), IConsole::kMaxKeptRecords);
    AlertRecord oldest;
    AlertRecord newest;
    ASSERT_TRUE(ZorvGetConsole().getRecord(0, oldest));
    ASSERT_TRUE(ZorvGetConsole().getRecord(IConsole::kMaxKeptRecords - 1, newest));
    EXPECT_EQ(oldest.message, "20");
    EXPECT_EQ(newest.message, std::to_string(total - 1));
}

TEST_F(LoggerAndConsole, LoggerHandsOnWithoutPrinting) {
    Collector sink;
    ZorvGetLogger().addSink(&sink);
    ZorvGetLogger().reportEvent(AlertRecord::make("Welcome to Corvane!"));
    ZorvGetLogger().removeSink(&sink);
    ZorvGetLogger().reportEvent(AlertRecord::make("after removal"));
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"Welcome to Corvane!"});
    EXPECT_EQ(capture.output(), "");
}

struct CleaningCase {
    const char* what;
    std::string message;
    std::string expected;
};

// WithParamInterface adds only the parameter. TestWithParam derives from ::testing::Test as well,
// and together with LoggerAndConsole it would give the class two Test bases.
class RecordCleaning : public LoggerAndConsole, public ::testing::WithParamInterface<CleaningCase> {};

TEST_P(RecordCleaning, TextsBecomeValidAndBounded) {
    Collector sink;
    ZorvGetLogger().addSink(&sink);
    AlertRecord record = AlertRecord::make(GetParam().message);
    // The same text goes into all three fields, so each one has to be cleaned and cut by itself.
    record.module = GetParam().message;
    record.file = GetParam().message;
    ZorvGetLogger().reportEvent(record);
    ZorvGetLogger().removeSink(&sink);
    ASSERT_EQ(sink.records.size(), 1u);
    EXPECT_EQ(sink.records[0].message, GetParam().expected);
    EXPECT_EQ(sink.records[0].module, GetParam().expected);
    EXPECT_EQ(sink.records[0].file, GetParam().expected);
}

// In the second case C3 opens a two-byte character but 'b' cannot continue it, so C3 alone becomes
// EF BF BD (U+FFFD) and 'b' stays; FF never occurs in UTF-8. In the last case the text is one byte
// over the limit, and a plain cut would leave half of C3 A9, so both bytes go and the result is
// one byte under the limit. Literals are split where a following 'e' or 'b' would be read as part
// of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Logger, RecordCleaning,
    ::testing::Values(CleaningCase{"valid text stays",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e"},
                      CleaningCase{"bad bytes replaced",
                                   "a\xC3"
                                   "b\xFF",
                                   "a\xEF\xBF\xBD"
                                   "b\xEF\xBF\xBD"},
                      CleaningCase{"long text cut", std::string(IAlertChannel::kMaxTextBytes + 10, 'x'),
                                   std::string(IAlertChannel::kMaxTextBytes, 'x')},
                      CleaningCase{"cut keeps characters whole",
                                   std::string(IAlertChannel::kMaxTextBytes - 1, 'x') + "\xC3\xA9",
                                   std::string(IAlertChannel::kMaxTextBytes - 1, 'x')}),
    test::CaseName());

// A default DateTime counts as not set and is replaced when the record is reported; a time the
// caller gave reaches the sink unchanged, down to the millisecond.
TEST_F(LoggerAndConsole, TimeIsStampedWhenNotSet) {
    Collector sink;
    ZorvGetLogger().addSink(&sink);
    ZorvGetLogger().reportEvent(AlertRecord::make("now"));
    AlertRecord stamped = AlertRecord::make("given");
    stamped.time = DateTime(2026, 3, 5, 7, 8, 9, 10);
    ZorvGetLogger().reportEvent(stamped);
    ZorvGetLogger().removeSink(&sink);
    ASSERT_EQ(sink.records.size(), 2u);
    EXPECT_NE(sink.records[0].time, DateTime());
    EXPECT_GE(sink.records[0].time.year, 2000);
    EXPECT_EQ(sink.records[1].time, DateTime(2026, 3, 5, 7, 8, 9, 10));
}

TEST_F(LoggerAndConsole, LevelLimitDropsLessImportantRecords) {
    Collector sink;
    ZorvGetConsole().addSink(&sink);
    // The limit is the highest level number let through: warning (2) and error (1) pass,
    // information (3) does not. A dropped record reaches neither the sinks, the kept records nor
    // the output, and the checks below look at each of the three.
    ZorvGetConsole().setLevelLimit(AlertRecord::kLevelWarning);
    EXPECT_EQ(ZorvGetConsole().getLevelLimit(), AlertRecord::kLevelWarning);
    ZorvGetConsole().reportEvent(AlertRecord::make("info", AlertRecord::kInformation));
    ZorvGetConsole().reportEvent(AlertRecord::make("warning", AlertRecord::kWarning));
    ZorvGetConsole().reportEvent(AlertRecord::make("error", AlertRecord::kError));
    ZorvGetConsole().removeSink(&sink);
    EXPECT_EQ(sink.messages(), (std::vector<std::string>{"warning", "error"}));
    EXPECT_EQ(ZorvGetConsole().countRecords(), 2);
    EXPECT_EQ(capture.output().find("info"), std::string::npos);
}

TEST_F(LoggerAndConsole, SinkThatReportsAgainDoesNotLoop) {
    Collector sink;
    // Both reports are made while the console is still delivering "once" on this thread. They are
    // dropped, not queued: the sink hears neither, and the console keeps one record. The sink is
    // on both channels, so the guard has to hold across them; otherwise each echo would set off
    // further echoes.
    sink.action = [](const AlertRecord& record) {
        ZorvGetConsole().reportEvent(AlertRecord::make("echo of " + record.message));
        ZorvGetLogger().reportEvent(AlertRecord::make("echo of " + record.message));
    };
    ZorvGetConsole().addSink(&sink);
    ZorvGetLogger().addSink(&sink);
    ZorvGetConsole().reportEvent(AlertRecord::make("once"));
    ZorvGetConsole().removeSink(&sink);
    ZorvGetLogger().removeSink(&sink);
    EXPECT_EQ(sink.messages(), std::vector<std::string>{"once"});
    EXPECT_EQ(ZorvGetConsole().countRecords(), 1);
}

TEST_F(LoggerAndConsole, SinkMayRemoveItselfAndOthersWhileReceiving) {
    Collector first;
    Collector second;
    // Removal takes effect in the middle of a delivery. Sinks are called in the order they were
    // added, so the first takes the second off before its turn comes, and the second does not even
    // get "a". Removing itself must not upset the delivery in progress.
    first.action = [&](const AlertRecord&) {
        ZorvGetLogger().removeSink(&first);
        ZorvGetLogger().removeSink(&second);
    };
    ZorvGetLogger().addSink(&first);
    ZorvGetLogger().addSink(&second);
    ZorvGetLogger().reportEvent(AlertRecord::make("a"));
    ZorvGetLogger().reportEvent(AlertRecord::make("b"));
    EXPECT_EQ(first.messages(), std::vector<std::string>{"a"});
    EXPECT_TRUE(second.records.empty()); // removed before its turn
}

TEST_F(LoggerAndConsole, ReportsFromManyThreadsAllArrive) {
    ZorvGetConsole().setEcho(false);
    class Counter final : public IAlertSink {
    public:
        void receiveAlert(const AlertRecord&) override { ++count; } // sinks are called one at a time
        int count = 0;
    } counter;
    ZorvGetConsole().addSink(&counter);
    constexpr int kThreads = 4;
    constexpr int kEach = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                ZorvGetConsole().reportEvent(
                    AlertRecord::make("thread " + std::to_string(t) + " record " + std::to_string(i)));
        });
    // Joining first means that no report is still running when the sink is removed, and that the
    // plain int can be read here without a lock.
    for (std::thread& thread : threads)
        thread.join();
    ZorvGetConsole().removeSink(&counter);
    EXPECT_EQ(counter.count, kThreads * kEach);
    // Expects all 400 records to be kept, which holds only while kMaxKeptRecords is at least
    // kThreads * kEach. Raise either constant with that in mind.
    EXPECT_EQ(ZorvGetConsole().countRecords(), kThreads * kEach);
}

} // namespace
} // namespace tz

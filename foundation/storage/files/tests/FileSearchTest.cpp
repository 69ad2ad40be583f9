/*
 * Checks how a search text becomes a name matcher, how one folder is listed against it, and how a
 * search on a worker thread reports to its observers. The matcher tests build a description
 * through describe() and ask it about plain strings. The folder tests run findFiles on a temporary
 * folder and read the iterator until it gives null. The worker tests that expect messages start
 * the search, wait for the worker to finish and then pump the signal handler, because the pump,
 * not the worker, delivers hits to the listener.
 */
#include "foundation/storage/files/FileSearch.h"

#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

// The start point is an empty Url, since only names are tested through this helper. Empty
// delimiters give a plain or a pattern description, depending on the text; a delimiter such as " "
// gives a list of terms.
ObjectRef<SearchDescription> describe(const char* text, std::int32_t options = 0,
                                      const char* delimiters = "") {
    ObjectRef<SearchDescription> description;
    description.adopt(SearchDescription::create(Url(), String::fromUTF8(text), options, String(delimiters)));
    return description;
}

std::vector<std::string> termsOf(const ISearchDescription& description) {
    std::vector<std::string> terms;
    for (std::int32_t i = 0; i < description.getTermCount(); ++i)
        terms.push_back(description.getTerm(i).toUTF8());
    return terms;
}

bool matches(const ISearchDescription& description, const char* name) {
    return description.matchesName(String::fromUTF8(name));
}

using Names = std::vector<std::string>;

// The concrete class tells which matcher was chosen: one asterisk anywhere in the text is enough
// for a pattern. Whatever the class, getSearchTerms must hand back the text as the user typed it,
// without escapes.
TEST(SearchDescription, WildcardTextsBecomePatternsWithEverythingElseLiteral) {
    for (const char* text : {"*.wav", "a?b*", "x]{2}*", "(a|b)+[c]^$\\*", "*", "**"}) {
        SCOPED_TRACE(text);
        auto description = describe(text);
        EXPECT_NE(dynamic_cast<PatternSearchDescription*>(description.get()), nullptr);
        EXPECT_EQ(description->getSearchTerms().toUTF8(), text);
    }
    // A question mark is no wildcard here, so "a?b" stays plain. The temporary reference lives
    // until the end of the full expression, so the pointer from get() is still valid inside the
    // cast.
    EXPECT_EQ(dynamic_cast<PatternSearchDescription*>(describe("a?b").get()), nullptr)
        << "no asterisk: plain";
}

/** User text may hold any character a pattern knows; each must match only itself. */
TEST(SearchDescription, PatternMatchesUserTextLiterally) {
    struct Case {
        const char* text;
        const char* name;
        bool match;
    };
    // A pattern covers the whole name: "drum*" fails on "my drum" because nothing may come before
    // "drum". An asterisk may stand for no characters, so "a**b" matches "ab", but literal pieces
    // cannot share a character, so "a*a" needs two of them and fails on "a". In "cab", "*a*b*c"
    // uses up the a and the b and finds no c after them. Line breaks count as ordinary characters
    // for the asterisk.
    const Case cases[] = {
        {"]{}()+?.\\^$|*", "]{}()+?.\\^$|tail", true},
        {"x{2}*", "x{2}y", true},
        {"x{2}*", "xxy", false},
        {"[a-z]*", "[a-z]file", true},
        {"[a-z]*", "bfile", false},
        {"a.b*", "axb", false},
        {"*.wav", "KICK.WAV", true},
        {"*.wav", "kick.wav.bak", false},
        {"drum*", "my drum", false},
        {"*", "", true},
        {"a*a", "a", false},
        {"a**b", "ab", true},
        {"*a*b*c", "cba abc", true},
        {"*a*b*c", "cab", false},
        {"a*b", "a\nb", true},
        {"*\n*", "line\nbreak", true},
        {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaab", true},
        {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaab", false},
        {"*\xC3\x89t\xC3\xA9*", "\xC3\xA9T\xC3\x89 2", true},
        {"caf\xC3\xA9*", "cafe\xCC\x81.wav", true}, // a name stored with a decomposed accent
        {"*e\xCC\x81.wav", "caf\xC3\xA9.wav", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " on " << c.name);
        EXPECT_EQ(matches(*describe(c.text), c.name), c.match);
    }
    // The table above runs without options, where case is ignored; the flag must reach the pattern
    // matcher too, not just the plain one.
    EXPECT_FALSE(matches(*describe("*.wav", SearchDescription::kCaseSensitive), "KICK.WAV"));
    EXPECT_TRUE(matches(*describe("*.wav", SearchDescription::kCaseSensitive), "kick.wav"));
}

TEST(SearchDescription, PathologicalPatternEndsWithoutAMatch) {
    // The pattern has to end at a "b" but the name goes on with "c", so no match exists. A matcher
    // that tries each way of spreading 80 letters over the asterisks would practically never
    // return, so a regression shows up as a hanging test rather than a failed check.
    const std::string name = std::string(80, 'a') + "bc"; // holds the "b", so no quick way out
    auto description = describe("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b");
    EXPECT_FALSE(matches(*description, name.c_str()));
}

TEST(SearchDescription, PlainMatchOptions) {
    struct Case {
        const char* text;
        std::int32_t options;
        const char* name;
        bool match;
    };
    // Without options a plain text matches anywhere in the name. kWholeName compares the full name
    // and still ignores case unless kCaseSensitive is set as well. kIgnoreHyphens works in both
    // directions: "hi-hat" finds "hihat.wav" and "hihat" finds "hi-hat.wav", so hyphens must be
    // disregarded in the text and in the name.
    const Case cases[] = {
        {"Loop", 0, "drum loop 1.wav", true},
        {"Loop", SearchDescription::kCaseSensitive, "drum loop 1.wav", false},
        {"loop", SearchDescription::kWholeName, "drum loop", false},
        {"DRUM LOOP", SearchDescription::kWholeName, "drum loop", true},
        {"DRUM LOOP", SearchDescription::kWholeName | SearchDescription::kCaseSensitive, "drum loop", false},
        {"hi-hat", 0, "hihat.wav", false},
        {"hi-hat", SearchDescription::kIgnoreHyphens, "hihat.wav", true},
        {"hihat", SearchDescription::kIgnoreHyphens, "hi-hat.wav", true},
        {"e\xCC\x81t\xC3\xA9", 0, "\xC3\xA9t\xC3\xA9.wav", true}, // decomposed text, composed name
        {"\xC3\x89T\xC3\x89", 0, "\xC3\xA9t\xC3\xA9", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " on " << c.name);
        EXPECT_EQ(matches(*describe(c.text, c.options), c.name), c.match);
    }
}

TEST(SearchDescription, TermListsSplitAtDelimitersAndQuotes) {
    struct Case {
        const char* text;
        std::int32_t options;
        Names terms;
    };
    // Quoted phrases are taken out first and lead the list, so a "b c" d "e f" gives b c, e f, a,
    // d. What remains closes up without a delimiter, which is why drum and snare become the one
    // term drumsnare. An unclosed quote is dropped and its word is split as usual. Without the
    // option a quote is an ordinary character and stays in its term. Leading, trailing and
    // repeated delimiters make no empty terms.
    const Case cases[] = {
        {"drum\"kick loop\"snare", SearchDescription::kQuotedPhrases, {"kick loop", "drumsnare"}},
        {"drum \"kick", SearchDescription::kQuotedPhrases, {"drum", "kick"}},
        {"a \"b c\" d \"e f\"", SearchDescription::kQuotedPhrases, {"b c", "e f", "a", "d"}},
        {"a \"b c\"", 0, {"a", "\"b", "c\""}},
        {"  kick   snare ", 0, {"kick", "snare"}},
        {"*.wav loop", 0, {"*.wav", "loop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto description = describe(c.text, c.options, " ");
        EXPECT_EQ(termsOf(*description), c.terms);
        EXPECT_EQ(description->getDelimiters().toUTF8(), " ");
        EXPECT_EQ(description->getSearchTerms().toUTF8(), c.text);
    }
    // Two terms have the indexes 0 and 1; an index on either side of that range answers an empty
    // string instead of failing. A description made without delimiters has no term list, so "a"
    // reports 0 terms and not 1.
    auto list = describe("a b", 0, " ");
    EXPECT_TRUE(list->getTerm(2).isEmpty());
    EXPECT_TRUE(list->getTerm(-1).isEmpty());
    EXPECT_TRUE(describe("a").get()->getTerm(0).isEmpty());
    EXPECT_EQ(describe("a").get()->getTermCount(), 0);
}

TEST(SearchDescription, TermListCountsMatchingTerms) {
    // Each term is matched in its own way: "kick" as plain text anywhere in the name, "*.WAV" as a
    // pattern over the whole name. "snare.wav" therefore passes through the second term alone, and
    // fails below once all terms are required.
    auto any = describe("kick *.WAV", 0, " ");
    EXPECT_TRUE(matches(*any, "snare.wav")) << "terms ignore case and one suffices";
    EXPECT_TRUE(matches(*any, "Kick.aif"));
    EXPECT_FALSE(matches(*any, "snare.aif"));

    auto all = describe("kick *.WAV", SearchDescription::kAllTermsMatch, " ");
    EXPECT_TRUE(matches(*all, "KICK.wav"));
    EXPECT_FALSE(matches(*all, "snare.wav"));

    // An empty text yields no terms. Requiring all of none is met by any name, while requiring at
    // least one of none can never be met.
    EXPECT_TRUE(matches(*describe("", SearchDescription::kAllTermsMatch, " "), "anything"));
    EXPECT_FALSE(matches(*describe("", 0, " "), "anything"));
}

TEST(SearchDescription, KeepsStartPointAndUserValue) {
    TemporaryFolder folder;
    ObjectRef<SearchDescription> description;
    description.adopt(SearchDescription::create(folder.url(), String("x"), 4, String()));
    EXPECT_TRUE(description->getStartPoint().isEqual(folder.url()));
    EXPECT_EQ(description->getOptions(), 4);
    EXPECT_EQ(description->getUserValue(), 0);
    description->setUserValue(9);
    EXPECT_EQ(description->getUserValue(), 9);
    // The interface obtained by the query carries a reference of its own, which has to be released
    // once the check is done.
    ISearchDescription* face = tz::queryInterface<ISearchDescription>(description->asUnknown());
    ASSERT_NE(face, nullptr);
    face->release();
    EXPECT_STREQ(description->getTypeInfo().getClassName(), "SearchDescription");
}

// ---- findFiles ------------------------------------------------------------------------------------------

class FindFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        folder.write("Kick.WAV", "");
        folder.write("snare.wav", "");
        folder.write("notes.txt", "");
        // Creates two nested folders. The outer one has "wav" in its name and is an entry of the
        // searched folder; the inner one would match "*.wav" but lies a level deeper, so it turns
        // up only if findFiles descends.
        folder.makeFolder("wav folder/inner.wav");
    }

    // Collects the names in the order the iterator gives them, unsorted, so the expectations also
    // fix the order of findFiles. A folder gets a trailing slash to tell it from a file of the
    // same name.
    Names found(const char* text) {
        Names names;
        ObjectRef<UrlListIterator> iterator;
        iterator.adopt(findFiles(folder.url(), String(text)));
        EXPECT_TRUE(iterator);
        while (IUrl* url = iterator->nextUrl()) {
            String name;
            url->getName(name);
            names.push_back(name.toUTF8() + (url->getType() == IUrl::kFolder ? "/" : ""));
        }
        return names;
    }

    TemporaryFolder folder;
};

TEST_F(FindFilesTest, FindsMatchingEntriesOfOneFolder) {
    EXPECT_EQ(found("*.wav"), (Names{"Kick.WAV", "snare.wav"}));
    EXPECT_EQ(found("WAV"), (Names{"Kick.WAV", "snare.wav", "wav folder/"}));
    EXPECT_EQ(found("nothing"), Names{});
}

TEST_F(FindFilesTest, IteratorKeepsItsListAndAnswersBothFaces) {
    ObjectRef<UrlListIterator> iterator;
    iterator.adopt(findFiles(folder.url(), String("*.txt")));
    IIterator* walker = tz::queryInterface<IIterator>(iterator->asUnknown());
    IFileIterator* files = tz::queryInterface<IFileIterator>(iterator->asUnknown());
    ASSERT_NE(walker, nullptr);
    ASSERT_NE(files, nullptr);
    // Just notes.txt matches, so the second call runs off the end. Both interfaces belong to one
    // object and share its position, which is why the walker is done although it never moved
    // itself.
    EXPECT_NE(files->nextUrl(), nullptr);
    EXPECT_EQ(files->nextUrl(), nullptr);
    EXPECT_TRUE(walker->done());
    walker->release();
    files->release();

    ObjectRef<UrlListIterator> none;
    // A start folder that does not exist gives an iterator over nothing, not a null pointer, so a
    // caller can loop without checking first.
    none.adopt(findFiles(folder.url("missing", IUrl::kFolder), String("*")));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->nextUrl(), nullptr);
}

// ---- FileSearch -----------------------------------------------------------------------------------------

/** Collects what a search tells its observers. */
class SearchListener : public Object {
public:
    // Runs inside pump(), on the thread of the test, so the lists need no lock. It keeps the name
    // as text and holds on to nothing from the message. An argument that is no Url is skipped.
    void notify(ISubject*, IMessage& message) override {
        const std::string id = message.getID().str();
        if (id == FileSearch::kResult) {
            if (Url* url = unknown_cast<Url>(message.getArg(0).asUnknown())) {
                String name;
                url->getName(name);
                hits.push_back(name.toUTF8());
            }
        } else if (id == FileSearch::kSearchDone) {
            doneFlags.push_back(message.getArg(0).asInt());
        }
    }
    // Sorts a copy, because the order of the hits depends on how the worker walks the folders and
    // the tests should not rely on it.
    Names sortedHits() const {
        Names sorted = hits;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    Names hits;
    std::vector<std::int32_t> doneFlags;
};

/** A description whose first test waits until the test lets it go, so that the test knows where the
    worker stands. */
class GatedDescription : public SimpleInterfaceObject<ISearchDescription> {
public:
    explicit GatedDescription(const Url& start) : start(start) {}
    const IUrl& getStartPoint() const override { return start; }
    const String& getSearchTerms() const override { return terms; }
    // Called by the worker. The wait gives up the mutex while it sleeps, so the test can still
    // call open() or countTests(). Once released is set, later calls are counted but pass straight
    // through. The answer is false, so this description never produces a hit.
    bool matchesName(const String&) const override {
        std::unique_lock guard(mutex);
        ++tests;
        entered = true;
        changed.notify_all();
        changed.wait(guard, [this] { return released; });
        return false;
    }
    std::int32_t getUserValue() const override { return 0; }
    std::int32_t getOptions() const override { return 0; }
    std::int32_t getTermCount() const override { return 0; }
    const String& getTerm(std::int32_t) const override { return terms; }
    const String& getDelimiters() const override { return terms; }

    // Waits on a flag and not on the bare notification, so it also returns when the worker got
    // here first.
    void waitUntilEntered() {
        std::unique_lock guard(mutex);
        changed.wait(guard, [this] { return entered; });
    }
    void open() {
        std::lock_guard guard(mutex);
        released = true;
        // Worker and test wait on the same condition variable for different flags, so all waiters
        // are woken and each checks its own.
        changed.notify_all();
    }
    std::int32_t countTests() {
        std::lock_guard guard(mutex);
        return tests;
    }

private:
    Url start;
    String terms;
    // These members are mutable because matchesName is const but has to record its calls.
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    mutable bool entered = false;
    mutable std::int32_t tests = 0;
    bool released = false;
};

class FileSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler is reached through a global function and outlives a single test, so it is
        // reset before and after each one to keep tests apart.
        ZorvResetSignalHandler();
        ASSERT_TRUE(folder.isValid());
        folder.write("kick.wav", "");
        folder.write("notes.txt", "");
        folder.write("drums/snare.wav", "");
        folder.write("drums/deeper/hat.WAV", "");
        folder.makeFolder("empty.wav");
        // The link points back to the top folder and so forms a cycle: a walk that followed it
        // would meet the same files again and again.
        std::filesystem::create_directory_symlink(folder.path, folder.at("drums/loop"));
        listener = makeRef<SearchListener>();
        search = makeRef<FileSearch>();
        search->addObserver(listener.get());
    }
    void TearDown() override {
        // The fixture gives up the search before the handler is reset, so the reset comes after
        // the fixture's last use of it.
        search.reset();
        ZorvResetSignalHandler();
    }

    static constexpr std::int32_t kPatience = 60000; // only a broken search waits this long

    TemporaryFolder folder;
    ObjectRef<SearchListener> listener;
    ObjectRef<FileSearch> search;
};

TEST_F(FileSearchTest, HitsArriveOnTheMainThreadWhenTheQueueIsPumped) {
    ObjectRef<SearchDescription> description;
    description.adopt(SearchDescription::create(folder.url(), String("*.wav"), 0, String()));
    ASSERT_TRUE(search->start(*description));
    // Waits for the worker only. Its messages stay in the queue, so the listener must still be
    // empty afterwards.
    ASSERT_TRUE(search->waitUntilFinished(kPatience));
    EXPECT_TRUE(listener->hits.empty()) << "nothing arrives before the queue is pumped";

    ZorvGetSignalHandler().pump();
    EXPECT_EQ(listener->sortedHits(), (Names{"empty.wav", "hat.WAV", "kick.wav", "snare.wav"}))
        << "folders below, but no link back up";
    EXPECT_EQ(listener->doneFlags, std::vector<std::int32_t>{0});
    EXPECT_EQ(search->countResults(), 4);
    EXPECT_FALSE(search->isSearching());

    // The finished worker was let go, so the search can run again.
    ASSERT_TRUE(search->start(*description));
    ASSERT_TRUE(search->waitUntilFinished(kPatience));
    ZorvGetSignalHandler().pump();
    // The listener never clears its list: four hits from the first run and four from the second.
    EXPECT_EQ(listener->hits.size(), 8u);
}

TEST_F(FileSearchTest, CancelledSearchEndsEarlyAndSaysSo) {
    ObjectRef<GatedDescription> gated;
    gated = makeRef<GatedDescription>(folder.url());
    ASSERT_TRUE(search->start(*gated));
    // From here the worker is known to stand inside its first name test, so the checks that follow
    // cannot race with a search that has already ended.
    gated->waitUntilEntered();
    EXPECT_TRUE(search->isSearching());
    ObjectRef<SearchDescription> other;
    other.adopt(SearchDescription::create(folder.url(), String("x"), 0, String()));
    EXPECT_FALSE(search->start(*other)) << "one search at a time";

    // The cancel must come before the gate opens. In the other order the worker could go on to
    // further entries before it saw the cancel, and the count of 1 below would hold only by luck.
    search->cancel();
    gated->open();
    ASSERT_TRUE(search->waitUntilFinished(kPatience));
    EXPECT_EQ(gated->countTests(), 1) << "no entry is tested after the cancel";
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(listener->doneFlags, std::vector<std::int32_t>{1});
    EXPECT_TRUE(listener->hits.empty());
}

TEST_F(FileSearchTest, MessagesOfAnEarlierSearchAreDropped) {
    ObjectRef<SearchDescription> first;
    first.adopt(SearchDescription::create(folder.url(), String("kick"), 0, String()));
    ASSERT_TRUE(search->start(*first));
    ASSERT_TRUE(search->waitUntilFinished(kPatience));
    // The first search has ended but was not pumped, so its hit for kick.wav and its done message
    // are still waiting. After the restart a single pump must deliver just the second search's hit
    // and one done flag; a flag of the first search would make the list {0, 0}.
    ASSERT_TRUE(search->stop());

    ObjectRef<SearchDescription> second;
    second.adopt(SearchDescription::create(folder.url("drums", IUrl::kFolder), String("snare"), 0, String()));
    ASSERT_TRUE(search->start(*second));
    ASSERT_TRUE(search->waitUntilFinished(kPatience));
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(listener->hits, Names{"snare.wav"});
    EXPECT_EQ(listener->doneFlags, std::vector<std::int32_t>{0});
}

TEST_F(FileSearchTest, StartNeedsAFolderOnDisk) {
    // Three ways to be no folder on disk: a path that does not exist, a file in place of a folder,
    // and a package location that is marked as a folder.
    const Url starts[] = {folder.url("missing", IUrl::kFolder), folder.url("kick.wav"),
                          Url::makePackageUrl(String("p"), String("x"), IUrl::kFolder)};
    for (const Url& start : starts) {
        ObjectRef<SearchDescription> description;
        description.adopt(SearchDescription::create(start, String("x"), 0, String()));
        EXPECT_FALSE(search->start(*description));
    }
    // With a timeout of 0 there is no time for a worker to end, so true means that the refused
    // starts left none running.
    EXPECT_TRUE(search->waitUntilFinished(0)) << "nothing runs";
    EXPECT_TRUE(search->stop(0));
}

} // namespace
} // namespace tz

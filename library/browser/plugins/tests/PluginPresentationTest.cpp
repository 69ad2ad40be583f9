// The plug-in presentation: its settings document, default sort paths, favourites and path rules, the
// folder families, the last use, documents it cannot take in, and its start-up hook.
#include "library/browser/plugins/PluginPresentation.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectHashTable.h"
#include "foundation/objects/core/Variant.h"
#include "library/browser/plugins/PlugInServices.h"
#include "library/browser/plugins/PlugInSnapshots.h"
#include "library/browser/plugins/tests/PlugInTesting.h"
#include "platform/system/core/Resources.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/plugins/ClassObjectTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Folder below the configuration home that the tests read and write. The fixture's
// ConfigurationHome is made with the same name, so that the service under test and the helpers
// below meet in one place.
constexpr const char* kApplication = "PluginPresentationTest";
constexpr const char* kFileName = "PluginPresentation.settings";

std::string pathText(const String& text) { return text.toUTF8(); }

/** A document of the sections given: each path with its content as XML. */
std::string documentOf(const std::vector<std::pair<std::string, std::string>>& sections) {
    // The root carries version="1", which the defaults test later swaps for a 2. Content is pasted
    // in without escaping, so a case has to pass well-formed XML unless it means to be damaged.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<Settings xmlns:x=\"urn:zadavu:archive:attributes\" name=\"PluginPresentation\" "
                       "version=\"1\">\n";
    for (const auto& [path, content] : sections)
        text += "<Section path=\"" + path + "\">" + content + "</Section>\n";
    return text + "</Settings>\n";
}

// Drains the iterator into plain strings that can be compared. A null iterator gives an empty
// list, and an item that is no Boxed::String is passed over without a failure.
std::vector<std::string> folderPaths(ObjectRef<Iterator> iterator) {
    std::vector<std::string> paths;
    while (iterator && !iterator->done())
        if (auto* path = dynamic_cast<Boxed::String*>(iterator->next()))
            paths.push_back(path->getText().toUTF8());
    return paths;
}

class PresentationTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to read or
    // write documents without a valid home.
    void SetUp() override { ASSERT_TRUE(config.home.isValid()); }

    std::string documentPath() const { return config.home.at(std::string(kApplication) + "/" + kFileName); }
    void writeDocument(const std::string& text) const {
        config.home.write(std::string(kApplication) + "/" + kFileName, text);
    }
    std::string readDocument() const { return config.home.read(std::string(kApplication) + "/" + kFileName); }

    // The deleter calls release() and not delete, because the service is reference counted and
    // other holders may still have it. The result of restore() is dropped on purpose: a missing
    // document is the normal start for many tests, and the unreadable ones are judged through
    // isStoreRefused().
    std::unique_ptr<PluginPresentation, void (*)(PluginPresentation*)> makeService() {
        auto* service = new PluginPresentation;
        (void)service->restore();
        return {service, [](PluginPresentation* made) { made->release(); }};
    }

    // A fixture member, so it outlives the services made in the test bodies. They write their
    // document when they are let go, and the folder must still be there then.
    test::ConfigurationHome config{kApplication};
};

TEST_F(PresentationTest, StoresTheDocumentItReadsBack) {
    // The class is registered for the whole test, both while the settings are made and while they
    // are read back.
    test::ScopedPlugInClass delay(test::plugInUid(1), "Echo", "Effect", "Delay/Tape");
    // The clock counts in milliseconds and the last use is kept in seconds: 7,000,000 becomes the
    // lastUsage="7000" expected below.
    FakeClock clock(7'000'000);
    {
        // The block ends this service before the second one is made, so everything the second one
        // answers has come from the document.
        auto service = makeService();
        service->setSortPath(delay.cid, String("//Delay//Tape/"));
        // The trailing slash is kept in memory and in the file, unlike the slashes of the sort
        // path in the line above, which are already gone when the document is written.
        service->setFavorite(delay.cid, true, String("Best/"));
        service->setMarked(delay.cid, true);
        service->markUsed(delay.cid);
        Variant rating;
        rating.setInt(5);
        service->setAttribute(delay.cid, String("rating"), rating);
        // This class is not registered with the plug-in manager. Its record still has to be
        // written, with an empty sort path, no favoritePath attribute and lastUsage="0".
        service->setFiltered(test::plugInUid(2), true);
        service->addSortFolder(String("Effect"), String("Delay/Tape"));
        service->addFavoriteFolder(String("Effect"), String("Best"));
        ASSERT_TRUE(service->store());
    }
    const std::string uid1 = test::uidText(test::plugInUid(1));
    const std::string uid2 = test::uidText(test::plugInUid(2));
    // The whole text is compared, so indentation, attribute order and section order are part of
    // the format. The sections come out in alphabetical order, not in the order of the calls
    // above. In flags="3", 2 is the favourite and 1 the marked state; filtered is 4, as the second
    // record shows.
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Settings xmlns:x=\"urn:zadavu:archive:attributes\" name=\"PluginPresentation\" version=\"1\">\n"
        "\t<Section path=\"favoriteFolders\">\n"
        "\t\t<Attributes>\n"
        "\t\t\t<PlugInFolderList category=\"Effect\">\n"
        "\t\t\t\t<String text=\"Best\"/>\n"
        "\t\t\t</PlugInFolderList>\n"
        "\t\t</Attributes>\n"
        "\t</Section>\n"
        "\t<Section path=\"folders\">\n"
        "\t\t<Attributes>\n"
        "\t\t\t<PlugInFolderList category=\"Effect\">\n"
        "\t\t\t\t<String text=\"Delay/Tape\"/>\n"
        "\t\t\t</PlugInFolderList>\n"
        "\t\t</Attributes>\n"
        "\t</Section>\n"
        "\t<Section path=\"format\">\n"
        "\t\t<Attributes version=\"1\"/>\n"
        "\t</Section>\n"
        "\t<Section path=\"plugins\">\n"
        "\t\t<Attributes>\n"
        "\t\t\t<PlugInInfo classID=\"" +
        uid1 +
        "\" sortPath=\"Delay/Tape\" favoritePath=\"Best/\" lastUsage=\"7000\" flags=\"3\">\n"
        "\t\t\t\t<Attributes x:id=\"attributes\" rating=\"5\"/>\n"
        "\t\t\t</PlugInInfo>\n"
        "\t\t\t<PlugInInfo classID=\"" +
        uid2 +
        "\" sortPath=\"\" lastUsage=\"0\" flags=\"4\"/>\n"
        "\t\t</Attributes>\n"
        "\t</Section>\n"
        "</Settings>\n";
    EXPECT_EQ(readDocument(), expected);

    // A fresh service restores from the file just checked, so a value that is written but not read
    // again would fail here.
    auto service = makeService();
    String text;
    service->getSortPath(text, delay.cid);
    EXPECT_EQ(pathText(text), "Delay/Tape");
    service->getFavoritePath(text, delay.cid);
    EXPECT_EQ(pathText(text), "Best"); // loading normalises
    EXPECT_TRUE(service->isFavorite(delay.cid));
    EXPECT_TRUE(service->isMarked(delay.cid));
    EXPECT_EQ(service->getLastUsage(delay.cid), 7000);
    EXPECT_TRUE(service->isFiltered(test::plugInUid(2)));
    Variant rating;
    EXPECT_TRUE(service->getAttribute(rating, delay.cid, String("rating")));
    EXPECT_EQ(rating.asInt(), 5);
    EXPECT_EQ(folderPaths(service->newSortFolderIterator(String("Effect"))),
              std::vector<std::string>{"Delay/Tape"});
    EXPECT_EQ(folderPaths(service->newFavoriteFolderIterator(String("Effect"))),
              std::vector<std::string>{"Best"});
}

// Needs no configuration home and so no fixture: the records are made by hand and no service is
// involved.
TEST(PresentationRecords, HashByTheirClassSoAHashTableFindsThem) {
    const auto stored = makeRef<PluginPresentation::PlugInfo>(test::plugInUid(100));
    ObjectHashTable table;
    table.add(stored.get());
    const auto key = makeRef<PluginPresentation::PlugInfo>(test::plugInUid(100));
    // The key and the stored record are two objects, so the lookup can only succeed if equal class
    // IDs give equal codes. Comparing with the boxed UID fixes that the code depends on the class
    // ID and on none of the record's other fields.
    EXPECT_EQ(key->getHashCode(512), Boxed::UID(test::plugInUid(100)).getHashCode(512));
    EXPECT_EQ(table.lookup(*key), stored.get()) << "a transient record with the class ID finds it";
    EXPECT_EQ(table.lookup(*makeRef<PluginPresentation::PlugInfo>(test::plugInUid(101))), nullptr);
}

TEST_F(PresentationTest, TwoRecordsOfOneClassAreBothKeptAndTheFirstAnswers) {
    const std::string uid = test::uidText(test::plugInUid(3));
    // Both records name the same class. The order in the document decides which one answers:
    // "First" is read first and is found, while "Second" stays in the list.
    writeDocument(documentOf(
        {{"plugins", "<Attributes><PlugInInfo classID=\"" + uid + "\" sortPath=\"First\"/>" +
                         "<PlugInInfo classID=\"" + uid + "\" sortPath=\"Second\"/></Attributes>"}}));
    auto service = makeService();
    // The count of two shows that loading does not merge or drop the duplicate, so storing the
    // document again would not lose it.
    EXPECT_EQ(service->getRecords().count(), 2);
    String path;
    service->getSortPath(path, test::plugInUid(3));
    EXPECT_EQ(pathText(path), "First");
}

struct DefaultPathCase {
    const char* what;
    const char* folder; // "Class:Folder", or null for none
    const char* subCategory;
    const char* expected;
};

// googletest prints a parameter through this operator, so a failing case is reported by its
// description instead of by its raw bytes. It has to stay in the namespace of the type to be
// found.
std::ostream& operator<<(std::ostream& out, const DefaultPathCase& c) { return out << c.what; }

class DefaultSortPaths : public PresentationTest, public ::testing::WithParamInterface<DefaultPathCase> {};

// Asks for the sort path of a class that has no record, so the answer must be worked out from what
// the class says about itself.
TEST_P(DefaultSortPaths, FollowFolderAndSubCategory) {
    const DefaultPathCase& c = GetParam();
    std::vector<std::pair<std::string, std::string>> attributes;
    // With a null folder the attribute is left out entirely, and the sub-category alone decides
    // the path.
    if (c.folder) attributes.emplace_back(PlugInKeys::kClassFolder, c.folder);
    test::ScopedPlugInClass plugIn(test::plugInUid(10), "Unit", "Effect", c.subCategory, attributes);
    auto service = makeService();
    String path;
    service->getSortPath(path, plugIn.cid);
    EXPECT_EQ(pathText(path), c.expected);
    EXPECT_EQ(service->getRecords().count(), 0); // asking makes no record
}

// A class folder goes before the sub-category, and loses its first part only if that equals the
// sub-category's first folder: "Effects/Delay" with "Effects" gives "Delay", but "Tools/Meters"
// with "Effects" stays whole. Without a class folder the sub-category drops its own first part:
// "Synth/Analog/Pads" gives "Analog/Pads", and "Synth" leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    PluginPresentation, DefaultSortPaths,
    ::testing::Values(
        DefaultPathCase{"folder below the sub-category's first folder", "Effects/Delay", "Effects", "Delay"},
        DefaultPathCase{"sub-category without its first folder", nullptr, "Synth/Analog/Pads", "Analog/Pads"},
        DefaultPathCase{"a sub-category of one folder", nullptr, "Synth", ""},
        DefaultPathCase{"another folder stays whole", "Tools/Meters", "Effects", "Tools/Meters"},
        DefaultPathCase{"the folder is normalised", "//Tools//Meters/", "Effects", "Tools/Meters"}));

TEST_F(PresentationTest, SortPathsAreNormalisedFavouritePathsAreNot) {
    auto service = makeService();
    const UID cid = test::plugInUid(20);
    // For a class without a record the questions answer false and 0, and removing an attribute has
    // no effect. The count of zero shows that none of these calls creates a record on the way.
    EXPECT_FALSE(service->isFavorite(cid));
    EXPECT_EQ(service->getLastUsage(cid), 0);
    service->removeAttribute(cid, String("x"));
    EXPECT_EQ(service->getRecords().count(), 0);

    // Leading, doubled and trailing slashes go at once, when the path is set, and not just at the
    // next load.
    service->setSortPath(cid, String("//Effects//Delay/"));
    String path;
    service->getSortPath(path, cid);
    EXPECT_EQ(pathText(path), "Effects/Delay");

    service->setFavorite(cid, true, String("/Mine//Best/"));
    service->getFavoritePath(path, cid);
    EXPECT_EQ(pathText(path), "/Mine//Best/");
    // Taking the favourite away ignores the path that is passed and empties the stored one, so the
    // old path cannot come back with a later question.
    service->setFavorite(cid, false, String("anything"));
    EXPECT_FALSE(service->isFavorite(cid));
    service->getFavoritePath(path, cid);
    EXPECT_EQ(pathText(path), "");

    service->setFavorite(test::plugInUid(21), false, String("anything")); // still makes the record
    EXPECT_EQ(service->getRecords().count(), 2);
}

struct FolderCase {
    const char* what;
    // A plain function pointer is enough, as the lambdas of the cases capture nothing and get the
    // service as their argument.
    void (*change)(IPluginPresentation& service);
    std::vector<std::string> classPaths; // of the classes at A/B, A/B/C and A/BC, in that order
    std::vector<std::string> folders;
};

std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.what; }

class SortFolders : public PresentationTest, public ::testing::WithParamInterface<FolderCase> {};

// Sets up three classes and four folders, applies one change and then compares the class paths and
// the folder list, since a change must keep the two in step.
TEST_P(SortFolders, MoveTheirClasses) {
    const FolderCase& c = GetParam();
    test::ScopedPlugInClass atB(test::plugInUid(30), "B", "Cat");
    test::ScopedPlugInClass atC(test::plugInUid(31), "C", "Cat");
    // "A/BC" begins with the same letters as "A/B" but does not lie below it. It catches a change
    // that compares bare text instead of whole folder names.
    test::ScopedPlugInClass atBC(test::plugInUid(32), "BC", "Cat");
    auto service = makeService();
    service->setSortPath(atB.cid, String("A/B"));
    service->setSortPath(atC.cid, String("A/B/C"));
    service->setSortPath(atBC.cid, String("A/BC"));
    // The folders are also entered by themselves, so that the list below does not depend on the
    // class paths alone.
    for (const char* folder : {"A", "A/B", "A/B/C", "A/BC"})
        service->addSortFolder(String("Cat"), String(folder));

    c.change(*service);
    std::vector<std::string> paths;
    for (const UID& cid : {atB.cid, atC.cid, atBC.cid}) {
        String path;
        service->getSortPath(path, cid);
        paths.push_back(pathText(path));
    }
    EXPECT_EQ(paths, c.classPaths);
    // Order counts here. The iterator gives the folders sorted: after A/B is renamed to X, "A/X"
    // follows "A/BC" although "A/B" was entered before it.
    EXPECT_EQ(folderPaths(service->newSortFolderIterator(String("Cat"))), c.folders);
}

// Removing a folder takes its sub-folders along, so the class at A/B/C ends at A and not at A/C.
// Renaming replaces the last part only: A/B renamed to X becomes A/X. Moving takes the whole
// target path, and an empty one dissolves the folder: A/B/C becomes B/C. Moving A to A/B/Z would
// put it inside itself, so paths and folders must both stay as they were.
INSTANTIATE_TEST_SUITE_P(
    PluginPresentation, SortFolders,
    ::testing::Values(
        FolderCase{"removing A/B moves its classes up to A",
                   [](IPluginPresentation& s) { s.removeSortFolder(String("Cat"), String("A/B")); },
                   {"A", "A", "A/BC"},
                   {"A", "A/BC"}},
        FolderCase{
            "renaming A/B to X",
            [](IPluginPresentation& s) { s.renameSortFolder(String("Cat"), String("A/B"), String("X")); },
            {"A/X", "A/X/C", "A/BC"},
            {"A", "A/BC", "A/X", "A/X/C"}},
        FolderCase{
            "renaming the top folder A to X",
            [](IPluginPresentation& s) { s.renameSortFolder(String("Cat"), String("A"), String("X")); },
            {"X/B", "X/B/C", "X/BC"},
            {"X", "X/B", "X/B/C", "X/BC"}},
        FolderCase{"moving A to the top level lifts what lay below it",
                   [](IPluginPresentation& s) { s.moveSortFolder(String("Cat"), String("A"), String()); },
                   {"B", "B/C", "BC"},
                   {"B", "B/C", "BC"}},
        FolderCase{
            "moving a folder below itself is refused",
            [](IPluginPresentation& s) { s.moveSortFolder(String("Cat"), String("A"), String("A/B/Z")); },
            {"A/B", "A/B/C", "A/BC"},
            {"A", "A/B", "A/B/C", "A/BC"}}));

TEST_F(PresentationTest, FavouriteFoldersMarkTheClassesTheyMove) {
    test::ScopedPlugInClass plugIn(test::plugInUid(40), "Fav", "Cat");
    auto service = makeService();
    // "Old/Deep" is known only through this class, while "Old" is entered as a folder in the next
    // line. The move has to carry both.
    service->setFavorite(plugIn.cid, true, String("Old/Deep"));
    service->addFavoriteFolder(String("Cat"), String("Old"));
    // The target is the complete new path, not a parent: "Old" is replaced by "New" at the front,
    // and the remainder "/Deep" is kept.
    service->moveFavoriteFolder(String("Cat"), String("Old"), String("New"));
    String path;
    service->getFavoritePath(path, plugIn.cid);
    EXPECT_EQ(pathText(path), "New/Deep");
    EXPECT_TRUE(service->isFavorite(plugIn.cid));
    EXPECT_TRUE(service->hasFavoriteFolder(String("Cat"), String("New")));
    EXPECT_TRUE(service->hasFavoriteFolder(String("Cat"), String("New/Deep"))); // a class's path counts
    // Once the move is done, neither the folder list nor a class path holds "Old", so it must not
    // be reported any longer.
    EXPECT_FALSE(service->hasFavoriteFolder(String("Cat"), String("Old")));
}

TEST_F(PresentationTest, QuestionsAboutFoldersLeaveTheDocumentAsItWas) {
    auto service = makeService();
    EXPECT_FALSE(service->hasSortFolder(String("Cat"), String("A")));
    EXPECT_TRUE(folderPaths(service->newFavoriteFolderIterator(String("Cat"))).empty());
    ASSERT_TRUE(service->store());
    // A lookup that quietly made an empty list for "Cat" would show up in the stored text as a
    // PlugInFolderList element.
    EXPECT_EQ(readDocument().find("PlugInFolderList"), std::string::npos);
}

TEST_F(PresentationTest, MarkUsedStampsTheClockAndAnnouncesTheCategory) {
    test::ScopedPlugInClass known(test::plugInUid(50), "Known", "Instrument");
    // 42,500 milliseconds give 42 seconds: the remainder is dropped, not rounded up to 43.
    FakeClock clock(42'500);
    auto recorder = makeRef<test::PlugInsChannelRecorder>();
    auto service = makeService();
    service->markUsed(known.cid);
    service->markUsed(test::plugInUid(51)); // unknown to the plug-in manager: recorded, not announced
    // The recorder's destructor does not unregister it, so it has to be taken off the channel by
    // hand before the test ends.
    recorder->stop();
    EXPECT_EQ(service->getLastUsage(known.cid), 42);
    EXPECT_EQ(service->getLastUsage(test::plugInUid(51)), 42);
    // One line for two uses: the message ID, then its arguments "usageChanged" and the category.
    // The unregistered class has no category that could be announced.
    EXPECT_EQ(recorder->lines, std::vector<std::string>{"PluginPresentationChanged usageChanged Instrument"});
}

// Plays through an update of the program: a stored document of version 1 meets built-in defaults
// of version 2. One class is in both, the other in the defaults alone.
TEST_F(PresentationTest, TheProgramsDefaultsMoveClassesOfOlderDocuments) {
    const std::string moved = test::uidText(test::plugInUid(90));
    const std::string added = test::uidText(test::plugInUid(91));
    writeDocument(documentOf({{"format", "<Attributes version=\"1\"/>"},
                              {"plugins", "<Attributes><PlugInInfo classID=\"" + moved +
                                              "\" sortPath=\"Old\" flags=\"2\"/></Attributes>"}}));
    std::string defaults = documentOf({{"plugins", "<Attributes><PlugInInfo classID=\"" + moved +
                                                       "\" sortPath=\"New/Place\"/><PlugInInfo classID=\"" +
                                                       added + "\" sortPath=\"Added\"/></Attributes>"}});
    // The searched text ends in a quote, so it skips the version="1.0" of the XML declaration and
    // finds the root element. The 11 is the length of version="1".
    defaults.replace(defaults.find("version=\"1\""), 11, "version=\"2\"");
    // The entry points straight into the bytes of the string, which is therefore declared outside
    // the blocks below and left unchanged until the resource is unregistered.
    const ResourceEntry entry{"PluginPresentation.settings",
                              reinterpret_cast<const unsigned char*>(defaults.data()), defaults.size()};
    ASSERT_EQ(ZorvRegisterResources(&entry, 1), 1u);
    {
        // The new sort path replaces "Old", and the class known to the defaults alone gets its
        // record from them. Letting this service go writes the merged document for the next block.
        auto service = makeService();
        EXPECT_EQ(service->getVersion(), 2);
        String path;
        service->getSortPath(path, test::plugInUid(90));
        EXPECT_EQ(pathText(path), "New/Place");
        EXPECT_TRUE(service->isFavorite(test::plugInUid(90))); // only the sort path moves
        service->getSortPath(path, test::plugInUid(91));
        EXPECT_EQ(pathText(path), "Added");
    }
    // Written as version 2, the document is not moved again.
    {
        auto service = makeService();
        EXPECT_FALSE(service->isStoreRefused());
        // There is no store() here: the service writes the change when the block lets it go, and
        // the next service reads it. Were the defaults applied a second time, the path would be
        // "New/Place" again.
        service->setSortPath(test::plugInUid(90), String("Mine"));
    }
    auto service = makeService();
    String path;
    service->getSortPath(path, test::plugInUid(90));
    EXPECT_EQ(pathText(path), "Mine");
    // Registered resources belong to the process, so services of later tests would otherwise start
    // from these defaults.
    ZorvUnregisterResource("PluginPresentation.settings");
}

struct UnreadableCase {
    const char* what;
    std::string content;
    const char* keptAs; // where the bytes are afterwards, below the application folder
};

std::ostream& operator<<(std::ostream& out, const UnreadableCase& c) { return out << c.what; }

class UnreadableDocuments : public PresentationTest, public ::testing::WithParamInterface<UnreadableCase> {};

// Tries both ways in which a document could be overwritten, an explicit store and the one on
// destruction, and then compares the bytes with what was written at the start.
TEST_P(UnreadableDocuments, AreNeverStoredOver) {
    const UnreadableCase& c = GetParam();
    writeDocument(c.content);
    {
        auto service = makeService();
        EXPECT_TRUE(service->isStoreRefused());
        EXPECT_EQ(service->getRecords().count(), 0);
        // Gives the service something worth storing, so that the refusal is not merely the result
        // of having no changes.
        service->setSortPath(test::plugInUid(60), String("Lost"));
        EXPECT_FALSE(service->store());
    } // destroyed: would store
    EXPECT_EQ(config.home.read(std::string(kApplication) + "/" + c.keptAs), c.content);
    // The damaged document is moved aside. That nothing exists under the usual name shows that the
    // service did not write a new one there when it was destroyed.
    if (std::string(c.keptAs) != kFileName) {
        EXPECT_FALSE(config.home.exists(std::string(kApplication) + "/" + kFileName));
    }
}

// Damaged content is kept under the name ending in ".bad"; a newer document stays where it is, so
// that the newer program still finds it. Its class ID is plugInUid(60), since 60 is 3C in
// hexadecimal: the same class the test tries to give the path "Lost".
INSTANTIATE_TEST_SUITE_P(
    PluginPresentation, UnreadableDocuments,
    ::testing::Values(
        UnreadableCase{"damaged", "<Settings name=\"PluginPresentation\"><Section path=\"plug",
                       "PluginPresentation.settings.bad"},
        UnreadableCase{"newer",
                       documentOf({{"format", "<Attributes version=\"2\"/>"},
                                   {"plugins", "<Attributes><PlugInInfo classID=\"{5A1D003C-1234-4321-8011-"
                                               "223344556677}\" sortPath=\"Future\"/></Attributes>"}}),
                       kFileName}));

TEST_F(PresentationTest, EntriesThatAreNoRecordsAreSkipped) {
    const std::string good = test::uidText(test::plugInUid(70));
    // The zero ID, the unreadable ID and the stray string leave no record, so one of four entries
    // remains. The stray attribute and the empty element among the folders are passed over as
    // well.
    writeDocument(documentOf(
        {{"format", "<Attributes version=\"one\"/>"},
         {"plugins", "<Attributes>"
                     "<PlugInInfo classID=\"{00000000-0000-0000-0000-000000000000}\" sortPath=\"Zero\"/>"
                     "<PlugInInfo classID=\"not a uid\" sortPath=\"Bad\"/>"
                     "<String text=\"stray\"/>"
                     "<PlugInInfo classID=\"" +
                         good +
                         "\" sortPath=\"Good\" lastUsage=\"1.9\" flags=\"x\"/>"
                         "</Attributes>"},
         {"folders", "<Attributes stray=\"1\"><PlugInFolderList category=\"Cat\"><String text=\"//A//B/\"/>"
                     "<Attributes/></PlugInFolderList></Attributes>"}}));
    auto service = makeService();
    // A format version that is no number must not count as a newer document, or the user's
    // settings could no longer be stored.
    EXPECT_FALSE(service->isStoreRefused());
    ASSERT_EQ(service->getRecords().count(), 1);
    String path;
    service->getSortPath(path, test::plugInUid(70));
    EXPECT_EQ(pathText(path), "Good");
    // Unreadable numbers do not cost the record: "1.9" is cut to 1, and flags="x" counts as no
    // flags at all.
    EXPECT_EQ(service->getLastUsage(test::plugInUid(70)), 1);
    EXPECT_FALSE(service->isMarked(test::plugInUid(70)));
    EXPECT_EQ(folderPaths(service->newSortFolderIterator(String("Cat"))), std::vector<std::string>{"A/B"});
}

/** A class filter of the framework, as the plug-in manager would make it. */
class FakeClassFilter final : public Counted<IPlugInClassFilter> {
public:
    // Takes a reference of its own. The test looks at the field to see that the hook sets a
    // callback and later clears it.
    void setCallback(IPlugInClassFilterCallback* newCallback) override { callback = retainRef(newCallback); }
    ObjectRef<IPlugInClassFilterCallback> callback;
};

TEST_F(PresentationTest, StartUpHookPublishesBothServicesAndAnswersTheClassFilter) {
    auto filter = makeRef<FakeClassFilter>();
    // Must come before the hook, which asks the plug-in manager for the filter. The factory gives
    // away a reference, hence the retain() ahead of the return.
    ZorvGetPlugInManager().registerFactory(IPlugInClassFilter::cid, [&filter]() -> IUnknown* {
        filter->retain();
        return filter.get();
    });
    ASSERT_TRUE(registerPluginPresentation());
    ObjectRef<IPluginPresentation> presentation = findPluginPresentation();
    ASSERT_TRUE(presentation);
    // The published object has to be the one shared instance. A second one would have records of
    // its own and write to the same document.
    EXPECT_EQ(presentation.get(), &PluginPresentation::instance());
    EXPECT_EQ(ZorvGetObjectTable().getObjectName(IPluginPresentation::iid), "PluginPresentation");
    EXPECT_EQ(ZorvGetObjectTable().getObjectName(IPlugInSnapshots::iid), "PlugInSnapshots");
    EXPECT_TRUE(findPlugInSnapshots());

    ASSERT_TRUE(filter->callback);
    // Set through the service and asked through the callback: both must look at the same records,
    // and a class without one counts as not filtered.
    presentation->setFiltered(test::plugInUid(80), true);
    EXPECT_TRUE(filter->callback->isFiltered(test::plugInUid(80)));
    EXPECT_FALSE(filter->callback->isFiltered(test::plugInUid(81)));

    // Undoes the whole start-up: the filter loses its callback and both services leave the object
    // table, so nothing calls into them afterwards.
    unregisterPluginPresentation();
    EXPECT_FALSE(filter->callback);
    EXPECT_FALSE(findPluginPresentation());
    EXPECT_FALSE(findPlugInSnapshots());
    // The factory refers to the local variable of this test, so it has to go before the test ends.
    // Its absence also sets the scene for the second half.
    ZorvGetPlugInManager().unregisterFactory(IPlugInClassFilter::cid);

    // Without a class filter the hook is just as content.
    EXPECT_TRUE(registerPluginPresentation());
    EXPECT_TRUE(findPluginPresentation());
    unregisterPluginPresentation();
}

} // namespace
} // namespace tz

/*
 * Checks how a manifest sorts its entries into lists by kind and how it is written as XML and read
 * back, along with versions, ownership, cloning, files and bad documents. Most tests build a
 * manifest with sampleManifest or fill one through loadXml, then compare the text from bodyOf or
 * the id lists from idsOf. The bad-input cases call loadFromStream on a manifest that already
 * holds an entry, so a refused document can be told from one that was partly taken in. The install
 * classes have to be registered before the first test, which the global environment in
 * InstallTesting.h sees to.
 */
#include "webservice/install/Manifest.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "webservice/install/InstallItems.h"
#include "webservice/install/tests/InstallTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::bodyOf;
using test::loadXml;

/** The ids of a list's items, joined by ","; each with its element name when classes is set. */
std::string idsOf(const ObjectArray& list, bool classes = false) {
    std::string ids;
    for (std::int32_t i = 0; i < list.count(); ++i) {
        if (i > 0) ids += ",";
        // The cast is unchecked, so a list passed in may hold nothing but items.
        const Item& item = static_cast<const Item&>(*list.at(i));
        if (classes) ids += std::string(item.getTypeInfo().getClassName()) + ":";
        ids += item.getID().toUTF8();
    }
    return ids;
}

// Hands out an item whose one reference belongs to the caller, because detach gives it up without
// releasing it. The callers pass the result straight to addItem, which takes that reference over.
template <class T>
T* itemOf(const char* id) {
    ObjectRef<T> item = makeRef<T>();
    item->setID(id);
    return item.detach();
}

/** One of each kind of entry, added in an order unlike the document's. */
ObjectRef<Manifest> sampleManifest() {
    ObjectRef<Manifest> manifest = makeRef<Manifest>();
    // The version must not be all zero here, or the saved root would carry no version attribute.
    manifest->setVersion({2, 0, 0, 0});
    EXPECT_TRUE(manifest->addItem(itemOf<Install::Action>("action")));
    // Executables and files go into the same list, so setup stays ahead of core there and in the
    // saved document.
    EXPECT_TRUE(manifest->addItem(itemOf<Install::Executable>("setup")));
    EXPECT_TRUE(manifest->addItem(itemOf<Medium>("disc")));
    EXPECT_TRUE(manifest->addItem(itemOf<Install::File>("core")));
    EXPECT_TRUE(manifest->addItem(itemOf<Package>("package")));
    EXPECT_TRUE(manifest->addItem(itemOf<IncludeItem>("more")));
    return manifest;
}

TEST(ManifestDocument, ANewManifestIsAnEmptyRoot) {
    EXPECT_EQ(bodyOf(*makeRef<Manifest>()), "<InstallManifest/>\n");
}

TEST(ManifestDocument, EntriesAreWrittenGroupedByKind) {
    // The kind decides the order, not the calls to addItem: the action was added first and is
    // written last. An include, a medium and an action show url, detect and type even when nobody
    // set them, while the other kinds show just their id.
    EXPECT_EQ(bodyOf(*sampleManifest()), "<InstallManifest version=\"2.0.0.0\">\n"
                                         "\t<InstallInclude id=\"more\" url=\"\"/>\n"
                                         "\t<InstallPackage id=\"package\"/>\n"
                                         "\t<InstallMedium id=\"disc\" detect=\"0\"/>\n"
                                         "\t<InstallExecute id=\"setup\"/>\n"
                                         "\t<InstallFile id=\"core\"/>\n"
                                         "\t<InstallAction id=\"action\" type=\"\"/>\n"
                                         "</InstallManifest>\n");
}

TEST(ManifestDocument, ReadingSortsEntriesBackIntoTheirLists) {
    ObjectRef<Manifest> manifest = makeRef<Manifest>();
    // Everything marked gone is an element the root does not keep: unknown names, but also known
    // classes such as a dependent or a nested manifest. They are dropped without making the load
    // fail, and the entries between them still arrive.
    ASSERT_TRUE(loadXml(*manifest,
                        "<InstallManifest>"
                        "<InstallAction id=\"a1\"/><InstallFile id=\"f1\"/><InstallDependent id=\"gone1\"/>"
                        "<InstallMedium id=\"m1\"/><InstallExecute id=\"e1\"/><InstallItem id=\"gone2\"/>"
                        "<InstallPackage id=\"p1\"><RequiredApp id=\"r\"/></InstallPackage>"
                        "<RequiredApp id=\"gone3\"/><InstallInclude id=\"i1\"/><ContainerItem id=\"gone4\"/>"
                        "<Url url=\"file:///gone5\"/><Unknown id=\"gone6\"/><InstallFile id=\"f2\"/>"
                        "<InstallManifest id=\"gone7\"/><InstallEntry id=\"gone8\"/>"
                        "</InstallManifest>"));
    // Files and executables share this list in document order, so f2 comes last although other
    // kinds stand between it and e1. The class names show that e1 was created as an executable and
    // not as a plain file.
    EXPECT_EQ(idsOf(manifest->getFiles(), true), "InstallFile:f1,InstallExecute:e1,InstallFile:f2");
    EXPECT_EQ(idsOf(manifest->getMedia()), "m1");
    EXPECT_EQ(idsOf(manifest->getPackages()), "p1");
    EXPECT_EQ(idsOf(manifest->getActions()), "a1");
    EXPECT_EQ(idsOf(manifest->getIncludes()), "i1");
    // The same element that was dropped directly under the root as gone3 is kept inside a package.
    EXPECT_EQ(idsOf(static_cast<Package*>(manifest->getPackages().at(0))->getItems(), true), "RequiredApp:r");
}

TEST(ManifestDocument, ASavedManifestReadsBackUnchanged) {
    const ObjectRef<Manifest> source = sampleManifest();
    ObjectRef<Manifest> copy = makeRef<Manifest>();
    ASSERT_TRUE(loadXml(*copy, test::xmlOf(*source)));
    // The saved texts are compared because equals on two manifests holds just for one and the same
    // object.
    EXPECT_EQ(bodyOf(*copy), bodyOf(*source));
}

TEST(ManifestDocument, LoadingAppends) {
    const std::string document = test::xmlOf(*sampleManifest());
    ObjectRef<Manifest> manifest = makeRef<Manifest>();
    ASSERT_TRUE(loadXml(*manifest, document));
    // The second load neither clears the lists nor looks for ids already present, so each entry is
    // there twice, the second set after the first.
    ASSERT_TRUE(loadXml(*manifest, document));
    EXPECT_EQ(idsOf(manifest->getFiles()), "setup,core,setup,core");
    EXPECT_EQ(idsOf(manifest->getActions()), "action,action");
}

TEST(ManifestDocument, VersionsAreWrittenWhenSetAndScannedPartByPart) {
    struct Case {
        const char* what;
        VersionNumber before;
        std::string document;
        std::string after; // the version, then the document it saves as
    };
    const Case cases[] = {
        {"no version attribute keeps the version",
         {3, 4, 5, 6},
         "<InstallManifest/>",
         "<InstallManifest version=\"3.4.5.6\"/>\n"},
        {"two parts into a new manifest",
         {0, 0, 0, 0},
         "<InstallManifest version=\"3.1\"/>",
         "<InstallManifest version=\"3.1.0.0\"/>\n"},
        {"two parts keep the later ones",
         {3, 4, 5, 6},
         "<InstallManifest version=\"2.1\"/>",
         "<InstallManifest version=\"2.1.5.6\"/>\n"},
        {"letters stop the scan",
         {0, 0, 0, 0},
         "<InstallManifest version=\"2.x.3\"/>",
         "<InstallManifest version=\"2.0.0.0\"/>\n"},
        {"all zero writes nothing",
         {1, 1, 1, 1},
         "<InstallManifest version=\"0.0.0.0\"/>",
         "<InstallManifest/>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<Manifest> manifest = makeRef<Manifest>();
        manifest->setVersion(c.before);
        // A failed load ends the whole test, so the cases after it do not run; the trace above
        // names the one that failed.
        ASSERT_TRUE(loadXml(*manifest, c.document));
        EXPECT_EQ(bodyOf(*manifest), c.after);
    }
}

TEST(ManifestDocument, TakingStopsAtTheFirstQueuedValueThatIsNoObject) {
    const ObjectRef<Attributes> list = makeRef<Attributes>();
    // The name is the same for each value, so they line up in one queue in the order of the calls.
    const auto queue = [&](const Variant& value) { list->queueAttribute("", value, IAttributes::kShare); };
    const ObjectRef<Medium> first = makeRef<Medium>();
    first->setID("first");
    // An object, but not an item. It is passed over and the taking goes on, unlike the text queued
    // further down, which ends it.
    const ObjectRef<Attributes> notAnItem = makeRef<Attributes>();
    const ObjectRef<Medium> last = makeRef<Medium>();
    last->setID("last");
    Variant value;
    value.setObject(first);
    queue(value);
    value.setObject(notAnItem);
    queue(value);
    value.setObject(first);
    queue(value);
    queue(Variant("text"));
    value.setObject(last);
    queue(value);
    ObjectRef<Manifest> manifest = makeRef<Manifest>();
    EXPECT_TRUE(manifest->load(Storage(*list)));
    // The medium queued twice is listed twice, as duplicates are not filtered. The one queued
    // behind the text is never reached, yet load still reports success.
    EXPECT_EQ(idsOf(manifest->getMedia()), "first,first");
}

TEST(ManifestDocument, AddingAnItemOfAnotherKindReleasesIt) {
    ObjectRef<Manifest> manifest = makeRef<Manifest>();
    ObjectRef<DependentItem> dependent = makeRef<DependentItem>();
    dependent->retain(); // the reference addItem takes over
    EXPECT_FALSE(manifest->addItem(dependent.get()));
    // retain returns the new count: our one reference plus this one makes 2. A result of 3 would
    // mean that addItem had refused the item without releasing the reference it was given.
    EXPECT_EQ(dependent->retain(), 2); // only ours is left
    dependent->release();
    EXPECT_FALSE(manifest->addItem(nullptr));
}

TEST(ManifestDocument, ClonesAreDeepAndManifestsCompareByIdentity) {
    const ObjectRef<Manifest> source = sampleManifest();
    // clone returns a reference that the caller owns, so it is adopted rather than retained once
    // more.
    const ObjectRef<Object> copy = adoptRef(source->clone());
    // Guards the unchecked cast in the next line, so a clone of another class ends the test here.
    ASSERT_TRUE(copy->isClass(Manifest::typeInfo));
    Manifest& manifest = static_cast<Manifest&>(*copy);
    EXPECT_EQ(bodyOf(manifest), bodyOf(*source));
    // Different pointers show that the entries themselves were copied. Renaming the clone's first
    // entry must therefore leave the source's ids as they were.
    EXPECT_NE(manifest.getFiles().at(0), source->getFiles().at(0));
    EXPECT_TRUE(manifest.getFiles().ownsItems());
    static_cast<Item*>(manifest.getFiles().at(0))->setID("changed");
    EXPECT_EQ(idsOf(source->getFiles()), "setup,core");
    // The contents were equal when the clone was made, but that does not count: a manifest equals
    // only itself.
    EXPECT_FALSE(source->equals(manifest));
    EXPECT_TRUE(source->equals(*source));
}

TEST(ManifestDocument, SavesToAFileAndLoadsFromIt) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    const Url location(String::fromUTF8("file://" + folder.at(Manifest::kFileName)), Url::kFile);
    const ObjectRef<Manifest> source = sampleManifest();
    // Has to succeed before going on, since the load below reads the file written here.
    ASSERT_TRUE(source->saveToFile(location));
    ObjectRef<Manifest> copy = makeRef<Manifest>();
    ASSERT_TRUE(copy->loadFromFile(location));
    EXPECT_EQ(bodyOf(*copy), bodyOf(*source));
}

// ---- bad input ---------------------------------------------------------------------------------------

struct BadCase {
    const char* what;
    std::string document;
    bool loads;
    // Begins with "kept" in each case, because the test adds that entry before it loads.
    std::string files; // the file entries afterwards
};

class ManifestBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(ManifestBadInput, GivesDefaultsDropsOrRefusesWithoutHarm) {
    ObjectRef<Manifest> manifest = makeRef<Manifest>();
    // Present before the load, so it has to survive both outcomes: a document that loads appends
    // to it, and one that is refused leaves it alone.
    EXPECT_TRUE(manifest->addItem(itemOf<Install::File>("kept")));
    MemoryStream stream;
    stream.write(GetParam().document.data(), static_cast<std::int32_t>(GetParam().document.size()));
    // Writing leaves the position at the end of the stream; without going back to the start there
    // would be nothing to read.
    stream.seek(0, IStream::kSeekSet);
    EXPECT_EQ(manifest->loadFromStream(stream), GetParam().loads);
    EXPECT_EQ(idsOf(manifest->getFiles()), GetParam().files);
}

// Puts depth packages inside one another and then a file entry directly under the root. That entry
// turns up in the list only if reading found its way back out of all the packages.
std::string nested(int depth) {
    std::string document = "<InstallManifest>";
    for (int i = 0; i < depth; ++i)
        document += "<InstallPackage>";
    for (int i = 0; i < depth; ++i)
        document += "</InstallPackage>";
    return document + "<InstallFile id=\"after\"/></InstallManifest>";
}

// Values of the wrong kind do not refuse a document, and the id 12 is simply kept as text. A
// document that is refused leaves nothing behind: in the broken one the file f comes before the
// break and still is not listed. The entity b would expand to just 5 times 10 characters, so it is
// the declaration that is refused, not the size. The nesting limit lies somewhere between the 200
// and 5000 packages tried here.
INSTANTIATE_TEST_SUITE_P(
    Documents, ManifestBadInput,
    ::testing::Values(
        BadCase{"unknown elements and attributes",
                "<InstallManifest colour=\"red\"><Foo/><InstallFile id=\"f\" "
                "bar=\"1\"><Baz/></InstallFile></InstallManifest>",
                true, "kept,f"},
        BadCase{"values of the wrong kind",
                "<InstallManifest version=\"high\"><InstallFile id=\"12\" size=\"big\" restart=\"maybe\" "
                "recommended=\"1e999\"/></InstallManifest>",
                true, "kept,12"},
        BadCase{"a nested manifest is dropped",
                "<InstallManifest><InstallManifest><InstallFile id=\"inner\"/>"
                "</InstallManifest></InstallManifest>",
                true, "kept"},
        BadCase{"another root is refused", "<InstallHistory><InstallFile id=\"f\"/></InstallHistory>", false,
                "kept"},
        BadCase{"broken document", "<InstallManifest><InstallFile id=\"f\">", false, "kept"},
        BadCase{
            "entity declarations are refused",
            "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
            "<InstallManifest><InstallFile id=\"&b;\"/></InstallManifest>",
            false, "kept"},
        BadCase{"nesting within the limit", nested(200), true, "kept,after"},
        BadCase{"nesting beyond the limit is refused", nested(5000), false, "kept"}),
    test::CaseName());

} // namespace
} // namespace tz

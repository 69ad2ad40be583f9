/*
 * Pins down the install item classes: how they are listed by name, read from XML, written,
 * compared, cloned and shown as file descriptions. Many reading cases load a small element over an
 * object that already holds other values, so a cleared field can be told from a kept one. Writing
 * cases compare the exact element text, which fixes attribute order and which keys are left out;
 * round trips then join both directions. The same text serves the clone tests as a measure of
 * equality, because items themselves compare by id. The tests that switch the language put the
 * shared locale manager back afterwards.
 */
#include "webservice/install/InstallItems.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/url/FileType.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/locale/LocaleManager.h"
#include "webservice/install/Manifest.h"
#include "webservice/install/tests/InstallTesting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace tz {
namespace {

using test::bodyOf;
using test::loadXml;

// Text with all four parts, so a mismatch is readable: {2, 1, 9, 9} gives 2.1.9.9.
std::string versionText(const VersionNumber& v) { return installversion::print(v).toUTF8(); }

// ---- classes -----------------------------------------------------------------------------------------

TEST(InstallClasses, AreListedUnderTheirElementNamesAndReadThroughTheirFilter) {
    struct Case {
        const char* element;
        const ClassDescription* record; // null: not made by name
        const char* className;
    };
    // ContainerItem is the one entry without a record: it has type information but cannot be made
    // from an element name.
    const Case cases[] = {
        {"InstallItem", &Item::typeInfo, "Item"},
        {"ContainerItem", nullptr, "ContainerItem"},
        {"InstallMedium", &Medium::typeInfo, "Medium"},
        {"InstallPackage", &Package::typeInfo, "Package"},
        {"InstallFile", &Install::File::typeInfo, "Install::File"},
        {"InstallExecute", &Install::Executable::typeInfo, "Executable"},
        {"InstallDependent", &DependentItem::typeInfo, "DependentItem"},
        {"RequiredApp", &RequiredApp::typeInfo, "RequiredApp"},
        {"ExcludedApp", &ExcludedApp::typeInfo, "ExcludedApp"},
        {"RequiredFramework", &RequiredFramework::typeInfo, "RequiredFramework"},
        {"InstallAction", &Install::Action::typeInfo, "Action"},
        {"InstallInclude", &IncludeItem::typeInfo, "IncludeItem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(ClassList::instance().findByName(c.element), c.record);
        // Lookup and filter must agree: a class found by name here is also let through, and
        // ContainerItem is refused by both.
        EXPECT_EQ(installClasses().allows(c.element), c.record != nullptr);
        if (c.record) {
            // Easy to mix up: getName() gives the class's own name, such as Executable, while
            // getClassName() gives the element name, such as InstallExecute.
            EXPECT_STREQ(c.record->getName(), c.className);
            EXPECT_STREQ(c.record->getClassName(), c.element);
        }
    }
    EXPECT_STREQ(ContainerItem::typeInfo.getClassName(), "ContainerItem");
    // The plain data classes, and nothing else that is listed.
    for (const char* data :
         {"DateTime", "Url", "Attributes", "InstallManifest", "InstallEntry", "InstallHistory"})
        EXPECT_TRUE(installClasses().allows(data)) << data;
    for (const char* other : {"FileFilter", "PackageInfo", "MountPoint"}) {
        // First makes sure the class is listed at all; otherwise the refusal below could come from
        // an unknown name and would say nothing about the filter.
        EXPECT_NE(ClassList::instance().findByName(other), nullptr) << other;
        EXPECT_FALSE(installClasses().allows(other)) << other;
    }
}

TEST(InstallClasses, AProgramThatStartsTheKernelListsThem) {
    const Kernel::InitHook* hook = nullptr;
    // Taken by reference so that hook points at the registered entry and not at a loop copy. A
    // name may be null, hence the check before strcmp().
    for (const Kernel::InitHook& each : Kernel::instance().getInitHooks())
        if (each.name && std::strcmp(each.name, "InstallClasses") == 0) hook = &each;
    // Fatal, because the pointer is used in the next checks.
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->priority, 100);
    EXPECT_TRUE(hook->function()) << "a second call changes nothing and still succeeds";
    EXPECT_EQ(ClassList::instance().findByName("InstallManifest"), &Manifest::typeInfo);
}

// ---- reading -----------------------------------------------------------------------------------------

/** A file entry's element with the given attributes, loaded into a file that held other values first. */
ObjectRef<Install::File> fileFrom(const std::string& attributes) {
    // The values set here differ from those of a new file, so a key missing from the attributes
    // must visibly clear them. The flag minimum is not among them and starts out false.
    ObjectRef<Install::File> file = makeRef<Install::File>();
    file->setRestart(true);
    file->setSharedLocation(true);
    file->setRecommended(true);
    file->setSize(7);
    file->setFile("before.zip");
    // EXPECT and not ASSERT, since a fatal check returns without a value and cannot stand in a
    // function that returns one.
    EXPECT_TRUE(loadXml(*file, "<InstallFile " + attributes + "/>"));
    return file;
}

struct FlagCase {
    const char* what;
    std::string attributes;
    bool restart;
};

class FileFlagReading : public ::testing::TestWithParam<FlagCase> {};

// fileFrom() sets restart beforehand, so a false result means that the load cleared it.
TEST_P(FileFlagReading, TakesIntegersAndTruncatedNumbers) {
    EXPECT_EQ(fileFrom(GetParam().attributes)->isRestart(), GetParam().restart);
}

// The text becomes a number, is held to 64 bits without its fraction, then cut to 32; a result
// other than zero is true. 0.9 gives 0. 4294967296 is 2 to the power of 32, whose low 32 bits are
// zero, while 4294967297 leaves 1. 1e300 is first held to the largest 64-bit value, whose low bits
// are all ones, and so counts as set.
INSTANTIATE_TEST_SUITE_P(
    Flags, FileFlagReading,
    ::testing::Values(FlagCase{"missing clears", "", false}, FlagCase{"one", "restart=\"1\"", true},
                      FlagCase{"two", "restart=\"2\"", true}, FlagCase{"negative", "restart=\"-1\"", true},
                      FlagCase{"zero", "restart=\"0\"", false},
                      FlagCase{"fraction below one truncates to zero", "restart=\"0.9\"", false},
                      FlagCase{"fraction above one", "restart=\"1.5\"", true},
                      FlagCase{"text that is no number", "restart=\"yes\"", false},
                      FlagCase{"cut to 32 bits gives zero", "restart=\"4294967296\"", false},
                      FlagCase{"cut to 32 bits gives one", "restart=\"4294967297\"", true},
                      FlagCase{"huge number held to the 64-bit range", "restart=\"1e300\"", true}),
    test::CaseName());

TEST(FileReading, TheOtherFlagsReadAsRestartDoes) {
    const ObjectRef<Install::File> set = fileFrom("sharedLocation=\"3\" recommended=\"1\" minimum=\"2\"");
    EXPECT_TRUE(set->isSharedLocation());
    EXPECT_TRUE(set->isRecommended());
    EXPECT_TRUE(set->isMinimum());
    const ObjectRef<Install::File> clear = fileFrom("");
    // Shared location and recommended were true before this load, so false shows that a missing
    // key clears them as well.
    EXPECT_FALSE(clear->isSharedLocation());
    EXPECT_FALSE(clear->isRecommended());
    EXPECT_FALSE(clear->isMinimum());

    ObjectRef<Medium> medium = makeRef<Medium>();
    ASSERT_TRUE(loadXml(*medium, "<InstallMedium detect=\"7\"/>"));
    EXPECT_TRUE(medium->isDetect());
    // The same medium is loaded again, so the flag set by 7 must be cleared by a text that is no
    // number.
    ASSERT_TRUE(loadXml(*medium, "<InstallMedium detect=\"text\"/>"));
    EXPECT_FALSE(medium->isDetect());
}

struct LocalizedCase {
    const char* what;
    std::string attributes;
    bool recommended;
    bool minimum;
};

class LocalizedFlagReading : public ::testing::TestWithParam<LocalizedCase> {
protected:
    // The language belongs to a manager shared by the whole program. A failure here is fatal and
    // the test body does not run, since without French the cases mean nothing.
    void SetUp() override { ASSERT_EQ(ZorvGetLocaleManager().setLanguage("fr"), kResultOk); }
    // Puts the shared manager back, so later tests do not read through French keys.
    void TearDown() override { ZorvResetLocaleManager(); }
};

// For French the key recommended-fr is looked up first, and its mere presence decides. The plain
// key counts when the language key is missing, not when it holds a bad value: oui reads as zero
// and the plain 1 is not consulted. A German key is ignored, and as fileFrom() had set
// recommended, the load clears it.
TEST_P(LocalizedFlagReading, TheLanguagesKeyDecidesBeforeThePlainOne) {
    const ObjectRef<Install::File> file = fileFrom(GetParam().attributes);
    EXPECT_EQ(file->isRecommended(), GetParam().recommended);
    EXPECT_EQ(file->isMinimum(), GetParam().minimum);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, LocalizedFlagReading,
    ::testing::Values(
        LocalizedCase{"language key zero beats plain one", "recommended-fr=\"0\" recommended=\"1\"", false,
                      false},
        LocalizedCase{"language key one beats plain zero", "minimum-fr=\"1\" minimum=\"0\"", false, true},
        LocalizedCase{"plain key without a language key", "recommended=\"1\" minimum=\"1\"", true, true},
        LocalizedCase{"another language is not looked at", "recommended-de=\"1\" minimum-de=\"1\"", false,
                      false},
        LocalizedCase{"language key that is no number", "recommended-fr=\"oui\" recommended=\"1\"", false,
                      false}),
    test::CaseName());

struct SizeCase {
    const char* what;
    std::string attributes;
    double size;
};

class SizeReading : public ::testing::TestWithParam<SizeCase> {};

// Compared exactly, without a tolerance, because the text must give the same double as the literal
// in the case. The file held 7 before, so zero is a result and not a leftover.
TEST_P(SizeReading, ConvertsTheTextToANumber) {
    EXPECT_EQ(fileFrom(GetParam().attributes)->getSize(), GetParam().size);
}

// The whole text has to be a number: 1.5 KB gives 0 and not 1.5. Sizes are not squeezed through an
// integer as flags are, so a 24-digit value is kept as a double, but 1e999 overflows a double and
// gives 0 instead of infinity.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeReading,
    ::testing::Values(SizeCase{"missing gives zero", "", 0}, SizeCase{"integer", "size=\"1536\"", 1536},
                      SizeCase{"fraction", "size=\"1536.5\"", 1536.5},
                      SizeCase{"exponent", "size=\"1e3\"", 1000}, SizeCase{"negative", "size=\"-5\"", -5},
                      SizeCase{"text that is no number", "size=\"1.5 KB\"", 0},
                      SizeCase{"larger than 64 bits", "size=\"123456789012345678901234\"",
                               123456789012345678901234.0},
                      SizeCase{"beyond the floating-point range", "size=\"1e999\"", 0}),
    test::CaseName());

TEST(FileReading, TextKeysReplaceTheFieldAndMissingOnesEmptyIt) {
    const ObjectRef<Install::File> file =
        fileFrom("id=\"base\" title=\"Base\" parent=\"p\" medium=\"dvd\" license=\"GPL\" source=\"s.zip\" "
                 "target=\"$APP\" unpack=\"1\" finishAction=\"run\" description=\"Core files\"");
    EXPECT_EQ(file->getID().toUTF8(), "base");
    EXPECT_EQ(file->getTitle().toUTF8(), "Base");
    EXPECT_EQ(file->getParent().toUTF8(), "p");
    EXPECT_EQ(file->getMedium().toUTF8(), "dvd");
    EXPECT_EQ(file->getLicense().toUTF8(), "GPL");
    EXPECT_EQ(file->getSource().toUTF8(), "s.zip");
    EXPECT_EQ(file->getTarget().toUTF8(), "$APP");
    // A text field although its value looks like a flag, so the 1 must come back as text.
    EXPECT_EQ(file->getUnpack().toUTF8(), "1");
    EXPECT_EQ(file->getFinishAction().toUTF8(), "run");
    EXPECT_EQ(file->getDescription().toUTF8(), "Core files");
    EXPECT_TRUE(file->getFile().isEmpty()); // held "before.zip"
}

// The file takes one mixed run of children and splits it by class. Order survives within each
// list: x, fw, r and d1, d2. An InstallItem and an InstallMedium fit neither list and are dropped,
// although a package does take an InstallItem.
TEST(FileReading, SortsQueuedItemsIntoRequirementsAndDependentsDroppingOthers) {
    const ObjectRef<Install::File> file = makeRef<Install::File>();
    ASSERT_TRUE(loadXml(*file, "<InstallFile id=\"f\">\n<InstallDependent id=\"d1\"/><ExcludedApp id=\"x\"/>"
                               "<InstallItem id=\"dropped\"/><RequiredFramework id=\"fw\"/>"
                               "<InstallMedium id=\"also dropped\"/><RequiredApp id=\"r\"/>"
                               "<InstallDependent id=\"d2\"/></InstallFile>"));
    ASSERT_EQ(file->getRequirements().count(), 3);
    EXPECT_TRUE(file->getRequirements().at(0)->isClass(ExcludedApp::typeInfo));
    EXPECT_TRUE(file->getRequirements().at(1)->isClass(RequiredFramework::typeInfo));
    EXPECT_TRUE(file->getRequirements().at(2)->isClass(RequiredApp::typeInfo));
    ASSERT_EQ(file->getDependents().count(), 2);
    EXPECT_EQ(static_cast<Item*>(file->getDependents().at(1))->getID().toUTF8(), "d2");
    EXPECT_EQ(file->getID().toUTF8(), "f");
}

struct VersionCase {
    const char* what;
    std::string attributes;
    VersionNumber minVersion;
    VersionNumber maxVersion;
};

class RequirementReading : public ::testing::TestWithParam<VersionCase> {};

TEST_P(RequirementReading, ScansVersionsKeepingThePartsNotGiven) {
    // Loaded over values that show which parts a scan left alone.
    ObjectRef<RequiredApp> requirement = makeRef<RequiredApp>();
    requirement->setMinVersion({9, 9, 9, 9});
    requirement->setMaxVersion({8, 8, 8, 8});
    ASSERT_TRUE(loadXml(*requirement, "<RequiredApp " + GetParam().attributes + "/>"));
    EXPECT_EQ(versionText(requirement->getMinVersion()), versionText(GetParam().minVersion));
    EXPECT_EQ(versionText(requirement->getMaxVersion()), versionText(GetParam().maxVersion));
}

// Stands for no upper limit. Reading yields it for a star, for blanks and for a missing maximum;
// writing turns it, and versions above it, into a star.
constexpr VersionNumber kOpen = installversion::kOpenMaximum;

INSTANTIATE_TEST_SUITE_P(
    Versions, RequirementReading,
    ::testing::Values(
        VersionCase{"nothing given: minimum kept, maximum open", "", {9, 9, 9, 9}, kOpen},
        VersionCase{
            "four parts", "minVersion=\"1.2.3.4\" maxVersion=\"5.6.7.8\"", {1, 2, 3, 4}, {5, 6, 7, 8}},
        VersionCase{"two parts", "minVersion=\"2.1\" maxVersion=\"3.4\"", {2, 1, 9, 9}, {3, 4, 8, 8}},
        VersionCase{"one part read as a number", "minVersion=\"3\"", {3, 9, 9, 9}, kOpen},
        VersionCase{"star", "maxVersion=\"*\"", {9, 9, 9, 9}, kOpen},
        VersionCase{"star between spaces", "maxVersion=\" * \"", {9, 9, 9, 9}, kOpen},
        VersionCase{"only spaces", "maxVersion=\"   \"", {9, 9, 9, 9}, kOpen},
        VersionCase{
            "letters stop the scan", "minVersion=\"2.x\" maxVersion=\"x.2\"", {2, 9, 9, 9}, {8, 8, 8, 8}},
        VersionCase{"negative parts", "minVersion=\"-1.5\"", {-1, 5, 9, 9}, kOpen},
        VersionCase{
            "part beyond 32 bits stops the scan", "minVersion=\"1.99999999999.3.4\"", {1, 9, 9, 9}, kOpen}),
    test::CaseName());

TEST(ActionReading, TakesChildrenThenTypeAsAscii) {
    ObjectRef<Install::Action> action = makeRef<Install::Action>();
    ASSERT_TRUE(loadXml(*action, "<InstallAction id=\"a\" type=\"execute\"><InstallItem id=\"c1\"/>"
                                 "<InstallExecute id=\"c2\"/></InstallAction>"));
    EXPECT_STREQ(action->getType().str(), "execute");
    ASSERT_EQ(action->getItems().count(), 2);
    EXPECT_TRUE(action->getItems().at(1)->isClass(Install::Executable::typeInfo));
    // Loading an element without a type empties the old one, yet the two children stay.
    ASSERT_TRUE(loadXml(*action, "<InstallAction/>"));
    EXPECT_STREQ(action->getType().str(), "");
    EXPECT_EQ(action->getItems().count(), 2); // loading appends
}

// Five children go in and three stay. The Url is an allowed class but no item, and ContainerItem
// cannot be made from its element name; a requirement and a nested package are items and keep
// their place in the order.
TEST(ContainerReading, APackageTakesItemsOfAnyClassInDocumentOrder) {
    ObjectRef<Package> package = makeRef<Package>();
    ASSERT_TRUE(loadXml(*package,
                        "<InstallPackage id=\"p\"><RequiredApp id=\"r\"/><InstallPackage id=\"inner\"/>"
                        "<Url url=\"file:///x\"/><ContainerItem id=\"unmade\"/><InstallItem id=\"i\"/>"
                        "</InstallPackage>"));
    ASSERT_EQ(package->getItems().count(), 3);
    EXPECT_TRUE(package->getItems().at(0)->isClass(RequiredApp::typeInfo));
    EXPECT_TRUE(package->getItems().at(1)->isClass(Package::typeInfo));
    EXPECT_EQ(static_cast<Item*>(package->getItems().at(2))->getID().toUTF8(), "i");
}

// ---- writing -----------------------------------------------------------------------------------------

struct WriteCase {
    const char* what;
    // A maker, not an object, so the item is built inside the running test and not while the cases
    // are being listed.
    std::function<ObjectRef<Object>()> make;
    std::string xml; // the document after its declaration
};

class Writing : public ::testing::TestWithParam<WriteCase> {};

// An exact text comparison, so it also fails on a surplus attribute or a changed order.
TEST_P(Writing, WritesTheKeysThatAreSet) { EXPECT_EQ(bodyOf(*GetParam().make()), GetParam().xml); }

// Returns the base reference that the case table needs. The fixed id shows that the element is
// written even when its versions are left out.
ObjectRef<Object> requirementOf(const VersionNumber& minVersion, const VersionNumber& maxVersion) {
    ObjectRef<RequiredApp> requirement = makeRef<RequiredApp>();
    requirement->setID("app");
    requirement->setMinVersion(minVersion);
    requirement->setMaxVersion(maxVersion);
    return requirement;
}

// Unset keys are left out, except that a medium's detect, an action's type and an include's url
// are written even when clear or empty. The id 007 gets a marker in front so that it stays text.
// Its literal is split in two because a hex escape would otherwise swallow the digits that follow.
INSTANTIATE_TEST_SUITE_P(
    Elements, Writing,
    ::testing::Values(
        WriteCase{"empty item", [] { return ObjectRef<Object>(makeRef<Item>()); }, "<InstallItem/>\n"},
        WriteCase{"item keys",
                  [] {
                      ObjectRef<Item> item = makeRef<Item>(String("id1"), String("Title"));
                      item->setIcon("icon.png");
                      return ObjectRef<Object>(item);
                  },
                  "<InstallItem id=\"id1\" title=\"Title\" icon=\"icon.png\"/>\n"},
        WriteCase{"medium writes detect when clear", [] { return ObjectRef<Object>(makeRef<Medium>()); },
                  "<InstallMedium detect=\"0\"/>\n"},
        WriteCase{"medium writes detect when set",
                  [] {
                      ObjectRef<Medium> medium = makeRef<Medium>();
                      medium->setDetect(true);
                      return ObjectRef<Object>(medium);
                  },
                  "<InstallMedium detect=\"1\"/>\n"},
        WriteCase{"new file writes nothing", [] { return ObjectRef<Object>(makeRef<Install::File>()); },
                  "<InstallFile/>\n"},
        WriteCase{"file with every key",
                  [] {
                      // The reference is to a file but the object is an executable, and the
                      // element name follows the object: InstallExecute.
                      ObjectRef<Install::File> file = makeRef<Install::Executable>();
                      file->setID("f");
                      file->setParent("p");
                      file->setFile("setup.bin");
                      file->setMedium("m");
                      file->setLicense("l");
                      file->setSource("s");
                      file->setTarget("t");
                      file->setUnpack("u");
                      // A whole size is written without a decimal point, though the field is a
                      // double.
                      file->setSize(1536);
                      file->setRestart(true);
                      file->setRecommended(true);
                      file->setMinimum(true);
                      file->setFinishAction("done");
                      file->setDescription("d");
                      file->setSharedLocation(true);
                      return ObjectRef<Object>(file);
                  },
                  "<InstallExecute id=\"f\" parent=\"p\" file=\"setup.bin\" medium=\"m\" license=\"l\" "
                  "source=\"s\" "
                  "target=\"t\" unpack=\"u\" size=\"1536\" restart=\"1\" recommended=\"1\" minimum=\"1\" "
                  "finishAction=\"done\" description=\"d\" sharedLocation=\"1\"/>\n"},
        WriteCase{"size with a fraction",
                  [] {
                      ObjectRef<Install::File> file = makeRef<Install::File>();
                      file->setSize(1536.5);
                      return ObjectRef<Object>(file);
                  },
                  "<InstallFile size=\"1536.5\"/>\n"},
        WriteCase{"requirements before dependents",
                  [] {
                      ObjectRef<Install::File> file = makeRef<Install::File>();
                      // Added before the requirement, yet written after it: the two lists are
                      // written in a fixed order, not in the order of the calls.
                      file->getDependents().add(makeRef<DependentItem>().detach());
                      file->getRequirements().add(makeRef<ExcludedApp>().detach());
                      return ObjectRef<Object>(file);
                  },
                  "<InstallFile>\n\t<ExcludedApp/>\n\t<InstallDependent/>\n</InstallFile>\n"},
        WriteCase{"requirement without minimum writes no versions",
                  [] {
                      return requirementOf({0, 0, 0, 0}, {2, 0, 0, 0});
                  },
                  "<RequiredApp id=\"app\"/>\n"},
        WriteCase{"open maximum as star",
                  [] {
                      return requirementOf({1, 0, 0, 0}, kOpen);
                  },
                  "<RequiredApp id=\"app\" minVersion=\"1.0.0.0\" maxVersion=\"*\"/>\n"},
        WriteCase{"maximum above the open one as star",
                  [] {
                      // The third part, 1001, puts this above the open maximum, so it too is
                      // written as a star.
                      return requirementOf({1, 0, 0, 0}, {1000, 1000, 1001, 0});
                  },
                  "<RequiredApp id=\"app\" minVersion=\"1.0.0.0\" maxVersion=\"*\"/>\n"},
        WriteCase{"first differing part decides",
                  [] {
                      // Parts are compared from the left. 999 is below the open maximum's second
                      // part, which settles it, and the larger 5000 and 5000000 behind it no
                      // longer count.
                      return requirementOf({1, 0, 0, 0}, {1000, 999, 5000, 5000000});
                  },
                  "<RequiredApp id=\"app\" minVersion=\"1.0.0.0\" maxVersion=\"1000.999.5000.5000000\"/>\n"},
        WriteCase{"last part below the open maximum printed",
                  [] {
                      // Just below the open maximum: the first three parts do not decide, the last
                      // one does, and the version is printed in full.
                      return requirementOf({1, 0, 0, 0}, {1000, 1000, 1000, 999999});
                  },
                  "<RequiredApp id=\"app\" minVersion=\"1.0.0.0\" maxVersion=\"1000.1000.1000.999999\"/>\n"},
        WriteCase{"ordinary maximum printed",
                  [] {
                      return requirementOf({1, 2, 3, 4}, {2, 5, 0, 0});
                  },
                  "<RequiredApp id=\"app\" minVersion=\"1.2.3.4\" maxVersion=\"2.5.0.0\"/>\n"},
        WriteCase{"action writes an empty type", [] { return ObjectRef<Object>(makeRef<Install::Action>()); },
                  "<InstallAction type=\"\"/>\n"},
        WriteCase{"action with children",
                  [] {
                      ObjectRef<Install::Action> action = makeRef<Install::Action>();
                      action->setType("execute");
                      // The empty title is left out of the written child.
                      action->addItem(makeRef<Item>(String("run"), String()).detach());
                      return ObjectRef<Object>(action);
                  },
                  "<InstallAction type=\"execute\">\n\t<InstallItem id=\"run\"/>\n</InstallAction>\n"},
        WriteCase{"include writes an empty url", [] { return ObjectRef<Object>(makeRef<IncludeItem>()); },
                  "<InstallInclude url=\"\"/>\n"},
        WriteCase{"text that reads as a number stays text",
                  [] { return ObjectRef<Object>(makeRef<Item>(String("007"), String())); },
                  "<InstallItem id=\"\xEF\xBF\xB9"
                  "007\"/>\n"}),
    test::CaseName());

TEST(FileRoundTrip, EveryFieldReadsBackAsWritten) {
    ObjectRef<Install::File> file = makeRef<Install::File>();
    file->setID("id");
    file->setFile("core.pkg");
    file->setSize(1536);
    file->setMinimum(true);
    file->getRequirements().add(requirementOf({1, 2, 0, 0}, {3, 0, 0, 0}).detach());
    ObjectRef<Install::File> copy = makeRef<Install::File>();
    ASSERT_TRUE(loadXml(*copy, test::xmlOf(*file)));
    EXPECT_EQ(bodyOf(*copy), bodyOf(*file));
    // The size survives: a locale's "1.5 KB" would read back as 0.
    EXPECT_EQ(copy->getSize(), 1536);
    // 1536.5 needs its fraction, 123456789012345 needs all fifteen digits and 1e30 lies beyond
    // 64-bit integers. The comparison is exact, so a writer that rounds would fail.
    for (const double size : {1536.5, 123456789012345.0, 1e30}) {
        file->setSize(size);
        ASSERT_TRUE(loadXml(*copy, test::xmlOf(*file)));
        EXPECT_EQ(copy->getSize(), size);
    }
}

// ---- equality and clones -----------------------------------------------------------------------------

TEST(ItemEquality, GoesByIdAcrossClassesAndNeverMatchesANonItem) {
    const ObjectRef<Item> plain = makeRef<Item>(String("same"), String("A"));
    const ObjectRef<Install::File> file = makeRef<Install::File>();
    file->setID("same");
    const ObjectRef<Medium> other = makeRef<Medium>();
    other->setID("other");
    // Title and class differ, but the ids match. Both directions are checked because equality has
    // to be symmetric across classes.
    EXPECT_TRUE(plain->equals(*file));
    EXPECT_TRUE(file->equals(*plain));
    // Equal objects need equal hash codes, or a hash table could miss one when asked for the
    // other.
    EXPECT_EQ(plain->getHashCode(97), file->getHashCode(97));
    EXPECT_FALSE(plain->equals(*other));
    // Holds the same text as the item's id but is no item, so it must not match from either side.
    const ObjectRef<Boxed::String> text = makeRef<Boxed::String>(String("same"));
    EXPECT_FALSE(plain->equals(*text));
    EXPECT_FALSE(text->equals(*plain));
    const ObjectRef<Item> empty = makeRef<Item>();
    // Two empty ids count as equal too, even across classes.
    EXPECT_TRUE(empty->equals(*makeRef<DependentItem>()));
}

TEST(ItemClones, AreDeepAndKeepTheirClass) {
    ObjectRef<Package> package = makeRef<Package>();
    package->setID("p");
    package->addItem(makeRef<Item>(String("child"), String("Before")).detach());
    ObjectRef<Install::Executable> executable = makeRef<Install::Executable>();
    // Gives the clone a second level to reach: a requirement inside a file inside the package.
    executable->getRequirements().add(requirementOf({1, 0, 0, 0}, kOpen).detach());
    package->addItem(executable.detach());

    const ObjectRef<Object> copy = adoptRef(package->clone());
    ASSERT_TRUE(copy->isClass(Package::typeInfo));
    EXPECT_EQ(bodyOf(*copy), bodyOf(*package));
    // A reference to the clone's own list, so the checks below look at the clone itself and not at
    // a copy of the list.
    auto& items = static_cast<Package&>(*copy).getItems();
    ASSERT_EQ(items.count(), 2);
    // The clone must own its items, or the copied children would not be released with it.
    EXPECT_TRUE(items.ownsItems());
    EXPECT_NE(items.at(0), package->getItems().at(0));
    // The rename must not reach the original, whose child still has to say Before.
    static_cast<Item*>(items.at(0))->setTitle("After");
    EXPECT_EQ(static_cast<Item*>(package->getItems().at(0))->getTitle().toUTF8(), "Before");
    // Checked before the cast to a file below, and shows that the child was not cut down to a
    // plain item.
    ASSERT_TRUE(items.at(1)->isClass(Install::Executable::typeInfo));
    const auto& requirements = static_cast<Install::File*>(items.at(1))->getRequirements();
    ASSERT_EQ(requirements.count(), 1);
    EXPECT_NE(requirements.at(0),
              static_cast<Install::File*>(package->getItems().at(1))->getRequirements().at(0));
}

TEST(ItemClones, CopyEveryField) {
    // Each maker sets values other than the defaults, since a field left at its default would look
    // right even if clone() skipped it.
    const std::function<ObjectRef<Object>()> makers[] = {
        [] {
            ObjectRef<Medium> medium = makeRef<Medium>();
            medium->setDetect(true);
            medium->setIcon("i");
            return ObjectRef<Object>(medium);
        },
        [] {
            return requirementOf({1, 2, 3, 4}, {5, 6, 7, 8});
        },
        [] {
            ObjectRef<RequiredFramework> framework = makeRef<RequiredFramework>();
            framework->setMinVersion({4, 0, 0, 0});
            return ObjectRef<Object>(framework);
        },
        [] {
            ObjectRef<IncludeItem> include = makeRef<IncludeItem>();
            include->setUrl("http://example.invalid/more.xml");
            return ObjectRef<Object>(include);
        },
        [] {
            ObjectRef<Install::Action> action = makeRef<Install::Action>();
            action->setType("execute");
            return ObjectRef<Object>(action);
        },
        [] {
            ObjectRef<Install::File> file = makeRef<Install::File>();
            file->setTarget("t");
            file->setSize(3);
            file->setSharedLocation(true);
            file->getDependents().add(makeRef<DependentItem>().detach());
            return ObjectRef<Object>(file);
        },
    };
    for (const auto& make : makers) {
        const ObjectRef<Object> source = make();
        const ObjectRef<Object> copy = adoptRef(source->clone());
        // Tells which maker failed by the XML of its object.
        SCOPED_TRACE(bodyOf(*source));
        // The expected class comes from the source object, so a clone() that makes an object of a
        // base class is caught here.
        EXPECT_TRUE(copy->isClass(source->getTypeInfo()));
        // Compares what is written, so a field that was not copied shows up as a missing or
        // different attribute.
        EXPECT_EQ(bodyOf(*copy), bodyOf(*source));
    }
}

// ---- the file-description face -----------------------------------------------------------------------

TEST(FileDescription, DescribesTheEntryAsAFile) {
    ObjectRef<Install::Executable> file = makeRef<Install::Executable>();
    file->setID("pkg.core");
    file->setTitle("Core");
    file->setFile("core.zip");
    file->setSize(1536.9);
    file->setSharedLocation(true);
    ObjectRef<IFileDescriptor> face;
    // adopt() takes over the reference that the query returned, without adding a second one.
    face.adopt(tz::queryInterface<IFileDescriptor>(file->asUnknown()));
    ASSERT_TRUE(face);

    String text;
    EXPECT_TRUE(face->getTitle(text));
    EXPECT_EQ(text.toUTF8(), "Core");
    EXPECT_TRUE(face->getFileName(text));
    EXPECT_EQ(text.toUTF8(), "core.zip");
    FileType type;
    // The type follows from the file name: core.zip gives the extension zip.
    EXPECT_TRUE(face->getFileType(type));
    EXPECT_EQ(type.getExtension().toUTF8(), "zip");
    std::int64_t size = 0;
    EXPECT_TRUE(face->getFileSize(size));
    // 1536.9 loses its fraction and is not rounded up to 1537.
    EXPECT_EQ(size, 1536);
    // Starts with another date so that the reset is visible: the call reports that there is no
    // time and still sets the argument to the default.
    DateTime time(2024, 1, 1);
    EXPECT_FALSE(face->getFileTime(time));
    EXPECT_EQ(time, DateTime());

    const ObjectRef<Attributes> meta = makeRef<Attributes>();
    EXPECT_TRUE(face->getMetaInfo(*meta));
    EXPECT_EQ(meta->valueAt(meta->indexOf("Package:ID")).asString().toUTF8(), "pkg.core");
    EXPECT_EQ(Attributes::getNumberAsInt64(*meta, "Package:SharedLocation"), 1);
    // The same attributes are filled again, so the old 1 must be overwritten by an explicit 0; in
    // XML a clear flag would be left out.
    file->setSharedLocation(false);
    EXPECT_TRUE(face->getMetaInfo(*meta));
    EXPECT_EQ(Attributes::getNumberAsInt64(*meta, "Package:SharedLocation"), 0);
}

TEST(FileDescription, SizesBeyondTheIntegerRangeAreHeldToIt) {
    struct Case {
        double size;
        std::int64_t expected;
    };
    // Fractions are cut toward zero, so -1536.9 gives -1536 and not -1537. 1e30 is far above the
    // 64-bit limit of about 9.2e18; converting it directly would be undefined in C++, hence the
    // clamp at both ends.
    const Case cases[] = {{-1536.9, -1536}, {1e30, INT64_MAX}, {-1e30, INT64_MIN}, {0.5, 0}};
    ObjectRef<Install::File> file = makeRef<Install::File>();
    for (const Case& c : cases) {
        file->setSize(c.size);
        // Seven is none of the expected results, so a call that left the argument alone would
        // fail.
        std::int64_t size = 7;
        EXPECT_TRUE(file->getFileSize(size));
        EXPECT_EQ(size, c.expected) << c.size;
    }
}

} // namespace
} // namespace tz

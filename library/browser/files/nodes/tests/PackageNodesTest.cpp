/*
 * Tests the nodes for volume lists, volumes, package roots and package files against real zip
 * packages in a temporary folder and a made-up mount table. Small subclasses and listeners make
 * inner events countable: how often a root refreshes, how often a rescan is announced and which
 * extraction failures are reported. The settings, the package handler and the volume sources
 * outlive a single case, so the fixture clears the stored section before each one, and the cases
 * that mount a package or replace the sources undo that at their end.
 */
#include "library/browser/files/nodes/PackageNodes.h"

#include "library/browser/files/nodes/tests/NodeTesting.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "library/browser/core/Browser.h"
#include "library/browser/files/VolumeInfo.h"
#include "platform/system/files/Volumes.h"
#include "platform/system/packages/PackageHandler.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::titlesOf;

/** Writes a zip package of the items. */
void writePackage(const std::string& path, const std::vector<std::pair<std::string, std::string>>& items) {
    ObjectRef<IPackage> package = adoptRef(ZorvCreatePackage(path.c_str(), IPackage::kZipFormat));
    // A fatal assertion inside a helper leaves only the helper: the failure is recorded, but the
    // calling test goes on.
    ASSERT_TRUE(package);
    for (const auto& [name, content] : items) {
        // The stream reference ends with each turn of the loop, so no item is still held here when
        // the next one is opened or the package is written.
        ObjectRef<IStream> stream = adoptRef(package->openItem(name.c_str(), IFileSystem::kModeCreate));
        ASSERT_TRUE(stream);
        // A short write counts as a failure: for "alpha" the stream must answer exactly 5.
        ASSERT_EQ(stream->write(content.data(), static_cast<std::int32_t>(content.size())),
                  static_cast<std::int32_t>(content.size()));
    }
    ASSERT_TRUE(package->writePackage());
}

/** Counts "RescanPackages" on the package channel. */
class RescanEars : public Object {
public:
    RescanEars() { subscription.subscribe(); }
    void notify(ISubject*, IMessage& message) override {
        // Made into a std::string so that the text is compared and not the address of the
        // characters.
        if (std::string(message.getID().str()) == "RescanPackages") rescans++;
    }
    int rescans = 0;

private:
    // Takes the channel name from the node class, so both stay on the same channel if it is
    // renamed.
    NamedSubscription subscription{PackageRootNode::kChannel, this};
};

/** A package node whose failure reports the test reads. */
class ReportingPackage : public PackageNode {
public:
    // Replaces the base class's report, so a failed extraction leaves its text here for the test
    // to compare.
    void reportExtractFailure(const String& text) override { reports.push_back(text.toUTF8()); }
    std::vector<std::string> reports;
};

class PackageNodesTest : public test::NodeFixture {
protected:
    // The section is emptied because the case on showing contents leaves a location in its "paths"
    // list. Without this, a repeated run in the same process would find more than the one entry it
    // expects.
    void SetUp() override {
        NodeFixture::SetUp();
        XmlSettings::instance().getAttributes(String("PackageNode")).removeAll();
    }
    // The node is made from the location alone. Callers write the file first when they need its
    // contents.
    ObjectRef<ReportingPackage> packageAt(const std::string& name) {
        auto node = makeRef<ReportingPackage>();
        const Url location = fileAt(name);
        node->setFile(&location);
        return node;
    }
};

TEST_F(PackageNodesTest, EachClassHasItsCapabilitiesTitleAndPathName) {
    const Url package = Url::makePackageUrl(String("pk"), String(), IUrl::kFolder);
    struct Case {
        const char* name;
        ObjectRef<DirectoryNode> node;
        std::uint32_t flags;
        std::string pathName; // empty: none
    };
    // Flags are compared as a whole, so a class that gains a bit fails its row just as one that
    // loses a bit does.
    const Case cases[] = {
        {"volume list", makeRef<VolumeListNode>(), 0x02, "Volumes"},
        {"volume", adoptRef<DirectoryNode>(new VolumeNode(&package)), 0x13, "pk"},
        {"package volume", adoptRef<DirectoryNode>(new PackageVolumeNode(&package)), 0x13, "pk"},
        {"package root", makeRef<PackageRootNode>(), 0x03, "Packages"},
        {"user content", makeRef<UserContentNode>(), 0x13, "Content"},
        {"package file", makeRef<PackageNode>(), 0x0F, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.node->getFlags(), c.flags);
        MutableCString name;
        // An empty pathName demands two things: the call answers false and the fresh buffer stays
        // empty. The package file row is the one that takes this path.
        EXPECT_EQ(c.node->getPathName(name), !c.pathName.empty());
        EXPECT_EQ(std::string(name.str()), c.pathName);
    }
    // A package volume of kind 5 is titled by the kind's name.
    VolumeNode volume(&package);
    EXPECT_EQ(volume.getVolumeKind(), 5);
    EXPECT_EQ(volume.getTitle().toUTF8(), "Local");
    // Title and volume name are separate: the title comes from the kind, the name from the host of
    // the package location.
    EXPECT_EQ(volume.getVolumeName().toUTF8(), "pk");
    // A titled node keeps its key in paths whatever its title; "/" in a name becomes "\".
    auto list = makeRef<VolumeListNode>();
    list->setTitle(String("Laufwerke"));
    MutableCString name;
    list->getPathName(name);
    EXPECT_STREQ(name.str(), "Volumes");
    const Url slashed = Url::makePackageUrl(String("a/b"), String(), IUrl::kFolder);
    EXPECT_TRUE(PackageVolumeNode(&slashed).getPathName(name));
    // the host keeps no "/": what the Url makes of it is the path name's business
    EXPECT_EQ(std::string(name.str()).find('/'), std::string::npos);
    // Package nodes are not made by class name.
    EXPECT_EQ(ClassList::instance().createObject("PackageNode"), nullptr);
    // createObject hands over a reference that must be released, hence adoptRef. The null test
    // comes first because an unknown class name yields null, as the line above shows.
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("VolumeListNode"));
    EXPECT_TRUE(made && made->canCast(VolumeListNode::typeInfo));
}

TEST_F(PackageNodesTest, VolumeListShowsTheMountsButTheKernelsViews) {
    // The text has the form of the Linux mountinfo table: the fifth field is the mount point, and
    // the file system type follows the lone hyphen. Of the four lines, the one of type proc must
    // be dropped, while ext4, vfat and nfs4 stay, which gives the three paths expected below.
    ZorvSetVolumeSourcesForTesting(
        [] {
            return std::string("22 1 0:20 / /proc rw - proc proc rw\n"
                               "25 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                               "26 25 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n"
                               "27 25 0:45 / /mnt/share rw - nfs4 server:/share rw\n");
        },
        folder.at("labels").c_str());
    auto list = makeRef<VolumeListNode>();
    ObjectList children;
    list->getSubNodes(children, kSubAll);
    std::vector<std::string> paths;
    for (Object* child : children) {
        // Checked before the static_cast, which would not notice a node of another class.
        ASSERT_TRUE(child->canCast(VolumeNode::typeInfo));
        paths.push_back(static_cast<VolumeNode*>(child)->getPath().getPath().toUTF8());
    }
    // Paths below the root carry no leading slash, so /media/stick reads "media/stick"; only the
    // root itself keeps "/".
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "media/stick", "mnt/share"}));

    // The root file system is a volume like the others: described, named by its kind, and listed.
    ASSERT_FALSE(children.isEmpty());
    // The root comes first in the order compared above.
    auto* root = static_cast<VolumeNode*>(children.at(0));
    EXPECT_EQ(root->getVolumeKind(), VolumeInfo::kLocal);
    EXPECT_EQ(root->getTitle().toUTF8(), "Local");
    EXPECT_STREQ(root->getVolumePathName().str(), "Local");
    ObjectList top;
    // Only the mount table is made up; the folders listed here are the real ones of the machine
    // running the test.
    EXPECT_TRUE(root->getSubNodes(top, kSubFolders));
    // The test's own folder lies somewhere below the root: its first component is listed there, with
    // the location its POSIX path gives.
    const std::string first = folder.at("").substr(1, folder.at("").find('/', 1) - 1);
    // For a temporary folder below /tmp, the slash searched from index 1 is at 4, so three
    // characters are taken and first is "tmp"; the expected location is then made from "/tmp".
    Url expected;
    ASSERT_TRUE(expected.fromPosixPath(("/" + first).c_str(), IUrl::kFolder));
    // Stays false when no title matches. A match must also have the expected location and a path
    // text without the leading slash.
    bool listed = false;
    for (Object* child : top)
        if (static_cast<FileNode*>(child)->getTitle().toUTF8() == first)
            listed = static_cast<FileNode*>(child)->getPath().isEqual(expected, true) &&
                     static_cast<FileNode*>(child)->getPath().getPath().toUTF8() == first;
    EXPECT_TRUE(listed) << first;
    // Takes back the made-up sources so that later cases do not list these mounts.
    ZorvSetVolumeSourcesForTesting(nullptr, nullptr);
}

/** Counts its refreshes. */
class CountingRoot : public PackageRootNode {
public:
    // Counts before calling the base, so a refresh started from within a running one would be
    // counted as well.
    bool refresh(bool keepExpansion) override {
        refreshes++;
        return PackageRootNode::refresh(keepExpansion);
    }
    int refreshes = 0;
};

TEST_F(PackageNodesTest, ARescanDuringRefreshDoesNotRefreshAgain) {
    auto browser = makeRef<Browser>(String("Packages"));
    auto* root = new CountingRoot();
    browser->addToRoot(root);
    // Created after the root was added, so it hears only what the refresh below and later steps
    // send.
    RescanEars ears;
    browser->refreshNode(root, true);
    // One refresh announces one rescan. If the root answered its own announcement, this count
    // would be 2.
    EXPECT_EQ(root->refreshes, 1);
    EXPECT_EQ(ears.rescans, 1);
    // A change from elsewhere refreshes once, without a rescan.
    writePackage(folder.at("one.zip"), {{"a.txt", "a"}});
    ObjectRef<IPackage> one = ZorvGetPackageHandler().openPackage(folder.at("one.zip").c_str(), 0);
    // Mounting must reach the root by the time the call returns, since the counts are read
    // straight afterwards: refreshes go from 1 to 2 while rescans stay at 1.
    ASSERT_EQ(ZorvGetPackageHandler().mountPackage(one.get(), "rescanOne", 1), kResultOk);
    EXPECT_EQ(root->refreshes, 2);
    EXPECT_EQ(ears.rescans, 1);
    ObjectList children;
    root->getSubNodes(children, kSubAll);
    // The one entry is titled by its kind, not by "rescanOne". The exact comparison also needs no
    // other package to be mounted at this point.
    EXPECT_EQ(titlesOf(children), (std::vector<std::string>{"Local"}));
    ASSERT_EQ(children.count(), 1);
    EXPECT_TRUE(children.at(0)->canCast(PackageVolumeNode::typeInfo));
    // A volume filter lists only the packages of that volume name.
    auto filtered = makeRef<PackageRootNode>(String("other"));
    ObjectList none;
    filtered->getSubNodes(none, kSubAll);
    EXPECT_EQ(none.count(), 0);
    auto matching = makeRef<PackageRootNode>(String("rescanOne"));
    ObjectList some;
    matching->getSubNodes(some, kSubAll);
    EXPECT_EQ(some.count(), 1);
    // The handler is shared by the whole process, so a package left mounted would turn up in the
    // roots of other cases.
    EXPECT_TRUE(ZorvGetPackageHandler().unmountPackage(one.get()));
    browser->terminate();
}

TEST_F(PackageNodesTest, ShowingContentsMountsListsAndRemembersThePackage) {
    writePackage(folder.at("kit.zip"), {{"a.txt", "a"}, {"sub/b.txt", "b"}});
    auto node = packageAt("kit.zip");
    // Nothing is listed before the contents are shown, although the zip already holds two items.
    EXPECT_FALSE(node->hasSubNodes());
    ObjectList list;
    EXPECT_FALSE(node->getSubNodes(list, kSubAll));
    node->showContents(true, false);
    EXPECT_TRUE(node->getSubNodes(list, kSubAll));
    // Folders come before files, so "sub" precedes "a.txt", and only the top level is listed:
    // b.txt is missing.
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"sub", "a.txt"}));
    EXPECT_TRUE(node->isMounted());
    ASSERT_EQ(PackageNode::readShownPaths().size(), 1u);
    EXPECT_TRUE(PackageNode::readShownPaths()[0].isEqual(fileAt("kit.zip")));
    // Another part of the program replaces the file: closed meanwhile, shown again afterwards.
    Url location = fileAt("kit.zip");
    // The node must act before signalFileSystem returns, because its state is read on the next
    // line. It also has to remember that its contents were shown, since the later "FileCreated"
    // for the same location brings them back without another showContents.
    signalFileSystem("ReleaseFile", location);
    EXPECT_FALSE(node->isMounted());
    EXPECT_FALSE(node->isContentsShown());
    signalFileSystem("FileCreated", location);
    EXPECT_TRUE(node->isContentsShown());
    // A new list, because the first one still holds the two earlier nodes.
    ObjectList again;
    EXPECT_TRUE(node->getSubNodes(again, kSubAll));
    // Hiding on request differs from the release above: it also removes the location from the
    // remembered paths.
    node->showContents(false, false);
    EXPECT_FALSE(node->isMounted());
    EXPECT_TRUE(PackageNode::readShownPaths().empty());
    // Entries of the settings list that are no locations are skipped, the rest kept.
    Attributes& section = XmlSettings::instance().getAttributes(String("PackageNode"));
    // Queued before the real location, so index 0 below is right only if this string is skipped.
    section.queueAttribute("paths", Variant(String("no location")));
    auto kept = makeRef<Url>(fileAt("other.zip"));
    queueObjectAttribute(section, "paths", kept.get(), IAttributes::kShare);
    ASSERT_EQ(PackageNode::readShownPaths().size(), 1u);
    EXPECT_TRUE(PackageNode::readShownPaths()[0].isEqual(fileAt("other.zip")));
    // A file that is no package lists nothing.
    folder.write("broken.zip", "PK not a zip");
    auto broken = packageAt("broken.zip");
    broken->showContents(true, false);
    ObjectList nothing;
    EXPECT_FALSE(broken->getSubNodes(nothing, kSubAll));
}

TEST_F(PackageNodesTest, MenuAndExtractHere) {
    writePackage(folder.at("kit.zip"), {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
    folder.makeFolder("kit"); // taken: the extraction goes beside it
    auto node = packageAt("kit.zip");
    auto menu = makeRef<test::RecordingMenu>("");
    node->appendContextMenu(menu.get(), nullptr);
    // "Extract Here" is absent because the node does not yet have kCanExtract.
    EXPECT_EQ(menu->items, (std::vector<std::string>{"Show Package Contents", "-", "Show in File Manager",
                                                     "Rename File...", "Delete File..."}));
    // Without the capability there is no extraction.
    EXPECT_FALSE(node->interpretCommand(CommandRequest{"Browser", "Extract Here", true}, nullptr));
    node->setFlags(node->getFlags() | FileNode::kCanExtract);
    // With true the command is only checked. Had it extracted already, "kit (1)" would be taken
    // and the real run below could not use that name.
    EXPECT_TRUE(node->interpretCommand(CommandRequest{"Browser", "Extract Here", true}, nullptr));
    test::FileSystemEars ears;
    EXPECT_TRUE(node->interpretCommand(CommandRequest{"Browser", "Extract Here", false}, nullptr));
    EXPECT_EQ(folder.read("kit (1)/sub/b.txt"), "beta");
    // One message for the new folder, none for the files within it.
    EXPECT_EQ(ears.heard, (std::vector<std::string>{"FileCreated " + folder.at("kit (1)")}));
    EXPECT_TRUE(node->reports.empty());
    // A file that cannot be opened is reported and answered false, so opening falls back to the shell.
    folder.write("broken.zip", "PK not a zip");
    auto broken = packageAt("broken.zip");
    broken->setFlags(broken->getFlags() | FileNode::kCanExtract);
    EXPECT_FALSE(broken->extract(false));
    ASSERT_EQ(broken->reports.size(), 1u);
    EXPECT_EQ(broken->reports[0], "The package \"broken.zip\" could not be extracted.");
    // A failed extraction must leave no empty target folder behind.
    EXPECT_FALSE(folder.exists("broken"));
    // Into a write-protected folder nothing is offered.
    folder.write("ro/kit.zip", "");
    writePackage(folder.at("ro/kit.zip"), {{"a.txt", "a"}});
    auto readOnly = packageAt("ro/kit.zip");
    readOnly->setFlags(readOnly->getFlags() | FileNode::kCanExtract);
    // Set after the package is written, since the folder must still accept it. The guard lasts to
    // the end of the case and is gone before the fixture removes the folder.
    test::TemporaryFolder::WriteProtection protect(folder.at("ro"));
    // The capability is set, so the write protection alone must decide the answer.
    EXPECT_FALSE(readOnly->extract(true));
}

} // namespace
} // namespace tz

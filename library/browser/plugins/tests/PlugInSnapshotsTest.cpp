// Plug-in snapshots: which list answers for a class, what a list must name, images confined to their
// list's folder or package, the user's snapshots and their list file, and the packages the service mounts.
#include "library/browser/plugins/PlugInSnapshots.h"

#include "framework/controls/imagefiles/ImageFile.h"
#include "library/browser/plugins/tests/PlugInTesting.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/PackageHandler.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/packages/testing/ZipTesting.h"
#include "platform/uibase/Image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// Adopts the reference that createBitmap hands out, so the caller owns the image. Nothing is drawn
// into it: the tests look at sizes, not at pixels. At scale 1.0 the given width and height are
// also its pixel size.
ObjectRef<IBitmap> makeImage(std::int32_t width, std::int32_t height) {
    return adoptRef(ZorvGetGraphicsHelper().createBitmap(width, height, kBitmapARGB32, 1.0f));
}

// The folder type matters: these locations go to addSnapshotFolder, removeLocation and
// hasLocation, while fileUrl makes the ones for list and image files.
Url folderUrl(const std::string& path) {
    Url url;
    url.fromPosixPath(path.c_str(), IUrl::kFolder);
    return url;
}

Url fileUrl(const std::string& path) {
    Url url;
    url.fromPosixPath(path.c_str(), IUrl::kFile);
    return url;
}

// One list object as compact JSON. Nothing is escaped, so the image text must already be valid
// inside a JSON string, and further members must start with their own comma. Key order and missing
// spaces count too, because the user snapshot test compares this text with the file the service
// writes.
std::string entry(const UID& cid, const std::string& image, const std::string& more = {}) {
    return "{\"cid\":\"" + test::uidText(cid) + "\",\"default\":\"" + image + "\"" + more + "}";
}

// A whole list file. The comma goes before each object but the first, so no entries give
// {"snapshots":[]}, the text expected after the last user snapshot is deleted.
std::string listOf(const std::vector<std::string>& entries) {
    std::string text = "{\"snapshots\":[";
    for (std::size_t index = 0; index < entries.size(); ++index)
        text += (index ? "," : "") + entries[index];
    return text + "]}";
}

// Gives each test its own folder, a content folder redirected into it and a fresh service. Tests
// that must prove something reached the disk make a second service and read the files again, since
// this one could answer from memory.
class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
        // folder.
        ASSERT_TRUE(folder.isValid());
        folder.makeFolder("content");
        registerImageFileTypes();
    }
    // Lets go of the service while the temporary folder and the redirected content folder still
    // stand.
    void TearDown() override { service.reset(); }

    /** Writes a PNG of that size. */
    void writePng(const std::string& name, std::int32_t width, std::int32_t height) const {
        folder.write(name, "");
        ObjectRef<IBitmap> image = makeImage(width, height);
        ImageFile file(ImageFile::kPng, image.get());
        ObjectRef<IStream> stream =
            adoptRef(ZorvGetFileSystem().openStream(folder.at(name).c_str(), IFileSystem::kModeCreate));
        // An assertion in a helper leaves only the helper. The calling test goes on and fails
        // later at the size it expects.
        ASSERT_TRUE(stream);
        ASSERT_TRUE(file.saveToStream(*stream));
    }
    // Answers -1 for no snapshot, which no real image can have. The width is in drawing units
    // rather than pixels: a 60 pixel file used at scale 2 gives 30.
    std::int32_t snapshotWidth(const UID& cid) {
        IImage* image = service->getSnapshot(cid);
        return image ? image->getWidth() : -1;
    }

    // Declared first because the next member takes its path from it. Destruction runs the other
    // way round, so the folder goes last.
    test::TemporaryFolder folder;
    test::ScopedSystemFolder content{kSystemFolderContent, folder.at("content")};
    ObjectRef<PlugInSnapshots> service = makeRef<PlugInSnapshots>();
};

// Each image has its own width, so the number tells which entry answered: 10 and 11 come from the
// first list, 20 and 21 from the second.
TEST_F(SnapshotTest, TheListAddedLastAnswersAndWithinAListTheLastObject) {
    const UID one = test::plugInUid(1), two = test::plugInUid(2);
    writePng("a/one.png", 10, 10);
    writePng("a/two.png", 11, 11);
    writePng("b/one.png", 20, 20);
    writePng("b/other.png", 21, 21);
    folder.write("a/snapshots.json", listOf({entry(one, "one.png"), entry(two, "two.png")}));
    folder.write("b/snapshots.json",
                 listOf({entry(one, "other.png"), entry(one, "one.png", ",\"description\":\"B\"")}));
    EXPECT_TRUE(service->addListFile(fileUrl(folder.at("a/snapshots.json"))));
    // The result is the number of lists found in the folder; here it is the one snapshots.json.
    EXPECT_EQ(service->addSnapshotFolder(folderUrl(folder.at("b")), false), 1);

    // 20 is the second object of the list added last. 10 would mean that the earlier list won, 21
    // that the first object within the list did.
    EXPECT_EQ(snapshotWidth(one), 20);
    // The later list does not name this class, so the earlier one still answers for it.
    EXPECT_EQ(snapshotWidth(two), 11);
    String description;
    EXPECT_TRUE(service->getDescription(description, one));
    EXPECT_EQ(description.toUTF8(), "B");
    EXPECT_TRUE(service->hasLocation(folderUrl(folder.at("b"))));

    service->removeLocation(folderUrl(folder.at("b")));
    EXPECT_EQ(service->getSnapshot(one), nullptr); // the hidden entry of a/ does not come back
    EXPECT_EQ(snapshotWidth(two), 11);
    EXPECT_FALSE(service->hasLocation(folderUrl(folder.at("b"))));
    // A missing list file is reported as false, and below a missing folder as 0 lists. This
    // differs from a malformed file, which is accepted as a list without entries.
    EXPECT_FALSE(service->addListFile(fileUrl(folder.at("c/snapshots.json"))));
    EXPECT_EQ(service->addSnapshotFolder(folderUrl(folder.at("c")), false), 0);
}

// Eight of the nine elements lack a usable class ID or image name: missing, null, unparsable,
// empty or of the wrong type. Only the last one may become an entry, and the bad ones before it
// must not stop the reading.
TEST_F(SnapshotTest, ObjectsWithoutClassOrImageAreSkipped) {
    const UID good = test::plugInUid(3);
    folder.write("l/snapshots.json",
                 listOf({"{\"default\":\"x.png\"}", entry(UID(), "x.png"),
                         "{\"cid\":\"nonsense\",\"default\":\"x.png\"}", entry(test::plugInUid(4), ""),
                         "{\"cid\":7,\"default\":\"x.png\"}", "[1,2]", "\"text\"",
                         "{\"cid\":\"" + test::uidText(test::plugInUid(5)) + "\",\"default\":12}",
                         entry(good, "g.png", ",\"highlight\":1.7,\"description\":\"Fine\"")}));
    EXPECT_TRUE(service->addListFile(fileUrl(folder.at("l/snapshots.json"))));
    // The service is new, so the list just added is at index 0. The cast is unchecked and relies
    // on the service keeping only PlugInSnapshotList objects there.
    const auto* list = static_cast<const PlugInSnapshotList*>(service->getLists().at(0));
    ASSERT_EQ(list->snapshots.count(), 1);
    // The entry says 1.7, so a number other than exactly 1 also counts as highlighted.
    EXPECT_TRUE(service->isHighlighted(good));
    EXPECT_FALSE(service->isHighlighted(test::plugInUid(4)));
    String text;
    EXPECT_FALSE(service->getDescription(text, test::plugInUid(5)));
}

struct MalformedCase {
    const char* what;
    std::string content;
};

// GoogleTest prints a parameter through this operator, so a failure names the case instead of
// dumping its bytes.
std::ostream& operator<<(std::ostream& out, const MalformedCase& c) { return out << c.what; }

// Well-formed JSON that exceeds the limit by its number of values alone. The loop includes its
// upper bound and one more value closes the array, so a limit of 3 would give 5 values.
std::string manyValues() {
    std::string text = "{\"snapshots\":[";
    for (std::int64_t index = 0; index <= PlugInSnapshots::kMaxListElements; ++index)
        text += "1,";
    return text + "1]}";
}

class MalformedLists : public SnapshotTest, public ::testing::WithParamInterface<MalformedCase> {};

// A file that exists but holds no usable list is still added: the call succeeds and the list stays
// registered, only empty.
TEST_P(MalformedLists, GiveListsWithoutEntries) {
    folder.write("m/snapshots.json", GetParam().content);
    EXPECT_TRUE(service->addListFile(fileUrl(folder.at("m/snapshots.json"))));
    const auto* list = static_cast<const PlugInSnapshotList*>(service->getLists().at(0));
    EXPECT_EQ(list->snapshots.count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PlugInSnapshots, MalformedLists,
    ::testing::Values(MalformedCase{"not JSON", "{\"snapshots\":[{\"cid\":"},
                      MalformedCase{"an array at the top", "[{\"cid\":\"x\"}]"},
                      MalformedCase{"snapshots of another type", "{\"snapshots\":{\"cid\":1}}"},
                      MalformedCase{"empty", ""}, MalformedCase{"too many values", manyValues()}));

/** A PNG whose header says width x height, with nothing behind it. */
std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    // The chunk type is put in first because a PNG checksum covers type and data, but not the
    // length in front of them.
    std::string chunk = "IHDR";
    // Width, then height, highest byte first as PNG wants it: 100000 is 0x000186A0 and becomes 00
    // 01 86 A0.
    for (const std::uint32_t value : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>((value >> shift) & 0xFF);
    // The explicit length keeps the zero bytes, at which a plain literal would end. With the two
    // sizes the data is 4 + 4 + 5 = 13 bytes, the 0x0d written as chunk length below.
    chunk += std::string("\x08\x06\x00\x00\x00", 5);
    // The checksum has to be right, or a decoder could reject the header for that and never come
    // to judge the size.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : chunk) {
        // Without the cast a signed char such as 0x86 would be sign-extended and disturb the upper
        // 24 bits.
        crc ^= static_cast<unsigned char>(byte);
        // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    std::string png = "\x89PNG\r\n\x1a\n" + std::string("\x00\x00\x00\x0d", 4) + chunk;
    for (int shift = 24; shift >= 0; shift -= 8)
        png += static_cast<char>((crc >> shift) & 0xFF);
    return png;
}

// The first file is a few dozen bytes but announces ten billion pixels; the second has a PNG
// signature followed by text. Both lists entries are valid, so the list loads and only the images
// fail.
TEST_F(SnapshotTest, ImagesBeyondTheLimitsGiveNoSnapshot) {
    const UID huge = test::plugInUid(16), broken = test::plugInUid(17);
    folder.write("l/huge.png", pngHeader(100000, 100000));
    folder.write("l/broken.png", "\x89PNG\r\n\x1a\nnot really");
    folder.write("l/snapshots.json", listOf({entry(huge, "huge.png"), entry(broken, "broken.png")}));
    ASSERT_TRUE(service->addListFile(fileUrl(folder.at("l/snapshots.json"))));
    EXPECT_EQ(service->getSnapshot(huge), nullptr);
    EXPECT_EQ(service->getSnapshot(broken), nullptr);
    EXPECT_EQ(service->getSnapshot(huge), nullptr); // not tried again
}

struct HostileCase {
    const char* what;
    // Goes into the list as raw JSON text. "@OUTSIDE@" stands for the absolute path of
    // outside.png, which is known only when the test runs.
    const char* image;
    bool loads;
};

std::ostream& operator<<(std::ostream& out, const HostileCase& c) { return out << c.what; }

class ImagePaths : public SnapshotTest, public ::testing::WithParamInterface<HostileCase> {};

// Every image name is tried twice, from a list in a plain folder and from the same list in a zip
// package, and both must decide alike.
TEST_P(ImagePaths, StayInsideTheListsFolderAndPackage) {
    const HostileCase& c = GetParam();
    const UID cid = test::plugInUid(6);
    // Width 9 sets this file apart from the images inside, which are 12 wide: a name that escaped
    // would show as 9, not as -1.
    writePng("outside.png", 9, 9);
    writePng("lists/sub/in.png", 12, 12);
    writePng("lists/in.png", 12, 12);
    std::string imageText = c.image;
    // 9 is the length of the placeholder, not the width of the image.
    if (const auto at = imageText.find("@OUTSIDE@"); at != std::string::npos)
        imageText.replace(at, 9, folder.at("outside.png"));
    const std::string list = listOf({entry(cid, imageText)});
    folder.write("lists/snapshots.json", list);
    ASSERT_TRUE(service->addListFile(fileUrl(folder.at("lists/snapshots.json"))));
    EXPECT_EQ(snapshotWidth(cid), c.loads ? 12 : -1) << "folder list";

    // The same list inside a package.
    const std::string png = folder.read("lists/in.png");
    folder.makeFolder("packages");
    test::writeZip(folder.at("packages/p.zip"),
                   {{"snapshots.json", list}, {"in.png", png}, {"sub/in.png", png}});
    // A second service, because the first already holds the folder list for this class and could
    // answer in place of the package.
    auto packages = makeRef<PlugInSnapshots>();
    ASSERT_EQ(packages->addSnapshotFolder(folderUrl(folder.at("packages")), true), 1);
    IImage* image = packages->getSnapshot(cid);
    EXPECT_EQ(image ? image->getWidth() : -1, c.loads ? 12 : -1) << "package list";
}

// "sub/../in.png" climbs but ends inside the list's folder, so it loads. The backslash case
// reaches the list as an escaped single backslash; sub/in.png exists, so it would load if a
// backslash counted as a separator.
INSTANTIATE_TEST_SUITE_P(PlugInSnapshots, ImagePaths,
                         ::testing::Values(HostileCase{"a bare name", "in.png", true},
                                           HostileCase{"a path below the list", "sub/in.png", true},
                                           HostileCase{"a path that returns inside", "sub/../in.png", true},
                                           HostileCase{"an absolute path", "@OUTSIDE@", false},
                                           HostileCase{"a climb out", "../outside.png", false},
                                           HostileCase{"a deeper climb out", "sub/../../outside.png", false},
                                           HostileCase{"another protocol", "file://@OUTSIDE@", false},
                                           HostileCase{"a backslash", "sub\\\\in.png", false}));

struct NamingCase {
    const char* what;
    // False leaves the class unregistered, and the name and vendor fields are then not used.
    bool described;
    const char* name;
    const char* vendor;       // "Class:Vendor"
    const char* moduleVendor; // the meta information's vendor
    const char* folderName;
    const char* fileName; // empty: the class ID's text
};

std::ostream& operator<<(std::ostream& out, const NamingCase& c) { return out << c.what; }

class UserSnapshotNames : public SnapshotTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(UserSnapshotNames, FollowVendorAndClassName) {
    const NamingCase& c = GetParam();
    const UID cid = test::plugInUid(7);
    // Declared outside the block so that the class stays registered until the names have been
    // asked for.
    std::unique_ptr<test::ScopedPlugInClass> plugIn;
    if (c.described) {
        std::vector<std::pair<std::string, std::string>> attributes;
        // An empty vendor leaves the attribute out altogether, so those cases test a class without
        // the attribute, not one with an empty value.
        if (*c.vendor) attributes.emplace_back(PlugInKeys::kClassVendor, c.vendor);
        plugIn =
            std::make_unique<test::ScopedPlugInClass>(cid, c.name, "Effect", "", attributes, c.moduleVendor);
    }
    String vendor, name;
    PlugInSnapshots::getUserSnapshotNames(vendor, name, cid);
    EXPECT_EQ(vendor.toUTF8(), c.folderName);
    EXPECT_EQ(name.toUTF8(), *c.fileName ? c.fileName : test::uidText(cid));
}

// The class's vendor goes before the module's, and "(Unknown Vendor)" serves when both are empty.
// "/" and ":" each become "_", so "A/B:C" gives "A_B_C"; an empty class name falls back to the
// class ID.
INSTANTIATE_TEST_SUITE_P(
    PlugInSnapshots, UserSnapshotNames,
    ::testing::Values(
        NamingCase{"class vendor", true, "Echo", "Acme", "Module", "Acme", "Echo"},
        NamingCase{"module vendor when the class names none", true, "Echo", "", "Module", "Module", "Echo"},
        NamingCase{"trailing dots go", true, "Echo", "Ab..", "", "Ab", "Echo"},
        NamingCase{"no vendor at all", true, "Echo", "", "", "(Unknown Vendor)", "Echo"},
        NamingCase{"illegal characters", true, "A/B:C", "X/Y", "", "X_Y", "A_B_C"},
        NamingCase{"an empty name", true, "", "Acme", "", "Acme", ""},
        NamingCase{"a class the manager does not know", false, "", "", "", "(Unknown Vendor)", ""}));

// The height is odd on purpose. 612 scaled by 125/1000 is 76.5, rounded to 77, and the
// double-resolution file is twice that, 154, where a plain quarter of 612 would be 153.
TEST_F(SnapshotTest, UserSnapshotsAreWrittenInThreeSizesAndListed) {
    test::ScopedPlugInClass plugIn(test::plugInUid(8), "Echo", "Effect", "",
                                   {{PlugInKeys::kClassVendor, "Acme"}});
    auto recorder = makeRef<test::PlugInsChannelRecorder>();
    ObjectRef<IBitmap> image = makeImage(1000, 612);
    ASSERT_TRUE(service->setUserSnapshot(plugIn.cid, image.get()));
    // Stopped before the deletion below, so the recorder holds just the one message of setting the
    // snapshot.
    recorder->stop();
    EXPECT_EQ(recorder->lines, std::vector<std::string>{"PluginPresentationChanged snapshotChanged Effect"});

    // Reads the size in pixels from the file itself, past the service and its cache. A file that
    // is missing or cannot be decoded gives "none".
    const auto sizeOf = [this](const std::string& name) {
        ObjectRef<IStream> stream =
            adoptRef(ZorvGetFileSystem().openStream(folder.at(name).c_str(), IFileSystem::kModeRead));
        ObjectRef<IBitmap> read =
            stream ? adoptRef(ZorvGetGraphicsHelper().loadImage(stream.get())) : nullptr;
        return read ? std::to_string(read->getPixelWidth()) + "x" + std::to_string(read->getPixelHeight())
                    : "none";
    };
    EXPECT_EQ(sizeOf("content/Snapshots/Acme/Echo.original.png"), "1000x612");
    EXPECT_EQ(sizeOf("content/Snapshots/Acme/Echo@2x.png"), "250x154");
    EXPECT_EQ(sizeOf("content/Snapshots/Acme/Echo.png"), "125x77");
    // Only the plain file is listed; the double-resolution and original files are not named in the
    // entry.
    EXPECT_EQ(folder.read("content/Snapshots/Acme/snapshots.json"), listOf({entry(plugIn.cid, "Echo.png")}));
    EXPECT_TRUE(service->isUserSnapshot(plugIn.cid));
    EXPECT_EQ(snapshotWidth(plugIn.cid), 125);

    // Deleting: files gone, the class without snapshot.
    ASSERT_TRUE(service->setUserSnapshot(plugIn.cid, nullptr));
    EXPECT_FALSE(folder.exists("content/Snapshots/Acme/Echo.png"));
    EXPECT_FALSE(folder.exists("content/Snapshots/Acme/Echo.original.png"));
    EXPECT_EQ(service->getSnapshot(plugIn.cid), nullptr);
    // The list file outlives its last entry and is written with an empty array.
    EXPECT_EQ(folder.read("content/Snapshots/Acme/snapshots.json"), "{\"snapshots\":[]}");
}

// Setting, replacing files and deleting must each report failure and leave the entry in memory as
// it was when the list file cannot be written.
TEST_F(SnapshotTest, AListThatCannotBeWrittenChangesNothing) {
    test::ScopedPlugInClass plugIn(test::plugInUid(9), "Echo", "Effect", "",
                                   {{PlugInKeys::kClassVendor, "Acme"}});
    ObjectRef<IBitmap> image = makeImage(400, 400);
    ASSERT_TRUE(service->setUserSnapshot(plugIn.cid, image.get()));
    EXPECT_EQ(snapshotWidth(plugIn.cid), 50);
    // The list file's place is taken by a folder, which no file replaces.
    ASSERT_TRUE(std::filesystem::remove(folder.at("content/Snapshots/Acme/snapshots.json")));
    // The inner folder keeps the obstacle from being empty, so a simple remove cannot clear it out
    // of the way either.
    folder.makeFolder("content/Snapshots/Acme/snapshots.json/blocked");
    ObjectRef<IBitmap> larger = makeImage(800, 800);
    // 400 pixels gave a width of 50, so at the same ratio the new image would show as 100 if it
    // had been taken over.
    EXPECT_FALSE(service->setUserSnapshot(plugIn.cid, larger.get()));
    EXPECT_EQ(snapshotWidth(plugIn.cid), 50); // the entry as it was, its image still cached
    EXPECT_FALSE(service->setSnapshotFiles(fileUrl(folder.at("content/Snapshots/Acme/snapshots.json")),
                                           plugIn.cid,
                                           fileUrl(folder.at("content/Snapshots/Acme/Echo@2x.png")), Url()));
    EXPECT_EQ(snapshotWidth(plugIn.cid), 50);
    EXPECT_FALSE(service->setUserSnapshot(plugIn.cid, nullptr));
    EXPECT_EQ(snapshotWidth(plugIn.cid), 50);
}

// Adding one class rewrites the whole file, so the other entry must survive both when the service
// already holds the list and when it has to fetch it from disk first. Marked.png is never made: an
// entry is kept even if its image is missing.
TEST_F(SnapshotTest, RewrittenListsKeepTheirEntriesAndHighlights) {
    test::ScopedPlugInClass marked(test::plugInUid(11), "Marked", "Effect", "",
                                   {{PlugInKeys::kClassVendor, "Acme"}});
    test::ScopedPlugInClass other(test::plugInUid(12), "Other", "Effect", "",
                                  {{PlugInKeys::kClassVendor, "Acme"}});
    const Url acme = folderUrl(folder.at("content/Snapshots/Acme"));
    for (const bool readFirst : {true, false}) {
        SCOPED_TRACE(readFirst ? "list read before" : "list not read before");
        // Written anew in each pass, since the pass before has added the other class to it.
        folder.write("content/Snapshots/Acme/snapshots.json",
                     listOf({entry(marked.cid, "Marked.png", ",\"description\":\"Shown\",\"highlight\":1")}));
        auto writer = makeRef<PlugInSnapshots>();
        if (readFirst) {
            ASSERT_EQ(writer->addSnapshotFolder(acme, false), 1);
        }
        ObjectRef<IBitmap> image = makeImage(64, 64);
        ASSERT_TRUE(writer->setUserSnapshot(other.cid, image.get()));

        // A fresh service sees only what reached the file, not what the writer remembers.
        auto reread = makeRef<PlugInSnapshots>();
        ASSERT_EQ(reread->addSnapshotFolder(acme, false), 1);
        EXPECT_TRUE(reread->isHighlighted(marked.cid));
        EXPECT_FALSE(reread->isHighlighted(other.cid));
        String description;
        EXPECT_TRUE(reread->getDescription(description, marked.cid));
        EXPECT_EQ(description.toUTF8(), "Shown");
        // True although this entry was given no description: the result tells that the class has
        // an entry, not that there is text.
        EXPECT_TRUE(reread->getDescription(description, other.cid));
    }
}

// No class is registered here, so setSnapshotFiles has to work from the list file, class ID and
// image files alone.
TEST_F(SnapshotTest, SnapshotFilesReachTheListFile) {
    const UID named = test::plugInUid(13), added = test::plugInUid(14);
    writePng("l/old.png", 10, 10);
    writePng("l/new.png", 30, 30);
    writePng("l/big/new@2x.png", 60, 60);
    folder.write("l/snapshots.json",
                 listOf({entry(named, "old.png", ",\"description\":\"Kept\",\"extra\":1")}));
    ASSERT_TRUE(service->addListFile(fileUrl(folder.at("l/snapshots.json"))));
    // Loads the old image first, so the later width of 30 also shows that the replaced entry no
    // longer answers with it.
    EXPECT_EQ(snapshotWidth(named), 10);
    // The two files may lie in different folders below the list. 60 pixels at double resolution
    // match the 30 of the plain file.
    ASSERT_TRUE(service->setSnapshotFiles(fileUrl(folder.at("l/snapshots.json")), named,
                                          fileUrl(folder.at("l/new.png")),
                                          fileUrl(folder.at("l/big/new@2x.png"))));
    // This class is not in the list yet, so the call adds an entry. The empty location means that
    // there is no double-resolution file.
    ASSERT_TRUE(service->setSnapshotFiles(fileUrl(folder.at("l/snapshots.json")), added,
                                          fileUrl(folder.at("l/old.png")), Url()));
    EXPECT_EQ(snapshotWidth(named), 30);

    auto reread = makeRef<PlugInSnapshots>();
    ASSERT_TRUE(reread->addListFile(fileUrl(folder.at("l/snapshots.json"))));
    IImage* image = reread->getSnapshot(named);
    EXPECT_EQ(image ? image->getWidth() : -1, 30);
    EXPECT_EQ(image ? image->getScale() : 0.0f, 2.0f); // drawn from the double-resolution file
    String description;
    EXPECT_TRUE(reread->getDescription(description, named));
    EXPECT_EQ(description.toUTF8(), "Kept");
    image = reread->getSnapshot(added);
    EXPECT_EQ(image ? image->getWidth() : -1, 10);

    // An image outside the list's folder would not be read back: refused.
    writePng("elsewhere.png", 5, 5);
    // The refusal must also leave the earlier entry in place, hence the width of 30 afterwards.
    EXPECT_FALSE(service->setSnapshotFiles(fileUrl(folder.at("l/snapshots.json")), named,
                                           fileUrl(folder.at("elsewhere.png")), Url()));
    EXPECT_EQ(snapshotWidth(named), 30);
}

TEST_F(SnapshotTest, PackagesAreUnmountedWithTheirLists) {
    const UID cid = test::plugInUid(15);
    writePng("img.png", 14, 14);
    const std::string png = folder.read("img.png");
    folder.makeFolder("packs");
    test::writeZip(folder.at("packs/a.zip"),
                   {{"snapshots.json", listOf({entry(cid, "img.png")})}, {"img.png", png}});
    test::writeZip(folder.at("packs/b.zip"), {{"readme.txt", "no list"}});
    folder.write("packs/not-a-package.zip", "plain text");
    IPackageHandler& handler = ZorvGetPackageHandler();
    // The handler is shared by the process and may hold other mounts, so the test compares with
    // this count instead of zero.
    const std::size_t before = handler.getMountNames().size();

    // Counts mounted packages, not lists: b.zip has no list but is mounted all the same, while the
    // text file named .zip is passed over.
    ASSERT_EQ(service->addSnapshotFolder(folderUrl(folder.at("packs")), true), 2);
    EXPECT_EQ(handler.getMountNames().size(), before + 2);
    EXPECT_EQ(snapshotWidth(cid), 14);
    service->removeLocation(folderUrl(folder.at("packs")));
    EXPECT_EQ(handler.getMountNames().size(), before);

    // Mounting the same folder again shows that removing it left nothing behind that blocks a
    // second mount.
    ASSERT_EQ(service->addSnapshotFolder(folderUrl(folder.at("packs")), true), 2);
    EXPECT_EQ(handler.getMountNames().size(), before + 2);
    // Drops the last reference, so the packages are unmounted by the service's destruction,
    // without removeLocation. TearDown then finds the reference already empty.
    service.reset(); // the service going at shut-down
    EXPECT_EQ(handler.getMountNames().size(), before);
}

} // namespace
} // namespace tz

// Volume and file information: the kinds of locations, the names of volumes, the same-volume test and the
// file flag of package items.
#include "library/browser/files/VolumeInfo.h"

#include "foundation/storage/url/Url.h"
#include "platform/base/Counted.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/Volumes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::TemporaryFolder;

// Builds a location from a native path. The type has to be passed in, since the path text alone
// does not say whether it means a file or a folder.
Url posix(const std::string& path, std::int32_t type) {
    Url url;
    url.fromPosixPath(path.c_str(), type);
    return url;
}

// The kinds compared here are 0 for the list of volumes, 1 for the list of packages, 2 for a
// volume, 3 for a package, 4 for a file and 5 for a folder.
TEST(VolumeKinds, ClassifyLocationsByTheirParts) {
    TemporaryFolder folder;
    folder.makeFolder("sub");
    struct Case {
        const char* what;
        Url location;
        std::int32_t kind;
    };
    // The file "a.txt" is never created, so its kind comes from the location and not from the
    // disk. /proc stands in for a mount point because a running Linux system normally has one
    // there. A protocol that is neither file nor package gives a plain folder.
    const std::vector<Case> cases = {
        {"the list of volumes", Url(String("file:///"), IUrl::kFolder), 0},
        {"a drive root", Url(String("file:///C:/"), IUrl::kFolder), 2},
        {"a mount point", posix("/proc", IUrl::kFolder), 2},
        {"a folder", posix(folder.at("sub"), IUrl::kFolder), 5},
        {"a file on disk", posix(folder.at("a.txt"), IUrl::kFile), 4},
        {"the list of packages", Url(String("package:///"), IUrl::kFolder), 1},
        {"a mounted package", Url(String("package://pack1/"), IUrl::kFolder), 3},
        {"a folder in a package", Url(String("package://pack1/Presets/"), IUrl::kFolder), 5},
        {"a file in a package", Url(String("package://pack1/Presets/a.preset"), IUrl::kFile), 4},
        {"another protocol", Url(String("memory://host/folder/"), IUrl::kFolder), 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumeKind(c.location), c.kind) << c.what;
}

TEST(VolumeNames, LabelElseKindTextAndDriveLettersOnlyOnDrivePaths) {
    struct Case {
        const char* what;
        const char* location;
        std::int32_t kind;
        const char* label;
        const char* expected;
    };
    const Case cases[] = {
        {"a label wins", "file:///media/u/STICK/", 4, "STICK", "STICK"},
        {"local", "file:///data/", 1, "", "Local"},
        {"a package volume is named like a local drive", "package://pack1/", 5, "", "Local"},
        {"remote", "file:///srv/share/", 2, "", "Zadavu"},
        {"optical", "file:///mnt/cd/", 3, "", "CD/DVD Drive"},
        {"removable", "file:///media/u/x/", 4, "", "Removable Drive"},
        {"unknown", "file:///x/", 0, "", "Unknown"},
        {"another number", "file:///x/", 9, "", "Unknown"},
        {"a drive letter", "file:///D:/", 1, "Data", "Data (D:)"},
        {"an unlabelled drive", "file:///C:/", 1, "", "Local (C:)"},
        {"no letter on a package", "package://C:/", 5, "", "Local"},
        {"no letter on a POSIX path", "file:///home/", 1, "", "Local"},
    };
    for (const Case& c : cases) {
        // The record is filled by hand, so the expected names do not depend on the disks of the
        // machine running the test.
        VolumeInfo info;
        info.kind = c.kind;
        info.label = String(c.label);
        EXPECT_EQ(volumeDisplayName(Url(String(c.location), IUrl::kFolder), info).toUTF8(), c.expected)
            << c.what;
    }
}

TEST(VolumeShares, AFreeSizeAboveTheTotalNeverWraps) {
    struct Case {
        std::uint64_t total;
        std::uint64_t free;
        double used;
    };
    // With 25 of 100 bytes free the used share is 75 / 100 = 0.75. The sizes are unsigned, so 100
    // - 150 would wrap to a huge number; the share must be 0 instead. A total of 0 must give 0 as
    // well and not a division by zero.
    const Case cases[] = {{100, 25, 0.75}, {100, 100, 0.0}, {100, 150, 0.0}, {0, 0, 0.0}, {0, 10, 0.0}};
    for (const Case& c : cases) {
        VolumeInfo info;
        info.totalBytes = c.total;
        info.freeBytes = c.free;
        EXPECT_DOUBLE_EQ(info.usedShare(), c.used) << c.total << " " << c.free;
    }
}

// Replaces the system's mount table with four made-up mounts, so that the comparison of volumes
// does not depend on the real disks.
class SameVolumes : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        folder.makeFolder("a/inner");
        folder.makeFolder("b");
        folder.makeFolder("c");
        // The temporary folders also lie below "/", so the deepest mount point has to win: if "/"
        // were taken, "a" and "b" would seem to share a volume. "b" and "c" have the same device
        // and source.
        const std::string table = line("8:1", "/", "/dev/tz-root") +
                                  line("8:2", folder.at("a"), "/dev/tz-a") +
                                  line("8:3", folder.at("b"), "/dev/tz-b") +
                                  line("8:3", folder.at("c"), "/dev/tz-b"); // the same device twice
        // The lambda holds its own copy of the table, because the local string is gone by the time
        // a test asks for it. The folder "no-labels" is never created, so no label can be found
        // there.
        ZorvSetVolumeSourcesForTesting([table] { return table; }, folder.at("no-labels").c_str());
    }
    // Without this, later tests in the same process would go on reading the made-up table.
    void TearDown() override { ZorvSetVolumeSourcesForTesting(nullptr, nullptr); }

    // Writes one row in the layout of /proc/self/mountinfo: "8:2", "/tmp/t/a" and "/dev/tz-a" give
    // "30 1 8:2 / /tmp/t/a rw - ext4 /dev/tz-a rw". Spaces separate the fields, so none of the
    // arguments may contain one.
    static std::string line(const std::string& device, const std::string& point, const std::string& source) {
        return "30 1 " + device + " / " + point + " rw - ext4 " + source + " rw\n";
    }

    TemporaryFolder folder;
};

TEST_F(SameVolumes, EqualDescriptionsMatchAndUnknownVolumesNever) {
    struct Case {
        const char* what;
        Url a;
        Url b;
        bool same;
    };
    // Two memory locations both lack a volume, and two such empty descriptions would compare
    // equal; the answer must still be false. For packages the package name decides, whatever the
    // path or type.
    const std::vector<Case> cases = {
        {"one mount", posix(folder.at("a"), IUrl::kFolder), posix(folder.at("a/inner"), IUrl::kFolder), true},
        {"two devices", posix(folder.at("a"), IUrl::kFolder), posix(folder.at("b"), IUrl::kFolder), false},
        {"one device mounted twice", posix(folder.at("b"), IUrl::kFolder),
         posix(folder.at("c"), IUrl::kFolder), true},
        {"two unknown volumes", Url(String("memory://x/a/"), IUrl::kFolder),
         Url(String("memory://y/b/"), IUrl::kFolder), false},
        {"one unknown volume", Url(String("memory://x/a/"), IUrl::kFolder),
         posix(folder.at("a"), IUrl::kFolder), false},
        {"one package", Url(String("package://p/x/"), IUrl::kFolder),
         Url(String("package://p/y"), IUrl::kFile), true},
        {"two packages", Url(String("package://p/x/"), IUrl::kFolder),
         Url(String("package://q/x/"), IUrl::kFolder), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSameVolume(c.a, c.b), c.same) << c.what;
}

/** Serves "flagged://" items; the one named "sealed" carries the protected bit. */
class FlaggedItems final : public Counted<IProtocolHandler> {
public:
    // Keeps the pointer and not a copy, so the text must outlive the handler; the test passes
    // literals.
    explicit FlaggedItems(const char* protocol) : protocol(protocol) {}
    const char* getProtocol() const override { return protocol; }
    // There is no content to read: the test needs nothing but the item information.
    IStream* openStream(const char*, const char*, std::int32_t) override { return nullptr; }
    bool fileExists(const char*, const char* path) override { return std::string(path) != "missing"; }
    bool getFileInfo(const char*, const char* path, FileInfo& info) override {
        if (std::string(path) == "missing") return false;
        info.name = path;
        info.size = 3;
        // The braces turn the flag into a uint32_t, so that both branches of the conditional have
        // the same type.
        info.flags = std::string(path) == "sealed" ? std::uint32_t{FileInfo::kFlagProtected} : 0u;
        return true;
    }
    IFolderIterator* newIterator(const char*, const char*, std::int32_t) override { return nullptr; }

private:
    const char* protocol;
};

TEST(FileFlags, OnlyPackageItemsMarkedProtectedAnswerTrue) {
    auto packages = makeRef<FlaggedItems>("package");
    auto other = makeRef<FlaggedItems>("flagged");
    IProtocolRegistry& registry = ZorvGetProtocolRegistry();
    // Fails if another handler already serves packages. The cases then mean nothing, as that
    // handler does not know these items, so the result is kept and they are left out.
    const bool ownPackages = registry.registerProtocol(packages.get());
    ASSERT_TRUE(registry.registerProtocol(other.get()));
    struct Case {
        const char* location;
        bool flagged;
    };
    const Case cases[] = {
        {"package://p/sealed", true},  {"package://p/open", false},   {"package://p/missing", false},
        {"flagged://p/sealed", false}, {"file:///tmp/sealed", false},
    };
    if (ownPackages) {
        for (const Case& c : cases)
            EXPECT_EQ(testFileFlag(Url(String(c.location), IUrl::kFile)), c.flagged) << c.location;
    }
    // A new record starts with size 0 and the date 1 January 1900. This needs no handler, so it is
    // checked even when the cases are left out.
    FileInfoRecord record;
    EXPECT_EQ(record.size, 0);
    EXPECT_EQ(record.modified, DateTime(1900, 1, 1));
    // Only a handler that was registered here is taken out again, and this happens before the
    // local references end.
    if (ownPackages) registry.unregisterProtocol(packages.get());
    registry.unregisterProtocol(other.get());
    // GTEST_SKIP leaves the function at once, so it has to come after the checks and the
    // unregistering.
    if (!ownPackages) GTEST_SKIP() << "another handler serves packages here";
}

} // namespace
} // namespace tz

// The file system's trash, cancellable copies and moves, volumes, the location test and error texts.
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/Volumes.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnvironment;
using test::TemporaryFolder;

// The error code overload yields an empty range for a folder that cannot be opened, so a missing
// folder reads like an empty one instead of throwing. The names are sorted because directory order
// is unspecified.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

/** The trash lives in the test folder: the data home points there. */
class Trash : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Only the data home is made here; the Trash folder and its "files" and "info" folders are
        // left for the first removal to create.
        folder.makeFolder("data");
    }

    std::string trashed(const std::string& name) const { return folder.at("data/Trash/files/" + name); }
    std::string info(const std::string& name) const {
        return folder.read("data/Trash/info/" + name + ".trashinfo");
    }

    TemporaryFolder folder;
    // Declared after the folder because its initializer asks the folder for a path. Members are
    // destroyed in reverse order, so this one also goes before the folder does.
    ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.at("data").c_str()};
    IFileSystem& files = ZorvGetFileSystem();
};

TEST_F(Trash, AFileGoesIntoTheTrashWithItsInfoAndClashesAreNumbered) {
    folder.write("a b.txt", "first");
    ASSERT_TRUE(files.removeFile(folder.at("a b.txt").c_str(), IFileSystem::kRemoveToWasteBin));
    EXPECT_FALSE(folder.exists("a b.txt"));
    EXPECT_TRUE(fs::exists(trashed("a b.txt")));
    const std::string text = info("a b.txt");
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test.
    EXPECT_EQ(text.rfind("[Trash Info]\nPath=", 0), 0u) << text;
    // The original path is stored percent-encoded, so the space becomes %20 while the slashes
    // stay.
    EXPECT_NE(text.find("Path=" + folder.path + "/a%20b.txt\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nDeletionDate="), std::string::npos) << text;

    folder.write("a b.txt", "second");
    ASSERT_TRUE(files.removeFile(folder.at("a b.txt").c_str(), IFileSystem::kRemoveToWasteBin));
    // The clash number goes before the extension and starts at 2, so the second "a b.txt" is kept
    // as "a b 2.txt" with an info file of the same name.
    EXPECT_EQ(folder.read("data/Trash/files/a b 2.txt"), "second");
    EXPECT_FALSE(info("a b 2.txt").empty());
    EXPECT_EQ(folder.read("data/Trash/files/a b.txt"), "first") << "the earlier entry stays";
}

TEST_F(Trash, AFolderGoesWithItsContents) {
    folder.write("full/inner/one.txt", "1");
    ASSERT_TRUE(files.removeFolder(folder.at("full").c_str(), IFileSystem::kRemoveToWasteBin));
    EXPECT_FALSE(folder.exists("full"));
    EXPECT_EQ(folder.read("data/Trash/files/full/inner/one.txt"), "1");
}

TEST_F(Trash, ATrashThatCannotBeMadeLeavesTheFileAndDeletesNothing) {
    // A plain file takes the name of the trash folder, so no folders can be made below it. The
    // removal has to fail then; falling back to a permanent deletion would lose the user's data.
    folder.write("data/Trash", "a file where the trash folder should be");
    folder.write("keep.txt", "keep");
    EXPECT_FALSE(files.removeFile(folder.at("keep.txt").c_str(), IFileSystem::kRemoveToWasteBin));
    EXPECT_EQ(folder.read("keep.txt"), "keep");
    folder.write("keep/inner.txt", "x");
    // The contents flag alone would allow a recursive deletion. Together with the waste bin flag
    // it must not turn a failed move to the trash into one.
    EXPECT_FALSE(files.removeFolder(folder.at("keep").c_str(),
                                    IFileSystem::kRemoveToWasteBin | IFileSystem::kRemoveContents));
    EXPECT_EQ(folder.read("keep/inner.txt"), "x");
}

TEST_F(Trash, TheTrashItselfIsNeverTrashed) {
    folder.write("data/Trash/files/old.txt", "old");
    // The folder to remove holds the trash, so trashing it would mean moving it into its own
    // subfolder data/Trash/files.
    EXPECT_FALSE(files.removeFolder(folder.at("data").c_str(), IFileSystem::kRemoveToWasteBin));
    EXPECT_EQ(folder.read("data/Trash/files/old.txt"), "old");
}

/** Cancels once the copy has reported a share done. */
class CancelMidway final : public IFileProgress {
public:
    void setProgress(double fraction) override {
        reported.push_back(fraction);
        // Reports of exactly 0 or 1 do not cancel, so the copy has really begun and is not yet
        // complete when the flag is set. The copy learns of it the next time it asks isCancelled.
        if (fraction > 0 && fraction < 1) cancel = true;
    }
    bool isCancelled() override { return cancel; }

    std::vector<double> reported;
    bool cancel = false;
};

class CountProgress final : public IFileProgress {
public:
    void setProgress(double fraction) override { last = fraction; }
    bool isCancelled() override { return false; }
    double last = 0;
};

const std::string kLarge(300 * 1024, 'x'); // several blocks of the copy loop

TEST(FileCopies, ACancelledCopyLeavesNothingAtTheDestination) {
    TemporaryFolder folder;
    folder.write("big.bin", kLarge);
    folder.write("tree/a.bin", kLarge);
    folder.write("tree/b.bin", kLarge);
    folder.makeFolder("out");
    IFileSystem& files = ZorvGetFileSystem();
    // Both rounds copy to the same destination, so a leftover of the first would show up in the
    // second. The whole copy further down uses that name again, which works only when the
    // cancelled ones left it free.
    for (const char* source : {"big.bin", "tree"}) {
        SCOPED_TRACE(source);
        CancelMidway progress;
        EXPECT_FALSE(files.copyFile(folder.at(source).c_str(), folder.at("out/copy").c_str(), &progress));
        EXPECT_FALSE(progress.reported.empty());
        EXPECT_EQ(namesIn(folder.at("out")), std::vector<std::string>{}) << "no copy, no temporary";
    }
    CountProgress whole;
    ASSERT_TRUE(files.copyFile(folder.at("tree").c_str(), folder.at("out/copy").c_str(), &whole));
    EXPECT_EQ(whole.last, 1.0);
    EXPECT_EQ(folder.read("out/copy/b.bin"), kLarge);
}

TEST(FileCopies, ACancelledMoveAcrossDevicesKeepsTheSource) {
    TemporaryFolder folder;
    // /dev/shm is usually a memory file system of its own. Whether it really is another device is
    // decided by the device numbers below, not by the path.
    TemporaryFolder other("/dev/shm");
    struct stat here {
    }, there{};
    // On one device a plain rename could do the move, with no copying to cancel. The device
    // numbers are compared only after both stat calls succeeded.
    if (!other.isValid() || ::stat(folder.path.c_str(), &here) != 0 ||
        ::stat(other.path.c_str(), &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second device to move to";
    folder.write("tree/a.bin", kLarge);
    folder.write("tree/b.bin", kLarge);
    IFileSystem& files = ZorvGetFileSystem();
    CancelMidway progress;
    EXPECT_FALSE(files.moveFile(folder.at("tree").c_str(), other.at("moved").c_str(), &progress));
    // The destination folder is listed whole, so a temporary name left by the cancelled copy would
    // be noticed as well as "moved" itself.
    EXPECT_EQ(namesIn(other.path), std::vector<std::string>{});
    EXPECT_EQ(folder.read("tree/a.bin"), kLarge);
    EXPECT_EQ(folder.read("tree/b.bin"), kLarge);

    // The same move without a progress object must work after the cancelled one, and only now may
    // the source go.
    ASSERT_TRUE(files.moveFile(folder.at("tree").c_str(), other.at("moved").c_str(), nullptr));
    EXPECT_FALSE(folder.exists("tree"));
    EXPECT_EQ(other.read("moved/b.bin"), kLarge);
}

TEST(FileSystemTexts, ErrorTextsComeFromTheSystemAndFiveIsWriteProtection) {
    IFileSystem& files = ZorvGetFileSystem();
    EXPECT_EQ(files.getErrorText(IFileSystem::kErrorWriteProtected), "The item is write-protected.");
    EXPECT_EQ(files.getErrorText(ENOENT), "No such file or directory");
    // A number the system does not know still has to give some text, so that a message is never
    // blank.
    EXPECT_FALSE(files.getErrorText(99999).empty());
}

// ---- the mount table -------------------------------------------------------------------------------------

std::string mountLine(const std::string& device, const std::string& point, const std::string& type,
                      const std::string& source, const char* options = "rw") {
    // The fields are mount id, parent id, device, root, mount point, mount options, one optional
    // field, the separator "-", then type, source and the super block's options. That last "rw"
    // stays even when the mount's own options say "ro".
    return "36 1 " + device + " / " + point + " " + options + " shared:1 - " + type + " " + source + " rw\n";
}

TEST(MountTable, MalformedAndHostileLinesAreSkipped) {
    struct Case {
        const char* what;
        std::string line;
        const char* mountPoint; // null: skipped
    };
    // Each skipped row breaks one rule. "\\040" is a backslash and three octal digits, 32 in
    // decimal, thus a space; "\\04" lacks a digit and "\\000" would put a NUL into the path. The
    // row without optional fields shows that the separator has to be looked for, not expected at a
    // fixed place. The long line has over 5000 bytes, above the limit of 4096.
    const std::vector<Case> cases = {
        {"a plain line", mountLine("8:1", "/data", "ext4", "/dev/sda1"), "/data"},
        {"an escaped space", mountLine("8:2", "/media/my\\040disk", "vfat", "/dev/sdb1"), "/media/my disk"},
        {"no optional fields", "20 1 0:5 / /dev rw - devtmpfs udev rw\n", "/dev"},
        {"no separator", "36 1 8:1 / /data rw ext4 /dev/sda1 rw\n", nullptr},
        {"missing fields after the separator", "36 1 8:1 / /data rw - ext4\n", nullptr},
        {"too few fields before it", "36 1 8:1 /data - ext4 /dev/sda1 rw\n", nullptr},
        {"a broken escape", mountLine("8:3", "/media/a\\04", "ext4", "/dev/sdc1"), nullptr},
        {"an escaped NUL", mountLine("8:3", "/media/a\\000b", "ext4", "/dev/sdc1"), nullptr},
        {"a relative mount point", mountLine("8:4", "media", "ext4", "/dev/sdd1"), nullptr},
        {"a climbing mount point", mountLine("8:5", "/media/../etc", "ext4", "/dev/sde1"), nullptr},
        {"a device that is no number pair", mountLine("sda", "/x", "ext4", "/dev/sda"), nullptr},
        {"a very long line", mountLine("8:6", "/" + std::string(5000, 'a'), "ext4", "/dev/sdf1"), nullptr},
    };
    for (const Case& c : cases) {
        const std::vector<MountEntry> entries = ZorvParseMountTable(c.line);
        if (!c.mountPoint) {
            EXPECT_TRUE(entries.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].mountPoint, c.mountPoint) << c.what;
    }
    // "ro" is one item of a comma-separated list, and the line still ends in "rw". The entry is
    // read-only only if the mount's own options are the ones consulted.
    const std::vector<MountEntry> readOnly =
        ZorvParseMountTable(mountLine("11:0", "/cd", "iso9660", "/dev/sr0", "ro,relatime"));
    ASSERT_EQ(readOnly.size(), 1u);
    EXPECT_TRUE(readOnly[0].readOnly);
    EXPECT_EQ(readOnly[0].device, "11:0");
    EXPECT_EQ(readOnly[0].fileSystem, "iso9660");
    EXPECT_EQ(readOnly[0].source, "/dev/sr0");
}

TEST(MountTable, KindsFollowTheFileSystemAndThePlace) {
    struct Case {
        const char* type;
        const char* mountPoint;
        std::int32_t kind;
    };
    // The type goes before the place: "udf" below /media is optical, not removable. "/mediastore"
    // merely begins with the same letters as /media and lies beside it, so it stays local.
    const Case cases[] = {
        {"ext4", "/", VolumeDescription::kLocal},
        {"tmpfs", "/tmp", VolumeDescription::kLocal},
        {"nfs4", "/srv/share", VolumeDescription::kRemote},
        {"cifs", "/mnt/office", VolumeDescription::kRemote},
        {"fuse.sshfs", "/home/u/remote", VolumeDescription::kRemote},
        {"iso9660", "/mnt/cd", VolumeDescription::kOptical},
        {"udf", "/media/u/DVD", VolumeDescription::kOptical},
        {"vfat", "/media/u/STICK", VolumeDescription::kRemovable},
        {"exfat", "/run/media/u/CARD", VolumeDescription::kRemovable},
        {"ext4", "/mediastore", VolumeDescription::kLocal},
        {"proc", "/proc", VolumeDescription::kUnknown},
        {"cgroup2", "/sys/fs/cgroup", VolumeDescription::kUnknown},
    };
    for (const Case& c : cases) {
        MountEntry entry;
        entry.mountPoint = c.mountPoint;
        entry.fileSystem = c.type;
        // No such device exists, so no removable flag can be found for it and the kind follows
        // from type and mount point alone.
        entry.source = "/dev/tz-test-no-such-device";
        EXPECT_EQ(ZorvClassifyMount(entry), c.kind) << c.type << " at " << c.mountPoint;
    }
}

/** Volumes from a small table whose mount points are folders of the test folder. */
class VolumeTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        for (const char* name : {"local/inner", "net/share", "cd", "my disk", "labels"})
            folder.makeFolder(name);
        // Label links carry special characters as "\x" and two hex digits. \x20 is a space, so the
        // disc's label reads "MY CD".
        fs::create_symlink("/dev/tz-test-cd", folder.at("labels/MY\\x20CD"));
        // \x2f is a slash, which a label may not bring in. The row for "my disk" below therefore
        // expects an empty label although a link to its source exists.
        fs::create_symlink("/dev/tz-test-stick", folder.at("labels/bad\\x2fname"));
        // The root entry catches the paths that no other mount covers. The table writes the space
        // of "my disk" as \040 while the folder on disk has a real one, and the closing garbage
        // line must not spoil the entries before it.
        const std::string table = mountLine("8:1", "/", "ext4", "/dev/tz-test-root") +
                                  mountLine("8:2", folder.at("local"), "ext4", "/dev/tz-test-local") +
                                  mountLine("0:50", folder.at("net"), "nfs4", "server:/export") +
                                  mountLine("11:0", folder.at("cd"), "iso9660", "/dev/tz-test-cd") +
                                  mountLine("8:17", folder.at("my\\040disk"), "vfat", "/dev/tz-test-stick") +
                                  "garbage line\n";
        // The table is captured by value because the reader is called long after SetUp has
        // returned.
        ZorvSetVolumeSourcesForTesting([table] { return table; }, folder.at("labels").c_str());
    }
    // The sources are shared by the whole process, so later tests would go on reading this table
    // without the reset.
    void TearDown() override { ZorvSetVolumeSourcesForTesting(nullptr, nullptr); }

    TemporaryFolder folder;
    IFileSystem& files = ZorvGetFileSystem();
};

TEST_F(VolumeTable, EachPathFindsItsMount) {
    struct Case {
        const char* what;
        std::string path;
        std::int32_t kind;
        std::string volumeName;
        std::string volumeId;
        std::string label;
        bool local; // the location test
    };
    // The deepest mount above a path wins: local/inner lies below both "/" and the "local" mount
    // and gets "8:2". The missing new.txt is judged by the folder above it. "my disk" is vfat but
    // counts as local, since it is not below /media and its device does not exist. An optical disc
    // passes the location test; only the network share fails it.
    const std::vector<Case> cases = {
        {"a folder on a local mount", folder.at("local/inner"), 1, folder.at("local"), "8:2", "", true},
        {"a missing file there", folder.at("local/inner/new.txt"), 1, folder.at("local"), "8:2", "", true},
        {"a network share", folder.at("net/share"), 2, folder.at("net"), "0:50", "", false},
        {"an optical disc with a label", folder.at("cd"), 3, folder.at("cd"), "11:0", "MY CD", true},
        {"an escaped mount point", folder.at("my disk"), 1, folder.at("my disk"), "8:17", "", true},
        {"anything else lies on the root", folder.path, 1, "/", "8:1", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VolumeDescription info;
        ASSERT_TRUE(files.getVolumeInfo(c.path.c_str(), info));
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.volumeName, c.volumeName);
        EXPECT_EQ(info.volumeId, c.volumeId);
        EXPECT_EQ(info.label, c.label);
        // The table holds no sizes, so these cannot be predicted and only their bounds are
        // checked.
        EXPECT_GT(info.totalBytes, 0u);
        EXPECT_LE(info.freeBytes, info.totalBytes);
        EXPECT_EQ(files.isLocalLocation(c.path.c_str()), c.local);

        VolumeDescription kindOnly;
        // The kind field is also an input: this value asks for the kind alone, and the answer
        // overwrites it. It has to be set again before each such call; names and sizes then stay
        // at their defaults.
        kindOnly.kind = VolumeDescription::kRequestKindOnly;
        ASSERT_TRUE(files.getVolumeInfo(c.path.c_str(), kindOnly));
        EXPECT_EQ(kindOnly.kind, c.kind);
        EXPECT_TRUE(kindOnly.volumeName.empty());
        EXPECT_EQ(kindOnly.totalBytes, 0u);
    }
}

TEST_F(VolumeTable, LocationsOnNoVolumeAreEmptyAndNotLocal) {
    // Replaces the fixture's table by one without a valid line, so even the real test folder lies
    // on no volume. TearDown resets this reader too.
    ZorvSetVolumeSourcesForTesting([] { return std::string("not a mount table\n"); }, nullptr);
    for (const std::string& path :
         {folder.path, std::string("relative/path"), std::string(), std::string("package://id/a.txt"),
          std::string("resource:///a.txt"), std::string("zzz://host/a")}) {
        VolumeDescription info;
        // A failed call must clear what an earlier one left in the structure, or the caller could
        // show the label of another volume.
        info.label = "stale";
        EXPECT_FALSE(files.getVolumeInfo(path.c_str(), info)) << path;
        EXPECT_TRUE(info.label.empty()) << path;
        EXPECT_EQ(info.kind, 0) << path;
        EXPECT_FALSE(files.isLocalLocation(path.c_str())) << path;
    }
}

TEST(LocationTest, TheMachinesOwnFilesAnswerTrueAndOtherProtocolsFalse) {
    TemporaryFolder folder;
    folder.write("a.txt", "a");
    VolumeDescription volume;
    volume.kind = VolumeDescription::kRequestKindOnly;
    IFileSystem& files = ZorvGetFileSystem();
    // The real mount table is read here. A temporary folder on a network share, or on no known
    // mount, would rightly answer false, so the test has nothing to say there.
    if (!files.getVolumeInfo(folder.path.c_str(), volume) || volume.kind == VolumeDescription::kRemote)
        GTEST_SKIP() << "the temporary folder lies on no local volume here";
    struct Case {
        std::string location;
        bool local;
    };
    const std::vector<Case> cases = {
        {folder.at("a.txt"), true},          {"package://id/a.txt", false}, {"package:///", false},
        {"resource:///themes/a.png", false}, {"zzz://host/a.txt", false},   {"a.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files.isLocalLocation(c.location.c_str()), c.local) << c.location;
    EXPECT_FALSE(files.isLocalLocation(nullptr));
    // Reads as an implication: while the process-wide rule is case-sensitive, the folder must be
    // reported as case-sensitive too. Under a case-blind rule either answer passes.
    EXPECT_TRUE(files.isCaseSensitiveAt(folder.path.c_str()) || !files.isCaseSensitive());
}

} // namespace
} // namespace tz

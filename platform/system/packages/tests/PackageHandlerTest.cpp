#include "platform/system/packages/PackageHandler.h"

#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/ZipTesting.h"

#include <gtest/gtest.h>

#include "platform/system/packages/ZipLibrary.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

// Returns the entry names in the iterator's order, folders with a trailing slash. A location
// without an iterator gives "(none)", which keeps it apart from an existing but empty folder,
// whose list is empty.
std::vector<std::string> listing(const std::string& location, std::int32_t mode = IFileSystem::kIterateAll) {
    std::vector<std::string> out;
    const ObjectRef<IFolderIterator> entries =
        adoptRef(ZorvGetFileSystem().newIterator(location.c_str(), mode));
    if (!entries) return {"(none)"};
    FileInfo info;
    while (entries->next(info))
        out.push_back(info.name + (info.isFolder ? "/" : ""));
    return out;
}

// Reads to the end in pieces of 256 bytes. "(none)" means that the stream could not be opened; a
// read that fails ends the text like the end of the file does.
std::string readAll(const std::string& location, std::int32_t mode = IFileSystem::kModeRead) {
    const ObjectRef<IStream> stream = adoptRef(ZorvGetFileSystem().openStream(location.c_str(), mode));
    if (!stream) return "(none)";
    std::string text;
    char buffer[256];
    for (std::int32_t n; (n = stream->read(buffer, sizeof buffer)) > 0;)
        text.append(buffer, n);
    return text;
}

// The temporary stream is closed at the end of the statement, so the content is on disk when this
// returns.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

/** Adds a symbolic link entry to a zip archive. */
void addLinkEntry(const std::string& path, const std::string& name, const std::string& target) {
    const ZipLibrary* zip = ZorvGetZipLibrary();
    ASSERT_NE(zip, nullptr) << ZorvGetZipLibraryError();
    int code = 0;
    // Without ZIP_CREATE or ZIP_TRUNCATE the archive must exist already, and its present entries
    // are kept.
    zip_t* archive = zip->zip_open(path.c_str(), 0, &code);
    ASSERT_NE(archive, nullptr);
    // The last argument, 0, tells libzip not to free the buffer. It reads the bytes when the
    // archive is closed, so target must stay alive until then.
    zip_source_t* source = zip->zip_source_buffer(archive, target.data(), target.size(), 0);
    const zip_int64_t index = zip->zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0);
    // For Unix entries the upper 16 bits of the external attributes hold the file mode. S_IFLNK |
    // 0777 is 0xA1FF, stored as 0xA1FF0000; the entry's content is then the link's target.
    ASSERT_EQ(zip->zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0,
                                                    ZIP_OPSYS_UNIX,
                                                    static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16),
              0);
    ASSERT_EQ(zip->zip_close(archive), 0);
}

/** Answers cancelled once the given share is reached. */
class StopAt : public IFileProgress {
public:
    explicit StopAt(double share) : share(share) {}
    virtual ~StopAt() = default;
    void setProgress(double fraction) override { reached = fraction; }
    // Compares the last share reported, so with 0.5 the answer turns to cancelled at the first
    // report of one half or more.
    bool isCancelled() override { return reached >= share; }
    double share;
    double reached = 0;
};

TEST(PackageHandlerTest, MountedPackagesAreListedAndReadThroughTheFileSystem) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    test::writeZip(folder.at("kit.zip"),
                   {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}, {"sub/deep/c.txt", "c"}});
    IPackageHandler& handler = ZorvGetPackageHandler();
    int changes = 0;
    // The hook captures a local by reference and the handler outlives this test, so the hook has
    // to be taken out again before the test ends.
    handler.setChangeHook([&] { changes++; });
    ObjectRef<IPackage> package = handler.openPackage(folder.at("kit.zip").c_str(), 0);
    ASSERT_TRUE(package);
    // A mount name is one path part, so an empty or null name and names with a slash, a backslash
    // or a colon are refused.
    for (const char* refused : {"", "a/b", "a\\b", "c:", static_cast<const char*>(nullptr)})
        EXPECT_EQ(handler.mountPackage(package.get(), refused, 1), kResultFailed)
            << (refused ? refused : "null");
    EXPECT_EQ(handler.mountPackage(nullptr, "kitA", 1), kResultFailed);
    ASSERT_EQ(handler.mountPackage(package.get(), "kitA", 1), kResultOk);
    EXPECT_EQ(handler.mountPackage(package.get(), "kitA", 1), kResultFailed); // taken
    // Just the one successful mount has called the hook; the refused attempts before and after it
    // have not.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(handler.findPackage("kitA").get(), package.get());
    EXPECT_FALSE(handler.findPackage("other"));

    EXPECT_EQ(listing("package:///"), (std::vector<std::string>{"kitA/"}));
    EXPECT_EQ(listing("package://kitA/"), (std::vector<std::string>{"a.txt", "sub/"}));
    EXPECT_EQ(listing("package://kitA/", IFileSystem::kIterateFolders), (std::vector<std::string>{"sub/"}));
    EXPECT_EQ(listing("package://kitA/sub/"), (std::vector<std::string>{"b.txt", "deep/"}));
    EXPECT_EQ(listing("package://kitA/none/"), (std::vector<std::string>{"(none)"}));
    EXPECT_EQ(listing("package://other/"), (std::vector<std::string>{"(none)"}));
    EXPECT_EQ(readAll("package://kitA/sub/b.txt"), "beta");
    EXPECT_EQ(readAll("package://kitA/sub/b.txt", 3), "beta") << "mode 3 reads too";
    // The path would climb from the mounted package to the archive file itself and must not
    // resolve.
    EXPECT_EQ(readAll("package://kitA/../kit.zip"), "(none)");
    FileInfo info;
    EXPECT_TRUE(ZorvGetFileSystem().getFileInfo("package://kitA/sub", info));
    EXPECT_TRUE(info.isFolder);
    EXPECT_TRUE(ZorvGetFileSystem().getFileInfo("package://kitA/a.txt", info));
    EXPECT_FALSE(info.isFolder);
    // Nothing is written into a mounted package.
    EXPECT_EQ(ZorvGetFileSystem().openStream("package://kitA/new.txt", IFileSystem::kModeCreate), nullptr);

    // The second call finds nothing to unmount and answers false, and the count of 2 below shows
    // that it does not call the hook.
    EXPECT_TRUE(handler.unmountPackage(package.get()));
    EXPECT_FALSE(handler.unmountPackage(package.get()));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(listing("package:///"), (std::vector<std::string>{}));
    EXPECT_EQ(listing("package://kitA/"), (std::vector<std::string>{"(none)"}));
    handler.rescan();
    EXPECT_EQ(changes, 3);
    handler.setChangeHook(nullptr);
}

TEST(PackageHandlerTest, ExtractionWritesEverythingInsideTheFolderOrNothingAtAll) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    struct Case {
        const char* name;
        std::function<void(const std::string& package)> make;
        double stopAt; // above 1: never
        std::int32_t result;
        std::vector<std::string> written;
    };
    // In each refused zip "a.txt" comes first and is harmless, so a result of 0 with no target
    // folder shows that one bad entry rejects the package as a whole. The result is 1 for
    // extracted, 0 for refused or cancelled; -1 is this table's own mark for a package that does
    // not even open.
    const std::vector<Case> cases = {
        {"plain zip",
         [](const std::string& p) {
             test::writeZip(p, {{"a.txt", "alpha"}, {"sub/b.txt", "beta"}});
         },
         2,
         1,
         {"a.txt", "sub/b.txt"}},
        {"a name with ..",
         [](const std::string& p) {
             test::writeZip(p, {{"a.txt", "a"}, {"../evil.txt", "evil"}});
         },
         2,
         0,
         {}},
        {"an absolute name",
         [](const std::string& p) {
             test::writeZip(p, {{"a.txt", "a"}, {"/tmp/evil.txt", "evil"}});
         },
         2,
         0,
         {}},
        {"a link entry",
         [](const std::string& p) {
             test::writeZip(p, {{"a.txt", "a"}});
             addLinkEntry(p, "link", "/etc");
         },
         2,
         0,
         {}},
        {"a folder with a link out",
         [](const std::string& p) {
             std::filesystem::create_directories(p);
             std::filesystem::create_symlink("/etc", p + "/link");
         },
         2,
         0,
         {}},
        {"a folder package",
         [](const std::string& p) {
             std::filesystem::create_directories(p + "/in");
             writeFile(p + "/in/x.txt", "x");
         },
         2,
         1,
         {"in/x.txt"}},
        {"cancelled",
         [](const std::string& p) {
             test::writeZip(p, {{"a.txt", "a"}, {"b.txt", "b"}});
         },
         0.5,
         0,
         {}},
        {"a corrupt zip", [](const std::string& p) { writeFile(p, "PK no zip"); }, 2, -1, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own package and target, p0 with out0, p1 with out1 and so on, since
        // an existing target would itself be a reason to refuse.
        const std::string package = folder.at("p" + std::to_string(index));
        const std::string target = folder.at("out" + std::to_string(index++));
        c.make(package);
        ObjectRef<IPackage> opened = ZorvGetPackageHandler().openPackage(package.c_str(), 0);
        if (c.result < 0) {
            EXPECT_FALSE(opened);
            continue;
        }
        ASSERT_TRUE(opened);
        StopAt progress(c.stopAt);
        EXPECT_EQ(ZorvGetPackageHandler().extractPackage(*opened, target.c_str(), &progress), c.result);
        // The target folder must be there after a success and gone after a refusal or a cancel, so
        // no partly extracted folder is left.
        EXPECT_EQ(std::filesystem::exists(target), c.result == 1);
        for (const std::string& written : c.written)
            EXPECT_TRUE(std::filesystem::exists(target + "/" + written));
        // "../evil.txt" seen from an out folder would land here, right beside it.
        EXPECT_FALSE(std::filesystem::exists(folder.at("evil.txt")));
    }
    // An existing folder is never written into.
    test::writeZip(folder.at("again.zip"), {{"a.txt", "a"}});
    // The target exists before the extraction, so even a good package must be refused and the
    // folder left without a.txt.
    folder.makeFolder("taken");
    ObjectRef<IPackage> again = ZorvGetPackageHandler().openPackage(folder.at("again.zip").c_str(), 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(ZorvGetPackageHandler().extractPackage(*again, folder.at("taken").c_str(), nullptr), 0);
    EXPECT_FALSE(folder.exists("taken/a.txt"));
}

} // namespace
} // namespace tz

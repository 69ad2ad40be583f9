/*
 * Checks which program arguments lead to a document being opened, through three ways in: the
 * command line handler, openFile() on the application interface and the argument hook. SetUp
 * prepares the files and the registered type, then installs a callback that stands in for opening
 * a document, and makes the application last. Whatever passes the checks reaches that callback and
 * lands in a list of paths, which the tests compare along with the returned result.
 */
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/app/testing/ApplicationTesting.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

/** Documents of a type the program registers, a page and a note of other types, and a folder, in a
    temporary folder; the document handler records what it is asked to open. */
class CommandLineTest : public test::ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        // A fatal failure in SetUp makes the test framework skip the test body, but TearDown still
        // runs.
        ASSERT_TRUE(folder.isValid());
        ZorvGetFileTypeRegistry().registerFileType({"Test Document", "zvtest", "application/x.zadavu-test"});
        folder.write("song.zvtest", "document");
        folder.write("page.html", "<html></html>");
        folder.write("note.unknownext", "text");
        // The folder carries the registered extension, so its name alone gives no ground for
        // refusing it.
        folder.makeFolder("folder.zvtest");
        // Records the plain file path instead of the URL, so a document given by path and the same
        // one given by file URL leave the same entry. Returning true reports the document as
        // opened.
        getFrameworkServices().openDocument = [this](const Url& location) {
            std::string path;
            toFilePath(location, path);
            opened.push_back(path);
            return true;
        };
        makeApplication();
    }
    void TearDown() override {
        // The registry is global, so the type would otherwise still be registered for tests that
        // run later.
        ZorvGetFileTypeRegistry().unregisterFileType("zvtest");
        ApplicationTest::TearDown();
    }

    std::int32_t countShell() const {
        std::int32_t count = 0;
        for (const ShownUI& shown : ZorvGetHeadlessUI().getShown())
            if (shown.what == "shell") count++;
        return count;
    }

    test::TemporaryFolder folder;
    // Paths in the order the callback received them; a refused argument leaves no entry.
    std::vector<std::string> opened;
};

TEST_F(CommandLineTest, OnlyExistingLocalDocumentsOfRegisteredTypesAreOpened) {
    struct Case {
        const char* what;
        // The program's own name comes first, as in argv, so the document is the second entry and
        // a list of one holds nothing to open.
        std::vector<std::string> arguments;
        Application::CommandLineResult result;
    };
    constexpr auto kNothing = Application::kNothingToOpen;
    constexpr auto kOpened = Application::kDocumentOpened;
    constexpr auto kRefused = Application::kDocumentRefused;
    const std::string song = folder.at("song.zvtest");
    const Case cases[] = {
        {"the program alone", {"zadavu"}, kNothing},
        {"a document by path", {"zadavu", song}, kOpened},
        {"a document by file URL", {"zadavu", "file://" + song}, kOpened},
        {"a web address", {"zadavu", "http://example.com/song.zvtest"}, kRefused},
        {"a resource of the program", {"zadavu", "resource:///menubar.xml"}, kRefused},
        {"a file URL with a host", {"zadavu", "file://server" + song}, kRefused},
        {"a missing document", {"zadavu", folder.at("missing.zvtest")}, kRefused},
        {"a folder named like a document", {"zadavu", folder.at("folder.zvtest")}, kRefused},
        {"a file of a type nobody registered", {"zadavu", folder.at("note.unknownext")}, kRefused},
        {"a predefined type, not a document", {"zadavu", folder.at("page.html")}, kRefused},
        {"a relative path", {"zadavu", "song.zvtest"}, kRefused},
        {"an empty argument", {"zadavu", ""}, kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        opened.clear();
        // These pointers borrow from the strings in the case, which outlive the call. No null
        // entry ends the list, so the length goes along as the count, 2 for a program name and one
        // document.
        std::vector<const char*> arguments;
        for (const std::string& argument : c.arguments)
            arguments.push_back(argument.c_str());
        // What it did is answered, so that a second start can tell its user.
        EXPECT_EQ(
            application->handleCommandLine(arguments.data(), static_cast<std::int32_t>(arguments.size())),
            c.result);
        if (c.result == kOpened)
            EXPECT_EQ(opened, std::vector<std::string>{song});
        else
            EXPECT_TRUE(opened.empty());
        EXPECT_EQ(countShell(), 0); // no other program is ever started
    }
}

TEST_F(CommandLineTest, OpenFileChecksLikeTheCommandLine) {
    IApplication* face = application.get();
    EXPECT_FALSE(face->openFile("https://example.com/song.zvtest"));
    EXPECT_FALSE(face->openFile(nullptr));
    EXPECT_TRUE(face->openFile(("file://" + folder.at("song.zvtest")).c_str()));
    // One entry after three calls shows that the web address and the null pointer never reached
    // the callback.
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(CommandLineTest, KernelArgumentsReachTheCommandLine) {
    IApplicationHooks* hooks = getApplicationHooks();
    ASSERT_NE(hooks, nullptr);
    hooks->handleArguments({String("zadavu"), String::fromUTF8(folder.at("song.zvtest"))});
    EXPECT_EQ(opened, std::vector<std::string>{folder.at("song.zvtest")});
    // Destroying the application must also withdraw its hooks. The pointer fetched above is not
    // used again; the getter is asked anew.
    destroyApplication();
    EXPECT_EQ(getApplicationHooks(), nullptr);
}

} // namespace
} // namespace tz

/*
 * Tests how the system shell decides what may be handed to the desktop's opener and how it starts
 * it. The fixture makes a real folder and file, since local targets are accepted only if they
 * exist. A table runs each target through ZorvShellArguments and then through openUrl, and both
 * must agree on acceptance and on the argument vector. Headless, requests are only recorded, so
 * the last test installs a back end with another name to have a process really started and to look
 * at its signal mask.
 */
#include "platform/gui/services/Desktop.h"

#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/system/core/testing/ChildSignals.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tz {
namespace {

using test::ServicesTest;

/** Where commands are looked for: PATH, or the system's default path while it is unset (the script's mv
    is found there). */
std::string commandSearchPath() {
    if (const char* path = std::getenv("PATH")) return path;
    // Starts out empty, so a confstr call that fails leaves an empty search path and not random
    // bytes.
    char fallback[256] = "";
    ::confstr(_CS_PATH, fallback, sizeof fallback);
    return fallback;
}

/** A folder and a file in the temporary folder, made for the run. */
class ShellTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // A writable array, because mkdtemp replaces the six X characters in place with the name
        // it chose.
        char pattern[] = "/tmp/tz-shell-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        // The space is deliberate: it shows that a path stays one argument, and it gives the file
        // address case a %20 to decode.
        file = folder + "/read me.txt";
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a test looks for it.
        std::ofstream(file) << "x";
    }
    void TearDown() override {
        // The file goes first, since rmdir removes only an empty folder.
        std::remove(file.c_str());
        ::rmdir(folder.c_str());
        ServicesTest::TearDown();
    }
    std::string folder;
    std::string file;
};

struct ShellCase {
    const char* what;
    std::string target; // "$FOLDER" and "$FILE" stand for the made folder and file
    // Holds for the plain check and for openUrl with kCheckOnly. A real openUrl is refused
    // headless in either case.
    bool allowed;
    std::string argument; // the second argument when allowed
};

class ShellArgumentTest : public ShellTest, public ::testing::WithParamInterface<ShellCase> {
protected:
    std::string expand(std::string text) const {
        for (const auto& [name, value] :
             {std::pair<std::string, std::string>{"$FOLDER", folder}, {"$FILE", file}})
            for (std::size_t at; (at = text.find(name)) != std::string::npos;)
                text.replace(at, name.size(), value);
        return text;
    }
};

TEST_P(ShellArgumentTest, OnlySafeTargetsGetAnArgumentVector) {
    const ShellCase& c = GetParam();
    const std::string target = expand(c.target);
    std::vector<std::string> arguments;
    EXPECT_EQ(ZorvShellArguments(target.c_str(), arguments), c.allowed);
    if (c.allowed)
        EXPECT_EQ(arguments, (std::vector<std::string>{"xdg-open", expand(c.argument)}));
    else
        EXPECT_TRUE(arguments.empty());

    // Headless the request is recorded with its vector and refused either way.
    EXPECT_EQ(ZorvGetSystemShell().openUrl(target.c_str(), ISystemShell::kCheckOnly), c.allowed);
    EXPECT_TRUE(headless.getShown().empty()) << "a check records nothing";
    EXPECT_FALSE(ZorvGetSystemShell().openUrl(target.c_str(), 0));
    const ShownUI* shown = headless.lastShown("shell");
    ASSERT_NE(shown, nullptr);
    // A refused target is recorded too, with an empty vector, so the record tells an accepted
    // request from a refused one although openUrl returns false for both.
    EXPECT_EQ(shown->arguments, arguments);
    EXPECT_EQ(shown->reply, 1);
}

// Web and mail addresses are passed on exactly as written, capitals included, while file addresses
// are decoded to a local path. A decoded zero byte would cut the path short, so "$FOLDER%00" must
// not pass as the existing folder, and "%2" lacks its second hex digit.
INSTANTIATE_TEST_SUITE_P(
    Targets, ShellArgumentTest,
    ::testing::Values(
        ShellCase{"https address", "https://example.org/a?b=c&d", true, "https://example.org/a?b=c&d"},
        ShellCase{"http address in capitals", "HTTP://example.org", true, "HTTP://example.org"},
        ShellCase{"mail address", "mailto:someone@example.org", true, "mailto:someone@example.org"},
        ShellCase{"existing folder", "$FOLDER", true, "$FOLDER"},
        ShellCase{"existing file with a space", "$FILE", true, "$FILE"},
        ShellCase{"file address decoded", "file://$FOLDER/read%20me.txt", true, "$FILE"},
        ShellCase{"file address on localhost", "file://localhost$FOLDER", true, "$FOLDER"},
        ShellCase{"missing file", "$FOLDER/none.txt", false, ""},
        ShellCase{"file address of a missing file", "file://$FOLDER/none", false, ""},
        ShellCase{"file address on another host", "file://server/share", false, ""},
        ShellCase{"file address with a zero byte", "file://$FOLDER%00", false, ""},
        ShellCase{"broken escape", "file://$FOLDER%2", false, ""},
        ShellCase{"relative path", "read me.txt", false, ""},
        ShellCase{"option lookalike", "--help", false, ""},
        ShellCase{"script address", "javascript:alert(1)", false, ""},
        ShellCase{"ftp address", "ftp://example.org", false, ""},
        ShellCase{"shell text", "https://x.org/;rm -rf ~", false, ""},
        ShellCase{"line break", "https://x.org/\nrm", false, ""},
        ShellCase{"address without host", "https:///path", false, ""},
        ShellCase{"empty mail address", "mailto:", false, ""}, ShellCase{"empty", "", false, ""}),
    test::CaseName());

TEST_F(ShellTest, NullAndOverlongTargetsAreRefused) {
    // Begins with an entry so that the check below proves a refusal clears the vector and does not
    // merely leave it alone.
    std::vector<std::string> arguments{"left over"};
    EXPECT_FALSE(ZorvShellArguments(nullptr, arguments));
    EXPECT_TRUE(arguments.empty());
    // The address is well formed and 9020 characters long, so its length is the only reason to
    // refuse it.
    const std::string longAddress = "https://example.org/" + std::string(9000, 'a');
    EXPECT_FALSE(ZorvShellArguments(longAddress.c_str(), arguments));
    EXPECT_FALSE(ZorvGetSystemShell().openUrl(nullptr, 0));
}

TEST_F(ShellTest, FileManagerShowsFoldersAndTheFolderOfAFile) {
    ISystemShell& shell = ZorvGetSystemShell();
    EXPECT_TRUE(shell.showInFileManager(file.c_str(), ISystemShell::kCheckOnly));
    EXPECT_FALSE(shell.showInFileManager(file.c_str(), 0)) << "headless: recorded and refused";
    // For a file the opener receives the folder around it, not the file, which it would otherwise
    // open.
    EXPECT_EQ(headless.lastShown("shell")->arguments, (std::vector<std::string>{"xdg-open", folder}));
    EXPECT_FALSE(shell.showInFileManager("https://example.org", ISystemShell::kCheckOnly))
        << "local paths only";
    EXPECT_FALSE(shell.showInFileManager((folder + "/none").c_str(), ISystemShell::kCheckOnly));
}

// With windows, the address goes to the desktop's xdg-open (here one on PATH that tells its signal mask). The
// program blocks its stop signals in every thread: the browser or file manager it starts must not inherit
// that, or a kill and the desktop's SIGTERM at logout go unheard.
TEST_F(ShellTest, TheDesktopsOpenerBeginsWithNoSignalBlocked) {
    // Differs from the headless back end in its name alone, which is enough for the shell to start
    // the opener instead of recording the request.
    class WindowedBackend final : public HeadlessBackend {
        const char* getName() const override { return "windowed"; }
    };
    gui.setBackend(std::make_shared<WindowedBackend>());
    test::TemporaryFolder bin;
    ASSERT_TRUE(bin.isValid());
    bin.write("xdg-open", test::kMaskScript);
    // Without the executable bit the script could not be started from the search path.
    ASSERT_EQ(::chmod(bin.at("xdg-open").c_str(), 0755), 0);
    // The folder with the script comes first, so it is found before any xdg-open installed on the
    // machine. The usual path follows because the script needs commands from there.
    const test::ScopedEnvironment path("PATH", (bin.path + ":" + commandSearchPath()).c_str());
    // Has to be in place before openUrl, because a new process inherits the signal mask of the
    // thread that starts it.
    const test::StopSignalsBlocked blocked;
    ASSERT_TRUE(ZorvGetSystemShell().openUrl("https://example.org", 0));
    // The opener runs as a process of its own and may still be working when openUrl returns, so
    // the result is waited for and not read at once.
    EXPECT_EQ(test::readOnceWritten(bin.at("mask")), test::kNoneBlocked);
}

} // namespace
} // namespace tz

/*
 * Runs a table of locations through FileBrowser::showInShell. A file and a folder present on disk
 * must be accepted; a missing file, an unmounted package, an unresolvable local location and an
 * empty Url must be refused.
 */
#include "library/browser/files/FileBrowser.h"

#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

TEST(FileBrowserTest, OnlyLocationsOnDiskCanBeShownInTheFileManager) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    // Writing the file also brings the folder "kit" into being, which the second case needs.
    folder.write("kit/a.wav", "x");
    struct Case {
        const char* name;
        Url location;
        bool shown;
    };
    const Case cases[] = {
        {"a file", Url(String::fromUTF8("file://" + folder.at("kit/a.wav"))), true},
        {"a folder", Url(String::fromUTF8("file://" + folder.at("kit")), IUrl::kFolder), true},
        {"a missing file", Url(String::fromUTF8("file://" + folder.at("kit/none.wav"))), false},
        {"a package that is not mounted", Url::makePackageUrl(String("unmounted"), String("a.wav")), false},
        {"a local location nothing resolves", Url(String("local://x/a.wav")), false},
        {"nothing", Url(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileBrowser::showInShell(c.location, true), c.shown);
        // A refused location must be refused with either value of the flag; accepted ones are
        // tried with true alone.
        if (!c.shown) {
            EXPECT_FALSE(FileBrowser::showInShell(c.location, false));
        }
    }
}

} // namespace
} // namespace tz

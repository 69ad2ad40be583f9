// The compiled-in files reach the file system's resource locations whole.
#include "platform/system/core/Resources.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/files/FileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

std::string contentOf(const char* location) {
    auto stream = adoptRef(ZorvGetFileSystem().openStream(location, IFileSystem::kModeRead));
    return stream ? test::readAll(*stream) : std::string("<missing>");
}

TEST(CompiledResources, TheBuiltInThemeIsCompiledIn) {
    EXPECT_EQ(ZorvListResourceFolder("themes/zorvgui"), (std::vector<std::string>{"images", "theme.xml"}));
    EXPECT_EQ(ZorvListResourceFolder("themes/zorvgui/images"),
              (std::vector<std::string>{"checkbox.png", "folder-open.png", "folder.png", "language-en.png",
                                        "option.png"}));
    const std::string document = contentOf("resource:///themes/zorvgui/theme.xml");
    EXPECT_EQ(document.rfind("<?xml", 0), 0u);
    EXPECT_NE(document.find("</Theme>"), std::string::npos); // the last bytes made it too
    FileInfo info;
    ASSERT_TRUE(ZorvGetFileSystem().getFileInfo("resource:///themes/zorvgui/theme.xml", info));
    EXPECT_EQ(info.size, static_cast<std::int64_t>(document.size()));
}

TEST(CompiledResources, BinaryFilesKeepEveryByte) {
    const std::string png = contentOf("resource:///themes/zorvgui/images/checkbox.png");
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

} // namespace
} // namespace tz

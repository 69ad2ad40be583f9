// The fixture of the command bar tests: a configuration home and content folder of their own, the bar's
// classes registered, and helpers that read and write documents and files.
#pragma once

#include "app/shell/commandbar/CommandComponent.h"
#include "foundation/objects/core/String.h"
#include "framework/controls/commandbar/CommandBarModel.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tz::test {

// Gives each test its own configuration home and content folder, and registers the bar's classes
// before a model is built. Tests write documents to the paths the component itself uses, run it
// through start() or directly, and read the result back from the model or from disk. A component
// from start() must be terminated by the test, because TearDown only resets the signal handler.
class CommandBarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.home.isValid());
        ZorvResetSignalHandler();
        registerCommandBarClasses();
        ASSERT_TRUE(ZorvGetFileSystem().createFolder(contentFolder().c_str()));
        std::string apps;
        // Unlike the content folder, the settings folder is not overridden here but looked up. The
        // result of creating it is dropped, so a failure does not stop the test at this point.
        ASSERT_TRUE(ZorvGetSystemFolder(fourCC("Apps"), apps));
        (void)ZorvGetFileSystem().createFolder(apps.c_str());
    }
    void TearDown() override { ZorvResetSignalHandler(); }

    std::string contentFolder() const { return home.home.path + "/content"; }

    /** A component initialized as the host client does it. */
    ObjectRef<CommandComponent> start() {
        auto bar = makeRef<CommandComponent>();
        // EXPECT, because ASSERT needs a void function; a component that failed to initialize is
        // still returned.
        EXPECT_EQ(bar->initialize(nullptr), kResultOk);
        return bar;
    }

    static bool loadInto(CommandBarModel& model, const std::string& location) {
        ObjectRef<IStream> stream;
        stream.adopt(ZorvGetFileSystem().openStream(location.c_str(), IFileSystem::kModeRead));
        return stream && model.loadFromStream(*stream);
    }
    // Void so that ASSERT can be used; a failure leaves this helper only, and the calling test
    // runs on.
    static void saveTo(const CommandBarModel& model, const std::string& path) {
        ObjectRef<IStream> stream;
        stream.adopt(ZorvGetFileSystem().openStream(path.c_str(), IFileSystem::kModeCreate));
        ASSERT_TRUE(stream);
        ASSERT_TRUE(model.saveToStream(*stream));
    }
    static void writeFile(const std::string& path, const std::string& content) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    // A missing file reads as an empty string, the same as an empty one.
    static std::string readFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A null item gives a readable mismatch instead of a crash.
    static std::string text(const CommandBarItem* item, const char* name) {
        return item ? item->getText(name).toUTF8() : "<none>";
    }
    /** The titles of the root's groups in order (placeholders left out). */
    static std::vector<std::string> groupTitles(const CommandBarModel& model) {
        std::vector<std::string> titles;
        for (std::int32_t n = 0; n < model.getRoot()->countChildren(); ++n)
            if (model.getRoot()->getChild(n)->getKind() == CommandBarItem::kGroup)
                titles.push_back(text(model.getRoot()->getChild(n), "title"));
        return titles;
    }

    // Must stay declared before content, whose initializer reads this path.
    ConfigurationHome home{"CommandBarTest"};
    ScopedSystemFolder content{fourCC("Cont"), home.home.path + "/content"};
};

} // namespace tz::test

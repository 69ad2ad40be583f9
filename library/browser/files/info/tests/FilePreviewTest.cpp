// The file preview in text mode: the lines it publishes, when it reuses its component, and letting go of a
// file that another part is about to change.
#include "library/browser/files/info/FilePreview.h"

#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControls.h"
#include "library/browser/files/info/FileInfo.h"
#include "platform/base/Counted.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::TemporaryFolder;

Url onDisk(const std::string& path, std::int32_t type) {
    Url url;
    url.fromPosixPath(path.c_str(), type);
    return url;
}

/** Writes down what the preview gives it, in order. */
class RecordingDisplay : public Counted<IFileInfoTextDisplay> {
public:
    void setTitle(const String& title) override { calls.push_back("title " + title.toUTF8()); }
    void finish() override { calls.push_back("finish"); }
    void addParameter(IParameter* parameter) override {
        calls.push_back(std::string("parameter ") + (parameter ? parameter->getName().str() : "null"));
    }
    std::vector<std::string> calls;
};

std::string line(FilePreviewComponent& preview, std::int32_t tag) {
    return preview.getParams().findParameterByTag(tag)->getValue().asString().toUTF8();
}

/** Keeps one component for every file, so that the preview can reuse it. */
class ReusableInfo : public StandardFileInfo {
public:
    // The standard form, so that the component has a view to keep.
    ReusableInfo() : StandardFileInfo(String("Reusable"), "StandardFileInfo") {}
    bool setFile(const Url& location) override {
        files++;
        return StandardFileInfo::setFile(location);
    }
    int files = 0;
};

/** Writes down the messages an object signals, "destroyed" among them. */
class Watch : public Object {
public:
    explicit Watch(IUnknown* watched) {
        if (auto subject = adoptRef(tz::queryInterface<ISubject>(watched))) subject->addObserver(this);
    }
    void notify(ISubject*, IMessage& message) override { heard.emplace_back(message.getID().str()); }
    bool heardOf(const char* id) const { return std::find(heard.begin(), heard.end(), id) != heard.end(); }
    std::vector<std::string> heard;
};

TEST(FilePreview, TextModePublishesTheLinesOfTheComponentShown) {
    TemporaryFolder folder;
    std::ofstream(folder.at("a.txt")) << "a";
    folder.makeFolder("Sub");
    auto preview = makeRef<FilePreviewComponent>(String("Preview"));
    EXPECT_EQ(preview->getFormScope(), MutableCString("Zorv"));
    auto display = makeRef<RecordingDisplay>();
    preview->attachTextDisplay(display.get());
    EXPECT_EQ(display->calls,
              (std::vector<std::string>{"title " + FilePreviewComponent::textTitle().toUTF8(),
                                        "parameter fileInfo1", "parameter fileInfo2", "finish"}));

    preview->setFile(onDisk(folder.at("a.txt"), IUrl::kFile), nullptr, String("a"));
    ASSERT_TRUE(preview->getInfoComponent());
    EXPECT_EQ(line(*preview, FilePreviewComponent::kFileInfo1),
              unknown_cast<FileInfoComponent>(preview->getInfoComponent())->getText("fileType").toUTF8());
    EXPECT_EQ(line(*preview, FilePreviewComponent::kFileInfo2), "");
    const ObjectRef<IFileInfoComponent> first(preview->getInfoComponent());
    // The registry's fallback is generic: another file gets a new component, the first is not told of it.
    preview->setFile(onDisk(folder.at("Sub"), IUrl::kFolder), nullptr, String("Sub"));
    ASSERT_TRUE(preview->getInfoComponent());
    EXPECT_EQ(unknown_cast<FileInfoComponent>(preview->getInfoComponent())->getText("fileName").toUTF8(),
              "Sub");
    EXPECT_EQ(unknown_cast<FileInfoComponent>(first.get())->getText("fileName").toUTF8(), "a");
    EXPECT_EQ(line(*preview, FilePreviewComponent::kFileInfo1), ""); // no word for folders
    // An empty location shows nothing.
    preview->setFile(Url(), nullptr, String());
    EXPECT_FALSE(preview->getInfoComponent());
}

TEST(FilePreview, ReusesAComponentThatTakesTheNextLocation) {
    TemporaryFolder folder;
    std::ofstream(folder.at("a.reuse")) << "a";
    std::ofstream(folder.at("b.reuse")) << "b";
    ReusableInfo* made = nullptr;
    int asked = 0;
    auto* factory = new FileInfoFactory([&made, &asked](const Url& location) -> IFileInfoComponent* {
        String extension;
        if (!location.getExtension(extension) || extension.toUTF8() != "reuse") return nullptr;
        asked++;
        made = new ReusableInfo;
        made->setFile(location);
        return made;
    });
    FileInfoRegistry::instance().registerFactory(factory);
    auto preview = makeRef<FilePreviewComponent>();
    preview->attachTextDisplay(nullptr);
    preview->setFile(onDisk(folder.at("a.reuse"), IUrl::kFile), nullptr, String("Title A"));
    ASSERT_EQ(asked, 1);
    const ObjectRef<ReusableInfo> first(made);
    preview->setFile(onDisk(folder.at("b.reuse"), IUrl::kFile), nullptr, String("Title B"));
    EXPECT_EQ(asked, 1) << "the factory was not asked again";
    EXPECT_EQ(first->files, 2);
    EXPECT_EQ(first->getText("fileName").toUTF8(), "Title B");
    // An empty location shows nothing, though the component would take it.
    preview->setFile(Url(), nullptr, String());
    EXPECT_FALSE(preview->getInfoComponent());
    EXPECT_TRUE(FileInfoRegistry::instance().unregisterFactory(factory));
}

TEST(FilePreview, ReleaseFileClearsOnlyTheLocationShown) {
    TemporaryFolder folder;
    std::ofstream(folder.at("a.txt")) << "a";
    auto preview = makeRef<FilePreviewComponent>();
    preview->attachTextDisplay(nullptr);
    const Url shown = onDisk(folder.at("a.txt"), IUrl::kFile);
    preview->setFile(shown, nullptr, String("a"));
    NamedSubject channel("Zorv.FileSystem");
    const struct {
        const char* what;
        Url released;
        bool cleared;
    } cases[] = {
        {"another file", onDisk(folder.at("b.txt"), IUrl::kFile), false},
        {"the file shown", shown, true},
    };
    for (const auto& c : cases) {
        auto released = makeRef<Url>(c.released);
        Variant argument;
        argument.setObjectShared(static_cast<IScriptable*>(released.get()));
        auto message = makeRef<Message>(MutableCString("ReleaseFile"), argument);
        channel.signal(*message);
        EXPECT_EQ(preview->getLocation().isEmpty(), c.cleared) << c.what;
    }
}

/** A preview with a frame, on a headless GUI whose theme is the built-in one with the info forms. */
class FramedPreview : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        registerStockControls();
        registerItemViews();
        setApplicationThemeSource([] { return ZorvGetThemeManager().getDefaultTheme(); });
        ASSERT_TRUE(folder.isValid());
        std::ofstream(folder.at("a.txt")) << "a";
        std::ofstream(folder.at("b.txt")) << "b";
        std::ofstream(folder.at("a.reuse")) << "a";
        std::ofstream(folder.at("b.reuse")) << "b";
        factory = new FileInfoFactory([](const Url& location) -> IFileInfoComponent* {
            String extension;
            if (!location.getExtension(extension) || extension.toUTF8() != "reuse") return nullptr;
            auto* made = new ReusableInfo;
            made->setFile(location);
            return made;
        });
        FileInfoRegistry::instance().registerFactory(factory);
    }
    void TearDown() override {
        FileInfoRegistry::instance().unregisterFactory(factory);
        setApplicationThemeSource({});
        unregisterItemViews();
        unregisterStockControls();
        GUITest::TearDown();
    }
    /** The view the frame shows, or null. */
    static IView* shown(FilePreviewComponent& preview) {
        IView* frame = preview.getFrame();
        return frame && frame->countChildren() == 1 ? frame->getChild(0) : nullptr;
    }

    test::TemporaryFolder folder;
    FileInfoFactory* factory = nullptr; // the registry holds it
};

/** Counts the frames it loses. */
class CountingPreview : public FilePreviewComponent {
public:
    void onFrameGone() override { framesGone++; }
    int framesGone = 0;
};

TEST_F(FramedPreview, TheFrameShowsTheComponentsViewAndKeepsAReusedOne) {
    auto preview = makeRef<CountingPreview>();
    preview->setFile(onDisk(folder.at("a.txt"), IUrl::kFile), nullptr, String("a"));
    ObjectRef<IView> frame = adoptRef(preview->makeView("FileInfoFrame", Variant(), Rect(0, 0, 200, 300)));
    ASSERT_TRUE(frame);
    EXPECT_EQ(preview->getFrame(), frame.get());
    IView* first = shown(*preview); // filled at once
    ASSERT_TRUE(first);
    EXPECT_EQ(first->getSize(), Rect(0, 0, 200, 300));
    // Plain files: the generic component is made anew, with a view of its own; the old view goes.
    auto firstView = makeRef<Watch>(first);
    preview->setFile(onDisk(folder.at("b.txt"), IUrl::kFile), nullptr, String("b"));
    EXPECT_TRUE(firstView->heardOf(MessageID::kDestroyed));
    ASSERT_TRUE(shown(*preview));
    EXPECT_EQ(unknown_cast<FileInfoComponent>(preview->getInfoComponent())->getText("fileName").toUTF8(),
              "b");
    // A component that takes the next location keeps its view, and its views are told to refresh.
    preview->setFile(onDisk(folder.at("a.reuse"), IUrl::kFile), nullptr, String("a"));
    IView* reused = shown(*preview);
    ASSERT_TRUE(reused);
    auto reusedView = makeRef<Watch>(reused);
    const ObjectRef<ReusableInfo> info(unknown_cast<ReusableInfo>(preview->getInfoComponent()));
    ASSERT_TRUE(info);
    auto reusedInfo = makeRef<Watch>(info->asUnknown());
    preview->setFile(onDisk(folder.at("b.reuse"), IUrl::kFile), nullptr, String("b"));
    EXPECT_FALSE(reusedView->heardOf(MessageID::kDestroyed));
    EXPECT_EQ(shown(*preview), reused); // alive, so no other view can be at its address
    EXPECT_EQ(info->files, 2);
    EXPECT_TRUE(reusedInfo->heardOf(MessageID::kPropertyChanged));
    // An empty location empties the frame.
    preview->setFile(Url(), nullptr, String());
    EXPECT_EQ(frame->countChildren(), 0);
    // The frame going: the preview forgets it.
    frame = nullptr;
    EXPECT_EQ(preview->getFrame(), nullptr);
    EXPECT_EQ(preview->framesGone, 1);
    EXPECT_FALSE(preview->makeView("Other", Variant(), Rect()));
}

} // namespace
} // namespace tz

// File icons over a theme of plain images: file types, folders, special folders, locations with images
// of their own, volume kinds, and the composed folder image.
#include "library/browser/files/FileIcons.h"

#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/testing/NamedImageTheme.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::ScopedEnvironment;
using test::ScopedSystemFolder;
using test::TemporaryFolder;

// Adopting takes over the reference that ZorvCreateBitmap returns, so the bitmap goes away with
// its last ObjectRef.
ObjectRef<IBitmap> solid(std::int32_t w, std::int32_t h, Color color) {
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(w, h, kBitmapARGB32, 1.0f));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            bitmap->setPixel(x, y, color);
    return bitmap;
}

/** Images by name. */
class DictionaryTheme final : public test::NamedImageTheme {
public:
    // The map's ObjectRef has to hold its own reference, since the one from solid() ends with the
    // statement. The returned pointer is borrowed: it is good until the entry is replaced, erased
    // or cleared. All images have the same colour but are separate objects, so the tests tell them
    // apart by address and not by pixels.
    IImage* add(const std::string& name) {
        images[name] = ObjectRef<IImage>(solid(16, 16, Color(1, 2, 3)).get());
        return images[name].get();
    }
};

/** A theme, a home with user folders and a content folder, and a provider of its own over them. */
class FileIconsTest : public ::testing::Test {
protected:
    // The members are built before this runs, so HOME and XDG_CONFIG_HOME already point into the
    // temporary folder. The folders and the user-dirs file must be there before a test makes its
    // provider.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // $HOME in these lines stands for the temporary folder, so the desktop is <home>/Desk and
        // not the folder of whoever runs the test.
        home.write(".config/user-dirs.dirs",
                   "XDG_DESKTOP_DIR=\"$HOME/Desk\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                   "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
        // "Plain" appears in no user-dirs entry and is not the content folder, so it serves as the
        // ordinary folder.
        for (const char* name : {"Desk", "Docs", "Music", "Content", "Plain"})
            home.makeFolder(name);
        // The three fallback images that every test starts with; a test adds the more specific
        // ones it wants to see chosen.
        for (const char* name : {"FolderIcon:normal", "FolderIcon:open", "FileIcon:unknown"})
            theme->add(name);
        // Drops whatever GUI state an earlier test left before the headless backend goes in;
        // TearDown resets again so that this backend does not reach the next test.
        ZorvResetGUI();
        ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());
    }
    void TearDown() override { ZorvResetGUI(); }

    // Gives the location of a folder below the temporary home, marked as a folder by its type.
    Url folder(const char* name) const {
        Url url;
        url.fromPosixPath(home.at(name).c_str(), IUrl::kFolder);
        return url;
    }
    // Makes a new provider on each call, so images set or locations learned in one test cannot
    // show up in another. The fixture's theme outlives it.
    ObjectRef<FileIconsPrivate> provider() { return adoptRef(new FileIconsPrivate(theme.get())); }
    IImage* image(const char* name) const { return theme->getImage(name); }

    // The order of these members matters: the three below read paths from home while they are
    // built, and they are destroyed before it.
    TemporaryFolder home;
    ScopedEnvironment homeVariable{"HOME", home.path.c_str()};
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", home.at(".config").c_str()};
    ScopedSystemFolder content{kSystemFolderContent, home.at("Content")};
    ObjectRef<DictionaryTheme> theme = makeRef<DictionaryTheme>();
};

// The image is sought by extension, then by the part of the MIME type before the slash, then as
// "unknown". "WAV" finds FileIcon:wav although FileIcon:audio would fit too; "aif" has no image,
// so "audio/aiff" leads to FileIcon:audio.
TEST_F(FileIconsTest, FileTypesTakeTheExtensionThenTheMimeTypeThenTheDefault) {
    theme->add("FileIcon:wav");
    theme->add("FileIcon:audio");
    struct Case {
        const char* what;
        FileType type;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"extension in capitals", FileType("", "WAV", "audio/x-wav"), "FileIcon:wav"},
        {"the MIME type's major part", FileType("", "aif", "audio/aiff"), "FileIcon:audio"},
        {"neither", FileType("", "xyz", "application/x-xyz"), "FileIcon:unknown"},
        {"no MIME type", FileType("", "xyz", ""), "FileIcon:unknown"},
    };
    auto icons = provider();
    for (const Case& c : cases) {
        // The icon calls hand over a reference, so each result is adopted; otherwise every case
        // would leak one. getFolderIcon differs: its pointer is borrowed and compared as it is.
        const auto found = adoptRef(icons->iconForFileType(c.type, 0));
        EXPECT_EQ(found.get(), image(c.expected)) << c.what;
    }
    // A bare file name works like a type: the part after the dot is matched without regard to
    // case, and a name with no dot ends at the default image.
    EXPECT_EQ(adoptRef(icons->iconForFileName(String("Take 1.WAV"), 0)).get(), image("FileIcon:wav"));
    EXPECT_EQ(adoptRef(icons->iconForFileName(String("README"), 0)).get(), image("FileIcon:unknown"));
}

TEST_F(FileIconsTest, FoldersFollowTheOptions) {
    auto icons = provider();
    struct Case {
        std::int32_t option;
        const char* expected; // null: none
    };
    // kSpecialOnly outweighs kOpen: with both set an ordinary folder still gets no image.
    const Case cases[] = {{0, "FolderIcon:normal"},
                          {IFileIcons::kOpen, "FolderIcon:open"},
                          {IFileIcons::kSpecialOnly, nullptr},
                          {IFileIcons::kOpen | IFileIcons::kSpecialOnly, nullptr}};
    for (const Case& c : cases) {
        const auto found = adoptRef(icons->iconForUrl(folder("Plain"), c.option));
        EXPECT_EQ(found.get(), c.expected ? image(c.expected) : nullptr) << c.option;
        // A folder inside a package has no path on disk, yet it must follow the options in the
        // same way.
        const auto packaged =
            adoptRef(icons->iconForUrl(Url(String("package://p/Presets/"), IUrl::kFolder), c.option));
        EXPECT_EQ(packaged.get(), c.expected ? image(c.expected) : nullptr) << "not native, " << c.option;
    }
    EXPECT_EQ(icons->getFolderIcon(false), image("FolderIcon:normal"));
    EXPECT_EQ(icons->getFolderIcon(true), image("FolderIcon:open"));
}

// A special folder counts as special only if the theme has an image for it. "Docs" is the user's
// documents folder, but no such image is added here, so it gets the normal folder image, or none
// under kSpecialOnly.
TEST_F(FileIconsTest, SpecialFoldersOnlyWithTheirImages) {
    theme->add("FolderIcon:Desktop");
    theme->add("FolderIcon:UserMusic");
    theme->add("FolderIcon:UserContent");
    auto icons = provider();
    struct Case {
        const char* folder;
        std::int32_t option;
        const char* expected;
    };
    const Case cases[] = {
        {"Desk", 0, "FolderIcon:Desktop"},
        {"Music", IFileIcons::kSpecialOnly, "FolderIcon:UserMusic"},
        {"Content", 0, "FolderIcon:UserContent"},
        {"Docs", 0, "FolderIcon:normal"},
        {"Docs", IFileIcons::kSpecialOnly, nullptr},
    };
    for (const Case& c : cases) {
        const auto found = adoptRef(icons->iconForUrl(folder(c.folder), c.option));
        EXPECT_EQ(found.get(), c.expected ? image(c.expected) : nullptr) << c.folder;
    }

    // The content folder moves: only 'Cont' is asked again.
    home.makeFolder("Moved");
    // Lies over the fixture's own override of the same folder and, being a local, ends before it.
    ScopedSystemFolder moved(kSystemFolderContent, home.at("Moved"));
    Message changed{MutableCString(FileIconsPrivate::kContentLocationChanged)};
    // The signal comes after the new path is in place, so that a provider asking again on this
    // message gets "Moved" and not "Content".
    NamedSubject(FileIconsPrivate::kSystemInformationChannel).signal(changed);
    EXPECT_EQ(adoptRef(icons->iconForUrl(folder("Moved"), 0)).get(), image("FolderIcon:UserContent"));
    // The former content folder is an ordinary folder now, while the desktop entry has to survive
    // the update.
    EXPECT_EQ(adoptRef(icons->iconForUrl(folder("Content"), 0)).get(), image("FolderIcon:normal"));
    EXPECT_EQ(adoptRef(icons->iconForUrl(folder("Desk"), 0)).get(), image("FolderIcon:Desktop"));
}

TEST_F(FileIconsTest, ALocationsOwnImageComesFirstUntilRemoved) {
    theme->add("FolderIcon:Desktop");
    auto icons = provider();
    const auto own = solid(8, 8, Color(9, 9, 9));
    // An image set for a location beats the special folder image, which would otherwise be chosen
    // for "Desk".
    icons->setIconForUrl(folder("Desk"), own.get());
    EXPECT_EQ(adoptRef(icons->iconForUrl(folder("Desk"), 0)).get(), own.get());
    // Null removes the entry, and the lookup falls back to what the theme offers.
    icons->setIconForUrl(folder("Desk"), nullptr);
    EXPECT_EQ(adoptRef(icons->iconForUrl(folder("Desk"), 0)).get(), image("FolderIcon:Desktop"));
    icons->setIconForUrl(folder("Plain"), nullptr); // nothing to remove
}

TEST_F(FileIconsTest, VolumeKindsTakeTheirImagesElseTheFolder) {
    for (const char* name :
         {"VolumeIcon:PackageList", "VolumeIcon:List", "VolumeIcon:Local", "VolumeIcon:Zadavu",
          "VolumeIcon:Optical", "VolumeIcon:Removable", "VolumeIcon:Package", "VolumeIcon:"})
        theme->add(name);
    auto icons = provider();
    struct Case {
        std::int32_t kind;
        const char* expected;
    };
    // Kinds 0 and 1 share one image. Kind 7 has no name of its own, so the lookup uses the bare
    // prefix "VolumeIcon:".
    const Case cases[] = {
        {-2, "VolumeIcon:PackageList"}, {-1, "VolumeIcon:List"},   {0, "VolumeIcon:Local"},
        {1, "VolumeIcon:Local"},        {2, "VolumeIcon:Zadavu"},  {3, "VolumeIcon:Optical"},
        {4, "VolumeIcon:Removable"},    {5, "VolumeIcon:Package"}, {7, "VolumeIcon:"}};
    for (const Case& c : cases)
        EXPECT_EQ(adoptRef(icons->iconForVolumeKind(c.kind, 0)).get(), image(c.expected)) << c.kind;
    // Locations without a host are the lists themselves, and a package root is a volume. They
    // reach the volume images through iconForUrl, with no kind given by the caller.
    EXPECT_EQ(adoptRef(icons->iconForUrl(Url(String("file:///"), IUrl::kFolder), 0)).get(),
              image("VolumeIcon:List"));
    EXPECT_EQ(adoptRef(icons->iconForUrl(Url(String("package:///"), IUrl::kFolder), 0)).get(),
              image("VolumeIcon:PackageList"));
    EXPECT_EQ(adoptRef(icons->iconForUrl(Url(String("package://p/"), IUrl::kFolder), 0)).get(),
              image("VolumeIcon:Package"));

    // Kind 7 was answered from this image a moment ago. Once it is gone the same provider must
    // fall back to the folder image, so an earlier answer may not be kept. The fallback still
    // follows kOpen.
    theme->images.erase("VolumeIcon:");
    EXPECT_EQ(adoptRef(icons->iconForVolumeKind(7, 0)).get(), image("FolderIcon:normal"));
    EXPECT_EQ(adoptRef(icons->iconForVolumeKind(7, IFileIcons::kOpen)).get(), image("FolderIcon:open"));
}

// With the three fallback images cleared as well, every lookup ends in null, and callers have to
// be ready for that.
TEST_F(FileIconsTest, AThemeWithoutImagesAnswersNull) {
    theme->images.clear();
    auto icons = provider();
    EXPECT_FALSE(adoptRef(icons->iconForFileName(String("a.wav"), 0)));
    EXPECT_FALSE(adoptRef(icons->iconForUrl(folder("Plain"), 0)));
    EXPECT_FALSE(adoptRef(icons->iconForVolumeKind(1, 0)));
    EXPECT_EQ(icons->getFolderIcon(false), nullptr);
}

TEST_F(FileIconsTest, ComposedFolderIconsDrawWhatFits) {
    const Color grey(128, 128, 128), red(255, 0, 0), green(0, 255, 0), blue(0, 0, 255), yellow(255, 255, 0);
    // The base is grey and each picture has its own plain colour, so a single pixel shows which
    // picture lies on top at that point.
    const auto base = solid(64, 64, grey);
    std::vector<ObjectRef<IBitmap>> pictures = {solid(16, 16, red), solid(16, 16, green), solid(16, 16, blue),
                                                solid(16, 16, yellow), solid(16, 16, yellow)};
    // These pointers are borrowed; the pictures vector keeps the bitmaps alive while they are in
    // use.
    std::vector<IUnknown*> entries;
    for (const auto& picture : pictures)
        entries.push_back(static_cast<IImage*>(picture.get()));
    entries.push_back(nullptr); // not an image: not counted
    auto icons = provider();
    // Two references come back here, one from composeFolderIcon and one from queryInterface, and
    // both are adopted. The inner one ends with the statement; composed keeps the bitmap alive.
    const auto composed = adoptRef(
        tz::queryInterface<IBitmap>(adoptRef(icons->composeFolderIcon(base.get(), entries, 64)).get()));
    ASSERT_TRUE(composed);
    // 64 pixels: step 10, cells of 32 x 32 from x = 5; room for three.
    const FolderIconLayout layout = FolderIconLayout::of(64, 64, 5);
    EXPECT_EQ(layout.shown, 3);
    EXPECT_EQ(layout.step, 10);
    EXPECT_EQ(layout.cellWidth, 32);
    EXPECT_EQ(layout.firstX, 5);
    struct Probe {
        std::int32_t x;
        std::int32_t y;
        Color color;
    };
    // The cells start at x = 5, 15 and 25 and are 32 wide, so they overlap and later pictures
    // cover earlier ones. x = 10 lies in the first cell alone (red), x = 20 in the first two
    // (green on top), x = 50 in the third alone (blue). x = 60 is past the last cell, which ends
    // at 57, and y = 10 is above them, so both show the base. No probe may find yellow: the fourth
    // and fifth pictures have no room.
    const Probe probes[] = {{30, 10, grey}, {10, 48, red}, {20, 48, green}, {50, 48, blue}, {60, 48, grey}};
    for (const Probe& p : probes) {
        const Color found = composed->getPixel(p.x, p.y);
        EXPECT_EQ(found.red, p.color.red) << p.x << "," << p.y;
        EXPECT_EQ(found.green, p.color.green) << p.x << "," << p.y;
        EXPECT_EQ(found.blue, p.color.blue) << p.x << "," << p.y;
    }

    // Canvases too small for pictures, and base images of no size.
    const auto tiny = adoptRef(icons->composeFolderIcon(base.get(), entries, 5));
    // A canvas of 5 pixels has room for no picture but still gives an image of the size asked for.
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->getWidth(), 5);
    EXPECT_EQ(FolderIconLayout::of(5, 5, 5).shown, 0);
    EXPECT_EQ(FolderIconLayout::of(6, 6, 5).shown, 0);
    EXPECT_EQ(FolderIconLayout::of(0, 0, 5).shown, 0);
    // Without a base there is nothing to draw on, so the answer is null even though there are
    // pictures.
    EXPECT_FALSE(adoptRef(icons->composeFolderIcon(nullptr, entries, 64)));
    // A size of 0 takes the size of the base image, here 64.
    const auto own = adoptRef(icons->composeFolderIcon(base.get(), entries, 0));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getWidth(), 64);
}

// Creating the class by its registered name must give the shared instance and not a second
// provider, which would not know the images set on the first.
TEST_F(FileIconsTest, TheClassByNameIsTheOneProvider) {
    const ClassDescription* record = ClassList::instance().findByName("FileIconsPrivate");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getClassID(), FileIconsPrivate::kClassID);
    EXPECT_STREQ(record->getClassNamespace(), "Host");
    EXPECT_EQ(record->getFlags() & 4u, 4u);
    Object* made = record->newObject();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made, &FileIconsPrivate::instance());
    EXPECT_EQ(&FileIcons::instance(), &FileIcons::instance());
    // Gives back the reference that newObject handed out; the shared instance itself lives on.
    made->release();
}

} // namespace
} // namespace tz

// file_icons_demo: lists this machine's volumes with their kind, display name and icon name, and draws
// the icons of a theme of plain images (folders, special folders, file types, volume kinds, one composed
// folder icon) into <folder>/file-icons.png, which must not come out blank. Prints the folder.
#include "foundation/storage/url/Url.h"
#include "library/browser/files/FileIcons.h"
#include "library/browser/files/VolumeInfo.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/testing/NamedImageTheme.h"
#include "platform/system/files/Volumes.h"

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Images by name, each a square of its own colour with a darker frame. */
class PlainTheme final : public test::NamedImageTheme {
public:
    // Derives the colour from the name, so an image keeps its colour from run to run of the same
    // build. Each channel is 64 plus a remainder below 192, so it lies between 64 and 255: a
    // remainder of 8 gives 72, and 36 in the frame. std::hash differs between standard libraries,
    // so the colours may too.
    void add(const std::string& name) {
        const std::size_t hash = std::hash<std::string>{}(name);
        const Color fill(static_cast<std::uint8_t>(64 + hash % 192),
                         static_cast<std::uint8_t>(64 + (hash >> 8) % 192),
                         static_cast<std::uint8_t>(64 + (hash >> 16) % 192));
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(32, 32, kBitmapARGB32, 1.0f));
        for (std::int32_t y = 0; y < 32; ++y)
            for (std::int32_t x = 0; x < 32; ++x) {
                // The frame is two pixels wide: columns and rows 0, 1, 30 and 31 of 32.
                const bool frame = x < 2 || y < 2 || x > 29 || y > 29;
                bitmap->setPixel(x, y, frame ? Color(fill.red / 2, fill.green / 2, fill.blue / 2) : fill);
            }
        images[name] = ObjectRef<IImage>(bitmap.get());
    }
    /** The name of an image of this theme, or "(none)". */
    std::string nameOf(IImage* image) const {
        // Compares addresses and not pixels, so it recognises just the objects this theme handed
        // out; a null image ends at "(none)".
        for (const auto& [name, own] : images)
            if (own.get() == image) return name;
        return "(none)";
    }
};

} // namespace
} // namespace tz

// Works in three stages: it prints the mounted volumes, gathers sixteen icons, and draws them into
// one sheet that is written as a PNG. The exit code is 1 if the file cannot be written or the
// sheet shows too few colours.
int main(int argc, char** argv) {
    using namespace tz;
    // Without an argument the picture goes into "screenshots" below the working directory.
    const std::string folder = argc > 1 ? argv[1] : "screenshots";
    // Set before the theme makes its first bitmap; no display is needed.
    ZorvGetGUI().setBackend(std::make_shared<HeadlessBackend>());

    auto theme = makeRef<PlainTheme>();
    for (const char* name :
         {"FolderIcon:normal", "FolderIcon:open", "FileIcon:unknown", "FolderIcon:Desktop",
          "FolderIcon:UserDocuments", "FolderIcon:UserMusic", "FolderIcon:UserContent", "FileIcon:wav",
          "FileIcon:png", "FileIcon:audio", "VolumeIcon:List", "VolumeIcon:PackageList", "VolumeIcon:Local",
          "VolumeIcon:Zadavu", "VolumeIcon:Optical", "VolumeIcon:Removable", "VolumeIcon:Package"})
        theme->add(name);
    auto icons = adoptRef(new FileIconsPrivate(theme.get()));

    // The machine's volumes, as the volume list would show them.
    std::FILE* table = std::fopen("/proc/self/mountinfo", "r");
    std::string text;
    // If the table cannot be opened, the text stays empty and the demo goes on to the picture.
    if (table) {
        char buffer[4096];
        std::size_t got;
        // Read in pieces until nothing more comes, because files under /proc do not report their
        // real length beforehand.
        while ((got = std::fread(buffer, 1, sizeof buffer, table)) > 0)
            text.append(buffer, got);
        std::fclose(table);
    }
    std::set<std::string> seen;
    for (const MountEntry& mount : ZorvParseMountTable(text)) {
        // insert() answers false in .second for a mount point seen before, so a point with several
        // mounts on it is listed once.
        if (!seen.insert(mount.mountPoint).second) continue;
        Url location;
        location.fromPosixPath(mount.mountPoint.c_str(), IUrl::kFolder);
        VolumeInfo info;
        if (!getVolumeInfo(location, info) || info.kind == VolumeInfo::kUnknown)
            continue; // no place for files
        const auto icon = adoptRef(icons->iconForVolumeKind(info.kind, 0));
        std::printf("volume %-40s kind %d  %-18s %s\n", mount.mountPoint.c_str(), info.kind,
                    volumeDisplayName(location, info).toUTF8().c_str(), theme->nameOf(icon.get()).c_str());
    }

    // The icons of a row of locations and kinds, then one composed folder icon.
    std::vector<ObjectRef<IImage>> shown;
    // Takes over the reference each icon call returns. Null is stored too, so every request keeps
    // its own place on the sheet.
    const auto keep = [&shown](IImage* image) { shown.push_back(adoptRef(image)); };
    keep(icons->iconForUrl(Url(String("file:///"), IUrl::kFolder), 0));
    keep(icons->iconForUrl(Url(String("package:///"), IUrl::kFolder), 0));
    for (std::int32_t kind = 1; kind <= 5; ++kind)
        keep(icons->iconForVolumeKind(kind, 0));
    for (std::int32_t i = 0; i < 4; ++i)
        keep(icons->iconForUrl(icons->getSpecialLocation(i), 0));
    // An ordinary folder, asked for in its open state.
    keep(icons->iconForUrl(Url(String("file:///tmp/"), IUrl::kFolder), IFileIcons::kOpen));
    // With this theme "Take 1.WAV" finds FileIcon:wav and "cover.png" finds FileIcon:png, while
    // "notes.txt" has no image of its own and shows the default.
    for (const char* name : {"Take 1.WAV", "cover.png", "notes.txt"})
        keep(icons->iconForFileName(String(name), 0));
    // These pointers are borrowed from the theme, which holds the images until the end of main.
    std::vector<IUnknown*> contents;
    for (const char* name : {"FileIcon:wav", "FileIcon:png", "FileIcon:audio", "FileIcon:unknown"})
        contents.push_back(theme->getImage(name));
    keep(icons->composeFolderIcon(icons->getFolderIcon(false), contents, 64));

    // Eight columns and two rows of 72 pixels make a sheet of 576 x 144 with sixteen places,
    // exactly as many as were gathered above: 2 lists, 5 kinds, 4 special folders, 1 open folder,
    // 3 files and 1 composed icon. One more would be drawn below the edge, so it needs another row
    // here.
    const std::int32_t cell = 72;
    ObjectRef<IBitmap> sheet = adoptRef(ZorvCreateBitmap(cell * 8, cell * 2, kBitmapARGB32, 1.0f));
    {
        // The inner block ends the port before the pixels are read and the file is written.
        ObjectRef<IGraphicsPort> port = adoptRef(sheet->createPort());
        port->fillRect(RectF(0, 0, cell * 8.0f, cell * 2.0f), Brush(Color(255, 255, 255)));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // A missing icon leaves its place white.
            if (!shown[i]) continue;
            // Each icon is 64 pixels with a margin of 4 on every side. Number 9 is in column 1 of
            // row 1, so both x and y are 72 + 4 = 76.
            const float x = static_cast<float>((i % 8) * cell + 4);
            const float y = static_cast<float>((i / 8) * cell + 4);
            // The whole image is scaled to 64 x 64, so the theme's 32-pixel squares come out at
            // twice their size.
            port->drawImage(shown[i].get(),
                            RectF(0, 0, static_cast<float>(shown[i]->getWidth()),
                                  static_cast<float>(shown[i]->getHeight())),
                            RectF(x, y, x + 64, y + 64), 0);
        }
    }
    // Every third pixel in both directions is enough to meet each icon. The colours are packed as
    // 0xRRGGBB without alpha, so white counts as 0xFFFFFF.
    std::set<std::uint32_t> colours;
    for (std::int32_t y = 0; y < sheet->getPixelHeight(); y += 3)
        for (std::int32_t x = 0; x < sheet->getPixelWidth(); x += 3) {
            const Color c = sheet->getPixel(x, y);
            colours.insert((std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue);
        }
    std::error_code error;
    // The error is not looked at here: if the folder cannot be made, writing the file below fails
    // and reports it.
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/file-icons.png";
    if (!ZorvWritePngFile(sheet.get(), path.c_str())) {
        std::printf("could not write %s\n", path.c_str());
        return 1;
    }
    // An empty sheet has one colour, its white ground. Every icon drawn adds a fill and a frame
    // colour, so a proper picture gets well past ten.
    if (colours.size() < 10) {
        std::printf("the picture is blank (%zu colours)\n", colours.size());
        return 1;
    }
    std::printf("%zu icons drawn (%zu colours) into %s\n", shown.size(), colours.size(), path.c_str());
    std::printf("screenshots: %s\n", folder.c_str());
    ZorvResetGUI();
    return 0;
}

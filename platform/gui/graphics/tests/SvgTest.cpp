// SVG images: drawn at their own or a given size, and hostile documents refused or drawn without what they
// reach for.
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/SvgImage.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tz {
namespace {

// Decodes small SVG documents from memory and looks at single pixels of the result, or at whether
// there is a result at all. Most tests go through one helper that wraps the text in a stream and
// returns an owned bitmap or null. The red square is the known good document: it shows sizing,
// proves that the reading library is loaded late, and serves as the valid part of cases that must
// fail for their size alone. The last test puts real files on disk and checks that documents
// naming them draw nothing from them.
const char* const kSvgRedSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
<rect x="0" y="0" width="10" height="10" fill="#FF0000"/></svg>)";

// Width and height of 0 together ask for the document's own size. The result is null when the
// document is refused, so callers test it before reading pixels.
ObjectRef<IBitmap> decodeSvg(const std::string& svg, std::int32_t width = 0, std::int32_t height = 0,
                             float scale = 1) {
    ObjectRef<test::ByteStream> stream = makeRef<test::ByteStream>(svg);
    return adoptRef(ZorvDecodeSvg(stream, width, height, scale));
}

TEST(SvgImage, DrawsAtItsOwnSizeOrTheOneAsked) {
    ObjectRef<IBitmap> own = decodeSvg(kSvgRedSquare);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->getWidth(), 10);
    EXPECT_EQ(own->getPixel(5, 5), Color(255, 0, 0));
    ObjectRef<IBitmap> asked = decodeSvg(kSvgRedSquare, 20, 30, 2);
    ASSERT_TRUE(asked);
    // The size is asked in units and multiplied by the scale: 20 by 30 at scale 2 gives 40 by 60
    // pixels.
    EXPECT_EQ(asked->getPixelWidth(), 40);
    EXPECT_EQ(asked->getPixelHeight(), 60);
    // This is the middle pixel of the 40 by 60, which the square covers whether it is stretched or
    // keeps its proportions.
    EXPECT_EQ(asked->getPixel(20, 30), Color(255, 0, 0)) << "fitted into the size asked";

    // The line break and blanks in front mean that the format cannot be told from the very first
    // byte.
    ObjectRef<test::ByteStream> stream = makeRef<test::ByteStream>(std::string("\n  ") + kSvgRedSquare);
    ObjectRef<IBitmap> loaded = adoptRef(ZorvGetGraphicsHelper().loadImage(stream));
    ASSERT_TRUE(loaded) << "the helper's image reading takes SVG too";
    EXPECT_EQ(loaded->getPixel(1, 1), Color(255, 0, 0));
}

// RTLD_NOLOAD only reports a library that is already in the process. Without it the question
// itself would load the library and the answer would always be yes.
bool svgReaderLoaded() { return dlopen("librsvg-2.so.2", RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// The reader's library is loaded by the first document read, not at start: in a process of its own, since
// any earlier test of this program may have read one.
TEST(SvgImage, ReaderLoadsWithTheFirstDocument) {
    // In this style the child process runs the test program anew instead of going on from a fork,
    // so it does not inherit libraries that earlier tests loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto firstRead = [] {
        if (svgReaderLoaded()) return 1;
        const bool drawn = [] {
            ObjectRef<IBitmap> bitmap = decodeSvg(kSvgRedSquare);
            return bitmap && bitmap->getPixel(5, 5) == Color(255, 0, 0);
        }();
        if (!drawn) return 2;
        return svgReaderLoaded() ? 0 : 3;
    };
    // The check runs inside the child, and its result leaves as the exit code, since the parent
    // cannot see which libraries the child has loaded.
    EXPECT_EXIT(std::exit(firstRead()), ::testing::ExitedWithCode(0), "")
        << "1: loaded before any document, 2: the document was not drawn, 3: not loaded after it";
}

// Documents that must be refused: null and a warning, never a crash or an unbounded allocation.
struct SvgCase {
    const char* what;
    std::string svg;
    std::int32_t width = 0, height = 0;
};

class SvgRefused : public ::testing::TestWithParam<SvgCase> {};

TEST_P(SvgRefused, GivesNull) {
    const SvgCase& c = GetParam();
    EXPECT_FALSE(decodeSvg(c.svg, c.width, c.height));
}

// Each entity holds ten references to the one before. The first is 10 characters, e0 is 100, and
// e8 would be 10^10, all from a document of less than a kilobyte. The reader has to stop the
// expansion rather than carry it out.
std::string entityBomb() {
    std::string svg = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg [\n<!ENTITY a \"aaaaaaaaaa\">\n";
    std::string last = "a";
    for (int i = 0; i < 9; ++i) {
        const std::string name = "e" + std::to_string(i);
        svg += "<!ENTITY " + name + " \"";
        for (int j = 0; j < 10; ++j)
            svg += "&" + last + ";";
        svg += "\">\n";
        last = name;
    }
    return svg + "]>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><text>&" + last +
           ";</text></svg>";
}

// Several cases are sound XML and fail for their size only. The square asked at 16000 by 16000
// would need 256 million pixels. One side asked with the other 0 is refused and does not fall back
// to the document's own size. The last case adds a comment of kMaxSvgBytes blanks behind a valid
// square, so the byte count alone puts it over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, SvgRefused,
    ::testing::Values(
        SvgCase{"empty", ""}, SvgCase{"not XML", "GIF89a......"},
        SvgCase{"malformed", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\"><rect></svg"},
        SvgCase{"entity expansion", entityBomb()},
        SvgCase{"too wide", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"10\"/>"},
        SvgCase{"too many pixels asked", kSvgRedSquare, 16000, 16000},
        SvgCase{"no size of its own", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100%\"/>"},
        SvgCase{"one side asked", kSvgRedSquare, 10, 0},
        SvgCase{"past four megabytes",
                std::string(kSvgRedSquare) + "<!--" + std::string(kMaxSvgBytes, ' ') + "-->"}),
    test::CaseName());

// References outside the document are never followed: a file beside it, an absolute file, the network.
TEST(SvgImage, ExternalReferencesAreNotLoaded) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    // The file is plain green and covers the whole drawing, so if any reference were followed the
    // pixel checked below would not be transparent.
    ObjectRef<IBitmap> green = adoptRef(ZorvCreateBitmap(10, 10, kBitmapARGB32, 1));
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            green->setPixel(x, y, Color(0, 255, 0));
    ASSERT_TRUE(ZorvWritePngFile(green, folder.at("green.png").c_str()));
    // The same file is named by absolute path, by file URL and by bare name; the fourth reference
    // goes to a port on the local machine, so the test needs no outside network.
    for (const std::string& reference :
         {folder.at("green.png"), "file://" + folder.at("green.png"), std::string("green.png"),
          std::string("http://127.0.0.1:9/green.png")}) {
        SCOPED_TRACE(reference);
        const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"10\" height=\"10\">"
                                "<image x=\"0\" y=\"0\" width=\"10\" height=\"10\" xlink:href=\"" +
                                reference + "\"/></svg>";
        ObjectRef<IBitmap> drawn = decodeSvg(svg);
        ASSERT_TRUE(drawn) << "the document itself is fine";
        EXPECT_EQ(drawn->getPixel(5, 5).alpha, 0) << "nothing was loaded";
    }
    // A text file included into the document's text stays out as well.
    folder.write("secret.txt", "WWWWWWWW");
    const std::string include = "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                "xmlns:xi=\"http://www.w3.org/2001/XInclude\" width=\"200\" "
                                "height=\"40\"><text x=\"0\" y=\"30\" font-size=\"30\"><xi:include href=\"" +
                                folder.at("secret.txt") + "\" parse=\"text\"/></text></svg>";
    // Both outcomes are accepted: the document may be refused as a whole, or drawn without a
    // single inked pixel.
    ObjectRef<IBitmap> drawn = decodeSvg(include);
    if (drawn) {
        EXPECT_EQ(test::inkBounds(drawn, Color(0, 0, 0, 0)), Rect()) << "the file's text was drawn";
    }
}

} // namespace
} // namespace tz

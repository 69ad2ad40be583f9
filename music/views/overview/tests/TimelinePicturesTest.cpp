// Pictures of the ruler in each format at three zooms (and, with the overview tests, of a strip at three
// positions) in build/test/screenshots/timeline, for looking at; none may be of one colour.
#include "music/model/time/MediaTimeContext.h"
#include "music/model/time/testing/ContextTesting.h"
#include "music/views/timeline/TimeLine.h"
#include "music/views/timeline/TimeRuler.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build does not define a folder; being relative, it then depends on the directory
// the test is run from.
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz {
namespace {

const std::filesystem::path& folder() {
    static const std::filesystem::path path = std::filesystem::path(TZ_SCREENSHOT_DIR) / "timeline";
    return path;
}

} // namespace

/** Writes the bitmap and checks it is not of one colour. */
void keepPicture(IBitmap* bitmap, const std::string& name) {
    std::set<std::uint32_t> colours;
    // Every second row is enough to find a second colour and halves the work, but detail lying
    // only on odd rows would count as blank.
    for (std::int32_t y = 0; y < bitmap->getPixelHeight(); y += 2)
        for (std::int32_t x = 0; x < bitmap->getPixelWidth(); x++)
            colours.insert(bitmap->getPixel(x, y).toWord());
    // An EXPECT rather than an ASSERT, so that a blank picture is still written and can be looked
    // at.
    EXPECT_GT(colours.size(), 1u) << name << " is blank";
    std::error_code error;
    // With the error_code overload a failure does not throw; a folder that could not be made shows
    // up as a failed write below.
    std::filesystem::create_directories(folder(), error);
    const std::filesystem::path path = folder() / (name + ".png");
    EXPECT_TRUE(ZorvWritePngFile(bitmap, path.string().c_str())) << path;
}

namespace {

ObjectRef<IVisualStyle> rulerStyle() {
    auto style = adoptRef(ZorvCreateVisualStyle("Ruler"));
    style->setColor("normal", Color(140, 150, 160));
    style->setColor("thick", Color(230, 230, 230));
    style->setMetric("linegap", 2);
    return style;
}

TEST(TimelinePictures, RulersInEveryFormatAtThreeZooms) {
    auto context = makeRef<MediaTimeContext>();
    test::setSignatures(*context, {{0, 4, 4}, {16, 6, 8}});
    auto line = makeRef<TimeLine>(context.get(), 3600, 0.01);
    auto style = rulerStyle();
    // The order must match the format numbers given to setFormat, since the index picks both the
    // format and the file name.
    const char* formats[] = {"seconds", "samples", "musical", "frames"};
    const double zooms[] = {0.002, 0.02, 0.2};
    for (std::int32_t format = 0; format < 4; format++)
        for (std::size_t z = 0; z < 3; z++) {
            // 800 pixels show 1.6, 16 and 160 seconds at the three zooms.
            line->setZoom(zooms[z]);
            TimeRuler& ruler = *line->getRuler(0);
            ruler.setFormat(format);
            // Called after both the zoom and the format are set, so that the spacing is worked out
            // for this pair and not the previous one.
            ruler.updateTickSpacing();
            auto bitmap = adoptRef(ZorvCreateBitmap(800, 32, kBitmapRGB24, 1));
            auto port = adoptRef(bitmap->createPort());
            // One flat colour, so the blank check passes only if the ruler itself draws something.
            port->fillRect(RectF(0, 0, 800, 32), Brush(Color(30, 34, 40)));
            ruler.draw(*port, *style, true, true, Rect(0, 0, 800, 32));
            port = nullptr;
            keepPicture(bitmap.get(), std::string("ruler-") + formats[format] + "-" + std::to_string(z));
        }
    std::printf("pictures of the time line: %s\n", std::filesystem::absolute(folder()).string().c_str());
}

} // namespace
} // namespace tz

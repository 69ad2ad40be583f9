// Pictures of the lyrics display in build/test/screenshots/lyrics, for looking at: the left and the centred
// display at three positions, the editor with its ruler in the grids "1/4", "Bars" and "Note Events"; none
// may be of one colour.
#include "foundation/objects/core/Variant.h"
#include "music/model/time/testing/ContextTesting.h"
#include "music/views/lyrics/LyricsDisplayModel.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "music/views/lyrics/LyricsView.h"
#include "music/views/lyrics/testing/LyricsFixtureHost.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build does not define a folder; being relative, it then depends on the directory
// the test is run from.
#define TZ_SCREENSHOT_DIR "screenshots"
#endif

namespace tz {
namespace {

using test::LyricsFixtureHost;
using test::setParameter;

const std::filesystem::path& folder() {
    static const std::filesystem::path path = std::filesystem::path(TZ_SCREENSHOT_DIR) / "lyrics";
    return path;
}

/** Two verses of syllables a quarter (half a second) apart, each verse's lines on notes, with a change to
    3/4 at bar 5; the setup in the show's colours. */
class LyricsPictures : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // Four bars of 4/4 take 16 quarters, so the change at quarter 16 falls on the start of bar
        // 5.
        test::setSignatures(*host->context, {{0, 4, 4}, {16, 3, 4}});
        // A "/" is no syllable but marks that the next one starts a new line.
        const std::vector<std::vector<const char*>> verses = {
            {"Morn", "ing", "light", "a", "cross", "the", "desk", "/", "six", "teen", "fa", "ders", "wait"},
            {"press", "play", "and", "let", "the", "me", "ters", "climb", "/", "ev", "ery", "chan", "nel"},
        };
        // One note of 0.4 s at each half second up to 19.5 s. The 24 syllables take the first
        // twelve seconds, so each of them starts on a note.
        std::vector<std::pair<double, double>> notes;
        for (int i = 0; i < 40; ++i)
            notes.push_back({i * 0.5, 0.4});
        LyricsEventList& list = host->addNotedRegion(0, 60, notes);
        double at = 0;
        bool paragraph = false;
        for (const auto& verse : verses) {
            std::uint32_t flags = paragraph ? std::uint32_t{LyricsEvent::kNewParagraph} : 0u;
            for (const char* text : verse) {
                if (std::string(text) == "/") {
                    // Replaces the flags for the next syllable and skips the step in time, so a
                    // line break leaves no gap in the song.
                    flags = LyricsEvent::kNewLine;
                    continue;
                }
                // These syllables are joined to the next one without a space, as "Morn" and "ing"
                // make "Morning".
                const bool continues = std::string(text) == "Morn" || std::string(text) == "six" ||
                                       std::string(text) == "fa" || std::string(text) == "me" ||
                                       std::string(text) == "ev" || std::string(text) == "chan";
                LyricsFixtureHost::syllable(
                    list, at, text, flags | (continues ? std::uint32_t{LyricsEvent::kWordContinues} : 0u));
                // The flags apply to one syllable only; without the reset each following word
                // would start a new line or paragraph as well.
                flags = 0;
                at += 0.5;
            }
            paragraph = true;
        }
        auto style = adoptRef(ZorvCreateVisualStyle("LyricsDisplayLeft"));
        style->setColor("textcolor.past", Color(0x8A, 0x8D, 0x96));
        style->setColor("textcolor.current", Color(0xFF, 0xD2, 0x4A));
        style->setColor("textcolor.future", Color(0xED, 0xED, 0xED));
        setup->applyTextColors(style.get());
        setup->resetColors();
        setup->setDisplayFontSize(24);
    }

    /** The view drawn at the transport position into a 480 × 160 picture named name. */
    void picture(const std::string& name, double seconds) {
        // Each picture gets its own model and view, while host and setup are shared, so parameters
        // set by the test hold for the pictures after it.
        auto model = makeRef<LyricsDisplayModelBase>(*host, *setup);
        auto* control = new LyricsView(Rect(0, 0, 480, 160), *model);
        ObjectRef<IView> view = adoptRef(control->getView());
        // A failed assertion leaves only this function, so the test goes on with the next picture.
        ASSERT_TRUE(view);
        LyricsDisplayStyle& look = model->getStyle();
        look.paddingLeft = 10;
        look.paddingRight = 10;
        // The editor gets more room above the text and between the lines, 26 instead of 6 and 2.4
        // instead of 1.2, because the ruler strips are drawn there.
        look.paddingTop = setup->isEditMode() ? 26 : 6;
        look.lineSpacing = setup->isEditMode() ? 2.4f : 1.2f;
        look.edit = Color(0xED, 0xED, 0xED).toArgb();
        look.editFont.size = 15;
        look.currentFontScale = 1.3f;
        look.currentFontStyle = Font::kBold;
        // Comes after the changes to the look, which are made directly in the model's style, and
        // before the position is followed.
        control->updateLayout();
        control->followTransport(seconds);
        // Delivers the signals still waiting, so that the drawing below shows their effect.
        ZorvGetSignalHandler().pump();
        auto bitmap = adoptRef(ZorvCreateBitmap(480, 160, kBitmapRGB24, 1));
        {
            // The inner block releases the port before the pixels are read and the picture is
            // written.
            auto port = adoptRef(bitmap->createPort());
            // Fills the whole bitmap with one colour, so a second colour found below can only come
            // from the view.
            port->fillRect(RectF(0, 0, 480, 160), Brush(Color(0x2A, 0x2D, 0x35)));
            ViewEvent draw;
            draw.port = port.get();
            draw.rect = Rect(0, 0, 480, 160);
            control->draw(draw);
        }
        std::set<std::uint32_t> colours;
        // Looks at every second row but at each pixel in it, which is enough to meet the strokes
        // of the letters.
        for (std::int32_t y = 0; y < bitmap->getPixelHeight(); y += 2)
            for (std::int32_t x = 0; x < bitmap->getPixelWidth(); x++)
                colours.insert(bitmap->getPixel(x, y).toWord());
        EXPECT_GT(colours.size(), 1u) << name << " is blank";
        // The error is not checked here: if the folder cannot be made, writing the picture fails
        // and reports the path.
        std::error_code error;
        std::filesystem::create_directories(folder(), error);
        const std::filesystem::path path = folder() / (name + ".png");
        EXPECT_TRUE(ZorvWritePngFile(bitmap.get(), path.string().c_str())) << path;
    }

    ObjectRef<LyricsFixtureHost> host = makeRef<LyricsFixtureHost>();
    ObjectRef<LyricsDisplaySetup> setup = makeRef<LyricsDisplaySetup>();
};

TEST_F(LyricsPictures, DisplaysAndEditors) {
    setParameter(*setup, "enlargeCurrentText", Variant(1));
    for (const bool centred : {false, true}) {
        setParameter(*setup, "displayCentered", Variant(centred ? 1 : 0));
        // With a syllable each half second these times fall on "light", "ders" and "ery", in the
        // first line, the second line and the second verse. Ten times the position goes into the
        // name, so 1.2 gives "left-at-12".
        for (const double at : {1.2, 5.2, 10.7})
            picture(std::string(centred ? "centred" : "left") + "-at-" +
                        std::to_string(static_cast<int>(at * 10)),
                    at);
    }
    // The setup still holds the values of the loop above, which ended with the centred display, so
    // this is switched back before the editor is drawn.
    setParameter(*setup, "displayCentered", Variant(0));
    setParameter(*setup, "editMode", Variant(1));
    setParameter(*setup, "showRuler", Variant(1));
    const struct {
        std::int32_t grid;
        const char* name;
    } grids[] = {{3, "editor-quarters"}, {1, "editor-bars"}, {0, "editor-notes"}};
    for (const auto& grid : grids) {
        setParameter(*setup, "gridlist", Variant(grid.grid));
        picture(grid.name, 3);
    }
    std::printf("pictures of the lyrics display: %s\n", std::filesystem::absolute(folder()).string().c_str());
}

} // namespace
} // namespace tz

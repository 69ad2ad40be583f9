// Theme cursors reach the window back end: a name becomes the theme's image or system cursor, and what
// the theme does not have shows the arrow.
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ThemeCursors.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

namespace tz {
namespace {

// A theme stub that answers cursor lookups from a map and gives null for styles, images and views.
class CursorTheme final : public Counted<ITheme> {
public:
    // The bitmap is made in the initializer because the constructor body hands its raw pointer to
    // the "Grab" entry.
    CursorTheme() : grab(adoptRef(ZorvCreateBitmap(16, 16, kBitmapARGB32, 1))) {
        cursors["Hand"].systemCursor = 11;
        cursors["Text"].systemCursor = 1;
        cursors["Grab"].image = grab.get();
        cursors["Grab"].hotSpot = Point(8, 8);
        cursors["Strange"].systemCursor = 999;
    }
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    IView* createView(const char*, IUnknown*) override { return nullptr; }
    // An unknown name returns false and leaves the caller's cursor as it was.
    bool getCursor(const char* name, ThemeCursor& cursor) const override {
        auto found = cursors.find(name);
        if (found == cursors.end()) return false;
        cursor = found->second;
        return true;
    }

    ObjectRef<IBitmap> grab;
    // std::less<> lets find compare the C string directly without building a std::string, so a
    // null name must not get as far as the lookup.
    std::map<std::string, ThemeCursor, std::less<>> cursors;
};

struct CursorCase {
    const char* what;
    const char* name;
    bool withTheme;
    bool found;
    std::int32_t shown; // the headless back end's record: a system number or kImageCursor
};

std::ostream& operator<<(std::ostream& out, const CursorCase& c) { return out << c.what; }

class ThemeCursorTest : public test::GUITest {
protected:
    ObjectRef<CursorTheme> theme = makeRef<CursorTheme>();
};

class ThemeCursorMapping : public ThemeCursorTest, public testing::WithParamInterface<CursorCase> {};

TEST_P(ThemeCursorMapping, ANameShowsTheThemesCursorElseTheArrow) {
    const CursorCase& c = GetParam();
    // Something else first, so that an arrow shown is the answer, not what was there.
    ZorvShowThemeCursor(theme.get(), "Text");
    ASSERT_EQ(backend->getCursor(), 1);
    // The result tells whether the theme had the name, but the cursor changes either way:
    // "Nothing" returns false and still takes the back end from 1 to 0.
    EXPECT_EQ(ZorvShowThemeCursor(c.withTheme ? theme.get() : nullptr, c.name), c.found);
    EXPECT_EQ(backend->getCursor(), c.shown);
}

// The last three cases fail for different reasons: a name not in the map, a null name and a null
// theme. "Hand" is used without a theme because the theme would know it, so the arrow can come
// only from the missing theme.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThemeCursorMapping,
    testing::Values(CursorCase{"system cursor", "Hand", true, true, 11},
                    CursorCase{"image cursor", "Grab", true, true, HeadlessBackend::kImageCursor},
                    CursorCase{"number passed on for the back end to judge", "Strange", true, true, 999},
                    CursorCase{"unknown name", "Nothing", true, false, 0},
                    CursorCase{"no name", nullptr, true, false, 0},
                    CursorCase{"no theme", "Hand", false, false, 0}),
    test::CaseName{});

// Starts from an image cursor, so the reset has to replace an image and not just another system
// number.
TEST_F(ThemeCursorTest, AResetShowsTheArrow) {
    ZorvShowThemeCursor(theme.get(), "Grab");
    ASSERT_EQ(backend->getCursor(), HeadlessBackend::kImageCursor);
    ZorvResetCursor();
    EXPECT_EQ(backend->getCursor(), 0);
}

} // namespace
} // namespace tz

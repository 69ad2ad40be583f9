/*
 * Checks where EditCursor and CrossHairCursor put their sprites, when they create, show and hide
 * them, and how they find their colour. The fixture swaps the plug-in manager's sprite factory for
 * one that makes RecordingSprite objects, so the calls a cursor makes end up as text in one log,
 * in order. The tests drive a cursor through position, width, visibility and attach, then compare
 * the log, the sprites' rectangles or their drawables. The view measures 200 by 100, which gives
 * the far edges of the expected rectangles.
 */
#include "library/editing/tools/EditCursor.h"

#include "library/editing/tools/testing/ToolTesting.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

std::string text(const Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

/** A sprite that writes what it is told into a shared log ("construct 0,0,1,100", "show", "rect ..."). */
class RecordingSprite : public Counted<ISprite> {
public:
    explicit RecordingSprite(std::vector<std::string>& log) : log(log) {}
    // Keeps the rectangle and a reference to the drawable, because tests read both from the sprite
    // later; the view and the flags go unrecorded.
    bool construct(IView*, const Rect& r, IDrawable* d, std::uint32_t) override {
        rect = r;
        drawable = retainRef(d);
        log.push_back("construct " + text(r));
        return true;
    }
    void show() override {
        visible = true;
        log.push_back("show");
    }
    void hide() override {
        visible = false;
        log.push_back("hide");
    }
    void setRect(const Rect& r) override {
        rect = r;
        log.push_back("rect " + text(r));
    }
    void moveTo(const Point& p) override {
        // Shifts by the distance from the present corner, so the size stays: 30,0,32,100 moved to
        // (50,0) shifts by 20 and 0 and gives 50,0,52,100.
        rect.offset(p.x - rect.left, p.y - rect.top);
        log.push_back("move " + text(rect));
    }
    bool isVisible() const override { return visible; }
    Rect getRect() const override { return rect; }
    void setDrawable(IDrawable* d) override { drawable = retainRef(d); }
    IView* getView() const override { return nullptr; }

    std::vector<std::string>& log;
    Rect rect;
    bool visible = false;
    ObjectRef<IDrawable> drawable;
};

/** Knows colour number 3 only. */
class ColorTheme : public test::CountingTheme {
public:
    Color getColorByNumber(std::int32_t number, Color fallback) const override {
        return number == 3 ? Color(10, 20, 30, 128) : fallback;
    }
};

class EditCursorTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        registerEditCursorClasses();
        // The stock factory has to go first, so that a cursor asking for kSpriteClass gets a
        // recording sprite.
        ZorvGetPlugInManager().unregisterFactory(kSpriteClass);
        ZorvGetPlugInManager().registerFactory(kSpriteClass, [this]() -> IUnknown* {
            auto* sprite = new RecordingSprite(log);
            // The list takes a reference of its own besides the one handed to the caller, so a
            // test can still read a sprite the cursor has let go.
            sprites.emplace_back(sprite);
            return static_cast<ISprite*>(sprite);
        });
        view = makeView(Rect(0, 0, 200, 100));
        VariantData value;
        value.type = VariantData::kObject;
        // A reinterpret_cast does not adjust the address, so the static_cast selects the ITheme
        // base first; whoever reads the property has to treat the pointer as that interface.
        value.object = reinterpret_cast<IScriptable*>(static_cast<ITheme*>(theme.get()));
        view->setProperty(kViewTheme, value);
    }
    void TearDown() override {
        // The factory set in SetUp captures this fixture, so it must not stay registered once the
        // fixture is gone.
        ZorvGetPlugInManager().unregisterFactory(kSpriteClass);
        ZorvGetPlugInManager().registerFactory(kSpriteClass,
                                               [] { return static_cast<IUnknown*>(ZorvCreateSprite()); });
        GUITest::TearDown();
    }

    void setCursorColor(Color color) {
        style = adoptRef(ZorvCreateVisualStyle("cursor"));
        style->setColor("cursorcolor", color);
        VariantData value;
        value.type = VariantData::kObject;
        value.object = reinterpret_cast<IScriptable*>(style.get());
        view->setProperty(kViewVisualStyle, value);
    }
    /** Puts the view into a window. */
    void intoWindow() {
        window = makeWindow(Rect(0, 0, 400, 300));
        window->addChild(view.get());
    }
    RecordingSprite& sprite(std::size_t index) { return *sprites.at(index); }
    // The cast is unchecked: it holds only as long as the cursors paint with a SolidDrawable. A
    // sprite without a drawable gives null.
    auto drawableOf(std::size_t index) { return static_cast<SolidDrawable*>(sprite(index).drawable.get()); }

    std::vector<std::string> log;
    std::vector<ObjectRef<RecordingSprite>> sprites;
    ObjectRef<ColorTheme> theme = makeRef<ColorTheme>();
    ObjectRef<IVisualStyle> style;
    ObjectRef<IView> view;
    ObjectRef<IView> window;
};

TEST_F(EditCursorTest, BarPlacesItsSpriteAtXOverTheViewHeight) {
    auto cursor = makeRef<EditCursor>(view.get());
    cursor->setWidth(2);
    cursor->setPosition(Point(30, 7));
    EXPECT_TRUE(log.empty()) << "detached: the position is only stored";
    cursor->setVisible(false);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(cursor->isVisible());

    cursor->attach();
    cursor->attach();
    // Left is x 30, right is 30 plus the width 2, and the bottom is the view's height; the y of 7
    // plays no part.
    EXPECT_EQ(log, (std::vector<std::string>{"construct 30,0,32,100", "show"})) << "one sprite";
    EXPECT_TRUE(cursor->isVisible());
    cursor->setPosition(Point(50, 7));
    EXPECT_EQ(log.back(), "move 50,0,52,100");
    view->setSize(Rect(0, 0, 200, 60), 0);
    // The sprite keeps its old height until update() reads the view's size again.
    cursor->update();
    EXPECT_EQ(log.back(), "rect 50,0,52,60");
    cursor->setVisible(false);
    EXPECT_EQ(log.back(), "hide");
    cursor->detach();
    EXPECT_EQ(cursor->getSprite(), nullptr);
    log.clear();
    cursor->setVisible(true);
    // Position and width survive the detach. The view is still in no window, which does not hold
    // the bar back, unlike the cross hair in the next test.
    EXPECT_EQ(log, (std::vector<std::string>{"construct 50,0,52,60", "show"})) << "visible attaches";

    auto copy = adoptRef(static_cast<EditCursor*>(cursor->clone()));
    EXPECT_EQ(copy->getSprite(), nullptr) << "a copy has no sprite until attached";
    EXPECT_EQ(copy->getX(), 50);
}

TEST_F(EditCursorTest, CrossHairLinesCrossAtThePointAndShareOneDrawable) {
    auto cursor = makeRef<CrossHairCursor>(view.get());
    cursor->setVisible(true);
    EXPECT_TRUE(sprites.empty()) << "not in a window: the flag only";
    cursor->setPosition(Point(40, 25));
    intoWindow();
    cursor->attach();
    ASSERT_EQ(sprites.size(), 2u);
    // Sprite 0 is the horizontal line and sprite 1 the vertical one, in order of creation; with
    // the initial width of 1 the lines cover y 25 to 26 and x 40 to 41.
    EXPECT_EQ(text(sprite(0).rect), "0,25,200,26");
    EXPECT_EQ(text(sprite(1).rect), "40,0,41,100");
    EXPECT_EQ(sprite(0).drawable.get(), sprite(1).drawable.get());

    log.clear();
    cursor->setVisible(true);
    EXPECT_TRUE(log.empty()) << "the value it has already: nothing";
    cursor->setWidth(3);
    cursor->setPosition(Point(5, 6));
    EXPECT_EQ(text(sprite(0).rect), "0,6,200,9");
    EXPECT_EQ(text(sprite(1).rect), "5,0,8,100");

    cursor->setVisible(false);
    EXPECT_EQ(cursor->getHorizontal(), nullptr);
    EXPECT_EQ(cursor->getVertical(), nullptr);
    // The log has one "rect" per line for two setter calls: setWidth() alone touches no sprite,
    // and the new width of 3 takes effect with the next position.
    EXPECT_EQ(log, (std::vector<std::string>{"rect 0,6,200,9", "rect 5,0,8,100", "hide", "hide"}));
}

TEST_F(EditCursorTest, ColourComesFromTheStyleElseThemeColourThreeAndIsMadeOpaque) {
    ASSERT_EQ(getEditCursorSpriteClass(), kSpriteClass) << "no graphics helper here";
    struct Case {
        const char* what;
        bool styled;
        Color expected;
        float opacity;
    };
    // The unstyled row has to come first, since the style set for the second stays on the view.
    // The factor is 1/255, so alpha 128 becomes an opacity of about 0.502 while the colour itself
    // gets alpha 255.
    const Case cases[] = {
        {"theme colour 3, half transparent", false, Color(10, 20, 30, 255), 128 * 0.003921569f},
        {"style's cursorcolor", true, Color(200, 0, 0, 255), 1.0f},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        if (row.styled) setCursorColor(Color(200, 0, 0, 255));
        // Drops the previous row's sprite so that index 0 is the one made in this row.
        sprites.clear();
        auto cursor = makeRef<EditCursor>(view.get());
        cursor->attach();
        ASSERT_EQ(sprites.size(), 1u);
        SolidDrawable* drawable = drawableOf(0);
        ASSERT_NE(drawable, nullptr);
        EXPECT_EQ(drawable->getColor(), row.expected);
        EXPECT_FLOAT_EQ(drawable->getOpacity(), row.opacity);
    }
}

TEST_F(EditCursorTest, SpriteClassIsChosenOncePerProcess) {
    const UID first = getEditCursorSpriteClass();
    std::int32_t helperRequests = 0;
    constexpr UID helper{0x7D5EDF01, 0x7830, 0x420C, 0xBE, 0x12, 0x54, 0x12, 0xE5, 0xC2, 0x20, 0x69};
    // The lambda refers to a local counter, so the factory must be unregistered before the test
    // returns; the checks in between are EXPECTs, which do not leave the function early.
    ZorvGetPlugInManager().registerFactory(helper, [&]() -> IUnknown* {
        ++helperRequests;
        return nullptr;
    });
    auto cursor = makeRef<EditCursor>(view.get());
    cursor->attach();
    EXPECT_EQ(getEditCursorSpriteClass(), first);
    EXPECT_EQ(helperRequests, 0) << "the helper is not asked again";
    ZorvGetPlugInManager().unregisterFactory(helper);
}

} // namespace
} // namespace tz

/*
 * Exercises the drag handlers and their sprite drawable against a real window and view, with fakes
 * for the session, the dragged items and the theme. The fixture gives the view a theme whose one
 * style the tests can change before a handler first asks for its drawable. Sprite tests add rows,
 * build the sprite, then send events and compare its rectangle. Event tests use handlers that
 * write each call into a shared log, so the order of calls along a chain of targets can be
 * compared as a whole.
 */
#include "framework/controls/drag/DragHandler.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/services/Services.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

/** A drag session with a chosen input device; remembers the result set. */
class FakeDragSession : public Counted<IDragSession> {
public:
    explicit FakeDragSession(std::int32_t device = kMouseDevice) : device(device) {}
    std::int32_t getDeviceKind() const override { return device; }
    IUnknown* getItems() const override { return nullptr; }
    std::int32_t getResult() const override { return result; }
    void setResult(std::int32_t value) override { result = value; }
    IUnknown* getSource() const override { return nullptr; }
    IDragHandler* getDragHandler() const override { return nullptr; }
    IDragHandler* getTargetHandler() const override { return nullptr; }
    void setTargetHandler(IDragHandler*) override {}

    std::int32_t device;
    // Starts as a copy, so that a handler refusing the drop visibly changes it to kDropNone.
    std::int32_t result = kDropCopy;
};

/** A list of dragged items. */
class FakeItems : public Counted<IDragItems> {
public:
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    // The index is not checked: it must be below countItems.
    IUnknown* getItem(std::int32_t index) const override {
        return items[static_cast<std::size_t>(index)].get();
    }
    std::vector<ObjectRef<IUnknown>> items;
};

/** A theme with one style, "Standard.Sprite". */
class SpriteTheme : public Counted<ITheme> {
public:
    // adoptRef takes over the count of the newly made style, so the theme is its owner.
    SpriteTheme() : style(adoptRef(ZorvCreateVisualStyle("Standard.Sprite"))) {}
    IVisualStyle* getStyle(const char* name) const override {
        return std::string(name) == "Standard.Sprite" ? style.get() : nullptr;
    }
    IImage* getImage(const char*) const override { return nullptr; }
    IView* createView(const char*, IUnknown*) override { return nullptr; }

    ObjectRef<IVisualStyle> style;
};

/** A handler that records the events that reach it, gives help and keeps only images. */
class RecordingHandler : public DragHandler {
public:
    // The log is kept by reference and must outlive the handler; several handlers share one log to
    // record their common order.
    RecordingHandler(IView* view, std::vector<std::string>& log, const char* name)
        : DragHandler(view), log(log), name(name) {}

    // Each override logs before it calls the base, which passes the event on. A handler's own
    // entry therefore stands before those of its target.
    bool dragEnter(DragEvent& event) override {
        log.push_back(name + " enter");
        return DragHandler::dragEnter(event);
    }
    bool dragOver(DragEvent& event) override {
        // The position is logged as received, so the offset given to setTarget shows up in the
        // target's entry.
        log.push_back(name + " over " + std::to_string(event.position.x) + "," +
                      std::to_string(event.position.y));
        return DragHandler::dragOver(event);
    }
    bool drop(DragEvent& event) override {
        log.push_back(name + " drop");
        return DragHandler::drop(event);
    }
    void dragEnd() override {
        log.push_back(name + " end");
        DragHandler::dragEnd();
    }
    bool getHelp(IHelpInformation& information) override {
        log.push_back(name + " help");
        information.addEntry(1, 0, String("Drop here").getText());
        return true;
    }
    // Answering null refuses the element. The queried interface comes with a count that adoptRef
    // takes over, and the object answered holds a count of its own.
    ObjectRef<IUnknown> convertItem(IUnknown* element, IUnknown*) override {
        ObjectRef<IImage> image = element ? adoptRef(tz::queryInterface<IImage>(element)) : nullptr;
        return ObjectRef<IUnknown>(image.get());
    }

    std::vector<std::string>& log;
    std::string name;
};

class DragHandlerTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // The help manager lives outside the fixture. It is reset here and in TearDown so that a
        // test does not begin with help left by another.
        ZorvResetHelpManager();
        window = makeWindow(Rect(0, 0, 400, 300));
        view = makeView(Rect(0, 0, 400, 300));
        window->addChild(view.get());
        theme = makeRef<SpriteTheme>();
        // The handler looks up "Standard.Sprite" in the theme of its view, so the fake theme is
        // set as the view's kViewTheme property.
        VariantData value;
        value.type = VariantData::kObject;
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(theme.get()));
        view->setProperty(kViewTheme, value);
    }
    void TearDown() override {
        ZorvResetHelpManager();
        GUITest::TearDown();
    }

    static DragEvent eventAt(IDragSession* session, std::int32_t x, std::int32_t y,
                             std::int32_t type = DragEvent::kOver) {
        DragEvent event;
        event.type = type;
        event.session = session;
        event.position = Point(x, y);
        return event;
    }
    static ObjectRef<IImage> icon() { return adoptRef<IImage>(ZorvCreateBitmap(8, 8, kBitmapARGB32, 1)); }
    // Row texts in drawing order, which is the sorted order and not necessarily that of the calls.
    static std::vector<std::string> texts(const StandardSpriteDrawable& drawable) {
        std::vector<std::string> result;
        for (const auto& row : drawable.getRows())
            result.push_back(row.text.toUTF8());
        return result;
    }

    ObjectRef<IView> window;
    ObjectRef<IView> view;
    ObjectRef<SpriteTheme> theme;
};

// The limit counts calls, not rows. With 150 calls the first 100 add their text, call 101 adds
// "..." and the other 49 add nothing, which leaves 101 rows while getTextRowCount answers 150.
TEST_F(DragHandlerTest, TextRowsStopAtAHundredAndOneEllipsis) {
    struct Case {
        const char* what;
        std::int32_t calls;
        std::size_t rows;
        const char* last;
    };
    const std::vector<Case> cases = {
        {"a few", 3, 3, "text 3"},
        {"exactly a hundred", 100, 100, "text 100"},
        {"one more", 101, 101, "..."},
        {"a hundred and fifty", 150, 101, "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new handler for each case, since the count of text rows goes on for as long as the
        // handler lives.
        auto handler = makeRef<DragHandler>(view.get());
        for (std::int32_t i = 1; i <= c.calls; ++i)
            handler->addSpriteText(String::fromUTF8("text " + std::to_string(i)), 0);
        StandardSpriteDrawable* drawable = handler->getSpriteDrawable();
        ASSERT_TRUE(drawable);
        ASSERT_EQ(drawable->getRows().size(), c.rows);
        EXPECT_EQ(drawable->getRows().back().text.toUTF8(), c.last);
        // All rows have order 0, so the first one added must still be in front.
        EXPECT_EQ(drawable->getRows().front().text.toUTF8(), "text 1");
        EXPECT_EQ(handler->getTextRowCount(), c.calls);
        for (const auto& row : drawable->getRows()) {
            EXPECT_TRUE(row.font.isBold());
            EXPECT_FALSE(row.icon);
        }
    }
}

// buildSprite moves a lone icon into a leading row of its own, drawn large, with the texts to its
// right. A title row beside the item does not prevent this, but a second row with an icon does.
// Promotion adds one row: a title and one item become three rows.
TEST_F(DragHandlerTest, OneItemWithAnIconIsShownWithALargeIcon) {
    struct Case {
        const char* what;
        bool titleText;     // an addSpriteText row
        std::int32_t icons; // rows of a plain font with an icon
        std::int32_t plain; // rows of a plain font without icon
        std::size_t rows;   // after building
        bool promoted;
    };
    const std::vector<Case> cases = {
        {"one row with an icon", false, 1, 0, 2, true},
        {"title text and a row with an icon", true, 1, 0, 3, true},
        {"two rows with icons", false, 2, 0, 2, false},
        {"two title texts", true, 0, 0, 2, false},
        {"one title text alone", true, 0, 0, 1, false},
        {"a plain row without icon", false, 0, 1, 1, false},
        {"three rows", true, 2, 0, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto handler = makeRef<DragHandler>(view.get());
        // The reference held here lets the rows be read after buildSprite, whatever the handler
        // does with its own.
        ObjectRef<StandardSpriteDrawable> drawable(handler->getSpriteDrawable());
        ObjectRef<IImage> picture = icon();
        if (c.titleText) handler->addSpriteText("Title", 0);
        // This case is picked by its name, because titleText adds just one row. Renaming it in the
        // table alone would leave one row where two are expected.
        if (std::string(c.what) == "two title texts") handler->addSpriteText("Second", 0);
        for (std::int32_t i = 0; i < c.icons; ++i)
            drawable->addItem(picture.get(), "Item", 1, Font(), Brush());
        for (std::int32_t i = 0; i < c.plain; ++i)
            drawable->addItem(nullptr, "Item", 1, Font(), Brush());
        // Taken before building, to show below that a sprite without promotion gains no row.
        const std::size_t before = drawable->getRows().size();
        handler->buildSprite();
        ASSERT_EQ(drawable->getRows().size(), c.rows);
        const StandardSpriteDrawable::Row& first = drawable->getRows().front();
        if (c.promoted) {
            // The same image object is expected, not a copy: the icon moves to the leading row and
            // is gone from the others.
            EXPECT_EQ(first.icon.get(), picture.get());
            EXPECT_EQ(first.order, StandardSpriteDrawable::kLeadingOrder);
            EXPECT_EQ(first.flags,
                      StandardSpriteDrawable::kLargeIconRow | StandardSpriteDrawable::kContinueRight);
            // The leading row has no text of its own, so the large icon decides its height.
            EXPECT_EQ(first.rect.height(), 32);
            EXPECT_TRUE(first.text.isEmpty());
            // Every other row begins at the same left edge, one spacing after the icon, because
            // layout keeps x after a row flagged kContinueRight.
            for (std::size_t i = 1; i < drawable->getRows().size(); ++i) {
                EXPECT_FALSE(drawable->getRows()[i].icon) << i;
                EXPECT_EQ(drawable->getRows()[i].rect.left, first.rect.right + drawable->spacing) << i;
            }
        } else {
            EXPECT_EQ(drawable->getRows().size(), before);
            EXPECT_NE(first.order, StandardSpriteDrawable::kLeadingOrder);
        }
    }
}

// The pointer enters at (100, 100). The mouse offset (0, 30) puts the sprite's top-left corner at
// (100, 130), and the touch offset (0, -60) puts it at (100, 40), clear of the finger.
TEST_F(DragHandlerTest, TheSpriteIsStyledBuiltAndFollowsThePointerByDevice) {
    // Set before any handler exists, because the style is read once, when getSpriteDrawable makes
    // the drawable.
    theme->style->setMetric("margin", 5);
    theme->style->setColor("backcolor", Color(0, 0, 200));
    struct Case {
        const char* what;
        std::int32_t device;
        Point at;
    };
    const std::vector<Case> cases = {
        {"mouse: below the pointer", IDragSession::kMouseDevice, Point(100, 130)},
        {"touch: above the finger", IDragSession::kTouchDevice, Point(100, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto handler = makeRef<DragHandler>(view.get());
        handler->addSpriteText("Kick", 0);
        ObjectRef<StandardSpriteDrawable> drawable(handler->getSpriteDrawable());
        EXPECT_EQ(drawable->margin, 5);
        EXPECT_EQ(drawable->fillBrush.color, Color(0, 0, 200));
        handler->buildSprite();
        ASSERT_TRUE(handler->hasSprite());
        // The mouse offset holds in the touch case too at this point: the device is known only
        // from the session of an event.
        EXPECT_EQ(handler->getSpriteOffset(), DragHandler::kSpriteOffset);
        const Rect built = handler->getSprite()->getRect();
        EXPECT_EQ(built.width(), drawable->getSize().x);
        EXPECT_EQ(built.height(), drawable->getSize().y);

        auto session = makeRef<FakeDragSession>(c.device);
        DragEvent enter = eventAt(session.get(), 100, 100, DragEvent::kEnter);
        EXPECT_TRUE(handler->dragEnter(enter));
        EXPECT_EQ(handler->getSprite()->getRect().topLeft(), c.at);
        EXPECT_TRUE(handler->getSprite()->isVisible());

        DragEvent leave = eventAt(session.get(), 0, 0, DragEvent::kLeave);
        // Leaving hides the sprite but keeps it, so the handler still has one to show if the drag
        // comes back.
        EXPECT_TRUE(handler->dragLeave(leave));
        EXPECT_FALSE(handler->getSprite()->isVisible());
    }
}

// Changes a row's text while the sprite is on screen, going only through the sprite's view, as
// code without access to the drawable would. Sprite, view and drawable must agree on the size
// afterwards.
TEST_F(DragHandlerTest, RowTextsChangeThroughTheSpritesView) {
    auto handler = makeRef<DragHandler>(view.get());
    handler->addSpriteText("Export", 0);
    handler->addSpriteText("[x] Kick", 0);
    ObjectRef<StandardSpriteDrawable> drawable(handler->getSpriteDrawable()); // the sprite's, once built
    handler->buildSprite();
    ASSERT_TRUE(handler->hasSprite());
    ISprite* sprite = handler->getSprite();
    IView* spriteView = sprite->getView();
    ASSERT_NE(spriteView, nullptr);
    Variant shown;
    ASSERT_TRUE(spriteView->getProperty(shown, kViewDrawable));
    // The view hands out the very drawable that was filled, which is what lets the static
    // setItemText find the rows.
    EXPECT_TRUE(isSameObject(shown.asUnknown(), static_cast<IDrawable*>(drawable.get())));
    auto session = makeRef<FakeDragSession>();
    DragEvent enter = eventAt(session.get(), 100, 100, DragEvent::kEnter);
    handler->dragEnter(enter);
    ASSERT_TRUE(sprite->isVisible());
    // Read once the sprite is at the pointer, so that the corner can be compared after the text
    // has changed.
    const Rect before = sprite->getRect();

    // A longer text makes the sprite wider, in place; the sprite keeps that size as it moves.
    EXPECT_TRUE(StandardSpriteDrawable::setItemText(spriteView, 1, String("[  ] Kick and snare")));
    EXPECT_EQ(texts(*drawable), (std::vector<std::string>{"Export", "[  ] Kick and snare"}));
    const Rect after = sprite->getRect();
    EXPECT_EQ(after.topLeft(), before.topLeft());
    EXPECT_EQ(after.width(), drawable->getSize().x);
    EXPECT_GT(after.width(), before.width());
    // The change is made on the view, yet the sprite's own rectangle reported it above: both
    // describe one size.
    EXPECT_EQ(spriteView->getSize().width(), after.width());
    DragEvent over = eventAt(session.get(), 150, 120);
    handler->dragOver(over);
    // The pointer at (150, 120) plus the offset (0, 30) gives (150, 150). The size must be the new
    // one, not that from when the sprite was built.
    EXPECT_EQ(sprite->getRect(), Rect::fromSize(150, 150, after.width(), after.height()));

    // The same text, a row past the last, and views that draw no sprite drawable change nothing.
    EXPECT_FALSE(StandardSpriteDrawable::setItemText(spriteView, 1, String("[  ] Kick and snare")));
    // There are two rows, so index 2 is the first one out of range.
    EXPECT_FALSE(StandardSpriteDrawable::setItemText(spriteView, 2, String("more")));
    EXPECT_FALSE(StandardSpriteDrawable::setItemText(view.get(), 0, String("plain view")));
    EXPECT_FALSE(StandardSpriteDrawable::setItemText(nullptr, 0, String("none")));
    // A drawable of another class: the lookup finds an object on the view, but the cast to
    // StandardSpriteDrawable gives null.
    struct Plain final : Counted<IDrawable> {
        void draw(IGraphicsPort&, const Rect&) override {}
        float getOpacity() const override { return 1; }
        void update() override {}
    };
    ObjectRef<ISprite> foreign = adoptRef(ZorvCreateSprite());
    // Constructed without a drawable first, so the two failures are told apart: no drawable at
    // all, then one of the wrong class.
    ASSERT_TRUE(foreign->construct(view.get(), Rect(0, 0, 10, 10), nullptr, 0));
    EXPECT_FALSE(StandardSpriteDrawable::setItemText(foreign->getView(), 0, String("no drawable")));
    foreign->setDrawable(makeRef<Plain>().get());
    EXPECT_FALSE(StandardSpriteDrawable::setItemText(foreign->getView(), 0, String("another drawable")));
    DragEvent leave = eventAt(session.get(), 0, 0, DragEvent::kLeave);
    handler->dragLeave(leave);
}

// A handler without a view has no theme to read and nowhere to show a sprite. Its calls must still
// be harmless, and events still answer true.
TEST_F(DragHandlerTest, WithoutAViewNoStyleIsReadAndNoSpriteMade) {
    auto handler = makeRef<DragHandler>();
    handler->addSpriteText("Kick", 0);
    EXPECT_FALSE(handler->getSpriteDrawable());
    handler->buildSprite();
    EXPECT_FALSE(handler->hasSprite());
    auto session = makeRef<FakeDragSession>();
    DragEvent over = eventAt(session.get(), 5, 5);
    EXPECT_TRUE(handler->dragOver(over));
}

// setSpriteUpdating holds back buildSprite but not the adding of rows. The row added meanwhile is
// still there for the second build, which does make the sprite.
TEST_F(DragHandlerTest, WhileRowsAreRebuiltNoSpriteIsBuilt) {
    auto handler = makeRef<DragHandler>(view.get());
    handler->setSpriteUpdating(true);
    handler->addSpriteText("Kick", 0);
    handler->buildSprite();
    EXPECT_FALSE(handler->hasSprite());
    handler->setSpriteUpdating(false);
    handler->buildSprite();
    EXPECT_TRUE(handler->hasSprite());
}

// Refused items leave no gap. Two images and one other object are three dragged items, of which
// two are kept, and prepare answers true because at least one was.
TEST_F(DragHandlerTest, PrepareKeepsTheConvertedItemsAndAnswersWhetherAnyWasTaken) {
    std::vector<std::string> log;
    struct Case {
        const char* what;
        std::int32_t images;
        std::int32_t others;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"images and other objects", 2, 1, true},
        {"only other objects", 0, 2, false},
        {"nothing", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This handler accepts only images. The base class keeps each element as it is, so with it
        // the second case would be accepted too.
        auto handler = makeRef<RecordingHandler>(view.get(), log, "h");
        auto items = makeRef<FakeItems>();
        for (std::int32_t i = 0; i < c.images; ++i)
            items->items.push_back(ObjectRef<IUnknown>(icon().get()));
        for (std::int32_t i = 0; i < c.others; ++i)
            items->items.push_back(ObjectRef<IUnknown>(static_cast<IUnknown*>(makeRef<FakeItems>().get())));
        auto session = makeRef<FakeDragSession>();
        EXPECT_EQ(handler->prepare(static_cast<IDragItems*>(items.get()), session.get()), c.accepted);
        EXPECT_EQ(handler->getItems().size(), static_cast<std::size_t>(c.images));
    }
}

// outer passes each event on to inner. Both would give help if asked, so a missing "inner help" in
// the log shows that only the first handler of the chain was asked.
TEST_F(DragHandlerTest, EventsPassOnToTheTargetAndOnlyTheFirstHandlerShowsHelp) {
    // Help mode is switched on first, so that entering asks the handler for help at all.
    ZorvGetHelpManager().setHelpMode(true);
    std::vector<std::string> log;
    auto outer = makeRef<RecordingHandler>(view.get(), log, "outer");
    auto inner = makeRef<RecordingHandler>(view.get(), log, "inner");
    // The target sees positions moved by (10, -5): the pointer at (50, 60) reaches inner as (60,
    // 55).
    ASSERT_TRUE(outer->setTarget(inner.get(), Point(10, -5)));
    auto session = makeRef<FakeDragSession>();

    DragEvent enter = eventAt(session.get(), 50, 60, DragEvent::kEnter);
    outer->dragEnter(enter);
    ASSERT_TRUE(ZorvGetHelpManager().getShownInformation());
    EXPECT_STREQ(ZorvGetHelpManager().getShownInformation()->getText(0), "Drop here");
    DragEvent over = eventAt(session.get(), 50, 60);
    outer->dragOver(over);
    EXPECT_EQ(over.position, Point(50, 60)) << "the handler's own event is not moved";
    DragEvent dropped = eventAt(session.get(), 50, 60, DragEvent::kDrop);
    outer->drop(dropped);
    // The drop ends the display of help, before dragEnd is sent.
    EXPECT_FALSE(ZorvGetHelpManager().getShownInformation());
    outer->dragEnd();

    // Help is asked for between outer's entry and inner's, thus before the event is passed on, and
    // the dragOver that follows does not ask again.
    const std::vector<std::string> expected = {
        "outer enter", "outer help", "inner enter", "outer over 50,60", "inner over 60,55",
        "outer drop",  "inner drop", "outer end",   "inner end",
    };
    EXPECT_EQ(log, expected);
}

// Two ways of closing a circle are tried: a handler as its own target, and the last of the chain
// a, b, c pointing back to the first. Each gives one warning, two in all.
TEST_F(DragHandlerTest, ATargetLeadingBackToTheHandlerIsRefused) {
    std::vector<std::string> log;
    auto a = makeRef<RecordingHandler>(view.get(), log, "a");
    auto b = makeRef<RecordingHandler>(view.get(), log, "b");
    auto c = makeRef<RecordingHandler>(view.get(), log, "c");
    // Made before the first setTarget, so that it catches both warnings.
    DebugCapture capture;
    EXPECT_FALSE(a->setTarget(a.get()));
    ASSERT_TRUE(a->setTarget(b.get()));
    ASSERT_TRUE(b->setTarget(c.get()));
    EXPECT_FALSE(c->setTarget(a.get()));
    // A refused target is not kept, so c stays the end of the chain.
    EXPECT_FALSE(c->getTarget());
    EXPECT_EQ(capture.warnings().size(), 2u);

    // The chain stays finite: one enter reaches each handler once.
    auto session = makeRef<FakeDragSession>();
    DragEvent enter = eventAt(session.get(), 1, 1, DragEvent::kEnter);
    a->dragEnter(enter);
    // Help mode is not switched on in this test, so the log holds no help entries although these
    // handlers would give help.
    const std::vector<std::string> expected = {"a enter", "b enter", "c enter"};
    EXPECT_EQ(log, expected);
    a->setTarget(nullptr); // the chain a -> b -> c holds counts: let it go
}

// The classes are created by name, as the class list does it, which works only once they are
// registered. The test covers refusal, the registered variant and cloning.
TEST_F(DragHandlerTest, TheNullHandlerRefusesEveryDropAndShowsNoSprite) {
    registerDragHandlerClasses();
    ObjectRef<Object> made = adoptRef(ClassList::instance().createObject("NullDragHandler"));
    ASSERT_TRUE(made);
    auto* handler = unknown_cast<NullDragHandler>(made->asUnknown());
    ASSERT_TRUE(handler);
    EXPECT_TRUE(handler->isNullHandler());
    EXPECT_FALSE(makeRef<DragHandler>()->isNullHandler());
    for (const std::int32_t type : {DragEvent::kEnter, DragEvent::kOver}) {
        auto session = makeRef<FakeDragSession>();
        DragEvent event = eventAt(session.get(), 3, 3, type);
        // Both events must refuse: dragEnter of the null handler goes through its dragOver. True
        // means that the event was handled, and the refusal itself is the result set in the
        // session.
        EXPECT_TRUE(type == DragEvent::kEnter ? handler->dragEnter(event) : handler->dragOver(event));
        EXPECT_EQ(session->result, IDragSession::kDropNone) << type;
    }
    EXPECT_FALSE(handler->hasSprite());
    ObjectRef<Object> variant = adoptRef(ClassList::instance().createObject("DragHandlerVariant"));
    EXPECT_TRUE(variant && variant->canCast<DragHandler>());
    // A copy keeps its class: a null handler's clone still refuses.
    for (const Object* original : {made.get(), variant.get()}) {
        ObjectRef<Object> copy = adoptRef(original->clone());
        // Compares the addresses of the type information: equal ones mean that the clone has
        // exactly the class of the original, not just a common base.
        EXPECT_EQ(&copy->getTypeInfo(), &original->getTypeInfo()) << original->getTypeInfo().getClassName();
    }
    ObjectRef<Object> copied = adoptRef(handler->clone());
    auto* copy = unknown_cast<NullDragHandler>(copied->asUnknown());
    ASSERT_TRUE(copy);
    // A new session starts again at kDropCopy, so kDropNone below can only come from the copy.
    auto session = makeRef<FakeDragSession>();
    DragEvent over = eventAt(session.get(), 3, 3, DragEvent::kOver);
    EXPECT_TRUE(copy->dragOver(over));
    EXPECT_EQ(session->result, IDragSession::kDropNone);
}

} // namespace
} // namespace tz::test

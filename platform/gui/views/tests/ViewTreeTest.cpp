/*
 * Checks views through their interfaces: properties, the tree and its coordinates, sizes that
 * follow a parent, and scrolling. Arguments travel as tagged values that may own or borrow what
 * they carry, and counted helper objects show who holds a reference. Controllers and observers
 * write to one shared log, which tests clear right before the step they judge. Scroll positions
 * are the place of the content's top left corner in the scroll view, so scrolling right or down
 * makes them negative. Many tables run their cases on one view in sequence, so a case may start
 * from where the one before it ended.
 */
#include "platform/base/Counted.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/ScrollIntoView.h"
#include "platform/gui/views/ScrollPosition.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {
namespace {

/** An object answering one interface, as an object value carries it. */
class FaceObject : public tz::Counted<IUnknown> {
public:
    explicit FaceObject(const UID& face) : face(face) {}
    // The object claims an interface by identifier alone and has none of its methods. Tests may
    // pass it on, count its references and compare its address, but nothing may call a theme or
    // style method through the pointer. As usual for queryInterface, a successful answer carries a
    // reference that the caller must release.
    tresult queryInterface(const UID& iid, void** out) override {
        if (out && iid == face) {
            retain();
            *out = this;
            return kResultOk;
        }
        return Counted::queryInterface(iid, out);
    }
    std::int32_t count() const { return referenceCount(); }

private:
    const UID face;
};

/** A value as the framework's Variant lays it out, releasing what it owns. */
struct Value : VariantData {
    Value() = default;
    // Copying is ruled out because two values with the owned flag would both release the same
    // string or object.
    Value(const Value&) = delete;
    // The base is copied bit by bit, then the source is marked empty so that its destructor
    // releases nothing and the reference is given back once.
    Value(Value&& other) noexcept : VariantData(other) { other.type = kEmpty; }
    // Only a value with the owned flag releases anything; one that borrows leaves the count alone.
    // The object goes back through the same cast that objectOf used to store it.
    ~Value() {
        if (isOwned() && kind() == kString && string) string->release();
        if (isOwned() && kind() == kObject && object) reinterpret_cast<IUnknown*>(object)->release();
    }
    static Value integer(std::int64_t v) {
        Value value;
        value.type = kInt;
        value.intValue = v;
        return value;
    }
    static Value real(double v) {
        Value value;
        value.type = kFloat;
        value.floatValue = v;
        return value;
    }
    static Value text(const char* utf8) {
        Value value;
        // The creating call hands over a reference, and the owned flag makes the destructor give
        // it back.
        value.type = kString | kOwned;
        value.string = ZorvCreateStringFromCString(kEncodingUTF8, utf8, -1);
        return value;
    }
    /** Borrows the object, as a Variant set from an object's scripting face does. */
    static Value objectOf(IUnknown* o) {
        Value value;
        value.type = kObject;
        // The pointer is relabelled and not converted, so every reader has to cast it back to
        // IUnknown before using or comparing it.
        value.object = reinterpret_cast<IScriptable*>(o);
        return value;
    }
    std::string utf8() const {
        if (kind() != kString || !string) return "<not text>";
        // Holds up to 255 bytes and the closing zero, ample for the short texts used here.
        char buffer[256] = {};
        string->toCString(kEncodingUTF8, buffer, sizeof buffer);
        return buffer;
    }
};

enum class Kind { kEmpty, kInt, kFloat, kText, kTheme, kStyle, kObject15, kPlainObject };

// Object values borrow from the four references passed in, so those objects must outlive the value
// returned.
Value valueOf(Kind kind, FaceObject& theme, FaceObject& style, FaceObject& object15, FaceObject& plain) {
    switch (kind) {
    case Kind::kEmpty:
        return Value();
    case Kind::kInt:
        // A negative number shows that the sign survives the way in and out.
        return Value::integer(-7);
    case Kind::kFloat:
        // 41.9 tells truncation from rounding: a property that takes doubles must read back 41,
        // not 42.
        return Value::real(41.9);
    case Kind::kText:
        // Letters outside ASCII show that the text keeps its encoding.
        return Value::text("Grüße");
    case Kind::kTheme:
        return Value::objectOf(&theme);
    case Kind::kStyle:
        return Value::objectOf(&style);
    case Kind::kObject15:
        return Value::objectOf(&object15);
    case Kind::kPlainObject:
        return Value::objectOf(&plain);
    }
    // Every enumerator returns above, so this is reached only by a number outside the enumeration.
    return Value();
}

struct PropertyCase {
    const char* what;
    std::int32_t property;
    Kind kind;
    bool accepted;
    const char* readBack; // the value read after the set, as text ("" when not read)
};

std::string describe(const VariantData& value, FaceObject& theme, FaceObject& style, FaceObject& object15) {
    // kind() leaves out the owned flag, so owned and borrowed values meet the same cases.
    switch (value.kind()) {
    case VariantData::kEmpty:
        return "empty";
    case VariantData::kInt:
        return "int " + std::to_string(value.intValue);
    case VariantData::kFloat:
        return "float";
    case VariantData::kString:
        // The downcast holds only because the caller passes a Value; a bare VariantData must not
        // come here with text.
        return "text " + static_cast<const Value&>(value).utf8();
    default: {
        const auto* object = reinterpret_cast<IUnknown*>(value.object);
        return object == &theme      ? "theme"
               : object == &style    ? "style"
               : object == &object15 ? "object15"
                                     : "other";
    }
    }
}

class ViewPropertyTest : public GUITest, public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(ViewPropertyTest, SetThenGet) {
    const PropertyCase& c = GetParam();
    auto theme = makeRef<FaceObject>(ITheme::iid);
    auto style = makeRef<FaceObject>(IVisualStyle::iid);
    auto object15 = makeRef<FaceObject>(kViewObject15Interface);
    // This one answers neither the theme nor the style interface, so a property that wants either
    // has to refuse it.
    auto plain = makeRef<FaceObject>(IUnknown::iid);
    ObjectRef<IView> view = makeView(kUserControlViewClass);

    Value given = valueOf(c.kind, *theme, *style, *object15, *plain);
    EXPECT_EQ(view->setProperty(c.property, given), c.accepted);
    Value read;
    const bool known = view->getProperty(read, c.property);
    // A refused set on a known property still reads back, with the default it had before. An empty
    // readBack stands for a number the view does not know, where the get itself must fail; a known
    // but empty text is written "text ".
    EXPECT_EQ(known, std::strlen(c.readBack) != 0);
    if (known) {
        EXPECT_EQ(describe(read, *theme, *style, *object15), c.readBack);
        // The destructor of read releases on the strength of this flag, so a text or object
        // returned without it would leave a reference behind.
        EXPECT_TRUE(read.kind() == VariantData::kEmpty || read.kind() == VariantData::kInt || read.isOwned())
            << "a text or object read is the caller's to release";
    }
}

// Every settable number with every kind of value: the right kind is kept, any other refused and the
// property left as it was.
INSTANTIATE_TEST_SUITE_P(
    Properties, ViewPropertyTest,
    ::testing::Values(
        PropertyCase{"name text", kViewName, Kind::kText, true, "text Grüße"},
        PropertyCase{"name refuses an integer", kViewName, Kind::kInt, false, "text "},
        PropertyCase{"title text", kViewTitle, Kind::kText, true, "text Grüße"},
        PropertyCase{"title refuses an object", kViewTitle, Kind::kTheme, false, "text "},
        PropertyCase{"text text", kViewText, Kind::kText, true, "text Grüße"},
        PropertyCase{"text refuses empty", kViewText, Kind::kEmpty, false, "text "},
        PropertyCase{"style integer", kViewStyle, Kind::kInt, true, "int -7"},
        PropertyCase{"style refuses a double", kViewStyle, Kind::kFloat, false, "int 0"},
        PropertyCase{"style refuses text", kViewStyle, Kind::kText, false, "int 0"},
        PropertyCase{"theme object", kViewTheme, Kind::kTheme, true, "theme"},
        PropertyCase{"theme refuses an object without the theme face", kViewTheme, Kind::kPlainObject, false,
                     "empty"},
        PropertyCase{"theme refuses a visual style", kViewTheme, Kind::kStyle, false, "empty"},
        PropertyCase{"theme refuses text", kViewTheme, Kind::kText, false, "empty"},
        PropertyCase{"theme cleared by empty", kViewTheme, Kind::kEmpty, true, "empty"},
        PropertyCase{"visual style object", kViewVisualStyle, Kind::kStyle, true, "style"},
        PropertyCase{"visual style refuses a theme", kViewVisualStyle, Kind::kTheme, false, "empty"},
        PropertyCase{"property 15 object", kViewObject15, Kind::kObject15, true, "object15"},
        PropertyCase{"property 15 refuses other objects", kViewObject15, Kind::kPlainObject, false, "empty"},
        PropertyCase{"property 10 integer", kViewValue, Kind::kInt, true, "int -7"},
        PropertyCase{"property 10 truncates a double", kViewValue, Kind::kFloat, true, "int 41"},
        PropertyCase{"property 10 refuses text", kViewValue, Kind::kText, false, "int 0"},
        PropertyCase{"property 7 integer", kViewSizing, Kind::kInt, true, "int -7"},
        PropertyCase{"property 12 double", kViewTooltips, Kind::kFloat, true, "int 41"},
        PropertyCase{"property 13 refuses an object", kViewHover, Kind::kTheme, false, "int 0"},
        PropertyCase{"unknown number 6", 6, Kind::kInt, false, ""},
        PropertyCase{"unknown number 11", 11, Kind::kText, false, ""},
        PropertyCase{"negative number", -1, Kind::kInt, false, ""}),
    CaseName());

// The second word goes into the upper 32 bits. With 0x80000001 and 0x2 the result must be
// 0x0000000280000001; widening the first word as a signed number would fill the upper half with
// ones and lose the second word.
TEST_F(GUITest, StyleWordsPackUnsignedWithTheFirstInTheLowHalf) {
    struct Case {
        const char* what;
        std::uint32_t first;
        std::uint32_t second;
        std::uint64_t packed;
    };
    const Case cases[] = {
        {"plain words", 0x12, 0x3, 0x0000000300000012ull},
        {"first word with its top bit", 0x80000001u, 0x2, 0x0000000280000001ull},
        {"both top bits", 0xFFFFFFFFu, 0x80000000u, 0x80000000FFFFFFFFull},
        {"second word alone", 0, 0x400, 0x0000040000000000ull},
    };
    ObjectRef<IView> view = makeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int64_t packed = packViewStyle(c.first, c.second);
        // The packed number is signed and turns negative when the second word has its top bit set,
        // so the bits are compared as unsigned.
        EXPECT_EQ(static_cast<std::uint64_t>(packed), c.packed);
        ASSERT_TRUE(view->setProperty(kViewStyle, Value::integer(packed)));
        Value read;
        ASSERT_TRUE(view->getProperty(read, kViewStyle));
        EXPECT_EQ(firstStyleWord(read.intValue), c.first);
        EXPECT_EQ(secondStyleWord(read.intValue), c.second);
    }
}

TEST_F(GUITest, TextPropertiesKeepACopyAndObjectPropertiesAReference) {
    ObjectRef<IView> view = makeView();
    Value title = Value::text("before");
    ASSERT_TRUE(view->setProperty(kViewTitle, title));
    // Changes the very string that was passed in. A view that kept the pointer instead of a copy
    // would now read "before changed".
    title.string->appendCString(kEncodingASCII, " changed", -1);
    Value read;
    ASSERT_TRUE(view->getProperty(read, kViewTitle));
    EXPECT_EQ(read.utf8(), "before");

    auto theme = makeRef<FaceObject>(ITheme::iid);
    ASSERT_TRUE(view->setProperty(kViewTheme, Value::objectOf(theme)));
    // The temporary value only borrowed the theme, so the two references are the test's and the
    // view's.
    EXPECT_EQ(theme->count(), 2) << "the view keeps its own reference";
    view.reset();
    EXPECT_EQ(theme->count(), 1) << "and gives it back when it goes";
}

// Tree

TEST_F(GUITest, ChildrenAreKeptInOrderWithTheirOwnReference) {
    ObjectRef<IView> parent = makeView(Rect(0, 0, 100, 100));
    ObjectRef<IView> a = makeView(Rect(0, 0, 10, 10));
    ObjectRef<IView> b = makeView(Rect(10, 0, 20, 10));
    ObjectRef<IView> c = makeView(Rect(20, 0, 30, 10));
    ASSERT_TRUE(parent->addChild(a));
    ASSERT_TRUE(parent->addChild(c));
    // Index 1 puts b between a and c, which were added next to each other before it.
    ASSERT_TRUE(parent->insertChild(1, b));
    ASSERT_EQ(parent->countChildren(), 3);
    EXPECT_EQ(parent->getChild(0), a.get());
    EXPECT_EQ(parent->getChild(1), b.get());
    EXPECT_EQ(parent->getChild(2), c.get());
    EXPECT_EQ(parent->getChild(3), nullptr);
    EXPECT_EQ(parent->getChild(-1), nullptr);
    EXPECT_EQ(b->getParent(), parent.get());

    ObjectRef<IView> outsider = makeView();
    struct Refusal {
        const char* what;
        IView* child;
    };
    const Refusal refusals[] = {
        {"null", nullptr},
        {"a child already", a.get()},
        {"itself", parent.get()},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(parent->addChild(r.child));
    }
    // Accepting this would close a ring in which parent and child are above each other, and a walk
    // up the parents would never end.
    EXPECT_FALSE(a->addChild(parent)) << "a parent cannot become its child's child";
    EXPECT_FALSE(parent->removeChild(outsider));

    // The test gives up its reference, so the parent's is the last one. Once removeChild drops
    // that, weak points at nothing usable and must not be touched.
    IView* weak = b.get();
    b.reset();
    EXPECT_EQ(parent->getChild(1), weak) << "the parent keeps it alive";
    EXPECT_TRUE(parent->removeChild(weak)); // and drops it here
    EXPECT_EQ(parent->countChildren(), 2);
    EXPECT_EQ(a->getParent(), parent.get());
}

TEST_F(GUITest, ViewAtAPointIsTheTopmostVisibleOne) {
    ObjectRef<IView> root = makeView(Rect(0, 0, 100, 100));
    ObjectRef<IView> under = makeView(Rect(10, 10, 60, 60));
    ObjectRef<IView> over = makeView(Rect(40, 40, 90, 90));
    ObjectRef<IView> inner = makeView(Rect(5, 5, 15, 15)); // in over: 45..55 in root
    root->addChild(under);
    root->addChild(over);
    over->addChild(inner);
    struct Case {
        const char* what;
        Point at;
        bool deep;
        IView* expected;
    };
    // Right and bottom edges lie outside a rectangle, so (100, 100) misses a root of 100 x 100. At
    // (50, 50) both children match and the later one wins; with deep set the search goes on into
    // it and ends at inner, which covers 45 to 55 there.
    const Case cases[] = {
        {"only the lower child", {20, 20}, true, under.get()},
        {"where both overlap the later one", {50, 50}, false, over.get()},
        {"deep into the grandchild", {50, 50}, true, inner.get()},
        {"no child there", {95, 5}, true, root.get()},
        {"outside", {100, 100}, true, nullptr},
        {"negative", {-1, 5}, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(root->findViewAt(c.at, c.deep), c.expected);
    }
    // Hiding over takes inner out of the search as well, though inner itself is still visible, so
    // the lower child is found at the same point.
    over->setVisible(false);
    EXPECT_EQ(root->findViewAt(Point(50, 50), true), under.get()) << "a hidden view is not found";
}

// Conversions: a window at (200, 100) on the screen, a child at (10, 20), a grandchild at (5, 7) in it.
TEST_F(GUITest, ConversionsAddTheOffsetsOfEveryParentAtAnyScale) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        ObjectRef<IView> window = makeWindow(Rect(200, 100, 500, 400), scale);
        ObjectRef<IView> child = makeView(Rect(10, 20, 110, 120));
        ObjectRef<IView> grandchild = makeView(Rect(5, 7, 25, 27));
        window->addChild(child);
        child->addChild(grandchild);

        // (1, 2) + (5, 7) + (10, 20) = (16, 29) in the window, and the window's own (200, 100)
        // makes it (216, 129) on the screen. The same numbers hold at scale 2, so these
        // conversions do not multiply by the scale.
        EXPECT_EQ(grandchild->viewToWindow(Point(1, 2)), Point(16, 29));
        EXPECT_EQ(grandchild->windowToView(Point(16, 29)), Point(1, 2));
        EXPECT_EQ(grandchild->viewToScreen(Point(1, 2)), Point(216, 129));
        EXPECT_EQ(grandchild->screenToView(Point(216, 129)), Point(1, 2));
        // A point left of or above a view converts to negative coordinates and is not clipped.
        EXPECT_EQ(child->windowToView(Point(0, 0)), Point(-10, -20));
        EXPECT_EQ(window->viewToScreen(Point(0, 0)), Point(200, 100));
        EXPECT_EQ(grandchild->getContentScale(), scale);
        EXPECT_EQ(grandchild->getWindow(), window.get());
        EXPECT_TRUE(grandchild->isAttached());

        // Without a window above it the view falls back to scale 1, whatever scale it had while
        // attached.
        child->removeChild(grandchild);
        EXPECT_EQ(grandchild->getWindow(), nullptr);
        EXPECT_EQ(grandchild->viewToScreen(Point(1, 2)), Point(1, 2)) << "a loose view is its own window";
        EXPECT_EQ(grandchild->getContentScale(), 1.0f);
        gui.closeWindow(window);
    }
}

TEST_F(GUITest, SizeStaysWithinItsLimitsAndAnnouncesOnlyWithTheFlag) {
    ObjectRef<IView> view = makeView(Rect(0, 0, 50, 50));
    auto controller = control(view, "v");
    auto observer = makeRef<MessageRecorder>("o", log);
    subjectOf(view)->addObserver(observer);

    // The height has a minimum of 10 but no maximum, which is why a height of 5000 is accepted
    // below.
    view->setSizeLimits(Point(20, 10), Point(80, kNoSizeLimit));
    log.clear();
    struct Case {
        const char* what;
        Rect size;
        std::int32_t flags;
        Rect expected;
        Log heard;
    };
    // A limit moves the right or bottom edge and keeps the top left corner: 10 to 200 is 190 wide,
    // the maximum is 80, so the view ends at 90. The controller hears of an announced change
    // before the observer does. The last case repeats the size of the one before it, so the order
    // of these two matters.
    const Case cases[] = {
        {"quiet", Rect(5, 5, 65, 35), 0, Rect(5, 5, 65, 35), {}},
        {"announced", Rect(0, 0, 40, 40), kSizeAnnounce, Rect(0, 0, 40, 40), {"v:11/6", "o:sizeChanged"}},
        {"too narrow", Rect(0, 0, 5, 40), 0, Rect(0, 0, 20, 40), {}},
        {"too wide", Rect(10, 0, 200, 40), 0, Rect(10, 0, 90, 40), {}},
        {"no height limit", Rect(0, 0, 30, 5000), 0, Rect(0, 0, 30, 5000), {}},
        {"unchanged announces nothing", Rect(0, 0, 30, 5000), kSizeAnnounce, Rect(0, 0, 30, 5000), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        view->setSize(c.size, c.flags);
        EXPECT_EQ(view->getSize(), c.expected);
        EXPECT_EQ(log, c.heard);
    }
    subjectOf(view)->removeObserver(observer);
}

// A child keeps its distance to the parent's edges it is attached to, from where it was put: a parent that
// shrinks below the child's minimum and grows back leaves it exactly where the same size put it before.
TEST_F(GUITest, ChildrenFollowTheParentsSizeByTheirSizingBits) {
    struct Case {
        const char* what;
        std::int64_t sizing;
        Rect grown;  // the parent from 100 x 100 to 200 x 150
        Rect shrunk; // then to 40 x 40 (the child's minimum is 15 x 15)
    };
    // The child starts 10 from the left and 70 from the right. Attached right, it ends at 200 - 70
    // = 130, and in a parent 40 wide at -30. Attached on both sides, that would leave it no width,
    // so its minimum makes it 10 to 25. Centred, it keeps its middle 30 before the parent's: 100 -
    // 30 = 70, so 60 to 80. In proportion, 4 to 12 is below the minimum and becomes 4 to 19.
    const Case cases[] = {
        {"none stays", 0, Rect(10, 10, 30, 30), Rect(10, 10, 30, 30)},
        {"left and top stay", kAttachLeft | kAttachTop, Rect(10, 10, 30, 30), Rect(10, 10, 30, 30)},
        {"right moves", kAttachRight, Rect(110, 10, 130, 30), Rect(-50, 10, -30, 30)},
        {"left and right widen", kAttachLeft | kAttachRight, Rect(10, 10, 130, 30), Rect(10, 10, 25, 30)},
        {"bottom moves", kAttachBottom, Rect(10, 60, 30, 80), Rect(10, -50, 30, -30)},
        {"all fill", kAttachAll, Rect(10, 10, 130, 80), Rect(10, 10, 25, 25)},
        {"centred", kAttachHCentre | kAttachVCentre, Rect(60, 35, 80, 55), Rect(-20, -20, 0, 0)},
        {"in proportion", kAttachGrow, Rect(20, 15, 60, 45), Rect(4, 4, 19, 19)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<IView> parent = makeView(Rect(0, 0, 100, 100));
        ObjectRef<IView> child = makeView(Rect(10, 10, 30, 30));
        ObjectRef<IView> inner = makeView(Rect(0, 0, 20, 20));
        child->setSizeLimits(Point(15, 15), Point(kNoSizeLimit, kNoSizeLimit));
        child->setProperty(kViewSizing, Value::integer(c.sizing));
        // The grandchild fills the child exactly, so its size shows whether a change is carried on
        // below the first level.
        inner->setProperty(kViewSizing, Value::integer(kAttachAll));
        ASSERT_TRUE(child->addChild(inner));
        ASSERT_TRUE(parent->addChild(child));
        parent->setSize(Rect(0, 0, 200, 150), 0);
        EXPECT_EQ(child->getSize(), c.grown);
        EXPECT_EQ(inner->getSize(), Rect(0, 0, c.grown.width(), c.grown.height())) << "the child's own child";
        parent->setSize(Rect(0, 0, 40, 40), 0);
        EXPECT_EQ(child->getSize(), c.shrunk);
        // The distances must come from the original placement. Taken from the shrunken 10 to 25 in
        // 40, a child attached on both sides would keep 15 to the right and end at 185 instead of
        // 130.
        parent->setSize(Rect(0, 0, 200, 150), 0);
        EXPECT_EQ(child->getSize(), c.grown) << "back where the same size put it";
        parent->setSize(Rect(0, 0, 100, 100), 0);
        EXPECT_EQ(child->getSize(), Rect(10, 10, 30, 30));
    }
}

TEST_F(GUITest, AFollowingChildIsToldOfItsSizeAsItsParentWas) {
    ObjectRef<IView> parent = makeView(Rect(0, 0, 100, 100));
    ObjectRef<IView> child = makeView(Rect(0, 0, 100, 100));
    child->setProperty(kViewSizing, Value::integer(kAttachAll));
    ASSERT_TRUE(parent->addChild(child));
    auto controller = control(child, "c");
    // Drops what attaching and setting up wrote, so that the empty log after the quiet change
    // means something.
    log.clear();
    parent->setSize(Rect(0, 0, 120, 100), 0);
    EXPECT_EQ(log, Log{}) << "a quiet change stays quiet";
    parent->setSize(Rect(0, 0, 140, 100), kSizeAnnounce);
    EXPECT_EQ(log, Log{"c:11/6"});
    // A size set directly replaces the remembered distances: in 140 x 100 the child is now 90 from
    // the right and 50 from the bottom, and a width of 150 gives 60 x 50.
    child->setSize(Rect(0, 0, 50, 50), 0);
    parent->setSize(Rect(0, 0, 150, 100), 0);
    EXPECT_EQ(child->getSize(), Rect(0, 0, 60, 50)) << "put anew: it follows from there";
}

TEST_F(GUITest, AViewTellsItsObserversWhenItGoes) {
    ObjectRef<IView> view = makeView();
    auto observer = makeRef<MessageRecorder>("o", log);
    subjectOf(view)->addObserver(observer);
    // This is the view's last reference, so it goes here while the observer is still registered
    // and can be told.
    view.reset();
    EXPECT_EQ(log, (Log{"o:destroyed"}));
}

TEST_F(GUITest, AttachAndRemoveReachTheWholeSubtree) {
    ObjectRef<IView> root = makeView(Rect(0, 0, 100, 100));
    ObjectRef<IView> child = makeView(Rect(0, 0, 50, 50));
    ObjectRef<IView> grandchild = makeView(Rect(0, 0, 10, 10));
    auto c = control(child, "child");
    auto g = control(grandchild, "grandchild");
    child->addChild(grandchild);
    log.clear();
    root->addChild(child);
    // 11/4 is the attaching and 11/5 the removal. Each reaches the child before the grandchild,
    // and both are sent though the root is in no window.
    EXPECT_EQ(log, (Log{"child:11/4", "grandchild:11/4"}));
    log.clear();
    root->removeChild(child);
    EXPECT_EQ(log, (Log{"child:11/5", "grandchild:11/5"}));
}

TEST_F(GUITest, ControllerIsRetainedUntilTheViewGoes) {
    ObjectRef<IView> view = makeView(kUserControlViewClass);
    auto controller = makeRef<RecordingViewController>("c", log);
    controller->attachTo(view);
    // The query returns a reference of its own on the view, and adoptRef takes it over.
    ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(view.get()));
    ASSERT_TRUE(host);
    EXPECT_EQ(host->getController(), controller.get());
    EXPECT_EQ(controller->count(), 2);
    // The host is a second reference to the view; without this reset the next line would not let
    // the view go, and the controller would still count 2.
    host.reset();
    view.reset();
    EXPECT_EQ(controller->count(), 1);
}

TEST_F(GUITest, PressInsideContentIsAPressWithinTheSize) {
    ObjectRef<IView> view = makeView(Rect(30, 30, 70, 50)); // 40 x 20
    struct Case {
        const char* what;
        MouseEvent event;
        bool inside;
    };
    // Points are in the view's own coordinates, so its place at (30, 30) does not count. With 40 x
    // 20, the last point inside is (39, 19), and x = 40 is already out.
    const Case cases[] = {
        {"press inside", MouseEvent::make(MouseEvent::kDown, Point(0, 0), kLeftButton), true},
        {"press at the far corner", MouseEvent::make(MouseEvent::kDown, Point(39, 19), kLeftButton), true},
        {"press just outside", MouseEvent::make(MouseEvent::kDown, Point(40, 5), kLeftButton), false},
        {"release inside", MouseEvent::make(MouseEvent::kUp, Point(5, 5), 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(view->isPressInsideContent(c.event), c.inside);
    }
}

TEST_F(GUITest, VisualStyleAnswersWhatWasSetAndDefaultsOtherwise) {
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("Standard"));
    EXPECT_STREQ(style->getName(), "Standard");
    style->setColor("textcolor", Color(1, 2, 3));
    style->setMetric("padding", 4.5f);
    style->setFont("textfont", Font("DejaVu Sans", 12, Font::kBold));
    auto object = makeRef<FaceObject>(IUnknown::iid);
    style->setObject("backcolor", object);

    EXPECT_EQ(style->getColor("textcolor", kColorWhite), Color(1, 2, 3));
    EXPECT_EQ(style->getColor("missing", kColorWhite), kColorWhite);
    // Each getter accepts only an entry of its own kind; asked for a metric as a colour, the style
    // answers with the caller's default.
    EXPECT_EQ(style->getColor("padding", kColorWhite), kColorWhite) << "a key of another kind";
    EXPECT_EQ(style->getMetric("padding", 0), 4.5f);
    Font font;
    EXPECT_TRUE(style->getFont("textfont", font));
    EXPECT_EQ(font, Font("DejaVu Sans", 12, Font::kBold));
    EXPECT_FALSE(style->getFont("textcolor", font));
    EXPECT_EQ(style->getObject("backcolor"), object.get());
    EXPECT_EQ(style->getImage("backcolor"), nullptr) << "not an image";

    style->setObject("backcolor", nullptr);
    EXPECT_EQ(style->getObject("backcolor"), nullptr);
    // Back to the test's own reference: setting null released the style's, and the getters above
    // added none, so what they return is borrowed.
    EXPECT_EQ(object->count(), 1);

    void* made = nullptr;
    // The interface identifier serves as the class identifier too, so a style can be created from
    // that one number.
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(IVisualStyle::iid, IVisualStyle::iid, &made), kResultOk);
    static_cast<IVisualStyle*>(made)->release();
}

// Scroll view

struct ScrollFixture : GUITest {
    // The content is 400 wide in a view of 100, so the leftmost position is 100 - 400 = -300, and
    // with equal heights there is nothing to scroll vertically. The observer is added last and so
    // does not hear the setting up.
    void SetUp() override {
        GUITest::SetUp();
        scroller = makeView(kScrollViewClass, Rect(0, 0, 100, 50));
        content = makeView(Rect(0, 0, 400, 50));
        scroller->addChild(content);
        scroll = adoptRef(tz::queryInterface<IScrollView>(scroller.get()));
        ASSERT_TRUE(scroll);
        observer = makeRef<MessageRecorder>("o", log);
        subjectOf(scroller)->addObserver(observer);
    }
    // Needs a living scroller, so a test that lets its scroller go has to put another in its
    // place.
    void TearDown() override {
        subjectOf(scroller)->removeObserver(observer);
        GUITest::TearDown();
    }

    FakeClock clock;
    ObjectRef<IView> scroller;
    ObjectRef<IView> content;
    ObjectRef<IScrollView> scroll;
    ObjectRef<MessageRecorder> observer;
};

TEST_F(ScrollFixture, AnimatedScrollRunsOnTheLoopClockAndEndsAtItsTarget) {
    EXPECT_EQ(scroll->getVisibleArea(), Rect(0, 0, 100, 50));
    // 100 points at 2000 points a second would take 50 ms; at least 0.25 s it is.
    scroll->scrollTo(Point(-100, 0), 0.25, 2000.0);
    EXPECT_TRUE(scroll->isScrolling());
    EXPECT_EQ(gui.countIdleTasks(), 1);
    std::vector<std::int32_t> positions;
    // The limit of 20 passes keeps a scroll that never ends from hanging the test; a correct one
    // is over after six.
    for (int pass = 0; pass < 20 && scroll->isScrolling(); ++pass) {
        gui.runPass();
        // The position is read before the clock moves on, so the first entry belongs to time 0 and
        // the sixth to 250 ms, where the scroll ends.
        positions.push_back(scroll->getScrollPosition().x);
        clock.advance(50);
    }
    EXPECT_FALSE(scroll->isScrolling());
    EXPECT_EQ(scroll->getScrollPosition(), Point(-100, 0));
    // Scrolling moves the content's rectangle as a whole: 0 to 400 becomes -100 to 300.
    EXPECT_EQ(content->getSize(), Rect(-100, 0, 300, 50));
    ASSERT_EQ(positions.size(), 6u) << "passes at 0, 50, ..., 250 ms";
    EXPECT_EQ(positions.front(), 0);
    // The target lies to the left, so a position may repeat but must never go back up.
    for (std::size_t i = 1; i < positions.size(); ++i)
        EXPECT_LE(positions[i], positions[i - 1]);
    EXPECT_EQ(gui.countIdleTasks(), 0);
    // At least one update has to come between the begin and the end.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.front(), "o:onScrollBegin");
    EXPECT_EQ(log.back(), "o:onScrollEnd");
}

TEST_F(ScrollFixture, ImmediateMoveEndsAScrollUnderWay) {
    scroll->scrollTo(Point(-300, 0), 0.25, 2000.0);
    scroll->moveTo(Point(-50, 0));
    EXPECT_FALSE(scroll->isScrolling());
    EXPECT_EQ(gui.countIdleTasks(), 0);
    EXPECT_EQ(scroll->getScrollPosition(), Point(-50, 0));
    // No pass has run, so the one update comes from moveTo. The interrupted scroll sends no
    // onScrollEnd, and an observer cannot count on every begin being followed by one.
    EXPECT_EQ(log, (Log{"o:onScrollBegin", "o:onScrollUpdate"}));
}

TEST_F(ScrollFixture, AScrollViewGoingDuringItsScrollLeavesTheIdleList) {
    scroll->scrollTo(Point(-300, 0), 0.25, 2000.0);
    subjectOf(scroller)->removeObserver(observer);
    // Both references point at the same scroll view, so both must go before it is destroyed. Had
    // the idle list kept one, the view would live on and still be counted there.
    scroll.reset();
    scroller.reset();
    EXPECT_EQ(gui.countIdleTasks(), 0);
    gui.runPass();                         // nothing left to call
    scroller = makeView(kScrollViewClass); // for TearDown
}

TEST_F(ScrollFixture, APartScrollsIntoSightByTheLeastMoveAndNeverPastTheContent) {
    struct Case {
        const char* what;
        Rect part; // the content's coordinates
        bool scrolled;
        Point position;
    };
    // The cases follow on from each other. An edge at 290 comes in at 100 - 290 = -190, which
    // shows 190 to 290, so 200 to 280 needs no move. A part 150 wide cannot fit in 100 and is put
    // at its left edge, -50. An edge at 420 asks for -320 but stops at -300.
    const Case cases[] = {
        {"right of the visible area: its right edge comes in", Rect(250, 10, 290, 40), true, {-190, 0}},
        {"in sight already", Rect(200, 0, 280, 10), false, {-190, 0}},
        {"wider than the scroll view: its left edge shows", Rect(50, 0, 200, 10), true, {-50, 0}},
        {"beyond the content's end: the content stops at its edge", Rect(390, 0, 420, 10), true, {-300, 0}},
        {"back to the start", Rect(0, 0, 10, 10), true, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ZorvScrollIntoView(content.get(), c.part, false), c.scrolled);
        EXPECT_EQ(scroll->getScrollPosition(), c.position);
    }
    EXPECT_FALSE(ZorvScrollIntoView(scroller.get(), Rect(0, 0, 500, 500), false)) << "no scroll view around";
}

TEST_F(ScrollFixture, TheWheelScrollsTheContentWithoutLeavingAGap) {
    struct Case {
        const char* what;
        std::int32_t direction;
        float delta;
        bool taken;
        Point position;
    };
    // One notch moves 40 points. Twenty would make 800 and stop at -300, and two back give -220. A
    // wheel turn that moves nothing is not taken, which leaves the event free for someone else.
    const Case cases[] = {
        {"a notch right", WheelEvent::kRight, 1, true, {-40, 0}},
        {"no room up or down", WheelEvent::kDown, 1, false, {-40, 0}},
        {"a big move right stops at the end", WheelEvent::kRight, 20, true, {-300, 0}},
        {"at the end already", WheelEvent::kRight, 1, false, {-300, 0}},
        {"back left", WheelEvent::kLeft, 2, true, {-220, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WheelEvent wheel;
        wheel.direction = c.direction;
        wheel.delta = c.delta;
        EXPECT_EQ(scroller->handleDefault(wheel), c.taken);
        EXPECT_EQ(scroll->getScrollPosition(), c.position);
    }
}

// A window's page in a scroll view, with a minimum the window may go below: whatever the user scrolled
// while it was small, a page at a size is laid out as a page opened at that size.
TEST_F(GUITest, AScrolledPageLaysOutAsAFreshOneAfterAnySequenceOfSizes) {
    struct Page {
        ObjectRef<IView> window;
        ObjectRef<IView> scroller;
        ObjectRef<IView> page;
        ObjectRef<IView> strip; // kept to the page's bottom
    };
    // The tree is put together at the design size and resized only afterwards, so all distances
    // are taken at 1024 x 600. The strip is 16 from either side and 140 from the bottom; at 1280 x
    // 800 it would lie from (16, 584) to (1264, 660).
    const auto open = [this](Point size) {
        Page made{makeView(Rect(0, 0, 1024, 600)), makeView(kScrollViewClass, Rect(0, 0, 1024, 600)),
                  makeView(Rect(0, 0, 1024, 600)), makeView(Rect(16, 384, 1008, 460))};
        made.scroller->setProperty(kViewSizing, Value::integer(kAttachAll));
        made.page->setProperty(kViewSizing, Value::integer(kAttachAll));
        made.page->setSizeLimits(Point(700, 600), Point(kNoSizeLimit, kNoSizeLimit));
        made.strip->setProperty(kViewSizing, Value::integer(kAttachLeft | kAttachRight | kAttachBottom));
        made.page->addChild(made.strip);
        made.scroller->addChild(made.page);
        made.window->addChild(made.scroller);
        made.window->setSize(Rect(0, 0, size.x, size.y), kSizeAnnounce);
        return made;
    };
    const auto wheel = [](IView& view, std::int32_t direction, float notches) {
        WheelEvent event;
        event.direction = direction;
        event.delta = notches;
        view.handleDefault(event);
    };
    struct Case {
        const char* what;
        std::vector<Point> sizes; // the window's, after it opened at 1024 x 600; a wheel turn after each
        std::int32_t direction;
    };
    const Case cases[] = {
        {"below the minimum, scrolled down, then larger", {{800, 480}, {1024, 600}}, WheelEvent::kDown},
        {"then larger still", {{800, 480}, {1024, 600}, {1280, 800}}, WheelEvent::kDown},
        {"small, scrolled, smaller, larger", {{800, 560}, {640, 400}, {1920, 1080}}, WheelEvent::kDown},
        {"small, scrolled right, back to the design size", {{600, 480}, {1024, 600}}, WheelEvent::kRight},
        {"small, scrolled, small again", {{800, 480}, {900, 500}}, WheelEvent::kDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page page = open(Point(1024, 600));
        // The wheel turns after each size, so the next resize meets a page that may be scrolled.
        // That offset must not find its way into the distances the layout works from.
        for (const Point size : c.sizes) {
            page.window->setSize(Rect(0, 0, size.x, size.y), kSizeAnnounce);
            wheel(*page.scroller, c.direction, 3);
        }
        const Point last = c.sizes.back();
        // From 700 x 600 on the page's minimum fits in the window, so an offset left from a
        // smaller size has to be gone without any wheel turn.
        if (last.x >= 700 && last.y >= 600) {
            EXPECT_EQ(page.page->getSize().topLeft(), Point(0, 0)) << "nothing to scroll: nothing scrolled";
        }
        // Fifty notches the other way are far more than any offset here, so the page is back at
        // its start, where a newly opened page is.
        wheel(*page.scroller, c.direction == WheelEvent::kDown ? WheelEvent::kUp : WheelEvent::kLeft, 50);
        const Page fresh = open(last);
        EXPECT_EQ(page.page->getSize(), fresh.page->getSize());
        EXPECT_EQ(page.strip->getSize(), fresh.strip->getSize());
    }
}

// A window below its form's minimum shows bars where the form reaches past it; a press on a bar scrolls
// there, and a form that fits shows none.
TEST_F(ScrollFixture, BarsShowWhereTheContentReachesPastAndAPressScrollsThere) {
    scroller->setProperty(kViewStyle, Value::integer(kScrollViewShowsBars));
    content->setSize(Rect(0, 0, 400, 200), 0); // in 100 x 50: it scrolls both ways
    struct Case {
        const char* what;
        Point press;
        Point position;
    };
    // The ends are 100 - 400 = -300 and 50 - 200 = -150, computed from the full view, so the bars
    // lie over the content and take no room from it. A press jumps straight to its place, and
    // halfway down gives -75.
    const Case cases[] = {
        {"the bottom bar's end", {87, 45}, {-300, 0}},
        {"the bottom bar's start", {1, 45}, {0, 0}},
        {"the right bar's middle", {95, 19}, {0, -75}},
        {"the right bar's end", {95, 37}, {0, -150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IView* hit = scroller->findViewAt(c.press, true);
        EXPECT_EQ(hit, scroller.get()) << "the bar is the scroll view's";
        MouseEvent press = MouseEvent::make(MouseEvent::kDown, c.press, 1);
        // The check of hit above does not stop the test when it fails, so a null is caught here
        // before the call. The press is in the scroll view's coordinates, which are right for hit
        // as long as it is the scroll view.
        EXPECT_TRUE(hit && hit->handleDefault(press));
        EXPECT_EQ(scroll->getScrollPosition(), c.position);
    }
    EXPECT_EQ(scroller->findViewAt(Point(50, 20), true), content.get()) << "off the bars: the content";

    // Exactly as large as the view already counts as fitting, so a point that was on a bar now
    // finds the content.
    content->setSize(Rect(0, 0, 100, 50), 0); // fits: no bar
    EXPECT_EQ(scroller->findViewAt(Point(95, 45), true), content.get());
    scroller->setProperty(kViewStyle, Value::integer(0));
    // Large enough to scroll again, so it is the missing style alone that keeps the bars away.
    content->setSize(Rect(0, 0, 400, 200), 0);
    EXPECT_EQ(scroller->findViewAt(Point(95, 45), true), content.get()) << "without the style: no bars";
}

/** Records who moved the content: "program" or "user". */
struct PositionLog final : Counted<IScrollPositionListener> {
    void scrollPositionChanged(IView*, bool byProgram) override {
        moves.push_back(byProgram ? "program" : "user");
    }
    std::vector<std::string> moves;
};

TEST_F(ScrollFixture, PositionListenersHearWhoMovedAndObserversASizeChange) {
    auto source = adoptRef(tz::queryInterface<IScrollPositionSource>(scroller.get()));
    ASSERT_TRUE(source);
    auto listener = makeRef<PositionLog>();
    source->addPositionListener(listener.get());
    scroll->moveTo(Point(-50, 0));
    WheelEvent wheel;
    wheel.direction = WheelEvent::kRight;
    wheel.delta = 1;
    // One notch right from -50 leads to -90 and is heard as a move by the user.
    scroller->handleDefault(wheel);
    // A move to the present position is not reported; otherwise the list would hold a third entry.
    scroll->moveTo(Point(-90, 0)); // where the wheel left it: no move
    source->removePositionListener(listener.get());
    scroll->moveTo(Point(0, 0));
    EXPECT_EQ(listener->moves, (std::vector<std::string>{"program", "user"}));

    log.clear();
    scroller->setSize(Rect(0, 0, 100, 50), 0);
    EXPECT_TRUE(log.empty()) << "the same size";
    // Without kSizeAnnounce a plain view keeps such a change from its observers, as the size test
    // above shows, but a scroll view reports it.
    scroller->setSize(Rect(0, 0, 120, 50), 0);
    EXPECT_EQ(log, (Log{"o:sizeChanged"}));
}

#if defined(TZ_THREAD_CHECKS) && TZ_THREAD_CHECKS
TEST_F(GUITest, CallsFromAnotherThreadStopADebugBuild) {
    // The threadsafe style runs the test binary anew for the death check instead of going on from
    // a fork, which suits a statement that starts a thread of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ObjectRef<IView> view = makeView(Rect(0, 0, 10, 10));
    EXPECT_DEATH(std::thread([&] { view->invalidate(Rect(0, 0, 5, 5)); }).join(),
                 "invalidate called off the main thread");
}
#endif

// Scripts hand a visual style over by this identifier.
TEST(DesignIdentifiers, IVisualStyleIsTheAgreedOne) {
    // The text takes 38 characters with its braces, plus the closing zero, so 64 leaves room to
    // spare.
    char text[64] = {};
    IVisualStyle::iid.format(text, sizeof(text));
    EXPECT_STREQ(text, "{B5B3485E-1549-483E-B758-CE6216FD7E58}");
}

} // namespace
} // namespace tz::test

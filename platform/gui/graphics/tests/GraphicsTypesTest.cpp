// The value types: rectangle arithmetic that views rely on, colour words, transforms.
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tz {
namespace {

// Checks the value types by plain arithmetic, without a bitmap or a port. Rectangle pairs go
// through a table that one parameterised test runs in both directions, while containment, joining,
// colours and transforms are checked directly. The rectangle checks rest on one rule: left and top
// belong to a rectangle, right and bottom do not, so touching rectangles share nothing and one
// without width or height is empty. The colour checks pin down two byte orders that differ in
// where red and blue sit.
struct IntersectCase {
    const char* what;
    Rect a, b;
    bool overlaps;
    Rect common;
};

class RectIntersection : public ::testing::TestWithParam<IntersectCase> {};

TEST_P(RectIntersection, CommonPartOrEmpty) {
    const IntersectCase& c = GetParam();
    // intersect changes the rectangle it is called on, so it works on a copy and leaves the case
    // intact for the symmetry checks below.
    Rect r = c.a;
    EXPECT_EQ(r.intersect(c.b), c.overlaps);
    EXPECT_EQ(r, c.common);
    EXPECT_EQ(c.a.intersects(c.b), c.overlaps);
    EXPECT_EQ(c.b.intersects(c.a), c.overlaps);
}

// The common part takes the larger left and top and the smaller right and bottom. For the negative
// pair that is max(-10, -5) = -5, max(-10, -20) = -10, min(0, 5) = 0 and min(0, -5) = -5. Where
// nothing is shared the result must be exactly Rect(), not a rectangle with crossed edges.
INSTANTIATE_TEST_SUITE_P(
    Rects, RectIntersection,
    ::testing::Values(
        IntersectCase{"overlapping", Rect(0, 0, 10, 10), Rect(5, 5, 20, 20), true, Rect(5, 5, 10, 10)},
        IntersectCase{"inside", Rect(0, 0, 10, 10), Rect(2, 3, 4, 5), true, Rect(2, 3, 4, 5)},
        IntersectCase{"touching edges share no pixel", Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), false,
                      Rect()},
        IntersectCase{"apart", Rect(0, 0, 10, 10), Rect(30, 30, 40, 40), false, Rect()},
        IntersectCase{"negative coordinates", Rect(-10, -10, 0, 0), Rect(-5, -20, 5, -5), true,
                      Rect(-5, -10, 0, -5)},
        IntersectCase{"with an empty one", Rect(0, 0, 10, 10), Rect(5, 5, 5, 9), false, Rect()}),
    test::CaseName());

TEST(Rects, ContainsPointsUpToButNotIncludingRightAndBottom) {
    const Rect r(2, 3, 5, 7);
    EXPECT_TRUE(r.contains(Point(2, 3)));
    EXPECT_TRUE(r.contains(Point(4, 6)));
    EXPECT_FALSE(r.contains(Point(5, 6)));
    EXPECT_FALSE(r.contains(Point(4, 7)));
    EXPECT_FALSE(r.contains(Point(1, 3)));
    EXPECT_TRUE(r.contains(Rect(2, 3, 5, 7)));
    EXPECT_FALSE(r.contains(Rect(2, 3, 6, 7)));
    EXPECT_TRUE(r.contains(Rect(100, 100, 100, 100))) << "an empty rectangle lies in every one";
    // Without width not even its own top left corner is inside.
    EXPECT_FALSE(Rect(0, 0, 0, 5).contains(Point(0, 0)));
}

TEST(Rects, JoinIgnoresEmptySidesAndOffsetMoves) {
    EXPECT_EQ(Rect(0, 0, 2, 2).join(Rect(5, 5, 6, 7)), Rect(0, 0, 6, 7));
    // The second rectangle is 10 high but has no width. Counting it would stretch the result to
    // (0, 0, 50, 60).
    EXPECT_EQ(Rect(0, 0, 2, 2).join(Rect(50, 50, 50, 60)), Rect(0, 0, 2, 2));
    EXPECT_EQ(Rect().join(Rect(3, 4, 5, 6)), Rect(3, 4, 5, 6));
    EXPECT_EQ(Rect(1, 2, 3, 4).offset(Point(10, 20)), Rect(11, 22, 13, 24));
    // The last two arguments are a size: right is 1 + 3 = 4 and bottom is 2 + 4 = 6.
    EXPECT_EQ(Rect::fromSize(1, 2, 3, 4), Rect(1, 2, 4, 6));
    EXPECT_EQ(Rect(1, 2, 4, 6).width(), 3);
    EXPECT_EQ(Rect(1, 2, 4, 6).height(), 4);
    EXPECT_TRUE(Rect(5, 5, 4, 9).isEmpty());
}

TEST(Colors, WordHasRedLowestAndAlphaHighest) {
    const Color c = Color::fromWord(0xFF563412u);
    EXPECT_EQ(c, Color(0x12, 0x34, 0x56, 0xFF));
    EXPECT_EQ(c.toWord(), 0xFF563412u);
    std::uint32_t memory = 0;
    // Reads the object's bytes as they lie in memory. This needs a Color of four bytes, and the
    // expected word holds on a little-endian machine, where the first byte is the lowest.
    std::memcpy(&memory, &c, sizeof(c));
    EXPECT_EQ(memory, 0xFF563412u) << "bytes red, green, blue, alpha in memory";
    EXPECT_EQ(Color().toWord(), 0u);
    EXPECT_TRUE(kColorBlack.isOpaque());
    EXPECT_EQ(kColorWhite.withAlpha(0x80).toWord(), 0x80FFFFFFu);
}

// A colour parameter's word is the host's ARGB: "#8A7930" is 0xFF8A7930 there, 0xFF30798A as a Color word.
TEST(Colors, ArgbWordHasAlphaThenRedGreenBlue) {
    const Color c = Color::fromArgb(0x408A7930u);
    EXPECT_EQ(c, Color(0x8A, 0x79, 0x30, 0x40));
    EXPECT_EQ(c.toArgb(), 0x408A7930u);
    // Alpha stays on top, while red 0x8A and blue 0x30 change places between the two words.
    EXPECT_EQ(c.toWord(), 0x4030798Au);
    EXPECT_EQ(Color::fromArgb(0).toArgb(), 0u) << "no colour stays no colour";
}

TEST(Transforms, ApplyInCairoOrder) {
    const Transform t(2, 0.5f, 0.25f, 3, 10, 20); // x' = 2x + 0.25y + 10, y' = 0.5x + 3y + 20
    // By the formula above: 2 * 4 + 0.25 * 8 + 10 = 20 and 0.5 * 4 + 3 * 8 + 20 = 46.
    EXPECT_EQ(t.apply(PointF(4, 8)), PointF(20, 46));
    EXPECT_TRUE(Transform().isIdentity());
    EXPECT_EQ(Transform::translation(3, 4).apply(PointF(1, 1)), PointF(4, 5));
}

} // namespace
} // namespace tz

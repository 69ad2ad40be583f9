#include "music/model/maps/KeySignatureMap.h"

#include "foundation/objects/attributes/Attributes.h"
#include "music/model/maps/KeySignature.h"
#include "music/model/maps/tests/MapsTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

KeySignatureSegment keySegment(double start, std::int32_t root, std::int32_t kind, bool anchor = false) {
    KeySignatureSegment segment;
    segment.start = start;
    segment.key.root = root;
    if (kind >= 0) std::memcpy(segment.key.intervals, keyModeTable()[kind].steps, 12);
    segment.anchor = anchor;
    return segment;
}

ObjectRef<KeySignatureMap> keyMap(const std::vector<double>& starts) {
    ObjectRef<KeySignatureMap> map = makeRef<KeySignatureMap>();
    map->getSegmentList()->segments.clear();
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_TRUE(map->addSegment(keySegment(starts[i], static_cast<std::int32_t>(i), 1, i == 0)));
    return map;
}

TEST(KeySignatureMapTest, NewMapHoldsOneAnchoredSegmentForAnyTime) {
    KeySignatureMap map;
    ASSERT_EQ(map.countSegments(), 1);
    const KeySignatureSegment& first = map.segmentAt(0);
    EXPECT_TRUE(first.anchor);
    EXPECT_EQ(first.key, KeySignatureData());
    for (const double t : {-5.0, 0.0, 1e9})
        EXPECT_EQ(&map.getSegmentAt(t), &first);
}

struct KeyAtCase {
    const char* what;
    std::vector<double> starts;
    double time;
    std::int32_t index; // -1: the empty segment
};

class KeyAtTest : public testing::TestWithParam<KeyAtCase> {};

TEST_P(KeyAtTest, SegmentAt) {
    const ObjectRef<KeySignatureMap> map = keyMap(GetParam().starts);
    const KeySignatureSegment& found = map->getSegmentAt(GetParam().time);
    if (GetParam().index < 0)
        EXPECT_EQ(&found, &KeySignatureMap::emptySegment());
    else
        EXPECT_EQ(&found, &map->segmentAt(GetParam().index));
}

const std::vector<double> kThreeKeys = {0, 100, 200};

INSTANTIATE_TEST_SUITE_P(
    Times, KeyAtTest,
    testing::Values(KeyAtCase{"inside the second", kThreeKeys, 150, 1},
                    KeyAtCase{"the start of the third", kThreeKeys, 200, 2},
                    KeyAtCase{"after the last", kThreeKeys, 1000, 2},
                    KeyAtCase{"before the first", kThreeKeys, -5, 0},
                    KeyAtCase{"one segment whatever the time", {50}, -100, 0},
                    KeyAtCase{"no segment", {}, 10, -1},
                    KeyAtCase{"starts out of order still find a segment", {0, 300, 100}, 150, 2}),
    test::CaseName());

TEST(KeySignatureMapTest, EmptySegmentIsCWithoutFlags) {
    const KeySignatureSegment& empty = KeySignatureMap::emptySegment();
    EXPECT_EQ(empty.key, KeySignatureData());
    EXPECT_EQ(empty.start, 0);
    EXPECT_FALSE(empty.anchor);
}

TEST(KeySignatureMapTest, SavesOneChildPerSegment) {
    ObjectRef<KeySignatureMap> map = keyMap({0, 16.5});
    map->getSegmentList()->segments[1] = keySegment(16.5, 3, 2);
    const std::string document = test::xmlOf(*map);
    EXPECT_EQ(document, test::recordOf("\t<Attributes root=\"0\" scale=\"major\" start=\"0\" anchor=\"1\"/>\n"
                                       "\t<Attributes root=\"3\" scale=\"minor\" start=\"16.5\"/>\n"))
        << document;

    map->getSegmentList()->segments[1].key.intervals[1] = 0xFF; // no kind: intervals
    const std::string custom = test::xmlOf(*map);
    EXPECT_NE(custom.find("intervals=\"FF FF FF FF 0 FF 0 FF FF 0 FF 0\""), std::string::npos) << custom;
}

TEST(KeySignatureMapTest, LoadAnchorsTheFirstSegment) {
    KeySignatureMap map;
    ASSERT_TRUE(
        test::loadXml(map, test::recordOf("\t<Attributes root=\"2\" scale=\"major\" start=\"8\"/>\n"
                                          "\t<Attributes root=\"-3\" scale=\"minor\" start=\"32\"/>\n"
                                          "\t<Attributes root=\"40\" start=\"64\" anchor=\"2.5\"/>\n")));
    ASSERT_EQ(map.countSegments(), 3);
    EXPECT_TRUE(map.segmentAt(0).anchor);
    EXPECT_EQ(map.segmentAt(0).start, 8);
    EXPECT_FALSE(map.segmentAt(1).anchor);
    EXPECT_EQ(map.segmentAt(1).key.root, -3);
    EXPECT_EQ(std::memcmp(map.segmentAt(1).key.intervals, keyModeTable()[2].steps, 12), 0);
    EXPECT_TRUE(map.segmentAt(2).anchor);
    EXPECT_EQ(map.segmentAt(2).key.root, 12); // folded and held like every stored root
}

TEST(KeySignatureMapTest, ADocumentWithoutChildrenKeepsTheSegments) {
    ObjectRef<KeySignatureMap> map = keyMap({0, 100});
    ASSERT_TRUE(test::loadXml(*map, test::recordOf("\t<Data value=\"loose\"/>\n")));
    EXPECT_EQ(map->countSegments(), 2);
    KeySignatureMap fresh;
    ASSERT_TRUE(test::loadXml(fresh, test::recordOf("")));
    ASSERT_EQ(fresh.countSegments(), 1);
    EXPECT_TRUE(fresh.segmentAt(0).anchor);
}

TEST(KeySignatureMapTest, AReaderKeepsTheListALoadReplaced) {
    ObjectRef<KeySignatureMap> map = keyMap({0, 100});
    const ObjectRef<KeySignatureSegmentList> held(map->getSegmentList());
    ASSERT_TRUE(test::loadXml(*map, test::recordOf("\t<Attributes root=\"5\" scale=\"major\"/>\n")));
    EXPECT_EQ(map->countSegments(), 1);
    EXPECT_EQ(held->segments.getCount(), 2);
    EXPECT_EQ(held->segments[1].start, 100);
}

TEST(KeySignatureMapTest, ClonesSurviveAReloadOfTheirSource) {
    ObjectRef<KeySignatureMap> map = keyMap({0, 100, 200});
    const ObjectRef<KeySignatureMap> clone = adoptRef(static_cast<KeySignatureMap*>(map->clone()));
    ASSERT_TRUE(test::loadXml(*map, test::recordOf("\t<Attributes root=\"5\" scale=\"major\"/>\n")));
    ASSERT_EQ(clone->countSegments(), 3);
    EXPECT_EQ(clone->segmentAt(2).start, 200);
    EXPECT_EQ(clone->segmentAt(1).key.root, 1);

    KeySignatureMap roundTrip;
    ASSERT_TRUE(test::loadXml(roundTrip, test::xmlOf(*clone)));
    ASSERT_EQ(roundTrip.countSegments(), 3);
    EXPECT_EQ(roundTrip.segmentAt(2).key.root, 2);
}

} // namespace
} // namespace tz

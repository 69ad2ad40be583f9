// Script time values: made by class name, their property and method tables, conversions through the
// context, wrong-kind arguments, equality and order, text forms, and the context's signature method.
#include "music/model/time/BoxedMediaTime.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Configuration.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// Registers the classes, then makes one by its persistent name. An unknown name or an object of
// another class ends as an empty reference, so callers assert on the result before using it. The
// new object is adopted by a local reference, and the returned reference is built before that
// local one goes out of scope.
template <class T>
ObjectRef<T> made(const char* className) {
    registerMediaTimeClasses();
    ObjectRef<Object> object;
    object.adopt(ClassList::instance().createObject(className));
    T* typed = unknown_cast<T>(object ? object->asUnknown() : nullptr);
    return ObjectRef<T>(typed);
}

// Reads a property through the name-based interface that scripts use. A failed read is reported
// with the property's name and yields the still empty variant. EXPECT is needed here because
// ASSERT can't be used in a function that returns a value.
Variant get(const Object& object, const char* name) {
    Variant value;
    EXPECT_TRUE(object.getProperty(value, name)) << name;
    return value;
}

// Invokes a method by name with one argument, which is empty for methods such as "clone". The
// check covers the return value of invokeMethod alone: a method that refuses its argument still
// passes it and shows the refusal in the result.
Variant call(Object& object, const char* method, const Variant& argument = Variant()) {
    auto message = makeRef<Message>(method, argument);
    Variant result;
    EXPECT_TRUE(object.invokeMethod(result, *message)) << method;
    return result;
}

// Walks a table up to the entry whose name is null, and a null table gives an empty list. Names
// keep their table order, so the comparisons below fail on a reordered table as well as on a
// missing name.
std::vector<std::string> namesOf(const PropertyDefinition* table) {
    std::vector<std::string> names;
    for (; table && table->name; ++table)
        names.emplace_back(table->name);
    return names;
}

// The same walk for method tables, which end in a null name too.
std::vector<std::string> namesOf(const MethodDefinition* table) {
    std::vector<std::string> names;
    for (; table && table->name; ++table)
        names.emplace_back(table->name);
    return names;
}

TEST(BoxedTimeTest, MadeByPersistentNameWithTheirDefaultsAndTables) {
    auto time = made<BoxedMediaTime>("MediaTime");
    ASSERT_TRUE(time);
    EXPECT_EQ(get(*time, "format").asInt(), 0);
    EXPECT_EQ(get(*time, "time").asDouble(), 0);
    EXPECT_EQ(get(*time, "samples").asDouble(), 0);
    EXPECT_TRUE(get(*time, "context").isEmpty());
    EXPECT_EQ(namesOf(BoxedMediaTime::typeInfo.getProperties()),
              (std::vector<std::string>{"time", "format", "context", "seconds", "samples", "musical",
                                        "frames", "string"}));
    EXPECT_EQ(namesOf(BoxedMediaTime::typeInfo.getMethods()),
              (std::vector<std::string>{"as", "convert", "toMusicalTime", "clone"}));

    auto musical = made<BoxedMusicalTime>("MusicalTime");
    ASSERT_TRUE(musical);
    // Bar, beat and sixteenth count from 1 and the remainder from 0, so this is the very start of
    // the music.
    EXPECT_EQ(musical->getFields(), (MusicalTimeFields{1, 1, 1, 0}));
    EXPECT_EQ(namesOf(BoxedMusicalTime::typeInfo.getProperties()),
              (std::vector<std::string>{"bar", "beat", "n16th", "remainder"}));

    auto signature = made<BoxedTimeSignature>("TimeSignature");
    ASSERT_TRUE(signature);
    EXPECT_EQ(get(*signature, "numerator").asInt(), 4);
    EXPECT_EQ(get(*signature, "denominator").asInt(), 4);
    EXPECT_EQ(namesOf(BoxedTimeSignature::typeInfo.getProperties()),
              (std::vector<std::string>{"numerator", "denominator"}));

    EXPECT_TRUE(made<TimeSignatureCollection>("TimeSignatureCollection"));
}

TEST(BoxedTimeTest, ConversionsGoThroughTheContext) {
    auto context = makeRef<MediaTimeContext>(); // 120 bpm
    auto time = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeSeconds, 3));
    // At 120 bpm a second holds two quarters, so 3 seconds read as 6 quarters. The default context
    // also gives 44100 samples and 25 frames a second, hence 3 * 25 = 75 frames.
    EXPECT_EQ(get(*time, "musical").asDouble(), 6);
    EXPECT_EQ(get(*time, "samples").asDouble(), 3 * 44100);
    EXPECT_EQ(get(*time, "frames").asDouble(), 75);
    EXPECT_EQ(call(*time, "as", Variant(2)).asDouble(), 6);
    EXPECT_EQ(call(*time, "as", Variant(2.9)).asDouble(), 6); // truncated format
    // "as" returns the converted number and leaves the time itself in seconds.
    EXPECT_EQ(get(*time, "format").asInt(), 0);
    // Writing a property of another format converts into the time's own format: 2 quarters are
    // stored as 1 second.
    EXPECT_TRUE(time->setProperty("musical", Variant(2)));
    EXPECT_EQ(get(*time, "time").asDouble(), 1);

    auto relabelled = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeSeconds, 3));
    // Setting "format" relabels the time without converting it. 2.7 is cut to 2, and the value 3
    // now means 3 quarters instead of 3 seconds.
    EXPECT_TRUE(relabelled->setProperty("format", Variant(2.7)));
    EXPECT_EQ(get(*relabelled, "format").asInt(), 2);
    EXPECT_EQ(get(*relabelled, "time").asDouble(), 3);

    auto converted = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeSeconds, 3));
    // "convert", unlike setting "format", changes both parts, so 3 seconds become 6 quarters and
    // the moment stays the same.
    call(*converted, "convert", Variant(2));
    EXPECT_EQ(get(*converted, "format").asInt(), 2);
    EXPECT_EQ(get(*converted, "time").asDouble(), 6);

    Variant copy = call(*converted, "clone");
    // The raw pointer is used while the variant above still holds the clone. The clone is a
    // separate object but shares the context of its source.
    auto* cloned = BoxedMediaTime::fromVariant(copy);
    ASSERT_NE(cloned, nullptr);
    EXPECT_NE(cloned, converted.get());
    EXPECT_EQ(cloned->getTime().getContext(), context.get());
    EXPECT_EQ(cloned->getTime().getValue(), 6);

    // Without a context a conversion between formats reads 0, both when getting "musical" and when
    // storing it. Writing "seconds" works, because that is the time's own format and needs no
    // conversion.
    auto loose = makeRef<BoxedMediaTime>(MediaTime(nullptr, kMediaTimeSeconds, 3));
    EXPECT_EQ(get(*loose, "musical").asDouble(), 0);
    EXPECT_TRUE(loose->setProperty("musical", Variant(4)));
    EXPECT_EQ(get(*loose, "time").asDouble(), 0);
    EXPECT_TRUE(loose->setProperty("seconds", Variant(4)));
    EXPECT_EQ(get(*loose, "time").asDouble(), 4);
}

TEST(BoxedTimeTest, WrongKindsAndUnknownNamesChangeNothing) {
    auto context = makeRef<MediaTimeContext>();
    auto time = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeSamples, 7));
    Variant value;
    // Two kinds of refusal are told apart: an unknown name returns false, while a known name with
    // a value of the wrong kind returns true and leaves the time alone.
    EXPECT_FALSE(time->getProperty(value, "ticks"));
    EXPECT_FALSE(time->setProperty("ticks", Variant(1)));
    EXPECT_TRUE(time->setProperty("time", Variant("12")));
    EXPECT_TRUE(time->setProperty("format", Variant("2")));
    EXPECT_TRUE(time->setProperty("musical", Variant("2")));
    EXPECT_TRUE(time->setProperty("string", Variant(5)));
    EXPECT_EQ(time->getTime().getValue(), 7);
    EXPECT_EQ(time->getTime().getFormat(), kMediaTimeSamples);
    // Text is not taken as a format number, even when it reads as one. The call itself succeeds
    // and its result stays empty.
    EXPECT_TRUE(call(*time, "as", Variant("1")).isEmpty());
    call(*time, "convert", Variant("0"));
    EXPECT_EQ(time->getTime().getFormat(), kMediaTimeSamples);
    EXPECT_TRUE(call(*time, "toMusicalTime", Variant(3)).isEmpty());

    Variant contextValue = get(*time, "context");
    // Compares object identity, so the property must hand out the very context the time was made
    // with.
    EXPECT_TRUE(isSameObject(contextValue.asUnknown(), context->asUnknown()));
    auto notAContext = makeRef<BoxedMusicalTime>();
    Variant other;
    other.setObject(notAContext.get());
    // "context" is the exception to ignoring wrong kinds: an object that isn't a context clears
    // the reference. Setting the saved variant afterwards restores it.
    EXPECT_TRUE(time->setProperty("context", other));
    EXPECT_EQ(time->getTime().getContext(), nullptr);
    EXPECT_TRUE(time->setProperty("context", contextValue));
    EXPECT_EQ(time->getTime().getContext(), context.get());

    auto musical = makeRef<BoxedMusicalTime>();
    EXPECT_FALSE(musical->getProperty(value, "tick"));
    EXPECT_FALSE(musical->setProperty("tick", Variant(1)));
    // Numbers are cut towards zero, 3.9 to 3, while the text "40" is ignored and leaves the
    // remainder at 0.
    EXPECT_TRUE(musical->setProperty("n16th", Variant(3.9)));
    EXPECT_TRUE(musical->setProperty("remainder", Variant("40")));
    EXPECT_EQ(musical->getFields(), (MusicalTimeFields{1, 1, 3, 0}));
}

TEST(BoxedTimeTest, ToMusicalTimeFillsThePositionOnlyWithAContext) {
    auto context = makeRef<MediaTimeContext>();
    // The nines differ from the defaults and from the position expected later, so a partial write
    // in the refused call would show.
    auto musical = makeRef<BoxedMusicalTime>(MusicalTimeFields{9, 9, 9, 9});
    Variant argument;
    argument.setObject(musical.get());
    auto loose = makeRef<BoxedMediaTime>(MediaTime(nullptr, kMediaTimeMusical, 5.5));
    const Variant refused = call(*loose, "toMusicalTime", argument);
    // Refusal for lack of a context is an integer 0, whereas an argument of the wrong kind gives
    // an empty result.
    EXPECT_TRUE(refused.isInt());
    EXPECT_FALSE(refused.asBool());
    EXPECT_EQ(musical->getFields(), (MusicalTimeFields{9, 9, 9, 9}));
    auto time = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeMusical, 5.5));
    EXPECT_TRUE(call(*time, "toMusicalTime", argument).asBool());
    // In 4/4, bar 2 starts at quarter 4 and its second beat at 5. The half quarter left over is
    // two sixteenths, so 5.5 falls on the third sixteenth with nothing remaining.
    EXPECT_EQ(get(*musical, "bar").asInt(), 2);
    EXPECT_EQ(get(*musical, "beat").asInt(), 2);
    EXPECT_EQ(get(*musical, "n16th").asInt(), 3);
    EXPECT_EQ(get(*musical, "remainder").asInt(), 0);
}

TEST(BoxedTimeTest, EqualAndOrderedThroughTheOthersContext) {
    auto context = makeRef<MediaTimeContext>();
    // 2 seconds at 120 bpm are 4 quarters, so this time and the next name the same moment in
    // different formats.
    auto seconds = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeSeconds, 2));
    auto quarters = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeMusical, 4));
    auto later = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeMusical, 5));
    auto loose = makeRef<BoxedMediaTime>(MediaTime(nullptr, kMediaTimeMusical, 4));
    EXPECT_TRUE(seconds->equals(*quarters));
    EXPECT_TRUE(quarters->equals(*seconds));
    EXPECT_EQ(seconds->compare(*quarters), 0);
    EXPECT_EQ(seconds->compare(*later), -1);
    EXPECT_EQ(later->compare(*seconds), 1);
    EXPECT_FALSE(seconds->equals(*loose)); // 4 quarters without a context read 0 seconds
    // The other time reads as 0 seconds, so 2 seconds come after it.
    EXPECT_EQ(seconds->compare(*loose), 1);
    auto signature = makeRef<BoxedTimeSignature>();
    // An object of another class is unequal rather than an error.
    EXPECT_FALSE(seconds->equals(*signature));
    EXPECT_TRUE(seconds->equals(*seconds));
}

TEST(BoxedTimeTest, TextFormWithoutTheOffsetAndStringWithIt) {
    auto context = makeRef<MediaTimeContext>();
    ASSERT_TRUE(context->getData().timeZoneMap->addZone(0, 1000, String("A")));
    context->getData().timeOffset = 3;
    // The registry is shared by the whole process, so the setting is put back to 0 below. The
    // assertion that could end the test early comes before this line, and the checks in between
    // are EXPECTs, so the reset is reached even if one of them fails.
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(1));
    auto time = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeSeconds, 2));
    String text("kept");
    EXPECT_TRUE(time->toString(text));
    // The text form gives the bare 2 seconds, while the "string" property adds the offset of 3 and
    // shows 5.
    EXPECT_EQ(text.toUTF8(), "00:00:02.000");
    EXPECT_EQ(get(*time, "string").asString().toUTF8(), "00:00:05.000");
    EXPECT_TRUE(time->setProperty("string", Variant("00:00:10.000")));
    // Parsing takes the offset off again: 10 shown seconds minus 3 are stored as 7.
    EXPECT_EQ(time->getTime().getValue(), 7);
    Registry::instance().setValue("Media.TimeOffsetDisplayed", "Seconds", Variant(0));

    auto loose = makeRef<BoxedMediaTime>();
    // Without a context toString still returns true but doesn't touch its argument, so the return
    // value alone doesn't prove that text was written.
    EXPECT_TRUE(loose->toString(text));
    EXPECT_EQ(text.toUTF8(), "00:00:02.000"); // left as it was
    EXPECT_EQ(get(*loose, "string").asString().toUTF8(), "");
    EXPECT_TRUE(loose->setProperty("string", Variant("00:00:10.000")));
    EXPECT_EQ(loose->getTime().getValue(), 0);
}

struct SignatureCase {
    const char* what;
    // The signature's last two numbers are the beat as a fraction, so {6, 8, 3, 8} is 6/8 counted
    // in three eighths. Zeros leave the beat to the default.
    TimeSignature a;
    double positionA;
    TimeSignature b;
    double positionB;
    bool equal;
    // Expected result of comparing a with b. It is separate from equality: signatures that differ
    // at the same position are unequal and still compare as 0.
    std::int32_t order;
};

class BoxedSignatureTest : public testing::TestWithParam<SignatureCase> {};

// Equality is checked both ways round, since filling in the default beat must not depend on which
// side leaves it unset.
TEST_P(BoxedSignatureTest, EqualsAfterTheDefaultBeatAndOrdersByPosition) {
    const auto& c = GetParam();
    auto a = makeRef<BoxedTimeSignature>(c.a, c.positionA);
    auto b = makeRef<BoxedTimeSignature>(c.b, c.positionB);
    EXPECT_EQ(a->equals(*b), c.equal);
    EXPECT_EQ(b->equals(*a), c.equal);
    EXPECT_EQ(a->compare(*b), c.order);
}

// The default beat of 6/8 is three eighths and that of 4/4 is one quarter. A beat of 0/4 has no
// numerator and falls back to the default, so it equals an explicit 1/4. Position counts for
// equality too, so the same 4/4 at 8 and at 4 differs and orders as 1.
INSTANTIATE_TEST_SUITE_P(
    Rows, BoxedSignatureTest,
    testing::Values(
        SignatureCase{"explicit three eighths equals the default of six eight",
                      {6, 8, 3, 8},
                      0,
                      {6, 8, 0, 0},
                      0,
                      true,
                      0},
        SignatureCase{"one eighth differs from the default", {6, 8, 1, 8}, 0, {6, 8, 0, 0}, 0, false, 0},
        SignatureCase{"a half set beat counts as unset", {4, 4, 0, 4}, 0, {4, 4, 1, 4}, 0, true, 0},
        SignatureCase{"another numerator", {3, 4, 0, 0}, 0, {4, 4, 0, 0}, 0, false, 0},
        SignatureCase{"another position", {4, 4, 0, 0}, 8, {4, 4, 0, 0}, 4, false, 1},
        SignatureCase{"an earlier position", {4, 4, 0, 0}, 2, {4, 4, 0, 0}, 4, false, -1}),
    test::CaseName());

TEST(BoxedTimeTest, SignaturePropertiesCloneAndTheContextsMethod) {
    auto signature = makeRef<BoxedTimeSignature>(TimeSignature{6, 8, 3, 8}, 12);
    // 7.8 is cut to 7, which the clone must carry over.
    EXPECT_TRUE(signature->setProperty("numerator", Variant(7.8)));
    Variant value;
    EXPECT_FALSE(signature->getProperty(value, "position"));
    ObjectRef<Object> copy;
    copy.adopt(signature->clone());
    // Equality includes the position, so this also shows that the clone kept 12, which can't be
    // read as a property.
    EXPECT_TRUE(copy->equals(*signature));
    EXPECT_EQ(get(*copy, "numerator").asInt(), 7);

    auto context = makeRef<MediaTimeContext>();
    TimeSignatureMap& map = *context->getData().timeSignatureMap;
    // Segments are written to the spare list between beginEdit and swapLists. Bars are updated
    // once the list is complete and before the swap makes it current.
    ASSERT_TRUE(map.beginEdit());
    TimeSignatureSegmentList& list = map.getSpareList();
    list.clear();
    for (const auto& [start, numerator] : {std::pair{0.0, 4}, std::pair{8.0, 3}}) {
        TimeSignatureSegment segment;
        segment.start = start;
        segment.signature = {numerator, 4, 0, 0};
        ASSERT_TRUE(TimeSignatureMap::insertSorted(list, segment));
    }
    TimeSignatureMap::updateBars(list);
    ASSERT_TRUE(map.swapLists());
    Variant result = call(*context, "getTimeSignature", Variant(9));
    auto* found = unknown_cast<BoxedTimeSignature>(result.asUnknown());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getSignature().numerator, 3);
    // Position 9 falls in the 3/4 segment that starts at 8. The result carries that segment's
    // start, not the position asked for.
    EXPECT_EQ(found->getPosition(), 8);

    auto collection = makeRef<TimeSignatureCollection>();
    collection->getList().add(new BoxedTimeSignature(TimeSignature{3, 4, 0, 0}, 8));
    ObjectRef<Object> collectionCopy;
    collectionCopy.adopt(collection->clone());
    auto* copied = unknown_cast<TimeSignatureCollection>(collectionCopy->asUnknown());
    ASSERT_NE(copied, nullptr);
    ASSERT_EQ(copied->getList().count(), 1);
    // The copy is deep: its signature is a different object with equal content.
    EXPECT_NE(copied->getList().at(0), collection->getList().at(0));
    EXPECT_TRUE(copied->getList().at(0)->equals(*collection->getList().at(0)));
}

} // namespace
} // namespace tz

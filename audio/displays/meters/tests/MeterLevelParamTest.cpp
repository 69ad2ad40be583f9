// Level parameters and the blocks they are kept in: places side by side and reused, copies of a float
// parameter that keep its settings, and the model writing them as it writes float parameters.
#include "audio/displays/meters/MeterLevelParam.h"

#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/core/MutableCString.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

TEST(MeterBlocks, HandsOutPlacesSideBySideAndTakesThemBackForReuse) {
    // A size nothing else asks for, so that the blocks start a chunk of their own.
    MeterBlocks& blocks = MeterBlocks::of(1000);
    EXPECT_EQ(&MeterBlocks::of(1024), &blocks) << "sizes are rounded up to 64 bytes";
    EXPECT_EQ(blocks.placeSize(), 1024u);
    const std::int64_t before = blocks.placesInUse();
    std::vector<char*> places;
    for (int i = 0; i < 8; ++i) {
        places.push_back(static_cast<char*>(blocks.take()));
        std::memset(places.back(), 0xA5, blocks.placeSize()); // the whole place is usable
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(places.back()) % 64, 0u);
    }
    EXPECT_EQ(blocks.placesInUse(), before + 8);
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(places[static_cast<std::size_t>(i)], places[static_cast<std::size_t>(i) - 1] + 1024) << i;
    blocks.give(places[3]);
    blocks.give(places[5]);
    blocks.give(nullptr);
    EXPECT_EQ(blocks.placesInUse(), before + 6);
    EXPECT_EQ(blocks.take(), places[5]) << "the last place given back comes first";
    EXPECT_EQ(blocks.take(), places[3]);
    std::set<char*> distinct(places.begin(), places.end());
    distinct.insert(static_cast<char*>(blocks.take()));
    EXPECT_EQ(distinct.size(), 9u) << "a fresh place once none is given back";
    for (char* place : distinct)
        blocks.give(place);
    EXPECT_EQ(blocks.placesInUse(), before);
}

TEST(MeterLevelParameter, CopiesAFloatParametersSettingsAndValue) {
    auto curve = makeRef<ConcaveCurve>();
    auto source = makeRef<FloatParam>(MutableCString("level1"));
    source->connect(nullptr, 13);
    source->setMin(Variant(-144.0));
    source->setMax(Variant(10.0));
    source->setDefault(Variant(-144.0));
    source->setValue(Variant(-20.0), false);
    source->setPrecision(390);
    source->setCurve(curve.get());
    source->setFlag(IParameter::kReadOnly, true);

    auto level = makeRef<MeterLevelParam>(*source);
    auto copy = adoptRef(static_cast<MeterLevelParam*>(level->clone()));
    for (const MeterLevelParam* made : {level.get(), copy.get()}) {
        EXPECT_TRUE(made->canCast(FloatParam::typeInfo));
        EXPECT_EQ(std::string(made->getName().str()), "level1");
        EXPECT_EQ(made->getTag(), 13);
        EXPECT_EQ(made->getDoubleMin(), -144.0);
        EXPECT_EQ(made->getDoubleMax(), 10.0);
        EXPECT_EQ(made->getDefault().asDouble(), -144.0);
        EXPECT_EQ(made->getDoubleValue(), -20.0);
        EXPECT_EQ(made->getPrecision(), 390);
        EXPECT_EQ(made->getCurve(), static_cast<IParamCurve*>(curve.get()));
        EXPECT_TRUE(made->hasFlag(IParameter::kReadOnly));
        EXPECT_EQ(made->getController(), nullptr);
    }
}

TEST(MeterLevelParameter, IsWrittenByTheModelAsAFloatParameterIs) {
    MeterDisplayModel model;
    model.setChannelCount(2);
    auto level = makeRef<MeterLevelParam>();
    auto plain = makeRef<FloatParam>();
    ASSERT_TRUE(model.setMeterObject(0, 0, level.get()));
    ASSERT_TRUE(model.setMeterObject(0, 1, plain.get()));
    for (double decibels : {-20.0, 30.0, -100.0}) {
        SCOPED_TRACE(decibels);
        EXPECT_EQ(model.setLevel(0, 0, decibels), model.setLevel(0, 1, decibels));
        EXPECT_EQ(level->getDoubleValue(), plain->getDoubleValue());
    }
    EXPECT_TRUE(model.takeChangedValues());
    level->setValue(Variant(-3.0), false);
    EXPECT_TRUE(model.takeChangedValues()) << "a value set on the parameter is seen";
    EXPECT_FALSE(model.takeChangedValues());
}

} // namespace
} // namespace tz

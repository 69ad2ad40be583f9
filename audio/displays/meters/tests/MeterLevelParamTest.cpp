// Level parameters and the blocks they are kept in: places side by side and reused, copies of a float
// parameter that keep its settings, and the model writing them as it writes float parameters.
#include "audio/displays/meters/MeterLevelParam.h"

#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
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
    // Fresh places come in address order; in a later round of the test in one process they are the
    // places the last round gave back, last given first.
    std::vector<char*> sorted = places;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(sorted[static_cast<std::size_t>(i)], sorted[static_cast<std::size_t>(i) - 1] + 1024) << i;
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

/** A level and its hold in a model, with who may hear them. */
struct LevelScene {
    MeterDisplayModel* model = nullptr;
    FloatParam* level = nullptr;
    FloatParam* hold = nullptr;
    ObjectRef<test::RecordingController> controller = makeRef<test::RecordingController>();
    std::vector<std::unique_ptr<test::ScopedObserver>> observers;

    void observe(FloatParam& parameter) {
        observers.push_back(std::make_unique<test::ScopedObserver>(parameter.asUnknown()));
    }
};

/** What a level parameter's owner may do to it once the model has it (before the first records, and
    between two runs of records): a level parameter must show exactly what a plain float parameter shows in
    its place, to the model, through every face of the parameter and to everyone who may hear it. */
struct LevelUseCase {
    const char* what;
    std::function<void(LevelScene&)> before;
    std::function<void(LevelScene&)> between;
};

/** What a run saw: the model's answers, the values read through each face, what listeners heard. */
struct LevelUseSeen {
    std::vector<bool> answers;
    std::vector<std::string> values;
    std::vector<bool> idleChanges;
    std::vector<std::string> controllerEvents;
    std::vector<std::string> observed;
    bool zadavuState = false;

    bool operator==(const LevelUseSeen&) const = default;
};

void PrintTo(const LevelUseSeen& seen, std::ostream* out) {
    for (const std::string& value : seen.values)
        *out << value << ' ';
    *out << "| told " << seen.controllerEvents.size() << ", observed " << seen.observed.size();
}

// The signal handler is not reset around these: that would forget the process-wide subscriptions the
// program made once (the meter image caches hear the graphics resets that way), and every object here
// forgets its own signals as it goes.
class LevelUse : public ::testing::TestWithParam<LevelUseCase> {
protected:
    /** The parameter as every face reads it: value, a clone's value, the double and the text. */
    static std::string faces(const FloatParam& parameter) {
        auto copy = adoptRef(static_cast<FloatParam*>(parameter.clone()));
        String text;
        parameter.getString(text);
        return test::valueText(parameter.getValue()) + "/" + test::valueText(copy->getValue()) + "/" +
               test::valueText(Variant(parameter.getDoubleValue())) + "/" + text.toUTF8();
    }

    template <class Param>
    LevelUseSeen run() {
        const LevelUseCase& c = GetParam();
        MeterDisplayModel model;
        model.setChannelCount(2);
        auto level = makeRef<Param>();
        auto hold = makeRef<Param>();
        LevelScene scene;
        scene.model = &model;
        scene.level = level.get();
        scene.hold = hold.get();
        level->connect(scene.controller.get(), 13);
        hold->connect(scene.controller.get(), 21);
        EXPECT_TRUE(model.setMeterObject(MeterDisplayModel::kLevelRow, 0, level.get()));
        EXPECT_TRUE(model.setMeterObject(MeterDisplayModel::kPeakHoldRow, 0, hold.get()));
        LevelUseSeen seen;
        const auto look = [&] {
            seen.values.push_back(faces(*level) + " " + faces(*hold) + " " +
                                  test::valueText(Variant(model.getHoldValue(0))));
            seen.idleChanges.push_back(model.takeChangedValues());
        };
        const auto records = [&](std::initializer_list<double> decibels) {
            for (double d : decibels) {
                seen.answers.push_back(model.setLevelAndHold(0, d));
                look();
                seen.answers.push_back(model.setLevel(MeterDisplayModel::kLevelRow, 0, d - 1.0));
                look();
            }
        };
        if (c.before) c.before(scene);
        records({-20.0, -20.0, 3.0, std::numeric_limits<double>::quiet_NaN(), -80.0});
        if (c.between) c.between(scene);
        seen.idleChanges.push_back(model.takeChangedValues());
        records({-10.0, -10.0, 4.0, 5.0, 30.0, -59.0, -30.0});
        seen.controllerEvents = scene.controller->events;
        for (auto& observer : scene.observers)
            for (const std::string& message : observer->messages())
                seen.observed.push_back(message);
        seen.zadavuState =
            level->hasFlag(IParameter::kZadavuState) || hold->hasFlag(IParameter::kZadavuState);
        return seen;
    }
};

TEST_P(LevelUse, IsSeenAsWithAPlainFloatParameter) {
    const LevelUseSeen plain = run<FloatParam>();
    const LevelUseSeen level = run<MeterLevelParam>();
    EXPECT_EQ(level, plain);
}

const LevelUseCase kLevelUseCases[] = {
    {"nobody listens", nullptr, nullptr},
    {"an observer from the start", [](LevelScene& s) { s.observe(*s.level); }, nullptr},
    {"an observer of the hold later", nullptr, [](LevelScene& s) { s.observe(*s.hold); }},
    {"the controller told later", nullptr,
     [](LevelScene& s) { s.level->setFlag(IParameter::kNotifyController, true); }},
    {"a controller connected later, told",
     [](LevelScene& s) {
         s.level->setFlag(IParameter::kNotifyController, true);
         s.level->connect(nullptr, 13);
     },
     [](LevelScene& s) { s.level->connect(s.controller.get(), 13); }},
    {"signalling always, observed", [](LevelScene& s) { s.observe(*s.level); },
     [](LevelScene& s) { s.level->setFlag(IParameter::kSignalAlways, true); }},
    {"host state marked later", nullptr,
     [](LevelScene& s) { s.level->setFlag(IParameter::kZadavuState, true); }},
    {"a value set on it", nullptr, [](LevelScene& s) { s.level->setValue(Variant(-10.0), false); }},
    {"a value set on the hold", nullptr, [](LevelScene& s) { s.hold->setDoubleValue(-59.5, false); }},
    {"a narrower range", nullptr,
     [](LevelScene& s) {
         s.level->setMax(Variant(-12.0));
         s.hold->setMin(Variant(-40.0));
     }},
    {"a text and a step", nullptr,
     [](LevelScene& s) {
         s.level->fromString(String("-33"), false);
         s.hold->increment();
     }},
    {"a deferred signal kept", nullptr,
     [](LevelScene& s) {
         auto later = makeRef<Message>("later");
         s.level->signal(*later);
     }},
    // What the idle comparison walks changes.
    {"the count shrunk and grown back", nullptr,
     [](LevelScene& s) {
         s.model->setChannelCount(0);
         s.model->setChannelCount(2);
     }},
    {"the last values read and written", nullptr,
     [](LevelScene& s) {
         const Variant seen = s.model->getLastValue(MeterDisplayModel::kPeakHoldRow, 0);
         s.model->setLastValue(MeterDisplayModel::kLevelRow, 0, seen);
     }},
    {"a loudness value set", nullptr,
     [](LevelScene& s) {
         auto loudness = makeRef<FloatParam>();
         s.model->setLoudness(MeterDisplayModel::kShortTerm, loudness.get());
     }},
    {"the hold installed again", nullptr,
     [](LevelScene& s) { s.model->setMeterObject(MeterDisplayModel::kPeakHoldRow, 0, s.hold); }},
    // Every way a range changes reaches the level writes.
    {"a range set at once", nullptr,
     [](LevelScene& s) {
         s.level->setRange(-50.0, -12.0);
         s.hold->setRange(-40.0, 6.0);
     }},
    {"one range set at once on both", nullptr,
     [](LevelScene& s) {
         s.level->setRange(-80.0, 12.0);
         s.hold->setRange(-80.0, 12.0);
     }},
    {"a range through the parameter face", nullptr,
     [](LevelScene& s) {
         IParameter& face = *s.level->asParameter();
         face.setMin(Variant(-45.0));
         face.setMax(Variant(2.0));
     }},
    {"the model's range, both installed again", nullptr,
     [](LevelScene& s) {
         s.model->setRange(-80.0f, 12.0f);
         s.model->setMeterObject(MeterDisplayModel::kLevelRow, 0, s.level);
         s.model->setMeterObject(MeterDisplayModel::kPeakHoldRow, 0, s.hold);
     }},
    {"a range kept through a new curve, default and precision", nullptr,
     [](LevelScene& s) {
         s.level->setMax(Variant(-12.0));
         s.level->setCurve(nullptr);
         s.level->setDefault(Variant(-20.0));
         s.level->setPrecision(7);
         s.hold->setRange(-40.0, 6.0);
         s.hold->setFormatter(nullptr);
         s.hold->setName(MutableCString("hold"));
     }},
};

INSTANTIATE_TEST_SUITE_P(Table, LevelUse, ::testing::ValuesIn(kLevelUseCases), test::CaseName());

/** A range change of a channel's level and hold, and the range the level writes must then hold to. */
struct RangePath {
    const char* what;
    std::function<void(MeterDisplayModel&, FloatParam& level, FloatParam& hold)> change;
    double minimum;
    double maximum;
    double holdMaximum;
};

// The host's records write through the level block when the model keeps the channel's parameters there, else
// through the model: either way within the range the parameters have now.
TEST(MeterLevelParameter, ARangeChangeByEveryPathReachesTheRecordWrite) {
    const RangePath paths[] = {
        {"setMin and setMax",
         [](MeterDisplayModel&, FloatParam& level, FloatParam& hold) {
             for (FloatParam* p : {&level, &hold}) {
                 p->setMin(Variant(-50.0));
                 p->setMax(Variant(-12.0));
             }
         },
         -50.0, -12.0, -12.0},
        {"setRange",
         [](MeterDisplayModel&, FloatParam& level, FloatParam& hold) {
             level.setRange(-50.0, -12.0);
             hold.setRange(-50.0, -12.0);
         },
         -50.0, -12.0, -12.0},
        {"the level alone",
         [](MeterDisplayModel&, FloatParam& level, FloatParam&) { level.setRange(-50.0, -12.0); }, -50.0,
         -12.0, 6.0},
        {"the model's range, installed again",
         [](MeterDisplayModel& model, FloatParam& level, FloatParam& hold) {
             model.setRange(-80.0f, 12.0f);
             model.setMeterObject(MeterDisplayModel::kLevelRow, 0, level.asParameter());
             model.setMeterObject(MeterDisplayModel::kPeakHoldRow, 0, hold.asParameter());
         },
         -80.0, 12.0, 12.0},
        {"a range, then a curve and a name",
         [](MeterDisplayModel&, FloatParam& level, FloatParam& hold) {
             for (FloatParam* p : {&level, &hold}) {
                 p->setRange(-50.0, -12.0);
                 p->setCurve(nullptr);
                 p->setName(MutableCString("level"));
             }
         },
         -50.0, -12.0, -12.0},
    };
    for (const RangePath& path : paths) {
        SCOPED_TRACE(path.what);
        MeterDisplayModel model;
        model.setChannelCount(2);
        auto level = makeRef<MeterLevelParam>();
        auto hold = makeRef<MeterLevelParam>();
        model.setMeterObject(MeterDisplayModel::kLevelRow, 0, level.get());
        model.setMeterObject(MeterDisplayModel::kPeakHoldRow, 0, hold.get());
        path.change(model, *level, *hold);
        const auto write = [&](double decibels) {
            if (!MeterDisplayModel::setMirroredLevelAndHold(model.getLevelBlock(), 0, decibels))
                model.setLevelAndHold(0, decibels);
        };
        write(100.0);
        EXPECT_EQ(level->getDoubleValue(), path.maximum);
        EXPECT_EQ(model.getHoldValue(0), path.holdMaximum);
        write(-1000.0);
        EXPECT_EQ(level->getDoubleValue(), path.minimum);
        EXPECT_TRUE(model.setLevel(MeterDisplayModel::kLevelRow, 0, 1000.0));
        EXPECT_EQ(level->getDoubleValue(), path.maximum);
    }
}

TEST(MeterLevelParameter, ModelsSharingItKeepEveryReaderInStep) {
    auto level = makeRef<MeterLevelParam>();
    auto hold = makeRef<MeterLevelParam>();
    auto first = makeRef<MeterDisplayModel>();
    first->setChannelCount(1);
    first->setMeterObject(MeterDisplayModel::kLevelRow, 0, level.get());
    first->setMeterObject(MeterDisplayModel::kPeakHoldRow, 0, hold.get());
    EXPECT_TRUE(first->takeChangedValues());
    auto copy = adoptRef(static_cast<MeterDisplayModel*>(first->clone()));
    EXPECT_FALSE(copy->takeChangedValues()) << "the values seen come along";

    // A clone's values are its own: what it writes stays with it.
    EXPECT_TRUE(copy->setLevelAndHold(0, -12.0));
    EXPECT_EQ(first->getHoldValue(0), -60.0);
    EXPECT_FALSE(first->takeChangedValues());

    // Once it takes the first's in, written through the copy: the first reads the new level and hold.
    copy->setMeterObject(MeterDisplayModel::kLevelRow, 0, level.get());
    copy->setMeterObject(MeterDisplayModel::kPeakHoldRow, 0, hold.get());
    EXPECT_TRUE(copy->setLevelAndHold(0, -12.0));
    EXPECT_EQ(first->getHoldValue(0), -12.0);
    EXPECT_FALSE(first->setLevel(MeterDisplayModel::kLevelRow, 0, -12.0)) << "the level it holds";
    EXPECT_TRUE(first->takeChangedValues());
    // And the other way round.
    EXPECT_TRUE(first->setLevelAndHold(0, -3.0));
    EXPECT_EQ(copy->getHoldValue(0), -3.0);
    EXPECT_TRUE(copy->takeChangedValues());

    // A third model takes them in; the first still writes them as they are.
    auto third = makeRef<MeterDisplayModel>();
    third->setChannelCount(1);
    third->setMeterObject(MeterDisplayModel::kLevelRow, 0, level.get());
    third->setMeterObject(MeterDisplayModel::kPeakHoldRow, 0, hold.get());
    EXPECT_EQ(level->getDoubleValue(), -60.0) << "installing sets the value to the minimum";
    EXPECT_TRUE(first->setLevelAndHold(0, -20.0));
    EXPECT_EQ(third->getHoldValue(0), -20.0);
    EXPECT_FALSE(third->setLevelAndHold(0, -20.0));
    EXPECT_TRUE(third->setLevelAndHold(0, -1.0));
    EXPECT_EQ(first->getHoldValue(0), -1.0);

    // The models go before the parameters, which keep their values and go on working.
    third = nullptr;
    first = nullptr;
    EXPECT_EQ(level->getDoubleValue(), -1.0);
    level->setValue(Variant(-5.0), false);
    EXPECT_TRUE(copy->setLevelAndHold(0, -4.0));
    EXPECT_EQ(level->getDoubleValue(), -4.0);
    EXPECT_EQ(hold->getDoubleValue(), -1.0);
    copy = nullptr;
    EXPECT_EQ(adoptRef(static_cast<FloatParam*>(level->clone()))->getDoubleValue(), -4.0);
}

TEST(MeterLevelParameter, IsKeptBesideTheOtherLevelsUntilItsRangeDiffers) {
    MeterDisplayModel model;
    model.setChannelCount(2);
    std::vector<ObjectRef<MeterLevelParam>> levels;
    for (std::int32_t row : {0, 1})
        for (std::int32_t channel : {0, 1}) {
            levels.push_back(makeRef<MeterLevelParam>());
            model.setMeterObject(row, channel, levels.back().get());
        }
    for (const auto& level : levels)
        EXPECT_TRUE(level->isMirrored());

    // A new range, and the parameters installed again one by one (as a channel does): all kept again.
    model.setRange(-80.0f, 12.0f);
    for (std::int32_t row : {0, 1})
        for (std::int32_t channel : {0, 1})
            model.setMeterObject(row, channel, levels[static_cast<std::size_t>(row * 2 + channel)].get());
    for (const auto& level : levels)
        EXPECT_TRUE(level->isMirrored());
    EXPECT_TRUE(model.setLevelAndHold(1, 20.0));
    EXPECT_EQ(levels[1]->getDoubleValue(), 12.0);
    EXPECT_EQ(model.getHoldValue(1), 12.0);

    // One with a range of its own is written by its own rules; the others stay.
    levels[0]->setMax(Variant(-10.0));
    EXPECT_FALSE(levels[0]->isMirrored());
    EXPECT_TRUE(levels[1]->isMirrored());
    EXPECT_TRUE(model.setLevelAndHold(0, 0.0));
    EXPECT_EQ(levels[0]->getDoubleValue(), -10.0);
    EXPECT_EQ(model.getHoldValue(0), 0.0);
    // Heard from now on: out of the mirror too, and told of each change at once.
    auto observer = makeRef<test::RecordingObserver>();
    levels[1]->addObserver(observer.get());
    EXPECT_FALSE(levels[1]->isMirrored());
    EXPECT_TRUE(levels[3]->isMirrored());
    EXPECT_TRUE(model.setLevelAndHold(1, 5.0));
    EXPECT_FALSE(model.setLevelAndHold(1, 5.0));
    EXPECT_EQ(observer->messages, std::vector<std::string>{"changed"});
    levels[1]->removeObserver(observer.get());
}

TEST(MeterLevelParameter, IsWhatAModelMakesForItsEntries) {
    registerMeterClasses(); // the float parameter factory the model makes through
    MeterDisplayModel model;
    model.setChannelCount(3);
    for (std::int32_t channel : {0, 2}) {
        SCOPED_TRACE(channel);
        IParameter* made = model.getMeterObject(MeterDisplayModel::kLevelRow, channel);
        auto* level = unknown_cast<MeterLevelParam>(made);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(model.getMeterObject(MeterDisplayModel::kLevelRow, channel), made);
        EXPECT_EQ(level->isMirrored(), channel == 0) << "kept beside the other levels in the first channels";
        EXPECT_EQ(level->getDoubleValue(), MeterDisplayModel::kDefaultMinimum);
        EXPECT_TRUE(model.setLevel(MeterDisplayModel::kLevelRow, channel, -6.0));
        EXPECT_EQ(made->getValue().asDouble(), -6.0);
    }
}

} // namespace
} // namespace tz

// Channel meters and colours on the host model: masks from the formats, the meter kind by channel type and
// buttons, the idle pass that tells listening views only about real changes, and the mix-FX colour.
#include "app/mixer/DAWChannel.h"
#include "app/mixer/DAWChannelGroup.h"
#include "app/mixer/testing/MixerTesting.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "audio/displays/meters/MeterLevelParam.h"
#include "audio/displays/meters/MeterValueFormatter.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/controls/colors/ColorManipulator.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A view's stand-in: the kinds it was told. */
class CountingListener final : public IMeterListener {
public:
    CountingListener() = default;
    virtual ~CountingListener() = default;
    // Keeps the kinds in the order they arrive, so a test can check the last one, the whole
    // sequence or that nothing came.
    void meterModelChanged(std::int32_t kind) override { kinds.push_back(kind); }
    std::vector<std::int32_t> kinds;
};

class MetersOnHostModel : public ::testing::Test {
protected:
    test::HostMixerTree tree;
    // A strip on screen, built: its meter model fills as its channel binds.
    DAWChannel& ch1() {
        DAWChannel& channel = *tree.channel("mixer/channel/ch1");
        // Runs on each call of ch1(), and so of meters() too. Building must therefore be
        // repeatable without a side effect: the idle test calls it between passes and expects
        // silence.
        channel.buildContents();
        return channel;
    }
    MeterDisplayModel& meters() { return ch1().getMeterModel(); }
    // Goes through the host, so the channel reacts as it does to a real change and works out its
    // masks and meter kind again.
    void set(std::int32_t tag, const Variant& value) { tree.hostSets("mixer/channel/ch1", tag, value); }
    void setText(std::int32_t tag, const char* text) { set(tag, Variant(String(text))); }
};

TEST_F(MetersOnHostModel, HostLevelsFeedTheFirstTwoMeterChannels) {
    // The first index picks the meter, 0 for the level and 1 for the peak hold, and the second
    // picks the channel. The pointers must be equal, so the model uses the host's own parameters
    // and not copies of them.
    EXPECT_EQ(meters().peekMeterObject(0, 0), ch1().findParameterByTag(DAWChannel::kLevel1Tag));
    EXPECT_EQ(meters().peekMeterObject(0, 1), ch1().findParameterByTag(DAWChannel::kLevel2Tag));
    EXPECT_EQ(meters().peekMeterObject(1, 0), ch1().findParameterByTag(DAWChannel::kLevelHold1Tag));
    EXPECT_EQ(meters().peekMeterObject(1, 1), ch1().findParameterByTag(DAWChannel::kLevelHold2Tag));
    EXPECT_EQ(meters().getReductionSource(), ch1().findParameterByTag(DAWChannel::kReductionTag));
}

TEST_F(MetersOnHostModel, HostLevelsAreKeptAsLevelParametersInTheBuildersOrder) {
    // The same strip built as a plain mirror, without the mixer's classes: the builder's own parameters.
    auto plainRoot = makeRef<ClientRootComponent>();
    auto builder = makeRef<UniversalComponentBuilder>(&test::HostMixerTree::model(true));
    // Has to come before the build. With the registry in use the strip would be made from the
    // mixer's classes again, and the comparison would have nothing independent to compare with.
    builder->setUseClassRegistry(false);
    ASSERT_TRUE(builder->buildFromTemplate(*plainRoot, "Corvane", &ZadavuComponent::typeInfo));
    auto* plain = unknown_cast<UniversalComponent>(plainRoot->lookupPeerPath(String("mixer/channel/ch1")));
    ASSERT_NE(plain, nullptr);
    // The strip's own local parameters aside, the host's come in the model's order.
    std::vector<const IParameter*> hosts;
    // Leaves out the two parameters that the strip adds for itself, wherever they stand in the
    // list. What remains must match the plain strip index by index.
    for (std::int32_t i = 0; i < ch1().parameterCount(); ++i)
        if (const IParameter* p = ch1().parameterAt(i);
            p->getTag() != DAWChannel::kFocusTag && p->getTag() != DAWChannel::kOwnMixFxColorTag)
            hosts.push_back(p);
    // Fatal on purpose: the loop below reads hosts with the plain strip's indexes and would run
    // past its end if it were shorter.
    ASSERT_EQ(hosts.size(), static_cast<std::size_t>(plain->parameterCount()));
    std::int32_t levels = 0;
    for (std::int32_t i = 0; i < plain->parameterCount(); ++i) {
        const IParameter* made = plain->parameterAt(i);
        const IParameter* kept = hosts[static_cast<std::size_t>(i)];
        SCOPED_TRACE(made->getName().str());
        EXPECT_EQ(std::string(kept->getName().str()), made->getName().str());
        EXPECT_EQ(kept->getTag(), made->getTag());
        const std::int32_t tag = made->getTag();
        const bool level = tag == DAWChannel::kLevel1Tag || tag == DAWChannel::kLevel2Tag ||
                           tag == DAWChannel::kLevelHold1Tag || tag == DAWChannel::kLevelHold2Tag;
        // Exactly the four level and hold tags are kept as level parameters. The cast is only
        // needed because the list holds const pointers.
        EXPECT_EQ(unknown_cast<MeterLevelParam>(const_cast<IParameter*>(kept)) != nullptr, level);
        // For the other parameters, name, tag and class are enough. The four level parameters were
        // replaced by another class, so they must also show that flags, precision and title were
        // carried over from what the builder made.
        if (!level) continue;
        ++levels;
        EXPECT_EQ(kept->hasFlag(IParameter::kStorable), made->hasFlag(IParameter::kStorable));
        EXPECT_EQ(kept->hasFlag(IParameter::kReadOnly), made->hasFlag(IParameter::kReadOnly));
        EXPECT_EQ(kept->getPrecision(), made->getPrecision());
        EXPECT_EQ(ch1().getParamTitle(kept->getName().str()).toUTF8(),
                  plain->getParamTitle(made->getName().str()).toUTF8());
    }
    // Makes sure that the loop met all four level parameters, as the checks above are skipped for
    // other tags.
    EXPECT_EQ(levels, 4);
    // This root was built beside the fixture's tree, so the test has to terminate it itself.
    plainRoot->terminate();
}

// ---- masks ---------------------------------------------------------------------------------------------

struct MaskCase {
    const char* what;
    const char* speakerFormat;
    std::int32_t stereo;
    const char* meterFormat;
    std::int32_t speakerMask;
    std::int32_t meterMask;
};

void PrintTo(const MaskCase& entry, std::ostream* out) { *out << entry.what; }

// Each bit is one speaker. A known speaker format wins over the stereo flag, and an unknown or
// empty one falls back to it, giving 0x3 or 0x1. The meter mask follows the speaker mask unless
// the meter format is known. 0x2D63F has 12 bits set for 7.1.4 (7 + 1 + 4), and 0x3ED63F has 16
// for 9.1.6 (9 + 1 + 6).
const MaskCase kMaskCases[] = {
    {"mono by default", "", 0, "", 0x1, 0x1},
    {"stereo flag", "", 1, "", 0x3, 0x3},
    {"unknown format falls back to stereo", "Hexaphonic", 1, "", 0x3, 0x3},
    {"unknown format falls back to mono", "Hexaphonic", 0, "", 0x1, 0x1},
    {"known format beats the flag", "5.1", 0, "", 0x3F, 0x3F},
    {"meter format overrides", "Stereo", 1, "7.1.4", 0x3, 0x2D63F},
    {"unknown meter format follows the speakers", "5.1", 1, "Nonsense", 0x3F, 0x3F},
    {"sixteen channels", "9.1.6", 0, "", 0x3ED63F, 0x3ED63F},
};

class MeterMasks : public MetersOnHostModel, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(MeterMasks, FromSpeakerFormatStereoAndMeterFormat) {
    const MaskCase& entry = GetParam();
    set(DAWChannel::kStereoTag, Variant(entry.stereo));
    setText(DAWChannel::kSpeakerFormatTag, entry.speakerFormat);
    // The meter format is written even when it is empty, so each row states all three inputs and
    // relies on no default of the model.
    setText(DAWChannel::kMeterFormatTag, entry.meterFormat);
    EXPECT_EQ(ch1().getSpeakerMask(), entry.speakerMask);
    EXPECT_EQ(ch1().getMeterMask(), entry.meterMask);
    // The channel keeps the mask as a signed value and the model as an unsigned one, hence the
    // cast.
    EXPECT_EQ(meters().getChannelMask(), static_cast<std::uint32_t>(entry.meterMask));
    // The number of set bits is the number of channels to check: 0x2D63F gives 12, so the loop
    // runs over channels 0 to 11.
    const std::int32_t channels = std::popcount(static_cast<std::uint32_t>(entry.meterMask));
    // At least, not exactly: the model may hold more meter channels than the mask names, but not
    // fewer.
    EXPECT_GE(meters().getChannelCount(), channels);
    for (std::int32_t i = 0; i < channels; ++i) {
        // Every channel of the mask has its level and peak hold meters.
        EXPECT_NE(meters().peekMeterObject(0, i), nullptr) << i;
        EXPECT_NE(meters().peekMeterObject(1, i), nullptr) << i;
        // Each ramp drives the level and mirrors into the peak hold, and both must be the same
        // objects that the model displays. The table stays within sixteen channels, so the index
        // never passes the last ramp.
        EXPECT_EQ(ch1().getRamp(i).getParameter(), meters().peekMeterObject(0, i)) << i;
        EXPECT_EQ(ch1().getRamp(i).getMirrorParameter(), meters().peekMeterObject(1, i)) << i;
        EXPECT_EQ(ch1().getRamp(i).getState(), ParamRamp::kOff) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MeterMasks, ::testing::ValuesIn(kMaskCases), test::CaseName());

TEST_F(MetersOnHostModel, WideMasksBindSixteenRampsAndCountEveryChannel) {
    // 0xFFFFFF has 24 bits set, so the model counts 24 channels, while ramp 15 is the last of the
    // sixteen ramps.
    ch1().setMeterMask(0xFFFFFF);
    EXPECT_EQ(meters().getChannelCount(), 24);
    EXPECT_NE(ch1().getRamp(15).getParameter(), nullptr);
    // All 32 bits are set, which is -1 as a signed value. The count of 32 shows that the mask is
    // read as bits and not as a negative number.
    ch1().setMeterMask(static_cast<std::int32_t>(0xFFFFFFFFu));
    EXPECT_EQ(meters().getChannelCount(), 32);
    ch1().onIdle(); // ramps of 16 channels only
}

// ---- meter kinds ---------------------------------------------------------------------------------------

struct KindCase {
    const char* what;
    const char* type;
    std::int32_t armed;
    std::int32_t monitor;
    float minimum;
    float maximum;
    bool extended;
    bool reduction;
    bool showsInput;
};

void PrintTo(const KindCase& entry, std::ostream* out) { *out << entry.what; }

// There are three scales. Outputs and the listen bus run from -60 to 6, inputs and armed or
// monitored tracks from -60 to 0, and the rest from -144 to 10 on the extended scale. The two
// buttons count for "AudioTrack" alone: an armed output, input or instrument keeps its scale. Only
// a track showing its input hides the reduction. The type must match in letter case, so
// "audiooutput" gets the extended scale.
const KindCase kKindCases[] = {
    {"output", "AudioOutput", 0, 0, -60, 6, false, true, false},
    {"armed output", "AudioOutput", 1, 1, -60, 6, false, true, false},
    {"listen bus", "AudioListenBus", 0, 0, -60, 6, false, true, false},
    {"input", "AudioInput", 0, 0, -60, 0, false, true, false},
    {"armed input", "AudioInput", 1, 0, -60, 0, false, true, false},
    {"armed track", "AudioTrack", 1, 0, -60, 0, false, false, true},
    {"monitored track", "AudioTrack", 0, 1, -60, 0, false, false, true},
    {"quiet track", "AudioTrack", 0, 0, -144, 10, true, true, false},
    {"instrument", "Instrument", 1, 1, -144, 10, true, true, false},
    {"no type", "", 0, 0, -144, 10, true, true, false},
    {"letter case counts", "audiooutput", 0, 0, -144, 10, true, true, false},
};

class MeterKinds : public MetersOnHostModel, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MeterKinds, ByTypeArmedAndMonitor) {
    const KindCase& entry = GetParam();
    set(DAWChannel::kRecordArmedTag, Variant(entry.armed));
    set(DAWChannel::kMonitorTag, Variant(entry.monitor));
    // The type is written last, so the kind has to be worked out from the button values that are
    // already stored.
    setText(DAWChannel::kTypeTag, entry.type);
    EXPECT_EQ(meters().getMinimum(), entry.minimum);
    EXPECT_EQ(meters().getMaximum(), entry.maximum);
    EXPECT_EQ(meters().getRange(), entry.maximum - entry.minimum);
    // Level and peak hold are shown in each kind, so they have no column in the table.
    EXPECT_TRUE(meters().hasFlag(MeterDisplayModel::kShowLevel));
    EXPECT_TRUE(meters().hasFlag(MeterDisplayModel::kShowPeakHold));
    EXPECT_EQ(meters().hasFlag(MeterDisplayModel::kExtendedScale), entry.extended);
    EXPECT_EQ(meters().hasFlag(MeterDisplayModel::kShowReduction), entry.reduction);
    EXPECT_EQ(ch1().isShowingInput(), entry.showsInput);
    // The meter parameters were installed again with the range.
    IParameter* level = ch1().findParameterByTag(DAWChannel::kLevel1Tag);
    // The range belongs to the parameter as well as to the model. For an armed track the host's
    // level parameter must now run from -60 to 0.
    EXPECT_EQ(level->getMin().asDouble(), entry.minimum);
    EXPECT_EQ(level->getMax().asDouble(), entry.maximum);
}

INSTANTIATE_TEST_SUITE_P(Table, MeterKinds, ::testing::ValuesIn(kKindCases), test::CaseName());

TEST_F(MetersOnHostModel, InputLevelsAreAnnouncedOnlyWhenTheyChange) {
    // The type is set before the recorder is attached, so its own signals are not counted.
    setText(DAWChannel::kTypeTag, "AudioTrack");
    auto recorder = makeRef<test::SignalRecorder>(ch1().asUnknown());
    // Taking the signals empties the recorder, so each call counts just those since the previous
    // call.
    auto shown = [&] {
        std::int32_t count = 0;
        for (const std::string& signal : recorder->take())
            count += signal == "propertyChanged:shouldShowInputLevels";
        return count;
    };
    set(DAWChannel::kMonitorTag, Variant(1));
    EXPECT_EQ(shown(), 1);
    set(DAWChannel::kRecordArmedTag, Variant(1));
    // Monitoring already shows the input, so arming the track changes nothing and must stay
    // silent.
    EXPECT_EQ(shown(), 0);
    set(DAWChannel::kMonitorTag, Variant(0));
    set(DAWChannel::kRecordArmedTag, Variant(0));
    // Of the two writes above, the first leaves the track armed and still showing its input. Only
    // the second ends that, so there is one signal and not two.
    EXPECT_EQ(shown(), 1);
    EXPECT_EQ(meters().getMinimum(), -144.0f);
}

TEST_F(MetersOnHostModel, ListenersHearTheConfigurationChange) {
    CountingListener listener;
    // The model keeps a plain pointer to an object on this stack, so the listener has to be
    // removed again before the test returns.
    meters().addListener(&listener);
    setText(DAWChannel::kTypeTag, "AudioInput");
    // Removed before the assertion below, because a fatal failure returns at once and would leave
    // the model pointing at a dead listener.
    meters().removeListener(&listener);
    ASSERT_FALSE(listener.kinds.empty());
    // Looks at the last kind only, since other notifications may come before the configuration
    // change.
    EXPECT_EQ(listener.kinds.back(), IMeterListener::kConfigurationChanged);
}

// ---- idle pass -----------------------------------------------------------------------------------------

TEST_F(MetersOnHostModel, IdleTellsListenersOnlyAboutChanges) {
    CountingListener listener;
    IParameter* level = ch1().findParameterByTag(DAWChannel::kLevel1Tag);
    ch1().onIdle(); // nobody listens: nothing is compared
    meters().addListener(&listener);
    ch1().onIdle(); // first look: the values it has not seen yet
    // Drops what the first look reported, so the next pass shows what an unchanged strip sends,
    // which must be nothing.
    listener.kinds.clear();
    ch1().onIdle();
    EXPECT_TRUE(listener.kinds.empty());
    level->setValue(Variant(-12.0), false);
    ch1().onIdle();
    // Compares the whole list: one changed level gives exactly one notification in the pass, of
    // the values kind.
    EXPECT_EQ(listener.kinds, std::vector<std::int32_t>{IMeterListener::kValuesChanged});
    listener.kinds.clear();
    ch1().onIdle();
    EXPECT_TRUE(listener.kinds.empty());
    meters().removeListener(&listener);
    // The level changes once more after the listener has gone. The pass would have news to tell,
    // and still nothing may reach the old listener.
    level->setValue(Variant(-6.0), false);
    ch1().onIdle();
    EXPECT_TRUE(listener.kinds.empty());
}

TEST_F(MetersOnHostModel, GroupsIdleOnlyTheChannelsInUse) {
    CountingListener first;
    CountingListener third;
    tree.channel("mixer/channel/ch1")->getMeterModel().addListener(&first);
    tree.channel("mixer/channel/ch3")->getMeterModel().addListener(&third);
    // Tag 0 of the group holds how many of its channels are in use. With 2, ch1 is idled and ch3
    // is not.
    tree.hostSets("mixer/channel", 0, Variant(2));
    tree.hostSets("mixer/channel/ch1", DAWChannel::kLevel1Tag, Variant(-20.0));
    // ch3 gets the same new level as ch1, so its silence comes from being out of use and not from
    // having nothing to report.
    tree.hostSets("mixer/channel/ch3", DAWChannel::kLevel1Tag, Variant(-20.0));
    // Both lists are emptied after the setup, so that what they hold below comes from the idle
    // pass alone.
    first.kinds.clear();
    third.kinds.clear();
    // Idles the mixer, not a channel, so the call has to travel down through the group to the
    // strips.
    tree.at("mixer")->onIdle();
    EXPECT_FALSE(first.kinds.empty());
    EXPECT_TRUE(third.kinds.empty());
    tree.channel("mixer/channel/ch1")->getMeterModel().removeListener(&first);
    tree.channel("mixer/channel/ch3")->getMeterModel().removeListener(&third);
}

TEST_F(MetersOnHostModel, GroupsFindTheirChannelsAgainAfterEveryChangeOfTheChildren) {
    auto* group = tree.at<DAWChannelGroup>("mixer/channel");
    ASSERT_NE(group, nullptr);
    DAWChannel* first = tree.channel("mixer/channel/ch1");
    DAWChannel* second = tree.channel("mixer/channel/ch2");
    // These first lookups matter: a list of channels that the group remembers is filled by now,
    // and each change below has to make it look again.
    ASSERT_EQ(group->channelAt(0), first);
    ASSERT_EQ(group->channelAt(1), second);
    EXPECT_EQ(group->meterModelAt(1), &second->getMeterModel());
    // An index below zero or past the last child gives null, so callers need no range check of
    // their own.
    EXPECT_EQ(group->channelAt(-1), nullptr);
    EXPECT_EQ(group->channelAt(group->countChildren()), nullptr);

    // Holds a reference so that the strip stays alive while it is out of the group. It is added
    // again further down.
    ObjectRef<DAWChannel> kept(first);
    ASSERT_TRUE(group->removeChild(first));
    EXPECT_EQ(group->channelAt(0), second) << "removed";
    auto other = makeRef<UniversalComponent>(String("notAChannel"));
    ASSERT_TRUE(group->insertChild(0, other.get()));
    other.detach();
    // The index is the child's position and not a count of channels. A child of another class
    // takes up its place and reads as null, and the second strip moves to index 1.
    EXPECT_EQ(group->channelAt(0), nullptr) << "inserted: no channel";
    EXPECT_EQ(group->meterModelAt(0), nullptr);
    EXPECT_EQ(group->channelAt(1), second);
    ASSERT_TRUE(group->addChild(kept.get()));
    kept.detach();
    EXPECT_EQ(group->channelAt(group->countChildren() - 1), first) << "added";

    // A group of its own covers the two remaining ways to change the children: adding in sorted
    // order and removing all.
    auto lone = makeRef<DAWChannelGroup>(String("lone"));
    auto only = makeRef<DAWChannel>(String("only"));
    ASSERT_TRUE(lone->addChildSorted(only.get()));
    only.detach();
    EXPECT_NE(lone->channelAt(0), nullptr) << "added in order";
    lone->removeAll();
    EXPECT_EQ(lone->channelAt(0), nullptr) << "all removed";
}

// ---- colours -------------------------------------------------------------------------------------------

std::uint32_t ownColor(DAWChannel& channel) {
    // The query hands over a reference, which adoptRef takes without adding another, so it is
    // released on return.
    auto color = adoptRef(
        tz::queryInterface<IColorParameter>(channel.findParameterByTag(DAWChannel::kOwnMixFxColorTag)));
    std::uint32_t word = 0;
    // Without the parameter or its colour interface the word stays 0.
    if (color) color->getColor(word);
    return word;
}

void setHostColor(DAWChannel& channel, std::uint32_t word) {
    auto color =
        adoptRef(tz::queryInterface<IColorParameter>(channel.findParameterByTag(DAWChannel::kColorTag)));
    // Ends this helper only. The calling test goes on with the failure recorded.
    ASSERT_TRUE(color);
    color->setColor(word, false);
}

// A level write tells the model's listeners, which may change the group's children before the next strip.
TEST_F(MetersOnHostModel, AWalkOfTheStripsLevelsSeesTheChildrenChangeOnTheWay) {
    auto* group = tree.at<DAWChannelGroup>("mixer/channel");
    ASSERT_NE(group, nullptr);
    // Three strips are visible. ch4 is a child of the group as well, but at first it lies outside
    // the walk.
    tree.hostSets("mixer/channel", 0, Variant(3));
    ASSERT_EQ(group->visibleCount(), 3);
    MeterDisplayModel* first = &tree.channel("mixer/channel/ch1")->getMeterModel();
    DAWChannel* second = tree.channel("mixer/channel/ch2");
    MeterDisplayModel* third = &tree.channel("mixer/channel/ch3")->getMeterModel();
    MeterDisplayModel* fourth = &tree.channel("mixer/channel/ch4")->getMeterModel();

    std::vector<MeterDisplayModel*> walked;
    group->forEachMeterPlace([&](const DAWChannelGroup::MeterPlace& place) {
        walked.push_back(place.model);
        // A place may have no model, as with a child that is no channel. The walk goes on past it.
        if (!place.model) return true;
        EXPECT_EQ(place.levels, &place.model->getLevelBlock());
        EXPECT_EQ(place.levels->channelCount, place.model->getChannelCount());
        // The visit has already added its own entry, so a size of 1 means the first strip. The
        // removal therefore happens once, in the middle of the walk.
        if (walked.size() == 1) {
            EXPECT_TRUE(group->removeChild(second)); // the group held it: it goes
        }
        return true;
    });
    // With ch2 gone, the three visible places belong to ch1, ch3 and ch4. The walk has to look up
    // each child as it reaches it: a list taken at the start would still contain ch2, and it would
    // miss ch4.
    EXPECT_EQ(walked, (std::vector<MeterDisplayModel*>{first, third, fourth}));

    walked.clear();
    group->forEachMeterPlace([&](const DAWChannelGroup::MeterPlace& place) {
        walked.push_back(place.model);
        // True after the first strip and false after the second. The entry is added before the
        // return, so the list ends with two strips.
        return walked.size() < 2;
    });
    EXPECT_EQ(walked, (std::vector<MeterDisplayModel*>{first, third}))
        << "a visit that returns false ends it";
}

TEST_F(MetersOnHostModel, ColourZeroGivesTheBackgroundsTransparentColour) {
    // One manipulator serves all the strips, so a reference to it is enough to see what the
    // channel used.
    ColorManipulator& manipulator = DAWChannel::getMixFxManipulator();
    setHostColor(ch1(), 0xFF3366CC);
    const std::uint32_t tinted = ownColor(ch1());
    Color expected = Color::fromArgb(0xFF3366CC);
    // Works on a copy, so that computing the expected colour leaves the shared manipulator and its
    // cache untouched.
    ColorManipulator copy(manipulator);
    copy.adjustColor(expected, false);
    EXPECT_EQ(tinted, expected.toArgb());
    // Zero is a case of its own: the result is the manipulator's transparent colour as it stands,
    // not an adjusted black.
    setHostColor(ch1(), 0);
    EXPECT_EQ(ownColor(ch1()), manipulator.transparentNormal.toArgb());
}

TEST_F(MetersOnHostModel, TwoThousandHostColoursKeepTheCacheBounded) {
    ColorManipulator& manipulator = DAWChannel::getMixFxManipulator();
    // The multiplication wraps at 32 bits and spreads neighbouring numbers far apart. Shifting
    // right by 8 leaves 24 bits of colour below the opaque alpha: for i = 1 the product 0x9E3779B1
    // becomes 0x9E3779, and the word is 0xFF9E3779.
    for (std::uint32_t i = 1; i <= 2000; ++i)
        setHostColor(ch1(), 0xFF000000u | (i * 2654435761u >> 8));
    EXPECT_LE(manipulator.countCached(false), ColorManipulator::kMaxCachedColors);
    // Rules out that the limit is kept by not caching at all, or by ending with an empty cache.
    EXPECT_GT(manipulator.countCached(false), 0);
}

TEST_F(MetersOnHostModel, ConstructionReloadsTheManipulator) {
    ColorManipulator& manipulator = DAWChannel::getMixFxManipulator();
    setHostColor(ch1(), 0xFF112233);
    ASSERT_GT(manipulator.countCached(false), 0);
    // Constructs a second channel while the first is alive. The manipulator must remain the same
    // object, because references to it, like the one taken above, stay in use.
    auto another = makeRef<DAWChannel>();
    // Without a theme there is no style to read, and the cache stays.
    EXPECT_EQ(&DAWChannel::getMixFxManipulator(), &manipulator);
}

} // namespace
} // namespace tz

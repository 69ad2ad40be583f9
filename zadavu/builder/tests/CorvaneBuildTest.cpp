// The host model built the way the host client builds it: "Corvane" with ZadavuComponent as default class.
// Its shape, tags and names are checked against the model's own text, and its totals against a count made
// here from the model's elements without the builder.
#include "zadavu/builder/UniversalComponentBuilder.h"

#include "audio/displays/curves/FaderCurves.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IParamCurve.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/builder/testing/BuilderTesting.h"
#include "zadavu/core/ZadavuComponent.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

struct Totals {
    std::int64_t components = 0;
    std::int64_t parameters = 0;
};

/** The host client's tree, built once for the suites that read it (nothing changes it); it goes at the
    program's end. */
class Corvane : public ::testing::Test {
public:
    // Releases the tree before the model it was built from. It is called by the environment below,
    // since dropping the tree after one suite would take it from the suites still to come.
    static void drop() {
        root.reset();
        model.reset();
    }

protected:
    static void SetUpTestSuite() {
        // GoogleTest calls this once for each suite that uses the fixture, and the statics are
        // shared by all of them, so only the first call builds. A failed build is not tried again
        // either, because root is set before the build; the tests therefore assert built
        // themselves.
        if (root) return;
        // Must come before the build: a curve name that is not known when a parameter is made
        // leaves it without a curve, and "volume" is expected to have the fader curve.
        registerFaderCurves();
        model = makeRef<ComponentModel>();
        loaded = model->load(Url(String("resource:///corvane.xml")));
        ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(model);
        root = makeRef<ZadavuComponent>();
        built = builder->buildFromTemplate(*root, "Corvane", &ZadavuComponent::typeInfo);
        // Copied out because the builder is released when this function returns.
        cutShort = builder->wasCutShort();
    }

    /** The node at a path below the root (checked: nothing climbs). */
    static UniversalComponent* at(const char* path) {
        return UniversalComponent::castFrom(root->lookupPeerPath(String(path)));
    }

    /** What the model says one component element adds, counted from its elements alone. */
    static Totals countComponent(const ComponentElement& element) {
        // The element itself counts as one component with its own parameters; what its template
        // chain and its own children add comes on top. For example, an element with 3 parameters
        // whose template holds two plain components without parameters gives 3 components and 3
        // parameters. The recursion ends only if no template reaches itself again through its
        // components.
        Totals totals{1, static_cast<std::int64_t>(document().collectComponentParams(element).size())};
        if (!element.templateName.empty())
            for (const TemplateElement* chained : document().collectTemplateChain(element.templateName))
                add(totals, countChildren(*chained));
        add(totals, countChildren(element));
        return totals;
    }
    static Totals countChildren(const ModelElement& element) {
        Totals totals;
        for (const auto& child : element.getChildren()) {
            if (const auto* component = child->as<ComponentElement>()) {
                add(totals, countComponent(*component));
            } else if (const auto* loop = child->as<ForeachElement>()) {
                // The body is counted once and multiplied, which works because the count does not
                // look at the loop variable. A loop from 1 to 8 around one component with 2
                // parameters adds 8 components and 16 parameters; a maximum below the minimum
                // gives no passes.
                const Totals once = countChildren(*loop);
                const std::int64_t passes = loop->max >= loop->min ? loop->max - loop->min + 1 : 0;
                totals.components += passes * once.components;
                totals.parameters += passes * once.parameters;
            } else {
                // Any other element adds nothing for itself, but components may be nested inside
                // it.
                add(totals, countChildren(*child));
            }
        }
        return totals;
    }
    static void add(Totals& totals, const Totals& more) {
        totals.components += more.components;
        totals.parameters += more.parameters;
    }
    static const ModelDocument& document() { return model->getDocument(); }

    // Counts the parameters of the descendants and leaves out those of the node passed in, which
    // matches an expected total that starts from the children of the template. A child that is no
    // UniversalComponent adds none, yet its subtree is still visited.
    static std::int64_t countParameters(const IObjectNode& node) {
        std::int64_t count = 0;
        for (std::int32_t i = 0; i < node.countChildren(); ++i) {
            const IObjectNode* child = node.getChild(i);
            if (auto* component = UniversalComponent::castFrom(const_cast<IObjectNode*>(child)))
                count += component->parameterCount();
            count += countParameters(*child);
        }
        return count;
    }

    static inline ObjectRef<ComponentModel> model;
    static inline ObjectRef<ZadavuComponent> root;
    static inline bool loaded = false;
    static inline bool built = false;
    static inline bool cutShort = false;
};

class DropCorvane : public ::testing::Environment {
public:
    // An environment is torn down after the last suite has run but before the program's static
    // objects are destroyed, so the tree does not have to outlive other statics.
    void TearDown() override { Corvane::drop(); }
};
// GoogleTest takes ownership of the environment and deletes it. The variable exists only so that
// the registration runs during static initialisation, before the tests start.
[[maybe_unused]] ::testing::Environment* const dropCorvane =
    ::testing::AddGlobalTestEnvironment(new DropCorvane);

TEST_F(Corvane, HasTheFourteenTopLevelComponentsInOrder) {
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(built);
    EXPECT_EQ(test::childNames(*root),
              (std::vector<std::string>{"transport", "metronome", "recordpanel", "channelgui", "mixer",
                                        "cuemixrouter", "hardwaremixer", "controls", "surface", "document",
                                        "activity", "options", "recorddiskspace", "show"}));
}

struct GroupCase {
    const char* what;
    const char* group;
    std::int32_t channels;
    const char* firstChannelChildren; // describeChildren of its ch1
};

void PrintTo(const GroupCase& entry, std::ostream* out) { *out << entry.what; }

// These strings must stay above the case table. The table stores their c_str() pointers, and
// objects in one source file are initialised in the order of definition, so a later string would
// still be unconstructed when its pointer is taken.
const std::string kSlots8 = "slot1,slot2,slot3,slot4,slot5,slot6,slot7,slot8";
const std::string kSlotsWithPanner = "slot1(panner(effect)),slot2(panner(effect)),slot3(panner(effect)),"
                                     "slot4(panner(effect)),slot5(panner(effect)),slot6(panner(effect)),"
                                     "slot7(panner(effect)),slot8(panner(effect))";
const std::string kNormal = "inserts(" + kSlots8 + "),panner(effect),sends(" + kSlotsWithPanner +
                            "),cuemix(" + kSlotsWithPanner + "),inputfx,hardware,mixfx(slot1)";
const std::string kInput = "inserts(" + kSlots8 + "),inputfx,hardware";
const std::string kOutput = "inserts(" + kSlots8 + "),posts(" + kSlots8 + "),click,mixfx(slot1)";

const GroupCase kGroupCases[] = {
    {"Input", "mixer/input", 64, kInput.c_str()},   {"Channel", "mixer/channel", 384, kNormal.c_str()},
    {"Sub", "mixer/sub", 62, kOutput.c_str()},      {"Main", "mixer/main", 1, kOutput.c_str()},
    {"Listen", "mixer/listen", 1, kOutput.c_str()},
};

// Derives from WithParamInterface rather than TestWithParam, because the fixture already is a
// testing::Test and a second such base would be ambiguous.
class CorvaneGroups : public Corvane, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(CorvaneGroups, HoldTheirChannelsWithTheirChildren) {
    const GroupCase& entry = GetParam();
    ASSERT_TRUE(built);
    UniversalComponent* group = at(entry.group);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->countChildren(), entry.channels);
    // Names start at 1 while children start at 0: in "mixer/channel" child 0 is "ch1" and child
    // 383 is "ch384".
    for (std::int32_t i = 0; i < entry.channels; ++i)
        EXPECT_EQ(group->getChild(i)->getName().toUTF8(), "ch" + std::to_string(i + 1));
    EXPECT_EQ(test::describeChildren(*group->getChild(0)), entry.firstChannelChildren);
    EXPECT_EQ(test::describeChildren(*group->getChild(entry.channels - 1)), entry.firstChannelChildren);
}

INSTANTIATE_TEST_SUITE_P(Mixer, CorvaneGroups, ::testing::ValuesIn(kGroupCases), test::CaseName());

TEST_F(Corvane, MixerHoldsFocusAndTheFiveGroups) {
    ASSERT_TRUE(built);
    EXPECT_EQ(test::childNames(*at("mixer")),
              (std::vector<std::string>{"focus", "input", "channel", "sub", "main", "listen"}));
}

struct TagCase {
    const char* what;
    const char* component;
    const char* param;
    std::int32_t tag;
    bool isPublic;
};

void PrintTo(const TagCase& entry, std::ostream* out) { *out << entry.what; }

// A tag has meaning only within its component. Tag 10 is "volume" on a channel and "primaryTime"
// on the transport, and 100 is "mono" on an output and "bypassAll" on a mixfx.
const TagCase kTagCases[] = {
    {"ChannelLabel", "mixer/channel/ch1", "label", 3, true},
    {"ChannelSelected", "mixer/channel/ch384", "selected", 7, true},
    {"ChannelVolume", "mixer/input/ch64", "volume", 10, true},
    {"ChannelLevelIsPrivate", "mixer/channel/ch1", "level1", 13, false},
    {"ChannelLevelHoldIsPrivate", "mixer/channel/ch1", "levelhold2", 22, false},
    {"ChannelReductionIsPrivate", "mixer/channel/ch1", "reduction", 23, false},
    {"ChannelMeterFormat", "mixer/channel/ch1", "meterFormat", 33, true},
    {"OutputMono", "mixer/sub/ch62", "mono", 100, true},
    {"ListenKeepsTheChannelTags", "mixer/listen/ch1", "volume", 10, true},
    {"Listen", "mixer/listen/ch1", "listen", 200, true},
    {"PrefaderListen", "mixer/listen/ch1", "prefaderListen", 201, true},
    {"GroupCount", "mixer/channel", "count", 0, true},
    {"MixFxPassThrough", "mixer/channel/ch1/mixfx", "passThrough", 150, true},
    {"MixFxBypassAll", "mixer/channel/ch1/mixfx", "bypassAll", 100, true},
    {"TransportPrimaryTimeIsPrivate", "transport", "primaryTime", 10, false},
    {"TransportTempo", "transport", "tempo", 12, true},
    {"ActivityCpuIsPrivate", "activity", "cpu", 0, false},
};

class CorvaneTags : public Corvane, public ::testing::WithParamInterface<TagCase> {};

TEST_P(CorvaneTags, AreThoseOfTheParameterLists) {
    const TagCase& entry = GetParam();
    ASSERT_TRUE(built);
    UniversalComponent* component = at(entry.component);
    ASSERT_NE(component, nullptr);
    IParameter* param = component->findParameter(entry.param);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->getTag(), entry.tag);
    EXPECT_EQ(param->hasFlag(IParameter::kZadavu), entry.isPublic);
    // The lookup by tag must lead to the same object as the lookup by name, so no other parameter
    // of the component may be found first under that tag.
    EXPECT_EQ(component->findParameterByTag(entry.tag), param);
}

INSTANTIATE_TEST_SUITE_P(Parameters, CorvaneTags, ::testing::ValuesIn(kTagCases), test::CaseName());

TEST_F(CorvaneTags, VolumeShowsDecibelsOnTheFaderCurve) {
    ASSERT_TRUE(built);
    IParameter* volume = at("mixer/channel/ch1")->findParameter("volume");
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(volume->getFormatter(), nullptr);
    EXPECT_STREQ(volume->getFormatter()->getName(), "gain.db.value");
    // "fadercurve" is the fixed fader curve, not an interpolator curve.
    EXPECT_NE(dynamic_cast<const FaderParamCurve*>(volume->getCurve()), nullptr);
    EXPECT_DOUBLE_EQ(volume->getMax().asDouble(), 3.1622);
    EXPECT_DOUBLE_EQ(volume->getDefault().asDouble(), 1.0);
    IParameter* tempo = at("transport")->findParameter("tempo");
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->getFormatter(), nullptr); // "bpm.value" names no formatter
}

TEST_F(Corvane, ComponentsAreOfTheDefaultClassAndKeepTheirTitles) {
    ASSERT_TRUE(built);
    // Comparing the addresses of the type information asks for exactly this class; a cast would
    // accept derived classes as well.
    EXPECT_EQ(&at("mixer/channel/ch5/sends/slot3/panner")->getTypeInfo(), &ZadavuComponent::typeInfo);
    EXPECT_STREQ(at("mixer/channel/ch5/sends/slot3/panner")->getCondition().str(), "surround");
    EXPECT_TRUE(at("show")->isMutable());
    EXPECT_EQ(at("transport")->getParamTitle("returnToZero").toUTF8(), "RTZ");
    EXPECT_EQ(at("mixer/channel/ch1")->getParamTitle("automationMode").toUTF8(), "Armed");
}

TEST_F(Corvane, TotalsEqualACountMadeFromTheModel) {
    ASSERT_TRUE(built);
    Totals expected;
    // Starts from the children of the template and not from a component, because the root was made
    // by the fixture itself and is no component of the template.
    for (const TemplateElement* chained : document().collectTemplateChain("Corvane"))
        add(expected, countChildren(*chained));
    EXPECT_EQ(test::countDescendants(*root), expected.components);
    EXPECT_EQ(countParameters(*root), expected.parameters);
    // The scale the budget is made for.
    EXPECT_GT(expected.components, 25000);
    EXPECT_GT(expected.parameters, 140000);
}

TEST_F(Corvane, TakesASmallPartOfWhatOneBuildMayMake) {
    ASSERT_TRUE(built);
    EXPECT_FALSE(cutShort);
    // The tree must stay below a fifth of the limit. As the test above asks for more than 25000
    // components, the limit has to be above 125000.
    EXPECT_LT(test::countDescendants(*root) * 5, ComponentBuilder::kMaxBuildSteps);
}

} // namespace
} // namespace tz

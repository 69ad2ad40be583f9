// The host client's tree as its constructor builds it, the class registration and the shared builder.
#include "app/mixer/DAWFocusChannel.h"
#include "app/mixer/DAWMixer.h"
#include "app/mixer/testing/MixerTesting.h"
#include "app/shell/host/DAWTransport.h"
#include "app/shell/host/ZadavuDialogComponent.h"
#include "app/shell/host/tests/HostClientTesting.h"
#include "app/show/ArrangementComponent.h"
#include "app/show/ShowUIComponentBase.h"
#include "app/show/TransportTimeState.h"
#include "app/show/screens/ShowComponent.h"
#include "app/show/screens/ShowPlayerPatchSelector.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/testing/StorageTesting.h"
#include "framework/application/parameters/IParamFaces.h"
#include "music/model/params/MediaTimeParam.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/lyrics/LyricsDisplaySetup.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "zadavu/builder/ZadavuClassRegistry.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/views/ChannelInspector.h"
#include "zadavu/views/PagesComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace tz {
namespace {

std::string nameOf(const IObjectNode* node) {
    // The placeholder makes a null node show up as a mismatch in a comparison instead of being
    // dereferenced.
    return node ? node->getName().toUTF8() : std::string("(none)");
}

std::vector<std::string> childNames(const Component& component) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < component.countChildren(); ++i)
        names.push_back(nameOf(component.getChild(i)));
    return names;
}

// A missing component or parameter gives -999, which none of the expected values here equals, so a
// wrong name fails the comparison like a wrong value does.
double valueOf(const Component* component, const char* name) {
    IParameter* parameter = component ? component->findParameter(name) : nullptr;
    return parameter ? parameter->getValue().asDouble() : -999;
}

/** One host client for the suite: it builds the whole host model. */
class HostClient : public ::testing::Test {
protected:
    // The tests of the suite share this tree, so a value one test changes is still changed in the
    // next. Only the tests that build a tree of their own start fresh.
    static void SetUpTestSuite() { tree = new test::HostClientTree; }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    static DAWClientComponent& client() { return *tree->client; }
    static test::HostClientTree* tree;
};
test::HostClientTree* HostClient::tree = nullptr;

TEST_F(HostClient, ChildrenInOrder) {
    // The comparison covers names, count and order at once. It is case-sensitive: "show" and
    // "Show" are two different children, and both must be there.
    const std::vector<std::string> expected = {
        "transport",    "metronome",     "recordpanel",     "channelgui", "mixer",
        "cuemixrouter", "hardwaremixer", "controls",        "surface",    "document",
        "activity",     "options",       "recorddiskspace", "show",       "Arrangement",
        "musicInput",   "commands",      "dialog",          "Show",       "ShowUI"};
    EXPECT_EQ(childNames(client()), expected);
    EXPECT_EQ(client().getFormName(), MutableCString(DAWClientComponent::kFormName));
    EXPECT_EQ(client().getWorkspaceName(), MutableCString("DAWClient"));
    EXPECT_TRUE(client().getSendEditPackets());
    // Only a substring is looked for, so further client options do not break the test.
    EXPECT_NE(std::string(client().getClientOptions().str()).find("surround"), std::string::npos);
    // The host's show holds nothing until the host synchronises one.
    EXPECT_NE(client().findChildComponent(String("show")), nullptr);
    IParameter* markers = client().findParameter("markerList");
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(markers->getTag(), 100);
    EXPECT_EQ(markers->getType(), IParameter::kListType);
}

TEST_F(HostClient, NamedGroupsAndFocusParameters) {
    DAWMixer* mixer = client().getMixer();
    ASSERT_NE(mixer, nullptr);
    ChannelInspector* inspector = mixer->getInspector();
    ASSERT_NE(inspector, nullptr);
    auto* focus = unknown_cast<DAWFocusChannel>(mixer->findChildNode(String("focus")));
    ASSERT_NE(focus, nullptr);
    // The focus channel must share the mixer's inspector, because the counts and names below are
    // read from that one object.
    EXPECT_EQ(focus->getInspector(), inspector);

    // Sums the channels of all groups, to be held against the inspector's own count: a group the
    // inspector left out would make the two differ.
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < DAWClientComponent::kGroupCount; ++i) {
        const char* name = DAWClientComponent::kGroupNames[i];
        SCOPED_TRACE(name);
        DAWChannelGroup* group = client().getGroup(i);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(nameOf(group), name);
        // The same group must come back whether it is asked for by index or by name.
        EXPECT_TRUE(isSameObject(client().getObject(name, IUnknown::iid), group->asUnknown()));
        total += group->countChildren();
    }
    EXPECT_EQ(total, 512);
    EXPECT_EQ(inspector->countChannels(), 512);
    // The list's maximum is the last index, not the count: 512 channels run from 0 to 511.
    EXPECT_EQ(inspector->getFocusList()->getMax().asInt(), 511);
    // Asserted rather than expected, since the samples below index up to 511.
    ASSERT_EQ(inspector->countFocusParams(), 512);
    // Named from the channels' unique names, in the order input, channel, sub, main, listen.
    const struct {
        std::int32_t index;
        // The samples sit at group borders. Index 0 is the first input; 64 inputs precede the
        // channels, so 64 + 11 = 75 is the twelfth of them, "Ch 12"; 511 is the last entry and the
        // first listen channel. A change in a group's size or in the order of groups moves them.
        const char* name;
    } samples[] = {{0, "focus.input.Ch 1"}, {64 + 11, "focus.channel.Ch 12"}, {511, "focus.listen.Ch 1"}};
    for (const auto& sample : samples) {
        IParameter* parameter = inspector->getFocusParam(sample.index);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(std::string(parameter->getName().str()), sample.name);
    }
    for (std::int32_t i = 0; i < inspector->countFocusParams(); ++i)
        EXPECT_EQ(inspector->getFocusParam(i)->getTag(), ChannelInspector::kFocusTag);
    // The inspector's numbering starts with the first child of group 0, which ties its indexes to
    // the groups' order.
    EXPECT_TRUE(isSameObject(inspector->getChannel(0)->asUnknown(), client().getGroup(0)->getChild(0)));
}

TEST_F(HostClient, TransportTempoAndMediaTimes) {
    Component* transport = client().findChildComponent(String("transport"));
    // The child is found by name first and then cast, so a "transport" that is present but of
    // another class fails the assertion below too.
    auto* mirror = unknown_cast<DAWTransport>(transport ? transport->asUnknown() : nullptr);
    ASSERT_NE(mirror, nullptr);
    IParameter* tempo = transport->findParameter("tempo");
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->getFormatter(), nullptr);
    EXPECT_EQ(tempo->getPrecision(), 390);

    // Both time displays must work in the context owned by the arrangement's time state. With a
    // context of their own they could convert the same position differently.
    MediaTimeContext& context = client().getArrangement()->getTimeState().getContext();
    ASSERT_NE(mirror->getPrimaryMediaTime(), nullptr);
    EXPECT_TRUE(isSameObject(mirror->getPrimaryMediaTime()->getTimeContext(), context.asUnknown()));
    EXPECT_TRUE(isSameObject(mirror->getSecondaryMediaTime()->getTimeContext(), context.asUnknown()));
    EXPECT_EQ(mirror->getPrimaryMediaTime()->getTag(), 0);
    // The two displays start in different formats, the primary in seconds and the secondary in
    // musical time.
    EXPECT_EQ(mirror->getPrimaryMediaTime()->getFormat(), kMediaTimeSeconds);
    EXPECT_EQ(mirror->getSecondaryMediaTime()->getFormat(), kMediaTimeMusical);
    EXPECT_NE(mirror->getPrimaryTimeText(), nullptr);
    EXPECT_NE(mirror->getSecondaryTimeText(), nullptr);
}

TEST_F(HostClient, MusicInputValues) {
    Component* input = client().findChildComponent(String("musicInput"));
    ASSERT_NE(input, nullptr);
    EXPECT_DOUBLE_EQ(valueOf(input, "velocity"), 0.75);
    EXPECT_DOUBLE_EQ(valueOf(input, "modulation"), 0.5);
    EXPECT_DOUBLE_EQ(valueOf(input, "pitchbend"), 0);
    // Pads are numbered from 1 and their tags follow on: "padon1" has 102 + 1 = 103 and "padon16"
    // has 118.
    for (std::int32_t pad = 1; pad <= 16; ++pad) {
        const std::string name = "padon" + std::to_string(pad);
        IParameter* parameter = input->findParameter(name.c_str());
        ASSERT_NE(parameter, nullptr) << name;
        EXPECT_EQ(parameter->getTag(), 102 + pad);
    }
}

TEST_F(HostClient, ShowPagesAndLyricsSetup) {
    ShowUIComponentBase* ui = client().getShowUI();
    ASSERT_NE(ui, nullptr);
    // "MasterChannel" comes with initialize.
    EXPECT_EQ(childNames(*ui), (std::vector<std::string>{"SetList", "Players", "PatchSelector",
                                                         "PerformancePages", "Lyrics", "MasterChannel"}));
    auto* selector =
        unknown_cast<ShowPlayerPatchSelector>(ui->findChildComponent(String("PatchSelector"))->asUnknown());
    ASSERT_NE(selector, nullptr);
    // The selector must point back to this very ShowUI, and ShowUI in turn to the client, as both
    // are reached through these links and not by a search.
    EXPECT_EQ(selector->getShowUI(), ui);
    EXPECT_EQ(selector->getComponentFlags() & 1u, 1u);
    EXPECT_TRUE(isSameObject(ui->getClient()->asUnknown(), client().asUnknown()));

    // Looked up by its path from the client, which also checks that the setup sits below "Lyrics".
    auto* setup = tree->at<LyricsDisplaySetup>("ShowUI/Lyrics/LyricsDisplaySetup");
    ASSERT_NE(setup, nullptr);
    EXPECT_DOUBLE_EQ(valueOf(setup, "displayFontSize"), 30);
    EXPECT_DOUBLE_EQ(valueOf(setup, "displayCentered"), 1);
    // Past, current and future lines all start in the same colour.
    for (auto which : {LyricsDisplaySetup::kPast, LyricsDisplaySetup::kCurrent, LyricsDisplaySetup::kFuture})
        EXPECT_EQ(setup->getTextColor(which), LyricsDisplaySetup::kOpaqueBlack);

    // The three parameters have consecutive tags, but "performanceMode" must not be storable. Its
    // value belongs to the show, as PerformanceModeFollowsTheShow checks, while the other two are
    // ShowUI's own settings.
    const struct {
        const char* name;
        std::int32_t tag;
        bool storable;
    } own[] = {{"performanceMode", 100, false}, {"showTimeTotal", 101, true}, {"showSetList", 102, true}};
    for (const auto& p : own) {
        SCOPED_TRACE(p.name);
        IParameter* parameter = ui->findParameter(p.name);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getTag(), p.tag);
        EXPECT_EQ(parameter->hasFlag(IParameter::kStorable), p.storable);
    }
}

// Checks the link in both directions: 1 set on the show's parameter is read from the alias, then 0
// set on the alias is read from the show's. Ending on 0 leaves the shared client with the mode
// off.
TEST_F(HostClient, PerformanceModeFollowsTheShow) {
    IParameter* own = client().getShow()->getPerformanceMode();
    IParameter* alias = client().getShowUI()->findParameter("performanceMode");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(alias, nullptr);
    // The update argument is false here, and the alias must follow all the same.
    own->setValue(Variant(1), false);
    EXPECT_EQ(alias->getValue().asInt(), 1);
    alias->setValue(Variant(0), false);
    EXPECT_EQ(own->getValue().asInt(), 0);
}

TEST(HostClientState, TheChosenPageIsKeptWithThePanelState) {
    // The small host model: a save reaches every channel, and hundreds of them tell nothing more of the page.
    auto builder = makeRef<UniversalComponentBuilder>(&test::HostMixerTree::model(true));
    test::HostClientTree tree(builder.get());
    DAWClientComponent& client = *tree.client;
    // Suspended, a load sends the host nothing: the whole state as "Synchronize" after each load, which the
    // scripted host decoded, was most of the case's time and is no part of what it looks at.
    client.setSuspended(true);
    IParameter* page = client.getPageList();
    ASSERT_NE(page, nullptr);
    page->setValue(Variant(DAWClientComponent::kMixerPage), true);
    const auto saved = makeRef<MemoryStream>();
    ASSERT_TRUE(client.saveToStream(*saved));
    // The bytes are copied out so that the load reads from a stream of its own, independent of the
    // position the save left behind.
    const std::string state = test::bytesOf(*saved);

    // Moves to another page first; without this the check after the load would pass even if the
    // load did nothing.
    page->setValue(Variant(DAWClientComponent::kShowPage), true);
    ASSERT_TRUE(client.loadFromStream(*test::streamOf(state)));
    EXPECT_EQ(page->getValue().asInt(), DAWClientComponent::kMixerPage) << "restored";

    // A state stored before the page was kept shows the page a new window shows.
    ASSERT_TRUE(client.loadFromStream(*test::streamOf("{}")));
    EXPECT_EQ(page->getValue().asInt(), DAWClientComponent::kTransportPage);
    // Handles what is still queued while the client and its builder exist, since both go at the
    // end of the scope.
    test::deliverPacketsAndSignals();
}

TEST_F(HostClient, DialogMirrorParameters) {
    ZadavuDialogComponent* dialog = client().getDialog();
    ASSERT_NE(dialog, nullptr);
    const char* names[] = {"progressActive",   "dialogActive",      "dialogTitle",      "dialogText",
                           "firstButtonTitle", "secondButtonTitle", "thirdButtonTitle", "firstButtonPush",
                           "secondButtonPush", "thirdButtonPush"};
    // Asserted first, because the loop reads ten positions without checking for null.
    ASSERT_EQ(dialog->parameterCount(), 10);
    for (std::int32_t i = 0; i < 10; ++i) {
        EXPECT_EQ(std::string(dialog->parameterAt(i)->getName().str()), names[i]);
        // Position and tag run in step, from 100 for "progressActive" to 109 for
        // "thirdButtonPush". ZadavuDialogComponent::paramChanged relies on the last three being
        // consecutive.
        EXPECT_EQ(dialog->parameterAt(i)->getTag(), 100 + i);
    }
}

// Goes from name to factory to object and back to the name. A name registered for the wrong class
// would find its factory and make an object, but fail at the last comparison.
TEST(HostClasses, EveryNameOfTheModelMakesItsClass) {
    test::startHostClasses();
    ComponentClassRegistry& registry = ZadavuClassRegistry::instance();
    for (const char* name : kDAWClassNames) {
        SCOPED_TRACE(name);
        ASSERT_NE(registry.findFactory(name), nullptr);
        ObjectRef<ZadavuComponent> made = ZadavuClassRegistry::createZadavuComponent(name);
        ASSERT_TRUE(made);
        EXPECT_STREQ(made->getTypeInfo().getClassName(), name);
    }
    // A second start-up adds nothing.
    const std::int32_t before = registry.countClasses();
    // startHostClasses has already registered the classes in this test, so this call is a repeat
    // whatever ran before it.
    registerDAWComponentClasses();
    EXPECT_EQ(registry.countClasses(), before);
}

TEST(HostClasses, RegistryHoldsTheHostClassesInTheirOrder) {
    test::startHostClasses();
    const ComponentClassRegistry& registry = ZadavuClassRegistry::instance();
    // The first entry of each host class name, in the order the registry took them.
    std::vector<std::string> registered;
    // Names outside the host's list are skipped, and so are repeats of a name already taken. What
    // is left can be compared with kDAWClassNames as a whole, order included.
    for (std::int32_t i = 0; i < registry.countClasses(); ++i) {
        const std::string& name = registry.getClass(i)->name;
        // The name is a std::string, so == compares the text and not the pointers in the table.
        const bool isHostClass =
            std::find_if(std::begin(kDAWClassNames), std::end(kDAWClassNames),
                         [&](const char* n) { return name == n; }) != std::end(kDAWClassNames);
        if (isHostClass && std::find(registered.begin(), registered.end(), name) == registered.end())
            registered.push_back(name);
    }
    EXPECT_EQ(registered, std::vector<std::string>(std::begin(kDAWClassNames), std::end(kDAWClassNames)));
}

TEST_F(HostClient, AClassTheRegistryLacksIsAPlainMirror) {
    // The model names "DAWCueMixRouter", which no start-up registers.
    Component* router = client().findChildComponent(String("cuemixrouter"));
    ASSERT_NE(router, nullptr);
    // An unknown class name must not lose the node: it is still built, as a plain ZadavuComponent
    // under its own name.
    EXPECT_STREQ(router->getTypeInfo().getClassName(), ZadavuComponent::typeInfo.getClassName());
}

TEST(HostClasses, HostModelIsRegisteredUnnamedOnce) {
    test::startHostClasses();
    // Runs the registration a second time; a further unnamed model would raise the count below to
    // 2.
    registerDAWComponentClasses();
    ComponentModelRegistry& registry = ComponentModelRegistry::instance();
    std::int32_t unnamed = 0;
    // The registry may hold other models, so only those without a name whose document has the
    // "Corvane" template are counted.
    for (std::int32_t i = 0; i < registry.countModels(); ++i)
        if (ComponentModel* model = registry.getModel(i);
            model && model->getName().empty() && model->getDocument().findTemplate("Corvane"))
            ++unnamed;
    EXPECT_EQ(unnamed, 1);
}

// The same builder object must come back from every call, loaded or not, so that references taken
// earlier stay usable. Only the number of reads differs: two calls after failures read twice, two
// calls with a good model read once.
TEST(HostClasses, BuilderReadsOnceAndRetriesAfterAFailure) {
    HostModelBuilder missing("resource:///no-such-model.xml");
    DebugCapture capture;
    UniversalComponentBuilder& first = missing.get();
    UniversalComponentBuilder& second = missing.get();
    EXPECT_EQ(&first, &second);
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.countReads(), 2); // each call tries again
    EXPECT_EQ(missing.getModel().getDocument().findTemplate("Corvane"), nullptr);

    HostModelBuilder host;
    UniversalComponentBuilder& built = host.get();
    // The second call finds the model loaded and returns without reading, so the count below stays
    // at 1.
    EXPECT_EQ(&host.get(), &built);
    EXPECT_TRUE(host.isLoaded());
    EXPECT_EQ(host.countReads(), 1);
    EXPECT_NE(host.getModel().getDocument().findTemplate("Corvane"), nullptr);

    // The shared builder is one object for the whole program, so repeated calls must give the same
    // address.
    EXPECT_EQ(&getDAWComponentBuilder(), &getDAWComponentBuilder());
}

} // namespace
} // namespace tz

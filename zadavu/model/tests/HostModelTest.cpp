// The host model compiled into the program: its ranges, string lists, parameter lists and templates,
// checked against tables written down here on their own, and every name it uses resolved.
#include "zadavu/model/ComponentModel.h"

#include "audio/displays/curves/FaderCurves.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/files/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tz {
namespace {

// Loads the model from the embedded resource once, through hostModel(), and lets the tests read
// that shared document through const access. The parameterized tests take one table row at a time,
// find the element by its id or path and compare its fields. Companion tests compare whole id
// lists in document order, so an element without a row fails just as a row without an element
// does. HostModelNames follows references between elements and into the formatter and curve
// registries, after its suite set-up has registered the fader curves. The HostModelText tests read
// the raw resource text again with a small tag scanner, to catch words the loaded document no
// longer shows.
constexpr const char* kLocation = "resource:///corvane.xml";

/** A failing case is named by its description, not by its bytes. */
template <class Case>
requires requires(const Case& entry) { entry.what; }
// googletest finds this overload by argument-dependent lookup, so it has to stand in the same
// namespace as the case structs. The requires clause limits it to types with a member named what,
// which may be a C string or a std::string.
void PrintTo(const Case& entry, std::ostream* out) { *out << entry.what; }

// ---- the model, loaded once --------------------------------------------------------------------------

struct LoadedModel {
    // Holds the reference that keeps the document alive. The helpers below hand out plain pointers
    // and references into it, which stay good because the LoadedModel is a static.
    ObjectRef<ComponentModel> model;
    // The result of load(). Only the first test asserts it; the helpers go on with whatever
    // document is there, and the tests report what they can't find in it.
    bool loaded = false;
};

// The function-local static is built on the first call and shared by later ones, so the resource
// is parsed once however many table rows run and whichever test comes first.
const LoadedModel& hostModel() {
    static const LoadedModel loaded = [] {
        LoadedModel result{makeRef<ComponentModel>()};
        // The outcome is stored instead of asserted here, because a fatal googletest assertion may
        // only be used in a function that returns void.
        result.loaded = result.model->load(Url(String(kLocation)));
        return result;
    }();
    return loaded;
}

// Does not look at the loaded flag, so after a failed load callers still get a document and fail
// in their own checks.
const ModelDocument& document() { return hostModel().model->getDocument(); }

/** A section of the document; an empty one when it is missing, so a broken model fails the checks
    instead of stopping the run. */
const ModelElement& section(const char* tagName) {
    // Static because a reference to it is returned; a local one would be gone by the time the
    // caller used it. It has no children, so loops over it run zero times and comparisons against
    // a filled table fail.
    static const ModelDocument empty;
    const ModelElement* found = document().findSection(tagName);
    return found ? *found : empty;
}

/** A parameter list by id; an empty one when it is missing or of another kind. */
const ModelElement& paramList(std::string_view id) {
    // A loop over this empty element checks nothing, so a test that merely loops relies on
    // DeclaresExactlyTheTabledParameterListsInOrder to report the absent list. HostParamLists
    // instead casts the result to ParamListElement and asserts on it.
    static const ModelDocument empty;
    const ModelElement* found = document().findParamList(id);
    return found ? *found : empty;
}

/** The ids of an element's children with the given tag, in order. */
std::vector<std::string> childIds(const ModelElement& element, std::string_view tagName) {
    // Looks at direct children and silently skips those with other tags. Callers that must rule
    // out stray elements therefore compare countChildren() as well.
    std::vector<std::string> ids;
    for (const auto& child : element.getChildren())
        if (child->hasTag(tagName)) ids.push_back(child->id);
    return ids;
}

/** The ids of the components directly below an element, loops taken as transparent. */
void collectComponentIds(const ModelElement& element, std::vector<std::string>& ids) {
    // Recursion goes into loops but not into components, so deeper components are left out. A loop
    // is not expanded: its component is listed once under its written id, as "slot$i" for
    // DAWInserts, whatever the loop's bounds are.
    for (const auto& child : element.getChildren()) {
        if (child->hasTag(ModelTag::kComponent))
            ids.push_back(child->id);
        else if (child->hasTag(ModelTag::kForeach))
            collectComponentIds(*child, ids);
    }
}

// Starts the collector with a fresh vector, since the recursive function appends to what it is
// given.
std::vector<std::string> componentIds(const ModelElement& element) {
    std::vector<std::string> ids;
    collectComponentIds(element, ids);
    return ids;
}

// Keeps the order of the chain. The tables expect the base first and the template itself last, as
// in "DAWChannel", "DAWInputChannel".
std::vector<std::string> templateIds(const std::vector<const TemplateElement*>& chain) {
    std::vector<std::string> ids;
    for (const TemplateElement* element : chain)
        ids.push_back(element->id);
    return ids;
}

/** A parameter of a list's chain by id (the first one), or null. */
const ParamElement* findParam(std::string_view list, std::string_view id) {
    // The chain puts inherited parameters before the list's own, so a search for "count" in
    // "MixFxFolder" ends at the one declared by "Group". The vector is a temporary that dies with
    // the loop, while the pointer returned refers to an element of the shared document.
    for (const ParamElement* param : document().collectParams(list))
        if (param->id == id) return param;
    return nullptr;
}

// Run this one first when many tests fail together: it is the one place where a failed load is
// reported as such.
TEST(HostModel, LoadsFromTheCompiledInResourceWithItsRootAttributes) {
    ASSERT_TRUE(hostModel().loaded);
    EXPECT_EQ(document().nameSpace, "Orvessan:Corvane");
    EXPECT_EQ(document().localization, "Corvane");
    std::vector<std::string> sections;
    for (const auto& child : document().getChildren())
        sections.emplace_back(child->getTagName());
    // Comparing the complete list fixes the number of sections and their order along with their
    // names.
    EXPECT_EQ(sections, (std::vector<std::string>{"uc:Definitions", "uc:Parameters", "uc:Templates"}));
}

// ---- definitions ---------------------------------------------------------------------------------------

struct RangeCase {
    // Serves both as the key for findRange() and as the text PrintTo() shows when the row fails.
    const char* what; // the range's id
    // The values expected after loading, including those the element doesn't write. For PreampGain
    // the def of 0 is not written but follows from the minimum.
    double min, max, def;
    // Bits for the attributes actually written. They tell a written 0 from a value that is 0
    // because nothing was given.
    std::uint32_t given;
    // Name of a curve, or empty when the range names none. HostModelNames checks that the names
    // resolve.
    const char* curve;
    // Name of the formatter for values of this range, or empty for none.
    const char* units;
};

// Used where no "def" is written. The rows with these bits expect def to equal min, as with
// PreampGain (0 and 0) or currentItemIndex further down (-1 and -1).
constexpr std::uint32_t kMinMax = RangeElement::kMinGiven | RangeElement::kMaxGiven;
constexpr std::uint32_t kMinMaxDef = kMinMax | RangeElement::kDefGiven;

// Keep the rows in document order, because DefinesExactlyTheTabledRangesAndStringListsInOrder
// builds its expected id list from them. Pan and PanR share their limits and units and differ in
// the default alone, 0.5 against 1, so a mix-up of the two shows up only there.
const RangeCase kRanges[] = {
    {"Volume", 0, 3.1622, 1, kMinMaxDef, "fadercurve", "gain.db.value"},
    {"Pan", 0, 1, 0.5, kMinMaxDef, "", "pan.100"},
    {"PanR", 0, 1, 1, kMinMaxDef, "", "pan.100"},
    {"GainReduction", -144, 0, 0, kMinMaxDef, "", ""},
    {"PreampGain", 0, 60, 0, kMinMax, "linear", "gain.0"}, // no "def": it is the minimum
    {"InputGain", -24, 24, 0, kMinMaxDef, "linear", "gain.0"},
    {"Tempo", 10, 400, 120, kMinMaxDef, "", "bpm.value"},
    {"TimeSignatureNum", 1, 32, 4, kMinMaxDef, "", ""},
};

// Carries no state; it exists so that each row of the table runs and fails as a test of its own.
class HostRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(HostRanges, HoldTheirValuesAndNames) {
    const RangeCase& expected = GetParam();
    // Looked up by id, so the row's place in the table plays no part here. The assertion that
    // follows ends the case before a null range could be read.
    const RangeElement* range = document().findRange(expected.what);
    ASSERT_NE(range, nullptr);
    EXPECT_DOUBLE_EQ(range->min, expected.min);
    EXPECT_DOUBLE_EQ(range->max, expected.max);
    EXPECT_DOUBLE_EQ(range->def, expected.def);
    // No host range writes a mid value or steps, so they are fixed for the whole table instead of
    // having columns. A range that starts to use them needs a column here.
    EXPECT_DOUBLE_EQ(range->mid, 0);
    EXPECT_EQ(range->steps, 0);
    // Compared as a whole, so an attribute that is added to the element fails here even if it
    // writes the value that was already in force.
    EXPECT_EQ(range->given, expected.given);
    EXPECT_EQ(range->curve, expected.curve);
    EXPECT_EQ(range->units, expected.units);
}

// googletest requires a distinct name for each instance of a parameterized test, and
// test::CaseName() supplies it.
INSTANTIATE_TEST_SUITE_P(Corvane, HostRanges, ::testing::ValuesIn(kRanges), test::CaseName());

// The texts are a vector, as lists differ in length; that is also why this table is const and not
// constexpr.
struct StringListCase {
    const char* what; // the list's id
    std::vector<std::string> texts;
};

// As with the ranges, the row order is the document order and is checked. {""} for EmptyParamList
// means one string with an empty text, which is not the same as {}, a list without strings.
// Parameters marked kParamMutable, such as the "speakerSetup" of "Channel", name that list as
// their units.
const StringListCase kStringLists[] = {
    {"AutomationMode", {"Auto: Off", "Read", "Touch", "Latch", "Write"}},
    {"TimeSignatureDenom", {"2", "4", "8", "16", "32"}},
    {"RecordMode", {"Overdub", "Replace"}},
    {"LoopRecordMode", {"Takes", "Mix"}},
    {"SetListItemPlaybackMode", {"Continue", "Stop at End", "Loop"}},
    {"SectionPlaybackMode", {"Continue", "Loop", "Loop And Continue"}},
    {"MacroControlsPresentation", {"8 Buttons + 8 Knobs + 8 Faders", "16 Knobs", "16 Faders", "16 Buttons"}},
    {"EmptyParamList", {""}},
    {"PanStereoMode", {"Balance", "Dual", "Binaural"}},
    {"SurroundPannerEditMode", {"Pan", "Balance"}},
};

class HostStringLists : public ::testing::TestWithParam<StringListCase> {};

// Collects the texts before comparing them, so a failure prints both complete lists and shows an
// inserted, lost or swapped text at a glance.
TEST_P(HostStringLists, HoldTheirTextsInOrder) {
    const StringListCase& expected = GetParam();
    const ModelElement* list = document().findStringList(expected.what);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> texts;
    for (const auto& child : list->getChildren()) {
        // A child that is not a string ends the case here, before its text could be read through a
        // null pointer.
        const StringElement* string = child->as<StringElement>();
        ASSERT_NE(string, nullptr) << "a child of another kind in " << expected.what;
        texts.push_back(string->text);
    }
    EXPECT_EQ(texts, expected.texts);
}

INSTANTIATE_TEST_SUITE_P(Corvane, HostStringLists, ::testing::ValuesIn(kStringLists), test::CaseName());

// Turns round the direction of the two parameterized tests above. They go from the table to the
// document and can't notice an extra element; this one starts from the document.
TEST(HostModel, DefinesExactlyTheTabledRangesAndStringListsInOrder) {
    const ModelElement& definitions = section(ModelTag::kDefinitions);
    std::vector<std::string> ranges, lists;
    for (const RangeCase& range : kRanges)
        ranges.emplace_back(range.what);
    for (const StringListCase& list : kStringLists)
        lists.emplace_back(list.what);
    // Ranges and string lists are compared separately. Their order within each kind is fixed, but
    // how the two kinds are mixed in the section is not.
    EXPECT_EQ(childIds(definitions, ModelTag::kRange), ranges);
    EXPECT_EQ(childIds(definitions, ModelTag::kStringList), lists);
    // childIds() skips other tags, so the total closes that gap: with 8 ranges and 10 string lists
    // tabled, the section must have 18 children.
    EXPECT_EQ(definitions.countChildren(), ranges.size() + lists.size()); // nothing else in there
}

// ---- parameter lists -----------------------------------------------------------------------------------

struct ParamListCase {
    const char* what; // the list's id
    // Id of the list this one extends, or empty. Its parameters come before the own ones in the
    // chain.
    const char* inherit;
    // The tag of the first own parameter; the following ones count up from it.
    std::int32_t startTag;
    // Inherited parameters included. For "ListenBusChannel" this is 34 from "Channel", 1 from
    // "OutputChannel" and 2 of its own, together 37.
    std::size_t count; // parameters of the whole chain
    // Just the parameters declared in the list itself, in order. The position matters, since
    // startTag plus the index is the expected tag. Empty for lists such as "ChannelGroup", which
    // add nothing to what they inherit.
    std::vector<std::string> own;
};

// The row order is the document order. A list that extends another starts its tags above those it
// inherits if it adds parameters: "Channel" uses 0 to 33, "OutputChannel" starts at 100 and
// "ListenBusChannel" at 200. In the same way "DeviceFolder" starts at 100 and "MixFxFolder" at
// 150. When you add a parameter, also raise the count of each list that inherits from the changed
// one.
const ParamListCase kParamLists[] = {
    {"Transport",
     "",
     0,
     15,
     {"start", "stop", "record", "returnToZero", "fastForward", "rewind", "loop", "punch", "preroll",
      "precount", "primaryTime", "secondaryTime", "tempo", "timeSignatureNum", "timeSignatureDenom"}},
    {"Metronome", "", 0, 2, {"clickOn", "precountDisplay"}},
    {"RecordPanel", "", 0, 4, {"recordMode", "loopRecordMode", "inputQuantize", "recordLayersEnabled"}},
    {"ChannelGui", "", 0, 1, {"showChannelIcons"}},
    {"Mixer", "", 0, 2, {"anySolo", "anyMute"}},
    {"FocusChannel", "", 0, 1, {"path"}},
    {"Group", "", 0, 1, {"count"}},
    {"ChannelGroup", "Group", 0, 1, {}},
    {"DeviceFolder", "Group", 100, 2, {"bypassAll"}},
    {"ZadavuFXFolder", "Group", 0, 1, {}},
    {"MixFxFolder", "DeviceFolder", 150, 3, {"passThrough"}},
    {"Channel", "", 0, 34, {"type",           "input",        "output",        "label",      "number",
                            "color",          "iconid",       "selected",      "edit",       "macroEdit",
                            "volume",         "pan",          "stereo",        "level1",     "level2",
                            "clip",           "mute",         "solo",          "monitor",    "recordArmed",
                            "automationMode", "levelhold1",   "levelhold2",    "reduction",  "identity",
                            "hardwarePath",   "isMixFxInput", "mixFxColor",    "editGroup",  "isGrouped",
                            "groupColor",     "speakerSetup", "speakerFormat", "meterFormat"}},
    {"SimpleChannel",
     "",
     0,
     7,
     {"label", "numberString", "stereo", "selected", "mute", "solo", "recordArmed"}},
    {"AudioPanner",
     "",
     0,
     10,
     {"panX1", "panX2", "panWidth", "pan", "stereoMode", "pannerType", "inputSpeakerFormat",
      "outputSpeakerFormat", "effectName", "fulltitle"}},
    {"SurroundPanner",
     "",
     0,
     14,
     {"editMode", "azimuth", "altitude", "spread", "size", "balanceAzimuth", "balanceAmount", "lfeLevel",
      "centerLevel", "disableCenter", "muteLfe", "sendLfe", "snap", "sizeLock"}},
    {"SurroundPannerChannel", "", 0, 1, {"speakerMute"}},
    {"ObjectPanner", "", 0, 6, {"x", "y", "z", "size", "spread", "snap"}},
    {"OutputChannel", "Channel", 100, 35, {"mono"}},
    {"ListenBusChannel", "OutputChannel", 200, 37, {"listen", "prefaderListen"}},
    {"ChannelClick", "", 0, 2, {"on", "gain"}},
    {"InputFXParams", "", 0, 3, {"gain", "invertPhaseL", "invertPhaseR"}},
    {"HardwareInput",
     "",
     0,
     10,
     {"connected", "preampgain1", "polarity1", "48v1", "sensitivity1", "preampgain2", "polarity2", "48v2",
      "sensitivity2", "dawpostdsp"}},
    {"HardwareGlobal", "", 0, 4, {"mono", "dim", "mute", "talk"}},
    {"SendSlot", "", 0, 7, {"port", "level", "pan", "prefader", "bypass", "lockPan", "showPan"}},
    {"InsertSlot", "", 0, 4, {"deviceName", "edit", "bypass", "dsplink"}},
    {"ZadavuFXSlot", "", 0, 2, {"deviceName", "edit"}},
    {"CueMixSlot", "", 0, 7, {"destination", "level", "pan", "mute", "zeroLatency", "lock", "lockPan"}},
    {"CueMixOutput", "", 0, 1, {"label"}},
    {"Control", "", 0, 3, {"value", "text", "title"}},
    {"ControlSurface",
     "",
     0,
     9,
     {"focusDeviceName", "focusDeviceFolder", "focusBypass", "focusAutomationMode", "focusPresetName",
      "focusPresetList", "focusComponentPath", "focusComponentClass", "focusComponentEditor"}},
    {"MacroControlSet", "", 0, 1, {"presentation"}},
    {"MacroControl", "", 0, 4, {"pilot", "text", "title", "color"}},
    {"Document", "", 0, 3, {"active", "title", "type"}},
    {"Activity", "", 0, 6, {"cpu", "cpuover", "disc", "discover", "midiIn", "midiOut"}},
    {"RecordDiskSpace", "", 0, 3, {"remainingTime", "remainingPercent", "alertState"}},
    {"Session",
     "",
     0,
     11,
     {"title", "artist", "performance", "location", "totalRecordedTime", "currentRecordTime",
      "soundcheckMode", "soundcheckModeEnabled", "soundcheckInfo", "recordLock", "armAll"}},
    {"Options",
     "",
     0,
     5,
     {"colorizeChannels", "channelColors", "hostAppLuminance", "hostAppSaturation", "hostAppHue"}},
    {"StreamingConnection", "", 0, 1, {"connected"}},
    {"StreamingTransport", "", 0, 4, {"studioMode", "streaming", "recording", "triggerTransition"}},
    {"StreamingStats",
     "",
     0,
     9,
     {"cpuUsage", "memoryUsage", "freeDisk", "recordingTime", "streamingTime", "totalFrames", "fps",
      "droppedFrames", "congestion"}},
    {"StreamingSources",
     "",
     0,
     9,
     {"sceneList", "currentScene", "previewScene", "sourceList", "sourceLocks", "sourceVisibles",
      "transitionsList", "currentTransition", "transitionDuration"}},
    {"ShowPlayer", "", 0, 4, {"id", "type", "color", "patchList"}},
    {"ShowPlayerList", "", 0, 1, {"count"}},
    {"ShowTransport",
     "",
     0,
     6,
     {"sectionRepeats", "currentItemIndex", "currentSectionIndex", "targetSectionIndex", "start", "stop"}},
};

class HostParamLists : public ::testing::TestWithParam<ParamListCase> {};

TEST_P(HostParamLists, HoldTheirParametersInOrderWithConsecutiveTags) {
    const ParamListCase& expected = GetParam();
    // The cast gives null for the empty element that paramList() returns when the id is unknown,
    // so this also serves as the check that the list exists.
    const ParamListElement* list = paramList(expected.what).as<ParamListElement>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->inherit, expected.inherit);
    // No host list uses a mixin, so the expected value is fixed and has no column. With mixins
    // ruled out, the count of a chain is simply the sum of its lists.
    EXPECT_EQ(list->mixin, "");
    EXPECT_EQ(list->startTag, expected.startTag);
    // Compares the ids of the parameters alone. The child count after it shows that no other
    // element sits between them, which is what lets the loop use the child index as the
    // parameter's position.
    EXPECT_EQ(childIds(*list, ModelTag::kParam), expected.own);
    EXPECT_EQ(list->countChildren(), expected.own.size());
    for (std::size_t i = 0; i < expected.own.size(); ++i) {
        const ParamElement* param = list->getChild(i)->as<ParamElement>();
        ASSERT_NE(param, nullptr);
        // Follows the position rule: "48v1" is the fourth parameter of "HardwareInput", which
        // starts at 0, so its tag is 3; "prefaderListen" is the second of "ListenBusChannel", so
        // 200 + 1 = 201.
        EXPECT_EQ(param->getTag(), expected.startTag + static_cast<std::int32_t>(i)) << param->id;
        // Without this check a tag written by hand that happens to equal the position would pass,
        // and would then stay behind when a parameter is inserted before it.
        EXPECT_EQ(param->flags & kParamTagGiven, 0u) << param->id << ": tags come from the position only";
    }
    // Counts the whole chain, whereas the checks above cover the list's own children.
    EXPECT_EQ(document().collectParams(expected.what).size(), expected.count);
}

INSTANTIATE_TEST_SUITE_P(Corvane, HostParamLists, ::testing::ValuesIn(kParamLists), test::CaseName());

// Finds lists that are in the document but not in the table, which the parameterized test above
// can't see.
TEST(HostModel, DeclaresExactlyTheTabledParameterListsInOrder) {
    const ModelElement& parameters = section(ModelTag::kParameters);
    std::vector<std::string> lists;
    for (const ParamListCase& list : kParamLists)
        lists.emplace_back(list.what);
    // The ids must match in order, and the number of children on the next line rules out elements
    // of another kind in the section.
    EXPECT_EQ(childIds(parameters, ModelTag::kParamList), lists);
    EXPECT_EQ(parameters.countChildren(), lists.size());
}

/** The tags the mirror classes find the host's parameters by, through each list's whole chain. */
TEST(HostModel, GivesTheMirrorClassesTheirTags) {
    // These numbers are written out and not worked out from kParamLists. If a parameter were
    // inserted into "Channel" before "volume" and the big table changed to match, the tag of
    // "volume" would become 11 and this table would still fail.
    const struct {
        const char* list;
        const char* id;
        std::int32_t tag;
    } tags[] = {
        {"Channel", "label", 3},
        {"Channel", "selected", 7},
        {"Channel", "edit", 8},
        {"Channel", "macroEdit", 9},
        {"Channel", "volume", 10},
        {"Channel", "reduction", 23},
        {"Channel", "meterFormat", 33},
        {"Transport", "primaryTime", 10},
        {"Transport", "secondaryTime", 11},
        {"Transport", "tempo", 12},
        {"OutputChannel", "volume", 10},
        {"OutputChannel", "meterFormat", 33},
        {"OutputChannel", "mono", 100},
        {"ListenBusChannel", "mono", 100},
        {"ListenBusChannel", "listen", 200},
        {"ListenBusChannel", "prefaderListen", 201},
        {"MixFxFolder", "count", 0},
        {"MixFxFolder", "bypassAll", 100},
        {"MixFxFolder", "passThrough", 150},
        {"DeviceFolder", "count", 0},
        {"ChannelGroup", "count", 0},
    };
    for (const auto& expected : tags) {
        const ParamElement* param = findParam(expected.list, expected.id);
        // Ends the test at the first id that is not found, since the tag is read through the
        // pointer on the next line.
        ASSERT_NE(param, nullptr) << expected.list << "/" << expected.id;
        EXPECT_EQ(param->getTag(), expected.tag) << expected.list << "/" << expected.id;
    }

    // Checks the order in which a chain of three lists is put together: "Group" gives "count",
    // "DeviceFolder" gives "bypassAll" and the list itself gives "passThrough". findParam() and
    // the expected counts build on this order.
    std::vector<std::string> folder;
    for (const ParamElement* param : document().collectParams("MixFxFolder"))
        folder.push_back(param->id);
    EXPECT_EQ(folder, (std::vector<std::string>{"count", "bypassAll", "passThrough"}));

    // An output channel is a whole channel (tags 0 to 33) and then "mono".
    const std::vector<const ParamElement*> output = document().collectParams("OutputChannel");
    // Has to be a fatal check, because the lines below index the vector up to 34.
    ASSERT_EQ(output.size(), 35u);
    for (std::size_t i = 0; i < 34; ++i)
        EXPECT_EQ(output[i]->getTag(), static_cast<std::int32_t>(i));
    // Its tag is 100, not 34, since "OutputChannel" has its own start tag; the table above checks
    // that number.
    EXPECT_EQ(output[34]->id, "mono");
}

// The list and id find the parameter; the other columns are what it must hold. The parameter may
// be an inherited one, as the search runs over the list's chain.
struct ParamCase {
    const char* list;
    const char* id;
    std::int32_t tag;
    // One of the kModel constants. It also decides how units is read, see there.
    std::int32_t type;
    // The exact set of flag bits; 0 means that none is set.
    std::uint32_t flags;
    const char* title;
    // Id of the range that supplies the limits, or empty when the parameter names none.
    const char* range;
    // For a kModelList parameter this names a string list, for example "AutomationMode". For other
    // types it names a formatter, for example "percent". It is what the parameter itself writes,
    // so it stays empty when the units come from the range, as for "volume".
    const char* units;
    // Built from the two members above, so rows leave it out, and it must stay below them because
    // members are initialized in order of declaration. For the first row it gives "Transport
    // start". The list is part of it since ids such as "pan" and "mute" occur in several lists.
    std::string what = std::string(list) + " " + id;
};

// The two flags together, as the tabled "Activity" parameters carry them.
constexpr std::uint32_t kPrivateReadOnly = kParamPrivate | kParamReadOnly;

// A selection, not the full set: "stop" of "Transport", for instance, has no row. The ids, order
// and tags of the others are still covered by HostParamLists, but their type, flags, title, range
// and units are not, so add a row when one of those matters. The order of the rows is free,
// because no test compares this table with the document as a whole.
const ParamCase kParams[] = {
    {"Transport", "start", 0, kModelToggle, 0, "Start", "", ""},
    {"Transport", "returnToZero", 3, kModelToggle, 0, "RTZ", "", ""},
    {"Transport", "fastForward", 4, kModelToggle, 0, "FF", "", ""},
    {"Transport", "precount", 9, kModelToggle, 0, "Precount", "", ""},
    {"Transport", "primaryTime", 10, kModelString, kParamPrivate, "", "", ""},
    {"Transport", "secondaryTime", 11, kModelString, kParamPrivate, "", "", ""},
    {"Transport", "tempo", 12, kModelFloat, 0, "Tempo", "Tempo", ""},
    {"Transport", "timeSignatureNum", 13, kModelInt, 0, "", "TimeSignatureNum", ""},
    {"Transport", "timeSignatureDenom", 14, kModelList, 0, "", "", "TimeSignatureDenom"},
    {"Metronome", "clickOn", 0, kModelToggle, 0, "Click", "", ""},
    {"Metronome", "precountDisplay", 1, kModelString, kParamReadOnly, "", "", ""},
    {"RecordPanel", "recordMode", 0, kModelList, 0, "Record Mode", "", "RecordMode"},
    {"RecordPanel", "loopRecordMode", 1, kModelList, 0, "Loop Record Mode", "", "LoopRecordMode"},
    {"RecordPanel", "recordLayersEnabled", 3, kModelToggle, 0, "Layers Enabled", "", ""},
    {"ChannelGui", "showChannelIcons", 0, kModelToggle, 0, "Show Channel Icons", "", ""},
    {"Mixer", "anyMute", 1, kModelToggle, 0, "Any Mute", "", ""},
    {"FocusChannel", "path", 0, kModelString, kParamReadOnly, "", "", ""},
    {"Group", "count", 0, kModelInt, kParamReadOnly, "", "", ""},
    {"DeviceFolder", "bypassAll", 100, kModelToggle, 0, "Bypass All", "", ""},
    {"MixFxFolder", "passThrough", 150, kModelToggle, 0, "Passthrough", "", ""},
    {"Channel", "type", 0, kModelString, kParamReadOnly, "Type", "", ""},
    {"Channel", "output", 2, kModelString, kParamReadOnly, "Output", "", ""},
    {"Channel", "label", 3, kModelString, 0, "Title", "", ""},
    {"Channel", "number", 4, kModelInt, 0, "Number", "", ""},
    {"Channel", "color", 5, kModelColor, 0, "Color", "", ""},
    {"Channel", "iconid", 6, kModelString, 0, "IconID", "", ""},
    {"Channel", "selected", 7, kModelToggle, 0, "Select", "", ""},
    {"Channel", "macroEdit", 9, kModelToggle, 0, "Macro Editor", "", ""},
    {"Channel", "volume", 10, kModelFloat, 0, "Volume", "Volume", ""},
    {"Channel", "pan", 11, kModelFloat, 0, "Pan", "Pan", ""},
    {"Channel", "level2", 14, kModelFloat, kParamPrivate, "", "", ""},
    {"Channel", "clip", 15, kModelInt, 0, "", "", ""},
    {"Channel", "recordArmed", 19, kModelToggle, 0, "Armed", "", ""},
    {"Channel", "automationMode", 20, kModelList, 0, "Armed", "", "AutomationMode"},
    {"Channel", "levelhold1", 21, kModelFloat, kParamPrivate, "", "", ""},
    {"Channel", "reduction", 23, kModelFloat, kParamPrivate, "", "GainReduction", ""},
    {"Channel", "isMixFxInput", 26, kModelToggle, kParamReadOnly, "", "", ""},
    {"Channel", "mixFxColor", 27, kModelColor, kParamReadOnly, "", "", ""},
    {"Channel", "editGroup", 28, kModelString, kParamReadOnly, "Edit Group", "", ""},
    {"Channel", "groupColor", 30, kModelColor, 0, "Group Color", "", ""},
    {"Channel", "speakerSetup", 31, kModelList, kParamMutable, "", "", "EmptyParamList"},
    {"Channel", "meterFormat", 33, kModelString, kParamReadOnly, "", "", ""},
    {"SimpleChannel", "numberString", 1, kModelString, 0, "Number", "", ""},
    {"SimpleChannel", "recordArmed", 6, kModelToggle, 0, "Armed", "", ""},
    {"AudioPanner", "panX1", 0, kModelFloat, kParamMutable, "", "Pan", ""},
    {"AudioPanner", "panX2", 1, kModelFloat, 0, "", "PanR", ""},
    {"AudioPanner", "panWidth", 2, kModelFloat, kParamMutable, "", "", "percent"},
    {"AudioPanner", "stereoMode", 4, kModelList, 0, "", "", "PanStereoMode"},
    {"AudioPanner", "fulltitle", 9, kModelString, kParamReadOnly, "", "", ""},
    {"SurroundPanner", "editMode", 0, kModelList, 0, "", "", "SurroundPannerEditMode"},
    {"SurroundPanner", "azimuth", 1, kModelFloat, kParamBipolar, "", "", ""},
    {"SurroundPanner", "spread", 3, kModelFloat, 0, "", "", "percent"},
    {"SurroundPanner", "lfeLevel", 7, kModelFloat, 0, "", "", "gain.db"},
    {"SurroundPanner", "disableCenter", 9, kModelToggle, 0, "", "", ""},
    {"SurroundPanner", "sizeLock", 13, kModelToggle, kParamReadOnly, "", "", ""},
    {"SurroundPannerChannel", "speakerMute", 0, kModelToggle, 0, "", "", ""},
    {"ObjectPanner", "y", 1, kModelFloat, kParamBipolar, "", "", ""},
    {"ObjectPanner", "snap", 5, kModelToggle, 0, "", "", ""},
    {"OutputChannel", "mono", 100, kModelToggle, 0, "Mono", "", ""},
    {"ListenBusChannel", "prefaderListen", 201, kModelToggle, 0, "PreFaderListen", "", ""},
    {"ChannelClick", "on", 0, kModelToggle, 0, "", "", ""},
    {"ChannelClick", "gain", 1, kModelFloat, 0, "Gain", "", ""},
    {"InputFXParams", "gain", 0, kModelFloat, 0, "Input Gain", "InputGain", ""},
    {"InputFXParams", "invertPhaseR", 2, kModelToggle, 0, "Polarity Right", "", ""},
    {"HardwareInput", "connected", 0, kModelInt, kParamReadOnly, "", "", ""},
    {"HardwareInput", "preampgain1", 1, kModelInt, kParamMutable, "Preamp Gain", "PreampGain", ""},
    {"HardwareInput", "48v1", 3, kModelToggle, 0, "48V", "", ""},
    {"HardwareInput", "preampgain2", 5, kModelInt, kParamMutable, "Preamp Gain Right", "PreampGain", ""},
    {"HardwareInput", "sensitivity2", 8, kModelToggle, 0, "Input Sensitivity Right", "", ""},
    {"HardwareInput", "dawpostdsp", 9, kModelToggle, 0, "DAW Post DSP", "", ""},
    {"HardwareGlobal", "mono", 0, kModelToggle, 0, "Output Mono", "", ""},
    {"HardwareGlobal", "talk", 3, kModelToggle, 0, "Talkback On", "", ""},
    {"SendSlot", "port", 0, kModelString, kParamReadOnly, "", "", ""},
    {"SendSlot", "level", 1, kModelFloat, 0, "Level", "Volume", ""},
    {"SendSlot", "lockPan", 5, kModelToggle, 0, "", "", ""},
    {"SendSlot", "showPan", 6, kModelToggle, kParamReadOnly, "", "", ""},
    {"InsertSlot", "deviceName", 0, kModelString, kParamReadOnly, "Device", "", ""},
    {"InsertSlot", "dsplink", 3, kModelToggle, 0, "DSP Link", "", ""},
    {"ZadavuFXSlot", "edit", 1, kModelToggle, 0, "Edit", "", ""},
    {"CueMixSlot", "destination", 0, kModelString, kParamReadOnly, "", "", ""},
    {"CueMixSlot", "pan", 2, kModelFloat, 0, "Pan", "Pan", ""},
    {"CueMixSlot", "zeroLatency", 4, kModelToggle, 0, "Zero Latency", "", ""},
    {"CueMixOutput", "label", 0, kModelString, 0, "", "", ""},
    {"Control", "value", 0, kModelFloat, 0, "", "", ""},
    {"Control", "title", 2, kModelString, kParamReadOnly, "", "", ""},
    {"ControlSurface", "focusBypass", 2, kModelToggle, 0, "", "", ""},
    {"ControlSurface", "focusAutomationMode", 3, kModelList, 0, "", "", "AutomationMode"},
    {"ControlSurface", "focusComponentEditor", 8, kModelString, 0, "", "", ""},
    {"MacroControlSet", "presentation", 0, kModelList, kParamReadOnly, "", "", "MacroControlsPresentation"},
    {"MacroControl", "pilot", 0, kModelFloat, 0, "", "", ""},
    {"MacroControl", "color", 3, kModelColor, 0, "Color", "", ""},
    {"Document", "active", 0, kModelToggle, kParamReadOnly, "", "", ""},
    {"Activity", "cpu", 0, kModelFloat, kPrivateReadOnly, "", "", ""},
    {"Activity", "midiOut", 5, kModelToggle, kPrivateReadOnly, "", "", ""},
    {"RecordDiskSpace", "remainingPercent", 1, kModelFloat, kParamReadOnly, "", "", ""},
    {"Session", "soundcheckMode", 6, kModelToggle, 0, "", "", ""},
    {"Session", "soundcheckInfo", 8, kModelString, kParamReadOnly, "", "", ""},
    {"Session", "armAll", 10, kModelToggle, 0, "", "", ""},
    {"Options", "channelColors", 1, kModelColor, kParamMutable, "", "", ""},
    {"Options", "hostAppHue", 4, kModelFloat, kParamReadOnly, "", "", ""},
    {"StreamingConnection", "connected", 0, kModelToggle, kParamReadOnly, "", "", ""},
    {"StreamingTransport", "triggerTransition", 3, kModelToggle, 0, "", "", ""},
    {"StreamingStats", "totalFrames", 5, kModelInt, 0, "", "", ""},
    {"StreamingStats", "congestion", 8, kModelString, 0, "", "", ""},
    {"StreamingSources", "sceneList", 0, kModelList, kParamMutable, "", "", "EmptyParamList"},
    {"StreamingSources", "sourceVisibles", 5, kModelColor, 0, "", "", ""},
    {"StreamingSources", "transitionDuration", 8, kModelInt, 0, "", "", "ms"},
    {"ShowPlayer", "id", 0, kModelString, kParamReadOnly, "", "", ""},
    {"ShowPlayer", "type", 1, kModelInt, kParamReadOnly, "Type", "", ""},
    {"ShowPlayer", "patchList", 3, kModelList, kParamMutable, "", "", "EmptyParamList"},
    {"ShowPlayerList", "count", 0, kModelInt, kParamReadOnly, "", "", ""},
    {"ShowTransport", "targetSectionIndex", 3, kModelInt, kParamReadOnly, "", "", ""},
    {"ShowTransport", "stop", 5, kModelToggle, 0, "", "", ""},
};

class HostParams : public ::testing::TestWithParam<ParamCase> {};

TEST_P(HostParams, CarryTheirTagTypeFlagsAndTitle) {
    const ParamCase& expected = GetParam();
    // Uses the first parameter of that id in the chain. NoIdIsDeclaredTwiceInASection makes sure
    // there is no second one.
    const ParamElement* param = findParam(expected.list, expected.id);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->getTag(), expected.tag);
    EXPECT_EQ(param->type, expected.type);
    // Equality, not a test for single bits, so an unexpected extra flag fails too. As
    // kParamTagGiven is one of the flag bits and no row has it, a tag written by hand would also
    // fail here.
    EXPECT_EQ(param->flags, expected.flags);
    EXPECT_EQ(param->title, expected.title);
    EXPECT_EQ(param->range, expected.range);
    EXPECT_EQ(param->units, expected.units);
    // The tabled parameters name neither a curve nor a class of their own. A curve comes in
    // through the range instead: "volume" refers to the range "Volume", which names "fadercurve".
    EXPECT_EQ(param->curve, "");
    EXPECT_EQ(param->className, "");
}

INSTANTIATE_TEST_SUITE_P(Corvane, HostParams, ::testing::ValuesIn(kParams), test::CaseName());

/** The parameters that give their own limits; every other parameter gives none. */
struct LimitCase {
    // As in ParamCase, list and id find the parameter and together form what.
    const char* list;
    const char* id;
    // The expected values after loading, whether written or filled in; the given bits say which of
    // them are written.
    double min, max, def;
    // The same bits as for a range, since a parameter records its written limits with the
    // RangeElement constants.
    std::uint32_t given;
    // GivesLimitsOnlyWhereTabled builds the same "list id" text to look parameters up, so the two
    // have to be changed together.
    std::string what = std::string(list) + " " + id;
};

// For parameters that write nothing but a maximum. Their rows expect min and def to be 0, as for
// "count" of "Group" with 0 to 1000.
constexpr std::uint32_t kMaxOnly = RangeElement::kMaxGiven;

// Holds each parameter of the tabled lists that writes a limit itself; one that is not listed must
// write none. Inherited parameters are entered under the list that declares them. In the kMinMax
// rows def follows the minimum: "currentItemIndex" writes -1 and 100000, and its default comes out
// as -1, not 0.
const LimitCase kLimits[] = {
    {"Group", "count", 0, 1000, 0, kMaxOnly},
    {"Channel", "number", 0, 10000, 0, kMaxOnly},
    {"Channel", "clip", 0, 99999, 0, kMaxOnly},
    {"SurroundPanner", "azimuth", -180, 180, 0, kMinMaxDef},
    {"SurroundPanner", "altitude", 0, 90, 0, kMinMaxDef},
    {"SurroundPanner", "spread", -2, 2, 1, kMinMaxDef},
    {"SurroundPanner", "size", 0, 1, 0, kMinMaxDef},
    {"SurroundPanner", "balanceAzimuth", -180, 180, 0, kMinMaxDef},
    {"SurroundPanner", "balanceAmount", 0, 1, 0, kMinMaxDef},
    {"SurroundPanner", "lfeLevel", 0, 1.2, 1, kMinMaxDef},
    {"SurroundPanner", "centerLevel", 0, 1.2, 1, kMinMaxDef},
    {"ObjectPanner", "x", 0, 1, 0.5, kMinMaxDef},
    {"ObjectPanner", "y", 0, 1, 1, kMinMaxDef},
    {"ObjectPanner", "z", 0, 1, 0, kMinMaxDef},
    {"ObjectPanner", "size", 0, 1, 0, kMinMaxDef},
    {"ObjectPanner", "spread", -180, 180, 90, kMinMaxDef},
    {"ChannelClick", "gain", 0, 1.5, 0, kMinMax},
    {"HardwareInput", "connected", 0, 2, 0, kMinMax},
    {"StreamingSources", "transitionDuration", 0, 10000, 0, kMinMax},
    {"ShowPlayer", "type", 0, 4, 0, kMaxOnly},
    {"ShowPlayerList", "count", 0, 32, 0, kMaxOnly},
    {"ShowTransport", "sectionRepeats", 0, 100000, 0, kMinMax},
    {"ShowTransport", "currentItemIndex", -1, 100000, -1, kMinMax},
    {"ShowTransport", "currentSectionIndex", -1, 100000, -1, kMinMax},
    {"ShowTransport", "targetSectionIndex", -1, 100000, -1, kMinMax},
};

class HostParamLimits : public ::testing::TestWithParam<LimitCase> {};

// Compares values and bits together, because a limit that is not written can have the same value
// as one that is.
TEST_P(HostParamLimits, AreTheirOwn) {
    const LimitCase& expected = GetParam();
    const ParamElement* param = findParam(expected.list, expected.id);
    ASSERT_NE(param, nullptr);
    EXPECT_DOUBLE_EQ(param->min, expected.min);
    EXPECT_DOUBLE_EQ(param->max, expected.max);
    EXPECT_DOUBLE_EQ(param->def, expected.def);
    EXPECT_EQ(param->given, expected.given);
    // A parameter with limits of its own names no range, so there is no question of which of the
    // two would win.
    EXPECT_EQ(param->range, "");
}

INSTANTIATE_TEST_SUITE_P(Corvane, HostParamLimits, ::testing::ValuesIn(kLimits), test::CaseName());

// The other direction of the limit table: it goes through the parameters of each list and demands
// that those without a row give no limits.
TEST(HostModel, GivesLimitsOnlyWhereTabled) {
    // Filled with the what texts, so that each parameter can be looked up by one string.
    std::set<std::string> limited;
    for (const LimitCase& limit : kLimits)
        limited.insert(limit.what);
    for (const ParamListCase& list : kParamLists)
        for (const auto& child : paramList(list.what).getChildren()) {
            // The children are those declared in the list itself, so an inherited parameter is met
            // once, under its own list. That is why "Group count" needs no second row for
            // "DeviceFolder".
            const ParamElement* param = child->as<ParamElement>();
            ASSERT_NE(param, nullptr);
            if (!limited.count(std::string(list.what) + " " + param->id)) {
                // Zero means that not a single one of the range attributes is written, which is
                // stricter than comparing the limits with their defaults.
                EXPECT_EQ(param->given, 0u) << list.what << "/" << param->id;
            }
        }
}

// ---- templates -----------------------------------------------------------------------------------------

struct TemplateCase {
    const char* what; // the template's id
    // Just what the template itself writes. Most are empty here, because the component that uses a
    // template usually names the parameter list.
    const char* paramList;
    const char* className;
    // kComponentPublic for "Corvane", "SimpleCorvane" and "StreamingCorvane", and 0 for the
    // others.
    std::uint32_t flags;
    // The template's line of inheritance, base first and ending with its own id. A template that
    // inherits nothing has just itself here.
    std::vector<std::string> chain;
    std::vector<std::string> components; // directly below, loops taken as transparent
};

// Row order is document order. The components are the ones a template adds itself:
// "DAWInputChannel" lists "inputfx" and "hardware", while "inserts" stands in the row of its base
// "DAWChannel". The ids in braces are looked up like the other names.
const TemplateCase kTemplates[] = {
    {"DAWInput", "", "", 0, {"DAWInput"}, {"c$i"}},
    {"DAWDocument", "Document", "", 0, {"DAWDocument"}, {}},
    {"DAWInserts", "", "", 0, {"DAWInserts"}, {"slot$i"}},
    {"DAWSends", "", "", 0, {"DAWSends"}, {"slot$i"}},
    {"DAWCueMix", "", "", 0, {"DAWCueMix"}, {"slot$i"}},
    {"DAWAudioPanner", "AudioPanner", "", 0, {"DAWAudioPanner"}, {"effect"}},
    {"DAWMixFX", "", "", 0, {"DAWMixFX"}, {"slot1"}},
    {"DAWChannel", "", "", 0, {"DAWChannel"}, {"inserts"}},
    {"DAWInputChannel", "", "", 0, {"DAWChannel", "DAWInputChannel"}, {"inputfx", "hardware"}},
    {"DAWNormalChannel",
     "",
     "",
     0,
     {"DAWChannel", "DAWNormalChannel"},
     {"panner", "sends", "cuemix", "inputfx", "hardware", "mixfx"}},
    {"DAWOutputChannel", "", "", 0, {"DAWChannel", "DAWOutputChannel"}, {"posts", "click", "mixfx"}},
    {"{EC794EDD-7518-4D2A-A7DD-B12295B84C4C}",
     "SurroundPanner",
     "DAWSurroundPanner",
     0,
     {"{EC794EDD-7518-4D2A-A7DD-B12295B84C4C}"},
     {"channel$i"}},
    {"{725CFBBB-1E41-48C9-85F3-869AFB98EF8B}",
     "ObjectPanner",
     "DAWObjectPanner",
     0,
     {"{725CFBBB-1E41-48C9-85F3-869AFB98EF8B}"},
     {}},
    {"DAWShowPlayerList", "", "", 0, {"DAWShowPlayerList"}, {"player$i"}},
    {"DAWGlobalMacroControls", "", "", 0, {"DAWGlobalMacroControls"}, {"float-$i", "bool-$i"}},
    {"{B90855F4-9F05-46EB-A647-49EC9A8161C7}",
     "",
     "DAWShowComponent",
     0,
     {"{B90855F4-9F05-46EB-A647-49EC9A8161C7}"},
     {"players", "transport", "macrocontrols"}},
    {"Corvane",
     "",
     "",
     kComponentPublic,
     {"Corvane"},
     {"transport", "metronome", "recordpanel", "channelgui", "mixer", "cuemixrouter", "hardwaremixer",
      "controls", "surface", "document", "activity", "options", "recorddiskspace", "show"}},
    {"SimpleCorvane",
     "",
     "",
     kComponentPublic,
     {"SimpleCorvane"},
     {"transport", "document", "recorddiskspace", "session", "activity", "mixer"}},
    {"StreamingCorvane", "", "", kComponentPublic, {"StreamingCorvane"}, {"stats", "transport", "sources"}},
};

class HostTemplates : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(HostTemplates, HoldTheirListClassChainAndComponents) {
    const TemplateCase& expected = GetParam();
    const ModelElement* element = document().findTemplate(expected.what);
    ASSERT_NE(element, nullptr);
    // The cast below can't tell a template from a component, because a component is a
    // TemplateElement too. The tag settles which of them this is.
    ASSERT_TRUE(element->hasTag(ModelTag::kTemplate));
    const TemplateElement* found = element->as<TemplateElement>();
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->paramList, expected.paramList);
    EXPECT_EQ(found->className, expected.className);
    // The fallback class, class data and storage tag are not used by the host's templates, so they
    // are fixed here and have no columns.
    EXPECT_EQ(found->classFallback, "");
    EXPECT_EQ(found->classData, "");
    EXPECT_EQ(found->flags, expected.flags);
    EXPECT_EQ(found->storageTag, 0);
    // Checks the inheritance as the document resolves it, rather than the inherit attribute by
    // itself.
    EXPECT_EQ(templateIds(document().collectTemplateChain(expected.what)), expected.chain);
    // Reads the template's own children, so components of a base template must not appear here.
    EXPECT_EQ(componentIds(*found), expected.components);
}

INSTANTIATE_TEST_SUITE_P(Corvane, HostTemplates, ::testing::ValuesIn(kTemplates), test::CaseName());

// Catches templates that have no row, and with the child count also elements of another kind in
// the section.
TEST(HostModel, DeclaresExactlyTheTabledTemplatesInOrder) {
    const ModelElement& templates = section(ModelTag::kTemplates);
    std::vector<std::string> ids;
    for (const TemplateCase& entry : kTemplates)
        ids.emplace_back(entry.what);
    EXPECT_EQ(childIds(templates, ModelTag::kTemplate), ids);
    EXPECT_EQ(templates.countChildren(), ids.size());
}

/** One component of a template, found by its path of ids from the template (loops are passed through). */
struct ComponentCase {
    // Starts with a template id, followed by component ids separated by slashes. Loops add no
    // step, and "$i" is kept as written: "Corvane/mixer/input/ch$i". An id that contained a slash
    // could not be found this way.
    const char* what; // the path
    // The template the component refers to, or empty when it spells out its contents itself.
    const char* templateName;
    const char* paramList;
    const char* className;
    // The condition as written, or empty when the component has none.
    const char* condition;
    std::uint32_t flags;
    // Just the components written inside this one. "DAWNormalChannel/sends" refers to "DAWSends"
    // but has nothing here, because the slots belong to the row of that template.
    std::vector<std::string> components;
    // Rows without a loop leave out both bounds and get 0 and -1, an impossible range that can't
    // be confused with a real loop. An actual loop may well start at 0, as "c$i" does with 0 to
    // 27.
    std::int32_t loopMin = 0; // of the loop directly around it; none when loopMax < loopMin
    std::int32_t loopMax = -1;
};

/** The component at path, and the loop directly around its last step (or null). */
std::pair<const ComponentElement*, const ForeachElement*> findComponent(std::string_view path) {
    // Without a slash this is npos: the whole path is then taken as the template id, rest stays
    // empty and the walk below doesn't start.
    const std::size_t slash = path.find('/');
    const ModelElement* current = document().findTemplate(path.substr(0, slash));
    // Stays null unless the last step of the path is found inside a loop.
    const ForeachElement* loop = nullptr;
    std::string_view rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    // Takes one id per round. For "Corvane/mixer/input/ch$i" the walk starts at the template
    // "Corvane", then finds "mixer" and "input" as direct children and "ch$i" inside a loop, so it
    // returns that component along with the loop from 1 to 64.
    while (current && !rest.empty()) {
        const std::size_t next = rest.find('/');
        const std::string_view step = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        const ModelElement* found = nullptr;
        // Reset for each step, so a loop further up the path is forgotten.
        // "Corvane/hardwaremixer/input/ch$i/remotefx" passes through a loop at "ch$i", but the
        // result for "remotefx" itself has none.
        loop = nullptr;
        for (const auto& child : current->getChildren()) {
            // The first match wins, whether it is a direct child or inside a loop.
            if (found) break;
            if (child->hasTag(ModelTag::kComponent) && child->id == step) found = child.get();
            if (!child->hasTag(ModelTag::kForeach)) continue;
            // Searches one level of loop. A component in a loop within a loop would not be found
            // here, although collectComponentIds() and collectComponentPaths() pass through nested
            // loops.
            for (const auto& inner : child->getChildren())
                if (!found && inner->hasTag(ModelTag::kComponent) && inner->id == step) {
                    found = inner.get();
                    // Recorded together with the component, so that the pair always describes the
                    // same step.
                    loop = child->as<ForeachElement>();
                }
        }
        // Null when no child has the id. That ends the walk, and as loop was reset in the same
        // round, both results are then null.
        current = found;
    }
    // The cast also gives null for a path that names just a template, because a plain template is
    // not a component.
    return {current ? current->as<ComponentElement>() : nullptr, loop};
}

// The rows must follow the walk of collectComponentPaths(): templates in document order, and
// within them a component before its children and its children before its next sibling. So
// "Corvane/mixer/input/ch$i" stands between "Corvane/mixer/input" and "Corvane/mixer/channel". A
// new component needs its row at exactly that place, and its id in the components column of its
// parent.
const ComponentCase kComponents[] = {
    {"DAWInput/c$i", "", "Control", "", "", 0, {}, 0, 27},
    {"DAWInserts/slot$i", "", "InsertSlot", "DAWDeviceSlot", "", 0, {}, 1, 8},
    {"DAWSends/slot$i", "", "SendSlot", "DAWDeviceSlot", "", 0, {"panner"}, 1, 8},
    {"DAWSends/slot$i/panner", "DAWAudioPanner", "", "DAWAudioPanner", "surround", 0, {}},
    {"DAWCueMix/slot$i", "", "CueMixSlot", "DAWDeviceSlot", "", 0, {"panner"}, 1, 8},
    {"DAWCueMix/slot$i/panner", "DAWAudioPanner", "", "DAWAudioPanner", "surround", 0, {}},
    {"DAWAudioPanner/effect", "", "", "", "surround", kComponentMutable, {}},
    {"DAWMixFX/slot1", "", "InsertSlot", "DAWDeviceSlot", "", 0, {}},
    {"DAWChannel/inserts", "DAWInserts", "DeviceFolder", "DAWDeviceFolder", "", 0, {}},
    {"DAWInputChannel/inputfx", "", "InputFXParams", "", "", 0, {}},
    {"DAWInputChannel/hardware", "", "HardwareInput", "", "", 0, {}},
    {"DAWNormalChannel/panner", "DAWAudioPanner", "", "DAWAudioPanner", "surround", 0, {}},
    {"DAWNormalChannel/sends", "DAWSends", "DeviceFolder", "DAWDeviceFolder", "", 0, {}},
    {"DAWNormalChannel/cuemix", "DAWCueMix", "DeviceFolder", "DAWDeviceFolder", "", 0, {}},
    {"DAWNormalChannel/inputfx", "", "InputFXParams", "", "", 0, {}},
    {"DAWNormalChannel/hardware", "", "HardwareInput", "", "", 0, {}},
    {"DAWNormalChannel/mixfx", "DAWMixFX", "MixFxFolder", "DAWDeviceFolder", "", 0, {}},
    {"DAWOutputChannel/posts", "DAWInserts", "DeviceFolder", "DAWDeviceFolder", "", 0, {}},
    {"DAWOutputChannel/click", "", "ChannelClick", "DAWChannelClick", "", 0, {}},
    {"DAWOutputChannel/mixfx", "DAWMixFX", "MixFxFolder", "DAWDeviceFolder", "", 0, {}},
    {"{EC794EDD-7518-4D2A-A7DD-B12295B84C4C}/channel$i",
     "",
     "SurroundPannerChannel",
     "DAWSurroundPannerChannel",
     "",
     0,
     {},
     0,
     31},
    {"DAWShowPlayerList/player$i", "", "ShowPlayer", "DAWShowPlayer", "", 0, {}, 1, 32},
    {"DAWGlobalMacroControls/float-$i", "", "MacroControl", "DAWMacroControl", "", 0, {}, 1, 16},
    {"DAWGlobalMacroControls/bool-$i", "", "MacroControl", "DAWMacroControl", "", 0, {}, 1, 16},
    {"{B90855F4-9F05-46EB-A647-49EC9A8161C7}/players",
     "DAWShowPlayerList",
     "ShowPlayerList",
     "DAWShowPlayerList",
     "",
     0,
     {}},
    {"{B90855F4-9F05-46EB-A647-49EC9A8161C7}/transport", "", "ShowTransport", "DAWShowTransport", "", 0, {}},
    {"{B90855F4-9F05-46EB-A647-49EC9A8161C7}/macrocontrols",
     "DAWGlobalMacroControls",
     "MacroControlSet",
     "DAWGlobalMacroControls",
     "",
     0,
     {}},
    {"Corvane/transport", "", "Transport", "DAWTransport", "", 0, {}},
    {"Corvane/metronome", "", "Metronome", "", "", 0, {}},
    {"Corvane/recordpanel", "", "RecordPanel", "", "", 0, {}},
    {"Corvane/channelgui", "", "ChannelGui", "", "", 0, {}},
    {"Corvane/mixer", "", "Mixer", "DAWMixer", "", 0, {"focus", "input", "channel", "sub", "main", "listen"}},
    {"Corvane/mixer/focus", "", "FocusChannel", "DAWFocusChannel", "", 0, {}},
    {"Corvane/mixer/input", "", "ChannelGroup", "DAWChannelGroup", "", 0, {"ch$i"}},
    {"Corvane/mixer/input/ch$i", "DAWInputChannel", "Channel", "DAWChannel", "", 0, {}, 1, 64},
    {"Corvane/mixer/channel", "", "ChannelGroup", "DAWChannelGroup", "", 0, {"ch$i"}},
    {"Corvane/mixer/channel/ch$i", "DAWNormalChannel", "Channel", "DAWChannel", "", 0, {}, 1, 384},
    {"Corvane/mixer/sub", "", "ChannelGroup", "DAWChannelGroup", "", 0, {"ch$i"}},
    {"Corvane/mixer/sub/ch$i", "DAWOutputChannel", "OutputChannel", "DAWChannel", "", 0, {}, 1, 62},
    {"Corvane/mixer/main", "", "ChannelGroup", "DAWChannelGroup", "", 0, {"ch1"}},
    {"Corvane/mixer/main/ch1", "DAWOutputChannel", "OutputChannel", "DAWChannel", "", 0, {}},
    {"Corvane/mixer/listen", "", "ChannelGroup", "DAWChannelGroup", "", 0, {"ch1"}},
    {"Corvane/mixer/listen/ch1", "DAWOutputChannel", "ListenBusChannel", "DAWChannel", "", 0, {}},
    {"Corvane/cuemixrouter", "", "", "DAWCueMixRouter", "", 0, {"output$i"}},
    {"Corvane/cuemixrouter/output$i", "", "CueMixOutput", "", "", 0, {}, 1, 8},
    {"Corvane/hardwaremixer", "", "", "DAWHardwareMixer", "", 0, {"global", "input"}},
    {"Corvane/hardwaremixer/global", "", "HardwareGlobal", "DAWHardwareMixerGlobal", "", 0, {}},
    {"Corvane/hardwaremixer/input", "", "ChannelGroup", "DAWHardwareChannelGroup", "", 0, {"ch$i"}},
    {"Corvane/hardwaremixer/input/ch$i", "", "", "DAWHardwareChannel", "", 0, {"remotefx"}, 1, 64},
    {"Corvane/hardwaremixer/input/ch$i/remotefx", "", "ZadavuFXFolder", "DAWDeviceFolder", "", 0, {"slot$i"}},
    {"Corvane/hardwaremixer/input/ch$i/remotefx/slot$i",
     "",
     "ZadavuFXSlot",
     "DAWDeviceSlot",
     "",
     0,
     {},
     1,
     2},
    {"Corvane/controls", "DAWInput", "", "", "", 0, {}},
    {"Corvane/surface", "", "ControlSurface", "DAWSurfaceFocusComponent", "", 0, {}},
    {"Corvane/document", "DAWDocument", "", "", "", 0, {}},
    {"Corvane/activity", "", "Activity", "", "", 0, {}},
    {"Corvane/options", "", "Options", "", "", 0, {}},
    {"Corvane/recorddiskspace", "", "RecordDiskSpace", "", "", 0, {}},
    {"Corvane/show", "", "", "", "", kComponentMutable, {}},
    {"SimpleCorvane/transport", "", "Transport", "", "", 0, {}},
    {"SimpleCorvane/document", "DAWDocument", "", "", "", 0, {}},
    {"SimpleCorvane/recorddiskspace", "", "RecordDiskSpace", "", "", 0, {}},
    {"SimpleCorvane/session", "", "Session", "", "", 0, {}},
    {"SimpleCorvane/activity", "", "Activity", "", "", 0, {}},
    {"SimpleCorvane/mixer", "", "Mixer", "DAWMixer", "", 0, {"channel"}},
    {"SimpleCorvane/mixer/channel", "", "ChannelGroup", "DAWChannelGroup", "", 0, {"ch$i"}},
    {"SimpleCorvane/mixer/channel/ch$i", "", "SimpleChannel", "DAWSimpleChannel", "", 0, {}, 1, 384},
    {"StreamingCorvane/stats", "", "StreamingStats", "StreamingDAWStatisticsComponent", "", 0, {}},
    {"StreamingCorvane/transport", "", "StreamingTransport", "StreamingDAWTransportComponent", "", 0, {}},
    {"StreamingCorvane/sources", "", "StreamingSources", "StreamingDAWSourcesComponent", "", 0, {}},
};

class HostComponents : public ::testing::TestWithParam<ComponentCase> {};

TEST_P(HostComponents, NameTheirTemplateListClassAndChildren) {
    const ComponentCase& expected = GetParam();
    // The loop comes from the same walk as the component, so its bounds can be checked without a
    // second search.
    const auto [component, loop] = findComponent(expected.what);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->templateName, expected.templateName);
    EXPECT_EQ(component->paramList, expected.paramList);
    EXPECT_EQ(component->className, expected.className);
    EXPECT_EQ(component->condition, expected.condition);
    EXPECT_EQ(component->flags, expected.flags);
    // The attributes from here to classData are not used by the host's components. They are
    // expected empty for each row instead of having columns.
    EXPECT_EQ(component->title, "");
    EXPECT_EQ(component->group, "");
    EXPECT_EQ(component->inherit, "");
    EXPECT_EQ(component->classFallback, "");
    EXPECT_EQ(component->classData, "");
    EXPECT_EQ(componentIds(*component), expected.components);
    // True for rows that leave the bounds out (-1 is less than 0). They must not sit in a loop, so
    // a loop added around an existing component fails here.
    if (expected.loopMax < expected.loopMin) {
        EXPECT_EQ(loop, nullptr);
    } else {
        ASSERT_NE(loop, nullptr);
        // The loop's id is the very text that stands in the ids of the components in it, such as
        // "slot$i". With a different id the two would no longer fit together.
        EXPECT_EQ(loop->id, "$i");
        EXPECT_EQ(loop->min, expected.loopMin);
        EXPECT_EQ(loop->max, expected.loopMax);
    }
}

INSTANTIATE_TEST_SUITE_P(Corvane, HostComponents, ::testing::ValuesIn(kComponents), test::CaseName());

/** Every component of every template, with the path the table above uses. */
void collectComponentPaths(const ModelElement& element, const std::string& path,
                           std::vector<std::string>& paths) {
    // Adds a component before going down into it, which gives the parent-first order of the table.
    // Results are appended, so the caller can gather several templates in one vector.
    for (const auto& child : element.getChildren()) {
        if (child->hasTag(ModelTag::kForeach)) {
            // Passes the path on unchanged, because a loop has no step of its own in it.
            collectComponentPaths(*child, path, paths);
        } else if (child->hasTag(ModelTag::kComponent)) {
            const std::string childPath = path + "/" + child->id;
            // Added before the recursion; doing it afterwards would list children ahead of their
            // parent and no longer match kComponents.
            paths.push_back(childPath);
            collectComponentPaths(*child, childPath, paths);
        }
    }
}

// The reverse of HostComponents: it starts from the document and so finds components that have no
// row.
TEST(HostModel, HoldsExactlyTheTabledComponents) {
    std::vector<std::string> paths;
    // The template's id starts each path and is not added as an entry itself, so "DAWDocument",
    // which has no components, leaves no trace in the list.
    for (const auto& entry : section(ModelTag::kTemplates).getChildren())
        collectComponentPaths(*entry, entry->id, paths);
    std::vector<std::string> tabled;
    for (const ComponentCase& component : kComponents)
        tabled.emplace_back(component.what);
    EXPECT_EQ(paths, tabled);
}

// ---- names the model refers to -------------------------------------------------------------------------

/** Start-up registers the fader curves; the units and curves are resolved as parameters are made. */
class HostModelNames : public ::testing::Test {
protected:
    // Runs once before the first test of this suite. EveryCurveResolvesToACurve needs it, since it
    // asks the registry for "fadercurve" by name.
    static void SetUpTestSuite() { registerFaderCurves(); }

    // Asks the registry to make the formatter, as that shows the name is usable. adoptRef() takes
    // over the reference that is returned, so the object is released at the end of the expression;
    // a null result gives false.
    static bool hasFormatter(const std::string& name) {
        return static_cast<bool>(adoptRef(FormatterRegistry::instance().createFormatter(name.c_str())));
    }
    // Works like hasFormatter() and likewise keeps nothing of the curve it creates.
    static bool hasCurve(const std::string& name) {
        return static_cast<bool>(adoptRef(ParamCurveRegistry::instance().createCurve(name.c_str())));
    }

    /** Every parameter of every list, with its list's id. */
    static std::vector<std::pair<std::string, const ParamElement*>> allParams() {
        // Each parameter appears once, under the list that declares it, because the children are
        // read and not the inheritance chain. The list ids are copied, while the pointers refer to
        // the shared document.
        std::vector<std::pair<std::string, const ParamElement*>> params;
        for (const auto& list : section(ModelTag::kParameters).getChildren())
            for (const auto& child : list->getChildren())
                if (const ParamElement* param = child->as<ParamElement>())
                    params.emplace_back(list->id, param);
        return params;
    }
};

TEST_F(HostModelNames, EveryUnitsOfAValueResolvesToAFormatterButTheTempos) {
    // A set, as many parameters share the same units and each unknown name should be reported
    // once.
    std::set<std::string> unresolved;
    std::size_t checked = 0;
    const auto check = [&](const std::string& units) {
        // Empty units mean that no formatter is asked for, so there is nothing to resolve and the
        // value isn't counted.
        if (units.empty()) return;
        // Counts the names looked up, so that an empty model can't pass by having nothing to
        // check.
        ++checked;
        if (!hasFormatter(units)) unresolved.insert(units);
    };
    for (const auto& [list, param] : allParams()) {
        // In a list parameter the units name a string list and not a formatter; the next test
        // deals with those.
        if (param->type == kModelList) continue;
        // A parameter's own units win over its range's.
        const RangeElement* range = param->range.empty() ? nullptr : document().findRange(param->range);
        // Takes the parameter's units if it has some or has no range, and the range's otherwise.
        // "panWidth" has "percent" itself; "volume" has none and gets "gain.db.value" from the
        // range "Volume". If a named range isn't found, the parameter's own units are used, and
        // EveryRangeListTemplateAndInheritanceNamedExists reports the name.
        check(!param->units.empty() || !range ? param->units : range->units);
    }
    // Covers the units of the ranges directly as well, so that those of a range no parameter
    // refers to are checked too.
    for (const auto& child : section(ModelTag::kDefinitions).getChildren())
        if (const RangeElement* range = child->as<RangeElement>()) check(range->units);
    EXPECT_GT(checked, 0u);
    // "bpm.value" names no formatter: the tempo shows its plain value.
    EXPECT_EQ(unresolved, (std::set<std::string>{"bpm.value"}));
}

// Together with the test above this covers the units of each parameter: that one skips kModelList
// and this one skips the rest.
TEST_F(HostModelNames, EveryUnitsOfAListNamesAStringList) {
    for (const auto& [list, param] : allParams()) {
        if (param->type != kModelList) continue;
        // A list takes its values from the string list, so a range beside it is not expected.
        EXPECT_EQ(param->range, "") << list << "/" << param->id;
        EXPECT_NE(document().findStringList(param->units), nullptr)
            << list << "/" << param->id << ": " << param->units;
    }
}

TEST_F(HostModelNames, EveryCurveResolvesToACurve) {
    // Gathers the names from the ranges and from the parameters, as both have a curve attribute.
    std::set<std::string> curves;
    for (const auto& child : section(ModelTag::kDefinitions).getChildren())
        if (const RangeElement* range = child->as<RangeElement>(); range && !range->curve.empty())
            curves.insert(range->curve);
    for (const auto& [list, param] : allParams())
        if (!param->curve.empty()) curves.insert(param->curve);
    // Fixes the exact set first. It can't be empty then, so the loop below really checks
    // something, and a newly used curve name has to be entered here on purpose.
    EXPECT_EQ(curves, (std::set<std::string>{"fadercurve", "linear"}));
    for (const std::string& curve : curves)
        EXPECT_TRUE(hasCurve(curve)) << curve;
}

TEST_F(HostModelNames, EveryRangeListTemplateAndInheritanceNamedExists) {
    // Parameters without a range are passed over; an empty name is allowed and refers to nothing.
    for (const auto& [list, param] : allParams())
        if (!param->range.empty()) {
            EXPECT_NE(document().findRange(param->range), nullptr)
                << list << "/" << param->id << ": " << param->range;
        }
    for (const auto& list : section(ModelTag::kParameters).getChildren()) {
        const ParamListElement* listElement = list->as<ParamListElement>();
        ASSERT_NE(listElement, nullptr);
        // An empty inherit means the list stands alone. A name that leads nowhere would leave the
        // chain short of its inherited parameters.
        if (!listElement->inherit.empty()) {
            EXPECT_NE(document().findParamList(listElement->inherit), nullptr) << list->id;
        }
    }
    // Templates and every component below them, loops included.
    std::vector<const TemplateElement*> pending;
    // The cast may give null for a child of another kind. It is pushed all the same, and the
    // assertion in the loop below reports it.
    for (const auto& child : section(ModelTag::kTemplates).getChildren())
        pending.push_back(child->as<TemplateElement>());
    while (!pending.empty()) {
        // Taken from the back, so the order differs from the document's. That does no harm, since
        // each element is checked by itself and the messages carry its id.
        const TemplateElement* element = pending.back();
        pending.pop_back();
        ASSERT_NE(element, nullptr);
        // Components are checked here along with templates, since they have the same paramList and
        // inherit members.
        if (!element->paramList.empty()) {
            EXPECT_NE(document().findParamList(element->paramList), nullptr) << element->id;
        }
        if (!element->inherit.empty()) {
            EXPECT_NE(document().findTemplate(element->inherit), nullptr) << element->id;
        }
        // A template name exists on components alone, so the cast also keeps plain templates out
        // of this check.
        if (const ComponentElement* component = element->as<ComponentElement>();
            component && !component->templateName.empty()) {
            EXPECT_NE(document().findTemplate(component->templateName), nullptr) << element->id;
        }
        // Starts at the element and goes down through loops, however deeply they are nested, until
        // it meets components. Those are put on pending and not entered here, so each is checked
        // once. The walk follows children and never the template names, so templates that refer to
        // each other can't make it run forever.
        std::vector<const ModelElement*> below{element};
        while (!below.empty()) {
            const ModelElement* parent = below.back();
            below.pop_back();
            for (const auto& child : parent->getChildren()) {
                if (child->hasTag(ModelTag::kForeach))
                    below.push_back(child.get());
                else if (const TemplateElement* inner = child->as<TemplateElement>())
                    pending.push_back(inner);
            }
        }
    }
}

// The lookups work by id alone, so uniqueness within a section is what lets the other tests trust
// the element they get back.
TEST(HostModel, NoIdIsDeclaredTwiceInASection) {
    // A later element of an id already taken would never be found.
    for (const char* tagName : {ModelTag::kDefinitions, ModelTag::kParameters, ModelTag::kTemplates}) {
        // One set per section: the same id may be used in different sections, but ranges and
        // string lists share a set as both belong to the definitions.
        std::set<std::string> seen;
        for (const auto& child : section(tagName).getChildren())
            EXPECT_TRUE(seen.insert(child->id).second) << tagName << ": " << child->id;
    }
    for (const auto& list : section(ModelTag::kParameters).getChildren()) {
        std::set<std::string> seen;
        // Goes over the whole chain, so a list may not declare an id that it already inherits.
        // findParam() would return the inherited parameter and the list's own could not be
        // reached.
        for (const ParamElement* param : document().collectParams(list->id))
            EXPECT_TRUE(seen.insert(param->id).second) << list->id << ": " << param->id;
    }
}

// ---- the document as written ---------------------------------------------------------------------------

/** The start tags of a document: name and attributes (names and raw values) in order. Comments,
    declarations and end tags are passed over. */
struct StartTag {
    std::string name;
    // A vector keeps the written order and would also show an attribute written twice. Entities in
    // the values are left as they are.
    std::vector<std::pair<std::string, std::string>> attributes;
};

// A scanner for the plain form the resource is written in, not a general XML parser: an attribute
// is name="value", with double quotes and no blanks around the equals sign. For an attribute in
// another form it stops reading that tag.
std::vector<StartTag> startTagsOf(const std::string& text) {
    std::vector<StartTag> tags;
    std::size_t at = 0;
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while ((at = text.find('<', at)) != std::string::npos) {
        // Comes before the other checks so that tags inside a comment are not taken for real ones.
        if (text.compare(at, 4, "<!--") == 0) {
            // The search goes on from the end of the comment. If the comment is never closed, at
            // becomes npos, the next find() returns npos as well and the loop ends.
            at = text.find("-->", at);
            continue;
        }
        if (text.compare(at, 2, "<?") == 0 || text.compare(at, 2, "</") == 0) {
            // Steps over the "<"; otherwise the loop would find the same one again and never end.
            ++at;
            continue;
        }
        StartTag tag;
        std::size_t i = at + 1;
        // The name ends at a blank, at "/" or at ">", so "<a/>", "<a>" and "<a b" all give "a".
        // The size check covers text that breaks off in the middle of a name.
        while (i < text.size() && !isBlank(text[i]) && text[i] != '/' && text[i] != '>')
            tag.name += text[i++];
        for (;;) {
            while (i < text.size() && isBlank(text[i]))
                ++i;
            // The end of the tag, or of the text. A "/" or ">" inside a value is not seen here,
            // because values are skipped as a whole.
            if (i >= text.size() || text[i] == '/' || text[i] == '>') break;
            const std::size_t equals = text.find('=', i);
            const std::size_t open = equals + 1;
            const std::size_t close = text.find('"', open + 1);
            // The order of the tests matters: the two npos checks come before text[open] is read.
            // When no equals sign is found, open has wrapped round to 0 and means nothing.
            if (equals == std::string::npos || close == std::string::npos || text[open] != '"') break;
            // For min="0" with i at the "m", equals is i + 3, open is i + 4 and close is i + 6,
            // which gives the name "min" and, from open + 1 with length 1, the value "0".
            tag.attributes.emplace_back(text.substr(i, equals - i), text.substr(open + 1, close - open - 1));
            i = close + 1;
        }
        tags.push_back(std::move(tag));
        // Goes on behind the attributes and not behind the "<", so a "<" inside a value that was
        // read is not taken for a new tag. As i is always greater than the old at, the loop moves
        // forward.
        at = i;
    }
    return tags;
}

// Reads the same location the model is loaded from. If the stream can't be opened the text is
// empty, which gives no tags; the tests that use it check that they had something to look at.
std::string resourceText() {
    auto stream = adoptRef(ZorvGetFileSystem().openStream(kLocation, IFileSystem::kModeRead));
    return stream ? test::readAll(*stream) : std::string();
}

/** An attribute that no element reads is lost without a word, so every one written must be read. */
TEST(HostModelText, EveryAttributeIsOneItsElementReads) {
    // Kept apart because uc:Component accepts these words in addition to its own.
    const std::string templateWords =
        "inherit paramlist classname classfallback classdata flags storagetag id";
    // Per element, the attributes it reads, separated by single blanks. This is kept by hand: when
    // an element learns a new attribute, add the word here, or the first use of it in the resource
    // fails.
    const std::map<std::string, std::string> reads = {
        {"uc:ComponentModel", "namespace localization id xmlns:uc"},
        {"uc:Definitions", "id"},
        {"uc:Parameters", "id"},
        {"uc:Templates", "id"},
        {"uc:Range", "id min max mid def steps units curve"},
        {"uc:StringList", "id"},
        {"uc:String", "text id"},
        {"uc:ParamList", "inherit mixin starttag id"},
        {"uc:Param", "name short type range classname id min max mid def steps units curve flags tag"},
        {"uc:Template", templateWords},
        {"uc:Component", "template name group condition " + templateWords},
        {"uc:foreach", "min max id"},
    };
    const std::vector<StartTag> tags = startTagsOf(resourceText());
    // Guards the loop below, which would pass without checking anything if the resource could not
    // be read, and makes front() on the next line valid.
    ASSERT_FALSE(tags.empty());
    EXPECT_EQ(tags.front().name, "uc:ComponentModel");
    for (const StartTag& tag : tags) {
        const auto known = reads.find(tag.name);
        // Fatal, because the entry is used right after it.
        ASSERT_NE(known, reads.end()) << "an element of no class: " << tag.name;
        // The blanks at both ends let whole words be searched for. Without them "name" would be
        // found inside "classname" and accepted on a uc:Template, which doesn't list it.
        const std::string words = " " + known->second + " ";
        for (const auto& [name, value] : tag.attributes)
            EXPECT_NE(words.find(" " + name + " "), std::string::npos)
                << tag.name << " " << name << "=\"" << value << "\"";
    }
}

/** A flag or type word that is not in the tables reads as nothing, or as a toggle. */
TEST(HostModelText, EveryFlagAndTypeWordIsKnown) {
    // The words that count as known for uc:Param. Components have a set of their own, since only
    // some words, such as "mutable", are valid for both.
    const std::set<std::string> paramFlags = {"bipolar", "storable", "private", "linkable",
                                              "mutable", "readonly", "user1",   "user2"};
    const std::set<std::string> componentFlags = {"public", "mutable", "private-params"};
    const std::set<std::string> types = {"toggle", "int", "list", "float", "string", "alias", "color"};
    // Counts the flags attributes seen, so the test can't pass on an empty or unreadable resource.
    std::size_t flagAttributes = 0;
    for (const StartTag& tag : startTagsOf(resourceText())) {
        for (const auto& [name, value] : tag.attributes) {
            // Limited to uc:Param, the one element in the table above that reads a type.
            if (name == "type" && tag.name == "uc:Param") {
                EXPECT_TRUE(types.count(value)) << "type=\"" << value << "\"";
            } else if (name == "flags") {
                ++flagAttributes;
                // Flags on an element other than uc:Param are held against the component words,
                // which templates and components share.
                const std::set<std::string>& words = tag.name == "uc:Param" ? paramFlags : componentFlags;
                std::size_t start = 0;
                // Splits at single blanks. For "private readonly" (16 characters) the first blank
                // is at 7, giving "private"; start becomes 8, end is limited to 16, giving
                // "readonly"; then start is 17 and the loop ends. Because of the <=, an empty
                // value still yields one empty word, which is not in the set and fails, as does a
                // doubled blank.
                for (std::size_t end; start <= value.size(); start = end + 1) {
                    // find() returns npos for the last word. Taking the smaller value turns that
                    // into the end of the text and keeps end + 1 from wrapping round to 0, which
                    // would start the loop over.
                    end = std::min(value.find(' ', start), value.size());
                    EXPECT_TRUE(words.count(value.substr(start, end - start)))
                        << tag.name << " flags=\"" << value << "\"";
                }
            }
        }
    }
    EXPECT_GT(flagAttributes, 0u);
}

} // namespace
} // namespace tz

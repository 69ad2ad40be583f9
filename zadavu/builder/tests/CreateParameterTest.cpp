// Parameters made from "uc:Param" descriptions: class by type or by class name, range and default (own
// values over the named range's), steps, string lists, formatter with its range, curve with its initial
// values, and the access flags.
#include "zadavu/builder/UniversalComponentBuilder.h"

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/Formatter.h"
#include "foundation/storage/values/FormatterRegistry.h"
#include "foundation/storage/values/Formatters.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamCurve.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/StringParam.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/builder/testing/BuilderTesting.h"
#include "zadavu/core/UniversalComponent.h"
#include "zadavu/model/testing/ZadavuFormatsStarted.h"

#include <gtest/gtest.h>

#include <cctype>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tz {
namespace {

// ---- a formatter that records the range it is given
// --------------------------------------------------------

struct RangeRecord {
    double min = 0;
    double max = 0;
    std::int32_t calls = 0;
};
// Written by whichever RecordingFormatter was given a range last. A test that reads it has to
// reset it first, since any creation that sets up this formatter changes it.
RangeRecord lastRange;

class RecordingFormatter : public Implements<FormatterBase, IFormatRange> {
public:
    bool print(String& out, const Variant& value) const override {
        out = value.asString();
        return true;
    }
    bool scan(Variant&, const String&) const override { return false; }
    void setRange(const Variant& minimum, const Variant& maximum) override {
        lastRange.min = minimum.asDouble();
        lastRange.max = maximum.asDouble();
        ++lastRange.calls;
    }
};

// Registers the name during static initialisation, so it is known before any test runs. The
// "units" attributes below and kRecording must spell it the same way, as an unknown name leaves a
// parameter without a formatter.
const FormatterRegistry::Registration recordingFormatter("builder.test.recording",
                                                         &FormatterRegistry::make<RecordingFormatter>);

// ---- the document
// -------------------------------------------------------------------------------------------

const char* const kDocument = R"(
  <uc:Definitions>
    <uc:Range id="TimeSignatureNum" min="1" max="32" def="4"/>
    <uc:Range id="Gain" min="-24" max="24" def="0" units="builder.test.recording" curve="skew" mid="0"/>
    <uc:StringList id="Modes"><uc:String text="Slow"/><uc:String text="Fast"/><uc:String text="Off"/></uc:StringList>
  </uc:Definitions>
  <uc:Parameters>
    <uc:ParamList id="P">
      <uc:Param id="count" type="int" min="2" max="9"/>
      <uc:Param id="timeSignatureNum" type="int" range="TimeSignatureNum"/>
      <uc:Param id="level" type="float" min="-1" max="1" def="0.5"/>
      <uc:Param id="tempo" type="float" min="10" max="400" def="120" steps="390"/>
      <uc:Param id="label" type="string"/>
      <uc:Param id="tint" type="color"/>
      <uc:Param id="button"/>
      <uc:Param id="mirror" type="alias"/>
      <uc:Param id="mode" type="list" units="Modes" def="1"/>
      <uc:Param id="gain" type="float" range="Gain"/>
      <uc:Param id="gainOwnCurve" type="float" range="Gain" curve="log"/>
      <uc:Param id="gainOwnMax" type="float" range="Gain" max="12"/>
      <uc:Param id="frequency" type="float" min="20" max="20000" mid="1000" curve="log"/>
      <uc:Param id="unknownNames" type="float" units="no.such.format" curve="no.such.curve"/>
      <uc:Param id="pan" type="float" flags="bipolar"/>
      <uc:Param id="secret" flags="private"/>
      <uc:Param id="kept" flags="storable"/>
      <uc:Param id="linked" flags="linkable"/>
      <uc:Param id="ranged" flags="mutable"/>
      <uc:Param id="shown" flags="readonly"/>
      <uc:Param id="everything" flags="private storable linkable mutable readonly bipolar"/>
      <uc:Param id="byClass" type="int" classname="IntParam" min="0" max="10" def="3" units="builder.test.recording" flags="bipolar storable"/>
      <uc:Param id="byClassMin" type="float" classname="FloatParam" min="5" max="10"/>
      <uc:Param id="listByClass" type="list" classname="ListParam" units="Modes" def="2"/>
      <uc:Param id="notAParameterClass" type="int" classname="ComponentBuilder" min="1" max="5"/>
      <uc:Param id="unknownClass" type="int" classname="NoSuchClass" min="1" max="5"/>
    </uc:ParamList>
  </uc:Parameters>)";

// Limits the comparison of flags to the bits that the "flags" attribute can change. A parameter
// may carry other bits without failing a case.
constexpr std::uint32_t kAccessMask = IParameter::kZadavu | IParameter::kStorable | IParameter::kModelFlag |
                                      IParameter::kRangeSignal | IParameter::kReadOnly | IParameter::kBipolar;

struct ParamCase {
    const char* what;
    const char* id;
    std::int32_t type;
    // For string and color parameters these four are not compared, so the zeros in their rows say
    // nothing about such parameters.
    double min, max, def, value;
    // Follows the range for integers: 2 to 9 gives 9 - 2 = 7. A float has 100 unless "steps" is
    // given, as with 390 for "tempo". A list has its last index, and a toggle has 1.
    std::int32_t precision;
    const char* formatter; // its name, or null for none
    const char* curve;     // likewise
    std::uint32_t flags;   // the bits of kAccessMask that are set
    std::vector<std::string> entries = {};
};

void PrintTo(const ParamCase& entry, std::ostream* out) { *out << entry.what; }

constexpr std::uint32_t kPublic = IParameter::kZadavu;
constexpr const char* kRecording = "builder.test.recording";

// Where a description gives no default, the minimum is expected: "count" runs from 2 to 9 and
// starts at 2. Attributes of the parameter win over those of its range one by one, so "gainOwnMax"
// keeps the minimum -24 and the units of "Gain" but ends at 12. With a class name that makes a
// parameter, the class keeps its own range: "byClass" describes 0 to 10 and still gets 0 to 100,
// while its default 3 is taken.
const ParamCase kParamCases[] = {
    {"IntTakesItsRangeValueAndDefaultMin", "count", IParameter::kIntType, 2, 9, 2, 2, 7, nullptr, nullptr,
     kPublic},
    {"IntOfTheTimeSignatureRange", "timeSignatureNum", IParameter::kIntType, 1, 32, 4, 4, 31, nullptr,
     nullptr, kPublic},
    {"FloatTakesItsRangeAndDefault", "level", IParameter::kFloatType, -1, 1, 0.5, 0.5, 100, nullptr, nullptr,
     kPublic},
    {"FloatStepsBecomeItsPrecision", "tempo", IParameter::kFloatType, 10, 400, 120, 120, 390, nullptr,
     nullptr, kPublic},
    {"StringStartsEmpty", "label", IParameter::kStringType, 0, 0, 0, 0, 1, nullptr, nullptr, kPublic},
    {"ColorIsAColorParameter", "tint", IParameter::kColorType, 0, 0, 0, 0, 1, nullptr, nullptr, kPublic},
    {"NoTypeIsAToggle", "button", IParameter::kBaseType, 0, 1, 0, 0, 1, nullptr, nullptr, kPublic},
    {"AliasIsAToggle", "mirror", IParameter::kBaseType, 0, 1, 0, 0, 1, nullptr, nullptr, kPublic},
    {"ListTakesTheTextsOfItsStringList",
     "mode",
     IParameter::kListType,
     0,
     2,
     1,
     1,
     2,
     nullptr,
     nullptr,
     kPublic,
     {"Slow", "Fast", "Off"}},
    {"RangeGivesUnitsAndCurve", "gain", IParameter::kFloatType, -24, 24, 0, 0, 100, kRecording, "skew",
     kPublic},
    {"OwnCurveWinsOverTheRangesCurve", "gainOwnCurve", IParameter::kFloatType, -24, 24, 0, 0, 100, kRecording,
     "log", kPublic},
    {"OwnMaxWinsOverTheRangesMax", "gainOwnMax", IParameter::kFloatType, -24, 12, 0, 0, 100, kRecording,
     "skew", kPublic},
    {"UnknownUnitsAndCurveLeaveNone", "unknownNames", IParameter::kFloatType, 0, 1, 0, 0, 100, nullptr,
     nullptr, kPublic},
    {"BipolarFlag", "pan", IParameter::kFloatType, 0, 1, 0, 0, 100, nullptr, nullptr,
     kPublic | IParameter::kBipolar},
    {"PrivateIsNotPublic", "secret", IParameter::kBaseType, 0, 1, 0, 0, 1, nullptr, nullptr, 0},
    {"StorableFlag", "kept", IParameter::kBaseType, 0, 1, 0, 0, 1, nullptr, nullptr,
     kPublic | IParameter::kStorable},
    {"LinkableFlag", "linked", IParameter::kBaseType, 0, 1, 0, 0, 1, nullptr, nullptr,
     kPublic | IParameter::kModelFlag},
    {"MutableFlag", "ranged", IParameter::kBaseType, 0, 1, 0, 0, 1, nullptr, nullptr,
     kPublic | IParameter::kRangeSignal},
    {"ReadOnlyFlag", "shown", IParameter::kBaseType, 0, 1, 0, 0, 1, nullptr, nullptr,
     kPublic | IParameter::kReadOnly},
    {"AllFlagsButPublic", "everything", IParameter::kBaseType, 0, 1, 0, 0, 1, nullptr, nullptr,
     kAccessMask & ~kPublic},
    {"ClassNameKeepsTheClassRangeTakesDefaultAndFlagsButNoFormatterOrBipolar", "byClass",
     IParameter::kIntType, 0, 100, 3, 3, 100, nullptr, nullptr, kPublic | IParameter::kStorable},
    {"ClassNameTakesTheDefaultOfTheMinimumButNotTheRange", "byClassMin", IParameter::kFloatType, 0, 100, 5, 5,
     100, nullptr, nullptr, kPublic},
    {"ClassNameListTakesTheStringListAndDefault",
     "listByClass",
     IParameter::kListType,
     0,
     2,
     2,
     2,
     2,
     nullptr,
     nullptr,
     kPublic,
     {"Slow", "Fast", "Off"}},
    {"ClassNameOfANonParameterFallsBackToTheType", "notAParameterClass", IParameter::kIntType, 1, 5, 1, 1, 4,
     nullptr, nullptr, kPublic},
    {"UnknownClassNameFallsBackToTheType", "unknownClass", IParameter::kIntType, 1, 5, 1, 1, 4, nullptr,
     nullptr, kPublic},
};

class CreateParameter : public ::testing::TestWithParam<ParamCase> {
protected:
    // The document is loaded once per suite, as the tests only read it. The table cases and the
    // plain tests of this fixture form two suites, so this runs once for each, and the teardown
    // clears the pointer between them.
    static void SetUpTestSuite() {
        files = new test::ModelOnDisk;
        loaded = files->load(kDocument);
    }
    static void TearDownTestSuite() {
        delete files;
        files = nullptr;
    }

    // Gives null for an unknown id. The result points into the loaded document, so it is good only
    // until the suite is torn down.
    static const ParamElement* findParam(const char* id) {
        for (const ParamElement* param : files->model->getDocument().collectParams("P"))
            if (param->id == id) return param;
        return nullptr;
    }

    static test::ModelOnDisk* files;
    static bool loaded;
};

test::ModelOnDisk* CreateParameter::files = nullptr;
bool CreateParameter::loaded = false;

TEST_P(CreateParameter, MakesTheDescribedParameter) {
    const ParamCase& entry = GetParam();
    ASSERT_TRUE(loaded);
    const ParamElement* element = findParam(entry.id);
    ASSERT_NE(element, nullptr);
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files->model);
    ObjectRef<IParameter> param = builder->createParameter(*element, *files->model);
    ASSERT_TRUE(param);

    EXPECT_STREQ(param->getName().str(), entry.id);
    EXPECT_EQ(param->getType(), entry.type);
    if (entry.type != IParameter::kStringType && entry.type != IParameter::kColorType) {
        EXPECT_DOUBLE_EQ(param->getMin().asDouble(), entry.min);
        EXPECT_DOUBLE_EQ(param->getMax().asDouble(), entry.max);
        EXPECT_DOUBLE_EQ(param->getDefault().asDouble(), entry.def);
        EXPECT_DOUBLE_EQ(param->getValue().asDouble(), entry.value);
    }
    EXPECT_EQ(param->getPrecision(), entry.precision);
    const IFormatter* formatter = param->getFormatter();
    // EXPECT_STREQ accepts null pointers: two nulls are equal and a null differs from any text, so
    // one line covers both a missing and an unexpected formatter.
    EXPECT_STREQ(formatter ? formatter->getName() : nullptr, entry.formatter);
    const IParamCurve* curve = param->getCurve();
    EXPECT_STREQ(curve ? curve->getName() : nullptr, entry.curve);
    std::uint32_t flags = 0;
    // Tests one bit at a time. Shifting the unsigned value past its top bit gives 0, which ends
    // the loop after 32 rounds.
    for (std::uint32_t bit = 1; bit != 0; bit <<= 1)
        if ((kAccessMask & bit) && param->hasFlag(bit)) flags |= bit;
    EXPECT_EQ(flags, entry.flags);

    std::vector<std::string> entries;
    // queryInterface answers with a reference that the caller owns, and adoptRef takes it over
    // without adding another. A parameter that is no list gives null, and the collected texts stay
    // empty.
    if (ObjectRef<IListParameter> list = adoptRef(queryInterface<IListParameter>(param.get())))
        for (std::int32_t i = 0; i <= param->getMax().asInt(); ++i)
            entries.push_back(list->getValueAt(i).asString().toUTF8());
    EXPECT_EQ(entries, entry.entries);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, CreateParameter, ::testing::ValuesIn(kParamCases), test::CaseName());

TEST_F(CreateParameter, FormatterHasItsRangeFromTheDescription) {
    ASSERT_TRUE(loaded);
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files->model);
    // Reset so that calls counts this creation alone; cases of the table may have run before in
    // the same process.
    lastRange = RangeRecord();
    ObjectRef<IParameter> param = builder->createParameter(*findParam("gainOwnMax"), *files->model);
    ASSERT_TRUE(param);
    // The range must be handed over exactly once and already resolved: the minimum -24 comes from
    // the "Gain" range and the maximum 12 from the parameter, where the range alone would give 24.
    EXPECT_EQ(lastRange.calls, 1);
    EXPECT_DOUBLE_EQ(lastRange.min, -24);
    EXPECT_DOUBLE_EQ(lastRange.max, 12);
}

TEST_F(CreateParameter, InterpolatorCurveStartsWithTheDescribedRange) {
    ASSERT_TRUE(loaded);
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files->model);
    ObjectRef<IParameter> param = builder->createParameter(*findParam("frequency"), *files->model);
    ASSERT_TRUE(param);
    const auto* curve = unknown_cast<InterpolatorCurve>(param->getCurve());
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(curve->getInterpolator(), nullptr);
    // The curve has to hold the minimum, the maximum and the middle value from its creation, since
    // the test never sets a range itself.
    EXPECT_FLOAT_EQ(curve->getInterpolator()->getMinimum(), 20.0f);
    EXPECT_FLOAT_EQ(curve->getInterpolator()->getMaximum(), 20000.0f);
    EXPECT_FLOAT_EQ(curve->getInterpolator()->getMid(), 1000.0f);
    // The second interpolator spans the same range: the ends map onto the ends.
    EXPECT_NEAR(curve->fromPosition(0.0), 0.0, 1e-6);
    EXPECT_NEAR(curve->fromPosition(1.0), 1.0, 1e-6);
}

TEST_F(CreateParameter, ResolvedDescriptionOfARangeAndItsOverrides) {
    ASSERT_TRUE(loaded);
    const ModelDocument& document = files->model->getDocument();
    // Resolving is a static step that needs no builder, so the merged description can be examined
    // alone. Here the units and the minimum come from the range and the curve from the parameter.
    const ParamDescription own =
        UniversalComponentBuilder::resolveParamDescription(*findParam("gainOwnCurve"), document);
    EXPECT_EQ(own.units, kRecording);
    EXPECT_EQ(own.curve, "log");
    EXPECT_DOUBLE_EQ(own.min, -24);
    const ParamDescription list =
        UniversalComponentBuilder::resolveParamDescription(*findParam("mode"), document);
    // For a list, "units" names a string list and not a formatter; the resolved description
    // carries the list itself.
    ASSERT_NE(list.stringList, nullptr);
    EXPECT_EQ(list.stringList->id, "Modes");
    EXPECT_DOUBLE_EQ(list.def, 1);
}

/** Translates every text of the scope "Scope" into upper case, and has no other table. */
class UpperCaseTable final : public ITranslator {
public:
    // For a null or foreign scope it answers kNoTranslation and leaves out untouched; the cases
    // expect the original text to be kept then.
    std::int32_t translate(String& out, const char* table, const char* text) override {
        if (!table || std::string(table) != "Scope") return kNoTranslation;
        std::string upper(text);
        // The detour over unsigned char is needed because std::toupper is undefined for negative
        // values, which a plain char may hold.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out = String::fromUTF8(upper);
        return kTranslated;
    }
};

struct TranslationCase {
    const char* what;
    const char* localization; // the document's
    bool withTable;
    std::vector<std::string> entries;
};

void PrintTo(const TranslationCase& entry, std::ostream* out) { *out << entry.what; }

// Only the first row has both the scope the table knows and the table installed; each other row
// takes away one of these conditions.
const TranslationCase kTranslationCases[] = {
    {"LocalizedDocumentTranslatesInItsScope", "Scope", true, {"SLOW", "FAST"}},
    {"ScopeWithoutTranslationsKeepsTheTexts", "Other", true, {"Slow", "Fast"}},
    {"DocumentWithoutLocalizationKeepsTheTexts", "", true, {"Slow", "Fast"}},
    {"NoStringTableKeepsTheTexts", "Scope", false, {"Slow", "Fast"}},
};

class ListTranslation : public ::testing::TestWithParam<TranslationCase> {};

TEST_P(ListTranslation, TranslatesListTextsThroughTheStringTable) {
    const TranslationCase& entry = GetParam();
    test::ModelOnDisk files;
    // The localization attribute is passed on only if the case names a scope; otherwise it is left
    // out altogether and not written with an empty value.
    ASSERT_TRUE(files.load(
        R"(<uc:Definitions><uc:StringList id="M"><uc:String text="Slow"/><uc:String text="Fast"/></uc:StringList></uc:Definitions>
      <uc:Parameters><uc:ParamList id="P"><uc:Param id="mode" type="list" units="M"/></uc:ParamList></uc:Parameters>)",
        *entry.localization ? "localization=\"" + std::string(entry.localization) + "\"" : ""));
    UpperCaseTable table;
    // The translator is shared by the whole process and the table is a local object, so the former
    // one has to be put back before this function can return.
    ITranslator* saved = getTranslator();
    setTranslator(entry.withTable ? &table : nullptr);
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
    ObjectRef<IParameter> param =
        builder->createParameter(*files.model->getDocument().collectParams("P").front(), *files.model);
    // Restored before the next assertion, because a failed ASSERT returns at once and would leave
    // a pointer to the destroyed table. The texts read below are still expected in translation, so
    // they have to be translated while the parameter is created.
    setTranslator(saved);
    ASSERT_TRUE(param);
    ObjectRef<IListParameter> list = adoptRef(queryInterface<IListParameter>(param.get()));
    ASSERT_TRUE(list);
    std::vector<std::string> entries;
    // The maximum of a list is its last index and not its length, hence the inclusive bound: two
    // texts give a maximum of 1.
    for (std::int32_t i = 0; i <= param->getMax().asInt(); ++i)
        entries.push_back(list->getValueAt(i).asString().toUTF8());
    EXPECT_EQ(entries, entry.entries);
}

INSTANTIATE_TEST_SUITE_P(Tables, ListTranslation, ::testing::ValuesIn(kTranslationCases), test::CaseName());

// ---- the maker the universal components call
// ------------------------------------------------------------------

TEST(ParameterMaker, IsInstalledAndAddsWithTheTagAndTitle) {
    test::ModelOnDisk files;
    ASSERT_TRUE(files.load(R"(<uc:Parameters><uc:ParamList id="P" starttag="40">
        <uc:Param id="first" name="First"/><uc:Param id="second" type="int" max="5" tag="7"/></uc:ParamList></uc:Parameters>)"));
    // Nothing in this test installs the maker; it must be in place already when the component
    // creates its parameters below.
    EXPECT_EQ(UniversalComponent::getParameterMaker(), &UniversalComponentBuilder::makeParameter);
    ObjectRef<UniversalComponent> component = makeRef<UniversalComponent>();
    for (const ParamElement* element : files.model->getDocument().collectParams("P"))
        EXPECT_NE(component->createParameter(*element, *files.model), nullptr);
    ASSERT_EQ(component->parameterCount(), 2);
    // The first parameter takes the list's "starttag" 40, while the second brings its own tag 7,
    // which wins over the list's numbering.
    EXPECT_EQ(component->findParameterByTag(40), component->findParameter("first"));
    EXPECT_EQ(component->findParameterByTag(7), component->findParameter("second"));
    // The attribute "name" becomes the title, while the lookup goes by "id".
    EXPECT_EQ(component->getParamTitle("first").toUTF8(), "First");
}

TEST(ParameterMaker, ParametersOfOneElementShareFormatterCurveAndNameWithinOneBuild) {
    test::ModelOnDisk files;
    ASSERT_TRUE(files.load(R"(<uc:Parameters><uc:ParamList id="P">
        <uc:Param id="gain" type="float" min="-24" max="24" units="builder.test.recording" curve="skew"/></uc:ParamList></uc:Parameters>
      <uc:Templates><uc:Template id="T"><uc:foreach id="$i" min="1" max="2"><uc:Component id="c$i" paramlist="P"/></uc:foreach>
      </uc:Template></uc:Templates>)"));
    // One builder serves both builds, so what differs between the trees comes from the build and
    // not from the builder.
    ObjectRef<UniversalComponentBuilder> builder = makeRef<UniversalComponentBuilder>(files.model);
    ObjectRef<UniversalComponent> first = makeRef<UniversalComponent>();
    ObjectRef<UniversalComponent> second = makeRef<UniversalComponent>();
    ASSERT_TRUE(builder->buildFromTemplate(*first, "T", &UniversalComponent::typeInfo));
    ASSERT_TRUE(builder->buildFromTemplate(*second, "T", &UniversalComponent::typeInfo));
    // Takes the component by its index: the loop from 1 to 2 makes "c1" as child 0 and "c2" as
    // child 1.
    const auto gainOf = [](UniversalComponent& root, std::int32_t index) {
        return UniversalComponent::castFrom(root.getChild(index))->findParameter("gain");
    };
    IParameter* a = gainOf(*first, 0);
    IParameter* b = gainOf(*first, 1);
    IParameter* other = gainOf(*second, 0);
    ASSERT_TRUE(a && b && other);
    // The parameters themselves must be separate objects; it is their formatter, curve and name
    // that are shared.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->getFormatter(), b->getFormatter());
    EXPECT_EQ(a->getCurve(), b->getCurve());
    // Compares the addresses of the characters, not the text, so it holds only if both names use
    // the same storage.
    EXPECT_EQ(a->getName().str(), b->getName().str());
    // Another build makes its own.
    EXPECT_NE(a->getFormatter(), other->getFormatter());
    EXPECT_NE(a->getCurve(), other->getCurve());
}

} // namespace
} // namespace tz

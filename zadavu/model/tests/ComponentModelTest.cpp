/*
 * Checks how component-model documents are loaded, merged with their includes and searched. Most
 * tests write small XML files into a temporary folder, load one of them through the ModelFiles
 * fixture and then query the resulting ModelDocument. The lookup tests compare the ids and tags of
 * collected lists, templates and parameters with expected sequences, base first. The loading tests
 * cover refused input, fallbacks, the text of a failure message and what stays in the tree after
 * an error. The last test works on the shared ComponentModelRegistry, so it empties the registry
 * before and after its own use.
 */
#include "zadavu/model/ComponentModel.h"

#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// The root tag is left open after its namespace declarations, so that document() can add root
// attributes before it writes the closing bracket.
const char* const kHead = R"(<?xml version="1.0" encoding="UTF-8"?>
<uc:ComponentModel xmlns:uc="urn:tz:zadavu:component-model" xmlns:xi="http://www.w3.org/2001/XInclude")";

/** A document with the root's attributes and the given content. */
std::string document(const std::string& content, const std::string& rootAttributes = "") {
    return std::string(kHead) + (rootAttributes.empty() ? "" : " " + rootAttributes) + ">\n" + content +
           "\n</uc:ComponentModel>\n";
}

/** A model loaded from files written into a temporary folder. */
class ModelFiles : public ::testing::Test {
protected:
    test::TemporaryFolder folder;
    // Each test gets a fresh fixture and so an empty model, but repeated loads within one test go
    // into this same model. The test that loads two documents depends on that.
    ObjectRef<ComponentModel> model = makeRef<ComponentModel>();

    Url location(const std::string& name) const {
        Url url;
        url.fromPosixPath(folder.at(name).c_str(), IUrl::kFile);
        return url;
    }
    // Passes the loader's answer through without asserting it, so the tests of broken documents
    // can expect false and still look at the tree afterwards.
    bool load(const std::string& name) { return model->load(location(name)); }
    /** Writes main.xml with that content and loads it. */
    bool loadDocument(const std::string& content, const std::string& rootAttributes = "") {
        folder.write("main.xml", document(content, rootAttributes));
        return load("main.xml");
    }
    // Refers to the model's own document, not to a snapshot, so a call after another load sees the
    // content added by it.
    const ModelDocument& doc() const { return model->getDocument(); }
};

std::vector<std::string> idsOf(const std::vector<const ParamListElement*>& lists) {
    std::vector<std::string> ids;
    for (const auto* list : lists)
        ids.push_back(list->id);
    return ids;
}

std::vector<std::string> idsOf(const std::vector<const TemplateElement*>& templates) {
    std::vector<std::string> ids;
    for (const auto* element : templates)
        ids.push_back(element->id);
    return ids;
}

// Takes each tag from getTag() and not from the tag field. A parameter without a readable "tag"
// therefore shows its position in its list plus that list's start tag.
std::vector<std::pair<std::string, std::int32_t>> tagsOf(const std::vector<const ParamElement*>& params) {
    std::vector<std::pair<std::string, std::int32_t>> tags;
    for (const auto* param : params)
        tags.emplace_back(param->id, param->getTag());
    return tags;
}

using Tags = std::vector<std::pair<std::string, std::int32_t>>;
using Ids = std::vector<std::string>;

// ---- lookups and chains -----------------------------------------------------------------------------

TEST_F(ModelFiles, InheritedParametersKeepTheTagsOfTheListThatDeclaresThem) {
    ASSERT_TRUE(loadDocument(R"(
  <uc:Parameters>
    <uc:ParamList id="Group"><uc:Param id="count" type="int"/></uc:ParamList>
    <uc:ParamList id="DeviceFolder" inherit="Group" starttag="100"><uc:Param id="bypassAll"/></uc:ParamList>
    <uc:ParamList id="MixFxFolder" inherit="DeviceFolder" starttag="150"><uc:Param id="passThrough"/></uc:ParamList>
  </uc:Parameters>)"));
    EXPECT_EQ(idsOf(doc().collectParamLists("MixFxFolder")), (Ids{"Group", "DeviceFolder", "MixFxFolder"}));
    // Each parameter is at position 0 of its own list, so its tag is that list's start tag: 0 + 0,
    // 0 + 100 and 0 + 150. Deriving a list neither renumbers the inherited parameters nor adds the
    // start tags together.
    EXPECT_EQ(tagsOf(doc().collectParams("MixFxFolder")),
              (Tags{{"count", 0}, {"bypassAll", 100}, {"passThrough", 150}}));
    // An unknown name and an empty name both yield an empty result, so callers need no check
    // beforehand.
    EXPECT_TRUE(doc().collectParams("Nothing").empty());
    EXPECT_TRUE(doc().collectParams("").empty());
}

TEST_F(ModelFiles, MixinsComeOneLevelDeepJustBeforeTheListThatMixesThemIn) {
    ASSERT_TRUE(loadDocument(R"(
  <uc:Parameters>
    <uc:ParamList id="L0" inherit="L1" mixin="M0"><uc:Param id="l0"/></uc:ParamList>
    <uc:ParamList id="L1" mixin="M1"><uc:Param id="l1"/><uc:String id="notAParam"/></uc:ParamList>
    <uc:ParamList id="M0" inherit="X" mixin="Y"><uc:Param id="m0"/></uc:ParamList>
    <uc:ParamList id="M1"><uc:Param id="m1"/></uc:ParamList>
    <uc:ParamList id="X"><uc:Param id="x"/></uc:ParamList>
    <uc:ParamList id="Y"><uc:Param id="y"/></uc:ParamList>
    <uc:ParamList id="Lonely" mixin="Missing" inherit="Missing"><uc:Param id="lonely"/></uc:ParamList>
  </uc:Parameters>)"));
    // L0 inherits L1, so L1 comes first with its mixin M1 before it, followed by M0 and L0. M0
    // names X and Y as its own base and mixin, but neither appears, because a mixin contributes
    // just its own parameters.
    EXPECT_EQ(idsOf(doc().collectParamLists("L0")), (Ids{"M1", "L1", "M0", "L0"}));
    // The uc:String inside L1 is passed over, since collecting takes parameters only. Every tag is
    // 0 because each list holds one parameter at position 0 and has no start tag.
    EXPECT_EQ(tagsOf(doc().collectParams("L0")), (Tags{{"m1", 0}, {"l1", 0}, {"m0", 0}, {"l0", 0}}));
    // Names that match no list are skipped, and the list that refers to them still counts.
    EXPECT_EQ(idsOf(doc().collectParamLists("Lonely")), (Ids{"Lonely"}));
}

// Broken documents can make lists inherit in a circle. The walk has to end by itself, keep the
// lists it has met so far and say so in the debug output.
TEST_F(ModelFiles, AParameterListCycleEndsAtTheFirstListMetAgainWithAWarning) {
    ASSERT_TRUE(loadDocument(R"(
  <uc:Parameters>
    <uc:ParamList id="Self" inherit="Self"><uc:Param id="self"/></uc:ParamList>
    <uc:ParamList id="A" inherit="B" mixin="M"><uc:Param id="a"/></uc:ParamList>
    <uc:ParamList id="B" inherit="C"><uc:Param id="b"/></uc:ParamList>
    <uc:ParamList id="C" inherit="A"><uc:Param id="c"/></uc:ParamList>
    <uc:ParamList id="M" inherit="M"><uc:Param id="m"/></uc:ParamList>
    <uc:ParamList id="N"><uc:Param id="n"/></uc:ParamList>
    <uc:ParamList id="UsesN" inherit="N" mixin="N"><uc:Param id="usesN"/></uc:ParamList>
  </uc:Parameters>
  <uc:Templates>
    <uc:Template id="T" paramlist="A"/>
  </uc:Templates>)"));
    struct Case {
        const char* list;
        Ids chain;
        bool warned;
    };
    // For "B" the walk goes B, C, A and then meets B again, where it stops with the warning. Base
    // first, that gives A, C, B, and A's mixin M is put just before A.
    const Case cases[] = {
        {"Self", {"Self"}, true},
        {"A", {"C", "B", "M", "A"}, true},
        {"B", {"M", "A", "C", "B"}, true},
        // A mixin's own inherit is not followed, so a mixin that inherits itself ends nothing.
        {"M", {"M"}, true},
        // A list that is both mixin and ancestor is no cycle: it comes twice, as it would without the guard.
        {"UsesN", {"N", "N", "UsesN"}, false},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the warning of one list from counting for the next.
        DebugCapture capture;
        EXPECT_EQ(idsOf(doc().collectParamLists(c.list)), c.chain) << c.list;
        EXPECT_EQ(capture.output().find("inherits itself") != std::string::npos, c.warned) << c.list;
    }
    // Component parameters come through the same chain, so a template that names a cyclic list
    // must end as well and give each parameter once.
    const auto* component = doc().findTemplate("T")->as<TemplateElement>();
    EXPECT_EQ(tagsOf(doc().collectComponentParams(*component)),
              (Tags{{"c", 0}, {"b", 0}, {"m", 0}, {"a", 0}}));
}

TEST_F(ModelFiles, ATemplateCycleYieldsEachTemplateOnce) {
    ASSERT_TRUE(loadDocument(R"(
  <uc:Templates>
    <uc:Template id="Self" inherit="Self"/>
    <uc:Template id="A" inherit="B"/>
    <uc:Template id="B" inherit="C"/>
    <uc:Template id="C" inherit="A"/>
    <uc:Template id="D" inherit="Base"/>
    <uc:Template id="Base" inherit="Missing"/>
    <uc:Template id="ToPlain" inherit="Plain"/>
    <uc:Other id="Plain" inherit="A"/>
  </uc:Templates>)"));
    // A template that inherits itself is listed once, and the chain ends there.
    EXPECT_EQ(idsOf(doc().collectTemplateChain("Self")), (Ids{"Self"}));
    // Chains are given base first: A inherits B and B inherits C, so C leads. C's link back to A
    // is dropped because A is already in the chain.
    EXPECT_EQ(idsOf(doc().collectTemplateChain("A")), (Ids{"C", "B", "A"}));
    // The same circle entered at C is cut at another place, so the template asked for is last in
    // either case.
    EXPECT_EQ(idsOf(doc().collectTemplateChain("C")), (Ids{"B", "A", "C"}));
    // Base names a template that does not exist, which ends the chain without losing Base or D.
    EXPECT_EQ(idsOf(doc().collectTemplateChain("D")), (Ids{"Base", "D"}));
    // Plain is no template, so the chain stops before it and never reaches A through its
    // "inherit".
    EXPECT_EQ(idsOf(doc().collectTemplateChain("ToPlain")), (Ids{"ToPlain"}));
    EXPECT_TRUE(doc().collectTemplateChain("Missing").empty());
    // The unknown element stays in the tree and is found by id, but it is no template.
    ASSERT_NE(doc().findTemplate("Plain"), nullptr);
    EXPECT_TRUE(doc().findTemplate("Plain")->getTagName().empty());
}

TEST_F(ModelFiles, LookupsTakeTheFirstElementOfAnIdAndCheckItsTagWhereTheyMust) {
    // Seven characters more than the 63 bytes an id can hold, so the stored id is cut.
    const std::string seventy(70, 'r');
    ASSERT_TRUE(loadDocument(R"(
  <uc:Definitions>
    <uc:Range id="Volume" min="-144" max="10"/>
    <uc:StringList id="Volume"/>
    <uc:StringList id="Modes"><uc:String text="Off"/><uc:String text="On"/></uc:StringList>
    <uc:Range id="Modes"/>
    <uc:Data id="info" type="application/json">{}</uc:Data>
    <uc:Range id=")" + seventy +
                             R"("/>
    <uc:Param id="param"/>
  </uc:Definitions>
  <uc:Parameters>
    <uc:Range id="RangeAsList"/>
    <uc:ParamList id="Volume"/>
  </uc:Parameters>
  <uc:Templates>
    <uc:Component id="Strip"/>
  </uc:Templates>)"));
    // Two elements share the id "Volume". The lookup settles on the first one and then checks its
    // tag; it does not go on to a later element of the wanted kind.
    ASSERT_NE(doc().findRange("Volume"), nullptr);
    EXPECT_DOUBLE_EQ(doc().findRange("Volume")->min, -144);
    EXPECT_EQ(doc().findStringList("Volume"), nullptr) << "the first \"Volume\" is a range";
    ASSERT_NE(doc().findStringList("Modes"), nullptr);
    EXPECT_EQ(doc().findStringList("Modes")->countChildren(), 2u);
    EXPECT_EQ(doc().findRange("Modes"), nullptr) << "the first \"Modes\" is a string list";
    EXPECT_NE(doc().findData("info"), nullptr);
    EXPECT_EQ(doc().findData("Volume"), nullptr);
    EXPECT_EQ(doc().findRange("param"), nullptr) << "a parameter is no range";
    EXPECT_EQ(doc().findRange("volume"), nullptr) << "ids compare exactly";
    EXPECT_EQ(doc().findRange("RangeAsList"), nullptr) << "ranges are looked up in the definitions only";

    // Parameter lists and templates are answered whatever their tag.
    ASSERT_NE(doc().findParamList("RangeAsList"), nullptr);
    EXPECT_EQ(doc().findParamList("RangeAsList")->getTagName(), "uc:Range");
    // findParamList answers the range of that id, but a range is no parameter list, so collecting
    // from it yields nothing.
    EXPECT_TRUE(doc().collectParamLists("RangeAsList").empty());
    EXPECT_EQ(doc().findParamList("Volume")->getTagName(), "uc:ParamList");
    ASSERT_NE(doc().findTemplate("Strip"), nullptr);
    EXPECT_EQ(doc().findTemplate("Strip")->getTagName(), "uc:Component");

    // A 70-character id is kept as its first 63 bytes; lookups cut the same way.
    EXPECT_NE(doc().findRange(seventy), nullptr);
    EXPECT_NE(doc().findRange(seventy.substr(0, 63)), nullptr);
    // Cutting applies to ids longer than the limit and is no prefix match: a 62-byte name differs
    // from the stored 63 bytes.
    EXPECT_EQ(doc().findRange(seventy.substr(0, 62)), nullptr);
}

TEST_F(ModelFiles, ComponentParametersTakeTheNamedListTheTemplatesListAndTheInlineList) {
    ASSERT_TRUE(loadDocument(R"(
  <uc:Parameters>
    <uc:ParamList id="Base"><uc:Param id="on"/><uc:Param id="level"/></uc:ParamList>
    <uc:ParamList id="Other"><uc:Param id="other"/></uc:ParamList>
    <uc:ParamList id="Empty"/>
  </uc:Parameters>
  <uc:Templates>
    <uc:Template id="Strip" paramlist="Base">
      <uc:Component id="own" paramlist="Other" template="Strip">
        <uc:ParamList starttag="50" inherit="Base" mixin="Base"><uc:Param id="x"/><uc:Param id="y" tag="3"/></uc:ParamList>
        <uc:ParamList starttag="70"><uc:Param id="ignored"/></uc:ParamList>
      </uc:Component>
      <uc:Component id="fromTemplate" template="Strip"/>
      <uc:Component id="emptyList" paramlist="Empty" template="Strip"/>
      <uc:Component id="inlineOnly"><uc:ParamList><uc:Param id="z"/></uc:ParamList></uc:Component>
    </uc:Template>
  </uc:Templates>)"));
    const ModelElement* strip = doc().findTemplate("Strip");
    ASSERT_NE(strip, nullptr);
    // Components are picked by their position in the template, from 0 for "own" to 3 for
    // "inlineOnly", so the order of the elements in the XML above matters.
    auto component = [&](std::size_t index) { return strip->getChild(index)->as<ComponentElement>(); };
    EXPECT_EQ(tagsOf(doc().collectComponentParams(*strip->as<TemplateElement>())),
              (Tags{{"on", 0}, {"level", 1}}));
    // The component names "Other" itself, so the list of its template "Strip" is not used. From
    // the inline list, x gets 50 + 0 and y keeps its explicit tag 3. The inline list's "inherit"
    // and "mixin" add nothing, and the second inline list is ignored.
    EXPECT_EQ(tagsOf(doc().collectComponentParams(*component(0))), (Tags{{"other", 0}, {"x", 50}, {"y", 3}}));
    // Without a list of its own, the component takes the one its template names. "level" is the
    // second parameter of "Base" and gets tag 1.
    EXPECT_EQ(tagsOf(doc().collectComponentParams(*component(1))), (Tags{{"on", 0}, {"level", 1}}));
    // A named list that yields no parameters counts as none, so the template's list is used here
    // too.
    EXPECT_EQ(tagsOf(doc().collectComponentParams(*component(2))), (Tags{{"on", 0}, {"level", 1}}));
    // With neither a named list nor a template, the inline list stands alone, and z gets 0 + 0.
    EXPECT_EQ(tagsOf(doc().collectComponentParams(*component(3))), (Tags{{"z", 0}}));
}

// ---- loading ----------------------------------------------------------------------------------------

TEST_F(ModelFiles, ReadsTheRootAttributesAndEveryElementInOrder) {
    ASSERT_TRUE(loadDocument(R"(
  <uc:Definitions>
    <uc:Range id="Tempo" min="20" max="300" def="120" units="bpm.value"/>
  </uc:Definitions>
  <uc:Templates>
    <uc:Template id="Root">
      <uc:foreach id="$i" min="0" max="3"><uc:Component id="c$i"/></uc:foreach>
      <Unknown id="u"><uc:Component id="inside"/></Unknown>
    </uc:Template>
  </uc:Templates>)",
                             R"(namespace="Orvessan:Corvane" localization="Corvane" id="model")"));
    EXPECT_EQ(doc().nameSpace, "Orvessan:Corvane");
    EXPECT_EQ(doc().localization, "Corvane");
    EXPECT_EQ(doc().id, "model");
    ASSERT_NE(doc().findRange("Tempo"), nullptr);
    EXPECT_EQ(doc().findRange("Tempo")->units, "bpm.value");
    const ModelElement* root = doc().findTemplate("Root");
    ASSERT_NE(root, nullptr);
    // The line breaks and blanks between the elements make no children, so just the loop and the
    // unknown element are counted.
    ASSERT_EQ(root->countChildren(), 2u);
    EXPECT_NE(root->getChild(0)->as<ForeachElement>(), nullptr);
    // Loading keeps the loop as an element and leaves "$i" in the id as written; the children are
    // not repeated in the tree.
    EXPECT_EQ(root->getChild(0)->getChild(0)->id, "c$i");
    // An unknown tag name is not kept: the element answers an empty tag.
    EXPECT_TRUE(root->getChild(1)->getTagName().empty());
    EXPECT_EQ(root->getChild(1)->getChild(0)->getTagName(), "uc:Component")
        << "unknown elements keep children";
}

TEST_F(ModelFiles, DataTextIsTrimmedAndItsPiecesJoined) {
    ASSERT_TRUE(loadDocument(R"(
  <uc:Definitions>
    <uc:Data id="d">
      {"a":  <![CDATA[  1, "b": 2 ]]>  <x/>  }
    </uc:Data>
    <uc:String id="s">text under other elements is ignored</uc:String>
  </uc:Definitions>)"));
    ASSERT_NE(doc().findData("d"), nullptr);
    // Each piece is trimmed at its ends before joining. The first gives {"a": and the CDATA
    // section gives 1, "b": 2 and the last gives the closing brace. Blanks inside a piece stay,
    // and the child element x adds no text.
    EXPECT_EQ(doc().findData("d")->content, R"({"a":1, "b": 2})");
}

struct RefusedCase {
    const char* what;
    const char* content; // null: no file at all
};

// Has no ModelFiles base, since each case writes its raw text itself, without the root element
// that document() would put around it.
class RefusedDocument : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedDocument, AnswersFalse) {
    test::TemporaryFolder folder;
    const RefusedCase& c = GetParam();
    // A null content leaves the file unwritten, while an empty text creates an empty file, so the
    // two cases take different paths through the loader.
    if (c.content) folder.write("model.xml", c.content);
    Url url;
    url.fromPosixPath(folder.at("model.xml").c_str(), IUrl::kFile);
    const ObjectRef<ComponentModel> model = makeRef<ComponentModel>();
    EXPECT_FALSE(model->load(url));
}

// Closes every element it opens, so the tags balance and the depth of 400 components is what sets
// this document apart.
std::string deeplyNested() {
    std::string text = "<uc:ComponentModel><uc:Templates>";
    for (int i = 0; i < 400; ++i)
        text += "<uc:Component>";
    for (int i = 0; i < 400; ++i)
        text += "</uc:Component>";
    return text + "</uc:Templates></uc:ComponentModel>";
}

// The test case stores just the character pointer, so the text needs static storage to be there
// still when the case runs.
const std::string kDeep = deeplyNested();

// The root cases show that the root tag is compared with its prefix: neither a bare
// "ComponentModel" nor one under the prefix "cm" is accepted.
INSTANTIATE_TEST_SUITE_P(
    ComponentModel, RefusedDocument,
    ::testing::Values(RefusedCase{"missing file", nullptr}, RefusedCase{"empty file", ""},
                      RefusedCase{"wrong root", "<uc:Templates><uc:Template id=\"T\"/></uc:Templates>"},
                      RefusedCase{"root without prefix", "<ComponentModel/>"},
                      RefusedCase{"root with another prefix", "<cm:ComponentModel xmlns:cm=\"urn:x\"/>"},
                      RefusedCase{"malformed", "<uc:ComponentModel><uc:Definitions></uc:ComponentModel>"},
                      RefusedCase{"not XML", "\x01\x02 binary"},
                      RefusedCase{"entity declaration",
                                  "<!DOCTYPE m [<!ENTITY e \"x\">]><uc:ComponentModel/>"},
                      RefusedCase{"nesting beyond the parser's limit", kDeep.c_str()}),
    test::CaseName());

TEST_F(ModelFiles, AWrongRootLeavesTheModelEmpty) {
    // Written without document(), because uc:Templates has to be the root itself here.
    folder.write("main.xml", R"(<uc:Templates><uc:Template id="T"/></uc:Templates>)");
    EXPECT_FALSE(load("main.xml"));
    // The refused root must not leave its children behind either, so the tree is checked for any
    // child and then for the template.
    EXPECT_EQ(doc().countChildren(), 0u);
    EXPECT_EQ(doc().findTemplate("T"), nullptr);
}

TEST_F(ModelFiles, WhatWasReadBeforeAParseErrorStays) {
    // The element "broken" is never closed, so the parser fails at the root's end tag, after the
    // range has already been read.
    folder.write("main.xml", document(R"(<uc:Definitions><uc:Range id="A"/></uc:Definitions><broken>)"));
    EXPECT_FALSE(load("main.xml"));
    // A failed load does not roll the main document back, so a caller that goes on after false can
    // meet a partly filled tree.
    EXPECT_NE(doc().findRange("A"), nullptr);
}

TEST_F(ModelFiles, IncludesJoinTheEndOfTheFirstSectionOfEachKind) {
    folder.write("sub/inc.xml", document(R"(
  <uc:Definitions><uc:Range id="Volume" min="1"/><uc:Range id="Pan"/></uc:Definitions>
  <uc:Parameters><uc:ParamList id="Strip"/></uc:Parameters>
  <uc:Templates><uc:Template id="Mixer"/></uc:Templates>
  <xi:include href="nested.xml"/>)",
                                         R"(namespace="Included" localization="Other")"));
    // This file exists beside the document that includes it, so the later check for "Nested" shows
    // that the include was not followed, not that its file was missing.
    folder.write("sub/nested.xml", document(R"(<uc:Definitions><uc:Range id="Nested"/></uc:Definitions>)"));
    folder.write("later.xml", document(R"(<uc:Definitions><uc:Range id="Pan" min="5"/></uc:Definitions>)"));
    ASSERT_TRUE(loadDocument(R"(
  <uc:Definitions><uc:Range id="Volume" min="-144"/></uc:Definitions>
  <uc:Definitions><uc:Range id="Second"/></uc:Definitions>
  <xi:include href="sub/inc.xml"/>
  <xi:include href="later.xml"/>)",
                             R"(namespace="Main" localization="Loc")"));
    EXPECT_EQ(doc().nameSpace, "Main") << "the included root's attributes are dropped";
    EXPECT_EQ(doc().localization, "Loc");
    // The including document wins, then the earlier include.
    EXPECT_DOUBLE_EQ(doc().findRange("Volume")->min, -144);
    // Both included files define "Pan". The 0 is the default of the one in sub/inc.xml, which sets
    // no "min"; the 5 would come from later.xml.
    EXPECT_DOUBLE_EQ(doc().findRange("Pan")->min, 0);
    EXPECT_NE(doc().findParamList("Strip"), nullptr);
    EXPECT_NE(doc().findTemplate("Mixer"), nullptr);
    EXPECT_EQ(doc().findRange("Nested"), nullptr) << "includes inside an include are not followed";
    EXPECT_EQ(doc().findRange("Second"), nullptr) << "only the first section is searched";

    const ModelElement* definitions = doc().findSection("uc:Definitions");
    Ids order;
    for (const auto& child : definitions->getChildren())
        order.push_back(child->id);
    // The main document's "Volume" comes first, then "Volume" and "Pan" of the first include and
    // "Pan" of the second. Merging drops no duplicates, so it is this order that decides which one
    // a lookup finds. "Second" is absent because it stays in the second section.
    EXPECT_EQ(order, (Ids{"Volume", "Volume", "Pan", "Pan"}));
    // The sections the main document lacked were made after its own children.
    EXPECT_EQ(doc().getChild(doc().countChildren() - 1)->getTagName(), "uc:Templates");
}

TEST_F(ModelFiles, AMissingIncludeUsesItsFallback) {
    folder.write("fallback.xml",
                 document(R"(<uc:Definitions><uc:Range id="FromFallback"/></uc:Definitions>)"));
    // The fallback holds an include of its own, which is read in place of the missing file, and
    // the load as a whole still succeeds.
    ASSERT_TRUE(loadDocument(R"(
  <xi:include href="missing.xml"><xi:fallback><xi:include href="fallback.xml"/></xi:fallback></xi:include>)"));
    EXPECT_NE(doc().findRange("FromFallback"), nullptr);
}

TEST_F(ModelFiles, ABrokenIncludeLeavesNothingBeforeItsFallback) {
    // "Partial" is complete before the unclosed "oops" breaks the parse, so the range has been
    // read by the time the error shows.
    folder.write("broken.xml",
                 document(R"(<uc:Definitions><uc:Range id="Partial"/></uc:Definitions><oops>)"));
    folder.write("fallback.xml",
                 document(R"(<uc:Definitions><uc:Range id="FromFallback"/></uc:Definitions>)"));
    ASSERT_TRUE(loadDocument(R"(
  <xi:include href="broken.xml"><xi:fallback><xi:include href="fallback.xml"/></xi:fallback></xi:include>)"));
    EXPECT_NE(doc().findRange("FromFallback"), nullptr);
    // Unlike the main document, an include that fails midway must leave nothing in the tree;
    // otherwise its remains would mix with the fallback's content.
    EXPECT_EQ(doc().findRange("Partial"), nullptr);
}

TEST_F(ModelFiles, IncludesResolveAgainstTheIncludingDocumentAlsoAboveItsFolder) {
    folder.write("shared/ranges.xml",
                 document(R"(<uc:Definitions><uc:Range id="Shared"/></uc:Definitions>)"));
    folder.write("models/local.xml", document(R"(<uc:Definitions><uc:Range id="Local"/></uc:Definitions>)"));
    folder.write("fallback.xml", document(R"(<uc:Definitions><uc:Range id="Fallback"/></uc:Definitions>)"));
    // All three paths start from models/, the folder of this document. "../shared" climbs out of
    // it, "sub/.." cancels out although no folder "sub" was written, and the include in the
    // fallback is resolved from models/ as well.
    folder.write("models/main.xml", document(R"(
  <xi:include href="../shared/ranges.xml"/>
  <xi:include href="sub/../local.xml"/>
  <xi:include href="missing.xml"><xi:fallback><xi:include href="../fallback.xml"/></xi:fallback></xi:include>)"));
    ASSERT_TRUE(load("models/main.xml"));
    for (const char* id : {"Shared", "Local", "Fallback"})
        EXPECT_NE(doc().findRange(id), nullptr) << id;
}

struct IncludeFailure {
    const char* what;
    const char* include;
    const char* reported; // the end of the path in the message
};

// Joins the file helpers of ModelFiles with a parameter, so each case runs with its own folder and
// an empty model.
class FailedInclude : public ModelFiles, public ::testing::WithParamInterface<IncludeFailure> {};

TEST_P(FailedInclude, ReportsTheFirstLocationAndKeepsWhatWasRead) {
    const IncludeFailure& c = GetParam();
    // The failing include is placed between this file and after.xml, which shows that includes are
    // read in document order and that the first failure ends the reading.
    folder.write("good.xml", document(R"(<uc:Definitions><uc:Range id="Earlier"/></uc:Definitions>)"));
    folder.write("after.xml", document(R"(<uc:Definitions><uc:Range id="Later"/></uc:Definitions>)"));
    folder.write("wrongroot.xml", R"(<uc:Definitions/>)");
    // Writing a file inside it is what makes "folder" exist, which the case with a folder as its
    // target needs.
    folder.write("folder/inside.xml", document(""));
    // Has to be created before the load, because the message is written while the document is
    // being loaded.
    DebugCapture capture;
    EXPECT_FALSE(loadDocument(std::string(R"(<uc:Definitions><uc:Range id="Own"/></uc:Definitions>
  <xi:include href="good.xml"/>)") +
                              c.include + R"(<xi:include href="after.xml"/>)"));
    const std::string output = capture.output();
    // Searching backwards from position 0 can match only at the start, so the message must be the
    // first text captured.
    EXPECT_EQ(output.rfind("Failed to include component model '", 0), 0u) << output;
    // The closing quote is part of the search, so the path has to end with the expected text. For
    // the empty href the search text becomes ''! with a line break, which means that an empty path
    // is printed.
    EXPECT_NE(output.find(std::string(c.reported) + "'!\n"), std::string::npos) << output;
    EXPECT_NE(doc().findRange("Own"), nullptr);
    EXPECT_NE(doc().findRange("Earlier"), nullptr);
    EXPECT_EQ(doc().findRange("Later"), nullptr) << "later includes are not read";
}

// In the two cases with a misplaced fallback, good.xml does exist, so the load would succeed if
// that fallback were used. They fix the rule that the fallback is the first child of the include
// and holds its own include directly. When the fallback is missing too, the message still names
// the first file.
INSTANTIATE_TEST_SUITE_P(
    ComponentModel, FailedInclude,
    ::testing::Values(
        IncludeFailure{"missing without fallback", R"(<xi:include href="missing.xml"/>)", "/missing.xml"},
        IncludeFailure{
            "fallback missing too",
            R"(<xi:include href="missing.xml"><xi:fallback><xi:include href="gone.xml"/></xi:fallback></xi:include>)",
            "/missing.xml"},
        IncludeFailure{
            "fallback not first",
            R"(<xi:include href="missing.xml"><x/><xi:fallback><xi:include href="good.xml"/></xi:fallback></xi:include>)",
            "/missing.xml"},
        IncludeFailure{
            "fallback two levels deep",
            R"(<xi:include href="missing.xml"><xi:fallback><xi:fallback><xi:include href="good.xml"/></xi:fallback></xi:fallback></xi:include>)",
            "/missing.xml"},
        IncludeFailure{"included root wrong", R"(<xi:include href="wrongroot.xml"/>)", "/wrongroot.xml"},
        IncludeFailure{"climbing to a missing file", R"(<xi:include href="../outside.xml"/>)",
                       "/outside.xml"},
        IncludeFailure{"a folder", R"(<xi:include href="folder"/>)", "/folder"},
        IncludeFailure{"empty href", R"(<xi:include/>)", "'"}),
    test::CaseName());

TEST_F(ModelFiles, LoadingASecondDocumentAppendsItsContentAndFollowsOnlyItsOwnIncludes) {
    // The include is relative to a/, and no inc.xml is written to b/, so following it again from
    // the second document would make that load fail.
    folder.write("a/one.xml", document(R"(<uc:Definitions><uc:Range id="One"/></uc:Definitions>
      <xi:include href="inc.xml"/>)"));
    folder.write("a/inc.xml", document(R"(<uc:Definitions><uc:Range id="Included"/></uc:Definitions>)"));
    folder.write("b/two.xml", document(R"(<uc:Definitions><uc:Range id="Two"/></uc:Definitions>)"));
    ASSERT_TRUE(load("a/one.xml"));
    // The first document's include would not resolve from b/, and its content is not merged twice.
    ASSERT_TRUE(load("b/two.xml"));
    EXPECT_NE(doc().findRange("One"), nullptr);
    EXPECT_NE(doc().findRange("Included"), nullptr);
    EXPECT_EQ(doc().findRange("Two"), nullptr) << "a second document adds a second section";
    // The first section holds "One" and "Included". Merging the first include a second time would
    // make this 3.
    EXPECT_EQ(doc().findSection("uc:Definitions")->countChildren(), 2u);
}

TEST(ComponentModel, ReadsCompiledInDocumentsAndTheirIncludes) {
    const ObjectRef<ComponentModel> model = makeRef<ComponentModel>();
    // The same loader also takes a resource address, and the include inside that document is
    // resolved among the resources as well.
    ASSERT_TRUE(model->load(Url(String("resource:///zadavu-model-tests/main.xml"))));
    const ModelDocument& doc = model->getDocument();
    EXPECT_EQ(doc.nameSpace, "Tests:Model");
    EXPECT_NE(doc.findRange("FromResource"), nullptr);
    EXPECT_NE(doc.findRange("FromIncludedResource"), nullptr);

    const ObjectRef<ComponentModel> missing = makeRef<ComponentModel>();
    EXPECT_FALSE(missing->load(Url(String("resource:///zadavu-model-tests/missing.xml"))));
}

// ---- the registry -----------------------------------------------------------------------------------

TEST(ComponentModelRegistry, KeepsModelsInOrderAndFindsTheFirstTemplate) {
    test::TemporaryFolder folder;
    folder.write("a.xml",
                 document(R"(<uc:Templates><uc:Template id="Shared" classname="A"/></uc:Templates>)"));
    folder.write("b.xml", document(R"(<uc:Templates><uc:Template id="Shared" classname="B"/>
      <uc:Template id="OnlyB" classname="B"/></uc:Templates>)"));
    ComponentModelRegistry& registry = ComponentModelRegistry::instance();
    // The registry is shared, so models left by earlier code would shift the count and the order
    // checked below.
    registry.removeAll();
    for (const char* name : {"a.xml", "b.xml"}) {
        // This reference ends with each pass of the loop, yet the templates are read after it, so
        // the registry has to keep its models alive itself.
        const ObjectRef<ComponentModel> model = makeRef<ComponentModel>();
        Url url;
        url.fromPosixPath(folder.at(name).c_str(), IUrl::kFile);
        ASSERT_TRUE(model->load(url));
        registry.add(*model);
    }
    ASSERT_EQ(registry.countModels(), 2);
    // The valid indexes are 0 and 1; the values just outside on either side answer null.
    EXPECT_EQ(registry.getModel(2), nullptr);
    EXPECT_EQ(registry.getModel(-1), nullptr);
    ASSERT_NE(registry.findTemplate("Shared"), nullptr);
    // Both models define "Shared". The one from a.xml was added first and wins, while "OnlyB"
    // shows that the search goes on to later models.
    EXPECT_EQ(registry.findTemplate("Shared")->className, "A");
    EXPECT_EQ(registry.findTemplate("OnlyB")->className, "B");
    EXPECT_EQ(registry.findTemplate("None"), nullptr);
    // Leaves the shared registry empty again, so these models cannot turn up in tests that run
    // afterwards.
    registry.removeAll();
    EXPECT_EQ(registry.countModels(), 0);
}

} // namespace
} // namespace tz

/*
 * Exercises UniversalComponent through small component trees: identity data and cloning,
 * parameters built from model elements, the collecting of conditions, idle passes, and saving and
 * loading. Most tests build a tree with addChild and addLevel, act on its root, and then read what
 * reached the children, the parameters or an Attributes object. The parameter maker is static
 * state of UniversalComponent, so tests that need one set it through MakerScope, which restores
 * the earlier maker at the end of its block. The idle tests count calls in subclasses that
 * override onIdle and then call the base method, which carries the pass further down. The filter
 * tests hand their filter over in the context attributes of an archive, which save and load
 * receive through Storage.
 */
#include "zadavu/core/UniversalComponent.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/IntParam.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/model/ModelElement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace tz {
namespace {

// The same identifier as kSomeClassText. Change both together: tests set this value and compare
// the text read back with the other, including braces, hyphens and upper-case digits.
constexpr UID kSomeClass{0x89794C6C, 0x86B4, 0x4566, 0x8F, 0x63, 0x38, 0xC1, 0xD4, 0xDE, 0x5A, 0xA6};
constexpr const char* kSomeClassText = "{89794C6C-86B4-4566-8F63-38C1D4DE5AA6}";

/** child added under parent (which keeps it). */
template <class Child>
Child* addChild(Component& parent, Child* child) {
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns void and cannot be used
    // in a function that returns a value. After a failure the caller therefore still gets the
    // pointer and goes on.
    EXPECT_TRUE(parent.addChild(child));
    return child;
}

/** An integer parameter 0..10 of owner, storable when asked, with default 5 and value value. */
IParameter* addLevel(Component& owner, const char* name, bool storable, std::int32_t value) {
    // The range 0 to 10 holds each value the tests use, from 0 up to the 9 that is loaded in the
    // state test.
    IParameter* parameter = owner.getParams().addInteger(0, 10, name, 1);
    parameter->setFlag(IParameter::kStorable, storable);
    // The default 5 differs from the start values passed in by the tests, so a parameter reset to
    // its default can be told from one left alone.
    parameter->setDefault(Variant(5));
    // The false sets the value without asking for an update.
    // LoadSetsStoredValuesAndDefaultsWithUpdate depends on this: it calls addLevel three times on
    // a counting component and still expects just the two changes made by the load.
    parameter->setValue(Variant(value), false);
    return parameter;
}

// ---- data, class identifier and lifetime ---------------------------------------------------------------

TEST(UniversalComponent, StartsEmpty) {
    auto component = makeRef<UniversalComponent>(String("mixer"));
    EXPECT_EQ(component->getName().toUTF8(), "mixer");
    EXPECT_TRUE(component->getTitle().isEmpty());
    EXPECT_TRUE(component->getGroup().isEmpty());
    EXPECT_TRUE(component->getCondition().isEmpty());
    EXPECT_TRUE(component->getInstanceClassUid().isNull());
    EXPECT_EQ(component->getStorageTag(), 0);
    // A component without titles has no title list at all, which is why the tests compare with
    // null here and not with an empty list.
    EXPECT_EQ(component->getParamTitles(), nullptr);
    EXPECT_FALSE(component->isMutable());
}

TEST(UniversalComponent, MadeByClassName) {
    auto made = adoptRef(ClassList::instance().createObject("UniversalComponent"));
    // Fatal on purpose, since the lines below dereference the pointer.
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isClass(UniversalComponent::typeInfo));
    EXPECT_TRUE(static_cast<UniversalComponent*>(made.get())->getName().isEmpty());
}

TEST(UniversalComponent, InstanceClassReplacesTheClassIdentifier) {
    auto component = makeRef<UniversalComponent>(String("c"));
    // Until an instance identifier is set, the answer is the identifier of the C++ class itself;
    // afterwards the instance identifier takes its place in getClassUID, getClassID and the
    // "classUID" property.
    EXPECT_EQ(component->getClassUID(), UniversalComponent::typeInfo.getClassID());
    component->setInstanceClassUid(kSomeClass);
    EXPECT_EQ(component->getClassUID(), kSomeClass);
    EXPECT_EQ(component->getClassID(), kSomeClass) << "the node face answers the same";

    Variant text;
    ASSERT_TRUE(component->getProperty(text, "classUID"));
    EXPECT_EQ(text.asString().toUTF8(), kSomeClassText);
    Variant title;
    EXPECT_TRUE(component->getProperty(title, "name")) << "other names go to Component";
}

TEST(UniversalComponent, CopyKeepsTheFamilyData) {
    // Each field gets a value that differs from what a new component has, such as 12 where a fresh
    // storage tag is 0, so a field that clone leaves out shows up as a mismatch.
    auto original = makeRef<UniversalComponent>(String("strip"));
    original->setGroup(String("inputs"));
    original->setCondition("hasMeters");
    original->setInstanceClassUid(kSomeClass);
    original->setStorageTag(12);
    original->setParamTitle("recordMode", String("Record Mode"));

    auto copy = adoptRef(static_cast<UniversalComponent*>(original->clone()));
    ASSERT_TRUE(copy->isClass(UniversalComponent::typeInfo));
    EXPECT_EQ(copy->getName().toUTF8(), "strip");
    EXPECT_EQ(copy->getGroup().toUTF8(), "inputs");
    EXPECT_STREQ(copy->getCondition().str(), "hasMeters");
    EXPECT_EQ(copy->getInstanceClassUid(), kSomeClass);
    EXPECT_EQ(copy->getStorageTag(), 12);
    EXPECT_EQ(copy->getParamTitle("recordMode").toUTF8(), "Record Mode");

    // The copy's titles are its own list.
    original->setParamTitle("recordMode", String("Changed"));
    EXPECT_EQ(copy->getParamTitle("recordMode").toUTF8(), "Record Mode");
    // Compared after the change to the original. The test does not say whether the two shared a
    // list before that, just that they no longer do once one of them has changed.
    EXPECT_NE(copy->getParamTitles(), original->getParamTitles());
}

TEST(UniversalComponent, TitlesAreKeptByNameAsTheListGrowsAndAReplacedTitleReachesNoCopy) {
    auto original = makeRef<UniversalComponent>(String("strip"));
    // Enough names to move the list to larger blocks several times.
    std::vector<std::string> names;
    // Makes param0 to param16, so "param17" further down is a well-formed name that was never
    // given a title.
    for (int i = 0; i < 17; i++)
        names.push_back("param" + std::to_string(i));
    for (const std::string& name : names)
        original->setParamTitle(name.c_str(), String(("Title of " + name).c_str()));
    // Setting a title for a known name replaces the entry instead of adding one, so the count
    // stays at 17.
    original->setParamTitle("param5", String("Renamed"));
    EXPECT_EQ(original->countParamTitles(), 17);

    auto copy = adoptRef(static_cast<UniversalComponent*>(original->clone()));
    // Set after the clone, unlike the new title of param5, which was set before it. The original
    // must answer "Changed later" for param9 while the copy still answers "Title of param9"; both
    // answer "Renamed" for param5.
    original->setParamTitle("param9", String("Changed later"));
    for (const std::string& name : names) {
        const std::string expected = name == "param5" ? "Renamed" : "Title of " + name;
        EXPECT_EQ(copy->getParamTitle(name.c_str()).toUTF8(), expected) << name;
        EXPECT_EQ(original->getParamTitle(name.c_str()).toUTF8(),
                  name == "param9" ? "Changed later" : expected)
            << name;
    }
    EXPECT_TRUE(copy->getParamTitle("param17").isEmpty());
    // A null name is a permitted question and gets an empty title, just like an unknown name.
    EXPECT_TRUE(copy->getParamTitle(nullptr).isEmpty());
}

TEST(UniversalComponent, ChildThatOutlivesItsParentHasNoParent) {
    auto parent = makeRef<UniversalComponent>(String("parent"));
    // The ObjectRef holds a reference of its own beside the one the parent keeps, so the child is
    // still alive after the parent has gone.
    ObjectRef<UniversalComponent> child(addChild(*parent, new UniversalComponent(String("child"))));
    // The cast picks the IObjectNode face of the parent, so that both sides of the comparison are
    // pointers of the type getParent returns.
    ASSERT_EQ(child->getParent(), static_cast<IObjectNode*>(parent.get()));
    // Drops the last reference to the parent. Its destruction has to clear the link held by the
    // child, or getParent would return the address of a destroyed object.
    parent = nullptr;
    EXPECT_EQ(child->getParent(), nullptr);
}

TEST(UniversalComponent, MutableFlagIsTheComponentFlag) {
    auto component = makeRef<UniversalComponent>();
    // Starts with another bit set to show that setMutable touches just its own: 0x10 with 0x02
    // added is 0x12, and clearing it gives 0x10 again.
    component->setComponentFlags(0x10);
    component->setMutable(true);
    EXPECT_EQ(component->getComponentFlags(), 0x12u);
    EXPECT_TRUE(component->isMutable());
    component->setMutable(false);
    EXPECT_EQ(component->getComponentFlags(), 0x10u);
}

// ---- parameters from the model -------------------------------------------------------------------------

std::unique_ptr<ParamElement>
paramElement(std::initializer_list<std::pair<std::string, std::string>> values) {
    // The table returns the general ModelElement type, and a unique_ptr to a base does not convert
    // to one of a derived class. The pointer is therefore released, cast and wrapped again, which
    // is right as long as kParam stands for ParamElement in the table.
    std::unique_ptr<ModelElement> made = ElementClassTable::create(ModelTag::kParam);
    made->read(model::AttributeList(values));
    return std::unique_ptr<ParamElement>(static_cast<ParamElement*>(made.release()));
}

// Sets nothing but the name, taken from the element's id. Tag, title and controller are left to
// createParameter, so the tests that check them see its work and not the maker's.
ObjectRef<IParameter> makeIntParam(const ParamElement& element, const ComponentModel&) {
    return makeRef<IntParam>(MutableCString(element.id.c_str()));
}

// Stands for a maker that is installed but declines the element, as opposed to no maker at all.
ObjectRef<IParameter> makeNothing(const ParamElement&, const ComponentModel&) { return nullptr; }

/** Installs a parameter maker for one test and puts the earlier one back. */
class MakerScope {
public:
    // The member initializer runs before the constructor body, so the earlier maker is read before
    // it is replaced. Setting first would make the destructor restore the test's own maker.
    explicit MakerScope(UniversalParameterMaker maker) : earlier(UniversalComponent::getParameterMaker()) {
        UniversalComponent::setParameterMaker(maker);
    }
    ~MakerScope() { UniversalComponent::setParameterMaker(earlier); }
    // A copy would restore the earlier maker a second time, possibly after another scope had
    // installed its own.
    MakerScope(const MakerScope&) = delete;
    MakerScope& operator=(const MakerScope&) = delete;

private:
    UniversalParameterMaker earlier;
};

TEST(UniversalComponentParameters, MadeParameterIsAddedWithTagAndTitle) {
    MakerScope scope(&makeIntParam);
    auto model = makeRef<ComponentModel>();
    auto component = makeRef<UniversalComponent>(String("transport"));

    auto titled = paramElement({{"id", "recordMode"}, {"name", "Record Mode"}, {"tag", "7"}});
    IParameter* made = component->createParameter(*titled, *model);
    ASSERT_NE(made, nullptr);
    // The returned pointer and the one found by name must be the same object: createParameter adds
    // the parameter to the component and does not hand out a separate one.
    EXPECT_EQ(component->findParameter("recordMode"), made);
    EXPECT_EQ(made->getTag(), 7);
    EXPECT_EQ(made->getController(), static_cast<IParamListener*>(component.get()));
    EXPECT_EQ(component->getParamTitle("recordMode").toUTF8(), "Record Mode");

    // Without a "name" attribute the parameter is still made, but no title entry is stored, so the
    // count below stays at 1.
    auto untitled = paramElement({{"id", "loop"}, {"tag", "8"}});
    ASSERT_NE(component->createParameter(*untitled, *model), nullptr);
    EXPECT_TRUE(component->getParamTitle("loop").isEmpty());
    EXPECT_EQ(component->countParamTitles(), 1);

    // Every component built from one element shares the element's title text.
    auto sibling = makeRef<UniversalComponent>(String("transport2"));
    ASSERT_NE(sibling->createParameter(*titled, *model), nullptr);
    EXPECT_EQ(sibling->getParamTitle("recordMode").getText(),
              component->getParamTitle("recordMode").getText());
}

// Components built from the same elements share one list of titles; a change on one, or another order of
// elements, reaches none of the others.
TEST(UniversalComponentParameters, ComponentsBuiltAlikeShareTheirTitlesUntilOneChanges) {
    MakerScope scope(&makeIntParam);
    auto model = makeRef<ComponentModel>();
    auto mode = paramElement({{"id", "mode"}, {"name", "Mode"}, {"tag", "1"}});
    auto level = paramElement({{"id", "level"}, {"name", "Level"}, {"tag", "2"}});
    auto pan = paramElement({{"id", "pan"}, {"name", "Pan"}, {"tag", "3"}});
    // Creates the parameters in the order given. That order matters, because sharing a title list
    // depends on the same elements arriving in the same sequence.
    auto build = [&](std::initializer_list<const ParamElement*> elements) {
        auto component = makeRef<UniversalComponent>(String("strip"));
        for (const ParamElement* element : elements)
            EXPECT_NE(component->createParameter(*element, *model), nullptr);
        return component;
    };
    // Writes all three names whether titled or not, so a title leaking in from another component
    // is as visible as a lost one. A component built from mode and level gives
    // "mode=Mode;level=Level;pan=;".
    auto titlesOf = [](const UniversalComponent& component) {
        std::string text;
        for (const char* name : {"mode", "level", "pan"})
            text += std::string(name) + "=" + component.getParamTitle(name).toUTF8() + ";";
        return text;
    };

    auto first = build({mode.get(), level.get()});
    auto second = build({mode.get(), level.get()});
    // Starts like the first two but goes on with pan instead of level, so it must part from their
    // list at the second element.
    auto other = build({mode.get(), pan.get()});
    // Repeats the sequence of first and second and then adds pan. The list for the longer sequence
    // must not put pan into the list those two hold, which the "pan=;" in their expected texts
    // checks.
    auto third = build({mode.get(), level.get(), pan.get()});
    EXPECT_EQ(first->getParamTitles(), second->getParamTitles());
    EXPECT_NE(first->getParamTitles(), other->getParamTitles());

    // One component replaces a title and another adds one, which covers both kinds of change to a
    // list that first and second share at this point.
    second->setParamTitle("mode", String("Changed"));
    first->setParamTitle("solo", String("Solo"));
    // Built after both changes, so it would pick up "Changed" or "Solo" if either had been written
    // into the shared list. It has to end with the two original titles.
    auto fourth = build({mode.get(), level.get()});
    EXPECT_EQ(titlesOf(*first), "mode=Mode;level=Level;pan=;");
    EXPECT_EQ(first->getParamTitle("solo").toUTF8(), "Solo");
    EXPECT_EQ(titlesOf(*second), "mode=Changed;level=Level;pan=;");
    EXPECT_EQ(titlesOf(*other), "mode=Mode;level=;pan=Pan;");
    EXPECT_EQ(titlesOf(*third), "mode=Mode;level=Level;pan=Pan;");
    EXPECT_EQ(titlesOf(*fourth), "mode=Mode;level=Level;pan=;");
    EXPECT_TRUE(fourth->getParamTitle("solo").isEmpty());
    EXPECT_EQ(fourth->countParamTitles(), 2);
}

TEST(UniversalComponentParameters, NothingMadeNothingAdded) {
    auto model = makeRef<ComponentModel>();
    auto component = makeRef<UniversalComponent>(String("c"));
    auto element = paramElement({{"id", "level"}, {"name", "Level"}});
    {
        // Each maker gets its own block, so the first scope has restored the earlier maker before
        // the second one saves it.
        MakerScope scope(nullptr);
        EXPECT_EQ(component->createParameter(*element, *model), nullptr);
    }
    {
        MakerScope scope(&makeNothing);
        EXPECT_EQ(component->createParameter(*element, *model), nullptr);
    }
    EXPECT_EQ(component->parameterCount(), 0);
    // The element does have a name, yet no title is stored: a title is recorded just when a
    // parameter was made for it.
    EXPECT_EQ(component->getParamTitles(), nullptr);
}

// ---- conditions and idle -------------------------------------------------------------------------------

UniversalComponent* conditioned(Component& parent, const char* name, const char* condition) {
    auto* child = addChild(parent, new UniversalComponent(String(name)));
    child->setCondition(condition);
    return child;
}

// The walk takes a component before its children and finishes a child's subtree before the next
// sibling. Here that gives "a", then "b" from nested; the second "a" is a duplicate, the empty
// text is skipped, "hidden" is not reached, and "B" comes last.
TEST(UniversalComponentConditions, DistinctTextsInTreeOrder) {
    auto root = makeRef<UniversalComponent>();
    UniversalComponent* first = conditioned(*root, "first", "a");
    conditioned(*first, "nested", "b");
    conditioned(*root, "second", "a");
    conditioned(*root, "empty", "");
    auto* plain = addChild(*root, new Component(String("plain")));
    conditioned(*plain, "hidden", "c"); // below a plain component: not reached
    conditioned(*root, "last", "B");    // byte-wise: differs from "b"

    std::vector<MutableCString> conditions;
    root->collectConditions(conditions);
    std::vector<std::string> texts;
    for (const MutableCString& text : conditions)
        texts.push_back(text.str());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "B"}));

    // Texts already in the list are not added again.
    root->collectConditions(conditions);
    EXPECT_EQ(conditions.size(), 3u);
}

// Whether a component has a condition follows the last text set, and a copy's follows the original's.
TEST(UniversalComponentConditions, HasConditionFollowsTheLastTextSet) {
    struct Case {
        const char* what;
        std::vector<const char*> texts;
        const char* condition;
    };
    const Case cases[] = {
        {"never set", {}, ""},
        {"set", {"a"}, "a"},
        {"set then cleared", {"a", ""}, ""},
        {"cleared then set", {"", "b"}, "b"},
        {"set twice", {"a", "b"}, "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto component = makeRef<UniversalComponent>();
        // Runs no times for the "never set" row. In "set then cleared" the empty text must take
        // back what "a" set, so hasCondition cannot simply remember that a text was once given.
        for (const char* text : c.texts)
            component->setCondition(text);
        const bool expected = std::strlen(c.condition) > 0;
        EXPECT_EQ(component->hasCondition(), expected);
        EXPECT_STREQ(component->getCondition().str(), c.condition);
        const auto copy = adoptRef(static_cast<UniversalComponent*>(component->clone()));
        EXPECT_EQ(copy->hasCondition(), expected);
    }
}

// Counts the idle steps that reach it. Its type is not declared idle-free, so its presence below
// other components obliges a pass to come down to it.
class IdleCounter : public UniversalComponent {
public:
    using UniversalComponent::UniversalComponent;
    void onIdle() override {
        idles++;
        // The base method passes the step on to the children. Without this call the walk would end
        // here and "deeper", which sits below another IdleCounter, would stay at 0.
        UniversalComponent::onIdle();
    }
    int idles = 0;
};

TEST(UniversalComponentIdle, ReachesUniversalDescendantsOnly) {
    auto root = makeRef<UniversalComponent>();
    auto* middle = addChild(*root, new UniversalComponent(String("middle"))); // no override of its own
    auto* reached = addChild(*middle, new IdleCounter(String("reached")));
    auto* deeper = addChild(*reached, new IdleCounter(String("deeper")));
    auto* plain = addChild(*root, new Component(String("plain")));
    // A plain Component ends the descent even though a universal component sits below it, the same
    // boundary that the collecting of conditions has.
    auto* behindPlain = addChild(*plain, new IdleCounter(String("behindPlain")));

    root->onIdle();
    root->onIdle();
    EXPECT_EQ(reached->idles, 2);
    EXPECT_EQ(deeper->idles, 2);
    EXPECT_EQ(behindPlain->idles, 0);
}

/** Declared idle-free although it counts its walks, so that a test sees which of them a pass skips. */
class CountedWalk : public UniversalComponent {
public:
    using UniversalComponent::UniversalComponent;
    void onIdle() override {
        walks++;
        // Carries the pass on to the children, so that a worker below is reached whenever this
        // component is walked.
        UniversalComponent::onIdle();
    }
    int walks = 0;
};

TEST(UniversalComponentIdle, SkipsIdleFreeSubtreesAndFollowsChangesBelowThem) {
    // The declaration belongs to the exact type, not to an object or its subclasses, and must come
    // before the first pass, which relies on it to skip upper and lower.
    UniversalComponent::declareIdleFree<CountedWalk>();
    EXPECT_TRUE(UniversalComponent::isIdleFree(typeid(UniversalComponent)));
    EXPECT_FALSE(UniversalComponent::isIdleFree(typeid(IdleCounter))) << "a subclass is not included";

    auto root = makeRef<UniversalComponent>();
    auto* upper = addChild(*root, new CountedWalk(String("upper")));
    auto* lower = addChild(*upper, new CountedWalk(String("lower")));
    root->onIdle();
    EXPECT_EQ(upper->walks, 0) << "nothing below does idle work";

    // Ways a component with idle work can come below the idle-free ones.
    struct Case {
        const char* what;
        // Each row uses a different way of adding a child, since each has to let the idle-free
        // components above know of the new work. A way that failed to do so would leave the worker
        // at 0 idle steps.
        std::function<bool(UniversalComponent&, UniversalComponent*)> add;
    } cases[] = {
        {"added",
         [](UniversalComponent& parent, UniversalComponent* child) { return parent.addChild(child); }},
        {"inserted",
         [](UniversalComponent& parent, UniversalComponent* child) { return parent.insertChild(0, child); }},
        {"added sorted",
         [](UniversalComponent& parent, UniversalComponent* child) { return parent.addChildSorted(child); }},
    };
    for (const Case& c : cases) {
        // Starts each row from 0, so the counts do not depend on the rows before. Two passes with
        // the worker present give 2, and the third, after its removal, must leave it at 2.
        upper->walks = 0;
        auto* worker = new IdleCounter(String("worker"));
        ASSERT_TRUE(c.add(*lower, worker)) << c.what;
        root->onIdle();
        root->onIdle();
        EXPECT_EQ(worker->idles, 2) << c.what << ": reached through the idle-free components";
        EXPECT_EQ(upper->walks, 2) << c.what;
        ASSERT_TRUE(lower->removeChild(worker)) << c.what;
        // Removing a child leaves the parent's reference to the caller, who gives it up here. The
        // worker's count therefore has to be read before this point.
        worker->release();
        root->onIdle();
        EXPECT_EQ(upper->walks, 2) << c.what << ": skipped again once the work went";
    }

    // A whole subtree with work moved in at once, then everything below removed.
    auto* branch = new UniversalComponent(String("branch"));
    auto* deep = addChild(*branch, new IdleCounter(String("deep")));
    ASSERT_TRUE(lower->addChild(branch));
    root->onIdle();
    EXPECT_EQ(deep->idles, 1);
    upper->walks = 0;
    // Removes at the top of the chain, while the work sat three levels further down. The passes
    // after it must skip upper again.
    upper->removeAll();
    root->onIdle();
    EXPECT_EQ(upper->walks, 0);
}

/** Removes itself from its parent on its first idle step. */
class LeavingOnIdle : public UniversalComponent {
public:
    using UniversalComponent::UniversalComponent;
    void onIdle() override {
        // Without a parent nothing happens, so a further step after leaving is harmless. The base
        // method is not called, so the step goes to no children.
        if (ObjectNode* parent = getParentNode()) {
            // Keeps the object alive while it runs its own method. The release below gives up the
            // parent's reference, which may be the last one besides this; nothing may touch the
            // object after this block.
            ObjectRef<LeavingOnIdle> keep(this);
            if (parent->removeChild(this)) release(); // the parent's reference
        }
    }
};

TEST(UniversalComponentIdle, AChildThatLeavesDuringThePassEndsItSafelyAndTheOthersComeNext) {
    auto root = makeRef<UniversalComponent>();
    addChild(*root, new LeavingOnIdle(String("leaving")));
    auto* after = addChild(*root, new IdleCounter(String("after")));
    root->onIdle();
    EXPECT_EQ(root->countChildren(), 1);
    root->onIdle();
    // At least 1 and not exactly 2, because the test leaves open whether the first pass still
    // reached this sibling after the list of children had changed. The second pass has to.
    EXPECT_GE(after->idles, 1) << "the next pass reaches the rest";
}

// ---- saving and loading --------------------------------------------------------------------------------

std::vector<std::string> keysOf(const Attributes& attributes) {
    std::vector<std::string> keys;
    for (std::int32_t i = 0; i < attributes.countAttributes(); i++)
        keys.emplace_back(attributes.nameAt(i));
    return keys;
}

TEST(UniversalComponentState, ClassIdComesFirstForMutableComponentsWithAnIdentifier) {
    struct Case {
        const char* what;
        bool isMutable;
        bool withIdentifier;
        std::vector<std::string> keys;
    } cases[] = {
        {"mutable with identifier", true, true, {"__classid", "gain"}},
        {"not mutable", false, true, {"gain"}},
        {"mutable without identifier", true, false, {"gain"}},
    };
    for (const Case& c : cases) {
        auto component = makeRef<UniversalComponent>(String("c"));
        // "gain" is storable and "temp" is not, so "temp" appears in no row's expected keys.
        addLevel(*component, "gain", true, 3);
        addLevel(*component, "temp", false, 4);
        component->setMutable(c.isMutable);
        if (c.withIdentifier) component->setInstanceClassUid(kSomeClass);
        auto state = makeRef<Attributes>();
        EXPECT_TRUE(component->save(Storage(*state))) << c.what;
        EXPECT_EQ(keysOf(*state), c.keys) << c.what;
        String text;
        // Two keys occur just in the row where the component is both mutable and has an
        // identifier; that is the one with a text to read.
        if (c.keys.size() == 2) {
            EXPECT_TRUE(state->getString("__classid", text));
            EXPECT_EQ(text.toUTF8(), kSomeClassText);
        }
    }
}

/** A controller that counts the changes that ask for an update. */
class ChangeCounter : public UniversalComponent {
public:
    using UniversalComponent::UniversalComponent;
    bool paramChanged(IParameter*) override {
        changes++;
        return true;
    }
    int changes = 0;
};

TEST(UniversalComponentState, LoadSetsStoredValuesAndDefaultsWithUpdate) {
    auto component = makeRef<ChangeCounter>(String("c"));
    // The three parameters cover the cases of a load: storable with a stored value goes from 1 to
    // 9, storable without one goes from 2 to the default 5, and one that is not storable stays at
    // 3 although the state offers 8.
    IParameter* stored = addLevel(*component, "stored", true, 1);
    IParameter* missing = addLevel(*component, "missing", true, 2);
    IParameter* plain = addLevel(*component, "plain", false, 3);

    auto state = makeRef<Attributes>();
    Attributes::setInt64Value(*state, "stored", 9);
    Attributes::setInt64Value(*state, "plain", 8);
    EXPECT_TRUE(component->load(Storage(*state)));
    EXPECT_EQ(stored->getValue().asInt(), 9);
    EXPECT_EQ(missing->getValue().asInt(), 5) << "no stored value: the default";
    EXPECT_EQ(plain->getValue().asInt(), 3) << "not storable: untouched";
    EXPECT_EQ(component->changes, 2) << "both storable parameters changed with update";
}

TEST(UniversalComponentState, ChildStatesRoundTrip) {
    auto source = makeRef<UniversalComponent>();
    addLevel(*addChild(*source, new UniversalComponent(String("strip"))), "gain", true, 7);
    auto state = makeRef<Attributes>();
    ASSERT_TRUE(source->save(Storage(*state)));
    // A child's state lies under the child's name, and its "gain" is inside that nested state, so
    // the root shows a single key.
    EXPECT_EQ(keysOf(*state), std::vector<std::string>{"strip"});

    auto target = makeRef<UniversalComponent>();
    // Starts at 0, which is neither the saved 7 nor the default 5, so a 7 afterwards can come from
    // nowhere but the loaded state.
    IParameter* gain = addLevel(*addChild(*target, new UniversalComponent(String("strip"))), "gain", true, 0);
    ASSERT_TRUE(target->load(Storage(*state)));
    EXPECT_EQ(gain->getValue().asInt(), 7);
}

/** Writes "load:" or "save:" plus category and name for each question, and refuses what it is told to. */
class RecordingFilter : public Implements<Object, ComponentFilter> {
public:
    bool acceptLoad(const char* category, const char* name, IUnknown* object) override {
        return answer("load", category, name, object);
    }
    bool acceptSave(const char* category, const char* name, IUnknown* object) override {
        return answer("save", category, name, object);
    }
    std::string log;
    std::string refused; // "Component:name" or "Parameter:name"
    // Turns false at the first question that comes without an object and stays false, so one check
    // at the end covers the whole pass.
    bool objectsGiven = true;

private:
    bool answer(const char* what, const char* category, const char* name, IUnknown* object) {
        // The root has an empty name, so its key is "Component:". An empty refused text matches no
        // key, because each key contains a colon; that is how the "accepts all" rows work.
        const std::string key = std::string(category) + ":" + name;
        // Logged before the decision, so a refused question still appears in the log.
        log += std::string(what) + ":" + key + ";";
        if (!object) objectsGiven = false;
        return key != refused;
    }
};

/** The archive a caller saves or loads with; only its context attributes matter here. */
class ContextArchive : public Archive {
public:
    ContextArchive(IStream& stream, IUnknown* filter) : Archive(stream) {
        auto context = makeRef<Attributes>();
        // With a null filter the key is left out entirely, a different case from a key that holds
        // an object of the wrong kind.
        if (filter)
            Attributes::setObjectValue(*context, ComponentFilter::kContextKey, filter, IAttributes::kShare);
        setContext(context->asUnknown());
    }
    std::int32_t getFormat() const override { return kJson; }
    // The tests fill or read the Attributes themselves and pass the archive just for its context,
    // so neither of these two is meant to move data.
    bool saveObject(const char*, Attributes&) override { return false; }
    bool loadObject(const char*, Attributes&) override { return false; }
};

/** root "" with storable "gain" (3) and "trim" (4), child "strip" with storable "level" (6). */
struct FilterTree {
    FilterTree() {
        root = makeRef<UniversalComponent>();
        // Added before trim, which fixes the order of the keys and of the filter questions that
        // the tests expect.
        gain = addLevel(*root, "gain", true, 3);
        trim = addLevel(*root, "trim", true, 4);
        strip = addChild(*root, new UniversalComponent(String("strip")));
        level = addLevel(*strip, "level", true, 6);
    }
    // Owns the whole tree. The plain pointers below are borrowed from it and stay valid as long as
    // it holds the components.
    ObjectRef<UniversalComponent> root;
    UniversalComponent* strip;
    IParameter* gain;
    IParameter* trim;
    IParameter* level;
};

TEST(UniversalComponentFilter, AskedBeforeEachComponentAndParameter) {
    struct Case {
        const char* what;
        const char* refused;
        // A component is asked about first, then its parameters, then its children. Refusing
        // "trim" drops its key but changes no later question, while refusing "strip" also removes
        // the question about "level" from the log.
        std::vector<std::string> savedKeys;
        const char* saveLog;
    } cases[] = {
        {"accepts all",
         "",
         {"gain", "trim", "strip"},
         "save:Component:;save:Parameter:gain;save:Parameter:trim;save:Component:strip;save:Parameter:"
         "level;"},
        {"refuses a parameter",
         "Parameter:trim",
         {"gain", "strip"},
         "save:Component:;save:Parameter:gain;save:Parameter:trim;save:Component:strip;save:Parameter:"
         "level;"},
        {"refuses the child",
         "Component:strip",
         {"gain", "trim"},
         "save:Component:;save:Parameter:gain;save:Parameter:trim;save:Component:strip;"},
        {"refuses the root", "Component:", {}, "save:Component:;"},
    };
    for (const Case& c : cases) {
        FilterTree tree;
        auto filter = makeRef<RecordingFilter>();
        filter->refused = c.refused;
        MemoryStream stream;
        ContextArchive archive(stream, filter->asUnknown());
        auto state = makeRef<Attributes>();
        // A refusal is not a failure: save answers true even when the root is refused and the
        // state stays empty.
        EXPECT_TRUE(tree.root->save(Storage(*state, &archive))) << c.what;
        EXPECT_EQ(keysOf(*state), c.savedKeys) << c.what;
        EXPECT_EQ(filter->log, c.saveLog) << c.what;
        EXPECT_TRUE(filter->objectsGiven) << c.what;
    }
}

TEST(UniversalComponentFilter, RefusedComponentLoadsNothingBelowIt) {
    struct Case {
        const char* what;
        const char* refused;
        // Expected values after loading a state that holds 1 for all three. A refused parameter
        // keeps its start value of 3, 4 or 6 and is not reset to the default 5, unlike a storable
        // one that has no stored value.
        std::int32_t gain, trim, level;
    } cases[] = {
        {"accepts all", "", 1, 1, 1},
        {"refuses a parameter", "Parameter:gain", 3, 1, 1},
        {"refuses the child", "Component:strip", 1, 1, 6},
        {"refuses the root", "Component:", 3, 4, 6},
    };
    for (const Case& c : cases) {
        FilterTree tree;
        auto state = makeRef<Attributes>();
        Attributes::setInt64Value(*state, "gain", 1);
        Attributes::setInt64Value(*state, "trim", 1);
        // Built by hand in the shape that save produces, with the child's values in their own
        // attributes under the child's name.
        auto stripState = makeRef<Attributes>();
        Attributes::setInt64Value(*stripState, "level", 1);
        Attributes::setObjectValue(*state, "strip", stripState->asUnknown(), IAttributes::kShare);

        auto filter = makeRef<RecordingFilter>();
        filter->refused = c.refused;
        MemoryStream stream;
        ContextArchive archive(stream, filter->asUnknown());
        EXPECT_TRUE(tree.root->load(Storage(*state, &archive))) << c.what;
        EXPECT_EQ(tree.gain->getValue().asInt(), c.gain) << c.what;
        EXPECT_EQ(tree.trim->getValue().asInt(), c.trim) << c.what;
        EXPECT_EQ(tree.level->getValue().asInt(), c.level) << c.what;
    }
}

TEST(UniversalComponentFilter, AnythingElseUnderFilterMeansNoFilter) {
    FilterTree tree;
    // An Attributes object does not implement ComponentFilter, so the object under the key has to
    // be asked for that interface before use. One that lacks it counts as no filter, and
    // everything storable is saved.
    auto notAFilter = makeRef<Attributes>();
    MemoryStream stream;
    ContextArchive archive(stream, notAFilter->asUnknown());
    auto state = makeRef<Attributes>();
    EXPECT_TRUE(tree.root->save(Storage(*state, &archive)));
    EXPECT_EQ(keysOf(*state), (std::vector<std::string>{"gain", "trim", "strip"}));

    ContextArchive withoutFilter(stream, nullptr);
    auto again = makeRef<Attributes>();
    EXPECT_TRUE(tree.root->save(Storage(*again, &withoutFilter)));
    EXPECT_EQ(keysOf(*again), keysOf(*state));
}

} // namespace
} // namespace tz

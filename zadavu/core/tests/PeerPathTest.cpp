/*
 * Checks how components are named by slash-separated paths and how parameters are found again from
 * such paths, both for local callers and for peers, who may only descend. Most tests build a
 * PathTree and compare three ways of asking: the text overload, which walks the tree, the
 * string_view overload, which may reuse an answer kept by the current thread, and
 * findKeptPeerPath, which matches a raw field against what is kept and returns null otherwise. A
 * kept answer has to be requested first, so the tests ask for a path before they probe a field.
 * The parameterized suites then change the tree between two lookups and expect the kept answers to
 * follow. Components with their own child lookup show which answers must not be kept at all.
 */
#include "foundation/objects/core/String.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "zadavu/core/UniversalComponent.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <thread>

namespace tz {
namespace {

/** A tree whose root (empty name) has a parent, as a mirrored tree inside an application has:
      outer
        ""        tempo
          channels
            ch1   volume
            ""    nameless
          plain (a plain Component)   x
            inner gain
        secret    key                 <- above the root: a peer must never reach it */
class PathTree {
public:
    // Parents are added before their children, because add needs a live parent. The root gets no
    // name but does get a parent, so climbing out of it is possible and the tests can tell a
    // refused climb from one that had nowhere to go.
    PathTree() {
        outer = makeRef<UniversalComponent>(String("outer"));
        root = add(*outer, new UniversalComponent, "tempo");
        channels = add(*root, new UniversalComponent(String("channels")), nullptr);
        ch1 = add(*channels, new UniversalComponent(String("ch1")), "volume");
        nameless = add(*channels, new UniversalComponent, "nameless");
        plain = add(*root, new Component(String("plain")), "x");
        inner = add(*plain, new UniversalComponent(String("inner")), "gain");
        // A sibling of the root under outer, so "../secret/key" asked of the root names a
        // parameter that really exists.
        secret = add(*outer, new UniversalComponent(String("secret")), "key");
    }

    /** child under parent (which keeps it), with one integer parameter when paramName is given. */
    template <class Child>
    static Child* add(Component& parent, Child* child, const char* paramName) {
        // The range is 0 to 10 and the tag is 1 for every parameter made here, so tests tell
        // parameters apart by address or name, not by tag.
        if (paramName) child->getParams().addInteger(0, 10, paramName, 1);
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function that
        // returns the child cannot do.
        EXPECT_TRUE(parent.addChild(child));
        return child;
    }

    // The one owning reference; the raw pointers below are borrowed from the tree it holds. They
    // are good only while their component stays alive, so after a test removes and releases ch1,
    // the ch1 pointer must not be used.
    ObjectRef<UniversalComponent> outer;
    UniversalComponent* root;
    UniversalComponent* channels;
    UniversalComponent* ch1;
    UniversalComponent* nameless;
    Component* plain;
    UniversalComponent* inner;
    UniversalComponent* secret;
};

// Returning std::string makes EXPECT_EQ against a const char* compare the characters instead of
// two addresses, and print them on failure.
std::string utf8(const String& text) { return text.toUTF8(); }

// ---- makePath and makeParamPath ------------------------------------------------------------------------

TEST(ComponentPaths, PathsRunUpToTheFirstEmptyName) {
    PathTree tree;
    auto solo = makeRef<UniversalComponent>(String("solo"));
    // Names are gathered upwards until an empty one or the top. From ch1 that gives "ch1", then
    // "channels", then the unnamed root ends it, so "outer" does not appear. For nameless the
    // first name is already empty and the result is "", while outer and solo end because they have
    // no parent.
    struct Case {
        const char* what;
        const IObjectNode* node;
        const char* path;
    } cases[] = {
        {"grandchild", tree.ch1, "channels/ch1"},
        {"child", tree.channels, "channels"},
        {"root with empty name", tree.root, ""},
        {"component with empty name", tree.nameless, ""},
        {"through a plain component", tree.inner, "plain/inner"},
        {"node without parent", solo.get(), "solo"},
        {"named top above the root", tree.outer.get(), "outer"},
        {"null", nullptr, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8(UniversalComponent::makePath(c.node)), c.path) << c.what;
}

// An owner whose own path is empty adds no slash: the root's "tempo" stays "tempo" and does not
// become "/tempo". The nameless component behaves the same, so its parameter path carries no trace
// of "channels".
TEST(ComponentPaths, ParameterPathsJoinWithOneSlash) {
    PathTree tree;
    struct Case {
        const char* what;
        const UniversalComponent* owner;
        const char* param;
        const char* path;
    } cases[] = {
        {"grandchild", tree.ch1, "volume", "channels/ch1/volume"},
        {"root parameter", tree.root, "tempo", "tempo"},
        {"component with empty name", tree.nameless, "nameless", "nameless"},
    };
    for (const Case& c : cases) {
        IParameter* parameter = c.owner->findParameter(c.param);
        // ASSERT, because the next line dereferences the parameter.
        ASSERT_NE(parameter, nullptr) << c.what;
        EXPECT_EQ(utf8(UniversalComponent::makeParamPath(c.owner, *parameter)), c.path) << c.what;
    }
}

// Paths deeper than the names kept in place, names holding a 0 unit of their own, and parameter names that
// are not ASCII (taken as String takes ASCII: they add nothing after the "/").
TEST(ComponentPaths, DeepAndOddNamesJoinAsTheyAre) {
    auto root = makeRef<UniversalComponent>();
    UniversalComponent* owner = root.get();
    std::string deep;
    // Builds a chain l0/l1/.../l19 below an unnamed root, with the expected text grown alongside.
    // Ten names of two characters, ten of three and 19 slashes make 69 characters.
    for (int level = 0; level < 20; ++level) {
        owner = PathTree::add(*owner, new UniversalComponent(String(("l" + std::to_string(level)).c_str())),
                              nullptr);
        deep += (deep.empty() ? "l" : "/l") + std::to_string(level);
    }
    String odd;
    // The explicit length of 4 carries the units a, 0, b and é; a length taken from the terminator
    // would stop after the a.
    odd.appendCharacters(u"a\0b\u00e9", 4);
    UniversalComponent* oddOwner = PathTree::add(*owner, new UniversalComponent(odd), nullptr);
    const IParameter* gain = oddOwner->getParams().addInteger(0, 10, "gain", 1);
    const IParameter* accented = oddOwner->getParams().addInteger(0, 10, "g\xC3\xA4in", 2);
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(accented, nullptr);

    EXPECT_EQ(utf8(UniversalComponent::makePath(owner)), deep);
    const String oddPath = UniversalComponent::makePath(oddOwner);
    // The odd name adds a slash and four units, so 69 + 5 = 74. Length and units are compared
    // directly because a comparison through a C string would end at the 0 inside the name.
    ASSERT_EQ(oddPath.length(), static_cast<std::int32_t>(deep.size() + 5));
    EXPECT_TRUE(std::u16string_view(oddPath.getCharacters() + deep.size(), 5) ==
                std::u16string_view(u"/a\0b\u00e9", 5));
    // gain belongs to oddOwner, yet the path follows whichever owner is passed. makeParamPath
    // joins that owner's path and the parameter's name and does not ask whether the two belong
    // together.
    EXPECT_EQ(utf8(UniversalComponent::makeParamPath(owner, *gain)), deep + "/gain");
    EXPECT_EQ(UniversalComponent::makeParamPath(oddOwner, *gain).length(), oddPath.length() + 5);
    EXPECT_EQ(utf8(UniversalComponent::makeParamPath(root.get(), *gain)), "gain");
    const String accentedPath = UniversalComponent::makeParamPath(oddOwner, *accented);
    EXPECT_EQ(accentedPath.length(), oddPath.length() + 1);
    EXPECT_EQ(accentedPath.getCharacters()[oddPath.length()], u'/');
}

// ---- resolving paths -----------------------------------------------------------------------------------

struct LookupCase {
    // Shown by PrintTo when a case fails, so it should tell the cases apart.
    const char* what;
    const char* path;
    const char* local; // the parameter a local caller finds, or null
    const char* peer;  // the parameter a peer's path finds, or null
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LookupCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.what; }

class ParameterLookup : public ::testing::TestWithParam<LookupCase> {};

/** The tree's parameter of that name (names are unique in the tree), or null. */
IParameter* expected(const PathTree& tree, const char* name) {
    if (!name) return nullptr;
    // secret is included although it lies above the root: the climbing case expects its "key" for
    // local callers, and without it that expectation would turn into null.
    const Component* owners[] = {tree.root, tree.ch1, tree.inner, tree.secret, tree.plain};
    for (const Component* owner : owners)
        if (IParameter* parameter = owner->findParameter(name)) return parameter;
    return nullptr;
}

// The same path goes through both lookups, so each case fixes the difference between them. For
// "../secret/key" the local lookup yields key and the peer lookup yields null.
TEST_P(ParameterLookup, LocalCallersMayClimbPeersMayNot) {
    const LookupCase& c = GetParam();
    PathTree tree;
    EXPECT_EQ(tree.root->findParameterByPath(String(c.path)), expected(tree, c.local));
    EXPECT_EQ(tree.root->findParameterByPeerPath(String(c.path)), expected(tree, c.peer));
}

TEST_P(ParameterLookup, Utf8PathsFindWhatTextPathsFind) {
    const LookupCase& c = GetParam();
    PathTree tree;
    // Twice: the second lookup reuses what the first cut the path into.
    for (int pass = 0; pass < 2; pass++) {
        // The lookup also hands back the path as text through this argument. It is a fresh String
        // in each pass, so the second pass shows that a reused path fills it too, and it is filled
        // for paths that find nothing as well.
        String text;
        EXPECT_EQ(tree.root->findParameterByPeerPath(std::string_view(c.path), &text), expected(tree, c.peer))
            << "pass " << pass;
        EXPECT_EQ(utf8(text), c.path) << "pass " << pass;
    }
}

// A peer path is refused for any ".." segment, even if it ends inside the tree:
// "channels/../tempo" finds tempo locally and nothing for a peer. "plain/x" is null for both
// although plain does hold x, because the owner at the end of a path has to be a
// UniversalComponent, while passing through a plain component on the way to inner is fine.
INSTANTIATE_TEST_SUITE_P(
    Paths, ParameterLookup,
    ::testing::Values(LookupCase{"own parameter", "tempo", "tempo", "tempo"},
                      LookupCase{"grandchild parameter", "channels/ch1/volume", "volume", "volume"},
                      LookupCase{"through a plain component", "plain/inner/gain", "gain", "gain"},
                      LookupCase{"owner is a plain component", "plain/x", nullptr, nullptr},
                      LookupCase{"unknown component", "channels/ch9/volume", nullptr, nullptr},
                      LookupCase{"unknown parameter", "channels/ch1/nothing", nullptr, nullptr},
                      LookupCase{"empty parameter name", "channels/ch1/", nullptr, nullptr},
                      LookupCase{"leading slash", "/tempo", nullptr, nullptr},
                      LookupCase{"climb above the root", "../secret/key", "key", nullptr},
                      LookupCase{"climb back into the tree", "channels/../channels/ch1/volume", "volume",
                                 nullptr},
                      LookupCase{"climb to the root itself", "channels/../tempo", "tempo", nullptr},
                      LookupCase{"dot segment", "./tempo", nullptr, nullptr},
                      LookupCase{"empty segment", "channels//ch1/volume", nullptr, nullptr}),
    test::CaseName());

/** A component that looks up other peer paths of its root while it answers for a child. */
class LookingComponent : public UniversalComponent {
public:
    using UniversalComponent::UniversalComponent;
    // Borrowed and null until the test sets it; while it is null no nested lookups are made.
    const UniversalComponent* root = nullptr;
    mutable std::int32_t nestedFound = 0;
    // Set while the nested lookups run. They pass through this component again, and without the
    // flag each of them would start 201 more without end. It is mutable because findChildNode is
    // const.
    mutable bool looking = false;

    IObjectNode* findChildNode(const String& name) const override {
        if (looking) return UniversalComponent::findChildNode(name);
        looking = true;
        // Many different paths are asked in the middle of the outer walk, so whatever that walk
        // relies on is under pressure from other paths. In the test's tree only c7 exists among
        // them, so i = 7 is the one that can count here.
        for (int i = 0; i < 200; i++) {
            const std::string path = "looking/c" + std::to_string(i) + "/p";
            if (root && root->findParameterByPeerPath(std::string_view(path))) nestedFound++;
        }
        if (root && root->findParameterByPeerPath(std::string_view("channels/ch1/volume"))) nestedFound++;
        looking = false;
        // The real answer is looked up only after the nested paths are done, so the outer walk
        // continues with state those lookups have had the chance to disturb.
        return UniversalComponent::findChildNode(name);
    }
};

TEST(PeerPaths, Utf8LookupsSeeTheTreeAsItIsNow) {
    PathTree tree;
    const std::string_view volume("channels/ch1/volume");
    IParameter* first = tree.root->findParameterByPeerPath(volume);
    ASSERT_NE(first, nullptr);

    tree.ch1->setName(String("ch2"));
    // first is still alive under ch2, so a stale answer would show up as a non-null pointer here.
    EXPECT_EQ(tree.root->findParameterByPeerPath(volume), nullptr) << "renamed component";
    EXPECT_EQ(tree.root->findParameterByPeerPath(std::string_view("channels/ch2/volume")), first);

    auto* replacement = PathTree::add(*tree.channels, new UniversalComponent(String("ch1")), "volume");
    IParameter* second = tree.root->findParameterByPeerPath(volume);
    EXPECT_NE(second, nullptr) << "a new component of the old name";
    // Both parameters exist at this point, so their addresses must differ; equality would mean
    // that the answer from before the rename came back.
    EXPECT_NE(second, first);
    EXPECT_EQ(second, replacement->findParameter("volume"));

    EXPECT_TRUE(tree.channels->removeChild(replacement));
    // removeChild leaves the parent's reference with the caller, who has to release it. From here
    // on replacement is not to be touched.
    replacement->release();
    EXPECT_EQ(tree.root->findParameterByPeerPath(volume), nullptr) << "removed component";
    EXPECT_EQ(tree.root->findParameterByPeerPath(std::string_view("tempo")),
              tree.root->findParameter("tempo"));
}

// A path found again is answered from what the last walk found while the tree is as it was: every change
// that could make the walk find something else must be seen.
struct TreeChangeCase {
    const char* what;
    // A plain function pointer, so the lambdas given for it cannot capture anything and reach all
    // they need through the tree.
    void (*change)(PathTree& tree);
};

void PrintTo(const TreeChangeCase& c, std::ostream* out) { *out << c.what; }

// Used by two TEST_P bodies, so every change below is run against both the string_view lookup and
// the raw field lookup.
class KeptPeerAnswers : public ::testing::TestWithParam<TreeChangeCase> {};

IParameter* volumeOf(const Component* owner) { return owner->findParameter("volume"); }

/** A fresh component "ch1" with its own "volume". */
UniversalComponent* makeChannel() {
    // The caller receives the only reference and must pass it on through addChild or insertChild,
    // or the component leaks.
    auto* channel = new UniversalComponent(String("ch1"));
    channel->getParams().addInteger(0, 10, "volume", 1);
    return channel;
}

TEST_P(KeptPeerAnswers, FollowEveryChangeOfTheTree) {
    PathTree tree;
    // Some of these find nothing at first, since a remembered miss can go stale just like a hit.
    // Renaming ch1 to ch2 turns "channels/ch2/volume" from null into the volume, and moving the
    // parameter does the same for "channels/volume".
    const char* paths[] = {"channels/ch1/volume", "channels/ch2/volume", "channels/volume", "tempo", "rate"};
    // The first pass lets the answers be kept and the second can already use them, so the change
    // that follows meets kept answers and not an empty table.
    for (int pass = 0; pass < 2; pass++)
        for (const char* path : paths)
            tree.root->findParameterByPeerPath(std::string_view(path));
    IParameter* before = tree.root->findParameterByPeerPath(std::string_view(paths[0]));
    ASSERT_EQ(before, volumeOf(tree.ch1));
    const ObjectRef<IParameter> keep(before); // a removed parameter must not leave its address to another

    GetParam().change(tree);
    for (const char* path : paths) {
        // The text overload walks the tree every time.
        IParameter* now = tree.root->findParameterByPeerPath(String(path));
        // Asked twice after the change: the first lookup must notice that the old answer no longer
        // holds, and the second must return what was kept in its place.
        EXPECT_EQ(tree.root->findParameterByPeerPath(std::string_view(path)), now) << path;
        EXPECT_EQ(tree.root->findParameterByPeerPath(std::string_view(path)), now) << path << ", again";
    }
    // Guards the cases themselves: a change that left "channels/ch1/volume" pointing at the same
    // parameter would pass the loop above without testing anything.
    EXPECT_NE(tree.root->findParameterByPeerPath(String(paths[0])), before) << "the case changes the answer";
}

/** A packet's path field holding path, its 0 and then bytes that must not matter. */
std::string pathField(std::string_view path, std::size_t size = 128) {
    // The filler is non-zero, so a reader that runs past the terminator meets wrong bytes instead
    // of harmless zeros. pathField("tempo", 8) gives "tempo", a 0 and "zz". A path exactly as long
    // as size gets no terminator, and one longer than size would make the field grow, so path must
    // not exceed size.
    std::string field(size, 'z');
    field.replace(0, path.size(), path);
    if (path.size() < size) field[path.size()] = 0;
    return field;
}

// A field's path matched in place answers what the walk would, or nothing (and the caller walks): never
// what the tree held before the change.
TEST_P(KeptPeerAnswers, FieldLookupsFollowEveryChangeOfTheTree) {
    PathTree tree;
    const std::string_view path("channels/ch1/volume");
    const std::string field = pathField(path);
    for (int pass = 0; pass < 2; pass++)
        tree.root->findParameterByPeerPath(path);
    IParameter* before = tree.root->findKeptPeerPath(field.data(), field.size());
    // Shows that the answer really was kept before the change; if it were null, the checks after
    // the change would prove nothing.
    ASSERT_EQ(before, volumeOf(tree.ch1));
    const ObjectRef<IParameter> keep(before);

    GetParam().change(tree);
    IParameter* kept = tree.root->findKeptPeerPath(field.data(), field.size());
    // Null is allowed because it only sends the caller to the walk. A non-null answer must be the
    // parameter the changed tree gives. path.data() may be read as a C string only because path
    // views a whole literal.
    EXPECT_TRUE(kept == nullptr || kept == tree.root->findParameterByPeerPath(String(path.data())));
    EXPECT_NE(kept, before);
    // Asked again, the walk's new answer is the one kept.
    IParameter* now = tree.root->findParameterByPeerPath(path);
    kept = tree.root->findKeptPeerPath(field.data(), field.size());
    EXPECT_TRUE(kept == nullptr || kept == now);
}

// Each change has to alter what "channels/ch1/volume" finds. A failing ASSERT inside a lambda
// leaves only that lambda, and the test body goes on with a half-changed tree.
INSTANTIATE_TEST_SUITE_P(
    Changes, KeptPeerAnswers,
    ::testing::Values(
        TreeChangeCase{"parameter renamed", [](PathTree& tree) { volumeOf(tree.ch1)->setName("rate"); }},
        TreeChangeCase{"parameter removed",
                       [](PathTree& tree) {
                           IParameter* volume = volumeOf(tree.ch1);
                           ASSERT_TRUE(tree.ch1->getParams().remove(volume));
                           // remove hands the list's reference to the caller, so it is dropped
                           // here. The test's own reference keeps the parameter alive for the
                           // comparisons that follow.
                           volume->release();
                       }},
        TreeChangeCase{"parameter removed and another of its name appended",
                       [](PathTree& tree) {
                           IParameter* volume = volumeOf(tree.ch1);
                           ASSERT_TRUE(tree.ch1->getParams().remove(volume));
                           volume->release();
                           // Component, path and name are the same as before and only the
                           // parameter object is new, so comparing names alone would not reveal
                           // this change.
                           tree.ch1->getParams().addInteger(0, 5, "volume", 2);
                       }},
        TreeChangeCase{"parameter moved to another component",
                       [](PathTree& tree) {
                           IParameter* volume = volumeOf(tree.ch1);
                           ASSERT_TRUE(tree.ch1->getParams().remove(volume));
                           // No release here: the reference obtained from remove passes on to the
                           // new list.
                           tree.channels->getParams().add(volume, 3);
                       }},
        TreeChangeCase{"component renamed", [](PathTree& tree) { tree.ch1->setName(String("ch2")); }},
        TreeChangeCase{"component removed",
                       [](PathTree& tree) {
                           ASSERT_TRUE(tree.channels->removeChild(tree.ch1));
                           tree.ch1->release();
                       }},
        TreeChangeCase{"component moved under another",
                       [](PathTree& tree) {
                           ASSERT_TRUE(tree.channels->removeChild(tree.ch1));
                           // The reference taken back from channels is handed to the root, so ch1
                           // stays alive and keeps its volume while its old path stops leading to
                           // it.
                           ASSERT_TRUE(tree.root->addChild(tree.ch1));
                       }},
        TreeChangeCase{"component of the same name added before it",
                       [](PathTree& tree) { ASSERT_TRUE(tree.channels->insertChild(0, makeChannel())); }},
        TreeChangeCase{"component between renamed",
                       [](PathTree& tree) { tree.channels->setName(String("strips")); }},
        TreeChangeCase{"component of the same name added before one between",
                       [](PathTree& tree) {
                           auto* channels = new UniversalComponent(String("channels"));
                           ASSERT_TRUE(channels->addChild(makeChannel()));
                           // The old channels, ch1 and volume are untouched; only the order of the
                           // root's children changes. Inserted at 0, the new branch is met first,
                           // so the same path now ends at another volume.
                           ASSERT_TRUE(tree.root->insertChild(0, channels));
                       }}),
    test::CaseName());

/** A component whose child of one name is whichever it was told last: its answers follow no count. */
class SwitchingComponent : public UniversalComponent {
public:
    using UniversalComponent::UniversalComponent;
    // Borrowed, and null means that "current" finds nothing. Assigning it changes what a path
    // finds without any change to the tree, which is why such an answer cannot be kept.
    const IObjectNode* current = nullptr;
    IObjectNode* findChildNode(const String& name) const override {
        if (name.equals(String("current"))) return const_cast<IObjectNode*>(current);
        return UniversalComponent::findChildNode(name);
    }
};

/** The same, saying that it finds every other child and its parameters as Component does. */
class SelectiveComponent final : public SwitchingComponent {
public:
    using SwitchingComponent::SwitchingComponent;
    // Must exclude exactly the names that findChildNode answers itself. If "current" were reported
    // as plain, an answer found through it would be kept and survive a switch to another
    // component.
    bool findsChildPlainly(const String& name) const override { return !name.equals(String("current")); }
    bool findsParametersPlainly() const override { return true; }
};

TEST(PeerPaths, AnswersThroughComponentsOfTheirOwnLookupsAreNotKept) {
    PathTree tree;
    auto* switching = PathTree::add(*tree.root, new SwitchingComponent(String("switching")), nullptr);
    auto* selective = PathTree::add(*tree.root, new SelectiveComponent(String("selective")), nullptr);
    EXPECT_FALSE(switching->hasPlainLookups());
    // One specially answered name is enough to deny this for the whole component, even though it
    // vouches for its other names one by one.
    EXPECT_FALSE(selective->hasPlainLookups());
    EXPECT_TRUE(tree.ch1->hasPlainLookups());
    for (const char* path : {"switching/current/volume", "selective/current/volume"})
        for (const Component* owner : {tree.ch1, tree.root, tree.ch1}) {
            switching->current = owner;
            selective->current = owner;
            for (int pass = 0; pass < 2; pass++)
                EXPECT_EQ(tree.root->findParameterByPeerPath(std::string_view(path)),
                          owner->findParameter("volume"))
                    << path;
        }
}

// An answer is kept only when every component on the way finds the piece asked of it by names alone, and
// the owner its parameters: a component answering one name itself keeps the paths through its others.
TEST(PeerPaths, AnswersAreKeptThroughTheNamesAComponentFindsPlainly) {
    PathTree tree;
    for (Component* own : {static_cast<Component*>(new SwitchingComponent(String("switching"))),
                           static_cast<Component*>(new SelectiveComponent(String("selective")))}) {
        PathTree::add(*tree.root, own, "level");
        PathTree::add(*own, makeChannel(), nullptr);
        // The cast is valid because both components in the list are SwitchingComponents or derive
        // from it. "current" leads to the tree's ch1, whereas "ch1" leads to the channel just
        // added, so the two paths end at different volumes.
        static_cast<SwitchingComponent*>(own)->current = tree.ch1;
    }
    // switching overrides the child lookup and promises nothing, so even its own "level" is not
    // kept, though the walk finds it. selective makes the promise per name, so "ch1" and "level"
    // are kept and "current" is not.
    const struct {
        const char* path;
        bool kept;
    } cases[] = {
        {"channels/ch1/volume", true},       {"switching/ch1/volume", false},      {"switching/level", false},
        {"switching/current/volume", false}, {"selective/ch1/volume", true},       {"selective/level", true},
        {"selective/current/volume", false}, {"selective/current/nothing", false},
    };
    for (const auto& c : cases) {
        IParameter* walked = tree.root->findParameterByPeerPath(String(c.path));
        for (int pass = 0; pass < 2; pass++)
            EXPECT_EQ(tree.root->findParameterByPeerPath(std::string_view(c.path)), walked) << c.path;
        const std::string field = pathField(c.path);
        // Where nothing may be kept the field lookup has to return null, even though the
        // string_view lookup has just found the parameter.
        EXPECT_EQ(tree.root->findKeptPeerPath(field.data(), field.size()), c.kept ? walked : nullptr)
            << c.path;
    }
}

TEST(PeerPaths, FieldLookupsMatchThePathAskedLastAndItsEnd) {
    PathTree tree;
    const std::string_view path("channels/ch1/volume");
    for (int pass = 0; pass < 2; pass++)
        tree.root->findParameterByPeerPath(path);
    IParameter* volume = volumeOf(tree.ch1);
    struct Case {
        const char* what;
        std::string field;
        // Passed on as the size of the field. The path has 19 bytes, so 20 is the smallest field
        // with room for its terminator, and at 19 the lookup must give up instead of reading a
        // byte beyond the field.
        std::size_t size;
        const UniversalComponent* from;
        IParameter* expected;
    } cases[] = {
        {"the path and its zero", pathField(path), 128, tree.root, volume},
        {"the path at the end of a field just large enough", pathField(path, 20), 20, tree.root, volume},
        {"the path without room for its zero", pathField(path, 19), 19, tree.root, nullptr},
        {"a longer path", pathField("channels/ch1/volumes"), 128, tree.root, nullptr},
        {"a shorter path", pathField("channels/ch1/volum"), 128, tree.root, nullptr},
        {"another path of the same length", pathField("channels/ch1/volumf"), 128, tree.root, nullptr},
        {"an empty path", pathField(""), 128, tree.root, nullptr},
        {"asked of another component", pathField(path), 128, tree.channels, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.from->findKeptPeerPath(c.field.data(), c.size), c.expected) << c.what;

    // A path asked with a 0 inside it is never matched by a field that ends at that 0.
    const std::string_view withZero("tempo\0x", 7);
    tree.root->findParameterByPeerPath(withZero);
    tree.root->findParameterByPeerPath(withZero);
    const std::string tempo = pathField("tempo");
    EXPECT_EQ(tree.root->findKeptPeerPath(tempo.data(), tempo.size()), nullptr);
    // Nor a field before any path was asked on a thread: a fresh thread has nothing kept.
    IParameter* onOtherThread = volume;
    // onOtherThread starts out as volume, so null can only come from the lookup on the new thread.
    // The temporary field lives until findKeptPeerPath has returned, and join makes the result
    // readable afterwards.
    std::thread([&] { onOtherThread = tree.root->findKeptPeerPath(pathField(path).data(), 128); }).join();
    EXPECT_EQ(onOtherThread, nullptr);
}

TEST(PeerPaths, FieldLookupsSeeEveryByteOfPathsOfEveryLength) {
    PathTree tree;
    // The component and parameter names are picked for the length of the whole path: "ab/" plus
    // twelve letters gives 15 bytes, plus thirteen gives 16.
    auto* ab = PathTree::add(*tree.root, new UniversalComponent(String("ab")), "c");
    ab->getParams().addInteger(0, 10, "cdefgh", 2);
    ab->getParams().addInteger(0, 10, "cdefghijklmn", 3);
    ab->getParams().addInteger(0, 10, "cdefghijklmno", 4);
    for (const char* name : {"t", "tempo12", "tempo123"})
        tree.root->getParams().addInteger(0, 10, name, 5);
    // Each width of the comparison and its edges: 1, 4, 5, 7, 8, 9, 15, 16 and 19 bytes.
    const char* paths[] = {"t",
                           "ab/c",
                           "tempo",
                           "tempo12",
                           "tempo123",
                           "ab/cdefgh",
                           "ab/cdefghijklmn",
                           "ab/cdefghijklmno",
                           "channels/ch1/volume"};
    for (const char* path : paths) {
        const std::string_view text(path);
        for (int pass = 0; pass < 2; pass++)
            tree.root->findParameterByPeerPath(text);
        IParameter* found = tree.root->findParameterByPeerPath(String(path));
        // Without this a path that finds nothing would compare null with null below and pass for
        // the wrong reason.
        ASSERT_NE(found, nullptr) << path;
        const std::string field = pathField(text);
        EXPECT_EQ(tree.root->findKeptPeerPath(field.data(), field.size()), found) << path;
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::string changed = field;
            // Flips one bit, for example t (0x74) to T (0x54). No byte of these paths is 0x20, so
            // the result is not 0 and the path keeps its length; only its content differs, one
            // position at a time.
            changed[i] = static_cast<char>(changed[i] ^ 0x20);
            EXPECT_EQ(tree.root->findKeptPeerPath(changed.data(), changed.size()), nullptr)
                << path << " @" << i;
        }
    }
    // Paths cut to the first bytes of a longer one, of the lengths a word comparison reads past.
    ab->getParams().addInteger(0, 10, "x", 4);
    for (const char* path : {"ab/x", "ab/c"}) {
        const std::string_view text(path);
        tree.root->findParameterByPeerPath(text);
        tree.root->findParameterByPeerPath(text);
        // For "ab/c" the longer field reads "ab/cdefgh", a real parameter that was looked up
        // earlier. Null is still expected, because the path asked last is "ab/c" and matching its
        // four bytes is not enough.
        const std::string longer = pathField(std::string(text) + "defgh");
        EXPECT_EQ(tree.root->findKeptPeerPath(longer.data(), longer.size()), nullptr) << path;
    }
}

TEST(PeerPaths, AnswersAreKeptForTheComponentAskedOnly) {
    PathTree first;
    PathTree second;
    const std::string_view path("channels/ch1/volume");
    for (int pass = 0; pass < 2; pass++) {
        // The same text is asked of three components in turn on one thread. If answers were told
        // apart by path alone, the second tree would receive the first tree's volume, and
        // channels, which has no child called "channels", would receive one as well.
        EXPECT_EQ(first.root->findParameterByPeerPath(path), volumeOf(first.ch1));
        EXPECT_EQ(second.root->findParameterByPeerPath(path), volumeOf(second.ch1));
        EXPECT_EQ(first.channels->findParameterByPeerPath(path), nullptr);
    }
}

TEST(PeerPaths, PathsInTurnPastWhatIsKeptFindTheirParameters) {
    // More paths than a thread keeps, asked in turn twice, then the first again: each time the table is
    // full it starts over, and no answer is taken from a path it let go of.
    PathTree tree;
    // Has to stay above the number of paths a thread keeps, or the table does not fill up and the
    // test loses its point.
    constexpr int kPaths = 5000;
    for (int i = 0; i < kPaths; i++)
        tree.ch1->getParams().addInteger(0, 10, ("p" + std::to_string(i)).c_str(), 100 + i);
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < kPaths; i++) {
            const std::string path = "channels/ch1/p" + std::to_string(i);
            // The first of the eight zero bytes ends the path; the rest is room behind it.
            const std::string field = path + std::string(8, '\0');
            IParameter* found = tree.root->findParameterByPeerPath(std::string_view(path));
            ASSERT_NE(found, nullptr) << path;
            // The tag encodes the index, so p7 must carry 107. An answer left over from another
            // path would show a different tag.
            EXPECT_EQ(found->getTag(), 100 + i) << path;
            EXPECT_EQ(tree.root->findKeptPeerPath(field.data(), field.size()), found) << path;
        }
    EXPECT_EQ(tree.root->findParameterByPeerPath(std::string_view("channels/ch1/p0"))->getTag(), 100);
}

TEST(PeerPaths, LookupsInsideALookupFindTheirOwnPaths) {
    PathTree tree;
    auto* looking = PathTree::add(*tree.root, new LookingComponent(String("looking")), nullptr);
    // Set only after the component is in the tree, so building the tree does not set off nested
    // lookups.
    looking->root = tree.root;
    // Matches i = 7 of the nested loop, so the outer path is also one of the paths asked while it
    // is being walked.
    PathTree::add(*looking, new UniversalComponent(String("c7")), "p");
    // Each walk through "looking" looks up 201 other paths, which pass through it too, one level deep.
    IParameter* found = tree.root->findParameterByPeerPath(std::string_view("looking/c7/p"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, tree.root->findParameterByPath(String("looking/c7/p")));
    // Proves that nested lookups ran and found something; otherwise the test would pass without
    // any nesting.
    EXPECT_GT(looking->nestedFound, 0);
}

TEST(PeerPaths, OnlyDescendingPathsAreSafe) {
    // A path is refused when one of its segments is empty, "." or "..". The comparison is with the
    // whole segment, so "...", ".a" and "a.." are ordinary names. "a/" is refused because its last
    // segment is empty, and "" because its only segment is.
    struct Case {
        const char* path;
        bool safe;
    } cases[] = {
        {"a", true},     {"a/b", true}, {"...", true}, {".a", true},      {"a..", true},
        {"", false},     {"..", false}, {".", false},  {"a/../b", false}, {"a/./b", false},
        {"a//b", false}, {"/a", false}, {"a/", false}, {"a/..", false},   {"../a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UniversalComponent::isPeerPathSafe(String(c.path)), c.safe) << '"' << c.path << '"';
}

TEST(PeerPaths, CheckedLookupFindsDescendantsAndNothingAbove) {
    PathTree tree;
    // The casts give both sides the interface type that the lookup returns. Unlike the parameter
    // lookups, this one may end at a plain component, as the next line shows.
    EXPECT_EQ(tree.root->lookupPeerPath(String("channels/ch1")), static_cast<IObjectNode*>(tree.ch1));
    EXPECT_EQ(tree.root->lookupPeerPath(String("plain")), static_cast<IObjectNode*>(tree.plain));
    EXPECT_EQ(tree.root->lookupPeerPath(String("../secret")), nullptr);
    EXPECT_EQ(tree.root->lookupPeerPath(String("..")), nullptr);
    EXPECT_EQ(tree.root->lookupPeerPath(String("")), nullptr);
    // The unchecked lookup does reach above the root: the checked one exists because of this.
    EXPECT_EQ(tree.root->lookupChild(String("../secret")), static_cast<IObjectNode*>(tree.secret));
}

} // namespace
} // namespace tz

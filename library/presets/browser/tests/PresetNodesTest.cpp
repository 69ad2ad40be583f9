// The preset browser's nodes over real preset files in a temporary folder, with an in-memory index: the
// order of siblings, the container's tree, icons and columns, locating a preset, the sort and favourites
// folders, loading in the background and the manager's announcements.
#include "library/presets/browser/PresetContainerNode.h"
#include "library/presets/browser/PresetFavoritesNodes.h"
#include "library/presets/browser/PresetNode.h"
#include "library/presets/browser/PresetSearchProvider.h"
#include "library/presets/browser/PresetSortFolders.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/testing/TranslatorTesting.h"
#include "framework/application/components/RootComponent.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/NodeRemover.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"
#include "library/presets/model/MemoryPreset.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/ContextMenu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/testing/BitmapTesting.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz::presetmanagertest {
namespace {

using Texts = std::vector<std::string>;

// The folder of the test class below the fixture's root. It ends with a slash, so names are
// appended directly: kFolder plus "Pads/Lead.preset" is a file in the sort folder "Pads".
// storePresetFile, fileUrl and exists are all given paths that start with it.
constexpr const char* kFolder = "content/Presets/(Unknown Vendor)/";

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

// The created bitmap arrives with a reference of its own, which adoptRef takes over without adding
// another. All pixels get the same colour, so a test can identify an image by reading one pixel.
ObjectRef<IBitmap> solid(std::int32_t w, std::int32_t h, Color color) {
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(w, h, kBitmapARGB32, 1.0f));
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x)
            bitmap->setPixel(x, y, color);
    return bitmap;
}

/** Images by name, each a plain colour. */
class DictionaryTheme final : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    // The name is noted before the lookup, so failed requests show up in the record too and a test
    // can check which names were tried and in what order. A null name counts as the empty one. The
    // returned pointer is borrowed: the map keeps the reference.
    IImage* getImage(const char* name) const override {
        asked.push_back(name ? name : "");
        const auto found = images.find(name ? name : "");
        return found == images.end() ? nullptr : found->second.get();
    }
    IView* createView(const char*, IUnknown*) override { return nullptr; }
    // Adding a name again replaces its image. The temporary bitmap reference ends with the
    // statement, so the map's own reference is what keeps the image alive for the returned
    // pointer.
    IImage* add(const std::string& name, Color color = Color(1, 2, 3)) {
        images[name] = ObjectRef<IImage>(solid(8, 8, color).get());
        return images[name].get();
    }
    std::map<std::string, ObjectRef<IImage>> images;
    // Mutable because getImage is const in the interface and still has to record its calls.
    mutable Texts asked;
};

/** The tree below a folder as "title(children...)", sorted nodes listed as a browser would list them. */
std::string shape(const FolderNode& folder) {
    // The listed array is thrown away. The call is made for its effect on the folder, whose
    // children the loop below reads; without it a sorted folder could be read before it has built
    // its listing.
    if (folder.canCast(SortedNode::typeInfo)) {
        ObjectArray listed;
        folder.getSubNodes(listed, kSubAll);
    }
    std::string out;
    for (Object* child : folder.getChildren()) {
        auto* node = static_cast<BrowserNode*>(child);
        if (!out.empty()) out += " ";
        out += text(node->getTitle());
        // A folder gets parentheses even when it is empty, so "Keys()" is an empty folder and
        // "Keys" would be a preset. The kit "Drums" prints without them although its isFolder() is
        // true, because it is a PresetNode and not a FolderNode.
        if (auto* sub = FolderNode::cast(node)) out += "(" + shape(*sub) + ")";
    }
    return out;
}

// ---- order
// -------------------------------------------------------------------------------------------------

std::int32_t sign(std::int32_t value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

/** The order the browser's sorted insert relies on: a total order, so a sorted listing does not depend on
    the order the nodes arrive in. */
TEST(PresetNodeOrderTest, SiblingsCompareAntisymmetricallyAndTransitively) {
    // One node for each kind of neighbour the order has to settle: the favourites folder, two
    // presets titled "default" that differ only by path, a sort folder, two titles that differ
    // only in letter case, and a plain preset.
    auto favorites = makeRef<PresetFavoritesNode>(nullptr);
    const auto preset = [](const char* name, const char* path) {
        Url location;
        location.fromPosixPath(path, IUrl::kFile);
        auto located = makeRef<LocatedPreset>(location, String(name));
        return makeRef<PresetNode>(located.get(), nullptr, false);
    };
    auto defaultA = preset("default", "/a/default.preset");
    auto defaultB = preset("default", "/b/default.preset");
    auto folder = makeRef<PresetSortFolderNode>(String("Pads"));
    auto lower = preset("abc", "/a/abc.preset");
    auto upper = preset("ABC", "/b/ABC.preset");
    auto last = preset("b", "/a/b.preset");
    const std::vector<Object*> nodes = {favorites.get(), defaultA.get(), defaultB.get(), folder.get(),
                                        lower.get(),     upper.get(),    last.get()};
    // The 49 pairs include each node with itself. There the check demands that the sign equals its
    // own negative, so a node has to compare as 0 with itself.
    for (Object* a : nodes)
        for (Object* b : nodes)
            EXPECT_EQ(sign(a->compare(*b)), -sign(b->compare(*a)))
                << text(static_cast<BrowserNode*>(a)->getTitle()) << " / "
                << text(static_cast<BrowserNode*>(b)->getTitle());
    // All 343 triples are tried, and those where a <= b and b <= c does not hold are skipped. Ties
    // pass the filter, so a chain of equal nodes has to stay consistent as well.
    for (Object* a : nodes)
        for (Object* b : nodes)
            for (Object* c : nodes) {
                if (a->compare(*b) > 0 || b->compare(*c) > 0) continue;
                EXPECT_LE(a->compare(*c), 0) << text(static_cast<BrowserNode*>(a)->getTitle()) << " "
                                             << text(static_cast<BrowserNode*>(c)->getTitle());
            }

    // A container files its presets at once by titles read once: the same order between presets.
    for (Object* a : nodes)
        for (Object* b : nodes) {
            // The casts give null for the favourites and the sort folder, which leaves the five
            // presets and 25 pairs. For a node paired with itself both sides are false, so
            // precedes() has to be a strict order, as sorting algorithms require.
            auto* x = unknown_cast<PresetNode>(a->asUnknown());
            auto* y = unknown_cast<PresetNode>(b->asUnknown());
            if (!x || !y) continue;
            EXPECT_EQ(PresetNode::precedes(*x, x->getTitle(), *y, y->getTitle()), x->compare(*y) < 0)
                << text(x->getTitle()) << " / " << text(y->getTitle());
        }

    // Anything that is no node goes after the nodes, whatever its address.
    auto first = makeRef<Boxed::String>(String("x"));
    // Two boxed strings with equal content but different addresses. An order that fell back on
    // comparing pointers could put one of them before a node and the other after it.
    auto second = makeRef<Boxed::String>(String("x"));
    for (Object* node : {static_cast<Object*>(defaultA.get()), static_cast<Object*>(lower.get())})
        for (Object* other : {static_cast<Object*>(first.get()), static_cast<Object*>(second.get())})
            EXPECT_LT(node->compare(*other), 0);

    // The listing a sorted folder builds is the same for every arrival order.
    std::vector<std::size_t> order = {0, 1, 2, 3, 4, 5, 6};
    // next_permutation goes from one arrangement to the next larger one and stops after the
    // largest, so the indices have to start in ascending order to cover all 7! = 5040 arrival
    // orders.
    do {
        auto parent = makeRef<FolderNode>(String("parent"));
        for (std::size_t i : order) {
            // Clones are inserted, since a node has a single parent: the seven originals stay
            // outside the tree and can be used again in the next round.
            auto* node = static_cast<BrowserNode*>(static_cast<BrowserNode*>(nodes[i])->clone());
            ObjectArray& children = parent->getChildren();
            std::int32_t at = 0;
            // The new node goes behind everything that compares lower or equal, so nodes that tie
            // would keep the order in which they arrived. The two "default" presets must therefore
            // be told apart by compare() itself, or the listing would change between rounds.
            while (at < children.count() && children.at(at)->compare(*node) <= 0)
                at++;
            node->setParent(parent.get());
            ASSERT_TRUE(children.insertAt(at, node));
        }
        std::string listing;
        for (Object* child : parent->getChildren()) {
            auto* node = static_cast<BrowserNode*>(child);
            std::string title = text(node->getTitle());
            // Titles are lowered so that "abc" and "ABC" read the same and their relative order is
            // left open. The two "default" presets are labelled by their path instead, which makes
            // their order part of the expected listing.
            std::transform(title.begin(), title.end(), title.begin(), ::tolower);
            if (auto* p = unknown_cast<PresetNode>(child->asUnknown()); p && title == "default")
                title += text(p->getPath().getPath()).find("a/default") != std::string::npos ? "(a)" : "(b)";
            listing += (listing.empty() ? "" : " ") + title;
        }
        EXPECT_EQ(listing, "favorites default(a) default(b) pads abc abc b");
    } while (std::next_permutation(order.begin(), order.end()));
}

/** A preset node reads its location from its preset when the location is first wanted; once the node is
    given another location, or none, that one stays, for the node and for copies of it. The location is
    the node's own: changing it leaves the preset's alone. */
TEST(PresetNodeLocationTest, TheLocationIsThePresetsUntilTheNodeIsGivenOne) {
    Url location, other;
    location.fromPosixPath("/a/Lead.preset", IUrl::kFile);
    other.fromPosixPath("/b/Pad.preset", IUrl::kFile);
    auto preset = makeRef<LocatedPreset>(location, String("Lead"));
    // A null expected location stands for a node that was given none. It has to stay without one
    // and must not fall back to the location of its preset.
    struct Case {
        const char* name;
        std::function<void(PresetNode&)> change;
        const Url* expected;
    };
    const Case cases[] = {
        {"untouched", [](PresetNode&) {}, &location},
        {"given another", [&](PresetNode& node) { node.setFile(&other); }, &other},
        {"given none", [](PresetNode& node) { node.setFile(nullptr); }, nullptr},
    };
    for (const Case& c : cases) {
        auto node = makeRef<PresetNode>(preset.get(), nullptr, false);
        EXPECT_EQ(text(node->getTitle()), "Lead") << c.name;
        c.change(*node);
        // The copy is made after the change, so it shows whether clone() carries over the node's
        // state: a copy of a node whose location was cleared must not read the preset's location
        // again.
        const auto copy = adoptRef(static_cast<PresetNode*>(node->clone()));
        for (const PresetNode* shown : {node.get(), copy.get()}) {
            // The two accessors report the lack of a location differently: getFile() returns null,
            // while getPath() still returns a Url, which is empty.
            if (!c.expected) {
                EXPECT_EQ(shown->getFile(), nullptr) << c.name;
                EXPECT_TRUE(shown->getPath().isEmpty()) << c.name;
            } else {
                ASSERT_NE(shown->getFile(), nullptr) << c.name;
                EXPECT_TRUE(shown->getPath().isEqual(*c.expected)) << c.name;
            }
        }
    }

    auto node = makeRef<PresetNode>(preset.get(), nullptr, false);
    ASSERT_NE(node->getFile(), nullptr);
    // getFile() hands out a Url that can be changed in place. The preset is asked again
    // afterwards, and its answer must still be the old location, which shows that the node does
    // not share the preset's Url.
    node->getFile()->setName(String("Renamed"));
    Url read;
    ASSERT_TRUE(preset->getUrl(read));
    EXPECT_TRUE(read.isEqual(location));
    EXPECT_FALSE(node->getPath().isEqual(location));
}

// ---- the fixture
// ---------------------------------------------------------------------------------------------

/** Presets of the class "Synth" (no vendor) in the user folder, indexed into a store in memory, with a
    headless GUI, a browser that shows leaves in its tree and a pool the test runs by hand. */
class PresetNodesFixture : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        ZorvResetGUI();
        ZorvGetGUI().setBackend(backend);
        ZorvGetGUI().startup(nullptr);
        registerItemViews();
        // The class is described by its category alone, without a class ID. Code that needs the
        // class, such as the search provider's start point, therefore has to name the category
        // "Synth".
        metaInfo->removeAll();
        Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
        for (const char* name : {"default", "Alpha", "beta", "Pads/Lead", "Pads/Soft/Warm"})
            storePresetFile(std::string(kFolder) + name + ".preset");
        storeKit(std::string(kFolder) + "Drums.multipreset");
        setPresetWorkerPool(pool.get());
        (void)presetManagerInstance();
        // The files are on disk and the store is attached before updatePresets runs, so the update
        // can index them. That makes six entries: "default", "Alpha" and "beta", the two below
        // "Pads", and the kit "Drums".
        presetManagerObject()->setIndexStore(store.get());
        manager().updatePresets(false);
        presets.entries.clear();
        browser = makeRef<Browser>(String("Presets"), String());
        browser->browserFlags |= Browser::kLeavesInTree;
    }
    void TearDown() override {
        // The container is a bare pointer to a node the browser's tree owns, so it is cleared
        // before the browser goes. Theme, worker pool and index store are set on objects that
        // outlive the test, so they are taken back here; the pool's waiting jobs are cancelled
        // before it is detached.
        container = nullptr;
        if (browser) browser->terminate();
        browser = nullptr;
        RootComponent::instance().setTheme(nullptr);
        pool->cancelAll();
        setPresetWorkerPool(nullptr);
        if (PresetManager* made = presetManagerObject()) made->setIndexStore(nullptr);
        unregisterItemViews();
        ManagerFixture::TearDown();
        ZorvResetGUI();
    }

    /** The container of the class, in the browser's tree, listed. */
    PresetContainerNode* show(std::uint32_t options = PresetContainerNode::kFavoritesEnabled,
                              bool sync = true) {
        auto* node = new PresetContainerNode(String("Synths"), metaInfo.get(), options);
        // Set before the node joins the tree, because the refresh below starts the query. With
        // sync false the query stays pending until the test runs the pool and pumps the signals.
        node->getQuery().synchronous = sync;
        // The node goes to the tree, which owns it from here on. A test that calls show() a second
        // time in the same browser first removes the old container, otherwise the tree would hold
        // two.
        EXPECT_TRUE(browser->getTreeRoot()->addNode(node));
        browser->refreshNode(browser->getTreeRoot(), true);
        container = node;
        list();
        return node;
    }
    // Asks the container for its children as a view would, and drops the answer. Tests call it
    // after a refresh, because tree() looks only at the children the container has already filed.
    void list() {
        ObjectArray children;
        container->getSubNodes(children, kSubAll);
    }
    std::string tree() { return shape(*container); }
    // The name is relative to the class folder and carries the file extension, as in
    // "Pads/Lead.preset". node() below takes titles instead, as in "Pads/Lead".
    Url presetUrl(const std::string& name) { return fileUrl(std::string(kFolder) + name); }
    // Builds the full node path by putting the container's own path in front, then looks it up
    // from the browser. The result is null both when nothing is found and when the path leads to
    // something other than a preset, such as the folder "Pads".
    PresetNode* node(const char* path) {
        MutableCString full;
        browser->makeNodePath(full, container);
        full.append("/");
        full.append(path);
        BrowserNode* found = browser->findNodeByPath(full.str(), true, false);
        return found && found->canCast(PresetNode::typeInfo) ? static_cast<PresetNode*>(found) : nullptr;
    }
    ObjectRef<IPreset> open(const std::string& name) { return manager().openPreset(presetUrl(name)); }

    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    // Jobs wait in this pool until a test calls runAll() or cancelAll(), so a test can look at the
    // state between asking and answering without depending on thread timing.
    ObjectRef<ManualPool> pool = makeRef<ManualPool>();
    ObjectRef<PresetDescriptorStore> store =
        makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("nodes")));
    ObjectRef<Browser> browser;
    PresetContainerNode* container = nullptr; // the browser's tree owns it
};

// The expected string shows the order on both levels: "default" comes first, then folders, then
// presets by title. Inside "Pads" the folder "Soft" likewise comes before the preset "Lead".
// "Alpha" before "beta" would hold with or without regard to letter case.
TEST_F(PresetNodesFixture, TheContainerListsDefaultFoldersPresetsAndParts) {
    show();
    EXPECT_EQ(tree(), "default Pads(Soft(Warm) Lead) Alpha beta Drums");
    PresetNode* drums = node("Drums");
    ASSERT_TRUE(drums);
    EXPECT_TRUE(drums->isFolder());
    EXPECT_FALSE(node("Alpha")->isFolder());
    EXPECT_STREQ(drums->getKind(), "preset");
    EXPECT_EQ(drums->getFlags() & PresetNode::kClearedFlags, 0u);
    ObjectArray parts;
    // The parts are offered under one flag only. A caller that asks for folders gets false,
    // although the kit itself reports isFolder(); the same call with kSubOthers returns the two
    // parts in the order of the file.
    EXPECT_FALSE(drums->getSubNodes(parts, kSubFolders)) << "parts are leaves: only with flag 2";
    ASSERT_TRUE(drums->getSubNodes(parts, kSubOthers));
    Texts names;
    for (Object* part : parts) {
        names.push_back(text(static_cast<PresetNode*>(part)->getTitle()));
        EXPECT_TRUE(static_cast<PresetNode*>(part)->isSubPreset());
    }
    EXPECT_EQ(names, (Texts{"Kick", "Snare"}));
}

TEST_F(PresetNodesFixture, PartNodesBelongToTheirNodeAndLeaveItsParentWhenItGoes) {
    show();
    PresetNode* drums = node("Drums");
    ASSERT_TRUE(drums);
    ObjectArray first, again;
    ASSERT_TRUE(drums->getSubNodes(first, kSubOthers));
    ASSERT_TRUE(drums->getSubNodes(again, kSubOthers));
    ASSERT_EQ(first.count(), 2);
    // Compares pointers, not titles: the second listing has to return the very same part nodes, so
    // that a selection or a parent link made through the first one stays valid.
    EXPECT_EQ(again.at(0), first.at(0)) << "made once and kept";
    EXPECT_EQ(static_cast<PresetNode*>(first.at(0))->getParent(), drums);

    auto copy = adoptRef(static_cast<PresetNode*>(drums->clone()));
    ObjectArray copyParts;
    ASSERT_TRUE(copy->getSubNodes(copyParts, kSubOthers));
    ASSERT_EQ(copyParts.count(), 2);
    EXPECT_NE(copyParts.at(0), first.at(0)) << "a copy makes its own";
    auto* kept = static_cast<PresetNode*>(copyParts.at(0));
    EXPECT_EQ(kept->getParent(), copy.get());
    // Drops the only reference to the copy. The list keeps its parts alive, so their parent
    // pointer has to be cleared or it would point to a destroyed node. The pointer "kept" is valid
    // only as long as copyParts exists.
    copy.reset();
    EXPECT_EQ(kept->getParent(), nullptr) << "the list still holds the part; its node is gone";
    EXPECT_EQ(static_cast<PresetNode*>(first.at(0))->getParent(), drums) << "the original's stay";
}

TEST_F(PresetNodesFixture, IconsComeFromTheThemeAndAreKeptOnlyOnceFound) {
    show();
    ObjectArray parts;
    ASSERT_TRUE(node("Drums")->getSubNodes(parts, kSubOthers));
    auto* part = static_cast<PresetNode*>(parts.at(0));
    auto theme = makeRef<DictionaryTheme>();
    RootComponent::instance().setTheme(theme.get());
    // The first request finds neither name, and the record shows the order of the search: the
    // image for the file's extension, then the general preset image. The null result is not kept,
    // so an image added later is still found.
    EXPECT_EQ(part->getIcon(), nullptr) << "a theme without the images: nothing, no crash";
    EXPECT_EQ(theme->asked, (Texts{"PresetIcon:multipreset", "FileIcon:preset"}));
    IImage* fallback = theme->add("FileIcon:preset");
    EXPECT_EQ(part->getIcon(), fallback) << "asked again";
    IImage* own = theme->add("PresetIcon:multipreset");
    // The better image exists by now, but this node already holds the fallback and does not ask
    // again. Only a node made after the image was added, like the one below, picks it up.
    EXPECT_EQ(part->getIcon(), fallback) << "kept once found";
    auto fresh = makeRef<PresetNode>(part->getPreset(), part->getParent(), true);
    EXPECT_EQ(fresh->getIcon(), own) << "the extension's image first";
}

TEST_F(PresetNodesFixture, TheThreeColumnsAsPixels) {
    show();
    auto theme = makeRef<DictionaryTheme>();
    theme->add("FavoriteIcon", Color(255, 0, 0));
    theme->add("itemSelectIcon", Color(0, 255, 0));
    RootComponent::instance().setTheme(theme.get());
    PresetNode* alpha = node("Alpha");
    PresetNode* defaults = node("default");
    ASSERT_TRUE(alpha && defaults);
    // The return value and the painted pixels are checked separately because they differ:
    // "favorite" reports true even when the preset is no favourite and nothing is painted, while
    // "editSelection" paints its icon and still reports false.
    struct Case {
        PresetNode* node;
        const char* column;
        bool favorite;
        bool drawn;
        Color ink; // the colour in the cell's middle, transparent when nothing was drawn
    } const cases[] = {
        {alpha, "favorite", false, true, kColorTransparent},
        {alpha, "favorite", true, true, Color(255, 0, 0)},
        {alpha, "editSelection", false, false, Color(0, 255, 0)},
        {alpha, "", false, false, kColorTransparent},
        {alpha, "other", false, false, kColorTransparent},
    };
    for (const Case& c : cases) {
        // Set for each row, so no row depends on the one before. The pixel read below, 20/10, is
        // the middle of the 40 by 20 cell.
        manager().setFavorite(*c.node->getPreset(), c.favorite, String());
        test::Canvas canvas(40, 20);
        CellDrawInfo info;
        info.port = canvas.port.get();
        info.rect = Rect(0, 0, 40, 20);
        EXPECT_EQ(c.node->drawDetail(info, c.column, 1), c.drawn) << c.column << " " << c.favorite;
        EXPECT_EQ(canvas.at(20, 10), c.ink) << c.column << " " << c.favorite;
    }
    // A white canvas is needed here because the title is text: any pixel that is no longer white
    // counts as ink, whatever the exact shape of the letters.
    test::Canvas canvas(120, 20, 1.0f, kColorWhite);
    CellDrawInfo info;
    info.port = canvas.port.get();
    info.rect = Rect(0, 0, 120, 20);
    EXPECT_TRUE(defaults->drawDetail(info, "", 1)) << "\"default\" draws its own title";
    EXPECT_FALSE(test::inkBounds(canvas.bitmap.get(), kColorWhite).isEmpty());
}

TEST_F(PresetNodesFixture, LocatingAPresetFindsItsNodeAndItsPart) {
    show();
    // The "preset" parameter is an index that starts at 0: the kit holds "Kick" and "Snare", so
    // "1" finds "Snare". Index 7 is beyond the two parts, and the search then settles for the node
    // of the file itself.
    struct Case {
        const char* file;
        const char* parameter; // "preset" index, or null
        const char* found;     // node title, or "(none)"
    } const cases[] = {
        {"Alpha.preset", nullptr, "Alpha"},
        {"Pads/Soft/Warm.preset", nullptr, "Warm"},
        {"Drums.multipreset", "1", "Snare"},
        {"Drums.multipreset", "7", "Drums"}, // out of range: the file's own node
        {"Missing.preset", nullptr, "(none)"},
    };
    for (const Case& c : cases) {
        Url location = presetUrl(c.file);
        if (c.parameter)
            location.getParameters().setEntry(String("preset").getText(), String(c.parameter).getText());
        PresetNode* found = PresetNode::findNodeForLocation(container, location, metaInfo.get(), false);
        EXPECT_EQ(found ? text(found->getTitle()) : "(none)", c.found) << c.file;
        EXPECT_FALSE(browser->updateInProgress) << "restored";
    }
    // Has the same file name as an existing preset but lies outside the folders of the class, so a
    // search that matched by name alone would wrongly return "Alpha".
    Url outside = fileUrl("elsewhere/Alpha.preset");
    EXPECT_EQ(PresetNode::findNodeForLocation(container, outside, metaInfo.get(), false), nullptr);
    auto loose = makeRef<PresetContainerNode>(String("Loose"), metaInfo.get());
    EXPECT_EQ(PresetNode::findNodeForLocation(loose.get(), presetUrl("Alpha.preset"), metaInfo.get(), false),
              nullptr)
        << "no browser";
}

// ---- sort folders and favourites
// -------------------------------------------------------------------------------

std::string typedName;
// Plays the part of the folder-name dialog. The hook is a plain function pointer and cannot carry
// state, so the text comes from typedName. The word "(cancel)" makes it return false and leaves
// the name untouched.
bool typeName(String& name) {
    if (typedName == "(cancel)") return false;
    name = String::fromUTF8(typedName.c_str());
    return true;
}

/** Scripts the folder-name dialog for one test. */
class FolderDialogScope {
public:
    // The previous function is kept and put back by the destructor, so the hook is also restored
    // when a failed ASSERT leaves the test early.
    FolderDialogScope() : saved(CustomSortFolderNode::askFolderName) {
        CustomSortFolderNode::askFolderName = &typeName;
    }
    ~FolderDialogScope() { CustomSortFolderNode::askFolderName = saved; }

private:
    bool (*saved)(String&);
};

/** A container of the same objects as a drop of several items. */
ObjectRef<ObjectArray> dropOf(const std::vector<IUnknown*>& objects) {
    auto list = makeRef<ObjectArray>();
    // The list releases its items when it goes, so each object is retained before it is added.
    // Objects must be non-null and derive from Object, since the result of the cast is used
    // without a check.
    list->setOwnsItems(true);
    for (IUnknown* object : objects) {
        Object* item = Object::castFrom(object);
        item->retain();
        (void)list->add(item);
    }
    return list;
}

TEST_F(PresetNodesFixture, NewFoldersAreMadeOnlyForValidNames) {
    FolderDialogScope dialog;
    show();
    // The rows run against the same container and their effects stay. The one valid name comes
    // last, because its folder remains in the tree and would change what the rows before it
    // expect.
    struct Case {
        const char* typed;
        const char* tree;
    } const cases[] = {
        {"", "default Pads(Soft(Warm) Lead) Alpha beta Drums"},
        {".", "default Pads(Soft(Warm) Lead) Alpha beta Drums"},
        {"..", "default Pads(Soft(Warm) Lead) Alpha beta Drums"},
        {"a/b", "default Pads(Soft(Warm) Lead) Alpha beta Drums"},
        {"(cancel)", "default Pads(Soft(Warm) Lead) Alpha beta Drums"},
        {"Keys", "default Keys() Pads(Soft(Warm) Lead) Alpha beta Drums"},
    };
    for (const Case& c : cases) {
        typedName = c.typed;
        // The first request only checks whether the command is available, the second one carries
        // it out. Both return true even for names that are refused or cancelled: the command
        // counts as handled, and only the tree shows that no folder was made.
        EXPECT_TRUE(container->interpretCommand(CommandRequest{"Browser", "New Folder", true}, nullptr));
        EXPECT_TRUE(container->interpretCommand(CommandRequest{"Browser", "New Folder", false}, nullptr));
        (void)ZorvGetSignalHandler().pump();
        EXPECT_EQ(tree(), c.tree) << c.typed;
    }
    EXPECT_TRUE(manager().hasSubFolder(*metaInfo, String("Keys")));
    // A slash would describe two levels, so "a/b" has to be refused as a whole and must not reach
    // the manager as a path.
    EXPECT_FALSE(manager().hasSubFolder(*metaInfo, String("a/b")));

    // Inside a folder, the new one goes below it; an empty listed folder stays after a refresh.
    typedName = "Deep";
    auto* pads = static_cast<PresetSortFolderNode*>(container->findNode(
        [](BrowserNode& n) { return n.canCast(PresetSortFolderNode::typeInfo) && n.getTitle() == "Pads"; }));
    ASSERT_TRUE(pads);
    EXPECT_TRUE(pads->interpretCommand(CommandRequest{"Browser", "New Folder", false}, nullptr));
    (void)ZorvGetSignalHandler().pump();
    // The refresh drops what the container had filed and list() builds it again. "Keys" and "Deep"
    // hold no preset, so they can only come back because the manager remembers them as folders of
    // the class.
    browser->refreshNode(container, true);
    list();
    EXPECT_EQ(tree(), "default Keys() Pads(Deep() Soft(Warm) Lead) Alpha beta Drums");
}

TEST_F(PresetNodesFixture, RenamingRefusesATakenNameAndDeletingMovesPresetsUp) {
    show();
    manager().addSubFolder(*metaInfo, String("Keys"));
    auto* pads = static_cast<PresetSortFolderNode*>(container->findNode(
        [](BrowserNode& n) { return n.canCast(PresetSortFolderNode::typeInfo) && n.getTitle() == "Pads"; }));
    ASSERT_TRUE(pads);
    auto* soft = static_cast<PresetSortFolderNode*>(
        pads->findNode([](BrowserNode& n) { return n.getTitle() == "Soft"; }));
    ASSERT_TRUE(soft);
    // The renamer makes two distinct checks: nameExists() tells whether another folder has the
    // name, nameRefused() whether the text can be a folder name at all. "Keys" fails the first,
    // while the empty name, the dot names and a name with a slash fail the second.
    PresetSortFolderRenamer renamer(*pads, metaInfo.get(), false);
    EXPECT_TRUE(renamer.nameExists(String("Keys"))) << "taken: the dialog asks again";
    EXPECT_FALSE(renamer.nameExists(String("Strings")));
    for (const char* bad : {"", ".", "..", "x/y"})
        EXPECT_TRUE(renamer.nameRefused(String(bad))) << bad;

    auto remover = makeRef<NodeRemover>(*browser);
    remover->addNode(soft);
    // The folder is dissolved without losing its content: "Warm" from "Pads/Soft" ends up directly
    // in "Pads". The remover lists the folder node as removed, which is what the count of 1 shows.
    EXPECT_TRUE(soft->removeFolders(*remover, {soft}));
    EXPECT_EQ(remover->getRemovedNodes().count(), 1);
    (void)ZorvGetSignalHandler().pump();
    browser->refreshNode(container, true);
    list();
    EXPECT_EQ(tree(), "default Keys() Pads(Lead Warm) Alpha beta Drums") << "Warm moved up into Pads";

    // A folder outside any container has no class to work on. It has to turn down the command and
    // the removal by returning false, so that neither is taken as done.
    auto loose = makeRef<PresetSortFolderNode>(String("Loose"));
    EXPECT_FALSE(loose->interpretCommand(CommandRequest{"Browser", "New Folder", true}, nullptr))
        << "without a container nothing is handled";
    auto nowhere = makeRef<NodeRemover>(*browser);
    EXPECT_FALSE(loose->removeFolders(*nowhere, {loose.get()}));
}

// Filled by recordShown, which replaces the function that opens the file manager. It outlives a
// single test, so it is cleared before use.
std::vector<std::string> shownFolders;
bool recordShown(const char* path) {
    shownFolders.push_back(path);
    return true;
}

/** A context menu that records its items as "title -> category/name". */
class RecordingMenu final : public Counted<IContextMenu> {
public:
    // Only the texts are kept; the handler is ignored, so recorded items cannot be carried out.
    // Separators are accepted below without being recorded, which means that front() and back() of
    // the items are commands.
    tresult addCommandItem(const char* title, const char* category, const char* name,
                           ICommandHandler*) override {
        items.push_back(std::string(title) + " -> " + category + "/" + name);
        return kResultOk;
    }
    tresult addSeparator() override { return kResultOk; }
    bool hasCommandItem(const char*, const char*) const override { return false; }
    void setContextName(const char*) override {}
    const char* getContextName() const override { return ""; }
    Texts items;
};

/** Whether the favourites folder, the two "New Folder" menus, a sort folder's file manager entry and the
    folder renamer's warning read in German with the German tables; what differs goes to stderr. */
bool presetNodeTextsInGerman(IAttributes* metaInfo) {
    test::TableTranslator tables(
        {{"Presets", "Favorites", "Favoriten"},
         {"Presets", "New Folder", "Neuer Ordner"},
         {"FileRenamer", "A folder with this name already exists.", "Den Ordner gibt es schon."},
         {"Shell", "Show in File Manager", "Im Dateimanager zeigen"}});
    // The tables are installed before the first node is made, because a text that was already
    // asked for would keep its untranslated form.
    setTranslator(&tables);
    test::TextChecks checks;
    auto favorites = makeRef<PresetFavoritesNode>(metaInfo);
    checks.expect(text(favorites->getTitle()), "Favoriten");
    auto container = makeRef<PresetContainerNode>(String("Synths"), metaInfo);
    // The favourites folder and the container offer the same first item. The table holds "Neuer
    // Ordner" and the menu shows "Neuer Ordner...", so the dots are added after translation, while
    // the command behind it keeps its English category and name.
    for (BrowserNode* node :
         {static_cast<BrowserNode*>(favorites.get()), static_cast<BrowserNode*>(container.get())}) {
        auto menu = makeRef<RecordingMenu>();
        node->appendContextMenu(menu.get(), nullptr);
        checks.expect(menu->items.empty() ? "(none)" : menu->items.front(),
                      "Neuer Ordner... -> Browser/New Folder");
    }
    auto folder = makeRef<PresetSortFolderNode>(String("Pads"));
    auto folderMenu = makeRef<RecordingMenu>();
    folder->appendContextMenu(folderMenu.get(), nullptr);
    checks.expect(folderMenu->items.empty() ? "(none)" : folderMenu->items.back(),
                  "Im Dateimanager zeigen -> Browser/Show in Explorer/Finder");
    auto renamer = makeRef<PresetSortFolderRenamer>(*folder, metaInfo, false);
    checks.expect(text(renamer->getErrorMessage()), "Den Ordner gibt es schon.");
    // The tables are a local object, so the translator is detached before they are destroyed.
    setTranslator(nullptr);
    return checks.allSame();
}

TEST_F(PresetNodesFixture, PresetNodeTextsComeFromTheirTables) {
    // A translated text keeps its first answer for the process: the check runs in a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program again for the child, which runs the fixture's
    // SetUp anew and then this statement. The outcome travels back as the exit code, and _Exit
    // ends the child at once without running destructors or exit handlers.
    EXPECT_EXIT(std::_Exit(presetNodeTextsInGerman(metaInfo.get()) ? 0 : 1), ::testing::ExitedWithCode(0),
                "");
}

TEST_F(PresetNodesFixture, SortFoldersShowTheirFolderInTheFileManager) {
    show();
    manager().addSubFolder(*metaInfo, String("Empty"));
    auto* soft = unknown_cast<PresetSortFolderNode>(
        container->findNode([](BrowserNode& n) { return n.getTitle() == "Soft"; })->asUnknown());
    auto* pads = unknown_cast<PresetSortFolderNode>(
        container->findNode([](BrowserNode& n) { return n.getTitle() == "Pads"; })->asUnknown());
    auto* empty = unknown_cast<PresetSortFolderNode>(
        container->findNode([](BrowserNode& n) { return n.getTitle() == "Empty"; })->asUnknown());
    ASSERT_TRUE(soft && pads && empty);
    auto menu = makeRef<RecordingMenu>();
    soft->appendContextMenu(menu.get(), nullptr);
    // The whole list is compared, so an added or moved item shows up here. The last title differs
    // from its command: the item reads "Show in File Manager", the command is still named "Show in
    // Explorer/Finder".
    EXPECT_EQ(menu->items,
              (Texts{"New Folder... -> Browser/New Folder", "Rename Folder... -> Browser/Rename File",
                     "Delete Folder... -> Edit/Delete",
                     "Show in File Manager -> Browser/Show in Explorer/Finder"}));

    bool (*const saved)(const char*) = PresetSortFolderNode::showFolder;
    PresetSortFolderNode::showFolder = &recordShown;
    shownFolders.clear();
    const CommandRequest show{"Browser", "Show in Explorer/Finder", false};
    EXPECT_TRUE(soft->interpretCommand(show, nullptr));
    EXPECT_TRUE(pads->interpretCommand(show, nullptr)) << "its presets lie one folder down";
    // "Empty" is known to the manager but has no file below it from which a folder on disk could
    // be derived. The command returns false without calling the hook, so only two paths are
    // recorded.
    EXPECT_FALSE(empty->interpretCommand(show, nullptr)) << "no preset file below: not available";
    PresetSortFolderNode::showFolder = saved;
    const std::string base = at(std::string(kFolder) + "Pads");
    EXPECT_EQ(shownFolders, (Texts{base + "/Soft", base})) << "the folder path itself, as one argument";
}

TEST_F(PresetNodesFixture, DroppingThreePresetsAndAFolderMovesAllFour) {
    show();
    manager().addSubFolder(*metaInfo, String("Target"));
    (void)ZorvGetSignalHandler().pump();
    ObjectRef<IPreset> alpha = open("Alpha.preset");
    ObjectRef<IPreset> beta = open("beta.preset");
    ObjectRef<IPreset> lead = open("Pads/Lead.preset");
    auto* soft = container->findNode([](BrowserNode& n) { return n.getTitle() == "Soft"; });
    auto* target = container->findNode([](BrowserNode& n) { return n.getTitle() == "Target"; });
    ASSERT_TRUE(alpha && beta && lead && soft && target);
    // Mixes presets and a tree node in one drop. The target has to recognise both kinds: a preset
    // is moved by itself, the folder with everything below it.
    auto drop = dropOf({alpha.get(), beta.get(), lead.get(), soft->asUnknown()});
    auto* dataTarget = unknown_cast<PresetSortFolderNode>(target->asUnknown());
    ASSERT_TRUE(dataTarget->canInsertData(drop->asUnknown()));
    EXPECT_TRUE(dataTarget->insertData(drop->asUnknown()));
    (void)ZorvGetSignalHandler().pump();
    browser->refreshNode(container, true);
    list();
    // "Soft" arrives with "Warm" still inside, while the three presets land directly in "Target".
    // "Pads" existed only through its files, so it vanishes once they are gone, unlike a folder
    // added through the manager.
    EXPECT_EQ(tree(), "default Target(Soft(Warm) Alpha beta Lead) Drums")
        << "Pads ran empty and was not listed";
    EXPECT_TRUE(exists(std::string(kFolder) + "Target/Soft/Warm.preset"));
}

TEST_F(PresetNodesFixture, FavouritesFollowDragsAndFolderDeletion) {
    show();
    EXPECT_EQ(tree(), "default Pads(Soft(Warm) Lead) Alpha beta Drums") << "no favourites: no folder";
    ObjectRef<IPreset> alpha = open("Alpha.preset");
    ObjectRef<IPreset> warm = open("Pads/Soft/Warm.preset");
    // A favourites folder added by the manager is enough to make the "Favorites" node appear, even
    // before there is a favourite. The tree is read without list(): the pumped announcement alone
    // has to update it.
    manager().addFavoriteFolder(*metaInfo, String("Best"));
    (void)ZorvGetSignalHandler().pump();
    EXPECT_EQ(tree(), "Favorites(Best()) default Pads(Soft(Warm) Lead) Alpha beta Drums");
    // The favourites node sorts before all its siblings, so it is the first child whenever it
    // exists.
    auto* favorites = unknown_cast<PresetFavoritesNode>(container->getChildren().at(0)->asUnknown());
    ASSERT_TRUE(favorites);
    ASSERT_EQ(favorites->getChildren().count(), 1);
    auto* best = unknown_cast<PresetFavoritesSortFolderNode>(favorites->getChildren().at(0)->asUnknown());
    ASSERT_TRUE(best);
    // A single preset is dropped here, not a list. Dropping on "Best" makes the preset a favourite
    // and files it under that folder; dropping "Warm" on the favourites node itself files it at
    // the top level.
    EXPECT_TRUE(best->insertData(alpha.get())) << "a preset that was no favourite";
    EXPECT_TRUE(favorites->insertData(warm.get()));
    (void)ZorvGetSignalHandler().pump();
    EXPECT_EQ(tree(), "Favorites(Best(Alpha) Warm) default Pads(Soft(Warm) Lead) Alpha beta Drums");
    EXPECT_EQ(text(manager().getFavoriteSortPath(*alpha)), "Best");

    // The announcement rebuilt the favourites: the folder is a new node.
    best = unknown_cast<PresetFavoritesSortFolderNode>(favorites->getChildren().at(0)->asUnknown());
    ASSERT_TRUE(best);
    auto remover = makeRef<NodeRemover>(*browser);
    remover->addNode(best);
    // Deleting the folder "Best" does not end the favourite state of what it holds: "Alpha" moves
    // up to the top level of the favourites, where the next tree shows it beside "Warm".
    EXPECT_TRUE(best->removeFolders(*remover, {best}));
    EXPECT_EQ(remover->getRemovedNodes().count(), 0) << "the announcement rebuilds the favourites";
    (void)ZorvGetSignalHandler().pump();
    EXPECT_EQ(tree(), "Favorites(Alpha Warm) default Pads(Soft(Warm) Lead) Alpha beta Drums");

    manager().setFavorite(*alpha, false, String());
    manager().setFavorite(*warm, false, String());
    (void)ZorvGetSignalHandler().pump();
    EXPECT_EQ(tree(), "default Pads(Soft(Warm) Lead) Alpha beta Drums") << "the folder goes with the last";
}

TEST_F(PresetNodesFixture, ASubFolderNamedFavoritesIsNoFavourite) {
    // The file is stored and indexed before the container is shown. Its folder differs from the
    // title of the favourites node only in the first letter's case, so a lookup by title that
    // ignores case would confuse the two.
    storePresetFile(std::string(kFolder) + "favorites/Odd.preset");
    manager().updatePresets(false);
    ObjectRef<IPreset> alpha = open("Alpha.preset");
    // A real favourite is needed as well, so that both nodes exist side by side. The sort folder
    // takes its alphabetical place behind "default", and the favourites node stays in front.
    manager().setFavorite(*alpha, true, String());
    (void)ZorvGetSignalHandler().pump();
    show();
    EXPECT_EQ(tree(), "Favorites(Alpha) default favorites(Odd) Pads(Soft(Warm) Lead) Alpha beta Drums")
        << "the sort folder is not the favourites folder, whatever the letter case";
}

TEST_F(PresetNodesFixture, ASecondBrowserOfTheSameClassFollowsTheAnnouncements) {
    show();
    auto other = makeRef<Browser>(String("Other"), String());
    other->browserFlags |= Browser::kLeavesInTree;
    // Options 0 leave the favourites out, so this container follows only the folders. It sits in a
    // browser of its own, which means changes can reach it only through the manager's
    // announcements.
    auto* second = new PresetContainerNode(String("Synths"), metaInfo.get(), 0);
    second->getQuery().synchronous = true;
    ASSERT_TRUE(other->getTreeRoot()->addNode(second));
    other->refreshNode(other->getTreeRoot(), true);
    ObjectArray children;
    second->getSubNodes(children, kSubAll);

    // Naming a nested folder creates the level above it too, and removing "Keys" below takes
    // "Soft" along. The tree is compared right after each call, with no pump or refresh in
    // between.
    manager().addSubFolder(*metaInfo, String("Keys/Soft"));
    EXPECT_EQ(shape(*second), "default Keys(Soft()) Pads(Soft(Warm) Lead) Alpha beta Drums");
    manager().removeSubFolder(*metaInfo, String("Keys"));
    EXPECT_EQ(shape(*second), "default Pads(Soft(Warm) Lead) Alpha beta Drums");

    // Another class's folders and a browser-less container are left alone.
    auto elsewhere = makeRef<Attributes>();
    Attributes::setString(*elsewhere, MetaInfo::kClassCategory, String("Piano"));
    manager().addSubFolder(*elsewhere, String("Grand"));
    EXPECT_EQ(shape(*second), "default Pads(Soft(Warm) Lead) Alpha beta Drums");
    // TearDown only knows the fixture's own browser, so this one is terminated here.
    other->terminate();
}

// ---- the container's query
// ---------------------------------------------------------------------------------

/** Whether the container's overlay draws, and what. */
Color overlayColor(PresetContainerNode& node) {
    // Returns black as the sign for "nothing drawn", so an overlay that is itself opaque black
    // could not be told apart. Otherwise the result is the colour in the middle of the 16 by 16
    // canvas.
    test::Canvas canvas(16, 16);
    CellDrawInfo info;
    info.port = canvas.port.get();
    info.rect = Rect(0, 0, 16, 16);
    if (!node.drawOverlay(info)) return kColorBlack;
    return canvas.at(8, 8);
}

TEST_F(PresetNodesFixture, ABackgroundLoadShowsTheOverlayThenThePresets) {
    // Without the synchronous setting the query goes to the worker pool, which does nothing until
    // told to. The container is therefore caught in its waiting state: no children and a tinted
    // overlay.
    show(0, false);
    EXPECT_TRUE(container->getQuery().isPending());
    EXPECT_EQ(tree(), "") << "nothing listed while the query runs";
    EXPECT_EQ(overlayColor(*container), Color(0, 0, 255, 25)) << "no overlay image: the tint";
    // Loading takes two steps: runAll() does the work and posts the result, and the pump that
    // follows delivers it to the query. Only after the delivery does the query stop being pending.
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    EXPECT_FALSE(container->getQuery().isPending());
    EXPECT_EQ(overlayColor(*container), kColorBlack) << "not drawn";
    list();
    EXPECT_EQ(tree(), "default Pads(Soft(Warm) Lead) Alpha beta Drums");
}

TEST_F(PresetNodesFixture, ARefreshCancelsTheQueryAndALateResultIsDropped) {
    show(0, false);
    ASSERT_TRUE(container->getQuery().isPending());
    pool->runAll();                        // the first result is posted
    browser->refreshNode(container, true); // cancels it and asks again
    EXPECT_TRUE(container->getQuery().isPending());
    (void)ZorvGetSignalHandler().pump();
    EXPECT_TRUE(container->getQuery().isPending()) << "the withdrawn result did not end the new query";
    // The result of the cancelled query was already posted when the refresh came, so the pump had
    // something to deliver. It must neither fill the list nor end the waiting; the second run of
    // the pool brings the real answer.
    EXPECT_EQ(container->getQuery().getList(), nullptr);
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    ASSERT_TRUE(container->getQuery().getList());
    EXPECT_EQ(container->getQuery().getList()->count(), 6);

    // A message that arrives for a query that is not waiting changes nothing.
    auto late = makeRef<ObjectArray>();
    // The message carries an empty list. If a query that is not waiting accepted it, the count
    // would drop from 6 to 0.
    container->getQuery().notify(nullptr,
                                 *makeRef<Message>(MutableCString(PresetWorker::kGetPresetsCompleted),
                                                   Variant(static_cast<Object*>(late.get()))));
    EXPECT_EQ(container->getQuery().getList()->count(), 6);
}

TEST_F(PresetNodesFixture, WithoutAnIndexTheContainerLoadsAtOnceAndIsEmpty) {
    // Detached before the container is shown, so the query finds no index when it starts. It has
    // to finish at once even though background loading was asked for, otherwise the overlay would
    // stay for good.
    presetManagerObject()->setIndexStore(nullptr);
    show(0, false);
    EXPECT_FALSE(container->getQuery().isPending()) << "no index: nothing could ever answer";
    // A list that exists but is empty means "loaded, nothing found"; null would mean that there is
    // no answer yet, as in the pending case.
    ASSERT_TRUE(container->getQuery().getList());
    EXPECT_TRUE(container->getQuery().getList()->isEmpty());
    EXPECT_FALSE(container->hasSubNodes());
    EXPECT_EQ(overlayColor(*container), kColorBlack);
}

TEST_F(PresetNodesFixture, FilterWordsMatchTheSubCategoryIgnoringCase) {
    PresetQuery query(metaInfo.get());
    // One matching word is enough: "pad lead" accepts "Synth Pad" through "pad" alone. Two spaces
    // in a row must not yield an empty word, which would match everything and let "Bass" through.
    // A filter of spaces only counts as no filter, and a preset without meta information fails any
    // real word.
    struct Case {
        const char* filter;
        const char* subCategory; // null: no meta information
        bool out;
    } const cases[] = {
        {"", "Bass", false},         {"pad lead", "Synth Pad", false}, {"pad lead", "Bass", true},
        {"PAD", "synth pad", false}, {"pad  lead", "Bass", true},      {"  ", "Bass", false},
        {"pad", nullptr, true},
    };
    for (const Case& c : cases) {
        query.filter = String(c.filter);
        auto info = makeRef<Attributes>();
        if (c.subCategory) Attributes::setString(*info, MetaInfo::kClassSubCategory, String(c.subCategory));
        // The two kinds of preset supply the two situations: the one in memory carries the
        // sub-category in its meta information, the one with an empty location has no meta
        // information to offer.
        ObjectRef<Preset> preset = c.subCategory
                                       ? ObjectRef<Preset>(makeRef<MemoryPreset>(info->asUnknown()).get())
                                       : ObjectRef<Preset>(makeRef<LocatedPreset>(Url()).get());
        EXPECT_EQ(query.isFilteredOut(*preset), c.out)
            << c.filter << " / " << (c.subCategory ? c.subCategory : "-");
    }
}

TEST_F(PresetNodesFixture, SavingReplacesTheSameNameAtTheTopAndDeletingBringsTheOtherBack) {
    show();
    // The same name and type in another location of the class (the installed presets).
    const Url installed = storePresetFile("installed/Presets/(Unknown Vendor)/Alpha.preset", "other");
    manager().updatePresets(false);
    (void)ZorvGetSignalHandler().pump();
    browser->refreshNode(container, true);
    list();
    // Taken with two files named "Alpha" in the class. Announcing the user's file again must leave
    // this tree as it is, so the existing node has to be found and reused.
    const std::string before = tree();
    ObjectRef<IPreset> user = open("Alpha.preset");
    ASSERT_TRUE(user);
    manager().presetCreated(presetUrl("Alpha.preset"), *user);
    EXPECT_EQ(tree(), before) << "an existing node is refreshed, not doubled";
    // Removes the user's file only. The container has to look for another preset of the same name
    // and show that one, so the node's path afterwards is the installed file and not an empty
    // place.
    EXPECT_TRUE(manager().removePreset(*user));
    (void)ZorvGetSignalHandler().pump();
    PresetNode* alpha = node("Alpha");
    ASSERT_TRUE(alpha) << tree();
    EXPECT_TRUE(alpha->getPath().isEqual(installed, false)) << "the other location's preset takes its place";
}

/** The file names of the hits. */
class NameSink : public Implements<Object, ISearchResultSink> {
public:
    // The sink takes over the reference it is handed, and adoptRef releases it when the method
    // ends. Hits that are no Url are dropped without a trace. The names keep their extension,
    // hence "Warm.preset" below.
    void addResult(IUnknown* result) override {
        ObjectRef<IUnknown> hit = adoptRef(result);
        if (auto* url = unknown_cast<Url>(hit.get())) {
            String name;
            url->getName(name, true);
            names.push_back(text(name));
        }
    }
    void addResults(const Container&) override {}
    void setPaginationNeeded(bool) override {}
    Texts names;
};

TEST_F(PresetNodesFixture, TheSearchProviderAsksTheManagerAndKeepsItsFilter) {
    auto provider = makeRef<PresetSearchProvider>();
    // The class of these presets is a category (they have no class ID).
    provider->startPoint.getParameters().setEntry(String("category").getText(), String("Synth").getText());
    // The start point must hold the class before the description is made from it, because the
    // searcher learns the class from there.
    ObjectRef<SearchDescription> description =
        adoptRef(SearchDescription::create(provider->getStartPoint(), String("Warm"), 0, String(" ")));
    ObjectRef<ISearcher> searcher = adoptRef(provider->createSearcher(*description));
    ASSERT_TRUE(searcher) << "an index is attached";
    auto sink = makeRef<NameSink>();
    EXPECT_EQ(searcher->find(*sink, nullptr), kResultOk);
    EXPECT_EQ(sink->names, Texts{"Warm.preset"});

    auto anyClass = makeRef<PresetSearchProvider>();
    ObjectRef<SearchDescription> unrestricted =
        adoptRef(SearchDescription::create(anyClass->getStartPoint(), String("Warm"), 0, String(" ")));
    ObjectRef<ISearcher> unbounded = adoptRef(anyClass->createSearcher(*unrestricted));
    ASSERT_TRUE(unbounded);
    // The same word without a class gives kNothingFound, although "Warm" exists in the index. The
    // sink is used again from above, so the return value is what counts here, not its names.
    EXPECT_EQ(unbounded->find(*sink, nullptr), ISearcher::kNothingFound) << "a search names its class";

    // The provider asks for the index at each createSearcher call and does not keep an earlier
    // answer: the description that worked above gives no searcher once the store is detached.
    presetManagerObject()->setIndexStore(nullptr);
    EXPECT_EQ(provider->createSearcher(*description), nullptr) << "none without an index";
    EXPECT_EQ(provider->getResultFilter(Url()), nullptr);
    auto clone =
        ObjectRef<PresetSearchProvider>(adoptRef(static_cast<PresetSearchProvider*>(provider->clone())));
    EXPECT_EQ(clone->getResultFilter(Url()), nullptr);
}

TEST(PresetSearchProviderSetup, AClassSearchStartsAtAClassLocation) {
    // The search field tells a search that has a place to look in by a start point that is not empty.
    auto provider = makeRef<PresetSearchProvider>();
    EXPECT_TRUE(provider->getStartPoint().isEmpty());
    // The class ID becomes a parameter of the start point, under the name "class" and with its
    // braces, and the protocol becomes "class" too. That is what turns the empty location into one
    // the search field accepts.
    provider->setPresetClass(String("{11111111-2222-3333-4444-555555555555}"));
    const Url& start = provider->getStartPoint();
    EXPECT_EQ(start.getProtocol().toUTF8(), "class");
    EXPECT_FALSE(start.isEmpty());
    ASSERT_NE(start.getParameterList(), nullptr);
    const IString* classID = start.getParameterList()->lookupValue(String("class").getText());
    ASSERT_NE(classID, nullptr);
    EXPECT_EQ(String(const_cast<IString*>(classID), false).toUTF8(),
              "{11111111-2222-3333-4444-555555555555}");
}

// ---- node commands ---------------------------------------------------------------------------------------

/** The items of a menu, one text each: a title, "-" for a separator, "title(...)" for a sub-menu. An
    item with its own handler that did not take its command is marked "~"; the others are the browser's. */
std::string menuShape(IMenu& menu) {
    std::string shape;
    for (std::int32_t i = 0; i < menu.countItems(); i++) {
        IMenuItem* item = menu.getItem(i);
        if (!shape.empty()) shape += " | ";
        if (item->getKind() == IMenuItem::kSeparator) {
            shape += "-";
            continue;
        }
        // All three conditions are needed. An item without a handler is left to the browser, so
        // its state says nothing about the node, and separators and sub-menus are not commands.
        // "~" therefore means that the node itself turned the command down.
        const bool disabled =
            item->getKind() == IMenuItem::kCommandItem && item->getHandler() && !item->isEnabled();
        shape += std::string(disabled ? "~" : "") + item->getTitle();
        VariantData sub;
        if (item->getItemProperty(sub, IMenuItem::kItemSubMenu) && sub.type == VariantData::kObject) {
            // The property holds a plain object pointer. queryInterface returns a counted
            // reference, which adoptRef releases after the nested menu has been read by the
            // recursive call.
            auto subMenu = adoptRef(tz::queryInterface<IMenu>(reinterpret_cast<IUnknown*>(sub.object)));
            if (subMenu) shape += "(" + menuShape(*subMenu) + ")";
        }
    }
    return shape;
}

std::string contextMenuOf(BrowserNode& node) {
    auto menu = adoptRef(ZorvCreateContextMenu());
    node.appendContextMenu(menu.get(), nullptr);
    // A context menu offers items for adding only, so the same object is asked for its IMenu side
    // to read them back. If it has none the result is empty and the comparison in the test fails.
    auto full = adoptRef(tz::queryInterface<IMenu>(menu.get()));
    if (!full) return std::string();
    full->updateItems(); // each item asks its handler, only checking
    return menuShape(*full);
}

TEST_F(PresetNodesFixture, PresetMenusFollowFavouritesWritabilityAndPlace) {
    ObjectRef<IPreset> alpha = open("Alpha.preset");
    // Done before the first container is built, so the favourites node exists in the rows that
    // enable it and the path "Favorites/Alpha" can be resolved.
    manager().setFavorite(*alpha, true, String());
    (void)ZorvGetSignalHandler().pump();
    // "Move to Folder" lists the top level under the container's title, a separator, and then the
    // sort folders; "Pads" appears as an item for itself and again as the sub-menu that holds
    // "Soft". A favourite is offered the favourites folder instead. The part of a kit is read-only
    // and lacks the rename and delete items.
    struct Case {
        const char* what;
        std::uint32_t options;
        const char* path;
        const char* menu;
    } const cases[] = {
        {"a writable preset", PresetContainerNode::kFavoritesEnabled, "beta",
         "Favorite | Rename Preset | Delete Preset | - | Move to New Folder | Move to Folder(Synths | "
         "- | Pads | Pads(Soft)) | Show in File Manager"},
        {"a favourite", PresetContainerNode::kFavoritesEnabled, "Favorites/Alpha",
         "Favorite | Rename Preset | Delete Preset | - | Move to New Folder | Move to Folder(Favorites "
         "| -) | Show in File Manager"},
        {"a preset in a sort folder", PresetContainerNode::kFavoritesEnabled, "Pads/Lead",
         "Favorite | Rename Preset | Delete Preset | - | Move to New Folder | Move to Folder(Synths | "
         "- | Pads | Pads(Soft)) | Show in File Manager"},
        {"favourites disabled", 0, "beta",
         "Rename Preset | Delete Preset | - | Move to New Folder | Move to Folder(Synths | - | Pads | "
         "Pads(Soft)) | Show in File Manager"},
        {"a part of a file: read-only, no location", PresetContainerNode::kFavoritesEnabled, "Drums/Kick",
         "Favorite | - | Move to New Folder | Move to Folder(Synths | - | Pads | Pads(Soft)) | Show in File "
         "Manager"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Options are fixed when a container is made, so each row needs a new one. The pointer is
        // cleared along with the removal, since the tree owned the node.
        if (container) {
            browser->getTreeRoot()->removeNode(container);
            container = nullptr;
        }
        show(c.options);
        PresetNode* found = node(c.path);
        ASSERT_TRUE(found) << tree();
        EXPECT_EQ(contextMenuOf(*found), c.menu);
    }
}

TEST_F(PresetNodesFixture, SetFavoriteGivesTheSelectionTheOppositeOfTheClickedPreset) {
    show();
    ObjectRef<IPreset> alpha = open("Alpha.preset");
    ObjectRef<IPreset> beta = open("beta.preset");
    ObjectRef<IPreset> lead = open("Pads/Lead.preset");
    // The new state is the opposite of the clicked preset's old one and applies to the whole
    // selection. In the first row "Alpha" was a favourite, so all three are cleared, including
    // "beta", which was none; in the second "beta" was none, so all three are marked.
    struct Case {
        const char* clicked;
        bool favouritesBefore[3]; // alpha, beta, lead
        bool after;
    } const cases[] = {
        {"Alpha", {true, false, true}, false},
        {"beta", {true, false, true}, true},
        {"beta", {false, false, false}, true},
        {"Alpha", {true, true, true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.clicked) + (c.after ? " marks" : " clears"));
        IPreset* presets[] = {alpha.get(), beta.get(), lead.get()};
        for (int i = 0; i < 3; i++)
            manager().setFavorite(*presets[i], c.favouritesBefore[i], String());
        (void)ZorvGetSignalHandler().pump();
        // Nodes are looked up after the pump, because the announcements may rebuild them. The list
        // owns its items, so each node is retained before it is added and released when the round
        // ends.
        ObjectList selection;
        selection.setOwnsItems(true);
        for (const char* path : {"Alpha", "beta", "Pads/Lead"}) {
            PresetNode* selected = node(path);
            ASSERT_TRUE(selected) << path;
            selected->retain();
            selection.add(selected);
        }
        PresetNode* clicked = node(c.clicked);
        ASSERT_TRUE(clicked);

        // The menu item is checked exactly when the clicked preset is a favourite.
        auto menu = adoptRef(ZorvCreateContextMenu());
        clicked->appendContextMenu(menu.get(), nullptr);
        auto full = adoptRef(tz::queryInterface<IMenu>(menu.get()));
        IMenuItem* item = full->findCommandItem("Browser", "Set Favorite");
        ASSERT_TRUE(item);
        full->updateItems();
        EXPECT_EQ(item->isChecked(), !c.after);

        EXPECT_TRUE(clicked->interpretCommand(CommandRequest{"Browser", "Set Favorite", false}, &selection));
        for (IPreset* preset : presets)
            EXPECT_EQ(manager().isFavorite(*preset), c.after) << text(preset->getPresetName());
        (void)ZorvGetSignalHandler().pump();
    }

    // A container without the favourites option has to leave the command alone: returning false,
    // even for a mere check, lets another handler take it.
    browser->getTreeRoot()->removeNode(container);
    show(0);
    PresetNode* beta2 = node("beta");
    ASSERT_TRUE(beta2);
    EXPECT_FALSE(beta2->interpretCommand(CommandRequest{"Browser", "Set Favorite", true}, nullptr))
        << "without favourites the command is not the node's";
}

std::string renamedTo;
// Replaces the rename dialog but performs the real rename through the manager, so the file on disk
// and the announcements behave as if a user had typed the name.
bool renameScripted(IPreset& preset, String& newName) {
    newName = String::fromUTF8(renamedTo.c_str());
    return presetManagerInstance()->renamePreset(preset, newName, nullptr);
}

/** Records the node the browser focuses (it has no views here). */
class FocusBrowser : public Browser {
public:
    using Browser::Browser;
    // Notes the title first and then passes the call on, so the browser's own handling of the
    // focus is unchanged. Null clears the note.
    void onFocusNodeChanged(BrowserNode* node, bool fromList) override {
        focused = node ? text(node->getTitle()) : std::string();
        Browser::onFocusNodeChanged(node, fromList);
    }
    std::string focused;
};

TEST_F(PresetNodesFixture, RenamingAPresetAsksWithItsTitleAndSelectsTheRenamedNode) {
    // The fixture's browser is terminated before it is replaced. The new one is stored in the same
    // member, because show(), node() and TearDown all work through it.
    browser->terminate();
    auto focusing = makeRef<FocusBrowser>(String("Presets"), String());
    focusing->browserFlags |= Browser::kLeavesInTree;
    browser = focusing;
    show();
    PresetNode* beta = node("beta");
    PresetNode* part = node("Drums/Kick");
    ASSERT_TRUE(beta && part);
    // The same action can be reached by two commands, "Rename" in "Presets" and "Rename File" in
    // "Browser". Both must be accepted for a writable preset and refused for a part of a kit.
    for (const char* name : {"Rename", "Rename File"}) {
        const char* category = std::strcmp(name, "Rename") == 0 ? "Presets" : "Browser";
        EXPECT_TRUE(beta->interpretCommand(CommandRequest{category, name, true}, nullptr)) << name;
        EXPECT_FALSE(part->interpretCommand(CommandRequest{category, name, true}, nullptr))
            << name << ": a read-only preset has the item disabled";
    }

    // The real dialog, cancelled: titled for a preset, nothing renamed.
    ZorvGetHeadlessUI().reset();
    EXPECT_TRUE(beta->interpretCommand(CommandRequest{"Presets", "Rename", false}, nullptr));
    // No reply was scripted, so the dialog closes as cancelled. The command still counts as
    // handled, but the file keeps its name.
    const ShownUI* dialog = ZorvGetHeadlessUI().lastShown("dialog");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->text, "Rename Preset");
    EXPECT_TRUE(exists(std::string(kFolder) + "beta.preset"));

    bool (*const saved)(IPreset&, String&) = PresetNode::runPresetRename;
    PresetNode::runPresetRename = &renameScripted;
    renamedTo = "Gamma";
    EXPECT_TRUE(beta->interpretCommand(CommandRequest{"Presets", "Rename", false}, nullptr));
    // Restored right after the one call that needs the replacement, before the checks below can
    // end the test early.
    PresetNode::runPresetRename = saved;
    (void)ZorvGetSignalHandler().pump();
    EXPECT_TRUE(exists(std::string(kFolder) + "Gamma.preset"));
    EXPECT_FALSE(exists(std::string(kFolder) + "beta.preset"));
    EXPECT_TRUE(node("Gamma")) << tree();
    EXPECT_EQ(focusing->focused, "Gamma") << "the renamed node is selected in the tree";
}

TEST_F(PresetNodesFixture, DeletingPresetsAsksOnceWithTwentyTitles) {
    // More presets than the question lists by name. The numbers are padded to two digits, so the
    // order by title is also the order by number: P01 to P25.
    for (int i = 1; i <= 25; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "Many/P%02d.preset", i);
        storePresetFile(std::string(kFolder) + name);
    }
    manager().updatePresets(false);
    // One line break after the question and one before each title leave an empty line between
    // them. Only the first 20 of the 25 titles are listed; the dots in the last line represent the
    // other five.
    std::string expected = "Do you want to delete these presets?\n";
    for (int i = 1; i <= 20; i++) {
        char title[16];
        std::snprintf(title, sizeof title, "\nP%02d", i);
        expected += title;
    }
    expected += "\n...";
    struct Case {
        const char* what;
        std::int32_t reply; // 0 yes, 1 no
        bool deleted;
    } const cases[] = {{"declined", 1, false}, {"confirmed", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (container) {
            browser->getTreeRoot()->removeNode(container);
            container = nullptr;
        }
        show();
        ZorvGetHeadlessUI().reset();
        ZorvGetHeadlessUI().addReply(ScriptedReply{"question", "", -1, c.reply, ""});
        auto remover = makeRef<NodeRemover>(*browser);
        for (int i = 1; i <= 25; i++) {
            char path[32];
            std::snprintf(path, sizeof path, "Many/P%02d", i);
            PresetNode* found = node(path);
            ASSERT_TRUE(found) << path;
            remover->addNode(found);
        }
        // The first call only checks, the second one removes and asks the question, which the
        // scripted reply answers: 1 declines, 0 confirms.
        EXPECT_TRUE(remover->perform(true));
        EXPECT_TRUE(remover->perform(false));
        const ShownUI* question = ZorvGetHeadlessUI().lastShown("question");
        ASSERT_TRUE(question);
        EXPECT_EQ(question->text, expected);
        // Nothing may stay pending even when the user declined. Nodes left there would be passed
        // on to other handlers, which could delete them in spite of the answer.
        EXPECT_TRUE(remover->getPending().isEmpty()) << "no other handler deletes them";
        (void)ZorvGetSignalHandler().pump();
        // The folder "Many" exists only through its files, so it has to be gone exactly when they
        // were deleted. The loop below checks the same on disk, file by file.
        EXPECT_EQ(tree().find("Many(") == std::string::npos, c.deleted) << tree();
        for (int i = 1; i <= 25; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "Many/P%02d.preset", i);
            EXPECT_EQ(exists(std::string(kFolder) + name), !c.deleted) << name;
        }
        (void)ZorvGetSignalHandler().pump();
    }
}

} // namespace

} // namespace tz::presetmanagertest

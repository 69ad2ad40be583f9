// The preset browser over a counting mediator and real preset files, factory ones in the installed folder
// and the user's own in the content folder: the origin filter, revealing, navigation, applying, and the
// answers of its popup.
#include "library/presets/browser/PresetBrowser.h"

#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/gui/FindView.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/core/PopupSelector.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/StockControls.h"
#include "library/browser/core/BrowserModels.h"
#include "library/presets/browser/PresetNode.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/manager/PresetMediator.h"
#include "library/presets/manager/tests/PresetManagerTesting.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tz::presetmanagertest::browsertest {
namespace {

using Texts = std::vector<std::string>;

/** The titles of the node's children, in order. */
Texts titlesOf(PresetBrowserRootNode& node) {
    Texts titles;
    for (Object* child : node.getChildren().getItems())
        titles.push_back(static_cast<BrowserNode*>(child)->getTitle().toUTF8());
    return titles;
}

/** The mediator of the category Synth over a text document; counts the restores. */
class Mediator : public PresetMediatorBase {
public:
    bool getPresetMetaInfo(Attributes& meta) override {
        Attributes::setString(meta, MetaInfo::kClassCategory, String(category.c_str()));
        return true;
    }
    IUnknown* getPresetTarget() override { return static_cast<IStorable*>(target.get()); }
    bool restorePreset(IPreset& preset) override {
        restored.push_back(preset.getPresetName().toUTF8());
        return PresetMediatorBase::restorePreset(preset);
    }

    ObjectRef<Document> target = makeRef<Document>();
    Texts restored;
    std::string category = "Synth";
};

class BrowserFixture : public ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        ZorvResetGUI();
        ZorvGetGUI().setBackend(backend);
        ZorvGetGUI().startup(nullptr);
        registerItemViews();
        ZorvGetHeadlessUI().reset();
        metaInfo->removeAll();
        Attributes::setString(*metaInfo, MetaInfo::kClassCategory, String("Synth"));
        for (const char* name : {"F1", "F2"})
            storePresetFile(std::string("installed/Presets/(Unknown Vendor)/") + name + ".preset");
        for (const char* name : {"U1", "U2"})
            storePresetFile(std::string("content/Presets/(Unknown Vendor)/") + name + ".preset");
        setPresetWorkerPool(pool.get());
        (void)presetManagerInstance();
        presetManagerObject()->setIndexStore(store.get());
        manager().updatePresets(false);
        pool->runAll();
        startPresetComponents();
        startPresetBrowser();
        component = makeRef<PresetComponent>(mediator.get());
    }
    void TearDown() override {
        browser = nullptr;
        component = nullptr;
        setPresetComponentHooks(nullptr);
        ZorvGetHeadlessUI().reset();
        pool->cancelAll();
        setPresetWorkerPool(nullptr);
        if (PresetManager* made = presetManagerObject()) made->setIndexStore(nullptr);
        unregisterItemViews();
        ManagerFixture::TearDown();
        ZorvResetGUI();
    }

    PresetBrowser& make(std::uint32_t options = PresetComponent::kPresetFilter) {
        component->setOptions(options);
        (void)component->getObject("PresetBrowser", IUnknown::iid);
        browser = dynamic_cast<PresetBrowser*>(component->getPresetBrowser());
        EXPECT_TRUE(browser) << "the component makes its browser through the hook";
        // The presets are listed at once rather than by the worker pool.
        if (auto* root = dynamic_cast<PresetBrowserRootNode*>(
                static_cast<BrowserNode*>(browser->getTreeRoot()->getChildren().at(0)))) {
            root->getQuery().synchronous = true;
            browser->refreshNode(root, true);
        }
        return *browser;
    }
    IParameter* param(std::int32_t tag) { return browser->findParameterByTag(tag); }
    /** The titles the views would list below "Presets", in order. */
    Texts listed() {
        Texts titles;
        BrowserNode* root = browser->findNodeByPath(PresetBrowser::kRootPath, true, false);
        if (!root) return titles;
        ObjectArray list;
        browser->getNodeTree().collectShownNodes(list, *root, kSubAll);
        for (Object* item : list.getItems())
            titles.push_back(static_cast<BrowserNode*>(item)->getTitle().toUTF8());
        return titles;
    }
    void restore(const std::string& path) {
        ObjectRef<IPreset> preset = manager().openPreset(fileUrl(path));
        ASSERT_TRUE(preset) << path;
        ASSERT_TRUE(component->restorePreset(preset.get()));
        mediator->restored.clear();
    }
    std::string current() {
        return browser->getCurrentPreset() ? browser->getCurrentPreset()->getPresetName().toUTF8() : "";
    }

    ObjectRef<ManualPool> pool = makeRef<ManualPool>();
    ObjectRef<PresetDescriptorStore> store =
        makeRef<PresetDescriptorStore>(Url::makeMemoryUrl(String("tests"), String("browser")));
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<Mediator> mediator = makeRef<Mediator>();
    ObjectRef<PresetComponent> component;
    PresetBrowser* browser = nullptr; // a child of the component
};

TEST_F(BrowserFixture, TheFilterModesListTheirPresetsAndEnableEditModeOnlyForTheUsersOwn) {
    struct Case {
        std::int32_t mode;
        Texts titles;
        bool editEnabled;
    };
    make();
    for (const Case& c : {Case{0, {"F1", "F2"}, false}, Case{1, {"U1", "U2"}, true}, Case{2, {}, false}}) {
        param(PresetBrowser::kEditMode)->setValue(Variant(c.mode == 1), true);
        param(PresetBrowser::kPresetFilter)->setValue(Variant(c.mode), true);
        EXPECT_EQ(listed(), c.titles) << "mode " << c.mode;
        EXPECT_EQ(param(PresetBrowser::kEditMode)->isEnabled(), c.editEnabled) << "mode " << c.mode;
        if (!c.editEnabled) {
            EXPECT_FALSE(param(PresetBrowser::kEditMode)->getValue().asBool()) << "mode " << c.mode;
        }
        ASSERT_TRUE(browser->getModeFilter());
        auto container = makeRef<PresetContainerNode>(String("Other"), metaInfo.get());
        EXPECT_TRUE(browser->getModeFilter()->matches(container->asUnknown())) << "containers stay";
    }
}

// The node filter and a search's result filter hold the mode filter: a search may ask it after the
// browser and its component have gone.
TEST_F(BrowserFixture, TheModeFilterOutlivesTheComponentThatMadeIt) {
    make();
    ObjectRef<PresetModeFilter> filter = retainRef(browser->getModeFilter());
    ASSERT_TRUE(filter);
    ObjectRef<IPreset> preset = manager().openPreset(fileUrl("installed/Presets/(Unknown Vendor)/F1.preset"));
    ASSERT_TRUE(preset);
    ASSERT_TRUE(filter->matchesPreset(*preset)) << "a factory preset while the component lives";
    browser = nullptr;
    component = nullptr;
    EXPECT_FALSE(filter->matchesPreset(*preset)) << "without its component no preset is a factory one";
}

// A popup or a search may hold the browser after its component has gone: it then shows nothing and
// applies nothing.
TEST_F(BrowserFixture, ABrowserHeldAfterItsComponentShowsNothing) {
    make();
    ObjectRef<PresetBrowser> held = retainRef(browser);
    browser = nullptr;
    component = nullptr;
    EXPECT_EQ(held->getOwner(), nullptr);
    EXPECT_EQ(held->createView(Point(0, 0), Point(600, 600)), nullptr);
    held->closed(PresetBrowser::kAccept);
}

TEST_F(BrowserFixture, RevealingAUserPresetSwitchesTheFactoryFilter) {
    make();
    EXPECT_EQ(param(PresetBrowser::kPresetFilter)->getValue().asInt(), 0);
    ASSERT_TRUE(browser->createView(Point(0, 0), Point(600, 600)));
    // Restoring on its own the component reveals the preset in its open browser.
    restore("content/Presets/(Unknown Vendor)/U2.preset");
    EXPECT_EQ(param(PresetBrowser::kPresetFilter)->getValue().asInt(), 1);
    EXPECT_EQ(current(), "U2");
    EXPECT_EQ(browser->getAppliedPreset(), browser->getCurrentPreset());
    browser->closed(PresetBrowser::kCancel);
}

// A browser whose view is not open is left alone by restoring and storing: the colour picker stores its
// palettes with the popup closed.
TEST_F(BrowserFixture, AClosedBrowserRevealsNothing) {
    make();
    restore("content/Presets/(Unknown Vendor)/U2.preset");
    EXPECT_EQ(param(PresetBrowser::kPresetFilter)->getValue().asInt(), 0);
    EXPECT_EQ(current(), "");
    ASSERT_TRUE(component->storeCurrentPreset(PresetComponent::kStoreUpdate, ""));
    EXPECT_EQ(param(PresetBrowser::kPresetFilter)->getValue().asInt(), 0);
    EXPECT_EQ(current(), "");
    ASSERT_TRUE(browser->createView(Point(0, 0), Point(600, 600)));
    ASSERT_TRUE(component->storeCurrentPreset(PresetComponent::kStoreUpdate, ""));
    EXPECT_EQ(param(PresetBrowser::kPresetFilter)->getValue().asInt(), 1) << "open, it reveals the update";
    EXPECT_EQ(current(), "U2");
    browser->closed(PresetBrowser::kCancel);
    EXPECT_FALSE(browser->isViewOpen()) << "the popup's tree goes with it";
}

// A root that has lost its last preset shows the placeholder, which the next preset replaces, also one
// filed into a new sub folder.
TEST_F(BrowserFixture, APresetAddedToAnEmptyListRemovesThePlaceholder) {
    struct Case {
        const char* subFolder;
        const char* name;
        Texts titles;
    };
    for (const Case& c : {Case{"", "Palette", {"Palette"}}, Case{"Autumn", "Palette", {"Autumn"}}}) {
        component = makeRef<PresetComponent>(mediator.get());
        make(0); // without a filter, as the colour picker's
        auto* root = dynamic_cast<PresetBrowserRootNode*>(
            browser->findNodeByPath(PresetBrowser::kRootPath, true, false));
        ASSERT_TRUE(root);
        auto children = [root] { return titlesOf(*root); };
        for (const char* path :
             {"installed/Presets/(Unknown Vendor)/F1.preset", "installed/Presets/(Unknown Vendor)/F2.preset",
              "content/Presets/(Unknown Vendor)/U1.preset", "content/Presets/(Unknown Vendor)/U2.preset",
              "content/Presets/(Unknown Vendor)/Palette.preset"}) {
            if (ObjectRef<IPreset> preset = exists(path) ? manager().openPreset(fileUrl(path)) : nullptr)
                root->removePreset(*preset);
        }
        ASSERT_EQ(children(), (Texts{PresetBrowserRootNode::kNoPresets})) << c.subFolder;
        Attributes::setString(*metaInfo, MetaInfo::kSubFolder, String(c.subFolder));
        const std::string folder = *c.subFolder ? std::string(c.subFolder) + "/" : std::string();
        ObjectRef<IPreset> stored = manager().openPreset(
            storePresetFile("content/Presets/(Unknown Vendor)/" + folder + c.name + ".preset"));
        metaInfo->removeAttribute(MetaInfo::kSubFolder);
        ASSERT_TRUE(stored) << c.subFolder;
        root->addPreset(*stored);
        EXPECT_EQ(children(), c.titles) << c.subFolder;
    }
}

// The colour picker stores its first palette with the popup closed; the popup opened again lists it.
TEST_F(BrowserFixture, AStoreIntoAnEmptyListShowsThePreset) {
    for (const char* folder : {"installed/Presets/(Unknown Vendor)", "content/Presets/(Unknown Vendor)"}) {
        std::filesystem::remove_all(at(folder));
        std::filesystem::create_directories(at(folder));
    }
    manager().updatePresets(false);
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    make(0);
    auto* root =
        dynamic_cast<PresetBrowserRootNode*>(browser->findNodeByPath(PresetBrowser::kRootPath, true, false));
    ASSERT_TRUE(root);
    auto children = [root] { return titlesOf(*root); };
    ASSERT_TRUE(browser->createView(Point(0, 0), Point(600, 600)));
    EXPECT_EQ(children(), (Texts{PresetBrowserRootNode::kNoPresets}));
    browser->closed(PresetBrowser::kCancel);
    component->setPresetName(String("Palette"));
    ASSERT_TRUE(component->storeCurrentPreset(PresetComponent::kStoreUpdate, ""));
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    ASSERT_TRUE(browser->createView(Point(0, 0), Point(600, 600)));
    EXPECT_EQ(children(), (Texts{"Palette"}));
    EXPECT_EQ(listed(), (Texts{"Palette"}));
    browser->closed(PresetBrowser::kCancel);
}

TEST_F(BrowserFixture, AStoreOfASimplePresetIntoAnEmptyListShowsThePreset) {
    const FileType type("Palette", "colorpalette", "application/x.test-palette");
    auto handler = makeRef<SimplePresetHandler>(type);
    handler->setSubFolder(String("Color Palettes"));
    handler->setCategory(String("ColorPalette"));
    handler->setClassName(String("Color Palette"));
    registerSimplePresetHandler(handler.get());
    mediator->category = "ColorPalette";
    component = makeRef<PresetComponent>(mediator.get());
    component->setPresetMimeType("application/x.test-palette");
    make(0);
    auto* root =
        dynamic_cast<PresetBrowserRootNode*>(browser->findNodeByPath(PresetBrowser::kRootPath, true, false));
    ASSERT_TRUE(root);
    root->getQuery().synchronous = false; // as in the program: listed by the worker pool
    browser->refreshNode(root, true);
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    ASSERT_TRUE(browser->createView(Point(0, 0), Point(600, 600)));
    EXPECT_EQ(titlesOf(*root), (Texts{PresetBrowserRootNode::kNoPresets}));
    browser->closed(PresetBrowser::kCancel);
    component->setPresetName(String("Palette"));
    ASSERT_TRUE(component->storeCurrentPreset(PresetComponent::kStoreUpdate, ""));
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    pool->runAll();
    (void)ZorvGetSignalHandler().pump();
    ASSERT_TRUE(browser->createView(Point(0, 0), Point(600, 600)));
    EXPECT_EQ(titlesOf(*root), (Texts{"Palette"}));
    EXPECT_EQ(listed(), (Texts{"Palette"}));
    browser->closed(PresetBrowser::kCancel);
    // A picker opened later makes a new component, whose browser lists the stored palette too.
    component = makeRef<PresetComponent>(mediator.get());
    component->setPresetMimeType("application/x.test-palette");
    make(0);
    EXPECT_EQ(listed(), (Texts{"Palette"}));
}

TEST_F(BrowserFixture, NextAndPreviousStepThroughThePresetsAndStopAtTheEnds) {
    make();
    restore("installed/Presets/(Unknown Vendor)/F1.preset");
    auto run = [this](const char* name) {
        return browser->interpretCommand(CommandRequest{PresetBrowser::kCategory, name, false, nullptr});
    };
    EXPECT_TRUE(run("Next"));
    EXPECT_EQ(current(), "F2");
    EXPECT_EQ(mediator->restored, (Texts{"F2"}));
    EXPECT_TRUE(run("Next"));
    EXPECT_EQ(mediator->restored, (Texts{"F2"})) << "nothing after the last";
    EXPECT_TRUE(run("Previous"));
    EXPECT_EQ(mediator->restored, (Texts{"F2", "F1"}));
    browser->navigationDisabled = true;
    EXPECT_FALSE(run("Next")) << "not handled while navigation is disabled";
    EXPECT_EQ(mediator->restored, (Texts{"F2", "F1"}));
}

TEST_F(BrowserFixture, ClicksAndTheApplyKeyApplyEveryTimeWhileClosingAppliesOnce) {
    make();
    restore("installed/Presets/(Unknown Vendor)/F1.preset");
    browser->reset();
    ASSERT_EQ(current(), "F1");
    BrowserNode* node = browser->findNodeByPath("root/Presets/F1", true, false);
    ASSERT_TRUE(node);
    for (int click = 0; click < 2; click++)
        (void)browser->activateNode(node, "", nullptr);
    EXPECT_EQ(mediator->restored, (Texts{"F1", "F1"}));
    KeyEvent key;
    key.keyCode = kKeySpace;
    EXPECT_EQ(browser->keyDown(key), PresetBrowser::kHandled);
    EXPECT_EQ(mediator->restored, (Texts{"F1", "F1", "F1"}));
    browser->closed(PresetBrowser::kAccept);
    EXPECT_EQ(mediator->restored, (Texts{"F1", "F1", "F1"})) << "already applied";
    EXPECT_FALSE(param(PresetBrowser::kEditMode)->getValue().asBool());
}

TEST_F(BrowserFixture, AClickOnAFolderAppliesNothing) {
    storeKit("installed/Presets/(Unknown Vendor)/Drums.multipreset"); // its row opens to its parts
    manager().updatePresets(false);
    make();
    restore("installed/Presets/(Unknown Vendor)/F1.preset");
    browser->reset();
    ASSERT_EQ(current(), "F1");
    BrowserNode* folder = browser->findNodeByPath("root/Presets/Drums", true, false);
    ASSERT_TRUE(folder && folder->isFolder());
    (void)browser->activateNode(folder, "", nullptr);
    EXPECT_TRUE(mediator->restored.empty()) << "the user's changes stay";
}

TEST_F(BrowserFixture, TheAppliedPresetOutlivesTheNodesThatShowedIt) {
    make();
    restore("installed/Presets/(Unknown Vendor)/F1.preset");
    browser->reset();
    ASSERT_EQ(current(), "F1");
    // Listing anew replaces the nodes and their preset objects.
    browser->refreshNode(browser->findNodeByPath(PresetBrowser::kRootPath, true, false), false);
    ASSERT_TRUE(browser->getAppliedPreset());
    EXPECT_EQ(browser->getAppliedPreset()->getPresetName().toUTF8(), "F1");
}

TEST_F(BrowserFixture, ThePopupAnswersByOptionsResultFlagsAndKeys) {
    make();
    struct Case {
        const char* what;
        bool singleClick;
        bool result;
        std::int32_t keyCode; // 0: a press
        std::uint32_t keys;
        std::int32_t answer;
    };
    const Case cases[] = {
        {"press, single click, result", true, true, 0, kLeftButton, PresetBrowser::kAccept},
        {"press, single click, right button", true, true, 0, kRightButton, PresetBrowser::kPass},
        {"press, single click, no result", true, false, 0, kLeftButton, PresetBrowser::kPass},
        {"press without single click", false, true, 0, kLeftButton, PresetBrowser::kPass},
        {"return with result", false, true, kKeyReturn, 0, PresetBrowser::kAccept},
        {"enter without result", false, false, kKeyEnter, 0, PresetBrowser::kPass},
        {"escape", false, false, kKeyEscape, 0, PresetBrowser::kCancel},
        {"space", false, true, kKeySpace, 0, PresetBrowser::kHandled},
        {"repeated space", false, true, kKeySpace, kRepeatKey, PresetBrowser::kPass},
        {"another key", false, true, kKeyTab, 0, PresetBrowser::kPass},
    };
    restore("installed/Presets/(Unknown Vendor)/F1.preset");
    for (const Case& c : cases) {
        browser->reset();
        if (!c.result) browser->onNodeRemoved(browser->findNodeByPath("root/Presets/F1", true, false));
        browser->setFlag(PopupClientBase::kCloseOnPress, c.singleClick);
        std::int32_t answer = 0;
        if (c.keyCode == 0) {
            answer = browser->mouseDown(MouseEvent::make(MouseEvent::kDown, Point(1, 1), c.keys), nullptr);
        } else {
            KeyEvent key;
            key.keyCode = c.keyCode;
            key.keys = c.keys;
            answer = browser->keyDown(key);
        }
        EXPECT_EQ(answer, c.answer) << c.what;
    }
    WheelEvent wheel;
    wheel.delta = -1;
    EXPECT_EQ(browser->mouseWheel(wheel), PresetBrowser::kAccept);
}

TEST_F(BrowserFixture, ThePopupViewIsTheFormWithinBothLimits) {
    make();
    IView* view = browser->createView(Point(0, 0), Point(kNoSizeLimit, kNoSizeLimit));
    ASSERT_TRUE(view) << "the form comes from the default theme";
    EXPECT_EQ(view->getSize().width(), 300);
    EXPECT_TRUE(browser->getFlags() & PopupClientBase::kCloseOnRelease);
    // The tree takes the form's look: without a style of its own it was a white panel in a dark program.
    IView* list = findNamedView(view, PresetBrowser::kListHolder);
    ASSERT_TRUE(list && list->countChildren() == 1);
    Variant formStyle, treeStyle;
    ASSERT_TRUE(view->getProperty(formStyle, kViewVisualStyle));
    ASSERT_TRUE(list->getChild(0)->getProperty(treeStyle, kViewVisualStyle));
    EXPECT_TRUE(isSameObject(treeStyle.asUnknown(), formStyle.asUnknown()));
    struct Case {
        const char* what;
        Point ownMin, ownMax, askedMin, askedMax;
        std::int32_t width;
        Point min, max;
    };
    const Case cases[] = {
        {"overlapping", {200, 0}, {400, 900}, {300, 0}, {600, 900}, 300, {300, 0}, {400, 900}},
        {"empty: the larger minimum", {500, 0}, {600, 900}, {100, 0}, {400, 900}, 500, {500, 0}, {500, 900}},
    };
    for (const Case& c : cases) {
        view->setSizeLimits(c.ownMin, c.ownMax);
        view->setSize(Rect::fromSize(0, 0, 250, 400), 0);
        PresetBrowser::fitPopupView(*view, c.askedMin, c.askedMax);
        Point min, max;
        view->getSizeLimits(min, max);
        EXPECT_EQ(view->getSize().width(), c.width) << c.what;
        EXPECT_EQ(min.x, c.min.x) << c.what;
        EXPECT_EQ(max.x, c.max.x) << c.what;
    }
    component->setEnabled(false);
    EXPECT_EQ(browser->createView(Point(0, 0), Point(600, 600)), nullptr) << "a disabled owner shows none";
}

// The colour picker's component has no origin filter: its popup shows no filter controls, binds every
// control it shows, and its tree starts at the presets rather than at a row of the browser's own name.
TEST_F(BrowserFixture, ThePopupShowsTheFilterOnlyWhereTheBrowserHasOne) {
    registerStockControls();
    struct Case {
        const char* what;
        std::uint32_t options;
        bool filter;
    };
    const Case cases[] = {
        {"with the filter", PresetComponent::kPresetFilter, true},
        {"without, as in the colour picker", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        component = makeRef<PresetComponent>(mediator.get());
        make(c.options);
        DebugCapture capture;
        IView* view = browser->createView(Point(0, 0), Point(kNoSizeLimit, kNoSizeLimit));
        ASSERT_TRUE(view);
        EXPECT_EQ(capture.output(), "") << "every control finds its parameter";
        IView* header = findNamedView(view, PresetBrowser::kHeaderHolder);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->countChildren(), c.filter ? 1 : 0);
        IView* list = findNamedView(view, PresetBrowser::kListHolder);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->getSize().top, c.filter ? 28 : 0) << "without the filter the tree takes its place";
        IItemView* tree = browser->getViews().getTreeView();
        ASSERT_TRUE(tree);
        ItemIndex first;
        ASSERT_TRUE(tree->getRowAt(first, Point(60, 2)));
        BrowserNode* node = browser->getViews().getTreeModel()->resolveNode(first);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->getTitle().toUTF8(), "Presets");
        browser->closed(PresetBrowser::kCancel);
    }
    unregisterStockControls();
}

// The colour picker's popup on its first opening has no current preset whose reveal would open "Presets":
// it opens on the presets all the same, also after its tree restored the browser's view state (which closes
// what no stored state opens) and while they would be listed in the background, and on the placeholder when
// there are none.
TEST_F(BrowserFixture, APopupWithoutACurrentPresetOpensOnThePresets) {
    registerStockControls();
    const auto rows = [this] {
        Texts titles;
        IItemView* tree = browser->getViews().getTreeView();
        for (std::int32_t row = 0; tree && row < tree->countRows(); row++) {
            ItemIndex item;
            const Point at(60, row * tree->getRowHeight() + 2);
            BrowserNode* node =
                tree->getRowAt(item, at) ? browser->getViews().getTreeModel()->resolveNode(item) : nullptr;
            titles.push_back(node ? node->getTitle().toUTF8() : std::string("?"));
        }
        return titles;
    };
    struct Case {
        const char* what;
        bool emptied;
        Texts rows;
    };
    for (const Case& c : {Case{"presets", false, {"Presets", "F1", "F2", "U1", "U2"}},
                          Case{"none", true, {"Presets", PresetBrowserRootNode::kNoPresets}}}) {
        SCOPED_TRACE(c.what);
        if (c.emptied) {
            for (const char* folder :
                 {"installed/Presets/(Unknown Vendor)", "content/Presets/(Unknown Vendor)"})
                std::filesystem::remove_all(at(folder));
            manager().updatePresets(false);
        }
        component = makeRef<PresetComponent>(mediator.get());
        component->setOptions(0);
        (void)component->getObject("PresetBrowser", IUnknown::iid);
        browser = dynamic_cast<PresetBrowser*>(component->getPresetBrowser());
        ASSERT_TRUE(browser);
        for (int opening = 0; opening < 2; opening++) {
            ASSERT_TRUE(browser->createView(Point(0, 0), Point(kNoSizeLimit, kNoSizeLimit)));
            browser->opened();
            Message restore{MutableCString("restoreState")}; // as the popup's tree posts it once attached
            browser->notify(nullptr, restore);
            pool->runAll();
            (void)ZorvGetSignalHandler().pump();
            EXPECT_EQ(rows(), c.rows) << "opening " << opening;
            browser->closed(PresetBrowser::kCancel);
        }
    }
    unregisterStockControls();
}

TEST_F(BrowserFixture, OpeningAndClosingTellTheComponentAndItsChildren) {
    make();
    struct Listener : public Object {
        void notify(ISubject*, IMessage& message) override {
            std::string text = message.getID().str();
            if (message.getArgCount() > 0) text += " " + std::to_string(message.getArg(0).asInt());
            heard.push_back(text);
        }
        Texts heard;
    };
    auto listener = makeRef<Listener>();
    component->addObserver(listener.get());
    browser->opened();
    browser->closed(PresetBrowser::kAccept);
    browser->closed(PresetBrowser::kCancel);
    component->removeObserver(listener.get());
    Texts expected{"presetBrowserOpened", "presetBrowserClosed 1", "presetBrowserClosed 0"};
    Texts heard;
    for (const std::string& text : listener->heard)
        if (text.rfind("presetBrowser", 0) == 0) heard.push_back(text);
    EXPECT_EQ(heard, expected);
}

} // namespace
} // namespace tz::presetmanagertest::browsertest

namespace tz::presetmanagertest::browsertest {
namespace {

/** The component's browser control in a window, with the popup selector registered. */
class ControlFixture : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        registerPopupSelector();
        window = adoptRef(ZorvGetGUI().createWindow(Rect(0, 0, 400, 600), 1));
        ASSERT_TRUE(window);
        id = NativeView::from(window.get())->windowState()->id;
    }
    void TearDown() override {
        if (window) ZorvGetGUI().closeWindow(window.get());
        window = nullptr;
        unregisterPopupSelector();
        BrowserFixture::TearDown();
    }
    /** Presses the control at (10, 10) in the window, with the input queued for its popup; the texts the
        component heard about the browser. */
    Texts pressControl(const std::vector<BackendEvent>& popupInput) {
        struct Listener : public Object {
            void notify(ISubject*, IMessage& message) override {
                const std::string text = message.getID().str();
                if (text.rfind("presetBrowser", 0) != 0) return;
                heard.push_back(message.getArgCount() > 0
                                    ? text + " " + std::to_string(message.getArg(0).asInt())
                                    : text);
            }
            Texts heard;
        };
        auto listener = makeRef<Listener>();
        component->addObserver(listener.get());
        backend->inject(test::pressAt(id, Point(10, 10)));
        for (const BackendEvent& event : popupInput)
            backend->inject(event);
        ZorvGetGUI().runPass();
        component->removeObserver(listener.get());
        return listener->heard;
    }

    ObjectRef<IView> window;
    WindowId id = 0;
};

// The control under the pointer opens the browser's form as a popup; the apply key applies the current
// preset at once, and the popup closes when its input ends.
TEST_F(ControlFixture, TheControlOpensTheBrowserPopupWhoseApplyKeyApplies) {
    make();
    restore("installed/Presets/(Unknown Vendor)/F2.preset");
    ObjectRef<IView> control = adoptRef(component->makeView("PresetBrowser", Variant(), Rect(0, 0, 40, 20)));
    ASSERT_TRUE(control);
    window->addChild(control);
    const Texts heard = pressControl(
        {test::keyInput(id, KeyEvent::kDown, kKeySpace), test::keyInput(id, KeyEvent::kUp, kKeySpace)});
    EXPECT_EQ(heard, (Texts{"presetBrowserOpened", "presetBrowserClosed 0"}));
    EXPECT_EQ(mediator->restored, (Texts{"F2"}));
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    EXPECT_FALSE(browser->isViewOpen());
}

// The component's preset revealed on opening stays the current one after the popup's tree has attached
// (which restores the browser's stored view state a pass after the popup opened).
TEST_F(ControlFixture, ThePopupKeepsTheComponentsPresetCurrent) {
    make();
    restore("installed/Presets/(Unknown Vendor)/F2.preset");
    ObjectRef<IView> control = adoptRef(component->makeView("PresetBrowser", Variant(), Rect(0, 0, 40, 20)));
    ASSERT_TRUE(control);
    window->addChild(control);
    (void)pressControl({});
    EXPECT_EQ(current(), "F2");
}

// A wheel turned over the open popup reaches the browser through the popup's frame: towards the user the
// next preset, away from the user the previous one, applied at once; the popup stays open.
TEST_F(ControlFixture, TheWheelOverThePopupAppliesTheNeighbourPreset) {
    struct Case {
        const char* start;
        std::int32_t direction;
        Texts restored;
    };
    make();
    ObjectRef<IView> control = adoptRef(component->makeView("PresetBrowser", Variant(), Rect(0, 0, 40, 20)));
    ASSERT_TRUE(control);
    window->addChild(control);
    for (const Case& c : {Case{"F1", WheelEvent::kDown, {"F2"}}, Case{"F2", WheelEvent::kUp, {"F1"}}}) {
        restore(std::string("installed/Presets/(Unknown Vendor)/") + c.start + ".preset");
        // The popup opens below the control.
        const Texts heard = pressControl({test::wheelAt(id, Point(100, 100), c.direction)});
        EXPECT_EQ(heard, (Texts{"presetBrowserOpened", "presetBrowserClosed 0"})) << c.start;
        EXPECT_EQ(mediator->restored, c.restored) << c.start;
    }
}

// Without a popup selector the press opens nothing and applies nothing.
TEST_F(ControlFixture, WithoutASelectorThePressOpensNothing) {
    make();
    unregisterPopupSelector();
    ObjectRef<IView> control = adoptRef(component->makeView("PresetBrowser", Variant(), Rect(0, 0, 40, 20)));
    ASSERT_TRUE(control);
    window->addChild(control);
    EXPECT_TRUE(pressControl({}).empty());
    registerPopupSelector();
}

} // namespace
} // namespace tz::presetmanagertest::browsertest

namespace tz::presetmanagertest::browsertest {
namespace {

/** The browser's tree in a window, with the text editor. */
class TreeFixture : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        registerStockControls();
        window = adoptRef(ZorvGetGUI().createWindow(Rect(0, 0, 400, 400), 1));
        ASSERT_TRUE(window);
        id = NativeView::from(window.get())->windowState()->id;
        make();
        tree = adoptRef(browser->makeView("TreeView", Variant(), Rect(0, 0, 400, 400)));
        ASSERT_TRUE(tree);
        window->addChild(tree);
    }
    /** The presets of filter mode, in edit mode or not, listed in the tree. */
    void show(std::int32_t mode, bool edit) {
        param(PresetBrowser::kPresetFilter)->setValue(Variant(mode), true);
        param(PresetBrowser::kEditMode)->setValue(Variant(edit), true);
        ZorvGetGUI().runPass(); // the tab restore the attached view posted comes first, as before any input
        browser->expandNode(browser->findNodeByPath(PresetBrowser::kRootPath, true, false));
        ZorvGetGUI().runPass();
    }
    void click(Point at) {
        send(test::pressAt(id, at));
        send(test::releaseAt(id, at));
    }
    void TearDown() override {
        if (window) ZorvGetGUI().closeWindow(window.get());
        tree = nullptr;
        window = nullptr;
        unregisterStockControls();
        BrowserFixture::TearDown();
    }
    /** A point in the title column of the row titled title, or (-1, -1). */
    Point rowOf(const std::string& title) {
        IItemView* view = browser->getViews().getTreeView();
        for (std::int32_t y = 0; view && y < 400; y++) {
            ItemIndex item;
            BrowserNode* node = view->getRowAt(item, Point(60, y))
                                    ? browser->getViews().getTreeModel()->resolveNode(item)
                                    : nullptr;
            Rect row;
            if (node && node->getTitle().toUTF8() == title && view->getRowRect(row, item))
                return Point(60, (row.top + row.bottom) / 2);
        }
        return Point(-1, -1);
    }
    void send(const BackendEvent& event) {
        backend->inject(event);
        ZorvGetGUI().runPass();
    }
    /** The preset files in the user's folder, by name. */
    static Texts userFiles() {
        Texts names;
        for (const auto& entry : std::filesystem::directory_iterator(at("content/Presets/(Unknown Vendor)")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ObjectRef<IView> window;
    ObjectRef<IView> tree;
    WindowId id = 0;
};

// A click on a preset applies that preset, not the one focused before the press.
TEST_F(TreeFixture, AClickAppliesThePresetClicked) {
    restore("installed/Presets/(Unknown Vendor)/F1.preset");
    show(0, false);
    browser->reset();
    ASSERT_EQ(current(), "F1");
    const Point at = rowOf("F2");
    ASSERT_GE(at.y, 0);
    click(at);
    EXPECT_EQ(current(), "F2");
    EXPECT_EQ(mediator->restored, (Texts{"F2"}));
}

struct InPlaceCase {
    const char* what;
    std::int32_t erase; // characters taken from the name's end before typing
    const char* typed;
    std::int32_t endKey;
    Texts files;
};

class InPlaceRename : public TreeFixture, public ::testing::WithParamInterface<InPlaceCase> {};

// In edit mode a click on a preset edits its name in place; the committed name, made unique among the
// presets of its kind, renames the preset's file, and nothing is applied.
TEST_P(InPlaceRename, AClickInEditModeRenamesThePresetInPlace) {
    const InPlaceCase& c = GetParam();
    show(1, true);
    const Point at = rowOf("U1");
    ASSERT_GE(at.y, 0);
    click(at);
    IItemView* view = browser->getViews().getTreeView();
    ASSERT_TRUE(view && view->getEditor()) << "the name is edited in place";
    send(test::keyInput(id, KeyEvent::kDown, kKeyEnd));
    for (std::int32_t i = 0; i < c.erase; i++)
        send(test::keyInput(id, KeyEvent::kDown, kKeyBackspace));
    if (*c.typed) send(test::textInput(id, c.typed));
    send(test::keyInput(id, KeyEvent::kDown, c.endKey));
    (void)ZorvGetSignalHandler().pump();
    EXPECT_EQ(view->getEditor(), nullptr);
    EXPECT_EQ(userFiles(), c.files);
    EXPECT_TRUE(mediator->restored.empty()) << "edit mode applies nothing";
}

INSTANTIATE_TEST_SUITE_P(
    PresetBrowser, InPlaceRename,
    ::testing::Values(
        InPlaceCase{"a commit renames", 0, " Lead", kKeyReturn, {"U1 Lead.preset", "U2.preset"}},
        InPlaceCase{"a taken name is numbered", 1, "2", kKeyReturn, {"U2 (1).preset", "U2.preset"}},
        InPlaceCase{"escape renames nothing", 0, "x", kKeyEscape, {"U1.preset", "U2.preset"}},
        InPlaceCase{"an emptied name is refused", 2, "", kKeyReturn, {"U1.preset", "U2.preset"}},
        InPlaceCase{
            "a name with nothing legal is refused", 2, " . ", kKeyReturn, {"U1.preset", "U2.preset"}}),
    test::CaseName());

} // namespace
} // namespace tz::presetmanagertest::browsertest

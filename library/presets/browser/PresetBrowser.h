// PresetBrowser: the browser a preset component shows its presets in, usually as a popup. It keeps the
// preset of the focused node as the current one, applies it to the component on a click, navigation, key
// or close, filters the presets by origin, and runs the popup form. PresetModeFilter decides the origin
// filter; PresetBrowserRootNode is the container under its root.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/presentation/PlugInClass.h"
#include "framework/controls/core/PopupClientBase.h"
#include "library/browser/core/Browser.h"
#include "library/presets/browser/PresetContainerNode.h"
#include "platform/base/UID.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class IPreset;
class IView;
class PresetComponent;

/** Whether a node or a location passes the preset filter: mode 0 factory presets only, 1 only the others,
    any other value none. Preset containers always pass. */
class PresetModeFilter : public Implements<Object, IObjectFilter> {
public:
    PresetModeFilter(PresetComponent* owner, std::int32_t mode);

    bool matches(IUnknown* object) override;
    bool matchesUrl(const Url& url);
    bool matchesPreset(IPreset& preset);
    std::int32_t getMode() const { return mode; }

private:
    /** Weak: the node filter and a search's result filter hold this filter, and a search may still ask
        it after the browser and its component have gone (then no preset counts as a factory one). */
    WeakRef<PresetComponent> owner;
    std::int32_t mode;
};

/** The container "Presets" under the browser's root: presets of one class ID, else of one category, and a
    "(no presets)" placeholder while it has none. */
class PresetBrowserRootNode : public PresetContainerNode {
public:
    /** The placeholder's text before translation (table "Presets"). */
    static constexpr const char* kNoPresets = "(no presets)";

    PresetBrowserRootNode(const String& title, IAttributes* metaInfo, std::uint32_t options = 0);

    void populate() override;
    /** By class ID when metaInfo's parses, else by category. */
    bool acceptsPreset(IAttributes& presetMetaInfo) const override;
    void addPreset(IPreset& preset) override;
    void removePreset(IPreset& preset) override;

    UID classId;
    String category;

private:
    void addPlaceholder();
};

/** Main thread only. */
class PresetBrowser : public Implements<Browser, PopupClientBase> {
    DECLARE_CLASS(PresetBrowser, Browser)
public:
    enum Tags : std::int32_t {
        kPresetName = 200,
        kClassName = 201,
        kCreator = 202,
        kEditMode = 203,
        kPresetFilter = 204,
    };
    static constexpr const char* kCategory = "Presets";
    static constexpr const char* kRootPath = "root/Presets";
    static constexpr const char* kFormName = "Zorv/PresetBrowserPopup";
    /** The form's view the browser puts its tree into. */
    static constexpr const char* kListHolder = "presetList";
    /** The form's view above the tree that takes the form kFiltersForm when the browser has "presetFilter";
        without the filter the tree takes its place. */
    static constexpr const char* kHeaderHolder = "header";
    static constexpr const char* kFiltersForm = "Zorv/PresetBrowserFilters";
    /** The identifier of the title column (a column list takes no empty one). */
    static constexpr const char* kTitleColumn = "title";
    /** A sub-view of this class takes its clicks itself. */
    static constexpr UID kPassThroughViewClass{0x21679C33, 0xD0EA, 0x4368, 0xA0, 0x63, 0x74,
                                               0x9B,       0x9A,   0xF9,   0x50, 0xDB};
    /** The style word the tree and list views of a component's browser start with; the item views read
        its bits. */
    static constexpr std::uint64_t kPresetViewStyle = 0x0028040C;
    /** The style bit the popup adds for its views. */
    static constexpr std::uint64_t kPopupViewStyle = 0x40;
    /** The style bits the component's options kAddBrowserViewStyle and kDropBrowserViewStyle switch. */
    static constexpr std::uint64_t kAddedViewStyle = 0x40000;
    static constexpr std::uint64_t kDroppedViewStyle = 0x8;
    /** The tree view's option bits for browsing, off while the presets are edited (the views read them). */
    static constexpr std::uint64_t kBrowsingTreeOptions = 0x10004;

    explicit PresetBrowser(PresetComponent* owner);
    ~PresetBrowser() override;

    // Component
    bool getProperty(Variant& value, const char* name) const override;
    bool paramChanged(IParameter* parameter) override;
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;
    void notify(ISubject* subject, IMessage& message) override;

    // Browser
    void onNodeRemoved(BrowserNode* node) override;
    void onFocusNodeChanged(BrowserNode* node, bool fromList) override;
    bool activateNode(BrowserNode* node, const char* columnID, const CellEditInfo* info) override;

    /** Leaves search results, clears the selection, forgets the current and applied preset and reveals
        the owner's current preset. */
    void reset();
    /** Focuses the node of the owner's current preset (switching the filter when it hides it). */
    void revealCurrentPreset();
    /** Its popup is open, or a tree or list view shows it. */
    bool isViewOpen() {
        TZ_ASSERT_MAIN_THREAD();
        return popupView || getViews().getTreeView() || getViews().getListView();
    }
    /** Focuses the next (+1) or previous (-1) preset and applies it; true. */
    bool selectNeighbourPreset(std::int32_t direction, bool checkOnly);
    /** Applies the current preset to the owner; unless forced only when it is not the applied one. */
    void applyCurrentPreset(bool force);

    // The popup: the answers of the popup protocol.
    /** Intersects view's own limits with the asked ones (an empty intersection takes the larger minimum as
        both bounds) and keeps its size within them. */
    static void fitPopupView(IView& view, Point minSize, Point maxSize);
    /** The form's view within the limits (no new reference: the browser keeps it while it shows), or
        null. */
    IView* createView(Point minSize, Point maxSize);
    void opened();
    std::int32_t mouseDown(const MouseEvent& event, IView* view);
    std::int32_t keyDown(const KeyEvent& event);
    /** The next preset for a turn towards the user (down or right by a positive delta), else the
        previous; 1. */
    std::int32_t mouseWheel(const WheelEvent& event);
    void closed(std::int32_t result);
    bool hasResult() const {
        TZ_ASSERT_MAIN_THREAD();
        return currentPreset;
    }

    // IPopupSelectorClient
    IUnknown* getPopupObject() override;
    void popupOpened() override { opened(); }
    std::int32_t onPress(const MouseEvent& event) override {
        TZ_ASSERT_MAIN_THREAD();
        return mouseDown(event, popupView.get());
    }
    std::int32_t onRelease(const MouseEvent&, IUnknown*) override { return kPass; }
    std::int32_t onKey(const KeyEvent& event) override;
    std::int32_t onOtherEvent(const GUIEvent& event) override;
    void popupClosed(std::int32_t result) override { closed(result); }
    bool acceptsCurrent(const GUIEvent&) override { return hasResult(); }

    /** The limits the next popup is asked with. */
    Point popupMinSize TZ_GUARDED_BY(theMainThread){0, 0};
    Point popupMaxSize TZ_GUARDED_BY(theMainThread){kNoSizeLimit, kNoSizeLimit};
    bool navigationDisabled = false;

    PresetComponent* getOwner() const {
        TZ_ASSERT_MAIN_THREAD();
        return owner.get();
    }
    IPreset* getCurrentPreset() const {
        TZ_ASSERT_MAIN_THREAD();
        return currentPreset.get();
    }
    IPreset* getAppliedPreset() const {
        TZ_ASSERT_MAIN_THREAD();
        return appliedPreset.get();
    }
    PresetModeFilter* getModeFilter() const {
        TZ_ASSERT_MAIN_THREAD();
        return modeFilter.get();
    }
    /** Declares "Next" and "Previous" (once). */
    static void declareCommands();

protected:
    /** The message to the owner and each of its direct children. */
    void tellOwner(IMessage& message) TZ_REQUIRES(theMainThread);
    /** Focuses node in the list (list in front) or the tree. */
    void focusNode(BrowserNode* node);
    /** Opens "Presets" in the tree, its presets listed at once. */
    void openPresets();
    void installFilter(std::int32_t mode) TZ_REQUIRES(theMainThread);
    /** Edits the name of node's preset in place; each commit renames the preset to a unique name. True
        while the editor is open. */
    bool renameInPlace(BrowserNode& node, const CellEditInfo* info);
    void setEditMode(bool on);
    /** The preset node below "Presets" whose preset lies at location (ignoring case), or null. */
    BrowserNode* findNodeForLocationIn(const Url& location);

    /** Weak: the component owns the browser, but a popup or a search may hold the browser after the
        component has gone. */
    WeakRef<PresetComponent> owner TZ_GUARDED_BY(theMainThread);
    ObjectRef<IPreset> currentPreset TZ_GUARDED_BY(theMainThread);
    /** Counted: a released preset must not pass for a new one at the same address. */
    ObjectRef<IPreset> appliedPreset TZ_GUARDED_BY(theMainThread);
    ObjectRef<PresetModeFilter> modeFilter TZ_GUARDED_BY(theMainThread);
    ObjectRef<IView> popupView TZ_GUARDED_BY(theMainThread);
};

/** Fills the preset component's creation hook: browser, trader and revealing. Main thread. */
void startPresetBrowser();

/** Makes the browser of component as the component asks for it. */
PresetBrowser* createPresetBrowser(PresetComponent& component);

} // namespace tz

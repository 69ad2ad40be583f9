/*
 * Builds and drives a tree of presets that opens as a popup and loads the chosen preset into its
 * PresetComponent. The component reaches it through the hooks installed at startup, and
 * createPresetBrowser shapes it from the component's options and mediator. Focus changes set
 * currentPreset; clicks, keys, the wheel and commands then apply it through applyCurrentPreset,
 * which records it in appliedPreset to avoid needless reloading. A popup session runs through
 * getPopupObject, opened and closed. The filter and edit-mode parameters act through paramChanged,
 * which swaps the node filter or the columns.
 */
#include "library/presets/browser/PresetBrowser.h"
#include "framework/application/gui/FindView.h"

#include "foundation/objects/async/AsyncOperation.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/IPresetMediator.h"
#include "foundation/storage/files/PackageInfo.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/nodes/BrowserNode.h"
#include "library/presets/browser/PresetNode.h"
#include "library/presets/browser/PresetRenamer.h"
#include "library/presets/browser/PresetSearchProvider.h"
#include "library/presets/browser/PresetTrader.h"
#include "library/presets/component/PresetComponent.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/model/Preset.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tz {

namespace {

// Also serves as a mark: addPreset recognises the placeholder row by this title, so every
// placeholder has to be made from it.
TranslatedString noPresetsTitle("Presets", PresetBrowserRootNode::kNoPresets);

/** The preset a node stands for: a preset node's own, or none. */
IPreset* presetOf(IUnknown* object) {
    Object* node = unknown_cast<Object>(object);
    if (!node || !node->canCast(PresetNode::typeInfo)) return nullptr;
    return static_cast<PresetNode*>(node)->getPreset();
}

// A missing preset or missing meta information gives an empty string, so callers can use the
// result to clear a field.
String metaText(IPreset* preset, const char* key) {
    String text;
    if (IAttributes* meta = preset ? preset->getMetaInfo() : nullptr)
        Attributes::readString(*meta, text, key);
    return text;
}

// False covers both an absent class ID and one that does not parse; callers then fall back to the
// class category.
bool parseUID(UID& uid, IAttributes& meta) {
    String text;
    Attributes::readString(meta, text, MetaInfo::kClassID);
    return !text.isEmpty() && uid.fromString(text);
}

/** The mode filter as the search provider's result filter. */
class PresetModeUrlFilter : public Implements<Object, IUrlFilter> {
public:
    explicit PresetModeUrlFilter(PresetModeFilter* filter) : filter(filter) {}
    bool matches(const IUrl& url) const override {
        // A URL that is not a Url object is rejected, because the mode filter can only test that
        // type.
        const auto* location = dynamic_cast<const Url*>(&url);
        return location && filter->matchesUrl(*location);
    }

private:
    ObjectRef<PresetModeFilter> filter;
};

} // namespace

// ---- PresetModeFilter ------------------------------------------------------------------------------------

PresetModeFilter::PresetModeFilter(PresetComponent* owner, std::int32_t mode) : owner(owner), mode(mode) {}

// Containers pass in every mode so that the presets below them stay reachable. A node that is
// neither a container nor a preset node fails.
bool PresetModeFilter::matches(IUnknown* object) {
    Object* node = unknown_cast<Object>(object);
    if (!node) return false;
    if (node->canCast(PresetContainerNode::typeInfo)) return true;
    IPreset* preset = presetOf(object);
    return preset && matchesPreset(*preset);
}

// Opens the preset behind each URL it tests, so it costs more than testing a node. Without a
// manager, or when the preset cannot be opened, the URL does not match.
bool PresetModeFilter::matchesUrl(const Url& url) {
    IPresetManager* manager = presetManagerInstance();
    ObjectRef<IPreset> preset = manager ? manager->openPreset(url) : ObjectRef<IPreset>();
    return preset && matchesPreset(*preset);
}

// Mode 0 keeps factory presets, mode 1 keeps the others, and any other mode matches nothing.
// Without an owner no preset counts as factory, so mode 1 then takes them all.
bool PresetModeFilter::matchesPreset(IPreset& preset) {
    Url location;
    (void)preset.getUrl(location);
    const bool factory = owner && owner->isFactoryPreset(location);
    if (mode == 0) return factory;
    if (mode == 1) return !factory;
    return false;
}

// ---- PresetBrowserRootNode -------------------------------------------------------------------------------

PresetBrowserRootNode::PresetBrowserRootNode(const String& title, IAttributes* metaInfo,
                                             std::uint32_t options)
    : PresetContainerNode(title, metaInfo, options) {}

// Inside a browser the node goes in through the sorted insertion. Without one it is simply added,
// and released here if the node refuses it, since nobody else has taken it over.
void PresetBrowserRootNode::addPlaceholder() {
    auto* placeholder = new BrowserNode(noPresetsTitle.get());
    if (Browser* browser = getBrowser())
        (void)addSortedNode(placeholder, browser);
    else if (!addNode(placeholder))
        placeholder->release();
}

// The inherited populate has to run first, because only then is it known whether the placeholder
// is needed.
void PresetBrowserRootNode::populate() {
    PresetContainerNode::populate();
    if (getChildren().count() == 0 && !addNode(new BrowserNode(noPresetsTitle.get()))) return;
}

// A readable class ID decides alone, even if the categories agree; the category is compared only
// for presets without one.
bool PresetBrowserRootNode::acceptsPreset(IAttributes& presetMetaInfo) const {
    UID other;
    if (parseUID(other, presetMetaInfo)) return other == classId;
    String otherCategory;
    Attributes::readString(presetMetaInfo, otherCategory, MetaInfo::kClassCategory);
    return otherCategory == category;
}

// Exactly two children is the only count at which a placeholder can be left over: the placeholder
// and the preset just added. The checks of type and title keep a real first preset from being
// removed when the second one arrives.
void PresetBrowserRootNode::addPreset(IPreset& preset) {
    PresetContainerNode::addPreset(preset);
    if (getChildren().count() != 2) return;
    auto* first = static_cast<BrowserNode*>(getChildren().at(0));
    if (first && !first->canCast(PresetNode::typeInfo) && first->getTitle() == noPresetsTitle.get())
        removeSortedNode(first, getBrowser());
}

void PresetBrowserRootNode::removePreset(IPreset& preset) {
    // Noted before the removal, so that the placeholder is added only when this very call has
    // emptied the node.
    const bool hadChildren = getChildren().count() > 0;
    PresetContainerNode::removePreset(preset);
    if (hadChildren && getChildren().count() == 0) addPlaceholder();
}

// ---- PresetBrowser ---------------------------------------------------------------------------------------

DEFINE_CLASS_ABSTRACT(PresetBrowser, Browser, "PresetBrowser");

PresetBrowser::PresetBrowser(PresetComponent* owner)
    : Implements<Browser, PopupClientBase>(String("PresetBrowser"), String()), owner(owner) {
    setFlags(kCloseOnRelease);
}

PresetBrowser::~PresetBrowser() = default;

void PresetBrowser::declareCommands() {
    // A static initialiser runs once, so calling declareCommands again does not add the commands a
    // second time.
    static const bool declared = [] {
        for (const char* name : {"Next", "Previous"})
            CommandDefinitionList::instance().add({kCategory, name, "", 0});
        return true;
    }();
    (void)declared;
}

// Answers "canUpdatePreset" itself and passes every other name on. Updating needs a current preset
// that is not a factory one, a selected row and edit mode off; notify and setEditMode signal the
// property when one of these inputs changes.
bool PresetBrowser::getProperty(Variant& value, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    if (name && std::strcmp(name, "canUpdatePreset") == 0) {
        bool can = false;
        if (currentPreset && owner) {
            Url location;
            (void)currentPreset->getUrl(location);
            IParameter* edit = findParameterByTag(kEditMode);
            // The edit parameter counts only while it is enabled, so a value left in a disabled
            // one does not block updating.
            const bool editing = edit && edit->isEnabled() && edit->getValue().asBool();
            bool selected = false;
            // The selection is only read.
            if (IItemView* tree = const_cast<PresetBrowser*>(this)->getViews().getTreeView()) {
                ObjectRef<IItemSelection> selection = adoptRef(tree->getSelection());
                selected = selection && selection->countItems() > 0;
            }
            can = !owner->isFactoryPreset(location) && selected && !editing;
        }
        value = Variant(can);
        return true;
    }
    return Browser::getProperty(value, name);
}

void PresetBrowser::onNodeRemoved(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    // Let go before the inherited handling, while the node can still be asked for its preset;
    // otherwise a later apply could load a preset whose node has left the tree.
    if (currentPreset && node && presetOf(node->asUnknown()) == currentPreset.get()) currentPreset = nullptr;
    Browser::onNodeRemoved(node);
}

// The single place where a focused node becomes currentPreset. Folders, placeholders and a null
// node clear it, and the three text parameters are then emptied as well.
void PresetBrowser::onFocusNodeChanged(BrowserNode* node, bool fromList) {
    TZ_ASSERT_MAIN_THREAD();
    PresetNode* presetNode = nullptr;
    if (node && node->canCast(PresetNode::typeInfo)) {
        presetNode = static_cast<PresetNode*>(node);
    } else if (node && getSearchLink().isSearchResultShown()) {
        // While search results are shown, the focused node is not a preset node itself, so the
        // focused file's location is traced back to the preset node in the tree.
        if (Url* result = getSearchLink().getFocusedSearchResultFile())
            if (BrowserNode* found = findNodeForLocationIn(*result))
                presetNode = found->canCast(PresetNode::typeInfo) ? static_cast<PresetNode*>(found) : nullptr;
    }
    currentPreset.assign(presetNode && !presetNode->isFolder() ? presetNode->getPreset() : nullptr);
    auto setText = [this](std::int32_t tag, const String& text) {
        if (IParameter* p = findParameterByTag(tag)) p->setValue(Variant(text), true);
    };
    setText(kPresetName, currentPreset ? currentPreset->getPresetName() : String());
    setText(kClassName, metaText(currentPreset.get(), MetaInfo::kClassName));
    setText(kCreator, metaText(currentPreset.get(), MetaInfo::kCreator));
    Browser::onFocusNodeChanged(node, fromList);
}

// Compares the location with the URL of each node's own preset, so folders and placeholders
// without a preset never match. Gives null when the root path does not lead to a folder node.
BrowserNode* PresetBrowser::findNodeForLocationIn(const Url& location) {
    BrowserNode* found = findNodeByPath(kRootPath, false, false);
    auto* root = found && found->canCast(FolderNode::typeInfo) ? static_cast<FolderNode*>(found) : nullptr;
    if (!root) return nullptr;
    return root->findNode([&](BrowserNode& node) {
        IPreset* preset = presetOf(node.asUnknown());
        Url url;
        return preset && preset->getUrl(url) && url.isEqual(location, true);
    });
}

// Loads currentPreset into the owner. A forced call, from a click or the space key, loads it again
// even if it is already applied, which throws away changes made since; an unforced one, from
// closing or stepping, skips a preset that is already applied.
void PresetBrowser::applyCurrentPreset(bool force) {
    TZ_ASSERT_MAIN_THREAD();
    if (!currentPreset || !owner) return;
    if (!force && currentPreset == appliedPreset) return;
    // The former state is put back afterwards instead of false, so a call made during another
    // restore does not end that one's marking.
    const bool before = isRestoringFromBrowser();
    setRestoringFromBrowser(true);
    // A reference of its own keeps the preset alive and the same for the whole restore, even if
    // the focus and with it currentPreset change meanwhile.
    const ObjectRef<IPreset> preset = currentPreset;
    const bool restored = owner->restorePreset(preset.get());
    setRestoringFromBrowser(before);
    // After a failed restore appliedPreset stays as it was, so an unforced call can try this
    // preset again.
    if (restored) appliedPreset = preset;
}

// Opens a text editor over the row and returns before the user has finished. The completion
// handler therefore holds the preset itself and not the node, which may be gone by the time the
// edit ends.
bool PresetBrowser::renameInPlace(BrowserNode& node, const CellEditInfo* info) {
    ObjectRef<IPreset> preset = retainRef(presetOf(node.asUnknown()));
    BrowserTreeModel* model = getViews().getTreeModel();
    if (!preset || !model) return false;
    ObjectRef<IAsyncOperation> edit = model->editTextInPopup(preset->getPresetName(), nullptr, info);
    // Each commit renames; an edit that ends without one renames nothing.
    auto renamed = adoptRef(AsyncCompletionHandler::make([preset](IAsyncOperation* operation) {
        if (operation->getState() != IAsyncOperation::kCompleted) return;
        Variant text;
        operation->getResult(text);
        (void)renamePresetUniquely(*preset, text.asString());
    }));
    edit->setCompletionHandler(renamed.get());
    // True only while an editor is really open; activateNode reports this as the press having been
    // used.
    return edit->getState() == IAsyncOperation::kStarted;
}

// In edit mode a press ticks or renames and loads nothing; otherwise it focuses and applies the
// preset. A press with the right button does neither.
bool PresetBrowser::activateNode(BrowserNode* node, const char* columnID, const CellEditInfo* info) {
    TZ_ASSERT_MAIN_THREAD();
    IParameter* edit = findParameterByTag(kEditMode);
    bool editing = false;
    if (edit && edit->getValue().asBool()) {
        // The check column toggles the node's mark, and the row is updated to show it; a press in
        // any other column starts renaming.
        if (columnID && std::strcmp(columnID, PresetNode::kEditSelectionColumn) == 0 && node) {
            node->setChecked(!node->isChecked());
            getNodeTree().updateNodeItems(node);
        } else if (node) {
            editing = renameInPlace(*node, info);
        }
    } else {
        // Activation can come without edit info or event; it then counts as a plain press and
        // applies the preset.
        const GUIEvent* event = info ? info->event : nullptr;
        const bool flagged = event && event->eventClass == kMouseEvent &&
                             (static_cast<const MouseEvent*>(event)->keys & kRightButton);
        // A press reaches the node before its view moves the focus there: the clicked preset is taken first.
        if (!flagged && node && node->canCast(PresetNode::typeInfo) && !node->isFolder() &&
            presetOf(node->asUnknown()) != currentPreset.get())
            focusNode(node);
        // A folder opens or closes: its click applies nothing, and the user's changes stay.
        if (!flagged && !(node && node->isFolder())) applyCurrentPreset(true);
    }
    // An open editor has taken the press.
    return Browser::activateNode(node, columnID, info) || editing;
}

// Puts one filter object to work in both places, the tree and the search results, so that the two
// always agree on which presets are shown.
void PresetBrowser::installFilter(std::int32_t mode) {
    modeFilter = makeRef<PresetModeFilter>(owner.get(), mode);
    ObjectRef<PresetModeFilter> filter = modeFilter;
    // The lambda holds a reference of its own, so the filter lives as long as the node filter that
    // calls it.
    nodeFilter = [filter](BrowserNode& node) { return filter->matches(node.asUnknown()); };
    if (auto* provider = dynamic_cast<PresetSearchProvider*>(searchProvider.get())) {
        auto urlFilter = makeRef<PresetModeUrlFilter>(filter.get());
        provider->setResultFilter(urlFilter.get());
    }
    // Results found under the former filter no longer fit, so they are cleared before the tree is
    // refreshed.
    if (IBrowserSearch* found = getSearchLink().getSearch()) found->clearSearch();
    refreshNode(getTreeRoot(), true);
}

// Leaving edit mode takes away the check marks, so that none is still set when it is entered
// again. Both directions then switch the tree options and replace the columns.
void PresetBrowser::setEditMode(bool on) {
    if (!on)
        for (Object* item : getTreeRoot()->getChildren().getItems())
            if (auto* folder = item->canCast(FolderNode::typeInfo) ? static_cast<FolderNode*>(item) : nullptr)
                (void)folder->findNode([](BrowserNode& node) {
                    if (node.canCast(PresetNode::typeInfo)) node.setChecked(false);
                    // Returning false keeps findNode walking, so the search serves as a visit to
                    // every node below the folder.
                    return false;
                });
    if (on)
        treeViewOptions &= ~kBrowsingTreeOptions;
    else
        treeViewOptions |= kBrowsingTreeOptions;
    ObjectRef<IColumnList> list = adoptRef(ZorvCreateColumnList());
    if (!list) return;
    (void)list->addColumn(kTitleColumn, "", 100, 4);
    // The check column exists only in edit mode; without it activateNode would get no press in
    // that column to toggle a mark.
    if (on) (void)list->addColumn(PresetNode::kEditSelectionColumn, "", 40, 0);
    getViews().setColumns(list.get());
    browserFlags |= kNoColumnOptions;
    // The property depends on edit mode, so whoever shows it has to ask again.
    signalPropertyChanged("canUpdatePreset");
}

// Editing is tied to filter mode 1, which shows the presets that are not factory ones. Going from
// 1 to 0 while editing first switches editing off, then disables its parameter, then installs the
// new filter.
bool PresetBrowser::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter) return false;
    if (parameter->getTag() == kPresetFilter) {
        const std::int32_t mode = parameter->getValue().asInt();
        if (IParameter* edit = findParameterByTag(kEditMode)) {
            if (mode != 1 && edit->getValue().asBool()) edit->setValue(Variant(false), true);
            edit->setEnabled(mode == 1);
        }
        installFilter(mode);
    } else if (parameter->getTag() == kEditMode) {
        setEditMode(parameter->getValue().asBool());
    }
    return Browser::paramChanged(parameter);
}

bool PresetBrowser::checkCommandCategory(const CommandRequest& command) {
    return std::strcmp(command.getCategory(), kCategory) == 0 || Browser::checkCommandCategory(command);
}

// Unknown names give direction 0 and go to the inherited handling, as do Next and Previous while
// navigation is disabled.
bool PresetBrowser::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCategory) == 0) {
        const char* name = command.getName();
        const std::int32_t direction =
            std::strcmp(name, "Next") == 0 ? 1 : (std::strcmp(name, "Previous") == 0 ? -1 : 0);
        if (direction != 0 && !navigationDisabled && selectNeighbourPreset(direction, command.checkOnly))
            return true;
    }
    return Browser::interpretCommand(command);
}

void PresetBrowser::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const char* id = message.getID().str();
    if (std::strcmp(id, "selectionChanged") == 0) signalPropertyChanged("canUpdatePreset");
    // The inherited handling restores the view state first; opening and revealing any earlier
    // would be undone by it.
    Browser::notify(subject, message);
    // The popup's tree restores the browser's stored view state after the popup opened, which closes
    // "Presets" and moves the focus off the preset revealed on opening: open and reveal again.
    if (popupView && std::strcmp(id, "restoreState") == 0) {
        openPresets();
        revealCurrentPreset();
    }
}

void PresetBrowser::openPresets() {
    // Revealing the current preset opens its folder; without one "Presets" would stay closed.
    PresetNode::expandListed(findNodeByPath(kRootPath, true, false));
}

// Makes the node the focused one in whichever view is used. Callers rely on currentPreset having
// followed, because they apply or compare it directly afterwards.
void PresetBrowser::focusNode(BrowserNode* node) {
    if (isListMode())
        selectNodeInList(node);
    else
        setFocusNode(node, true);
    // Without a view the focus notification does not come back from the tree: take the node at once.
    if (!getViews().getTreeView() && !getViews().getListView()) onFocusNodeChanged(node, false);
}

// Returns true on every path, also at the end of the list or without an owner, so the command
// counts as handled. With checkOnly nothing moves.
bool PresetBrowser::selectNeighbourPreset(std::int32_t direction, bool checkOnly) {
    TZ_ASSERT_MAIN_THREAD();
    if (checkOnly || !owner) return true;
    BrowserNode* root = findNodeByPath(kRootPath, true, false);
    if (!root) return true;
    auto meta = makeRef<Attributes>();
    if (IPresetMediator* mediator = owner->getMediator()) (void)mediator->getPresetMetaInfo(*meta);
    // Steps from the preset the owner has loaded, not from the focused row, so Next and Previous
    // also work while the browser is closed.
    BrowserNode* start = PresetNode::findNodeForLocation(root, owner->getPresetUrl(), meta.get(), true);
    // If the loaded preset has no node, the search starts at the root, and Next then leads to the
    // first preset that passes the filter.
    if (!start) start = root;
    // Folders and nodes hidden by the filter are stepped over, so that the move ends on a preset
    // the user can see.
    BrowserNode* next = getNodeTree().findNextNode(start, direction, [this](BrowserNode& node) {
        return !node.isFolder() && getNodeTree().passesNodeFilter(node);
    });
    if (!next) return true;
    // The focus has to move first, since it sets the currentPreset that the next call applies.
    focusNode(next);
    applyCurrentPreset(false);
    return true;
}

// Focuses the node of the preset the owner has loaded, changing the filter if that hides it.
// Nothing is loaded, and without a matching node the focus stays where it is.
void PresetBrowser::revealCurrentPreset() {
    TZ_ASSERT_MAIN_THREAD();
    if (!owner) return;
    BrowserNode* root = findNodeByPath(kRootPath, true, false);
    if (!root) return;
    auto meta = makeRef<Attributes>();
    if (IPresetMediator* mediator = owner->getMediator()) (void)mediator->getPresetMetaInfo(*meta);
    const Url& location = owner->getPresetUrl();
    BrowserNode* node = PresetNode::findNodeForLocation(root, location, meta.get(), true);
    // A location with the "memory" protocol may have no node of its own. The preset's name is then
    // looked up among the manager's presets, and the URL found there is used to search the tree.
    if (!node && location.getProtocol() == String("memory")) {
        const String name = owner->getPresetName();
        IPresetManager* manager = presetManagerInstance();
        if (!name.isEmpty() && manager)
            if (ObjectRef<ObjectArray> presets = manager->getPresets(meta.get()))
                for (Object* item : presets->getItems()) {
                    ObjectRef<IPreset> preset = adoptRef(tz::queryInterface<IPreset>(item->asUnknown()));
                    Url url;
                    if (!preset || !(preset->getPresetName() == name) || !preset->getUrl(url)) continue;
                    // A preset of the same name that has no node in this tree does not end the
                    // search; the loop goes on to the next one.
                    if ((node = PresetNode::findNodeForLocation(root, url, meta.get(), true))) break;
                }
    }
    if (!node) return;
    if (!getNodeTree().passesNodeFilter(*node))
        if (IParameter* filter = findParameterByTag(kPresetFilter)) {
            const std::int32_t current = filter->getValue().asInt();
            // Tries the other modes in turn and takes the first that lets the node through. With
            // the filter at 0 and a preset that is not a factory one, 0 is skipped, 1 matches, and
            // the filter is set to 1.
            for (std::int32_t i = filter->getMin().asInt(); i <= filter->getMax().asInt(); i++) {
                if (i == current) continue;
                if (makeRef<PresetModeFilter>(owner.get(), i)->matches(node->asUnknown())) {
                    filter->setValue(Variant(i), true);
                    break;
                }
            }
        }
    focusNode(node);
    // The revealed preset is what the owner already has, so it counts as applied; accepting the
    // popup without another choice then does not reload it over the user's changes.
    appliedPreset = currentPreset;
}

// Starts a session from the owner's state: old search results and the old selection go first, then
// both preset references, and revealing fills them again. If nothing can be revealed both stay
// null, so accepting applies nothing.
void PresetBrowser::reset() {
    TZ_ASSERT_MAIN_THREAD();
    if (IBrowserSearch* found = getSearchLink().getSearch(); found && getSearchLink().isSearchResultShown())
        found->clearSearch();
    if (IItemView* tree = getViews().getTreeView()) tree->selectAll(false);
    currentPreset = nullptr;
    appliedPreset = nullptr;
    revealCurrentPreset();
}

// Reaches the owner's observers through signal and, in addition, each child that is a Component
// through a direct notify; other children are passed over.
void PresetBrowser::tellOwner(IMessage& message) {
    if (!owner) return;
    owner->signal(message);
    for (std::int32_t i = 0; i < owner->countChildren(); i++)
        if (auto* child = unknown_cast<Component>(owner->getChild(i))) child->notify(owner.get(), message);
}

// ---- the popup -------------------------------------------------------------------------------------------

void PresetBrowser::fitPopupView(IView& view, Point minSize, Point maxSize) {
    Point ownMin, ownMax;
    view.getSizeLimits(ownMin, ownMax);
    // The popup must satisfy both sets of limits, so the larger minimum and the smaller maximum
    // are taken. With own widths of 200 to 400 and requested ones of 300 to 600, the result is 300
    // to 400.
    minSize = Point(std::max(minSize.x, ownMin.x), std::max(minSize.y, ownMin.y));
    maxSize = Point(std::min(maxSize.x, ownMax.x), std::min(maxSize.y, ownMax.y));
    // Limits that do not overlap take the larger minimum as both bounds.
    if (maxSize.x < minSize.x) maxSize.x = minSize.x;
    if (maxSize.y < minSize.y) maxSize.y = minSize.y;
    view.setSizeLimits(minSize, maxSize);
    const Rect size = view.getSize();
    // std::clamp requires that the lower bound is not above the upper one, which the two
    // corrections above guarantee. A minimum of 300 with a maximum of 250 has become 300 to 300,
    // so the width is 300.
    const std::int32_t width = std::clamp(size.width(), minSize.x, maxSize.x);
    const std::int32_t height = std::clamp(size.height(), minSize.y, maxSize.y);
    view.setSize(Rect::fromSize(size.left, size.top, width, height), kSizeAnnounce);
}

// Builds the popup's view from a theme form and fills its holders. The returned pointer is
// borrowed, because popupView keeps the reference; null means there is no usable owner or no theme
// has the form.
IView* PresetBrowser::createView(Point minSize, Point maxSize) {
    TZ_ASSERT_MAIN_THREAD();
    if (!owner || !owner->isEnabled()) return nullptr;
    // Forgets what an earlier session applied; opened() sets it again through reset once the
    // current preset is revealed.
    appliedPreset = nullptr;
    viewStyle |= kPopupViewStyle;
    popupView = nullptr;
    IUnknown* controller = owner->asUnknown();
    ObjectRef<ITheme> theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
    if (theme && theme->hasForm(kFormName)) popupView = adoptRef(theme->createView(kFormName, controller));
    if (!popupView) {
        ITheme* fallback = ZorvGetThemeManager().getDefaultTheme();
        // The default theme is asked only if it is a different object from the first one, which
        // has already failed to give the form.
        if (fallback && !isSameObject(fallback, theme.get()) && fallback->hasForm(kFormName)) {
            popupView = adoptRef(fallback->createView(kFormName, controller));
            // The theme variable follows the one that made the popup, so the filter controls below
            // come from the same theme.
            theme = retainRef(fallback);
        }
    }
    if (!popupView) {
        setFlag(kCloseOnRelease, true);
        return nullptr;
    }
    IView* list = findNamedView(popupView.get(), kListHolder);
    // The filter's controls only where the browser has the filter (they would find no parameter); without
    // it the tree takes the header's place.
    if (IView* header = findNamedView(popupView.get(), kHeaderHolder);
        header && header->countChildren() == 0) {
        ObjectRef<IView> filters;
        if (findParameterByTag(kPresetFilter) && theme->hasForm(kFiltersForm))
            filters = adoptRef(theme->createView(kFiltersForm, controller));
        if (filters) {
            header->addChild(filters.get());
        } else if (list) {
            const Rect above = header->getSize();
            const Rect below = list->getSize();
            // Only a header that lies above the list gives up its place. With a header from 0 to
            // 30 and a list from 30 to 300, the header shrinks to no height and the list runs from
            // 0 to 300.
            if (above.bottom <= below.top) {
                header->setSize(Rect(above.left, above.top, above.right, above.top), 0);
                list->setSize(Rect(below.left, above.top, below.right, below.bottom), 0);
            }
        }
    }
    // The holder "presetList" shows the browser's tree.
    if (list && list->countChildren() == 0) {
        // The tree is placed inside the holder, so its rectangle starts at 0, 0 and takes only the
        // holder's width and height.
        const Rect area = list->getSize();
        if (ObjectRef<IView> tree =
                adoptRef(makeView("TreeView", Variant(), Rect(0, 0, area.width(), area.height())))) {
            // The rows start at the presets: the browser's own root would be a row of its name.
            auto host = adoptRef(tz::queryInterface<IViewControllerHost>(tree.get()));
            if (auto* control = host ? unknown_cast<TreeView>(host->getController()) : nullptr)
                control->setRootShown(false);
            // The form's look, not the plain white of a view without a style.
            if (Variant look; popupView->getProperty(look, kViewVisualStyle))
                tree->setProperty(kViewVisualStyle, look);
            list->addChild(tree.get());
        }
    }
    // Fitted after the holders are filled, so the children are already in place when the size
    // changes.
    fitPopupView(*popupView, minSize, maxSize);
    setFlag(kCloseOnRelease, true);
    return popupView.get();
}

IUnknown* PresetBrowser::getPopupObject() {
    TZ_ASSERT_MAIN_THREAD();
    IView* view = createView(popupMinSize, popupMaxSize);
    // createView lends its pointer, while the caller here receives a reference of its own, hence
    // the extra retain.
    if (view) view->retain();
    return view;
}

// The order matters: the folder is opened first, then reset reveals the current preset in it, and
// the owner is told last, when the browser's state has settled.
void PresetBrowser::opened() {
    TZ_ASSERT_MAIN_THREAD();
    PopupClientBase::popupOpened(); // clears the ignored-release bit
    openPresets();
    reset();
    auto message = makeRef<Message>("presetBrowserOpened");
    tellOwner(*message);
}

std::int32_t PresetBrowser::mouseDown(const MouseEvent& event, IView* view) {
    // createView sets the flag for a new popup and any press clears it, so it holds only until the
    // first press.
    setFlag(kCloseOnRelease, false);
    if (IView* sub = view ? view->findViewAt(event.position, true) : nullptr) {
        ObjectRef<IItemView> items = adoptRef(tz::queryInterface<IItemView>(sub));
        // Remembers whether the press landed on an item view, renewed with every press that hits a
        // view.
        setFlag(kPressTest, items != nullptr);
        void* special = nullptr;
        // Only the presence of the interface matters, so the reference that the query hands out is
        // given back at once. Such a view keeps its press, and the popup is not closed by it.
        if (sub->queryInterface(kPassThroughViewClass, &special) == kResultOk && special) {
            static_cast<IUnknown*>(special)->release();
            return kPass;
        }
    }
    // With single-click closing, a press accepts the popup once there is a result; a right-button
    // press never does.
    if ((getFlags() & kCloseOnPress) && hasResult() && !(event.keys & kRightButton)) return kAccept;
    return kPass;
}

// Space loads the preset and leaves the popup open, Return and Enter accept only when there is a
// result, and Escape cancels. Other keys are passed on.
std::int32_t PresetBrowser::keyDown(const KeyEvent& event) {
    switch (event.keyCode) {
    case kKeySpace:
        // A held space key would otherwise load the same preset again with every repeat.
        if (event.keys & kRepeatKey) return kPass;
        applyCurrentPreset(true);
        return kHandled;
    case kKeyReturn:
    case kKeyEnter:
        return hasResult() ? kAccept : kPass;
    case kKeyEscape:
        return kCancel;
    default:
        return kPass;
    }
}

std::int32_t PresetBrowser::onKey(const KeyEvent& event) { return keyDown(event); }

std::int32_t PresetBrowser::mouseWheel(const WheelEvent& event) {
    // The travel upwards: a turn towards the user (down or right) is negative and goes forward.
    const bool towardsUser = event.direction == WheelEvent::kDown || event.direction == WheelEvent::kRight;
    // Turning down with a delta of 1 gives -1 and steps to the next preset; turning up with the
    // same delta gives 1 and steps to the previous one.
    const float upwards = towardsUser ? -event.delta : event.delta;
    (void)selectNeighbourPreset(upwards < 0.0f ? 1 : -1, false);
    return kAccept;
}

std::int32_t PresetBrowser::onOtherEvent(const GUIEvent& event) {
    if (event.eventClass != kWheelEvent) return kPass;
    (void)mouseWheel(static_cast<const WheelEvent&>(event));
    return kHandled; // the wheel turned the presets; the popup stays
}

// The choice is applied first, while currentPreset still stands for the row the user picked;
// clearing the search and leaving edit mode follow. The owner then learns the outcome as 1 for
// accepted or 0 for anything else.
void PresetBrowser::closed(std::int32_t result) {
    TZ_ASSERT_MAIN_THREAD();
    if (result == kAccept) applyCurrentPreset(false);
    if (IBrowserSearch* found = getSearchLink().getSearch()) found->clearSearch();
    if (IParameter* edit = findParameterByTag(kEditMode)) edit->setValue(Variant(false), true);
    auto message = makeRef<Message>("presetBrowserClosed", Variant(result == kAccept ? 1 : 0));
    tellOwner(*message);
    // Dropped last; notify tests this reference to tell whether a restored view state concerns a
    // popup.
    popupView = nullptr;
}

// ---- creation --------------------------------------------------------------------------------------------

PresetBrowser* createPresetBrowser(PresetComponent& component) {
    TZ_ASSERT_MAIN_THREAD();
    const std::uint32_t options = component.getOptions();
    auto* browser = new PresetBrowser(&component);
    browser->viewStyle = PresetBrowser::kPresetViewStyle;
    browser->browserFlags =
        (browser->browserFlags & ~(Browser::kLeavesInTree | Browser::kSideBySide)) | Browser::kLeavesInTree;
    ParamContainer& params = browser->getParams();
    // Disabled at first; paramChanged enables it when the filter goes to mode 1.
    if (IParameter* edit = params.addParam("editMode", PresetBrowser::kEditMode)) edit->setEnabled(false);
    params.addString("presetName", PresetBrowser::kPresetName);
    params.addString("className", PresetBrowser::kClassName);
    params.addString("creator", PresetBrowser::kCreator);

    auto meta = makeRef<PackageInfo>();
    IPresetMediator* mediator = component.getMediator();
    if (mediator) (void)mediator->getPresetMetaInfo(*meta);
    // Without meta information from a mediator there is nothing to match presets against, so no
    // "Presets" root is added.
    if (meta->countAttributes() > 0) {
        UID classId;
        const bool hasClass = parseUID(classId, *meta);
        PlugInClassDescription description;
        // The description may carry another class ID than the one asked for, so its ID is stored
        // as an alternative beside the mediator's own.
        if (hasClass && ZorvGetPlugInManager().getClassDescription(classId, description)) {
            String text;
            description.classID.toString(text);
            Attributes::setString(*meta, "Class:AltClassID", text);
        }
        const bool favourites = (options & PresetComponent::kFavorites) != 0;
        auto* root = new PresetBrowserRootNode(
            String("Presets"), meta.get(),
            favourites ? std::uint32_t{PresetContainerNode::kFavoritesEnabled} : 0u);
        // Exactly one of the two is filled, and acceptsPreset compares presets with it.
        if (hasClass)
            root->classId = classId;
        else
            Attributes::readString(*meta, root->category, MetaInfo::kClassCategory);
        browser->addToRoot(root);
        browser->refreshNode(browser->getTreeRoot(), true);
        if (favourites) {
            if (ObjectRef<IColumnList> columns = adoptRef(ZorvCreateColumnList())) {
                (void)columns->addColumn(PresetBrowser::kTitleColumn, "", 200, 0);
                (void)columns->addColumn(PresetNode::kFavoriteColumn, "", 20, 0);
                browser->getViews().setColumns(columns.get());
            }
            browser->browserFlags |= Browser::kNoColumnOptions;
        }
    }
    if (options & PresetComponent::kSingleClickBrowser)
        browser->setFlag(PopupClientBase::kCloseOnPress, true);
    if (options & PresetComponent::kNoBrowserNavigation) browser->navigationDisabled = true;
    if ((options & PresetComponent::kClassSearch) && mediator) {
        auto searchMeta = makeRef<PackageInfo>();
        (void)mediator->getPresetMetaInfo(*searchMeta);
        auto provider = makeRef<PresetSearchProvider>();
        String classText;
        Attributes::readString(*meta, classText, MetaInfo::kClassID);
        provider->setPresetClass(classText);
        // Kept in the browser so that installFilter can find the provider and give it the mode
        // filter.
        browser->searchProvider = provider;
        if (IBrowserSearch* search = browser->getSearchLink().getSearch()) {
            search->setSearchProvider(provider.get());
            search->clearSearch();
        }
        browser->browserFlags |= Browser::kNoResultCategories;
    }
    if ((options & PresetComponent::kPresetFilter) &&
        !params.findParameterByTag(PresetBrowser::kPresetFilter))
        if (IParameter* filter = params.addInteger(0, 2, "presetFilter", PresetBrowser::kPresetFilter)) {
            // The first value set is 0, which may equal what the parameter already holds.
            // Signalling even without a change makes paramChanged run, and with it the first
            // installFilter.
            filter->setFlag(IParameter::kSignalAlways, true);
            filter->setValue(Variant(0), true);
        }
    // Styles are added before others are dropped, so a style named by both options ends up off.
    if (options & PresetComponent::kAddBrowserViewStyle) browser->viewStyle |= PresetBrowser::kAddedViewStyle;
    if (options & PresetComponent::kDropBrowserViewStyle)
        browser->viewStyle &= ~PresetBrowser::kDroppedViewStyle;
    return browser;
}

namespace {

/** The preset component's creation hook: its browser and trader, and revealing in an open browser. */
class BrowserHooks final : public IPresetComponentHooks {
public:
    Component* createPresetBrowser(PresetComponent& component) override {
        return tz::createPresetBrowser(component);
    }
    Component* createPresetTrader(PresetComponent& component) override {
        return new PresetTrader(&component);
    }
    void revealCurrentPreset(Component& browser) override {
        // The hook receives a general Component, so the type is checked before the cast and any
        // other browser is ignored.
        if (!browser.canCast(PresetBrowser::typeInfo)) return;
        // A closed browser shows the current preset when it opens.
        auto& presetBrowser = static_cast<PresetBrowser&>(browser);
        if (presetBrowser.isViewOpen()) presetBrowser.revealCurrentPreset();
    }
};

} // namespace

// Called on the main thread at startup, before a component asks for its browser, since components
// reach this code only through the hooks set here.
void startPresetBrowser() {
    TZ_ASSERT_MAIN_THREAD();
    startPresetTrader();
    PresetBrowser::declareCommands();
    // Static because only its address is handed over, and it must stay valid after the function
    // returns.
    static BrowserHooks hooks;
    setPresetComponentHooks(&hooks);
}

} // namespace tz

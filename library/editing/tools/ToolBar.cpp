/*
 * Runs a bar of tools for the collections attached to it. One list parameter holds the index of
 * the current item, and an item with modes has a mode parameter of its own; buttons, commands,
 * properties and restored state all work by way of these parameters. paramChanged() carries a
 * change on to the collections and the tool image. Items hold copies of a tool's texts and a
 * shared icon, so bar and collections find each other's tools and modes by name. Items must be
 * added before state is restored, since restoring looks them up.
 */
#include "library/editing/tools/ToolBar.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Configuration.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/stock/Buttons.h"
#include "framework/controls/stock/StockControl.h"
#include "library/editing/tools/ToolPalette.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Menus.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(ToolItem, Object, "ToolItem");
DEFINE_CLASS(ToolBar, Component, "ToolBar");

namespace {

// toolbarCommand() parses these same texts, so a name changed here must change there too. The
// parser also takes numbers above 10.
const char* const toolbarCommands[] = {"Next Tool", "Previous Tool", "Tool 1", "Tool 2", "Tool 3", "Tool 4",
                                       "Tool 5",    "Tool 6",        "Tool 7", "Tool 8", "Tool 9", "Tool 10"};

// Nothing reads the variable; it exists so that its initialiser declares the commands when the
// program's statics are set up.
[[maybe_unused]] const bool commandsDeclared = [] {
    for (const char* name : toolbarCommands)
        CommandDefinitionList::instance().add({"Toolbar", name, "", 0});
    return true;
}();

/** An integer value, a floating-point value truncated, anything else 0. */
std::int32_t intOf(const Variant& value) {
    if (value.isInt()) return value.asInt();
    if (value.isFloat()) return static_cast<std::int32_t>(value.asDouble());
    return 0;
}

/** Sets the checked state of an invoker that is a menu item; answers whether it was one. */
bool markInvoker(IUnknown* invoker, bool checked) {
    ObjectRef<IMenuItem> item = invoker ? adoptRef(tz::queryInterface<IMenuItem>(invoker)) : nullptr;
    if (!item) return false;
    item->setItemProperty(IMenuItem::kItemChecked, Variant(std::int32_t(checked ? 1 : 0)));
    return true;
}

/** The tool bar of the editor a view's controller stands for, or null. */
ToolBar* toolBarOf(IView& view) {
    // Follows the chain from view to controller host, controller, controller object, collection
    // owner and chooser. A link that is missing anywhere makes the answer null, so views without
    // an editor simply do not match.
    ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(&view));
    IViewController* controller = host ? host->getController() : nullptr;
    IUnknown* object = controller ? controller->getControllerObject() : nullptr;
    ObjectRef<IToolCollectionOwner> owner =
        object ? adoptRef(tz::queryInterface<IToolCollectionOwner>(object)) : nullptr;
    IToolChooser* chooser = owner ? owner->getOwnedToolCollection().getToolBar() : nullptr;
    return chooser ? chooser->asToolBar() : nullptr;
}

/** Searches the views below view that contain the point (view coordinates), skipping those visited. */
ToolBar* searchViewsAt(const IView& view, Point at, std::vector<const IView*>& visited) {
    // Children are tried from last to first, so among overlapping siblings the one with the higher
    // index wins.
    for (std::int32_t i = view.countChildren() - 1; i >= 0; --i) {
        IView* child = view.getChild(i);
        if (!child || !child->isVisible()) continue;
        const Rect frame = child->getSize();
        if (!frame.contains(at)) continue;
        // A visited child is not asked again, but the search still goes down into it: the upward
        // walk in findUnderPointer() asked one line of ancestors and not their other children.
        if (std::find(visited.begin(), visited.end(), child) == visited.end()) {
            visited.push_back(child);
            if (ToolBar* bar = toolBarOf(*child)) return bar;
        }
        // The point is turned into the child's coordinates: (120, 80) over a child at left 100,
        // top 50 becomes (20, 30).
        if (ToolBar* bar = searchViewsAt(*child, Point(at.x - frame.left, at.y - frame.top), visited))
            return bar;
    }
    return nullptr;
}

} // namespace

ToolBar* ToolBar::findUnderPointer() {
    const IView* window = ZorvGetDesktop().getWindow(0);
    if (!window) return nullptr;
    const Point at = window->screenToView(ZorvGetGUI().getPointerPosition());
    const Rect size = window->getSize();
    // The point is relative to the window, so it is tested against a rectangle at the origin and
    // not against the window's own frame.
    if (!Rect(0, 0, size.width(), size.height()).contains(at)) return nullptr;
    std::vector<const IView*> visited;
    // Climbs from the view at the pointer towards the window, so the nearest enclosing editor
    // wins. Only when that finds no bar is the whole tree below the window searched.
    for (IView* view = window->findViewAt(at, true); view; view = view->getParent()) {
        visited.push_back(view);
        if (ToolBar* bar = toolBarOf(*view)) return bar;
    }
    return searchViewsAt(*window, at, visited);
}

ToolBar& ToolBar::commandTarget(const CommandRequest& command) {
    ObjectRef<IMenuItem> item =
        command.invoker ? adoptRef(tz::queryInterface<IMenuItem>(command.invoker)) : nullptr;
    // An entry of a menu this bar filled must act on this bar, even if the pointer now lies over
    // another editor. Commands from elsewhere go to the bar under the pointer, or to this one if
    // there is none.
    if (item) return *this;
    ToolBar* under = findUnderPointer();
    return under ? *under : *this;
}

bool registerToolBarClasses() {
    TZ_ASSERT_MAIN_THREAD();
    // Called outside the guard below, as it has a guard of its own.
    registerEditToolClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(ToolItem::typeInfo).done();
        ClassDescription::Initializer(ToolBar::typeInfo).registerClass();
    });
    return true;
}

// Skins and scripts make tool bars by name in every program that links the tools.
KERNEL_INIT_HOOK(registerToolBarClasses, "ToolBar", 100);

// ---- ToolItem -------------------------------------------------------------------------------------------

ToolItem::ToolItem(const ToolItem& other)
    : Object(other), title(other.title), icon(other.icon), ignoresModeIcons(other.ignoresModeIcons),
      modeParam(other.modeParam) {
    // The mode parameter is shared with the source, so a mode chosen through one item shows in the
    // other.
    name.assign(other.name.str());
    iconName.assign(other.iconName.str());
}

bool ToolItem::equals(const Object& other) const {
    // Equality here means having the same name as a tool or a mode. Another ToolItem is never
    // equal, whatever its name.
    if (const auto* tool = other.canCast<EditTool>() ? static_cast<const EditTool*>(&other) : nullptr)
        return std::strcmp(tool->getName(), name.str()) == 0;
    if (const auto* mode = other.canCast<EditToolMode>() ? static_cast<const EditToolMode*>(&other) : nullptr)
        return std::strcmp(mode->getName(), name.str()) == 0;
    return false;
}

bool ToolItem::toString(String& text) const {
    text = title;
    return true;
}

// The maximum is the last index, so three modes have a maximum of 2 and count as 3. An item
// without a mode parameter counts 0.
std::int32_t ToolItem::countModes() const { return modeParam ? intOf(modeParam->getMax()) + 1 : 0; }

/** The mode item at index of a tool's mode menu, or null. */
static ToolItem* modeItemAt(const IconMenuParam& modes, std::int32_t index) {
    Object* value = Object::castFrom(modes.getValueAt(index).asUnknown());
    return value && value->canCast<ToolItem>() ? static_cast<ToolItem*>(value) : nullptr;
}

ToolItem* ToolItem::modeAt(std::int32_t index) const {
    return modeParam ? modeItemAt(*modeParam, index) : nullptr;
}

IImage* ToolItem::getToolIcon(const ITheme* theme) const {
    // An image set on the item goes before one looked up in the theme by name. With neither, the
    // answer is null and callers have to cope with that.
    if (icon) return icon.get();
    if (!iconName.isEmpty() && theme) return theme->getImage(iconName.str());
    return nullptr;
}

// ---- ToolBar: items and collections ---------------------------------------------------------------------

ToolBar::ToolBar() : Implements(String("ToolBar")) {
    // The list releases the items. Collections are counted by hand in attachCollection() and
    // detachCollection() instead.
    items.setOwnsItems(true);
    toolParam = getParams().addList("tool", kToolTag);
    toolImage = getParams().addImage("toolimage", kToolImageTag);
}

ToolBar::~ToolBar() {
    // Each pass takes the head off the list, which ends the loop. It also clears the collection's
    // link to this bar, which is not counted and would otherwise point to a destroyed object.
    while (const ObjectList::Node* node = collections.getHead())
        detachCollection(*static_cast<ToolCollection*>(node->element));
}

void ToolBar::addTool(const EditTool& tool) {
    // The item is a snapshot: a title, name or icon set on the tool later does not reach the bar.
    auto item = makeRef<ToolItem>();
    item->title = tool.getTitle();
    item->name.assign(tool.getName());
    item->iconName.assign(tool.getIconName());
    item->icon = retainRef(tool.getIcon());
    item->ignoresModeIcons = (tool.getFlags() & EditTool::kIgnoresModeIcons) != 0;
    if (!tool.getModes().isEmpty()) {
        // The parameter must bear the tool's name, because paramChanged() uses that name to find
        // the item again. All mode parameters share one tag, so the tag cannot tell them apart.
        auto modes = makeRef<IconMenuParam>(MutableCString(tool.getName()), true);
        // Modes go in by list order, so a mode's index in the parameter is its position in the
        // tool.
        for (const ObjectList::Node* node = tool.getModes().getHead(); node; node = node->next) {
            const auto* mode = static_cast<const EditToolMode*>(node->element);
            auto entry = makeRef<ToolItem>();
            entry->title = mode->getTitle();
            entry->name.assign(mode->getName());
            entry->iconName.assign(mode->getIconName());
            entry->icon = retainRef(mode->getIcon());
            Variant value;
            value.setObject(entry.get());
            modes->addValue(value.share(), -1);
        }
        modes->retain(); // the container takes this reference over
        getParams().add(modes.get(), kModeTag);
        item->modeParam = modes;
    }
    items.add(item.detach());
    // The highest valid value is the last index: after the third tool it is 2.
    toolParam->setMax(Variant(items.count() - 1));
}

void ToolBar::attachCollection(ToolCollection& collection) {
    if (collection.getToolBar() == this) return;
    // A collection has one bar at a time. The old bar has to let go before the new link is set,
    // because its detachCollection() clears the link.
    if (IToolChooser* previous = collection.getToolBar()) previous->detachCollection(collection);
    collection.retain();
    collections.add(&collection);
    collection.setToolBar(this);
}

void ToolBar::detachCollection(ToolCollection& collection) {
    // A collection that is not in this list is left alone, so a second call cannot release a
    // reference the bar no longer holds.
    if (!collections.remove(&collection)) return;
    collection.setToolBar(nullptr);
    // Comes last, since it may destroy the collection.
    collection.release();
}

ToolItem* ToolBar::itemAt(std::int32_t index) const {
    // Out-of-range indexes give null, so the -1 that findItemIndex() answers for an unknown name
    // can be passed in directly.
    return index >= 0 && index < items.count() ? static_cast<ToolItem*>(items.at(index)) : nullptr;
}

std::int32_t ToolBar::findItemIndex(const char* wanted) const {
    if (!wanted) return -1;
    for (std::int32_t index = 0; index < items.count(); ++index)
        if (std::strcmp(itemAt(index)->name.str(), wanted) == 0) return index;
    return -1;
}

void ToolBar::selectTool(EditTool* tool) {
    std::int32_t found = -1;
    // A null tool skips the loop, and like a tool without an item it leaves -1 to be handed to
    // setCurrent().
    for (std::int32_t index = 0; tool && index < items.count() && found < 0; ++index)
        if (itemAt(index)->equals(*tool)) found = index;
    setCurrent(found);
}

ObjectRef<ITheme> ToolBar::toolTheme() const {
    IUnknown* themeObject = getTheme();
    return themeObject ? adoptRef(tz::queryInterface<ITheme>(themeObject)) : nullptr;
}

std::int32_t ToolBar::currentIndex() const { return intOf(toolParam->getValue()); }

void ToolBar::setCurrent(std::int32_t index) { toolParam->setValue(Variant(index), true); }

const char* ToolBar::getCurrentToolName() const {
    const ToolItem* item = itemAt(currentIndex());
    return item ? item->name.str() : nullptr;
}

void ToolBar::signalCollections() {
    ListIterator walker(collections);
    while (Object* collection = walker.next())
        collection->signalChanged();
}

void ToolBar::updateToolImage() {
    const ToolItem* item = itemAt(currentIndex());
    if (!item) return;
    // An item with modes is shown by the icon of its chosen mode, one without by its own. If there
    // is no current item at all, the previous image stays.
    const ToolItem* shown = item->modeParam ? item->modeAt(intOf(item->modeParam->getValue())) : item;
    IImage* image = shown ? shown->getToolIcon(toolTheme().get()) : nullptr;
    if (toolImage) toolImage->setImage(image, true);
}

// ---- mode menus -----------------------------------------------------------------------------------------

IImage* ToolBar::findThemeIcon(const char* name) const {
    ObjectRef<ITheme> shown = toolTheme();
    return shown ? shown->getImage(name ? name : "") : nullptr;
}

IImage* ToolBar::getModeIcon(const IconMenuParam& menu, std::int32_t index) const {
    const ToolItem* mode = modeItemAt(menu, index);
    return mode ? mode->getToolIcon(toolTheme().get()) : nullptr;
}

bool ToolBar::getFixedIcon(const IconMenuParam& menu, IImage*& icon) const {
    // The menu is matched to its item by address. The answer false means the modes' own icons
    // apply; true means the tool's icon stands for all modes, and that icon may still be null.
    for (std::int32_t index = 0; index < items.count(); ++index)
        if (const ToolItem* item = itemAt(index); item->modeParam.get() == &menu) {
            if (!item->ignoresModeIcons) return false;
            icon = item->getToolIcon(toolTheme().get());
            return true;
        }
    return false;
}

bool ToolBar::extendModeMenu(IMenu& menu, const char* name) {
    ListIterator walker(collections);
    while (Object* collection = walker.next())
        if (EditTool* tool = static_cast<ToolCollection*>(collection)->findTool(name))
            if (tool->extendModeMenu(menu)) return true;
    return false;
}

// ---- commands -------------------------------------------------------------------------------------------

bool ToolBar::checkCommandCategory(const CommandRequest& command) {
    const char* category = command.getCategory();
    if (std::strcmp(category, "Toolbar") == 0 || std::strcmp(category, "Toolmode") == 0) return true;
    return Component::checkCommandCategory(command);
}

bool ToolBar::interpretCommand(const CommandRequest& command) {
    const char* category = command.getCategory();
    if (std::strcmp(category, "Toolbar") == 0) return commandTarget(command).toolbarCommand(command);
    if (std::strcmp(category, "Toolmode") == 0) return commandTarget(command).toolmodeCommand(command);
    return false;
}

bool ToolBar::toolbarCommand(const CommandRequest& command) {
    const char* name = command.getName();
    const std::int32_t current = currentIndex();
    const std::int32_t count = items.count();
    // Kept in 64 bits so that a large number is refused and not cut down to a valid index: "Tool
    // 4294967297" gives 4294967296, which would become 0 in 32 bits.
    std::int64_t next;
    // Both directions wrap around: with four items, Next goes from 3 to 0 and Previous from 0 to
    // 3.
    if (std::strcmp(name, "Next Tool") == 0)
        next = current + 1 < count ? current + 1 : 0;
    else if (std::strcmp(name, "Previous Tool") == 0)
        next = current - 1 >= 0 ? current - 1 : count - 1;
    else if (std::strncmp(name, "Tool ", 5) == 0) {
        char* end = nullptr;
        errno = 0;
        const long long number = std::strtoll(name + 5, &end, 10);
        if (end != name + 5 && errno == ERANGE) return false; // digits beyond 64 bits name no tool
        // Command numbers count from 1, so "Tool 3" means index 2 and "Tool 0" is refused below.
        // Text without digits keeps the current index, which further down counts as choosing the
        // current tool again.
        next = end != name + 5 ? static_cast<std::int64_t>(number) - 1 : current;
    } else
        return false;
    // Numbers beyond the 32-bit range name no tool.
    if (next < 0 || next > std::numeric_limits<std::int32_t>::max()) return false;
    const auto index = static_cast<std::int32_t>(next);

    // A check only sets the mark of a menu item and must not change the selection.
    if (command.checkOnly) {
        markInvoker(command.invoker, index == current);
        return true;
    }
    if (index >= count)
        if (auto* parent = Component::cast(getParentNode() ? getParentNode()->asUnknown() : nullptr)) {
            // A tool number past the last item is first offered to the parent. With five items,
            // "Tool 7" sends 7 and the offset 1. The boxed value carries the answer back: if the
            // parent sets it to true, the bar does nothing more.
            auto handled = makeRef<Boxed::Variant>();
            Variant boxed;
            boxed.setObject(handled.get());
            auto message = makeRef<Message>(MutableCString("SetExtraTool"), Variant(index + 1),
                                            Variant(index - count), boxed);
            parent->notify(this, *message);
            if (handled->getValue().asBool()) return true;
        }
    if (index == current) {
        // Choosing the current tool again steps to its next mode: with a maximum of 2 the mode
        // runs 0, 1, 2 and back to 0. A tool without modes stays as it is.
        if (ToolItem* item = itemAt(index); item && item->modeParam) {
            const std::int32_t mode = intOf(item->modeParam->getValue()) + 1;
            item->modeParam->setValue(Variant(mode > intOf(item->modeParam->getMax()) ? 0 : mode), true);
        }
        return true;
    }
    setCurrent(index);
    return true;
}

bool ToolBar::toolmodeCommand(const CommandRequest& command) {
    int tool = -1;
    int mode = -1;
    // Both numbers count from 1, as appendModeMenu() writes them: "Mode 2/3" is the item at index
    // 1 and mode value 2. If the text does not match, tool stays -1 and the command is refused.
    std::sscanf(command.getName(), "Mode %d/%d", &tool, &mode);
    ToolItem* item = tool >= 1 ? itemAt(tool - 1) : nullptr;
    if (!item || !item->modeParam) return false;
    if (command.checkOnly) {
        markInvoker(command.invoker, intOf(item->modeParam->getValue()) == mode - 1);
        return true;
    }
    // Only the mode is written here. Making its tool the current one is left to the mode case of
    // paramChanged().
    item->modeParam->setValue(Variant(mode - 1), true);
    return true;
}

bool ToolBar::paramChanged(IParameter* parameter) {
    if (!parameter) return false;
    switch (parameter->getTag()) {
    case kToolTag:
        signalCollections();
        updateToolImage();
        return true;
    case kModeTag: {
        ObjectRef<IListParameter> list = adoptRef(tz::queryInterface<IListParameter>(parameter));
        if (!list) return true;
        // The tool whose mode changed has to become current first, because getActiveTool() below
        // asks this bar for its current item.
        setCurrent(findItemIndex(parameter->getName().str()));
        Object* value = Object::castFrom(list->getSelectedValue().asUnknown());
        if (value && value->canCast<ToolItem>()) {
            const char* modeName = static_cast<ToolItem*>(value)->name.str();
            ListIterator walker(collections);
            while (auto* collection = static_cast<ToolCollection*>(walker.next()))
                if (EditTool* tool = collection->getActiveTool()) {
                    // The parameter holds the bar's copies of the modes, so each collection's
                    // active tool is searched for its own mode of that name. If it has none, its
                    // active mode stays, but the collection is still told of the change.
                    for (const ObjectList::Node* node = tool->getModes().getHead(); node; node = node->next) {
                        auto* candidate = static_cast<EditToolMode*>(node->element);
                        if (std::strcmp(candidate->getName(), modeName) == 0) {
                            tool->setActiveMode(candidate);
                            break;
                        }
                    }
                    collection->signalChanged();
                }
        }
        updateToolImage();
        ObjectRef<IObserver> observer = adoptRef(tz::queryInterface<IObserver>(parameter));
        if (observer) observer->notify(nullptr, *makeRef<Message>(MutableCString("updateMenu")));
        return true;
    }
    case kPaletteTag: {
        ObjectRef<IListParameter> list = adoptRef(tz::queryInterface<IListParameter>(parameter));
        auto* entry =
            list ? dynamic_cast<PaletteEntry*>(Object::castFrom(list->getSelectedValue().asUnknown()))
                 : nullptr;
        if (!entry) return true;
        // The entry is a borrowed pointer, so both indexes are read out before any parameter
        // changes.
        const std::int32_t toolIndex = entry->toolIndex;
        const std::int32_t modeIndex = entry->modeIndex;
        setCurrent(toolIndex);
        // The mode follows once the tool is set. A negative mode index stands for an entry that
        // names no mode and leaves the tool's mode unchanged.
        if (ToolItem* item = itemAt(toolIndex); item && item->modeParam && modeIndex >= 0)
            item->modeParam->setValue(Variant(modeIndex), true);
        return true;
    }
    default:
        return Component::paramChanged(parameter);
    }
}

IParameter* ToolBar::findParameter(const char* name) const {
    int index = -1;
    // "@toolMode[2]" answers the mode parameter of the third item, or null if that item has no
    // modes. An index without an item goes on to the base class.
    if (name && std::strncmp(name, "@toolMode[", 10) == 0 && std::sscanf(name, "@toolMode[%d]", &index) == 1)
        if (const ToolItem* item = itemAt(index)) return item->modeParam.get();
    return Component::findParameter(name);
}

// ---- context menus --------------------------------------------------------------------------------------

namespace {

ConfigurationValue& menuIcons() {
    static ConfigurationValue value("Editing", "toolMenuIconsEnabled", 1);
    return value;
}

void setItemIcon(IMenuItem* item, IImage* image) {
    if (!item || !image) return;
    VariantData icon;
    icon.type = VariantData::kObject;
    icon.object = reinterpret_cast<IScriptable*>(image); // an object value carries any face
    item->setItemProperty(IMenuItem::kItemIcon, icon);
}

constexpr UID kPlainMenuClass{0xB2AF5314, 0xD86D, 0x4BBE, 0x92, 0x90, 0x71, 0x22, 0x88, 0x79, 0x09, 0x05};

} // namespace

void ToolBar::appendModeMenu(IMenu& menu, std::int32_t number, const ITheme* theme) {
    const ToolItem* item = itemAt(number - 1);
    // The number counts from 1, while the loop counts modes from 0.
    for (std::int32_t mode = 0; item && mode < item->countModes(); ++mode) {
        const ToolItem* entry = item->modeAt(mode);
        if (!entry) continue;
        // The first mode of the second tool becomes "Mode 2/1". toolmodeCommand() parses this
        // form, so the two must change together. Skipped entries leave gaps, and later modes keep
        // their right number.
        const std::string name = "Mode " + std::to_string(number) + "/" + std::to_string(mode + 1);
        IMenuItem* added = menu.addCommandItem(MutableCString(entry->title, kEncodingUTF8).str(), "Toolmode",
                                               name.c_str(), this);
        if (menuIcons().getBool()) setItemIcon(added, entry->getToolIcon(theme));
    }
}

tresult ToolBar::extendContextMenu(IContextMenu* contextMenu) {
    if (!contextMenu) return kResultOk;
    int number = -1;
    // The context name holds an index from 0 that goes straight to itemAt(), unlike the command
    // numbers.
    if (std::sscanf(contextMenu->getContextName(), "ToolButton:tool:%d", &number) == 1)
        if (const ToolItem* item = itemAt(number)) {
            ObjectRef<IMenu> asMenu = adoptRef(tz::queryInterface<IMenu>(contextMenu));
            ListIterator walker(collections);
            while (auto* collection = static_cast<ToolCollection*>(walker.next()))
                if (EditTool* tool = collection->findTool(item->name.str()); tool && asMenu)
                    if (tool->onContextMenu(*asMenu)) {
                        selectTool(tool);
                        return kResultOk;
                    }
        }
    // With fewer than two tools there is nothing to choose between, and no entries are added.
    if (items.count() < 2) return kResultOk;
    ObjectRef<IMenu> menu = adoptRef(tz::queryInterface<IMenu>(contextMenu));
    if (!menu) return 1; // no menu to add to
    const ObjectRef<ITheme> theme = toolTheme();
    const bool plain = menu->getMenuClass() == kPlainMenuClass;
    // A tool gets a mode menu only if it has at least two modes and its own icon does not stand
    // for them all.
    const auto hasModeMenu = [](const ToolItem& item) {
        return item.countModes() >= 2 && !item.ignoresModeIcons;
    };
    // Tools whose modes did not go into a sub-menu property of their own item.
    std::vector<std::int32_t> apart;
    for (std::int32_t index = 0; index < items.count(); ++index) {
        const ToolItem* item = itemAt(index);
        const std::string name = "Tool " + std::to_string(index + 1);
        IMenuItem* added = menu->addCommandItem(MutableCString(item->title, kEncodingUTF8).str(), "Toolbar",
                                                name.c_str(), this);
        if (added && menuIcons().getBool()) setItemIcon(added, item->getToolIcon(theme.get()));
        if (!hasModeMenu(*item)) continue;
        bool nested = false;
        if (added && plain)
            if (ObjectRef<IMenu> modes = adoptRef(menu->createMenu())) {
                appendModeMenu(*modes, index + 1, theme.get());
                VariantData sub;
                sub.type = VariantData::kObject;
                sub.object = reinterpret_cast<IScriptable*>(modes.get());
                // The result decides where the modes go: if the item refuses the sub-menu, the
                // tool is put in the list for the second pass.
                nested = added->setItemProperty(IMenuItem::kItemSubMenu, sub);
            }
        // A menu whose command items take no sub-menu gets the modes after the tools.
        if (!nested) apart.push_back(index);
    }
    if (!apart.empty()) {
        menu->addSeparator();
        for (std::int32_t index : apart) {
            ObjectRef<IMenu> modes = adoptRef(menu->createMenu());
            if (!modes) continue;
            // These sub-menus follow the tool entries and are not attached to them, so each needs
            // the tool's title to show whose modes it lists.
            modes->setMenuTitle(MutableCString(itemAt(index)->title, kEncodingUTF8).str());
            appendModeMenu(*modes, index + 1, theme.get());
            menu->addSubMenu(modes.get());
        }
    }
    menu->addSeparator();
    return kResultOk;
}

// ---- tool buttons ---------------------------------------------------------------------------------------

IView* ToolBar::makeView(const char* name, const Variant&, const Rect& bounds) {
    // Two forms are understood: "@tool[2]" picks the third item by position, "@tool:Draw" the item
    // named Draw. Anything that leads to no item makes no view.
    if (!name || std::strncmp(name, "@tool", 5) != 0) return nullptr;
    int index = -1;
    if (std::strncmp(name, "@tool[", 6) == 0) {
        if (std::sscanf(name, "@tool[%d]", &index) != 1) index = -1;
    } else if (std::strncmp(name, "@tool:", 6) == 0)
        index = findItemIndex(name + 6);
    const ToolItem* item = itemAt(index);
    if (!item) return nullptr;
    // The first test wins, so the only button of a bar is styled as first and not as last.
    const std::uint32_t style = index == 0                   ? ToolButton::kFirst
                                : index == items.count() - 1 ? ToolButton::kLast
                                                             : 0;
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(ToolButton::kClassID, IView::iid, &out) != kResultOk || !out)
        return nullptr;
    ObjectRef<IView> view = adoptRef(static_cast<IView*>(out));
    UserControl::setupView(*view, bounds, style, 0, String());
    if (IParameterControl* control = getParameterControl(view.get())) {
        // All buttons share the one tool parameter. The "value" property set below gives each
        // button the index it stands for.
        control->setParameter(toolParam);
        if (ObjectRef<IScriptable> attributes = adoptRef(tz::queryInterface<IScriptable>(control))) {
            const ObjectRef<ITheme> theme = toolTheme();
            // An object value carries any face; the button asks it for the image face.
            VariantData icon;
            if (IImage* image = item->getToolIcon(theme.get())) {
                icon.type = VariantData::kObject;
                icon.object = reinterpret_cast<IScriptable*>(image);
            }
            // Set even without an image, in which case the value is left as constructed.
            attributes->setProperty("icon", Variant::borrowing(icon));
            attributes->setProperty("value", Variant(index));
            attributes->setProperty("helpid", Variant(item->name.str()));
            String tooltip(item->title);
            // Uses the command's number from 1, so the button at index 2 refers to "Tool 3".
            tooltip.append(String((" @cmd[Toolbar|Tool " + std::to_string(index + 1) + "]").c_str()));
            view->setProperty(kViewText, Variant(tooltip));
            if (item->modeParam) {
                Variant modes;
                modes.setObject(item->modeParam.get());
                attributes->setProperty("modeParam", modes);
            }
        }
    }
    // Passes the reference to the caller, who has to release the view.
    return view.detach();
}

// ---- properties and storage -----------------------------------------------------------------------------

bool ToolBar::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "numTools") == 0) {
        value.setInt(items.count());
        return true;
    }
    if (name && std::strcmp(name, "activeTool") == 0) {
        value = toolParam->getValue();
        return true;
    }
    return Component::getProperty(value, name);
}

bool ToolBar::setProperty(const char* name, const Variant& value) {
    if (name && std::strcmp(name, "activeTool") == 0) {
        // Goes through the parameter like any other selection, so listeners take the same path.
        toolParam->setValue(value, true);
        return true;
    }
    return false;
}

void ToolBar::storeToolState(Attributes& attributes) const {
    // Names are stored and not indexes, so the choice still fits after tools were added or
    // reordered. Without a current item no tool is written.
    if (const ToolItem* item = itemAt(currentIndex()))
        attributes.setAttribute("tool", Variant(item->name.str()));
    // Maps the name of each tool with modes to the name of its chosen mode, for instance "Draw" to
    // "Line". It is left out below when it is empty.
    auto modes = makeRef<Attributes>();
    for (std::int32_t index = 0; index < items.count(); ++index) {
        const ToolItem* item = itemAt(index);
        if (!item->modeParam) continue;
        if (const ToolItem* mode = item->modeAt(intOf(item->modeParam->getValue())))
            modes->setAttribute(item->name.str(), Variant(mode->name.str()));
    }
    if (!modes->isEmpty())
        Attributes::setObjectValue(attributes, "toolModes", modes->asUnknown(), IAttributes::kShare);
}

void ToolBar::restoreToolState(const Attributes& attributes) {
    Variant value;
    // Modes are restored before the tool. A mode change makes its own tool current in
    // paramChanged(), so setting the stored tool last is what lets it win.
    if (attributes.getAttribute(value, "toolModes"))
        if (const Attributes* modes = Attributes::cast(value.asUnknown()))
            for (std::int32_t index = 0; index < items.count(); ++index) {
                ToolItem* item = itemAt(index);
                String stored;
                if (!item->modeParam || !modes->getString(item->name.str(), stored) || stored.isEmpty())
                    continue;
                const MutableCString wanted(stored, kEncodingASCII);
                // The maximum is itself a valid index, hence the inclusive test. If the stored
                // mode no longer exists, the parameter keeps its value.
                for (std::int32_t mode = 0; mode <= intOf(item->modeParam->getMax()); ++mode)
                    if (const ToolItem* entry = item->modeAt(mode); entry && entry->name == wanted) {
                        item->modeParam->setValue(Variant(mode), true);
                        break;
                    }
            }
    String tool;
    // A missing entry leaves the selection alone, whereas a stored name that no item bears passes
    // -1 on.
    if (attributes.getString("tool", tool))
        setCurrent(findItemIndex(MutableCString(tool, kEncodingASCII).str()));
}

void ToolBar::restoreSettings(Settings& settings) { restoreToolState(settings.getAttributes(settingsName)); }

void ToolBar::storeSettings(Settings& settings) { storeToolState(settings.getAttributes(settingsName)); }

tresult ToolBar::initialize(IUnknown* context) {
    // The flag keeps a repeated call from adding the observer twice. A settings name must be set
    // before this point to have an effect here.
    if (!settingsName.isEmpty() && !observingSettings) {
        observingSettings = true;
        XmlSettings::instance().addObserver(static_cast<ISettingsObserver*>(this));
    }
    updateToolImage();
    return Component::initialize(context);
}

tresult ToolBar::terminate() {
    // Tests the flag and not the settings name, so exactly what initialize() added is removed,
    // even if the name has changed since.
    if (observingSettings) {
        observingSettings = false;
        XmlSettings::instance().removeObserver(static_cast<ISettingsObserver*>(this));
    }
    return Component::terminate();
}

bool ToolBar::load(const Storage& storage) {
    // A bar with a settings name keeps its state in the settings, and reading it here as well
    // would let the two overwrite each other. The base class loads in either case.
    if (settingsName.isEmpty()) restoreToolState(storage.getAttributes());
    Component::load(storage);
    return true;
}

bool ToolBar::save(const Storage& storage) const {
    // Must use the same condition as load(), so that what is written is also read back.
    if (settingsName.isEmpty()) storeToolState(storage.getAttributes());
    Component::save(storage);
    return true;
}

} // namespace tz

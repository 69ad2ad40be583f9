/*
 * Builds the item views of a browser and binds them to the tree object and the two models that
 * feed them. Both constructors make these first, since createTree and createList hand them to each
 * new view. A request by name enters at make, which builds a tree, a list, or both joined by a
 * divider in a container; fillHost wraps the "Browser" view in a holder and swaps it into a host.
 * The columns kept here also decide bits of the option words computed for a new view. At the end,
 * release cuts the models off from the browser.
 */
#include "library/browser/core/BrowserViews.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/LayoutViews.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserExtender.h"
#include "library/browser/core/BrowserModels.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

namespace {

void setObjectProperty(IView& view, std::int32_t property, IUnknown* object) {
    VariantData data;
    data.type = VariantData::kObject; // the view keeps its own reference
    data.object = reinterpret_cast<IScriptable*>(object);
    view.setProperty(property, data);
}

} // namespace

BrowserViews::BrowserViews(Browser& browser) : browser(browser) { makeModels(); }

// The clone's children must already be in place here: makeModels searches them for the extender
// and would add a second one if the copied one came later. The tree object and models are not
// taken from other, because they are tied to its browser.
BrowserViews::BrowserViews(Browser& browser, const BrowserViews& other)
    : browser(browser), columns(other.columns), listMode(other.listMode) {
    makeModels();
}

BrowserViews::~BrowserViews() { release(); }

void BrowserViews::makeModels() {
    // The search stops at the first child that is an extender. Only when there is none is a new
    // one added, so a browser with a copied extender keeps just that one.
    for (std::int32_t i = 0; !extender && i < browser.countChildren(); i++)
        extender = unknown_cast<BrowserExtender>(browser.getChild(i));
    if (!extender) {
        extender = new BrowserExtender;
        browser.addChild(extender);
    }
    // The instance arrives with a reference that adoptRef takes over. If creation fails,
    // treeControl stays null, and the code that uses it tests for that.
    void* out = nullptr;
    if (ZorvGetPlugInManager().createInstance(kTreeObjectClass, ITreeObject::iid, &out) == kResultOk && out)
        treeControl = adoptRef(static_cast<ITreeObject*>(out));
    // The list model comes first because the tree model is constructed with a pointer to it.
    listModel = makeRef<BrowserListModel>(&browser);
    treeModel = makeRef<BrowserTreeModel>(&browser, listModel.get());
    if (treeControl) treeControl->setNodeSource(treeModel.get());
}

// Each pointer is tested and then cleared, so a second call, such as the destructor's after an
// explicit release, does nothing.
void BrowserViews::release() {
    TZ_ASSERT_MAIN_THREAD();
    if (treeControl) {
        // The root goes before the node source, and both go while the tree model is still held
        // here, so the tree object is left with no link to it.
        treeControl->setRootNode(nullptr);
        treeControl->setNodeSource(nullptr);
    }
    if (listModel) {
        // The folder is dropped while the model still knows its browser; forgetBrowser follows.
        // Clearing the references below may not end the models, as attached views can hold them
        // too.
        listModel->showFolder(nullptr, nullptr);
        listModel->forgetBrowser();
    }
    if (treeModel) treeModel->forgetBrowser();
    treeControl = nullptr;
    treeModel = nullptr;
    listModel = nullptr;
}

IItemView* BrowserViews::getTreeView() const {
    TZ_ASSERT_MAIN_THREAD();
    // The view is looked up through the model on each call and not stored here, so the result is
    // null before a view is attached and after release.
    ItemView* view = treeModel ? Browser::itemViewOf(treeModel->firstView()) : nullptr;
    return view ? static_cast<IItemView*>(view) : nullptr;
}

IItemView* BrowserViews::getListView() const {
    TZ_ASSERT_MAIN_THREAD();
    ItemView* view = listModel ? Browser::itemViewOf(listModel->firstView()) : nullptr;
    return view ? static_cast<IItemView*>(view) : nullptr;
}

// The view itself is asked first, and its item view control only if the view has no IFocusState. A
// view that answers "not focused" therefore settles the matter. Null, or an object without either
// face, gives false.
bool BrowserViews::isViewFocused(IUnknown* view) {
    auto focus = adoptRef(view ? tz::queryInterface<IFocusState>(view) : nullptr);
    if (!focus)
        if (ItemView* control = Browser::itemViewOf(view))
            focus = adoptRef(tz::queryInterface<IFocusState>(control->asUnknown()));
    return focus && focus->isFocused();
}

void BrowserViews::setColumns(IColumnList* list) {
    TZ_ASSERT_MAIN_THREAD();
    // This reference serves getColumns and the option words. The models get copies of the columns
    // in lists of their own, so later changes to the caller's list reach them only through another
    // call.
    columns.assign(list);
    for (BrowserModelBase* model :
         {static_cast<BrowserModelBase*>(treeModel.get()), static_cast<BrowserModelBase*>(listModel.get())}) {
        if (!model) continue;
        // The models answer the columns through the list model base: hand it the same list.
        if (IColumnList* own = model->getColumns(true)) {
            // The old columns go first, so that repeated calls replace the columns and do not add
            // to them. With a null list the model is left with none, and its views are still told
            // to update.
            while (own->countColumns() > 0)
                own->removeColumn(0);
            if (list)
                for (std::int32_t i = 0; i < list->countColumns(); i++)
                    own->addColumn(list->getColumnID(i), list->getTitle(i), list->getWidth(i),
                                   list->getWidth(i));
        }
        model->sendUpdateColumns();
    }
}

void BrowserViews::setIntProperty(IView& view, std::int32_t property, std::int64_t value) {
    VariantData data;
    data.type = VariantData::kInt;
    data.intValue = value;
    view.setProperty(property, data);
}

std::uint64_t BrowserViews::treeOptionWord() const {
    TZ_ASSERT_MAIN_THREAD();
    // Only the upper 32 bits gain options; the lower half passes through unchanged. For
    // treeViewOptions 0x0000000200000005 the upper half becomes 2 | kTreeViewOptions, plus the
    // column options if they apply, and the lower half stays 5.
    std::uint32_t high =
        static_cast<std::uint32_t>(browser.treeViewOptions >> 32) | Browser::kTreeViewOptions;
    if (columns && columns->countColumns() > 1 && !(browser.browserFlags & Browser::kNoColumnOptions))
        high |= Browser::kTreeColumnOptions;
    return (std::uint64_t{high} << 32) | static_cast<std::uint32_t>(browser.treeViewOptions);
}

std::uint64_t BrowserViews::listOptionWord() const {
    TZ_ASSERT_MAIN_THREAD();
    std::uint32_t high = static_cast<std::uint32_t>(browser.listViewOptions >> 32);
    // Column options need at least two columns: one column or no list adds nothing, and
    // kNoColumnOptions suppresses them whatever the count. Unlike the tree's word, this one has no
    // bits that are added unconditionally.
    if (columns && columns->countColumns() >= 2 && !(browser.browserFlags & Browser::kNoColumnOptions))
        high |= Browser::kListColumnOptions;
    return (std::uint64_t{high} << 32) | static_cast<std::uint32_t>(browser.listViewOptions);
}

ITreeView* BrowserViews::treeViewFace() const {
    auto* view = unknown_cast<TreeView>(getTreeView());
    return view ? static_cast<ITreeView*>(view) : nullptr;
}

// The ObjectRef releases the half-built view on the early return; on success detach passes its
// reference to the caller, who must adopt or release it.
IView* BrowserViews::createTree(const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IView> view = createView(TreeView::kClassID);
    ItemView* control = Browser::itemViewOf(view.get());
    if (!view || !control) return nullptr;
    // viewStyle packs two 32-bit values: the lower half is passed first, then the upper.
    // 0x0000000100000002 is handed over as 2 and 1.
    UserControl::setupView(*view, bounds, static_cast<std::uint32_t>(browser.viewStyle),
                           static_cast<std::uint32_t>(browser.viewStyle >> 32), String());
    setIntProperty(*view, kViewSizing, kAttachAll);
    if (auto* tree = unknown_cast<TreeView>(control->asUnknown()))
        tree->setTreeObject(treeControl.get() ? static_cast<IUnknown*>(treeControl.get()) : nullptr,
                            browser.treeViewDelegate.get());
    setIntProperty(*view, kViewStyle, static_cast<std::int64_t>(treeOptionWord()));
    control->setModel(treeModel.get());
    // The zoom parameter is optional; without it the control keeps the zoom factor it started
    // with.
    if (IParameter* zoom = browser.getParams().findParameterByTag(Browser::kItemZoom))
        control->setZoomFactor(zoom->getValue().asFloat());
    return view.detach();
}

IView* BrowserViews::createList(const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IView> view = createView(ListView::kClassID);
    ItemView* control = Browser::itemViewOf(view.get());
    if (!view || !control) return nullptr;
    UserControl::setupView(*view, bounds, static_cast<std::uint32_t>(browser.viewStyle),
                           static_cast<std::uint32_t>(browser.viewStyle >> 32), String());
    setIntProperty(*view, kViewSizing, kAttachAll);
    setIntProperty(*view, kViewStyle, static_cast<std::int64_t>(listOptionWord()));
    control->setModel(listModel);
    if (IParameter* zoom = browser.getParams().findParameterByTag(Browser::kItemZoom))
        control->setZoomFactor(zoom->getValue().asFloat());
    // The view type is applied only if the control offers IListViewOptions and the browser has the
    // parameter; the second setting does not depend on the parameter.
    if (auto options = adoptRef(tz::queryInterface<IListViewOptions>(control->asUnknown()))) {
        if (IParameter* type = browser.getParams().findParameterByTag(Browser::kListViewType))
            options->setViewType(type->getValue().asInt());
        options->setSecondSetting(3);
    }
    return view.detach();
}

IView* BrowserViews::make(const char* name, const Variant& data, const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    if (!name) return nullptr;
    if (std::strcmp(name, "Browser") == 0) {
        // A form from the theme takes precedence. Without a form name, a theme or a view from that
        // theme, the request goes back to the browser as "BrowserView", the plain layout below.
        if (!browser.formName.isEmpty())
            if (ITheme* theme = getApplicationTheme())
                if (IView* view = theme->createView(browser.formName.str(), browser.asUnknown())) {
                    view->setSize(bounds, kSizeAnnounce);
                    return view;
                }
        return browser.makeView("BrowserView", data, bounds);
    }
    if (std::strcmp(name, "TreeView") == 0) return createTree(bounds);
    if (std::strcmp(name, "ListView") == 0) {
        // A list model with no folder yet starts at the current root, so the new list has
        // something to show. A folder already chosen is kept.
        if (listModel && !listModel->getCurrentFolder())
            listModel->showFolder(browser.getCurrentRoot(), nullptr);
        return createList(bounds);
    }
    if (std::strcmp(name, "BrowserView") != 0) return nullptr;

    const std::int32_t width = bounds.right - bounds.left;
    const std::int32_t height = bounds.bottom - bounds.top;
    const bool sideBySide = (browser.browserFlags & Browser::kSideBySide) != 0;
    // The tree gets 30 percent, rounded down, and the list what is left after the divider. For a
    // width of 605 and a divider of 4, the tree gets 181 and the list 605 - 4 - 181 = 420.
    const std::int32_t treeWidth = sideBySide ? static_cast<std::int32_t>(0.3 * width) : width;
    ObjectRef<IView> tree = adoptRef(createTree(Rect(0, 0, treeWidth, height)));
    if (!sideBySide) return tree.detach();

    ObjectRef<IView> container = createView(LayoutContainer::kClassID);
    ObjectRef<IView> divider = createView(Divider::kClassID);
    if (!container || !divider) return nullptr;
    UserControl::setupView(*container, bounds, 1, 0, String());
    setIntProperty(*container, kViewSizing, kAttachAll);
    if (auto host = adoptRef(tz::queryInterface<IViewControllerHost>(container.get())))
        if (auto* layout = unknown_cast<LayoutContainer>(host->getController()))
            layout->setProperty("spacing", Variant(0));
    if (tree) container->addChild(tree.get());

    ITheme* theme = getApplicationTheme();
    const std::int32_t dividerWidth = theme ? static_cast<std::int32_t>(theme->getThemeMetric(8)) : 0;
    if (theme) setObjectProperty(*divider, kViewTheme, theme);
    Rect dividerSize(0, 0, dividerWidth, height);
    // Each missing dimension is replaced by the divider's own, independently of the other: with a
    // theme width of 4 and a height of 0, only the bottom edge changes.
    if (dividerWidth <= 0 || height <= 0) {
        const Rect own = divider->getSize();
        if (dividerWidth <= 0) dividerSize.right = own.right - own.left;
        if (height <= 0) dividerSize.bottom = own.bottom - own.top;
    }
    divider->setSize(dividerSize, 0);
    setIntProperty(*divider, kViewStyle, 1);
    setIntProperty(*divider, kViewSizing, kAttachTop | kAttachBottom);
    // Equal minimum and maximum widths fix the divider's width, while its height may vary. It is
    // added between tree and list because the children are placed in the order they were added.
    divider->setSizeLimits(Point(dividerWidth, 0), Point(dividerWidth, 0xFFF000));
    container->addChild(divider.get());

    ObjectRef<IView> list = adoptRef(createList(Rect(0, 0, width - dividerWidth - treeWidth, height)));
    if (list) container->addChild(list.get());
    // The container places its children side by side when it is sized; they came after its size.
    if (auto host = adoptRef(tz::queryInterface<IViewControllerHost>(container.get())))
        if (auto* layout = unknown_cast<LayoutContainer>(host->getController())) layout->layout();
    return container.detach();
}

std::int32_t BrowserViews::fillHost(IUnknown* host) {
    TZ_ASSERT_MAIN_THREAD();
    auto hostView = adoptRef(host ? tz::queryInterface<IView>(host) : nullptr);
    if (!hostView) return 0;
    const Rect size = hostView->getSize();
    // Children are placed relative to the host, so only its extent counts: a host at (10, 20, 310,
    // 220) gives bounds (0, 0, 300, 200).
    const Rect bounds(0, 0, size.right - size.left, size.bottom - size.top);
    ObjectRef<IView> view = adoptRef(browser.makeView("Browser", Variant(), bounds));
    ObjectRef<IView> holder = createView(Holder::kClassID);
    // Up to here the host has not been touched, so a failure leaves its old children in place. The
    // return value is 0 either way and does not tell the caller which happened.
    if (!view || !holder) return 0;
    UserControl::setupView(*holder, view->getSize(), 0, 0, String());
    setIntProperty(*holder, kViewSizing, kAttachAll);
    holder->addChild(view.get());
    // The browser is set as holder controller through the view's own face if it has one, otherwise
    // through the Holder object behind the view.
    if (auto face = adoptRef(tz::queryInterface<IViewHolder>(holder.get())))
        face->setHolderController(browser.asUnknown());
    else if (auto controllerHost = adoptRef(tz::queryInterface<IViewControllerHost>(holder.get())))
        if (auto* control = unknown_cast<Holder>(controllerHost->getController()))
            control->setHolderController(browser.asUnknown());
    holder->setSize(bounds, kSizeAnnounce);
    while (hostView->countChildren() > 0)
        hostView->removeChild(hostView->getChild(0));
    const String text = browser.getTitle().isEmpty() ? browser.getName() : browser.getTitle();
    View::setTitle(hostView.get(), text);
    hostView->addChild(holder.get());
    return 0;
}
} // namespace tz

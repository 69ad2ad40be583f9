/*
 * Lets a channel pick its icon from one image collection shared by the whole process. A pick in
 * the icon list writes the icon id to the channel's parameter; the change comes back through
 * notify, where the selector updates its image and the list finds its selection again. A pick in
 * the category list writes the selector's category parameter, and paramChanged then refills the
 * icon list. The collection and the lists are made on first need, and the selectors share the
 * cache and its current category on the main thread.
 */
#include "app/mixer/ChannelIconSelector.h"

#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/listmodels/ListViewItem.h"
#include "framework/controls/stock/ImageCollection.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tz {

DEFINE_CLASS(ChannelIconSelector, Component, "ChannelIconSelector");

namespace {

BEGIN_TRANSLATIONS("Corvane");
TranslatedString allTitle("All");
END_TRANSLATIONS;

/** Holds the collection until the kernel's clean-up releases it. */
class CacheHolder : public Object {
public:
    ObjectRef<IImageCollection> collection TZ_GUARDED_BY(theMainThread);
    ~CacheHolder() override;
};

// Not an owning pointer: the reference belongs to the kernel's clean-up list, and the holder's
// destructor clears this so that it does not dangle.
CacheHolder* theCache TZ_GUARDED_BY(theMainThread) = nullptr;

CacheHolder::~CacheHolder() {
    // After reset and a new load, an older holder may still wait in the clean-up list; the test
    // keeps its end from clearing the pointer to the newer one.
    if (theCache == this) theCache = nullptr;
}

std::string& packageLocation() TZ_REQUIRES(theMainThread) {
    static std::string location TZ_GUARDED_BY(theMainThread) = ChannelIconCache::kPackage;
    return location;
}

/** Selects row in one item view, or clears its selection for -1. */
void selectInView(IUnknown* view, std::int64_t row) {
    auto itemView = adoptRef(tz::queryInterface<IItemView>(view));
    if (!itemView) return;
    itemView->selectAll(false);
    if (row >= 0) itemView->selectRow(ItemIndex::row(row), true);
}

} // namespace

// ---- the cache --------------------------------------------------------------------------------------------

IImageCollection* ChannelIconCache::get() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theCache) {
        auto holder = makeRef<CacheHolder>();
        theCache = holder.get();
        Kernel::instance().addToCleanupList(holder.detach());
    }
    if (!theCache->collection) {
        void* made = nullptr;
        if (ZorvGetPlugInManager().createInstance(ImageCollection::kClassID, IImageCollection::iid, &made) !=
                kResultOk ||
            !made)
            return nullptr;
        theCache->collection = adoptRef(static_cast<IImageCollection*>(made));
        // One sub-folder per category; an icon that cannot be read is left out.
        const std::string images = packageLocation() + "/images";
        // The collection is stored before the folder is read, so a failed load still leaves one
        // that is not null, and later calls do not read the folder again.
        constexpr std::int32_t kFlags =
            IImageCollection::kCategoryFolders | IImageCollection::kSkipUnreadable;
        (void)theCache->collection->loadFolder(images.c_str(), String(kCollectionName), kFlags);
    }
    return theCache->collection.get();
}

bool ChannelIconCache::isLoaded() {
    TZ_ASSERT_MAIN_THREAD();
    return theCache && theCache->collection;
}

void ChannelIconCache::reset() {
    TZ_ASSERT_MAIN_THREAD();
    // The collection's reference is dropped now; the emptied holder stays with the clean-up list,
    // and the next get makes another.
    if (theCache) theCache->collection = nullptr;
    theCache = nullptr;
    currentCategory() = String(kAll);
}

void ChannelIconCache::setPackageLocation(const std::string& location) {
    TZ_ASSERT_MAIN_THREAD();
    packageLocation() = location;
}

String& ChannelIconCache::currentCategory() {
    TZ_ASSERT_MAIN_THREAD();
    static String category TZ_GUARDED_BY(theMainThread)(kAll);
    return category;
}

// ---- the category list
// --------------------------------------------------------------------------------------

ChannelCategoryList::ChannelCategoryList(ChannelIconSelector& owner) : owner(&owner) {
    if (IColumnList* columns = getColumns(true)) {
        columns->addColumn("title", "", kTitleWidth, kTitleWidth / 2);
        columns->addColumn("check", "", kArrowWidth, kArrowWidth);
    }
    rebuild();
}

// Lists each category once, in the order of its first image. Images in Drums, Bass, Drums and one
// without a category give the rows All, Drums, Bass. The selection is dropped because an earlier
// row number may now mean another title; showTitle sets it again.
void ChannelCategoryList::rebuild() {
    removeAll();
    addItem(makeRef<ListViewItem>(String(ChannelIconCache::kAll)).get());
    std::vector<String> seen;
    if (const IImageCollection* icons = ChannelIconCache::get())
        for (std::int32_t n = 0; n < icons->countImages(); ++n) {
            const String& category = icons->getCategory(n);
            if (category.isEmpty() || std::find(seen.begin(), seen.end(), category) != seen.end()) continue;
            seen.push_back(category);
            addItem(makeRef<ListViewItem>(category).get());
        }
    selectedRow = -1;
    invalidateViews();
}

// A row without an item changes nothing and gives false. Otherwise the shared category is set
// before the parameter, whose change leads to the selector's paramChanged and from there to the
// icon list's rebuild. The owner is held weakly: once it has ended, only the shared category
// follows.
bool ChannelCategoryList::chooseRow(std::int64_t row) {
    const ListViewItem* item = itemAt(row);
    if (!item) return false;
    selectedRow = row;
    const String title = item->getTitle();
    ChannelIconCache::currentCategory() = title;
    if (ChannelIconSelector* selector = owner.get())
        if (IParameter* category = selector->findParameterByTag(ChannelIconSelector::kCategoryTag))
            category->setValue(Variant(title), true);
    return true;
}

void ChannelCategoryList::showTitle(const String& title) {
    selectedRow = -1;
    for (std::int32_t n = 0; n < countItems(); ++n)
        if (itemAt(n)->getTitle() == title) selectedRow = n;
}

void ChannelCategoryList::showSelection(IUnknown* view) { selectInView(view, selectedRow); }

// Brings the shared category and the selector's parameter into line before the view shows a row. A
// parameter that has a value wins; an empty one takes the shared category. With the parameter at
// Drums and the shared one at Bass, both end at Drums and that row is selected.
void ChannelCategoryList::connectView(IUnknown* view) {
    ListViewModel::connectView(view);
    ChannelIconSelector* selector = owner.get();
    IParameter* category =
        selector ? selector->findParameterByTag(ChannelIconSelector::kCategoryTag) : nullptr;
    if (category) {
        const String shown = category->getValue().asString();
        if (shown.isEmpty())
            category->setValue(Variant(ChannelIconCache::currentCategory()), true);
        else
            ChannelIconCache::currentCategory() = shown;
    }
    showTitle(ChannelIconCache::currentCategory());
    showSelection(view);
}

bool ChannelCategoryList::itemFocused(const ItemIndex& item) {
    const bool taken = ListViewModel::itemFocused(item);
    if (item.kind == ItemIndex::kRow) chooseRow(item.getRow());
    return taken;
}

bool ChannelCategoryList::drawCell(const ItemIndex& index, std::int32_t column, const CellDrawInfo& info) {
    ListViewItem* item = getItemAt(index);
    if (!item) return false;
    if (getColumnKind(column) == kCheckColumn) {
        if (const ITheme* theme = getViewTheme(info.view))
            if (IImage* arrow = theme->getImage("selectionArrow"))
                drawStateImage(arrow, info, (info.state & CellDrawInfo::kSelected) != 0);
        return true;
    }
    // Only the drawn text is translated; the item keeps the key, which showTitle and the icon
    // list's rebuild compare.
    if (getColumnKind(column) == kTitleColumn && item->getTitle() == ChannelIconCache::kAll)
        return drawTitle(info, allTitle.get(), item->isEnabled(), 0, 1);
    return ListViewModel::drawCell(index, column, info);
}

// ---- the icon list
// -----------------------------------------------------------------------------------------

ChannelIconList::ChannelIconList(IParameter* parameter) : iconId(parameter) {
    if (IColumnList* columns = getColumns(true)) {
        columns->addColumn("icon", "", kIconWidth, kIconWidth);
        columns->addColumn("title", "", kTitleWidth, kTitleWidth / 2);
    }
    if (parameter) tz::addObserver(parameter, this);
}

ChannelIconList::~ChannelIconList() { detach(); }

// May run twice, from the selector and from the destructor: clearing the reference makes the
// second call do nothing. If the parameter has already ended, the weak reference gives null and
// there is nothing to remove.
void ChannelIconList::detach() {
    if (IParameter* parameter = iconId.get()) tz::removeObserver(parameter, this);
    iconId = nullptr;
}

void ChannelIconList::rebuild(const String& category) {
    removeAll();
    invalidateViews();
    const bool all = category.isEmpty() || category == ChannelIconCache::kAll;
    if (const IImageCollection* icons = ChannelIconCache::get())
        for (std::int32_t n = 0; n < icons->countImages(); ++n) {
            if (!all && icons->getCategory(n) != category) continue;
            // The title is the image name, which is also the id that chooseRow writes; reselect
            // depends on the two being equal.
            auto item = makeRef<ListViewItem>(icons->getImageName(n));
            item->setIcon(icons->getImage(n));
            addItem(item.get());
        }
    // Row numbers changed with the items, so the selection is found anew by id. An icon outside
    // this category leaves no row selected, though the parameter keeps its id.
    reselect();
}

// With five items, row 7 is refused and changes nothing, row 2 writes that icon's id, and -1
// writes the empty id, which clears the channel's icon. selectedRow is set before the parameter,
// as the change may come back through notify and reselect.
bool ChannelIconList::chooseRow(std::int64_t row) {
    const ListViewItem* item = itemAt(row);
    if (row >= 0 && !item) return false;
    selectedRow = item ? row : -1;
    String id;
    // The id is the collection's name of the item's image.
    if (item)
        if (const IImageCollection* icons = ChannelIconCache::get()) {
            const std::int32_t at = icons->indexOfImage(item->getIcon());
            if (at >= 0) id = icons->getImageName(at);
        }
    if (IParameter* parameter = iconId.get()) {
        // Held while the value is set: iconId is only weak, and an observer of the change could
        // release the last other reference.
        const ObjectRef<IParameter> keep(parameter);
        parameter->setValue(Variant(id), true);
    }
    return true;
}

// Works from the parameter's value and does not write it. An empty id is not searched for, and of
// equal titles the first row wins.
void ChannelIconList::reselect() {
    selectedRow = -1;
    const IParameter* parameter = iconId.get();
    const String id = parameter ? parameter->getValue().asString() : String();
    if (!id.isEmpty())
        for (std::int32_t n = 0; n < countItems(); ++n)
            if (itemAt(n)->getTitle() == id) {
                selectedRow = n;
                break;
            }
    // The views show it too: a rebuilt list (another category) keeps no selection of its own.
    for (IUnknown* view : getViews())
        showSelection(view);
    invalidateViews();
}

void ChannelIconList::showSelection(IUnknown* view) { selectInView(view, selectedRow); }

void ChannelIconList::connectView(IUnknown* view) {
    ListViewModel::connectView(view);
    reselect();
    showSelection(view);
}

bool ChannelIconList::itemFocused(const ItemIndex& item) {
    const bool taken = ListViewModel::itemFocused(item);
    if (item.kind == ItemIndex::kRow) chooseRow(item.getRow());
    return taken;
}

void ChannelIconList::notify(ISubject* subject, IMessage& message) {
    IParameter* parameter = iconId.get();
    if (parameter && message.getID() == MessageID::kChanged && isSameObject(subject, parameter)) {
        reselect();
        return;
    }
    ListViewModel::notify(subject, message);
}

// ---- the popup
// ---------------------------------------------------------------------------------------------

ChannelIconPopup::ChannelIconPopup() : FormPopup(String(kFormName), kFormName) {
    // The release of a pick (an icon, a category, the reset) ends the popup.
    setFlags(kCloseOnRelease);
}

IUnknown* ChannelIconPopup::getFormController() {
    auto* source = unknown_cast<ChannelIconSelector>(getParent());
    return source ? source->asUnknown() : nullptr;
}

std::int32_t ChannelIconPopup::onGesture(const GUIEvent& event, IUnknown* view, IUnknown* target) {
    if (event.eventClass == kGestureEvent) {
        const auto& gesture = static_cast<const GestureEvent&>(event);
        // The query only tests whether the tap ended on an item view, and its reference is
        // released at once. Other gestures, and taps elsewhere, go to the base popup.
        if (gesture.kind() == GestureEvent::kTap && gesture.phase() == GestureEvent::kEnd)
            if (auto list = adoptRef(tz::queryInterface<IItemView>(target))) return kPass;
    }
    return PopupClientBase::onGesture(event, view, target);
}

// ---- the selector
// ------------------------------------------------------------------------------------------

ChannelIconSelector::ChannelIconSelector(IParameter* icon) : Component(String(kName)), iconParam(icon) {
    // The collection is loaded when an icon is shown or the lists are made: reading its images loads the
    // SVG library, which a mixer of strips without icons never needs.
    if (iconParam) tz::addObserver(iconParam.get(), this);
    ParamContainer& params = getParams();
    params.addImage("icon", kIconTag);
    params.addString("iconCategory", kCategoryTag);
    params.addParam("resetIcon", kResetTag);
    auto popup = makeRef<ChannelIconPopup>();
    // On success the parent has taken over the reference, so it is let go here; otherwise popup
    // releases the object.
    if (addChild(popup.get())) popup.detach();
    updateIcon();
}

ChannelIconSelector::~ChannelIconSelector() { stopObserving(); }

void ChannelIconSelector::stopObserving() {
    if (iconParam) tz::removeObserver(iconParam.get(), this);
    if (iconList) iconList->detach();
}

// Every strip has a selector, but only an opened popup shows the lists: they are made when first asked
// for, not with each strip.
ChannelCategoryList* ChannelIconSelector::getCategoryList() {
    makeLists();
    return categoryList.get();
}

ChannelIconList* ChannelIconSelector::getIconList() {
    makeLists();
    return iconList.get();
}

// iconList stands for both lists, so the two are made together. The icon list is then filled from
// the category parameter, because paramChanged skips a category change while there is no list.
void ChannelIconSelector::makeLists() {
    if (iconList) return;
    iconList = makeRef<ChannelIconList>(iconParam.get());
    categoryList = makeRef<ChannelCategoryList>(*this);
    if (const IParameter* category = findParameterByTag(kCategoryTag))
        iconList->rebuild(category->getValue().asString());
}

IUnknown* ChannelIconSelector::getObject(const char* name, const UID& iid) {
    if (name && (std::strcmp(name, "categoryList") == 0 || std::strcmp(name, "iconList") == 0)) {
        makeLists();
        IUnknown* list = name[0] == 'c' ? categoryList->asUnknown() : iconList->asUnknown();
        // The face a named object is kept by; the selector holds the list.
        return adoptRef(tz::queryInterface<IScriptable>(list)).get();
    }
    return Component::getObject(name, iid);
}

// The clone shares the channel's icon parameter but gets its own parameters, popup and, when asked
// for, lists.
Object* ChannelIconSelector::clone() const { return new ChannelIconSelector(iconParam.get()); }

tresult ChannelIconSelector::terminate() {
    // Must come before iconParam is cleared, as the removal needs it.
    stopObserving();
    iconParam = nullptr;
    return Component::terminate();
}

bool ChannelIconSelector::paramChanged(IParameter* parameter) {
    if (!parameter) return true;
    if (parameter->getTag() == kCategoryTag) {
        if (iconList) iconList->rebuild(parameter->getValue().asString());
    } else if (parameter->getTag() == kResetTag) {
        if (iconParam) iconParam->setValue(Variant(String()), true);
    }
    return true;
}

void ChannelIconSelector::notify(ISubject* subject, IMessage& message) {
    if (iconParam && message.getID() == MessageID::kChanged && isSameObject(subject, iconParam.get())) {
        updateIcon();
        return;
    }
    Component::notify(subject, message);
}

// An empty id does not ask for the collection, so nothing is loaded; an id that is not found gives
// a null image, which replaces the earlier one. An empty category is filled from the shared one,
// which at construction gives a new selector its first category.
void ChannelIconSelector::updateIcon() {
    const String id = iconParam ? iconParam->getValue().asString() : String();
    IImage* image = nullptr;
    if (const IImageCollection* icons = !id.isEmpty() ? ChannelIconCache::get() : nullptr) {
        const std::int32_t at = icons->findImage(id);
        if (at >= 0) image = icons->getImage(at);
    }
    if (IParameter* category = findParameterByTag(kCategoryTag))
        if (category->getValue().asString().isEmpty())
            category->setValue(Variant(ChannelIconCache::currentCategory()), true);
    if (auto provider = adoptRef(tz::queryInterface<IImageProvider>(findParameterByTag(kIconTag))))
        provider->setImage(image, true);
}

} // namespace tz

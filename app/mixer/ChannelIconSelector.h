// ChannelIconSelector: the channel's icon picker "ChannelIcon" — the image of the channel's icon id, the
// category shown, a reset, the category and icon lists and the popup that shows them. The icons come from
// one image collection the program loads once from its icon package.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/core/FormPopup.h"
#include "framework/controls/listmodels/ListViewModel.h"
#include "platform/base/ObjectRef.h"

#include <string>

namespace tz {

class IImageCollection;

/** The process-wide icon collection, loaded on first use from the package "channelicons" (its folder
    "images", one sub-folder per category) and kept until the framework shuts down; and the category the
    popups open on, shared by every channel. Main thread only. */
class ChannelIconCache {
public:
    static constexpr const char* kPackage = "resource:///channelicons";
    static constexpr const char* kCollectionName = "ChannelIcons";
    /** The category that shows every icon (the untranslated key). */
    static constexpr const char* kAll = "All";

    /** The collection (no new reference), loaded once; null when no collection class is there. A package
        that cannot be read leaves it empty. */
    static IImageCollection* get();
    /** Whether get has loaded the collection (asking loads nothing). */
    static bool isLoaded();
    /** Drops the collection (the framework's shut-down does it; tests may). */
    static void reset();
    /** Where the package lies (tests point it elsewhere); applies to the next load. */
    static void setPackageLocation(const std::string& location);
    /** The category the popups open on; "All" at first. */
    static String& currentCategory();
};

class ChannelIconSelector;

/** The categories: "All", then each category of the collection once, in collection order. A choice makes
    it the current category and the selector's "iconCategory". The selection is the model's and is shown in
    every view attached. */
class ChannelCategoryList : public ListViewModel {
public:
    static constexpr std::int32_t kTitleWidth = 110;
    static constexpr std::int32_t kArrowWidth = 20;

    explicit ChannelCategoryList(ChannelIconSelector& owner);

    void rebuild();
    /** The user's choice of row (from a view's focus): the current category and "iconCategory" follow. */
    bool chooseRow(std::int64_t row);
    std::int64_t getSelectedRow() const { return selectedRow; }
    /** Selects the row of the title (none when no row has it) without a choice. */
    void showTitle(const String& title);

    void connectView(IUnknown* view) override;
    bool itemFocused(const ItemIndex& item) override;
    /** The arrow column draws the style image "selectionArrow"; "All" is drawn translated. */
    bool drawCell(const ItemIndex& item, std::int32_t column, const CellDrawInfo& info) override;

private:
    WeakRef<ChannelIconSelector> owner;
    std::int64_t selectedRow = -1;

    void showSelection(IUnknown* view);
};

/** The icons of the selector's category, each titled with its icon id. It observes the channel's icon id
    parameter through a weak reference, so it may outlive both the selector and the parameter (a list view
    may still hold it); it stops observing when either ends. */
class ChannelIconList : public ListViewModel {
public:
    static constexpr std::int32_t kIconWidth = 40;
    static constexpr std::int32_t kTitleWidth = 200;

    explicit ChannelIconList(IParameter* iconId);
    ~ChannelIconList() override;

    /** Stops observing (the selector's end). */
    void detach();
    /** Replaces the items by the icons of category (empty or "All": every icon), then re-selects. */
    void rebuild(const String& category);
    /** The user's choice of row: its icon id goes to the parameter (the empty id for -1). */
    bool chooseRow(std::int64_t row);
    std::int64_t getSelectedRow() const { return selectedRow; }
    /** Selects the item of the parameter's icon id (none when there is none). */
    void reselect();

    void connectView(IUnknown* view) override;
    bool itemFocused(const ItemIndex& item) override;
    /** "changed" of the parameter re-selects. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    WeakRef<IParameter> iconId;
    std::int64_t selectedRow = -1;

    void showSelection(IUnknown* view);
};

/** The popup's owner "ChannelIconPopup": shows the form "ChannelIconPopup" over its selector (its parent)
    at the pointer when "open" is pressed and released (the strip's icon button), and closes on the next
    release inside it, a pick; a tap gesture on the lists inside it belongs to them. */
class ChannelIconPopup : public FormPopup {
public:
    static constexpr const char* kFormName = "ChannelIconPopup";

    ChannelIconPopup();

    std::int32_t onGesture(const GUIEvent& event, IUnknown* view, IUnknown* target) override;

protected:
    /** The selector. */
    IUnknown* getFormController() override;
};

class ChannelIconSelector : public Component {
    DECLARE_CLASS(ChannelIconSelector, Component)
public:
    static constexpr const char* kName = "ChannelIcon";
    static constexpr std::int32_t kIconTag = 0;
    static constexpr std::int32_t kCategoryTag = 1;
    static constexpr std::int32_t kResetTag = 2;

    /** Observes iconParam (the channel's "iconid"; held, may be null). */
    explicit ChannelIconSelector(IParameter* iconParam = nullptr);
    ChannelIconSelector(const ChannelIconSelector&) = delete;
    ChannelIconSelector& operator=(const ChannelIconSelector&) = delete;
    ~ChannelIconSelector() override;

    Object* clone() const override;
    tresult terminate() override;

    /** "iconCategory" rebuilds the icon list; "resetIcon" clears the channel's icon. */
    bool paramChanged(IParameter* parameter) override;
    /** "changed" of the icon id updates "icon". */
    void notify(ISubject* subject, IMessage& message) override;

    /** Shows the image of the current icon id in "icon". */
    void updateIcon();

    IParameter* getIconParam() const { return iconParam.get(); }
    /** The lists, made with the first call (of these or of getObject). */
    ChannelCategoryList* getCategoryList();
    ChannelIconList* getIconList();
    /** "categoryList" and "iconList" (made then), else the named objects. */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using Component::getObject;

private:
    ObjectRef<IParameter> iconParam; // held: the channel may release it before its children
    ObjectRef<ChannelIconList> iconList;
    ObjectRef<ChannelCategoryList> categoryList;

    void stopObserving();
    void makeLists();
};

} // namespace tz

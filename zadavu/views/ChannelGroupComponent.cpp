#include "zadavu/views/ChannelGroupComponent.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "framework/controls/itemviews/ItemViewList.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/views/ChannelComponent.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tz {

namespace {

/** The view name a group asks of its channel for an item view named name: "Channel", or for a name with a
    "." the text after the first "." less its last four characters ("overviewItem" gives "overview"). A
    rest shorter than four characters gives "Channel" too. */
MutableCString channelViewName(const char* name) {
    const std::string_view text(name ? name : "");
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return MutableCString(ChannelComponent::kChannelView);
    const std::string_view rest = text.substr(dot + 1);
    if (rest.size() < 4) return MutableCString(ChannelComponent::kChannelView);
    MutableCString result;
    result.append(rest.data(), static_cast<std::int32_t>(rest.size() - 4));
    return result;
}

/** The native view behind what an item view connected as: the view itself, or a control's view. */
IView* nativeViewOf(IUnknown* connected) {
    if (const auto view = adoptRef(tz::queryInterface<IView>(connected)))
        return view.get(); // kept by its tree
    const UserControl* control = unknown_cast<UserControl>(connected);
    return control ? control->getView() : nullptr;
}

} // namespace

// Made by name through the remote class registry only: the record stays out of the class list.
constinit ClassDescription ChannelGroupComponent::typeInfo(&ZadavuComponent::typeInfo,
                                                           &ChannelGroupComponent::makeDefault,
                                                           "ChannelGroupComponent");

Object* ChannelGroupComponent::makeDefault() { return new ChannelGroupComponent(); }

ChannelGroupComponent::ChannelGroupComponent(const String& name) : Implements(name) {
    scrollParam = getParams().addScroll(kScrollParam, kScrollTag);
}

ChannelGroupComponent::ChannelGroupComponent(const ChannelGroupComponent& other)
    : Implements(other), scrollParam(findParameterByTag(kScrollTag)) {}

ChannelGroupComponent::~ChannelGroupComponent() = default;

Object* ChannelGroupComponent::clone() const { return new ChannelGroupComponent(*this); }

bool ChannelGroupComponent::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "numChannels") == 0) {
        value = Variant(countChildren());
        return true;
    }
    return ZadavuComponent::getProperty(value, name);
}

IView* ChannelGroupComponent::makeView(const char* name, const Variant& data, const Rect&) {
    TZ_ASSERT_MAIN_THREAD();
    ChannelComponent* channel = ChannelComponent::castFrom(data.asUnknown());
    if (!channel) return nullptr;
    const MutableCString asked = channelViewName(name);
    return channel->makeView(asked.str(), Variant(static_cast<std::int32_t>(0)), Rect());
}

void ChannelGroupComponent::connectView(IUnknown* view) {
    TZ_ASSERT_MAIN_THREAD();
    if (view && std::find(views.begin(), views.end(), view) == views.end()) views.push_back(view);
}

void ChannelGroupComponent::disconnectView(IUnknown* view) {
    TZ_ASSERT_MAIN_THREAD();
    const auto found = std::find(views.begin(), views.end(), view);
    if (found != views.end()) views.erase(found);
}

std::int32_t ChannelGroupComponent::getItemCount() { return countChildren(); }

bool ChannelGroupComponent::getSubItems(IUnknown* receiver, const ItemIndex&) {
    const auto items = adoptRef(tz::queryInterface<IItemReceiver>(receiver));
    if (!items) return true;
    const std::int32_t count = countChildren();
    for (std::int32_t i = 0; i < count; ++i) {
        Object* child = Object::castFrom(getChild(i));
        if (child && !items->addItem(ItemIndex::object(child->asUnknown()))) break;
    }
    return true;
}

bool ChannelGroupComponent::makeChannelVisible(std::int32_t index) {
    TZ_ASSERT_MAIN_THREAD();
    const MutableCString groupName(getName(), kEncodingUTF8);
    for (IUnknown* connected : views) {
        IView* view = nativeViewOf(connected);
        if (!view) continue;
        Variant name;
        if (!view->getProperty(name, kViewName)) continue;
        if (!(MutableCString(name.asString(), kEncodingUTF8) == groupName)) continue;
        // The strip named after the group scrolls; an overview of it keeps its place. A form's list of
        // strips is an item view list; a list or tree view answers the item-view face.
        if (ItemViewList* list = unknown_cast<ItemViewList>(connected))
            return list->makeItemVisible(ItemIndex::row(index));
        const auto items = adoptRef(tz::queryInterface<IItemView>(connected));
        return items && items->makeItemVisible(ItemIndex::row(index));
    }
    return false;
}

ChannelGroupComponent* ChannelGroupComponent::castFrom(IUnknown* object) {
    return unknown_cast<ChannelGroupComponent>(object);
}

} // namespace tz

#include "app/mixer/ChannelIconSelector.h"

#include "framework/application/parameters/IParameter.h"
#include "framework/controls/listmodels/ListViewModel.h"

namespace tz {

DEFINE_CLASS(ChannelIconSelector, Component, "ChannelIconSelector");

ChannelIconSelector::ChannelIconSelector(IParameter* icon)
    : Component(String(kName)), iconParam(icon), categoryList(makeRef<ListViewModel>()),
      iconList(makeRef<ListViewModel>()) {
    if (iconParam) tz::addObserver(iconParam.get(), this);
    ParamContainer& params = getParams();
    params.addImage("icon", 0);
    params.addString("iconCategory", 1);
    params.addParam("resetIcon", 2);
    addObject("categoryList", categoryList->asUnknown());
    addObject("iconList", iconList->asUnknown());
    auto popup = makeRef<Component>(String("ChannelIconPopup"));
    if (addChild(popup.get())) popup.detach();
}

ChannelIconSelector::~ChannelIconSelector() {
    if (iconParam) tz::removeObserver(iconParam.get(), this);
}

Object* ChannelIconSelector::clone() const { return new ChannelIconSelector(iconParam.get()); }

tresult ChannelIconSelector::terminate() {
    if (iconParam) tz::removeObserver(iconParam.get(), this);
    iconParam = nullptr;
    return Component::terminate();
}

} // namespace tz

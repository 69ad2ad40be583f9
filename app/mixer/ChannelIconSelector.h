// ChannelIconSelector: the channel's icon picker "ChannelIcon" — the icon image, its category, a reset, the
// category and icon lists and the popup that shows them. Here in its least form: the lists are empty until
// there is an icon cache to fill them from.
#pragma once

#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class ListViewModel;

class ChannelIconSelector : public Component {
    DECLARE_CLASS(ChannelIconSelector, Component)
public:
    static constexpr const char* kName = "ChannelIcon";

    /** Observes iconParam (the channel's "iconid"; not retained, may be null). */
    explicit ChannelIconSelector(IParameter* iconParam = nullptr);
    ChannelIconSelector(const ChannelIconSelector&) = delete;
    ChannelIconSelector& operator=(const ChannelIconSelector&) = delete;
    ~ChannelIconSelector() override;

    Object* clone() const override;
    tresult terminate() override;

    IParameter* getIconParam() const { return iconParam.get(); }
    ListViewModel* getCategoryList() const { return categoryList.get(); }
    ListViewModel* getIconList() const { return iconList.get(); }

private:
    ObjectRef<IParameter> iconParam; // held: the channel may release it before its children
    ObjectRef<ListViewModel> categoryList;
    ObjectRef<ListViewModel> iconList;
};

} // namespace tz

/*
 * Reads from a component's count parameter how many of its children are in use, and lists just
 * those. bind comes first; until it has found the parameter, visibleCount gives 0 and notify gives
 * false.
 */
#include "app/mixer/CountedChildList.h"

#include "foundation/objects/messages/Message.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"

#include <algorithm>
#include <cmath>

namespace tz {

void CountedChildList::bind(Component* component) {
    owner = component;
    countParam = component ? component->findParameterByTag(0) : nullptr;
    if (countParam) countParam->setFlag(IParameter::kNotifyController, true);
}

// With five children, a count of 3.7 gives 3, 8 gives 5 and -2 stays -2, which the loop in collect
// takes as none. The clamp keeps the cast of a huge float defined.
std::int32_t CountedChildList::visibleCount() const {
    if (!countParam || !owner) return 0;
    const Variant value = countParam->getValue();
    std::int64_t count = 0;
    if (value.isInt()) {
        count = value.asInt64();
    } else if (value.isFloat()) {
        // Truncated toward zero; a value that is no finite number counts as none.
        const double number = value.asDouble();
        if (std::isfinite(number)) count = static_cast<std::int64_t>(std::clamp(number, -1e9, 1e9));
    }
    return static_cast<std::int32_t>(std::min<std::int64_t>(count, owner->countChildren()));
}

bool CountedChildList::notify(ISubject* subject, IMessage& message) const {
    if (!countParam || message.getID() != MessageID::kChanged || !isSameObject(subject, countParam))
        return false;
    // owner needs no test here: bind finds countParam only on a component that is not null.
    owner->signal(message);
    return true;
}

void CountedChildList::collect(IUnknown* receiver) const {
    const auto items = adoptRef(tz::queryInterface<IItemReceiver>(receiver));
    if (!items) return;
    for (std::int32_t i = 0, n = visibleCount(); i < n; ++i) {
        Object* child = Object::castFrom(owner->getChild(i));
        if (child && !items->addItem(ItemIndex::object(child->asUnknown()))) break;
    }
}

} // namespace tz

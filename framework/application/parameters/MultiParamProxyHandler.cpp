// MultiParamProxyHandler: posting and running the sync, writing the proxy back, the group's registrations.
#include "framework/application/parameters/MultiParamProxyHandler.h"

#include "foundation/objects/messages/Message.h"

namespace tz {

// Made only in code: the record stays out of the class list.
DEFINE_CLASS(MultiParamProxyHandler, Object, "MultiParamProxyHandler");
CLASS_INITIALIZER(MultiParamProxyHandler) =
    ClassDescription::Initializer(MultiParamProxyHandler::typeInfo).done();

MultiParamProxyHandler::MultiParamProxyHandler() = default;

MultiParamProxyHandler::~MultiParamProxyHandler() {
    // releaseGroup rather than removeAllParameters, because the latter posts a sync, which would
    // address an object that is going away. setProxy(nullptr) posts none either: it returns once
    // the proxy is empty.
    releaseGroup();
    cancelSignals();
    setProxy(nullptr);
}

void MultiParamProxyHandler::observe(IParameter* parameter, bool on) {
    // The queried interface comes with its own reference, which adoptRef gives back on return; a
    // parameter without the subject face is passed over.
    auto subject = adoptRef(tz::queryInterface<ISubject>(parameter));
    if (!subject) return;
    if (on)
        subject->addObserver(this);
    else
        subject->removeObserver(this);
}

void MultiParamProxyHandler::setProxy(IParameter* newProxy) {
    if (newProxy == proxy.get()) return;
    // The old proxy's attachment disconnects it (when still ours) and lets it go.
    proxy = ParamAttachment(newProxy);
    if (!proxy) return;
    // The proxy's own tag is handed back to it, so connecting changes its controller and leaves
    // its tag as it was.
    proxy.connect(this, proxy->getTag());
    postSync();
}

std::int32_t MultiParamProxyHandler::indexOf(IParameter* parameter) const {
    for (std::int32_t i = 0; i < parameters.count(); ++i)
        if (parameters[i].get() == parameter) return i;
    return -1;
}

IParameter* MultiParamProxyHandler::getParameter(std::int32_t index) const {
    return index >= 0 && index < parameters.count() ? parameters[index].get() : nullptr;
}

bool MultiParamProxyHandler::addParameter(IParameter* parameter) {
    if (!parameter) return false;
    // One entry and one observer registration per parameter: a duplicate succeeds without a second
    // registration, so the single removal in removeParameter or releaseGroup is enough.
    if (indexOf(parameter) >= 0) return true;
    if (!parameters.add(ObjectRef<IParameter>(parameter))) return false;
    observe(parameter, true);
    postSync();
    return true;
}

bool MultiParamProxyHandler::removeParameter(IParameter* parameter) {
    const std::int32_t index = indexOf(parameter);
    if (index < 0) return false;
    // Before removeAt, since the group's reference may be the last one and the parameter must
    // still exist to drop its observer.
    observe(parameter, false);
    parameters.removeAt(index);
    postSync();
    return true;
}

void MultiParamProxyHandler::releaseGroup() {
    for (const ObjectRef<IParameter>& parameter : parameters)
        observe(parameter.get(), false);
    parameters.removeAll();
}

void MultiParamProxyHandler::removeAllParameters() {
    if (parameters.isEmpty()) return;
    releaseGroup();
    postSync();
}

void MultiParamProxyHandler::setMode(std::int32_t newMode) {
    if (newMode == mode) return;
    mode = newMode;
    postSync();
}

// The message comes back through notify with no subject. Syncs may follow each other without harm,
// as syncProxy works from the group's values at that moment and not from anything in the message.
void MultiParamProxyHandler::postSync() { (new Message(kSyncMessage))->post(this, 0); }

void MultiParamProxyHandler::notify(ISubject* subject, IMessage& message) {
    if (!subject) {
        if (message.getID() == kSyncMessage) syncProxy();
        return;
    }
    if (message.getID() != MessageID::kChanged) return;
    // Only tests that the sender is a parameter; which one does not matter, because the sync reads
    // the whole group.
    auto parameter = adoptRef(tz::queryInterface<IParameter>(subject));
    if (parameter) postSync();
}

void MultiParamProxyHandler::syncProxy() {
    if (!proxy) return;
    bool enabled = false;
    for (const ObjectRef<IParameter>& parameter : parameters)
        if (parameter->isEnabled()) {
            enabled = true;
            break;
        }
    proxy->setEnabled(enabled);
    if (parameters.isEmpty()) {
        // An empty group leaves the proxy disabled and at its minimum, and parameters[0] below is
        // never reached without an entry.
        proxy->setValue(proxy->getMin(), false);
        return;
    }
    Variant shown;
    if (mode == kAnyAboveMinimum) {
        // One hit decides: with minimum 0 and values 0, 3, 5 the loop stops at 3 and shows 1.
        for (const ObjectRef<IParameter>& parameter : parameters)
            if (parameter->getValue().isGreater(parameter->getMin())) {
                shown = Variant(std::int32_t{1});
                break;
            }
    } else {
        shown = parameters[0]->getValue();
        for (std::int32_t i = 1; i < parameters.count(); ++i) {
            const Variant value = parameters[i]->getValue();
            // Values 5, 2, 7 give 2 for kLowest (5 > 2 replaces, 2 > 7 does not) and 7 for
            // kHighest. Disabled parameters count too, and any mode other than kHighest here takes
            // the lowest.
            if (mode == kHighest ? value.isGreater(shown) : shown.isGreater(value)) shown = value;
        }
    }
    // Without update, unlike the writes to the group: showing the group's state is not a change of
    // the proxy to be written back.
    proxy->setValue(shown, false);
    // Replaces the state set above from the members' isEnabled: in this mode the value shown
    // decides.
    if (mode == kAnyAboveMinimum) proxy->setEnabled(shown.asInt() != 0);
}

void MultiParamProxyHandler::writeProxyToGroup() {
    // Read once before the loop, so reactions to the first writes cannot alter what later
    // parameters receive. The proxy is not null here, as paramChanged has matched it.
    const Variant proxyValue = proxy->getValue();
    // The group may change under the calls below (a parameter's controller reacting): walk a copy.
    const Vector<ObjectRef<IParameter>> group(parameters);
    for (const ObjectRef<IParameter>& parameter : group) {
        if (!parameter->isEnabled()) continue;
        // In kAnyAboveMinimum a change of the proxy, whatever its new value, sends each enabled
        // parameter to its own minimum.
        const Variant value = mode == kAnyAboveMinimum ? parameter->getMin() : proxyValue;
        if (!parameter->getValue().equals(value))
            parameter->setValue(value, true);
        else if (parameter->hasFlag(IParameter::kSignalAlways))
            parameter->performUpdate();
    }
}

bool MultiParamProxyHandler::paramChanged(IParameter* parameter) {
    if (!parameter || parameter != proxy.get()) return false;
    if (further) further->paramChanged(parameter);
    writeProxyToGroup();
    return true;
}

void MultiParamProxyHandler::paramEditing(IParameter* parameter, bool begin) {
    // Passed on for any parameter, whereas paramChanged passes on only the proxy's.
    if (further) further->paramEditing(parameter, begin);
    if (!parameter || parameter != proxy.get()) return;
    // A copy with its own references, as in writeProxyToGroup: beginEdit and endEdit may lead to
    // changes of the group.
    const Vector<ObjectRef<IParameter>> group(parameters);
    for (const ObjectRef<IParameter>& member : group) {
        if (!member->isEnabled()) continue;
        if (begin)
            member->beginEdit();
        else
            member->endEdit();
    }
}

} // namespace tz

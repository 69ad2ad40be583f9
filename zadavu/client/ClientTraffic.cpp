// The client root's parameter traffic: values, edits and menu requests out; parameter packets in, with the
// hold-off after local edits and the deferred values it leaves; the keep-alive.
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/client/ClientRootComponent.h"
#include "zadavu/core/ParameterPacketIO.h"
#include "zadavu/protocol/MessageAttributes.h"
#include "zadavu/protocol/ParameterPackets.h"

#include <algorithm>
#include <cmath>

namespace tz {

namespace {

// Carries parameter changes between the local tree and the server. Local changes enter through
// paramChanged, paramEditing and notifyParameter and leave as packets addressed by the parameter's
// path. Incoming packets enter through handleParameterPacket, which applies them or, while the
// user edits or has just let go, keeps the value in deferredValues. onIdle retries that list, so a
// kept value lands only if idle calls keep coming. The list holds at most one value per parameter,
// the latest deferred; a local change or an applied value, list or range packet drops it.
constexpr const char* kUpdateMenuRequest = "UpdateMenu";
constexpr const char* kInvokeMenuRequest = "InvokeMenu";

// Only these two types get the timed hold-off after an edit; other types are held back just while
// their edit flag is set.
bool isNumeric(const IParameter& parameter) {
    const std::int32_t type = parameter.getType();
    return type == IParameter::kIntType || type == IParameter::kFloatType;
}

} // namespace

// Builds the path afresh on each call; pathOf is the variant that keeps it. A controller that is
// not a component counts as no owner.
String ClientRootComponent::makePathOf(IParameter& parameter) const {
    IParamListener* controller = parameter.getController();
    const Component* owner = controller ? Component::cast(controller) : nullptr;
    return makeParamPath(owner, parameter);
}

// Answers from paramPaths while the controller, the tree's shape count and the name all match the
// kept entry, and rebuilds the entry otherwise. The reference points into the map, and a later
// call may rewrite that entry or clear the map, so copy what must outlive other calls.
const ClientRootComponent::ParamPath& ClientRootComponent::pathOf(IParameter& parameter) {
    IParamListener* controller = parameter.getController();
    const std::uint64_t shape = ObjectNode::getShapeCount();
    const char* name = parameter.getName().str();
    auto kept = paramPaths.find(&parameter);
    if (kept != paramPaths.end() && kept->second.controller == controller && kept->second.shape == shape &&
        kept->second.name == name)
        return kept->second.path;
    const Component* owner = controller ? Component::cast(controller) : nullptr;
    String text = makeParamPath(owner, parameter);
    if (kept == paramPaths.end()) {
        // A full map is emptied as a whole instead of dropping single entries. This happens before
        // the insertion, so the new entry survives; refreshing an existing entry never clears
        // anything.
        if (paramPaths.size() >= kParamPathsKept) paramPaths.clear();
        kept = paramPaths.try_emplace(&parameter).first;
    }
    // Only a component's path is kept: its end counts as a change of the tree, so no other controller
    // can take its address unseen.
    kept->second =
        KeptParamPath{owner ? controller : nullptr, owner ? shape : 0, name, {text, text.toUTF8()}};
    return kept->second.path;
}

bool ClientRootComponent::sendParameterValue(IParameter& parameter, const std::string& utf8Path) {
    ParamPacketBuffer packet = makeParamPacketFor(parameter, utf8Path, 0);
    return sendPacket(packet.data());
}

// Answers true in every case, also when nothing is sent or the send fails. While suspended it
// returns before touching the deferred value, which therefore stays in the list.
bool ClientRootComponent::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter || !parameter->hasFlag(IParameter::kZadavu) || isSuspended()) return true;
    // The user's value reaches the server after anything it sent before: an older dropped value is stale.
    forgetDeferredValue(parameter);
    const ParamPath& kept = pathOf(*parameter);
    const String path = kept.text; // the handler told below may change what is kept
    sendParameterValue(*parameter, kept.utf8);
    onParameterUpdate(path, parameter, true);
    return true;
}

void ClientRootComponent::paramEditing(IParameter* parameter, bool begin) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter || !parameter->hasFlag(IParameter::kZadavu)) return;
    // The flag follows the edit even while suspended, since it also blocks incoming values; only
    // the packet below depends on the connection.
    parameter->setFlag(IParameter::kZadavuEdit, begin);
    // The end of the edit starts the hold-off clock, which takes over from the flag just cleared.
    // Without it, a server value already on its way could pull the control back right after
    // release.
    if (!begin) getRecentEdits().record(parameter, getTicks());
    if (sendEditPackets && !isSuspended()) {
        ParamPacketBuffer packet = makeEditPacket(makePathOf(*parameter).toUTF8(), begin);
        sendPacket(packet.data());
    }
}

// Handles two codes: a value set by a control, sent at once, and a menu request, which only string
// parameters pass on. Anything else answers kResultFailed.
tresult ClientRootComponent::notifyParameter(IParameter* parameter, const ParamNotification& notification) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter || !parameter->hasFlag(IParameter::kZadavu) || isSuspended()) return kResultFailed;
    if (notification.code == IParamNotify::kValueSetByControl) {
        // Setting a value this way ends the edit, so the flag no longer holds back server values.
        // No recent edit is recorded here, unlike in paramEditing.
        parameter->setFlag(IParameter::kZadavuEdit, false);
        const String path = makePathOf(*parameter);
        ParamPacketBuffer packet;
        // The colour type is tested first because it has its own packet, built from the parameter;
        // the notification's value is not used for it.
        if (parameter->getType() == IParameter::kColorType)
            packet = makeColorPacketFor(*parameter, path.toUTF8(), 0);
        else if (notification.value.isEmpty())
            packet = makeValuePacketFor(*parameter, path.toUTF8(), 0);
        else // the value the control set, which the parameter may not hold yet
            packet = makeValuePacket(path.toUTF8(), 0, linearValueOf(*parameter, notification.value));
        // Dropped whether or not the send succeeds, so the next idle cannot put an older server
        // value over the user's choice.
        forgetDeferredValue(parameter);
        return sendPacket(packet.data()) ? kResultOk : kResultFailed;
    }
    if (notification.code == IParamNotify::kMenuRequested && parameter->getType() == IParameter::kStringType)
        return sendMenuRequest(parameter) ? kResultOk : kResultFailed;
    return kResultFailed;
}

void ClientRootComponent::onIdle() {
    TZ_ASSERT_MAIN_THREAD();
    applyDeferredValues();
    runKeepAlive();
    tellDrops();
    ZadavuComponent::onIdle();
}

void ClientRootComponent::onParameterUpdate(const String&, IParameter*, bool) {}

// Combines two holds: the edit flag, which has no time limit and covers all types, and the timed
// one, which covers numeric types only.
bool ClientRootComponent::isHeldOff(IParameter& parameter, std::int64_t now) const {
    if (parameter.hasFlag(IParameter::kZadavuEdit)) return true;
    return isNumeric(parameter) && getRecentEdits().isHeldOff(&parameter, now);
}

// Only kParamValue packets can be deferred; strings, colours, lists and ranges are applied even
// during an edit. Unreadable packets, other codes, unknown paths and parameters without kZadavu
// are dropped silently.
void ClientRootComponent::handleParameterPacket(const void* packet, std::size_t length) {
    TZ_ASSERT_MAIN_THREAD();
    ParamPacketView view;
    if (!readParamPacket(packet, length, view)) return;
    const std::int32_t code = view.code();
    if (code != PacketCode::kParamValue && code != PacketCode::kParamString &&
        code != PacketCode::kParamColor && code != PacketCode::kParamList && code != PacketCode::kParamRange)
        return;
    String path;
    // The reference keeps the parameter alive while applying it and telling the handler, either of
    // which may run code that changes the tree.
    ObjectRef<IParameter> parameter = retainRef(findParameterByPeerPath(view.path, &path));
    if (!parameter || !parameter->hasFlag(IParameter::kZadavu)) return;

    if (code == PacketCode::kParamValue) {
        // During an edit even a packet marked to apply during the hold-off is deferred; that mark
        // counts only in the timed phase below.
        if (parameter->hasFlag(IParameter::kZadavuEdit)) {
            deferValue(*parameter, view.value, view.isDisabled());
            return;
        }
        // The clock is read only for a parameter edited here lately: most values find none.
        const RecentEdits::Entry* edit =
            isNumeric(*parameter) ? getRecentEdits().find(parameter.get()) : nullptr;
        if (edit && edit->holdsOffAt(getTicks())) {
            if (!view.appliesDuringHoldOff()) {
                deferValue(*parameter, view.value, view.isDisabled());
                return;
            }
            // A value allowed through also ends the hold-off, so the values after it apply
            // directly instead of being deferred.
            getRecentEdits().forget(parameter.get());
        }
    }
    if (!applyParamPacket(*parameter, view, false)) return;
    // A deferred value came before this packet, so applying it later would undo the newer state.
    // String and colour packets leave the entry alone.
    if (code == PacketCode::kParamValue || code == PacketCode::kParamList || code == PacketCode::kParamRange)
        forgetDeferredValue(parameter.get());
    if (code == PacketCode::kParamValue || code == PacketCode::kParamString ||
        code == PacketCode::kParamColor)
        onParameterUpdate(path, parameter.get(), false);
    parameter->setEnabled(!view.isDisabled());
}

// ---- deferred values ------------------------------------------------------------------------------------

void ClientRootComponent::deferValue(IParameter& parameter, float linearValue, bool disabled) {
    // NaN and infinity are refused before the search, so they cannot replace a good value kept
    // earlier.
    if (!std::isfinite(linearValue)) return;
    for (DeferredValue& entry : deferredValues)
        if (entry.parameter.get() == &parameter) {
            // Overwrites in place: if 0.2 and then 0.7 arrive during one drag, a single entry with
            // 0.7 remains.
            entry.linearValue = linearValue;
            entry.disabled = disabled;
            return;
        }
    deferredValues.push_back(DeferredValue{ObjectRef<IParameter>(&parameter), linearValue, disabled});
}

// When nothing is deferred, linearValue is left as the caller set it.
bool ClientRootComponent::getDeferredValue(const IParameter* parameter, float& linearValue) const {
    for (const DeferredValue& entry : deferredValues)
        if (entry.parameter.get() == parameter) {
            linearValue = entry.linearValue;
            return true;
        }
    return false;
}

void ClientRootComponent::forgetDeferredValue(const IParameter* parameter) {
    std::erase_if(deferredValues,
                  [parameter](const DeferredValue& entry) { return entry.parameter.get() == parameter; });
}

void ClientRootComponent::applyDeferredValues() {
    if (deferredValues.empty()) return;
    // Read once, so every entry of this pass is judged against the same moment.
    const std::int64_t now = getTicks();
    // Taken out first: applying may send, and a handler may defer again.
    std::vector<DeferredValue> pending;
    pending.swap(deferredValues);
    for (DeferredValue& entry : pending) {
        IParameter& parameter = *entry.parameter;
        // Entries skipped here or by the tree check below are gone for good, since pending is
        // discarded at the end.
        if (!parameter.hasFlag(IParameter::kZadavu)) continue;
        const String path = makePathOf(parameter);
        // A parameter whose component left the tree is no longer ours to set.
        if (findParameterByPeerPath(path) != &parameter) continue;
        // Still held: the value goes back into the list for the next idle.
        if (isHeldOff(parameter, now)) {
            deferValue(parameter, entry.linearValue, entry.disabled);
            continue;
        }
        bool newer = false; // a value that came in meanwhile wins
        for (const DeferredValue& later : deferredValues)
            newer = newer || later.parameter.get() == &parameter;
        if (newer) continue;
        // A value that cannot be applied is dropped, not retried, and neither the handler nor the
        // enabled state is touched.
        if (!applyLinearValue(parameter, entry.linearValue, false)) continue;
        onParameterUpdate(path, &parameter, false);
        // As the packet would have done had it been applied when it came.
        parameter.setEnabled(!entry.disabled);
    }
}

// ---- menus ----------------------------------------------------------------------------------------------

bool ClientRootComponent::sendMenuRequest(IParameter* parameter) {
    if (!parameter) return false;
    MessageAttributes message(kUpdateMenuRequest);
    // Despite the attribute's name, this is the full path, not the bare parameter name.
    message.setAttribute("paramName", Variant(makePathOf(*parameter)));
    return sendMessage(message, PacketCode::kJsonMessage);
}

// A null category or name is sent as empty text, so all three attributes are present in the
// message.
bool ClientRootComponent::sendInvokeMenu(const String& paramPath, const char* category, const char* name) {
    MessageAttributes message(kInvokeMenuRequest);
    message.setAttribute("paramName", Variant(paramPath));
    message.setAttribute("commandCategory", Variant(category ? category : ""));
    message.setAttribute("commandName", Variant(name ? name : ""));
    return sendMessage(message, PacketCode::kJsonMessage);
}

ParamMenuHandler::ParamMenuHandler(ClientRootComponent& root, const String& paramPath)
    : rootRef(root.asUnknown()), root(root), paramPath(paramPath) {}

// Takes every category, because interpretCommand sends the category on along with the command's
// name.
bool ParamMenuHandler::checkCommandCategory(const CommandRequest&) { return true; }

bool ParamMenuHandler::interpretCommand(const CommandRequest& command) {
    // A check is answered locally with true; only real execution sends a message.
    if (command.checkOnly) return true;
    return root.sendInvokeMenu(paramPath, command.getCategory(), command.getName());
}

} // namespace tz

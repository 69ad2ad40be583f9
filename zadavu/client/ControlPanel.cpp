/*
 * Runs the client side of one device connection and turns its events into a sync state. setDevice
 * subscribes and enters kSubscribing; the server's state leads to kSynchronized, a refusal or an
 * unreachable server to kFailed, and a lost link back to kSubscribing. Keep-alives depend on that
 * state. Stored states are checked and read completely before they touch the component, then
 * loaded while suspended and sent to the server as a whole. The workspace lives from initialize
 * until terminate or destruction.
 */
#include "zadavu/client/ControlPanel.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/url/FileType.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ImageProvider.h"
#include "framework/application/parameters/StringParam.h"
#include "platform/gui/commands/WorkspaceManager.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/network/ServerDescription.h"
#include "zadavu/protocol/MessageAttributes.h"

#include <string>
#include <string_view>
#include <utility>

namespace tz {

DEFINE_CLASS(ControlPanel, ClientRootComponent, "ControlPanel");
CLASS_INITIALIZER(ControlPanel) =
    ClassDescription::Initializer(ControlPanel::typeInfo).classNamespace("Zorv").registerClass();

// setDevice later finds both parameters by name and fills them in, so they exist before any device
// is known. detach gives the new reference up to the parameter list.
ControlPanel::ControlPanel(const String& name) : Implements(name) {
    getParams().add(makeRef<ImageProvider>(MutableCString(kDeviceIcon)).detach(), kDeviceIconTag);
    getParams().add(makeRef<StringParam>(MutableCString(kDeviceName)).detach(), kDeviceNameTag);
}

ControlPanel::~ControlPanel() { removeWorkspace(); }

// ---- IControlPanel -------------------------------------------------------------------------------------

tresult ControlPanel::setDevice(IUnknown* entry) {
    TZ_ASSERT_MAIN_THREAD();
    const auto description = adoptRef(tz::queryInterface<IServerDescription>(entry));
    if (!description) return kNoInterface;
    device.assign(entry);

    if (IParameter* name = findParameter(kDeviceName)) name->fromString(description->getName(), false);
    // The context need not offer a presentation; the icon and the client description then stay as
    // they are.
    if (const auto presentation = adoptRef(tz::queryInterface<IDevicePresentation>(getContext()))) {
        if (IParameter* icon = findParameter(kDeviceIcon))
            if (const auto provider = adoptRef(tz::queryInterface<IImageProvider>(icon))) {
                const auto image = adoptRef(presentation->createDeviceImage(description.get()));
                provider->setImage(image.get(), false);
            }
        String text;
        if (presentation->getDeviceDescription(text, description.get()) && !text.isEmpty())
            setClientDescription(text);
    }

    // Must follow setClientDescription, because the subscription carries that description.
    subscribe(description->getServerId(), description->getFlags());
    setSyncState(kSubscribing);
    return kResultOk;
}

// The order matters: unsubscribing needs the server that clearServer forgets. Once the server id
// is 0, late error reports are ignored and a late state no longer leads to kSynchronized.
tresult ControlPanel::disconnect(bool unsubscribing) {
    TZ_ASSERT_MAIN_THREAD();
    cancelPendingCalls();
    if (unsubscribing) unsubscribe();
    getFileTransferManager().endTransfers(ClientConnection::getLocalId(), false);
    clearServer();
    setSyncState(kNotConnected);
    device.reset();
    return kResultOk;
}

void ControlPanel::idle() {
    TZ_ASSERT_MAIN_THREAD();
    // No keep-alive goes out before the tree is synchronized: the clock moves the last one along.
    if (syncState != kSynchronized) setLastKeepAlive(getTicks());
    onIdle();
}

void ControlPanel::onNetworkError(std::int32_t code) {
    TZ_ASSERT_MAIN_THREAD();
    // A report about a server this panel no longer follows (or never did) says nothing about its state.
    if (getServerId() == 0) return;
    if (code == kServerUnreachable)
        setSyncState(kFailed);
    else if (code == kLinkLost)
        onSubscriptionLost(nullptr);
}

tresult ControlPanel::setMaster(IControlPanel*) { return kNotImplemented; }

tresult ControlPanel::setDeviceName(const String&) { return kNotImplemented; }

// ---- IStorable -----------------------------------------------------------------------------------------

bool ControlPanel::getFormat(FileType& format) const {
    format = FileType::predefined(IFileTypeRegistry::kJsonStoredObject);
    return true;
}

bool ControlPanel::saveToStream(IStream& stream) const {
    const auto state = makeRef<Attributes>();
    JsonArchive archive(stream);
    Storage storage(*state, &archive);
    // The attributes are written out only after every part has saved, so a failed save returns
    // before saveObject.
    if (!save(storage)) return false;
    return archive.saveObject("", *state);
}

bool ControlPanel::loadFromStream(IStream& stream) {
    TZ_ASSERT_MAIN_THREAD();
    // Only an object is a stored state: a document of another shape would load as an empty state and put
    // every storable parameter back to its default.
    std::string document;
    char block[8192];
    for (std::int32_t count; (count = stream.read(block, sizeof(block))) > 0;) {
        // Tested before appending, so the text never exceeds the limit of 67108864 bytes: with
        // 67108000 held, a block of 1000 would make 67109000 and the load is refused. The limit
        // also keeps the size within the 32-bit cast below.
        if (document.size() + static_cast<std::size_t>(count) > kMaxStoredState) return false;
        document.append(block, static_cast<std::size_t>(count));
    }
    // Leading blanks are skipped: for " [1]" the first other character is '[' at index 1, so the
    // document is refused. Empty or all-blank text gives npos and is refused too.
    const std::size_t start = document.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || document[start] != '{') return false;

    const auto state = makeRef<Attributes>();
    const auto memory = makeRef<MemoryStream>(document.data(), static_cast<std::int32_t>(document.size()));
    JsonArchive archive(*memory->asStream());
    // Has to be set before loadObject, since it governs the classes met while reading.
    archive.setClassFilter(&ClassFilter::dataClasses());
    // Read in full before anything changes: a broken document leaves the panel as it was.
    if (!archive.loadObject("", *state)) return false;
    // Suspension makes paramChanged return early, so loading many parameters does not send a
    // packet for each. The earlier setting is put back afterwards; a panel that was already
    // suspended stays so and sends nothing.
    const bool wasSuspended = isSuspended();
    setSuspended(true);
    Storage storage(*state, &archive);
    const bool loaded = load(storage);
    setSuspended(wasSuspended);
    // Sent whatever load answered, as a load that failed midway may already have changed
    // parameters.
    if (!wasSuspended) sendSynchronize();
    return loaded;
}

// ---- ClientRootComponent -------------------------------------------------------------------------------

void ControlPanel::onSynchronize(MessageAttributes& message) {
    TZ_ASSERT_MAIN_THREAD();
    // Applied first, so whoever is told of kSynchronized finds the tree already holding the
    // server's values.
    ClientRootComponent::onSynchronize(message);
    // A state that arrives after disconnecting is applied but does not make the panel connected.
    if (getServerId() != 0) setSyncState(kSynchronized);
}

void ControlPanel::onSubscriptionReply(MessageAttributes& message) {
    // Servers write a boolean true; older peers a number: either, when not zero, is a refusal.
    Variant forbidden;
    // A reply without the attribute, or with 0, leaves the state alone: being accepted is not yet
    // being synchronized, which takes the server's state.
    if (message.getAttribute(forbidden, "forbidden") && forbidden.isNumeric() && forbidden.asDouble() != 0)
        setSyncState(kFailed);
}

void ControlPanel::onSubscriptionLost(MessageAttributes* message) {
    ClientRootComponent::onSubscriptionLost(message);
    // Leaving kSynchronized also stops keep-alives until the server's state has come again.
    setSyncState(kSubscribing);
}

// ---- Component -----------------------------------------------------------------------------------------

tresult ControlPanel::initialize(IUnknown* context) {
    // The test for an existing workspace keeps a repeated initialize from registering a second
    // one.
    if (!workspaceName.isEmpty() && !workspace)
        workspace = adoptRef(ZorvGetWorkspaceManager().registerWorkspace(workspaceName.str(), asUnknown()));
    const tresult result = ClientRootComponent::initialize(context);
    if (result != kResultOk) removeWorkspace();
    return result;
}

tresult ControlPanel::terminate() {
    removeWorkspace();
    return ClientRootComponent::terminate();
}

// Answers null without a theme or a form name, but a registered workspace has been activated by
// then.
IView* ControlPanel::makeView(const char* name, const Variant&, const Rect&) {
    if (!name || std::string_view(name) != kEditorView) return nullptr;
    if (workspace) workspace->activate();
    const auto theme = adoptRef(tz::queryInterface<ITheme>(getTheme()));
    return theme && !formName.isEmpty() ? theme->createView(formName.str(), asUnknown()) : nullptr;
}

bool ControlPanel::getProperty(Variant& value, const char* name) const {
    // Compared by content, not by pointer; a null name goes on to the base class.
    if (name && std::string_view(name) == kSyncStateProperty) {
        value = Variant(syncState);
        return true;
    }
    return ClientRootComponent::getProperty(value, name);
}

// The new state is stored before the signal, so a listener that reads the property sees it.
// Setting 1 over 1 signals nothing.
void ControlPanel::setSyncState(std::int32_t state) {
    const std::int32_t old = std::exchange(syncState, state);
    if (old != state) signalPropertyChanged(kSyncStateProperty);
}

// Does nothing when no workspace is registered, so a failed initialize, terminate and the
// destructor can each call it in any order.
void ControlPanel::removeWorkspace() {
    if (!workspace) return;
    // The manager is told while the reference is still held; resetting first would leave nothing
    // to pass.
    ZorvGetWorkspaceManager().removeWorkspace(workspace.get());
    workspace.reset();
}

} // namespace tz

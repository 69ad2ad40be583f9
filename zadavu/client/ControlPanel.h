// ControlPanel: the client root of one connected device — subscribes to the device's server entry, follows
// the connection in its sync state, shows the device's name and icon, offers its editor view and workspace,
// and stores and restores its state as JSON; with the faces a control-panel item drives it through.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/storage/files/StorableObject.h"
#include "platform/base/ObjectRef.h"
#include "zadavu/client/ClientRootComponent.h"

#include <cstddef>
#include <cstdint>

namespace tz {

class IImage;
class IServerDescription;
class IWorkspace;
class String;

/** What a control-panel item asks of its panel. */
class IControlPanel : public IUnknown {
public:
    static constexpr UID iid{0x52DC784C, 0xF34A, 0x4757, 0x98, 0x3D, 0x15, 0x24, 0x9F, 0x34, 0x49, 0x06};

    /** The sync states. */
    enum SyncState : std::int32_t {
        kNotConnected = 0, ///< no device, or disconnected
        kSubscribing = 1,  ///< subscribed, waiting for the server's state
        kSynchronized = 2, ///< the server's state was applied
        kFailed = 3        ///< refused, or the server cannot be reached
    };

    /** The network errors the item passes on. */
    enum NetworkError : std::int32_t {
        kLinkLost = 1003,         ///< the link to the server was lost: subscribe again
        kServerUnreachable = 1004 ///< the subscription cannot be served
    };

    /** The connection's endpoint id. */
    virtual std::int32_t getLocalId() const = 0;
    /** Keeps the device (an object answering IServerDescription; retained), shows its name and icon and
        subscribes to it. kNoInterface, nothing changed, for anything else. */
    virtual tresult setDevice(IUnknown* device) = 0;
    /** Ends the connection: pending calls cancelled, "Unsubscribe" sent only with unsubscribe, transfers
        ended, the server forgotten, state 0, the device let go. */
    virtual tresult disconnect(bool unsubscribe) = 0;
    virtual std::int32_t getSyncState() const = 0;
    /** The periodic work: no keep-alive before the state is 2, then the tree's idle step. */
    virtual void idle() = 0;
    /** kServerUnreachable: state 3; kLinkLost: as a lost subscription; other codes, or any while no server
        is known (serverId 0): nothing. */
    virtual void onNetworkError(std::int32_t code) = 0;
    /** Not implemented: kNotImplemented. */
    virtual tresult setMaster(IControlPanel* master) = 0;
    /** Whether the device's name may be changed here: false. */
    virtual bool canSetDeviceName() const = 0;
    /** Not implemented: kNotImplemented. */
    virtual tresult setDeviceName(const String& name) = 0;

protected:
    ~IControlPanel() = default;
};

/** Holds one object for whoever hands the panel around. */
class IObjectHolder : public IUnknown {
public:
    static constexpr UID iid{0x332263D1, 0x4590, 0x4BD2, 0x99, 0x49, 0x0A, 0x62, 0x0C, 0x35, 0x0B, 0xD5};

    /** Retains the new object and releases the old one; null clears. */
    virtual void setHeldObject(IUnknown* object) = 0;
    /** No new reference; null when none is held. */
    virtual IUnknown* getHeldObject() const = 0;

protected:
    ~IObjectHolder() = default;
};

/** Answered by a panel's context (the control-panel item) to present a device. */
class IDevicePresentation : public IUnknown {
public:
    static constexpr UID iid{0xA0D6646E, 0xA6B0, 0x4FF5, 0x99, 0x29, 0x9D, 0xE0, 0x18, 0x48, 0x1B, 0x32};

    /** The device's icon (a new reference), or null. */
    virtual IImage* createDeviceImage(IServerDescription* device) = 0;
    /** A description of the device that replaces the client's own in the subscription; empty for none. */
    virtual bool getDeviceDescription(String& description, IServerDescription* device) = 0;

protected:
    ~IDevicePresentation() = default;
};

class ControlPanel : public Implements<ClientRootComponent, IControlPanel, IObjectHolder, IStorable> {
    DECLARE_CLASS(ControlPanel, ClientRootComponent)
public:
    /** The parameters made by the constructor, and their tags. */
    static constexpr const char* kDeviceIcon = "deviceIcon";
    static constexpr const char* kDeviceName = "deviceName";
    static constexpr std::int32_t kDeviceIconTag = static_cast<std::int32_t>(fourCC("Icon"));
    static constexpr std::int32_t kDeviceNameTag = static_cast<std::int32_t>(fourCC("Name"));
    /** The script property of the sync state, and the view name of the editor. */
    static constexpr const char* kSyncStateProperty = "syncState";
    static constexpr const char* kEditorView = "Editor";
    /** The largest stored state that loads (bytes). */
    static constexpr std::size_t kMaxStoredState = 64u << 20;

    /** State 0, no device; the parameters "deviceIcon" and "deviceName". */
    explicit ControlPanel(const String& name = String());
    ControlPanel(const ControlPanel&) = delete;
    ControlPanel& operator=(const ControlPanel&) = delete;
    /** Removes a workspace that is still registered. */
    ~ControlPanel() override;

    // ---- IControlPanel ----
    std::int32_t getLocalId() const override { return ClientConnection::getLocalId(); }
    tresult setDevice(IUnknown* device) override;
    tresult disconnect(bool unsubscribe) override;
    std::int32_t getSyncState() const override { return syncState; }
    void idle() override;
    void onNetworkError(std::int32_t code) override;
    tresult setMaster(IControlPanel* master) override;
    bool canSetDeviceName() const override { return false; }
    tresult setDeviceName(const String& name) override;

    // ---- IObjectHolder ----
    void setHeldObject(IUnknown* object) override { heldObject.assign(object); }
    IUnknown* getHeldObject() const override { return heldObject.get(); }

    // ---- IStorable: the component state as one JSON object ----
    /** The JSON stored-object type (number 12). */
    bool getFormat(FileType& format) const override;
    /** The component's save into a list, written as JSON; the archive's answer. */
    [[nodiscard]] bool saveToStream(IStream& stream) const override;
    /** Reads a JSON object (at most kMaxStoredState bytes); when it reads, loads the component state while
       suspended (no packet leaves) and then, when the connection was not suspended before, sends the whole
       state as "Synchronize". A document that does not read changes nothing and answers false. */
    [[nodiscard]] bool loadFromStream(IStream& stream) override;

    // ---- ClientRootComponent ----
    /** Applies the message, then state 2 (while a server is known). */
    void onSynchronize(MessageAttributes& message) override;
    /** Refused ("forbidden" true or a non-zero number): state 3. */
    void onSubscriptionReply(MessageAttributes& message) override;
    /** Subscribes again when a server is known; state 1 in every case. */
    void onSubscriptionLost(MessageAttributes* message) override;
    /** Only once synchronized (state 2). */
    bool keepAliveAllowed() const override { return syncState == kSynchronized; }

    // ---- Component ----
    /** Registers the workspace named workspaceName (when not empty) before the Component initialize; it is
        removed again when that fails. */
    tresult initialize(IUnknown* context) override;
    /** Removes the workspace, then the Component terminate. */
    tresult terminate() override;
    /** "Editor": the workspace activated first, then the theme's view of formName for this panel. Any other
        name: none. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** "syncState"; then UniversalComponent's. */
    bool getProperty(Variant& value, const char* name) const override;

    // ---- added last ----
    /** Stores the state; announces the "syncState" property only when it changed. */
    virtual void setSyncState(std::int32_t state);

    // ---- data ----
    const MutableCString& getFormName() const { return formName; }
    void setFormName(const char* name) { formName.assign(name ? name : ""); }
    const MutableCString& getWorkspaceName() const { return workspaceName; }
    void setWorkspaceName(const char* name) { workspaceName.assign(name ? name : ""); }
    /** The device given by setDevice (no new reference), or null. */
    IUnknown* getDevice() const { return device.get(); }
    /** The registered workspace (no new reference), or null. */
    IWorkspace* getWorkspace() const { return workspace.get(); }

private:
    ObjectRef<IUnknown> heldObject;
    MutableCString formName;
    MutableCString workspaceName;
    ObjectRef<IUnknown> device;
    std::int32_t syncState = kNotConnected;
    ObjectRef<IWorkspace> workspace;

    void removeWorkspace();
};

} // namespace tz

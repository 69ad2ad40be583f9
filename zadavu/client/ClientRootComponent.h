// ClientRootComponent: the root of a client's mirror of a server tree — a ZadavuComponent and a
// ClientConnection that applies the server's state and parameter packets and sends the user's changes.
#pragma once

#include "foundation/objects/core/Object.h"
#include "platform/base/Commands.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/client/ClientConnection.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tz {

class Attributes;
class IAttributes;
class MessageAttributes;

/** The root of the mirrored tree. Operations are defined in ClientRootComponent.cpp (construction,
    message observer, targets), ClientTraffic.cpp (parameter traffic both ways, keep-alive, menus) and
    ClientSync.cpp (state application, rebuilds, "Synchronize" both ways). Not copyable: a clone is a plain
    ZadavuComponent. */
class ClientRootComponent : public ZadavuComponent, public ClientConnection {
    DECLARE_CLASS(ClientRootComponent, ZadavuComponent)
public:
    /** Registers the connection and takes clientName and clientInternalName from the host application's
        information. */
    explicit ClientRootComponent(const String& name = String());
    ClientRootComponent(const ClientRootComponent&) = delete;
    ClientRootComponent& operator=(const ClientRootComponent&) = delete;
    ~ClientRootComponent() override;

    // ---- ZadavuComponent ----

    /** This root's own parameter observer. */
    IParamListener* getZadavuController() const override;
    /** Sends the changed value of a parameter with IParameter::kZadavu while not suspended: "PS" for a
       string, "PC" for a colour, "PV" (linear value) for any other type, flags 0; then onParameterUpdate
       (sent). True. */
    bool paramChanged(IParameter* parameter) override;
    /** For a parameter with IParameter::kZadavu: sets (begin) or clears kZadavuEdit; an end is recorded in
       the recent edits; "PE" (2 on begin, 0 on end) only with sendEditPackets and while not suspended. */
    void paramEditing(IParameter* parameter, bool begin) override;
    /** For a parameter with IParameter::kZadavu while not suspended: code 2 clears kZadavuEdit and sends the
       value the control set ("PC" for a colour, else "PV"); code 4 on a string parameter sends "UpdateMenu".
       Any other code: nothing. kResultOk when something was sent. */
    tresult notifyParameter(IParameter* parameter, const ParamNotification& notification) override;
    /** Applies deferred values that are free now, runs the keep-alive, tells the refused packets kept for
        the next line when their second is over, then the children's idle. */
    void onIdle() override;
    /** The message observer: "Synchronize", "SynchronizePart", "UpdateMenu", "UpdatePalette"; any other
        name is ignored. */
    void notify(ISubject* subject, IMessage& message) override;

    // ---- ClientConnection ----

    /** "PV", "PS", "PC", "PL", "PR" read through the checked reader and applied to the parameter at the
        packet's path (checked lookup; needs 0x400). A "PV" is dropped while the parameter is edited and,
        for integer and float parameters, during the hold-off unless the packet's bit 2 is set (which also
        ends the hold-off); the last dropped value is deferred with its bit 0. After applying: enabled from
        bit 0. */
    void handleParameterPacket(const void* packet, std::size_t length) override;
    /** The root's state as "Synchronize" in the connection's encoding ("values" and "children" only when
        not empty). */
    bool sendSynchronize() override;
    /** Empty url: this root; else the component at the url below the root, by the checked lookup. */
    IUnknown* findTarget(const String& url) override;

    // ---- operations added for subclasses, in this order ----

    /** Applies a "Synchronize": the message as the root's state with its shared string lists. A control
        panel then moves to state 2. */
    virtual void onSynchronize(MessageAttributes& message);
    /** After a value, text or colour was sent (sent true) or a received "PV", "PS", "PC" applied (false):
        nothing here. */
    virtual void onParameterUpdate(const String& path, IParameter* parameter, bool sent);
    /** After a component was rebuilt for another class: nothing here. */
    virtual void onPartSynchronized(const String& oldPath, const UID& classId);

    // ---- synchronisation (ClientSync.cpp) ----

    /** "SynchronizePart": the state of the ZadavuComponent at "part" (checked lookup), rebuilt first when
        it is mutable. */
    void onSynchronizePart(MessageAttributes& message);
    /** "UpdateMenu" from the server: a menu for the parameter at "paramName", with a ParamMenuHandler,
        signalled as "updateMenu" to the parameter's observers. */
    void onUpdateMenu(MessageAttributes& message);
    /** "UpdatePalette": the colours of "colors" into the palette of the colour parameter at "param". */
    void onUpdatePalette(MessageAttributes& message);
    /** Applies a component state: "values" (with "states", "strings", "ranges"), then "children",
        recursively. sharedStrings is the "strings" list of the message's "shared" object, or null. Values
        bypass the hold-off and replace any deferred value. */
    void applyComponentState(ZadavuComponent& component, const IAttributes& state, IUnknown* sharedStrings);
    /** Rebuilds a mutable component for the class in state's "classId": the same component when the id is
        its class, else the new component that took its place (null when it could not be replaced). */
    ZadavuComponent* rebuildForClass(ZadavuComponent& component, const IAttributes& state);
    /** Writes a component's "values" and "children" into state (each only when not empty). */
    void writeComponentState(const ZadavuComponent& component, IAttributes& state) const;

    // ---- parameter traffic (ClientTraffic.cpp) ----

    /** Whether "PE" packets are sent; false by default. */
    bool getSendEditPackets() const TZ_REQUIRES(theMainThread) { return sendEditPackets; }
    void setSendEditPackets(bool state) TZ_REQUIRES(theMainThread) { sendEditPackets = state; }

    /** Sends "UpdateMenu" ("JM") with "paramName" = the parameter's path. */
    bool sendMenuRequest(IParameter* parameter);
    /** Sends "InvokeMenu" ("JM") with "paramName", "commandCategory" and "commandName". */
    bool sendInvokeMenu(const String& paramPath, const char* category, const char* name);

    /** The value last dropped for parameter (linear) while it was edited or held off; false when none. */
    bool getDeferredValue(const IParameter* parameter, float& linearValue) const TZ_REQUIRES(theMainThread);
    /** Drops the deferred value of parameter (a newer value was applied). */
    void forgetDeferredValue(const IParameter* parameter) TZ_REQUIRES(theMainThread);
    /** Applies every deferred value whose parameter is neither edited nor held off any more, then the
        enabled state its packet carried. */
    void applyDeferredValues() TZ_REQUIRES(theMainThread);

private:
    struct DeferredValue {
        ObjectRef<IParameter> parameter;
        float linearValue = 0.f;
        bool disabled = false; // the enabled state the packet carried goes with its value
    };

    /** A parameter's path as makePathOf makes it, and in UTF-8 as packets carry it. */
    struct ParamPath {
        String text;
        std::string utf8;
    };
    /** A path kept for the parameter at an address, with what it was made from: it stands while the
        parameter's controller is the same component, its name the same text and no tree changed
        (ObjectNode::getShapeCount, which also grows when a component ends). */
    struct KeptParamPath {
        const IParamListener* controller = nullptr;
        std::uint64_t shape = 0;
        std::string name;
        ParamPath path;
    };
    static constexpr std::size_t kParamPathsKept = 4096;

    bool sendEditPackets TZ_GUARDED_BY(theMainThread) = false;
    std::vector<DeferredValue> deferredValues
        TZ_GUARDED_BY(theMainThread); // one per parameter, in the order they were first dropped
    // The paths of the parameters sent lately: a control being moved, or a mixer's worth of them moved in
    // turn, finds its path again without walking up the tree (emptied when it holds kParamPathsKept).
    std::unordered_map<const IParameter*, KeptParamPath> paramPaths TZ_GUARDED_BY(theMainThread);

    /** makePathOf(parameter) with its UTF-8, kept for the next time (valid until the next call). */
    const ParamPath& pathOf(IParameter& parameter) TZ_REQUIRES(theMainThread);
    /** Sends the parameter's value as "PS", "PC" or "PV" with flags 0. */
    bool sendParameterValue(IParameter& parameter, const std::string& utf8Path);
    /** Whether parameter (with IParameter::kZadavu) would drop an incoming "PV" now. */
    bool isHeldOff(IParameter& parameter, std::int64_t now) const TZ_REQUIRES(theMainThread);
    /** Keeps linearValue and the enabled state (disabled: bit 0 of its packet) as the parameter's deferred
        value (the last one wins). */
    void deferValue(IParameter& parameter, float linearValue, bool disabled) TZ_REQUIRES(theMainThread);
    /** The path of a parameter in its owning component, relative to this root. */
    String makePathOf(IParameter& parameter) const;
};

/** The command handler of a menu the server sent for a parameter: choosing an entry sends "InvokeMenu";
    a request that only checks an entry is answered yes and sends nothing. Keeps the root. */
class ParamMenuHandler : public Implements<Object, ICommandHandler> {
public:
    ParamMenuHandler(ClientRootComponent& root, const String& paramPath);

    /** Every category: true. */
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;

    const String& getParamPath() const { return paramPath; }

private:
    ObjectRef<IUnknown> rootRef; // keeps the root alive while the menu lives
    ClientRootComponent& root;
    String paramPath;
};

} // namespace tz

// ServerComponent: a published component of a server tree — its "Synchronize" state, which clients see it,
// the reports of its parameters' changes, and the applying of a client's "Synchronize".
#pragma once

#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "zadavu/core/UniversalComponent.h"

#include <cstdint>

namespace tz {

class Attributes;
class IParameter;
class ServerRootComponent;

class ServerComponent : public Implements<UniversalComponent, ISyncExcludable> {
    DECLARE_CLASS(ServerComponent, UniversalComponent)
public:
    /** Keys of the component state. */
    static constexpr const char* kClassIdKey = "classId";
    static constexpr const char* kRangesKey = "ranges";
    static constexpr const char* kStringsKey = "strings";
    static constexpr const char* kStatesKey = "states";
    static constexpr const char* kValuesKey = "values";
    static constexpr const char* kChildrenKey = "children";
    /** The message that reports a new palette ("param", "colors"). */
    static constexpr const char* kUpdatePalette = "UpdatePalette";

    explicit ServerComponent(const String& name = String());
    /** UniversalComponent's copy; syncExcluded copied too. */
    ServerComponent(const ServerComponent& other);
    ServerComponent& operator=(const ServerComponent&) = delete;
    ~ServerComponent() override;

    Object* clone() const override;
    /** True for exactly this class, whose lookups are UniversalComponent's. */
    bool hasPlainLookups() const override;

    /** The root of the server tree (no new reference): a ServerRootComponent answers itself, any other
        component the parent's answer when the parent is a ServerComponent, else null. Every change of a
        parameter asks it, so the answer is kept (inline) until any parent link changes
        (ObjectNode::getShapeCount). */
    ServerRootComponent* getServerRoot() const {
        keepLinks();
        return rootKept;
    }

    // ISyncExcludable: an excluded component and its subtree are left out of every "Synchronize" state;
    // their parameter changes are still reported.
    bool isSyncExcluded() const override { return syncExcluded; }
    void setSyncExcluded(bool state) override { syncExcluded = state; }

    // IComponentLifecycle
    /** Sets kNotifyController on every own parameter (so "changed" and "rangeChanged" reach
        paramAnnounced), then Component's initialize. Parameters added later do not report. */
    tresult initialize(IUnknown* context) override;

    // IParamListener
    /** Hands the change to the root's paramChanged when there is a root other than this component;
        true. */
    bool paramChanged(IParameter* parameter) override;
    /** "changed" and "rangeChanged" of an own parameter: what notify does with them as messages
        (reportParameter), without the message; true. Any other id: false. */
    bool paramAnnounced(IParameter* parameter, const char* id) override;

    // IObserver
    /** "changed" and "rangeChanged" of a parameter: reportParameter. "InvokeCommand" (keys
        "commandCategory", "commandName", "commandArgs"): interpretCommand from this component down, no
        reply. Anything else is ignored. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Sends the change of parameter (one of this component's) to every client group that sees its owner:
        "PS", "PC", "PV", "PL", "PR" or "UpdatePalette", built once; afterSend once after the series.
        Nothing without a root, without clients, or for a parameter without kZadavu. */
    void reportParameter(IParameter* parameter, bool rangeChanged);
    /** makeParamPath(component, parameter) in UTF-8, written without the UTF-16 text in between (every
        echo of a change carries it). */
    static std::string makeParamPathUtf8(const IObjectNode* component, const IParameter& parameter);

    /** Writes the component state of component into out (the keys above, each only with content) and
        answers whether anything was written. clientOptions is the options text of the client the state is
        for; null builds the state for nobody in particular (no condition filters). root is the tree's
        root (may be null; not read). */
    static bool buildSyncState(ServerRootComponent* root, Attributes& out, const ServerComponent& component,
                               const char* clientOptions);

    /** Whether a client with this options text is served component: its condition is empty or occurs in
        clientOptions, and with recursive the same holds for every ServerComponent ancestor. A null
        clientOptions stands for the empty text. */
    static bool isVisibleForClient(const ServerComponent& component, const char* clientOptions,
                                   bool recursive);

    /** Whether this component or a ServerComponent ancestor has a condition (most have none, so every
        client group is shown them). */
    bool isConditional() const {
        for (const ServerComponent* node = this; node; node = node->getServerParent())
            if (node->hasCondition()) return true;
        return false;
    }

    /** A client's "Synchronize": "values" set on the published, enabled, writable parameters of component
        (numbers as linear values, colours as colour words, anything else as text, all with update);
        "children" applied to the ServerComponent children of those names. Entries of the wrong type are
        skipped. */
    static void applySyncState(ServerComponent& component, const Attributes& state);

    /** The default as reported in "ranges" and "PR": the plain default; for a reverse parameter mirrored
        within its range (min + max - default). */
    static double getReportedDefault(const IParameter& parameter);
    /** The number under "values" for parameters other than texts and colours: the linear value that
        "PV" carries (linearValueOf), with -0 as 0. */
    static double getLinearValue(const IParameter& parameter);

    /** The ServerComponent behind any interface of an object, or null. */
    static ServerComponent* castFrom(IUnknown* object);

protected:
    /** For ServerRootComponent's constructors and destructor: whether this component is the root of its
        tree (it answers itself in getServerRoot). */
    void setTreeRoot(bool state) {
        treeRoot = state;
        keptShape = 0;
    }

private:
    bool syncExcluded = false;
    bool treeRoot = false;
    // The parent as a ServerComponent and getServerRoot's answer, and the shape count they were worked out
    // at (0: not yet).
    mutable std::uint64_t keptShape = 0;
    mutable const ServerComponent* parentKept = nullptr;
    mutable ServerRootComponent* rootKept = nullptr;

    /** Works parentKept and rootKept out again when any tree changed since (every change asks, so the
        look at the count is inline). */
    void keepLinks() const {
        if (keptShape != ObjectNode::getShapeCount()) relink();
    }
    void relink() const;
    /** The parent as a ServerComponent, or null. */
    const ServerComponent* getServerParent() const {
        keepLinks();
        return parentKept;
    }
};

} // namespace tz

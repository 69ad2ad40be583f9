// Component: the node of the application's component tree — title, children, parameters, named objects,
// signal sinks, lifecycle with rollback, command routing to the children, script properties and methods,
// and the saving of parameter values and child states.
#pragma once

#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/SignalSink.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/components/ParamContainer.h"
#include "framework/application/components/SharedText.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tz {

template <class Value>
class AddressTable;
class Storage;

class Component : public Implements<ObjectNode, IComponentLifecycle, IObjectResolver, IParamSource,
                                    IParamListener, IViewProvider, ICommandReceiver, IContextMenuSource> {
    DECLARE_CLASS(Component, ObjectNode)
public:
    /** Flags of signalPropertyChanged. */
    enum SignalFlags : std::uint32_t { kDeferSignal = 1 };

    explicit Component(const String& name = String(), const String& title = String());
    /** Name, title, clones of the children (ObjectNode's copy), the context, the named objects and the
        component flags; the parameters are shared with references of the clone's own and report to the
        clone's own listener from now on, but none is connected by the clone; attached lists are copied
        with their own references; signal sinks are not copied. */
    Component(const Component& other);
    Component& operator=(const Component&) = delete;

    /** As the listed faces answer, but the object face and the observer face (Object's own) first: a
        component is asked for them on every change of its parameters, past eight faces that never answer
        them. */
    tresult queryInterface(const UID& iid, void** out) override;
    /** Releases the context, forgets the named objects, destroys the sinks (each leaves its subject) and
        releases the parameters, disconnecting those its container connected. */
    ~Component() override;

    /** Components live in the parameters' slabs (ParamBlocks), without a heap header each: a tree has tens
        of thousands. */
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size);

    // Object
    Object* clone() const override;
    /** The own parameters' values, when there are any; true. */
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;
    /** The title, or the name when the title is empty; true. */
    bool toString(String& text) const override;
    bool getProperty(Variant& value, const char* name) const override;
    /** Every property is read only: false. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "findParameter", "interpretCommand", then ObjectNode's "find". During a PeerCallScope
        "findParameter" answers null for a parameter without kZadavu (one not published to peers). */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** The application theme that the root holds, or null. */
    virtual IUnknown* getTheme() const;

    // IComponentLifecycle
    tresult initialize(IUnknown* context) override;
    tresult terminate() override;
    bool canTerminate() override;

    // IObjectResolver: nothing by default.
    IUnknown* resolveObject(const char* name) override;

    // IParamSource: the own container answers; getObject the named objects.
    std::int32_t parameterCount() const override { return getParams().parameterCount(); }
    IParameter* parameterAt(std::int32_t index) const override { return getParams().parameterAt(index); }
    IParameter* findParameter(const char* name) const override { return getParams().findParameter(name); }
    IParameter* findParameterByTag(std::int32_t tag) const override {
        return getParams().findParameterByTag(tag);
    }
    /** The object of the first entry named name (byte for byte), deferred contents built first; iid is not
        looked at. No new reference. */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using ObjectNode::getObject;

    // IParamListener: the base ignores both.
    bool paramChanged(IParameter* parameter) override;
    void paramEditing(IParameter* parameter, bool begin) override;

    // IViewProvider: no views by default.
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    // ICommandReceiver
    /** True exactly when there is a child to route to; the category is not looked at. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** Routes to the children in order; the first that accepts the category and handles the command
        ends the walk. */
    bool interpretCommand(const CommandRequest& command) override;

    // IContextMenuSource
    tresult extendContextMenu(IContextMenu* menu) override;

    // ObjectNode: every way to the children builds deferred contents first, but getChildren (the plain list,
    // not virtual): a component whose contents wait answers null there.
    Iterator* newIterator() const override;
    bool addChild(ObjectNode* child) override;
    bool insertChild(std::int32_t index, ObjectNode* child) override;
    bool addChildSorted(ObjectNode* child) override;
    bool removeChild(ObjectNode* child) override;
    void removeAll() override;
    ObjectNode* findChildOfClass(const ClassDescription& description) const override;
    ObjectNode* findChild(const String& name) const override;
    void notifyChildren(ISubject* subject, IMessage& message, bool recursive) override;
    std::int32_t countChildren() const override;
    IObjectNode* getChild(std::int32_t index) const override;
    IObjectNode* findChildNode(const String& name) const override;
    IObjectNode* lookupChild(const String& path) const override;

    /** What makes a component's parameters and children the first time anything reaches them: a tree of
        hundreds of repeated channels keeps the channels no one visits as bare components. */
    class DeferredContents {
    public:
        DeferredContents() = default;
        DeferredContents(const DeferredContents&) = delete;
        DeferredContents& operator=(const DeferredContents&) = delete;
        virtual ~DeferredContents() = default;
        /** Adds the parameters and children to component, which has none of its own yet. */
        virtual void build(Component& component) = 0;

    private:
        friend class Component;
        ObjectRef<IUnknown> context; // the context of an initialize that waits for the contents
        bool initialized = false;
    };
    /** Hands the making of the parameters and children to contents, run on first reach (main thread) and
        appending to those the component has; earlier deferred contents are built first. */
    void deferContents(std::unique_ptr<DeferredContents> contents);
    /** Whether the parameters and children are still to be made. */
    bool hasDeferredContents() const { return (getSubclassBits() & kDeferredMark) != 0; }
    /** The contents still to be made, or null; for answers taken from what would be built. */
    const DeferredContents* getDeferredContents() const;
    /** Makes the deferred parameters and children now; nothing when there are none. */
    void buildContents() const {
        if (hasDeferredContents()) buildDeferred();
    }

    // ---- helpers for subclasses and users ----

    /** Kept in the rare part: a host tree's components mostly have none. */
    const String& getTitle() const;
    void setTitle(const String& text);
    /** The context handed to initialize (no new reference), or null. */
    IUnknown* getContext() const { return context.get(); }
    std::uint32_t getComponentFlags() const { return componentFlags; }
    void setComponentFlags(std::uint32_t flags) { componentFlags = flags; }

    ParamContainer& getParams() {
        buildContents();
        return paramList;
    }
    const ParamContainer& getParams() const {
        buildContents();
        return paramList;
    }

    /** Publishes object under name (the name is copied, the object not retained). False when memory is
        short. */
    bool addObject(const char* name, IUnknown* object);
    /** The sinks of this component, made on first use. */
    SignalSinkList& getSignalSinks();

    /** "propertyChanged" (name) to the observers: at once, or posted with kDeferSignal. */
    void signalPropertyChanged(const char* propertyName, std::uint32_t flags = 0);
    /** "propertyChanged" ("hasChild[" + child's name + "]") at once. */
    void signalHasChildChanged(const ObjectNode& child);

    /** Each child's save into a new list, kept under the child's name when it answered true and is not
        empty; true. */
    bool saveChildStates(const Storage& storage) const;
    /** Each child's load from the list under its name; with loadMissing a child without one loads from an
        empty list. Values that are no attribute list are ignored. True. */
    bool loadChildStates(const Storage& storage, bool loadMissing);

    /** The direct child of that name when it is a Component, or null. */
    Component* findChildComponent(const String& name) const;
    /** The node at the relative path ("a/b", ".." for the parent) when it is a Component, or null. */
    Component* lookupComponent(const String& path) const;
    /** The Component behind an interface, or null. */
    static Component* cast(IUnknown* object);

protected:
    /** What a subclass keeps for few of its components, held in the component's own rare part: one word
        for both. */
    struct RareExtension {
        RareExtension() = default;
        RareExtension(const RareExtension&) = default;
        RareExtension& operator=(const RareExtension&) = default;
        virtual ~RareExtension() = default;
    };
    RareExtension* getRareExtension() const {
        const Rare* part = rare();
        return part ? part->extension.get() : nullptr;
    }
    /** Replaces the extension (the rare part is made when needed). */
    void setRareExtension(std::unique_ptr<RareExtension> extension);
    /** Forgets the deferred contents unbuilt: for a destructor, whose own walk would build them. */
    void discardDeferredContents();

private:
    tresult queryListedFaces(const UID& iid, void** out);

    struct NamedObject {
        MutableCString name; // a private copy
        IScriptable* object; // not retained
        bool operator==(const NamedObject& other) const {
            return object == other.object && name == other.name;
        }
    };

    /** What few components have: signal sinks, named objects and a subclass's extension. */
    struct Rare {
        SharedText<String> title;                          // titles repeat in every strip
        std::unique_ptr<SignalSinkList> signalSlots;       // made on first use
        std::unique_ptr<Vector<NamedObject>> namedObjects; // made by the first addObject
        std::unique_ptr<RareExtension> extension;
    };

    /** The rare parts of the components that have one, by component. */
    static AddressTable<std::unique_ptr<Rare>>& rareParts();
    // A mark among the object's subclass bits: this component has a rare part in the table. A host tree
    // has tens of thousands of components and few have one, so none pays a word for it.
    static constexpr std::uint32_t kRareMark = 1u << 29;
    // Another: the parameters and children wait in the table of deferred contents.
    static constexpr std::uint32_t kDeferredMark = 1u << 27;
    static AddressTable<std::unique_ptr<DeferredContents>>& deferredParts();
    [[gnu::noinline]] void buildDeferred() const;
    /** When child's contents wait: records that it is initialized with newContext (or terminated), which its
        build carries out, and answers true; false for any other child. */
    static bool markWaiting(IComponentLifecycle* child, IUnknown* newContext, bool initialized);
    /** other, its deferred contents built (a copy clones the children). */
    static const Component& built(const Component& other);

    ObjectRef<IUnknown> context;
    ParamContainer paramList;
    std::uint32_t componentFlags = 0;

    /** The rare part, or null; no lock is taken without one. */
    Rare* rare() const;
    /** The rare part, made when missing. */
    Rare& makeRare();

    /** The child that a "children[" or "hasChild[" selector names: a relative path, else an index. */
    IObjectNode* selectChild(const char* selector) const;
    /** The answer of one script property rule; false when no rule matches. */
    bool getRuleProperty(Variant& value, const char* name) const;
};

} // namespace tz

// ComponentAlias: a component that stands in the tree for an object a plug-in class made, forwarding the
// component faces to it; the faces through which the object reaches its alias and stores its state.
#pragma once

#include "framework/application/components/Component.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

class IAttributes;

/** How a wrapped object reaches the alias that hosts it. Results carry no new reference. */
class IPlugInAlias : public IUnknown {
public:
    static constexpr UID iid{0x3C288D77, 0x4CD1, 0x4481, 0x86, 0x64, 0x7F, 0x42, 0xF6, 0x9B, 0x57, 0xD4};

    virtual IUnknown* getPlugInObject() = 0;
    /** The alias's context; during the object's own initialize and terminate the one being handed down. */
    virtual IUnknown* getContext() = 0;

protected:
    ~IPlugInAlias() = default;
};

/** An object's state as an attribute list; 0 is success. */
class IAttributePersistence : public IUnknown {
public:
    static constexpr UID iid{0x479A1FC0, 0x9F10, 0x4FA0, 0x94, 0xB0, 0x6B, 0x8D, 0x15, 0xD4, 0x87, 0x40};

    virtual tresult storeAttributes(IAttributes& attributes) = 0;
    virtual tresult restoreAttributes(IAttributes& attributes) = 0;

protected:
    ~IAttributePersistence() = default;
};

/** Each forwarded operation asks the object for the face at the time of the call and falls back to a
    neutral answer (or to Component's) when there is no object or the object lacks the face. The alias's
    own parameters are never used, saved or loaded. The object is reached under the child name
    "plugInUnknown". Main thread only. */
class ComponentAlias : public Implements<Component, IPlugInAlias> {
    DECLARE_CLASS(ComponentAlias, Component)
public:
    /** The child name under which the wrapped object's node face is found. */
    static constexpr const char* kObjectChildName = "plugInUnknown";
    /** How many aliases deep a chain of wrapped aliases is followed when a loop is looked for. */
    static constexpr std::int32_t kMaxChainDepth = 64;

    explicit ComponentAlias(const String& name = String(), const String& title = String());
    /** The Component part copied (Component's copy, so a node identifier of its own), sharing the object
        with a reference of its own. */
    ComponentAlias(const ComponentAlias& other);
    ComponentAlias& operator=(const ComponentAlias&) = delete;
    /** Releases the object. */
    ~ComponentAlias() override;

    Object* clone() const override;
    /** The object's restoreAttributes with the storage's list: true when it answers 0 or lacks the face. */
    bool load(const Storage& storage) override;
    /** The object's storeAttributes with the storage's list: true when it answers 0 or lacks the face. */
    bool save(const Storage& storage) const override;
    /** The object's script property, else Component's. */
    bool getProperty(Variant& value, const char* name) const override;

    /** Releases the object held before and holds object's identity face; the alias takes the object's node
        name and node identifier, or else the class name the class registry describes for it. Refuses (false,
        with a warning, the old object kept) the alias itself and an object whose chain of wrapped objects
        leads back to this alias. Null empties the alias. */
    virtual bool setPlugInObject(IUnknown* object);
    /** Drops the object. Plug-in objects are made by our own factories, so giving one back is a release. */
    virtual void releasePlugInObject();
    virtual bool hasPlugInObject() const {
        TZ_ASSERT_MAIN_THREAD();
        return plugInObject.get() != nullptr;
    }

    // IPlugInAlias
    IUnknown* getPlugInObject() override {
        TZ_ASSERT_MAIN_THREAD();
        return plugInObject.get();
    }
    IUnknown* getContext() override;

    // IComponentLifecycle
    /** The object's initialize first, with the alias as its context (getContext answers the new context
        meanwhile); then Component's when it answered 0. A failure is answered unchanged, and the alias
        keeps no context and leaves its children alone. */
    tresult initialize(IUnknown* context) override;
    /** Component's first, then the object's (getContext answers the old context meanwhile); the object's
        result when it has the face. */
    tresult terminate() override;
    /** The object's answer only; true without it. The children are not asked. */
    bool canTerminate() override;

    // IObjectResolver, IViewProvider, IContextMenuSource: the object's answers, else null, null and
    // kNotImplemented.
    IUnknown* resolveObject(const char* name) override;
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    tresult extendContextMenu(IContextMenu* menu) override;

    // IParamSource: the object's answers, else none; getObject falls back to the named objects.
    std::int32_t parameterCount() const override;
    IParameter* parameterAt(std::int32_t index) const override;
    IParameter* findParameter(const char* name) const override;
    IParameter* findParameterByTag(std::int32_t tag) const override;
    IUnknown* getObject(const char* name, const UID& iid) override;
    using Component::getObject;

    // ICommandReceiver: the object's answers, else Component's.
    bool checkCommandCategory(const CommandRequest& command) override;
    bool interpretCommand(const CommandRequest& command) override;

    // IObjectNode
    /** The node identifier taken from the object, else ObjectNode's. */
    const UID& getUID() const override;
    /** The class the class registry describes for the object, else the class record's. */
    const UID& getClassID() const override;
    /** "plugInUnknown" answers the object's node face (null without one); other names are real children. */
    IObjectNode* findChildNode(const String& name) const override;

private:
    /** Puts a context in place for the length of one call into the object, without a reference. */
    class ContextSwap;

    ObjectRef<IUnknown> plugInObject TZ_GUARDED_BY(theMainThread);
    IUnknown* swappedContext TZ_GUARDED_BY(theMainThread) = nullptr;
    bool contextSwapped TZ_GUARDED_BY(theMainThread) = false;
    UID objectNodeUID TZ_GUARDED_BY(theMainThread);
    bool hasObjectNodeUID TZ_GUARDED_BY(theMainThread) = false;
    mutable UID describedClassID TZ_GUARDED_BY(theMainThread);

    template <class Face>
    ObjectRef<Face> objectFace() const TZ_REQUIRES(theMainThread);
    /** Whether object is this alias or wraps it through a chain of aliases. */
    bool leadsBackHere(IUnknown* object) const;
};

} // namespace tz

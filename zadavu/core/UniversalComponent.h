// UniversalComponent: the component of both sides of the remote framework — group, condition, parameter
// titles, paths relative to the root and their checked resolution, idle propagation, filtered persistence
// — with the component filter that load and save ask, and the hook that makes parameters from a model.
#pragma once

#include "foundation/objects/core/ChangeCounts.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/SharedText.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace tz {

class Attributes;
class ComponentModel;
class IParameter;
class ParamElement;

/** Asked by UniversalComponent::load and save, when the archive's context attributes hold it under
    "filter", before a component or a parameter is touched. category is kComponent or kParameter; name the
    component's name (ASCII) or the parameter's; object the component's scripting face or the parameter. */
class ComponentFilter : public IUnknown {
public:
    static constexpr UID iid{0x89794C6C, 0x86B4, 0x4566, 0x8F, 0x63, 0x38, 0xC1, 0xD4, 0xDE, 0x5A, 0xA6};

    static constexpr const char* kComponent = "Component";
    static constexpr const char* kParameter = "Parameter";
    /** The key of the archive's context attributes that holds the filter. */
    static constexpr const char* kContextKey = "filter";

    virtual bool acceptLoad(const char* category, const char* name, IUnknown* object) = 0;
    virtual bool acceptSave(const char* category, const char* name, IUnknown* object) = 0;

protected:
    ~ComponentFilter() = default;
};

/** Makes one parameter from a "uc:Param" description of model, or null. The component builders install it
    (this library cannot reach them). */
using UniversalParameterMaker = ObjectRef<IParameter> (*)(const ParamElement& element,
                                                          const ComponentModel& model);

class UniversalComponent : public Component {
    DECLARE_CLASS(UniversalComponent, Component)
public:
    /** The titles of a component's parameters by parameter name (UniversalComponent.cpp); every component
        built from one model element shares the element's name and title pairs, and the list of them. */
    class ParamTitles;
    /** One name and title pair of such a list (UniversalComponent.cpp). */
    struct TitleRecord;
    /** Lets go of one use of a list of titles (lists are shared by components built alike). */
    struct ParamTitlesDeleter {
        void operator()(ParamTitles* titles) const;
    };

    /** The Component flag a model's "mutable" sets. */
    static constexpr std::uint32_t kMutableFlag = 2;
    /** The state key of the class identifier of a mutable component. */
    static constexpr const char* kClassIdKey = "__classid";
    /** The script property that answers getClassUID as text. */
    static constexpr const char* kClassUIDProperty = "classUID";

    /** Empty title, group and condition, zero instance class, storage tag 0, no parameter titles. */
    explicit UniversalComponent(const String& name = String());
    /** The Component copy; the group and condition texts are shared, the parameter titles copied. */
    UniversalComponent(const UniversalComponent& other);
    UniversalComponent& operator=(const UniversalComponent&) = delete;
    /** Clears the children's parent links before they are released. */
    ~UniversalComponent() override;

    // Object
    Object* clone() const override;
    /** Filtered: storable parameters take their stored value with update, or their default when none is
        stored; then the children's states. A refused component answers true and touches nothing. */
    bool load(const Storage& storage) override;
    /** Filtered: "__classid" (mutable component with a class identifier), the storable parameters'
        values, then the children's states. A refused component answers true and writes nothing. */
    bool save(const Storage& storage) const override;
    /** "classUID" (the text of getClassUID, braced, upper-case); else Component's. */
    bool getProperty(Variant& value, const char* name) const override;

    // IObjectNode: the class-identifier query answers getClassUID.
    const UID& getClassID() const override;

    // ---- operations of the family, in this order ----

    /** The data object of the component's model element (parsed "uc:Data"); ignored here. */
    virtual void setData(const Attributes& data);
    /** The idle step: onIdle of every child that is a UniversalComponent, in child order, leaving out the
        children whose whole subtree is idle-free (see declareIdleFree): their onIdle would only walk. */
    virtual void onIdle();
    /** Makes a parameter through the installed maker, adds it with the element's tag and keeps the
        element's title; the parameter (no new reference), or null. */
    virtual IParameter* createParameter(const ParamElement& element, const ComponentModel& model);

    // ---- data ----

    /** instanceClassUid when it is not zero, else the class record's identifier. */
    const UID& getClassUID() const;
    const UID& getInstanceClassUid() const;
    void setInstanceClassUid(const UID& uid);

    const String& getGroup() const;
    void setGroup(const String& text);
    const MutableCString& getCondition() const { return condition.get(); }
    /** Whether getCondition is not empty; most components have none, and every change asks. */
    bool hasCondition() const { return !condition.isEmpty(); }
    /** Shares text's buffer when it has one. */
    void setCondition(const MutableCString& text) {
        condition.set(text);
        changeCounts.conditions.fetch_add(1, std::memory_order_acq_rel);
    }
    /** Grows with every setCondition of any component (starts at 1): who is shown a component, worked out
        from the conditions of it and its ancestors, stays right while the count and the tree's shape
        (ObjectNode::getShapeCount) have not grown. */
    static std::uint64_t getConditionChangeCount() {
        return changeCounts.conditions.load(std::memory_order_acquire);
    }
    std::int32_t getStorageTag() const;
    void setStorageTag(std::int32_t tag);

    bool isMutable() const { return (getComponentFlags() & kMutableFlag) != 0; }
    void setMutable(bool state);

    /** The title kept for the parameter named paramName, or the empty text. */
    String getParamTitle(const char* paramName) const;
    /** Keeps title under paramName (replacing an earlier one); the list is made on first use. */
    void setParamTitle(const char* paramName, const String& title);
    /** The parameter titles, or null while there are none. */
    const ParamTitles* getParamTitles() const {
        buildContents();
        return paramTitles.get();
    }
    /** How many parameter names have a title. */
    std::int32_t countParamTitles() const;

    // ---- paths ----

    /** The names from component up to the first empty name (the root's), joined by "/"; no leading or
        trailing "/". Empty for null or a component with an empty name. */
    static String makePath(const IObjectNode* component);
    /** makePath, then "/" when that is not empty, then the parameter's name (ASCII). */
    static String makeParamPath(const IObjectNode* component, const IParameter& parameter);

    /** For local callers: the parameter at a path relative to this component ("a/b/param"); the component
        part is resolved with lookupChild, which climbs with "..". Null when nothing matches or the component
        found is no UniversalComponent. */
    IParameter* findParameterByPath(const String& path) const;
    /** For paths from a peer: as findParameterByPath, but the component part goes through
        lookupPeerPath. */
    IParameter* findParameterByPeerPath(const String& path) const;
    /** findParameterByPeerPath for a path in UTF-8, as packets carry it: the same answer. The texts the
        path is cut into are made once per thread and path and reused, with the answer found last, which is
        given again while no tree and no parameter list changed; so a path seen again costs no conversion,
        and mostly no walk. text, when given, receives the whole path as a String. */
    IParameter* findParameterByPeerPath(std::string_view utf8, String* text = nullptr) const;
    /** The answer findParameterByPeerPath(utf8) would give for the path a packet's field holds (its bytes
        before the first 0 within fieldSize), when that is the path this thread asked last from this
        component and the answer kept for it stands; else null, and the caller asks
        findParameterByPeerPath. The field is compared in place, its 0 included: a control being moved
        sends one path many times in a row. */
    IParameter* findKeptPeerPath(const char* field, std::size_t fieldSize) const;
    /** For paths from a peer: the node at a path relative to this component that only descends. Null for
        an empty path and for a path with an empty, "." or ".." segment, so nothing above this component
        can be reached. */
    IObjectNode* lookupPeerPath(const String& path) const;
    /** Whether path is not empty and none of its "/"-separated segments is empty, "." or "..". */
    static bool isPeerPathSafe(const String& path);
    /** Whether this component finds children and parameters as ObjectNode's findChildNode and Component's
        findParameter do, by names, links and lists alone (which ObjectNode::getShapeCount and
        ParamContainer::getLookupStamp follow): then a peer path through it keeps its answer until either
        count grows. True for exactly this class; a subclass answers for itself (false unless it says). */
    virtual bool hasPlainLookups() const;
    /** Whether findChildNode(name) finds as ObjectNode's does (see hasPlainLookups), as a peer path's walk
        asks it of each component it passes: a class that answers a few names itself keeps the answers of
        paths through its other children. hasPlainLookups() unless a subclass says; one that says should
        keep findChildNode final. */
    virtual bool findsChildPlainly(const String& name) const;
    /** Whether findParameter finds as Component's does (see hasPlainLookups), asked of a peer path's owner.
        hasPlainLookups() unless a subclass says; one that says should keep findParameter final. */
    virtual bool findsParametersPlainly() const;

    /** Appends the distinct non-empty conditions (byte-wise) of this component and its UniversalComponent
        descendants, in tree order. Contents not built yet answer from their model when they can (see
        DeferredConditions), so that the question builds nothing. */
    void collectConditions(std::vector<MutableCString>& conditions) const;
    /** Deferred contents that can tell the conditions of what they would build, in tree order. */
    class DeferredConditions {
    public:
        /** Appends the distinct conditions of the components the contents would make. */
        virtual void collectConditions(std::vector<MutableCString>& conditions) const = 0;

    protected:
        ~DeferredConditions() = default;
    };
    /** Appends condition to conditions unless it is empty or there (byte-wise). */
    static void addCondition(std::vector<MutableCString>& conditions, const MutableCString& condition);

    /** The UniversalComponent behind any interface of an object, or null. */
    static UniversalComponent* castFrom(IUnknown* object);

    /** Declares that onIdle of components of exactly this C++ type is UniversalComponent's walk and nothing
        else (no own work; a subclass is not included), so that idle passes skip subtrees made only of such
        components. UniversalComponent itself is declared. Main thread; best before trees are built (lists
        already worked out keep visiting them, which is still correct). */
    static void declareIdleFree(const std::type_info& type);
    template <class T>
    static void declareIdleFree() {
        declareIdleFree(typeid(T));
    }
    static bool isIdleFree(const std::type_info& type);

    // ObjectNode: a change of the children makes this component and its ancestors work out again which
    // children their idle walk visits.
    bool addChild(ObjectNode* child) override;
    bool insertChild(std::int32_t index, ObjectNode* child) override;
    bool addChildSorted(ObjectNode* child) override;
    bool removeChild(ObjectNode* child) override;
    void removeAll() override;

    /** Installs the parameter maker (null removes it); without one createParameter makes nothing. */
    static void setParameterMaker(UniversalParameterMaker maker);
    static UniversalParameterMaker getParameterMaker();

private:
    /** What few components of a tree have: a group, an instance class, a storage tag. */
    struct Rare : RareExtension {
        String group;
        UID instanceClassUid;
        std::int32_t storageTag = 0;
    };

    // Every member counts: a host tree has tens of thousands of components.
    // The children the idle walk visits (not owned: they are children), worked out on the first walk
    // after a change below this component: idleChildCount of them at idleChildList; -1 until worked out.
    std::int32_t idleChildCount = -1;
    UniversalComponent** idleChildList = nullptr;
    std::unique_ptr<ParamTitles, ParamTitlesDeleter> paramTitles; // made by the first title
    SharedText<MutableCString> condition; // half the components of a host tree have one

    /** Kept in the component's rare part, made by the first value that needs it. */
    const Rare* rare() const { return static_cast<const Rare*>(getRareExtension()); }
    Rare& makeRare();

    /** Works the idle children out again when stale (and so, first, those of the children). */
    void updateIdleChildren();
    /** Whether an idle pass can leave this component out: an idle-free type with nothing to visit. */
    bool isIdleFreeSubtree();
    /** findParameterByPeerPath(utf8, text) past the answer kept for the path asked last. */
    [[gnu::noinline]] IParameter* walkPeerPath(std::string_view utf8, String* text) const;
    /** Marks this component and its ancestors as needing their idle children worked out again. */
    void markIdleChildrenStale();

    /** The filter under "filter" in the archive's context attributes (held for the call), or null. */
    static ObjectRef<ComponentFilter> findFilter(const Storage& storage);
};

} // namespace tz

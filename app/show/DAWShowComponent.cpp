/*
 * Builds the client side of a show and wires its parts together. The constructor creates the set
 * list with its section list; the transport is expected as a child by the time initialize runs,
 * and initialize then links the three in both directions. A table at the end pairs class names
 * with functions that create the matching components.
 */
#include "app/show/DAWShowComponent.h"

#include "app/show/DAWGlobalMacroControls.h"
#include "app/show/DAWSectionList.h"
#include "app/show/DAWSetListComponent.h"
#include "app/show/DAWShowPlayerList.h"
#include "app/show/DAWShowTransport.h"
#include "foundation/objects/core/String.h"
#include "platform/system/threads/MainThread.h"

#include <array>

namespace tz {

DEFINE_CLASS(DAWShowComponent, ZadavuComponent, "DAWShowComponent");

DAWShowComponent::DAWShowComponent() {
    TZ_ASSERT_MAIN_THREAD();
    auto* setList = new DAWSetListComponent;
    // The temporary reference ends with this statement; the list lives on because the set list
    // retains it.
    setList->setSectionList(makeRef<DAWSectionList>().get());
    setListComponent = setList;
    addChild(setList);
}

DAWShowComponent::DAWShowComponent(const DAWShowComponent& other) : ZadavuComponent(other) {
    // The copy's own child, never the source's: the source's tree may go first.
    Component* own = findChildComponent(String(kSetList));
    // When no child fits, the reference stays null and initialize links nothing.
    if (own && own->canCast(DAWSetListComponent::typeInfo))
        setListComponent = static_cast<DAWSetListComponent*>(own);
}

DAWShowComponent::~DAWShowComponent() = default;

Object* DAWShowComponent::clone() const { return new DAWShowComponent(*this); }

tresult DAWShowComponent::initialize(IUnknown* context) {
    TZ_ASSERT_MAIN_THREAD();
    Component* child = findChildComponent(String(kTransport));
    DAWShowTransport* transport =
        child && child->canCast(DAWShowTransport::typeInfo) ? static_cast<DAWShowTransport*>(child) : nullptr;
    if (transport)
        if (DAWSetListComponent* setList = setListComponent.get()) {
            // The links are made before the base class initializes, so that whatever it sets off
            // finds them in place.
            setList->setTransport(transport);
            if (DAWSectionList* sections = setList->getSectionList()) sections->setTransport(transport);
            transport->setSetList(setList);
        }
    return ZadavuComponent::initialize(context);
}

namespace {
// Ignores its three arguments; they are there to fit the factory signature.
template <class T>
ObjectRef<Object> make(const char*, IUnknown*, std::int32_t) {
    return makeRef<T>();
}

// The size is written out, so a new entry needs it raised as well.
constexpr std::array<ShowClassFactory, 6> kFactories{{
    {"DAWShowComponent", &make<DAWShowComponent>},
    {"DAWShowPlayerList", &make<DAWShowPlayerList>},
    {"DAWShowPlayer", &make<DAWShowPlayer>},
    {"DAWShowTransport", &make<DAWShowTransport>},
    {"DAWGlobalMacroControls", &make<DAWGlobalMacroControls>},
    {"DAWMacroControl", &make<DAWMacroControl>},
}};
} // namespace

// The span refers to a constant table with static lifetime, so callers may keep it.
std::span<const ShowClassFactory> showClassFactories() { return kFactories; }

} // namespace tz

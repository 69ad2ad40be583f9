// DAWShowComponent "show": the client's mirror of the host's show. The component model builds its players,
// transport and macro controls; the set list with its owned section list is the client's own. Also the
// factories of the show's remote classes, which the host client registers by class name.
#pragma once

#include "foundation/objects/core/WeakRef.h"
#include "framework/application/components/NamedFactory.h"
#include "platform/base/UID.h"
#include "zadavu/core/ZadavuComponent.h"

#include <span>

namespace tz {

class DAWSetListComponent;

class DAWShowComponent : public ZadavuComponent {
    DECLARE_CLASS(DAWShowComponent, ZadavuComponent)
public:
    /** The class identifier by which the host names the show's template. */
    static constexpr UID kClassID{0xB90855F4, 0x9F05, 0x46EB, 0xA6, 0x47, 0x49, 0xEC, 0x9A, 0x81, 0x61, 0xC7};
    static constexpr const char* kSetList = "setlist";
    static constexpr const char* kTransport = "transport";

    /** Unnamed (the builder names it); its first child "setlist", which owns "Sections". Main thread. */
    DAWShowComponent();
    /** ZadavuComponent's copy; the set list is the copy's own "setlist" child, or none. */
    DAWShowComponent(const DAWShowComponent& other);
    DAWShowComponent& operator=(const DAWShowComponent&) = delete;
    ~DAWShowComponent() override;

    Object* clone() const override;
    /** Links the direct child "transport", when it is a DAWShowTransport, with the set list and its section
        list (otherwise they stay without one); then Component's. */
    tresult initialize(IUnknown* context) override;

    /** Null once the child is gone. */
    DAWSetListComponent* getSetList() const { return setListComponent.get(); }

private:
    WeakRef<DAWSetListComponent> setListComponent; // the child list owns it
};

/** A remote class of the show and what makes it. */
struct ShowClassFactory {
    const char* name;
    NamedCreateFunction create;
};

/** "DAWShowComponent", "DAWShowPlayerList", "DAWShowPlayer", "DAWShowTransport", "DAWGlobalMacroControls",
    "DAWMacroControl", in this order. */
std::span<const ShowClassFactory> showClassFactories();

} // namespace tz

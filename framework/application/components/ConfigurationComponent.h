// ConfigurationComponent: "Configuration" under the root, whose parameters mirror values of the
// configuration registry both ways, each named section + "." + key.
#pragma once

#include "framework/application/components/Component.h"

namespace tz {

class IParameter;

/** A user's change of a bound parameter is written to the registry; a change the registry announces is
    set into the parameter without update. Neither direction echoes: the component stops observing while
    it writes, and it sets values without telling itself. Main thread only. */
class ConfigurationComponent : public Component {
    DECLARE_CLASS(ConfigurationComponent, Component)
public:
    static constexpr const char* kName = "Configuration";

    /** Named "Configuration" with an empty title; observes the process-wide registry (made on first use). */
    ConfigurationComponent();
    ConfigurationComponent(const ConfigurationComponent&) = delete;
    ConfigurationComponent& operator=(const ConfigurationComponent&) = delete;
    /** Stops observing the registry; the process-wide pointer forgets this component. */
    ~ConfigurationComponent() override;

    /** Binds parameter to the value at (section, key), taking over the caller's reference: names it
        section + "." + key (empty when either is empty), sets it to the stored value without update when
        there is one, and adds it with tag 0 to the process-wide instance, which is made on the first call
        as a child of the root. False for a null parameter and when the container cannot grow (the
        reference is released then). */
    static bool addParameter(const char* section, const char* key, IParameter* parameter);
    /** The process-wide instance, or null before the first binding and after the root let it go. No new
        reference. */
    static ConfigurationComponent* peekInstance();

    // IParamListener
    /** Writes the parameter's value to the section and key its name gives (split at the last "."); false,
        writing nothing, for a name without ".". */
    bool paramChanged(IParameter* parameter) override;

    // IObserver
    /** "changed" (section, key) of the registry: the bound parameter takes the stored value without
        update. A key with a dot is ignored: no name split at its last dot gives it back. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    /** Clears the process-wide pointer when it designates the owner; runs after the destructor's body. */
    struct InstanceLink {
        ConfigurationComponent* owner;
        ~InstanceLink();
    };

    InstanceLink link{this};
};

} // namespace tz

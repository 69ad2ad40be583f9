// DAWHardwareChannel: one input channel of the host's hardware mixer, whose "remotefx" folder holds its
// ZadavuFX slots; DAWChannelClick: the click of an output channel, a class of its own for forms.
#pragma once

#include "zadavu/core/ZadavuComponent.h"

namespace tz {

class DAWDeviceFolder;

class DAWHardwareChannel : public ZadavuComponent {
    DECLARE_CLASS(DAWHardwareChannel, ZadavuComponent)
public:
    static constexpr const char* kSlotForm = "DAWClient/DAWZadavuFXSlot";

    explicit DAWHardwareChannel(const String& name = String());
    DAWHardwareChannel(const DAWHardwareChannel& other);
    DAWHardwareChannel& operator=(const DAWHardwareChannel&) = delete;
    ~DAWHardwareChannel() override;

    Object* clone() const override;

    /** The child "remotefx" when it is a device folder, or null. */
    DAWDeviceFolder* getZadavuFXFolder() const;
    /** The folder's slot form and named object "remotefx", then Component's initialize. */
    tresult initialize(IUnknown* context) override;
    /** "defocusSlot": the client's focus channel defocuses its slot; else the base's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    static DAWHardwareChannel* castFrom(IUnknown* object);
};

class DAWChannelClick : public ZadavuComponent {
    DECLARE_CLASS(DAWChannelClick, ZadavuComponent)
public:
    explicit DAWChannelClick(const String& name = String()) : ZadavuComponent(name) {}
    DAWChannelClick(const DAWChannelClick& other) = default;
    DAWChannelClick& operator=(const DAWChannelClick&) = delete;
    Object* clone() const override;
};

} // namespace tz

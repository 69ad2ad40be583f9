// DAWSurfaceFocusComponent: the host's control-surface focus ("surface"): keeps the strips' slot inspectors
// in step with the device the host focuses, and four buttons that step through presets and devices on the
// host.
#pragma once

#include "platform/base/Result.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class DAWSurfaceFocusComponent : public ZadavuComponent {
    DECLARE_CLASS(DAWSurfaceFocusComponent, ZadavuComponent)
public:
    static constexpr std::int32_t kAutomationModeTag = 3;
    static constexpr std::int32_t kComponentPathTag = 6;
    static constexpr std::int32_t kComponentEditorTag = 8;
    static constexpr std::int32_t kNextPresetTag = static_cast<std::int32_t>(fourCC("nPrs"));
    static constexpr std::int32_t kPrevPresetTag = static_cast<std::int32_t>(fourCC("pPrs"));
    static constexpr std::int32_t kNextDeviceTag = static_cast<std::int32_t>(fourCC("nDev"));
    static constexpr std::int32_t kPrevDeviceTag = static_cast<std::int32_t>(fourCC("pDev"));
    /** The window whose being open lets a host focus select a slot. */
    static constexpr const char* kChannelEditorWindow = "ChannelEditor";

    explicit DAWSurfaceFocusComponent(const String& name = String());
    DAWSurfaceFocusComponent(const DAWSurfaceFocusComponent& other);
    DAWSurfaceFocusComponent& operator=(const DAWSurfaceFocusComponent&) = delete;
    ~DAWSurfaceFocusComponent() override;

    Object* clone() const override;

    tresult initialize(IUnknown* context) override;
    /** The four buttons send their commands; others go up. True. */
    bool paramChanged(IParameter* parameter) override;
    void notify(ISubject* subject, IMessage& message) override;

    /** The component "focusComponentPath" names below the client root (path gets the text), or null. */
    IObjectNode* getFocusComponent(String* path = nullptr) const;
    /** The strips' slot inspectors follow the host's focused device. */
    void syncFocus();

    static DAWSurfaceFocusComponent* castFrom(IUnknown* object);

private:
    IParameter* focusPathParam = nullptr;
};

} // namespace tz

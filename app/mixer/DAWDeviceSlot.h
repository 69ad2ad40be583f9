// DAWDeviceSlot: one slot of a device folder (insert, send, cue-mix or ZadavuFX): focus and selection,
// removing and showing the device, and the "Device" commands carried to the host.
#pragma once

#include "platform/base/Result.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class IMenu;

class DAWDeviceSlot : public ZadavuComponent {
    DECLARE_CLASS(DAWDeviceSlot, ZadavuComponent)
public:
    static constexpr std::int32_t kFocusTag = static_cast<std::int32_t>(fourCC("Focu"));
    static constexpr std::int32_t kRemoveTag = static_cast<std::int32_t>(fourCC("Remv"));
    static constexpr std::int32_t kShowTag = static_cast<std::int32_t>(fourCC("Show"));
    static constexpr std::int32_t kSelectedTag = static_cast<std::int32_t>(fourCC("Sele"));
    static constexpr std::int32_t kEditTag = 1; // the host's "edit"
    static constexpr const char* kSelectClientCategory = "Select Client";
    static constexpr const char* kSelectClientName = "{5F3B27A2-91F4-415E-B623-C580347ADEC6}";
    static constexpr const char* kDeviceCategory = "Device";

    enum Kind : std::int32_t { kInsert, kZadavuFX, kSend, kCueMix };

    explicit DAWDeviceSlot(const String& name = String());
    DAWDeviceSlot(const DAWDeviceSlot& other);
    DAWDeviceSlot& operator=(const DAWDeviceSlot&) = delete;
    ~DAWDeviceSlot() override;

    Object* clone() const override;

    /** Selects the slot, or asks the host to open the device's editor when the host focuses another. */
    void focus();
    /** Has "deviceName" (an insert or ZadavuFX slot). */
    bool isDeviceSlot() const;
    /** Has "deviceName" and no "bypass". */
    bool isZadavuFX() const;
    /** Has "port". */
    bool isSendSlot() const;
    Kind getKind() const;
    bool isSelected() const;
    IParameter* getSelectedParam() const { return selectedParam; }

    /** 'Focu', 'Remv', 'Show'; others go up. True. */
    bool paramChanged(IParameter* parameter) override;
    /** True exactly for "Device". */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** "Device": sent to the host unless check-only; true. Others as by Component. */
    bool interpretCommand(const CommandRequest& command) override;
    /** The context menus here are IMenu objects: adds the slot's items to it (addMenuItems), then answers
        kNotImplemented, so that the menu goes on asking the other contributors. */
    tresult extendContextMenu(IContextMenu* menu) override;
    /** "Remove" ("Device"), aimed at this slot; none for a ZadavuFX slot. */
    void addMenuItems(IMenu& menu);
    /** The menu item's title "Remove", translated in the table "Corvane". Main thread. */
    static const String& getRemoveTitle();
    /** "isZadavuFX"; else the base's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "focus"; else the base's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    static DAWDeviceSlot* castFrom(IUnknown* object);

private:
    IParameter* selectedParam = nullptr;
};

} // namespace tz

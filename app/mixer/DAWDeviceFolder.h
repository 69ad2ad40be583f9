// DAWDeviceFolder: a channel's rack of devices or sends ("inserts", "posts", "sends", "cuemix", "mixfx",
// "remotefx"): how many slots are in use and which form draws a slot.
#pragma once

#include "app/mixer/CountedChildList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "platform/base/Result.h"
#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class DAWDeviceFolder : public Implements<ZadavuComponent, IItemModel> {
    DECLARE_CLASS(DAWDeviceFolder, ZadavuComponent)
public:
    static constexpr std::int32_t kNumDevicesTag = static_cast<std::int32_t>(fourCC("numd"));

    explicit DAWDeviceFolder(const String& name = String());
    DAWDeviceFolder(const DAWDeviceFolder& other);
    DAWDeviceFolder& operator=(const DAWDeviceFolder&) = delete;
    ~DAWDeviceFolder() override;

    Object* clone() const override;

    /** Binds "count", then Component's initialize. */
    tresult initialize(IUnknown* context) override;
    /** "changed" of "count": "numDevices" follows; a send folder that shrank defocuses its channel's slot. */
    void notify(ISubject* subject, IMessage& message) override;
    /** Slots are never idled. */
    void onIdle() override {}
    /** For a name containing "Item": a view of the slot form, with data's object as controller. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    // IItemModel: views are not kept.
    void connectView(IUnknown*) override {}
    void disconnectView(IUnknown*) override {}
    /** The first visibleCount slots; true. */
    bool getSubItems(IUnknown* receiver, const ItemIndex& item) override;

    std::int32_t getDeviceCount() const { return children.visibleCount(); }
    const char* getSlotForm() const { return slotForm.str(); }
    void setSlotForm(const char* form) { slotForm = form; }
    IParameter* getNumDevices() const { return numDevices; }

    static DAWDeviceFolder* castFrom(IUnknown* object);

private:
    CountedChildList children;
    MutableCString slotForm;
    IParameter* numDevices = nullptr;
};

} // namespace tz

// DAWFocusChannel: the host's focused channel ("path"), which moves the client's channel focus and makes the
// pan-effect editor follow it.
#pragma once

#include "zadavu/core/ZadavuComponent.h"

namespace tz {

class ChannelInspector;

class DAWFocusChannel : public ZadavuComponent {
    DECLARE_CLASS(DAWFocusChannel, ZadavuComponent)
public:
    static constexpr std::int32_t kPathTag = 0;

    explicit DAWFocusChannel(const String& name = String());
    DAWFocusChannel(const DAWFocusChannel& other);
    DAWFocusChannel& operator=(const DAWFocusChannel&) = delete;
    ~DAWFocusChannel() override;

    Object* clone() const override;

    /** notifyController on "path", then Component's initialize. */
    tresult initialize(IUnknown* context) override;
    /** "changed" of "path": the inspector's focus channel follows. */
    void notify(ISubject* subject, IMessage& message) override;

    /** The mixer's inspector (not owned), set by the host connection after the tree is built. */
    void setInspector(ChannelInspector* value) { inspector = value; }
    ChannelInspector* getInspector() const { return inspector; }

    static DAWFocusChannel* castFrom(IUnknown* object);

private:
    ChannelInspector* inspector = nullptr;
};

} // namespace tz

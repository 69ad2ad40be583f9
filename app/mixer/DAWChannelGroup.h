// DAWChannelGroup: the client's mirror of one channel group of the host's mixer ("input", "channel", "sub",
// "main", "listen"): only the channels the host's count says are in use are idled and listed.
#pragma once

#include "app/mixer/CountedChildList.h"
#include "zadavu/views/ChannelGroupComponent.h"

namespace tz {

class DAWChannelGroup : public ChannelGroupComponent {
    DECLARE_CLASS(DAWChannelGroup, ChannelGroupComponent)
public:
    explicit DAWChannelGroup(const String& name = String());
    DAWChannelGroup(const DAWChannelGroup& other);
    DAWChannelGroup& operator=(const DAWChannelGroup&) = delete;
    ~DAWChannelGroup() override;

    Object* clone() const override;

    /** Binds "count", then Component's initialize. */
    tresult initialize(IUnknown* context) override;
    /** "changed" of "count" is signalled again by the group. */
    void notify(ISubject* subject, IMessage& message) override;
    /** Idles the first visibleCount children only. */
    void onIdle() override;
    /** The first visibleCount channels; true. */
    bool getSubItems(IUnknown* receiver, const ItemIndex& item) override;

    std::int32_t visibleCount() const { return children.visibleCount(); }
    const CountedChildList& getChildList() const { return children; }

    static DAWChannelGroup* castFrom(IUnknown* object);

private:
    CountedChildList children;
};

} // namespace tz

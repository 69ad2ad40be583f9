// DAWTransport: the mirror of the host's transport; besides the host's parameters it shows the two time
// texts as media times ("primaryMediaTime" in seconds, "secondaryMediaTime" musical) that views can convert.
#pragma once

#include "zadavu/core/ZadavuComponent.h"

#include <cstdint>

namespace tz {

class IMediaTimeContext;
class MediaTimeParam;

class DAWTransport : public ZadavuComponent {
    DECLARE_CLASS(DAWTransport, ZadavuComponent)
public:
    static constexpr std::int32_t kPrimaryTimeTag = 10;
    static constexpr std::int32_t kSecondaryTimeTag = 11;
    static constexpr const char* kPrimaryMediaTime = "primaryMediaTime";
    static constexpr const char* kSecondaryMediaTime = "secondaryMediaTime";

    /** Empty name (the builder names it); the two media times, tag 0, seconds and musical, no context. */
    DAWTransport();
    /** ZadavuComponent's copy; the media times are its own container's, the time texts none until the copy
        is initialised (a copy never points into the source's tree). */
    DAWTransport(const DAWTransport& other);
    DAWTransport& operator=(const DAWTransport&) = delete;
    ~DAWTransport() override;
    Object* clone() const override;

    /** Finds and observes the host's time texts (tags 10 and 11), then Component's. */
    tresult initialize(IUnknown* context) override;
    /** Stops observing the time texts, then Component's. */
    tresult terminate() override;
    /** "changed" of a time text: its media time reads the text (no update). */
    void notify(ISubject* subject, IMessage& message) override;

    /** Both media times read times through context (null: none). */
    void setTimeContext(IMediaTimeContext* context);

    MediaTimeParam* getPrimaryMediaTime() const { return primaryMediaTime; }
    MediaTimeParam* getSecondaryMediaTime() const { return secondaryMediaTime; }
    IParameter* getPrimaryTimeText() const { return primaryText; }
    IParameter* getSecondaryTimeText() const { return secondaryText; }

    static DAWTransport* castFrom(IUnknown* object);

private:
    IParameter* primaryText = nullptr;   // the container holds it; observed between initialize and terminate
    IParameter* secondaryText = nullptr; // likewise
    MediaTimeParam* primaryMediaTime = nullptr;   // the container holds it
    MediaTimeParam* secondaryMediaTime = nullptr; // likewise

    void findMediaTimes();
    void stopObserving();
};

} // namespace tz

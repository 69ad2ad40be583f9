// MultiParamProxyHandler: keeps one proxy parameter in step with a group of parameters — the proxy shows
// their lowest or highest value, or whether any is above its minimum — and writes a change of the proxy to
// all of them.
#pragma once

#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/Object.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class MultiParamProxyHandler : public Implements<Object, IParamListener> {
    DECLARE_CLASS(MultiParamProxyHandler, Object)
public:
    /** What the proxy shows of the group. */
    enum Mode : std::int32_t {
        kLowest = 0,          ///< the lowest value
        kHighest = 1,         ///< the highest value
        kAnyAboveMinimum = 2, ///< 1 (and enabled) while any parameter is above its minimum
    };
    /** The message the handler posts to itself when a parameter of the group changed. */
    static constexpr const char* kSyncMessage = "syncProxyParameter";
    static constexpr std::int32_t kGrowDelta = 5;

    /** Mode kLowest, no proxy, no parameters, no further controller. */
    MultiParamProxyHandler();
    MultiParamProxyHandler(const MultiParamProxyHandler&) = delete;
    MultiParamProxyHandler& operator=(const MultiParamProxyHandler&) = delete;
    /** Stops observing the group, releases it, lets the proxy go. */
    ~MultiParamProxyHandler() override;

    /** Retains the proxy and becomes its controller (its tag is kept); the previous proxy is released and,
        while this handler is still its controller, disconnected. A sync is posted. */
    void setProxy(IParameter* proxy);
    IParameter* getProxy() const { return proxy.get(); }
    /** Retains parameter and observes it; a parameter already in the group is not added again. False for
        null or when the group cannot grow. A sync is posted. */
    bool addParameter(IParameter* parameter);
    /** Stops observing it and releases it; false when it is not in the group. A sync is posted. */
    bool removeParameter(IParameter* parameter);
    /** Empties the group; a sync is posted. */
    void removeAllParameters();
    std::int32_t countParameters() const { return parameters.count(); }
    /** No new reference; null outside the group. */
    IParameter* getParameter(std::int32_t index) const;
    /** A sync is posted when the mode changes. */
    void setMode(std::int32_t mode);
    std::int32_t getMode() const { return mode; }
    /** The listener the proxy's controller calls are passed on to (not retained), or null. */
    void setFurtherController(IParamListener* listener) { further = listener; }
    IParamListener* getFurtherController() const { return further; }

    /** Shows the group on the proxy now (what the posted sync does). */
    void syncProxy();
    /** Posts a sync, delivered at the next turn of the main thread's queue. */
    void postSync();

    // IParamListener (the proxy's controller)
    /** For the proxy: the further controller first, then the proxy's value goes to the group; true. Any
        other parameter: false. */
    bool paramChanged(IParameter* parameter) override;
    /** The further controller first; for the proxy, every enabled parameter of the group begins (ends) an
        edit. */
    void paramEditing(IParameter* parameter, bool begin) override;

    // Object
    /** "changed" of a parameter posts a sync; the posted sync runs it. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    void writeProxyToGroup();
    void releaseGroup();
    std::int32_t indexOf(IParameter* parameter) const;
    void observe(IParameter* parameter, bool on);

    ParamAttachment proxy; // connected to this handler
    Vector<ObjectRef<IParameter>> parameters{kGrowDelta};
    std::int32_t mode = kLowest;
    IParamListener* further = nullptr;
};

} // namespace tz

// ValueEditHelper: shows one parameter's value for a while in a value box ("ValueEdit/editValue"), for
// instance while a fader moves: the owner starts the edit, every change of the value keeps it 1000 ms
// longer, and the helper ends it by itself once the value has been left alone (when the owner allows).
#pragma once

#include "framework/application/components/Component.h"
#include "framework/application/components/IdleClient.h"
#include "platform/base/Result.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class AliasParam;
class IParameter;

/** Main thread only; the timer runs on the GUI's idle passes. */
class ValueEditHelper : public Component {
    DECLARE_CLASS(ValueEditHelper, Component)
public:
    static constexpr std::int32_t kEditValueTag = static_cast<std::int32_t>(fourCC("EVal"));
    static constexpr const char* kEditValue = "editValue";
    static constexpr const char* kDefaultName = "ValueEdit";
    static constexpr const char* kIsValueEditing = "isValueEditing";
    /** How long the box stays after the last change of the value. */
    static constexpr std::int64_t kHoldAfterChange = 1000;

    /** Named "ValueEdit"; "editValue" (an alias, tag 'EVal', reporting to the helper) unbound; not
        editing. */
    ValueEditHelper();
    /** Editing, deadline and autoEnd; the timer runs when the source's runs. The alias stays unbound. */
    ValueEditHelper(const ValueEditHelper& other);
    ValueEditHelper& operator=(const ValueEditHelper&) = delete;
    /** Leaves the idle list. */
    ~ValueEditHelper() override;

    Object* clone() const override;
    tresult queryInterface(const UID& iid, void** object) override;

    /** "isValueEditing"; then the base's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "changed" of a parameter while editing: the deadline moves to now + 1000 ms. */
    void notify(ISubject* subject, IMessage& message) override;

    // ---- the owner's work ----

    /** Starts an edit of target: the alias points at it, the timer polls every idle pass, editing on,
        the deadline now + hold. */
    void beginEdit(IParameter* target, std::int64_t hold, bool autoEnd);
    /** Ends the edit now: as the timer does when the deadline has passed. */
    void endEdit();

    bool isEditing() const TZ_REQUIRES(theMainThread) { return editing; }
    void setEditing(bool state) TZ_REQUIRES(theMainThread) { editing = state; }
    bool isAutoEnd() const TZ_REQUIRES(theMainThread) { return autoEnd; }
    void setAutoEnd(bool state) TZ_REQUIRES(theMainThread) { autoEnd = state; }
    /** System ticks (ms). */
    std::int64_t getDeadline() const TZ_REQUIRES(theMainThread) { return deadline; }
    void setDeadline(std::int64_t ticks) TZ_REQUIRES(theMainThread) { deadline = ticks; }
    IParameter* getEditValue() const;
    /** Points the alias at target (null detaches it). */
    void setEditTarget(IParameter* target);
    /** The embedded timer: the owner starts it (period 0, repeating). */
    IdleClient& getTimer() { return timer; }
    const IdleClient& getTimer() const { return timer; }

    static ValueEditHelper* castFrom(IUnknown* object);

private:
    /** The embedded idle client: counts and interface queries are the helper's. */
    class Timer : public IdleClient {
    public:
        explicit Timer(ValueEditHelper& owner) : owner(owner) {}
        Timer(ValueEditHelper& owner, const Timer& other) : IdleClient(other), owner(owner) {}
        tresult queryInterface(const UID& iid, void** object) override;
        std::int32_t retain() override;
        std::int32_t release() override;
        /** The deadline while an edit may end by itself; never while it may not. */
        std::int64_t getNextDue() const override;

    protected:
        void onTimer() override;

    private:
        ValueEditHelper& owner;
    };

    Timer timer;
    AliasParam* editValue = nullptr; // the container holds it
    std::int64_t deadline TZ_GUARDED_BY(theMainThread) = 0;
    bool editing TZ_GUARDED_BY(theMainThread) = false;
    bool autoEnd TZ_GUARDED_BY(theMainThread) = false;

    void onTimer() TZ_REQUIRES(theMainThread);
    void finishEdit() TZ_REQUIRES(theMainThread);
};

} // namespace tz

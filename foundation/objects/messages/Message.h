// Message: the unit of notification — an identifier and up to eight inline Variant arguments — and the
// process-wide identifiers that observers compare against.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"

#include <cstdint>

namespace tz {

/** The common message identifiers, one constant string each for the whole process. Defined next to
    Message, so that code comparing against them also brings in the installed "changed" message. */
namespace MessageID {
extern const char kChanged[];          // "changed"
extern const char kDestroyed[];        // "destroyed"
extern const char kPropertyChanged[];  // "propertyChanged"
extern const char kActivate[];         // "activate"
extern const char kDeactivate[];       // "deactivate"
extern const char kSetState[];         // "setState"
extern const char kDeferDestruction[]; // "deferDestruction"
} // namespace MessageID

class Message : public Implements<Object, IMessage> {
    DECLARE_CLASS(Message, Object)
public:
    static constexpr std::int32_t kMaxArgs = 8;

    /** No arguments; the class factory makes one with an empty identifier. The identifier is copied, so a
        message never points at text it does not own. */
    explicit Message(const MutableCString& id = MutableCString());
    /** Each argument is copied, then shared: strings and objects are held with a reference of their own. */
    Message(const MutableCString& id, const Variant& first);
    Message(const MutableCString& id, const Variant& first, const Variant& second);
    Message(const MutableCString& id, const Variant& first, const Variant& second, const Variant& third);
    Message(const MutableCString& id, const Variant& first, const Variant& second, const Variant& third,
            const Variant& fourth);
    /** What clone makes: arguments keep their owned mark (owned ones are retained again, borrowed ones stay
        borrowed). */
    Message(const Message& other);
    Message& operator=(const Message&) = delete;
    ~Message() override;

    const MutableCString& getID() const override { return id; }
    std::int32_t getArgCount() const override { return argCount; }
    const Variant& getArg(std::int32_t index) const override;

    Object* clone() const override;

    /** "id" (string) and "argCount" (integer). */
    bool getProperty(Variant& value, const char* name) const override;
    /** "id" takes a string's text as ASCII (anything else empties it); "argCount" cannot be written. */
    bool setProperty(const char* name, const Variant& value) override;
    /** "getArg" (index) and "getArgCount". */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** Hands this message and the caller's reference to it to the signal handler, which delivers it to
        observer after delay ms and then releases it. The caller must not touch the message afterwards. */
    void post(IObserver* observer, std::int32_t delay = 0);

    /** The message face of this object (no new reference). */
    IMessage* asMessage() { return this; }

private:
    void addArg(const Variant& value);

    // Slots are declared after the identifier so that they are released first.
    MutableCString id;
    std::int32_t argCount = 0;
    Variant args[kMaxArgs];
};

/** A class record only: no object of it is made. */
class MessageArgument : public Object {
    DECLARE_CLASS(MessageArgument, Object)
};

} // namespace tz

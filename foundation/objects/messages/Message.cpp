/*
 * Implements the notification message: an identifier with a few arguments held inline, readable
 * from C++ and, by name, from scripts. Constructors fill the argument slots through addArg, which
 * makes each value independent of the caller, so that post can hand the message to the signal
 * handler for later delivery. While this unit initialises it also registers the class and gives
 * the platform layer its "changed" message and a factory for further ones.
 */
#include "foundation/objects/messages/Message.h"

#include "foundation/objects/core/String.h"
#include "platform/system/threads/SignalHandler.h"

#include <cstring>

namespace tz {

namespace MessageID {
const char kChanged[] = "changed";
const char kDestroyed[] = "destroyed";
const char kPropertyChanged[] = "propertyChanged";
const char kActivate[] = "activate";
const char kDeactivate[] = "deactivate";
const char kSetState[] = "setState";
const char kDeferDestruction[] = "deferDestruction";
} // namespace MessageID

namespace {

// Describes the script methods only; the calls are carried out in invokeMethod, which compares the
// same names. A change has to be made in both places, and the row of nulls ends the table.
const MethodDefinition messageMethods[] = {
    {"getArg", "index: int", "variant"},
    {"getArgCount", nullptr, "int"},
    {nullptr, nullptr, nullptr},
};

// The names must match those tested in getProperty and setProperty, and the read-only mark agrees
// with the refusal there.
const PropertyDefinition messageProperties[] = {
    {"id", kTypeString, nullptr, nullptr},
    {"argCount", kTypeInt | kTypeReadOnly, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// A null name matches nothing, so such a request falls through to the base class.
bool named(const char* name, const char* expected) { return name && std::strcmp(name, expected) == 0; }

/** A script index: an integer, or a double truncated toward zero; anything else counts as 0. */
std::int64_t scriptIndex(const Variant& value) { return value.isNumeric() ? value.asInt64() : 0; }

} // namespace

DEFINE_CLASS(Message, Object, "Message");
CLASS_INITIALIZER(Message) = ClassDescription::Initializer(Message::typeInfo)
                                 .classNamespace("Zorv")
                                 .methods(messageMethods)
                                 .properties(messageProperties)
                                 .registerClass();

DEFINE_CLASS_ABSTRACT(MessageArgument, Object, "MessageArgument");
CLASS_INITIALIZER(MessageArgument) = ClassDescription::Initializer(MessageArgument::typeInfo).done();

namespace {
// Object::signalChanged announces through the signal handler, which carries whatever message is installed.
// Installing it while this unit initialises means every program and test that links messages has it
// before main, without a start-up step; the handler keeps it for the life of the process.
bool installChangedMessage() {
    Message* changed = new Message(MessageID::kChanged);
    ZorvSetChangedMessage(changed);
    changed->release(); // the handler keeps its own
    return true;
}
// The variable exists only so that its initialiser runs the function during static initialisation.
[[maybe_unused]] const bool changedMessageInstalled = installChangedMessage();

// The platform's own announcements ("sizeChanged", "uiInitialized", ...) are made as Messages too.
bool installMessageFactory() {
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    return true;
}
[[maybe_unused]] const bool messageFactoryInstalled = installMessageFactory();
} // namespace

Message::Message(const MutableCString& id) : id(id) {}

Message::Message(const MutableCString& id, const Variant& first) : id(id) { addArg(first); }

Message::Message(const MutableCString& id, const Variant& first, const Variant& second) : id(id) {
    addArg(first);
    addArg(second);
}

Message::Message(const MutableCString& id, const Variant& first, const Variant& second, const Variant& third)
    : id(id) {
    addArg(first);
    addArg(second);
    addArg(third);
}

Message::Message(const MutableCString& id, const Variant& first, const Variant& second, const Variant& third,
                 const Variant& fourth)
    : id(id) {
    addArg(first);
    addArg(second);
    addArg(third);
    addArg(fourth);
}

// Fills the slots directly and not through addArg, whose share() would turn borrowed arguments
// into owned ones. The count comes from a virtual call, so it is limited to the range 0 to
// kMaxArgs before it is stored.
Message::Message(const Message& other) : Implements(other), id(other.getID()) {
    std::int32_t count = other.getArgCount();
    if (count > kMaxArgs) count = kMaxArgs;
    for (std::int32_t i = 0; i < count; ++i)
        args[i] = other.getArg(i);
    argCount = count < 0 ? 0 : count;
}

Message::~Message() = default;

// Does not check for room: the constructors add at most four values to eight slots. A new caller
// must keep argCount below kMaxArgs.
void Message::addArg(const Variant& value) {
    Variant& slot = args[argCount++];
    slot = value;
    // Must follow the assignment, since it is the copy in the slot that gets its own hold on the
    // string or object.
    slot.share();
}

// With two arguments, indexes 0 and 1 are valid, while -1 and 2 yield the shared empty value, so
// callers may ask without checking the count.
const Variant& Message::getArg(std::int32_t index) const {
    if (index < 0 || index >= argCount) return Variant::empty();
    return args[index];
}

Object* Message::clone() const { return new Message(*this); }

bool Message::getProperty(Variant& value, const char* name) const {
    if (named(name, "id")) {
        value.setStringShared(String(id.str()));
        return true;
    }
    if (named(name, "argCount")) {
        value.setInt(argCount);
        return true;
    }
    return Object::getProperty(value, name);
}

bool Message::setProperty(const char* name, const Variant& value) {
    if (named(name, "id")) {
        id.clear();
        if (value.isString()) id.assign(value.asString(), kEncodingASCII);
        return true;
    }
    // Refused here, before the base class can see the name.
    if (named(name, "argCount")) return false;
    return Object::setProperty(name, value);
}

// The call is itself a message: its identifier names the method and its arguments are the
// parameters, while argCount and args belong to the message being asked.
bool Message::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    if (method == "getArg") {
        // Kept at 64 bits until the range check. Narrowed to 32 bits first, 4294967296 would turn
        // into 0 and wrongly return the first argument.
        const std::int64_t index = scriptIndex(message.getArg(0));
        if (index >= 0 && index < argCount)
            returnValue = args[index];
        else
            returnValue.clear();
        return true;
    }
    if (method == "getArgCount") {
        returnValue.setInt(argCount);
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

void Message::post(IObserver* observer, std::int32_t delay) {
    ZorvGetSignalHandler().postMessage(observer, static_cast<IMessage*>(this), delay);
}

} // namespace tz
